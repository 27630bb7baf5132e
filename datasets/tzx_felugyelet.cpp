/*
 * Forwards selections to the system-database holder: each call builds the matching selector over
 * the caller's dataset and returns the scan's status unchanged.
 */
#include "datasets/tzx_felugyelet.h"

#include "datasets/adatbazis_sel.h"
#include "datasets/ceg_sel.h"

TZXFelugyelet::TZXFelugyelet(TZVSession* session)
    : trazosys(std::make_unique<TZXTrazosys>(session)), param(std::make_unique<TZXParam>(session)), session(session)
{
}

bool TZXFelugyelet::Bind()
{
    // Without a session nothing is bound; otherwise both holders bind to whatever the session has
    // open at this moment.
    if (!session)
        return false;
    trazosys->Bind();
    param->Bind();
    return true;
}

int TZXFelugyelet::SelectCompanies(TTZXCeg2CDS* dataSet, std::int32_t cegkod, const char* prefix)
{
    CegSel selector(dataSet, cegkod, prefix);
    return trazosys->ScanCompanies(selector);
}

int TZXFelugyelet::SelectDatabases(TTZXAdatbazisCDS* dataSet, std::int32_t cegkod, std::int32_t modulkod,
                                   std::int32_t adatbaziskod)
{
    AdatbazisSel selector(dataSet, cegkod, modulkod, adatbaziskod);
    return trazosys->ScanDatabases(selector);
}
