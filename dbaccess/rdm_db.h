#pragma once
// One open database of an RDMSession: its number in the task, the status of its last runtime call,
// its names and the locks it holds. Reports by return values; throws nothing.
#include "dbaccess/rdm_locks.h"
#include "platform/rdm/rdm.h"

#include <cstdint>
#include <string>

class RDMSession;

constexpr std::int32_t kRdmNoNumber = 2147483647;

class RDMDb {
public:
    RDMDb(RDMSession* session, std::int32_t number, const char* openName, const char* shortName);
    virtual ~RDMDb();
    RDMDb(const RDMDb&) = delete;
    RDMDb& operator=(const RDMDb&) = delete;

    // Requests all locks of the list not held yet in one runtime call. On a refusal the list's
    // requests are not kept as held, so that a later lock of the same items asks the runtime again.
    bool Lock(RDMLocks& requests);
    bool Free(RDMLocks& requests);
    int KeyFirst(long field);
    int KeyNext(long field);
    void RecFirst(int recordType);
    void RecNext();
    int RecRead(void* buffer);
    bool IsOk() const { return status_ == 0; }

    std::int32_t Number() const { return number_; }
    void SetNumber(std::int32_t number) { number_ = number; }
    const std::string& OpenName() const { return openName_; }
    void SetOpenName(const std::string& name) { openName_ = name; }
    const std::string& ShortName() const { return shortName_; }
    void SetShortName(const std::string& name) { shortName_ = name; }
    RDMSession* Session() const { return session_; }
    std::int32_t Status() const { return status_; }
    const RDMLocks& HeldLocks() const { return heldLocks_; }

private:
    int Call(int result)
    {
        status_ = result;
        return result;
    }

    DB_TASK* task_;
    std::int32_t status_ = 0;
    std::int32_t number_;
    RDMLocks heldLocks_;
    RDMSession* session_;
    std::string openName_;
    std::string shortName_;
};
