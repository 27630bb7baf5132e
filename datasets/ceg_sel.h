#pragma once
// Copies the chosen company records into a company dataset.
#include "dbaccess/record_selector.h"
#include "dbaccess/tzx_records.h"

#include <cstdint>
#include <string>

class TTZXCeg2CDS;

class CegSel : public RecordSelector<ceg2_rec> {
public:
    // cegkod 0 and prefix nullptr: every company; a non-zero cegkod: that company; otherwise the
    // companies whose name begins with the prefix (case counts; an empty prefix takes none).
    CegSel(TTZXCeg2CDS* dataSet, std::int32_t cegkod, const char* prefix);
    bool OnRecord(const ceg2_rec& record) override;

    TTZXCeg2CDS* dataSet;
    std::int32_t cegkod;
    std::string prefix;
    bool takeAll;
};
