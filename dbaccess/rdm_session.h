#pragma once
// One task of the record-database runtime with its settings, its nesting counter and the table of
// the databases opened in it. Reports by return values and `status`; throws nothing.
#include "platform/rdm/rdm.h"

#include <cstdint>
#include <string>
#include <vector>

class RDMDb;
class RDMSharedRegistry;  // databases shared between sessions; this system installs none

// Our own status when the lock communication setting names no kind we support.
constexpr std::int32_t kRdmUnknownLockComm = -53;

struct RDMError {
    std::int32_t code = 0;
    std::string message;  // the step of RDMSession::Open that failed
    std::string detail;
};

class RDMSession {
public:
    // One registered database; the entry at index i holds the database whose number is i.
    struct DbEntry {
        RDMDb* db = nullptr;  // owned while registered
        std::string openName;
        std::string shortName;
    };

    RDMSession();
    virtual ~RDMSession();  // deletes the databases still registered; makes no runtime call
    RDMSession(const RDMSession&) = delete;
    RDMSession& operator=(const RDMSession&) = delete;

    virtual bool Open();
    virtual bool Close();
    virtual bool IsOpen();
    virtual bool ReleaseDatabase(std::int32_t number);
    virtual bool CloseDatabaseAt(std::int32_t index);

    // openName: the path given to the runtime; shortName: nullptr for the base name of the path.
    RDMDb* OpenDatabase(const char* openName, const char* shortName, bool registerIt);
    bool AttachDatabase(RDMDb* db, const char* openName, const char* shortName, bool registerIt);
    std::int32_t RegisterDatabase(RDMDb* db);
    std::int32_t UnregisterDatabase(RDMDb* db);
    RDMDb* FindDatabase(const std::string& openName);
    bool CloseDatabase(RDMDb* db);
    bool DeleteDatabase(RDMDb* db);

    std::string lockManager;
    std::string lockComm = "INTERNAL";
    std::string userId;
    std::string tafPath;
    std::string tafName = "vista.taf";
    std::string ctbPath;
    char openMode = 's';
    RDMError error;
    std::int32_t openCount = 0;
    DB_TASK* task = nullptr;
    std::int32_t status = 0;
    std::vector<DbEntry> dbTable;
    std::int32_t dbCapacity = 10;
    std::int32_t dbCount = 0;
    RdmErrorCallback errorCallback = nullptr;
    bool exclusive = false;
    RDMSharedRegistry* sharedRegistry = nullptr;
    DB_TASK taskRecord{};

protected:
    // Every runtime call goes through here, so that `status` holds its result.
    int Call(int result)
    {
        status = result;
        return result;
    }

private:
    const char* ApplySettings();
    bool SetLockComm();
};

// The short name of a database path: without folders and without the last extension.
std::string DbBaseName(const std::string& path);

// Given to the runtime; errors reach the callers as statuses only.
void DbErrorCallback(long status, const char* text);
