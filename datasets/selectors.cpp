/*
 * Two scan callbacks that filter system-database records one at a time and append each match as a
 * new row of their dataset through AssignRecord; both return true, so the scan runs on to its end.
 */
#include "datasets/adatbazis_sel.h"
#include "datasets/ceg_sel.h"
#include "datasets/mendo_cds.h"
#include "platform/win/code_page.h"

// Everything is taken only when neither a code nor a prefix is given; an empty prefix still counts
// as given.
CegSel::CegSel(TTZXCeg2CDS* dataSet, std::int32_t cegkod, const char* prefix)
    : dataSet(dataSet), cegkod(cegkod), prefix(prefix ? prefix : ""), takeAll(cegkod == 0 && !prefix)
{
}

bool CegSel::OnRecord(const ceg2_rec& record)
{
    // A nonzero code decides alone and the prefix is ignored; otherwise the UTF-8 name is compared
    // byte by byte, so case counts and an empty prefix matches nothing.
    bool take;
    if (takeAll)
        take = true;
    else if (cegkod != 0)
        take = record.cegkod == cegkod;
    else
        take = !prefix.empty() && win::Cp1250ToUtf8(RecordText(record.cegnev)).starts_with(prefix);
    if (take) {
        dataSet->Append();
        dataSet->AssignRecord(record);
        dataSet->Post();
    }
    return true;
}

AdatbazisSel::AdatbazisSel(TTZXAdatbazisCDS* dataSet, std::int32_t cegkod, std::int32_t modulkod,
                           std::int32_t adatbaziskod)
    : dataSet(dataSet), cegkod(cegkod), modulkod(modulkod), adatbaziskod(adatbaziskod)
{
}

bool AdatbazisSel::OnRecord(const adatbazis_rec& record)
{
    // A zero filter matches any value; without takeAll, records with workstatus -1 are left out.
    bool take = takeAll || (record.workstatus != -1 && (cegkod == 0 || record.cegkod == cegkod) &&
                            (modulkod == 0 || record.modulkod == modulkod) &&
                            (adatbaziskod == 0 || record.adatbaziskod == adatbaziskod));
    if (take) {
        dataSet->Append();
        dataSet->AssignRecord(record);
        dataSet->Post();
    }
    return true;
}
