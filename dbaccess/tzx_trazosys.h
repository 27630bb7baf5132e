#pragma once
// Reaches the open system database through the session and walks its companies and databases.
#include "dbaccess/record_selector.h"
#include "dbaccess/tzx_records.h"

class RDMDb;
class TZVSession;

// Our own status: no system database, or its lock was refused.
constexpr int kScanNoDatabase = -4;

class TZXTrazosys {
public:
    explicit TZXTrazosys(TZVSession* session);
    bool Bind();
    // Hand each record to the selector in the order of its key. The status: the runtime's end of
    // key after a whole walk, 0 when the selector stopped it, kScanNoDatabase, or a runtime failure.
    int ScanCompanies(RecordSelector<ceg2_rec>& selector);
    int ScanDatabases(RecordSelector<adatbazis_rec>& selector);

    TZVSession* session;
    RDMDb* db = nullptr;

private:
    template <class Record>
    int Scan(RecordSelector<Record>& selector, int recordType, long keyField);
};
