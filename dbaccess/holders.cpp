/*
 * Binds two holders to the session's databases found with FindModuleDatabase (1, 0) and (0, 0),
 * and scans a record type of the latter in key order under a read lock. Each record goes to a
 * selector until the selector declines or the keys run out.
 */
#include "dbaccess/rdm_db.h"
#include "dbaccess/rdm_locks.h"
#include "dbaccess/tzv_session.h"
#include "dbaccess/tzx_param.h"
#include "dbaccess/tzx_trazosys.h"

TZXParam::TZXParam(TZVSession* session) : session(session)
{
    Bind();
}

bool TZXParam::Bind()
{
    // Always returns true; without a session, db keeps its earlier value.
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
    // The request holds only the items this Lock newly took, so a lock held before the scan
    // survives the free.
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
