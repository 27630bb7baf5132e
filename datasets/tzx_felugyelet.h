#pragma once
// The holder bound to a session that selects companies and databases of the system database into
// datasets.
#include "dbaccess/tzx_param.h"
#include "dbaccess/tzx_trazosys.h"

#include <cstdint>
#include <memory>

class TTZXAdatbazisCDS;
class TTZXCeg2CDS;
class TZVSession;

class TZXFelugyelet {
public:
    explicit TZXFelugyelet(TZVSession* session);
    bool Bind();
    // prefix nullptr: no name filter. Statuses as TZXTrazosys's scans give them.
    int SelectCompanies(TTZXCeg2CDS* dataSet, std::int32_t cegkod, const char* prefix);
    int SelectDatabases(TTZXAdatbazisCDS* dataSet, std::int32_t cegkod, std::int32_t modulkod,
                        std::int32_t adatbaziskod);

    std::unique_ptr<TZXTrazosys> trazosys;
    std::unique_ptr<TZXParam> param;
    TZVSession* session;
};
