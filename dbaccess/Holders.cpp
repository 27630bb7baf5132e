/*
 * Binds holders to the session's databases found with FindModuleDatabase (1, 0) and (0, 0), and
 * walks a record type of the latter in key order, handing each record to a selector. TZXFelugyelet
 * creates a TZXTrazosys and a TZXParam on one session, and each of them binds in its constructor.
 * SelectCompanies and SelectDatabases wrap the dataset in a selector and scan under a read lock of
 * that record type.
 */
#include "dbaccess/AdatbazisSel.h"
#include "dbaccess/CegSel.h"
#include "dbaccess/RDMDb.h"
#include "dbaccess/RDMLocks.h"
#include "dbaccess/TZVSession.h"
#include "dbaccess/TZXFelugyelet.h"

TZXParam::TZXParam(TZVSession* session) : session(session)
{
    Bind();
}

// Always returns true; without a session, the database pointer keeps what it held.
bool TZXParam::Bind()
{
    if (session)
        db = session->FindModuleDatabase(1, 0);
    return true;
}

TZXTrazosys::TZXTrazosys(TZVSession* session) : session(session)
{
    Bind();
}

bool TZXTrazosys::Bind()
{
    if (session)
        db = session->FindModuleDatabase(0, 0);
    return true;
}

// The result is the non-zero KeyFirst or KeyNext status that ended the walk, or the RecRead status
// when the selector stops it; kScanNoDatabase comes back when unbound or when the lock is refused.
template <class Record>
int TZXTrazosys::Scan(RecordSelector<Record>& selector, int recordType, long keyField)
{
    if (!db)
        return kScanNoDatabase;
    RDMLocks request(db, 'r', {recordType});
    if (!db->Lock(request))
        return kScanNoDatabase;
    // A failed read does not end the walk: the selector sees what the buffer holds and the next key
    // step decides.
    RecordBuffer buffer;
    int status = db->KeyFirst(keyField);
    while (status == 0) {
        status = db->RecRead(buffer.data());
        if (!selector.OnRecord(buffer.As<Record>()))
            break;
        status = db->KeyNext(keyField);
    }
    // Frees only what this Lock added, because Lock removes items that are already held from the
    // request.
    db->Free(request);
    return status;
}

int TZXTrazosys::ScanCompanies(RecordSelector<ceg2_rec>& selector)
{
    return Scan(selector, kCeg2Record, kCeg2CegkodKey);
}

int TZXTrazosys::ScanDatabases(RecordSelector<adatbazis_rec>& selector)
{
    return Scan(selector, kAdatbazisRecord, kAdatbazisCegkodKey);
}

TZXFelugyelet::TZXFelugyelet(TZVSession* session)
    : trazosys(std::make_unique<TZXTrazosys>(session)), param(std::make_unique<TZXParam>(session)), session(session)
{
}

bool TZXFelugyelet::Bind()
{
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
