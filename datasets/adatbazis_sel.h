#pragma once
// Copies the chosen database records into a database dataset; those of work status -1 are skipped.
#include "dbaccess/record_selector.h"
#include "dbaccess/tzx_records.h"

#include <cstdint>

class TTZXAdatbazisCDS;

class AdatbazisSel : public RecordSelector<adatbazis_rec> {
public:
    // A filter of 0 takes any value.
    AdatbazisSel(TTZXAdatbazisCDS* dataSet, std::int32_t cegkod, std::int32_t modulkod, std::int32_t adatbaziskod);
    bool OnRecord(const adatbazis_rec& record) override;

    TTZXAdatbazisCDS* dataSet;
    std::int32_t cegkod;
    std::int32_t modulkod;
    std::int32_t adatbaziskod;
    bool takeAll = false;
};
