#pragma once
// A seam for tests: an observer sees every runtime call with its arguments and result. Nothing is
// observed unless a test installs one for a scope; the programs never do.
#include "platform/rdm/rdm.h"

#include <string>
#include <vector>

namespace rdm {

enum class Call {
    OpenTask,
    SetErrorCallback,
    CtbPath,
    DbTaf,
    DbUserId,
    LockComm,
    LockMgr,
    CloseTask,
    Close,
    Open,
    IOpen,
    IClose,
    Lock,
    RecFree,
    SetFree,
    KeyFrst,
    KeyNext,
    RecFrst,
    RecNext,
    RecRead,
};

// "dt_open", "RdmSetErrorCallback", ...
const char* CallName(Call call);

struct CallRecord {
    Call call;
    const DB_TASK* task = nullptr;
    int dbn = -1;                        // per-database calls only
    long arg = 0;                        // lock kind, lock count, record or set type, key field
    std::string text;                    // path, user id, lock manager or database name
    std::string mode;                    // dt_open's mode
    std::vector<lock_request> requests;  // dt_lock's requests
    int status = 0;
};

class CallObserver {
public:
    virtual ~CallObserver() = default;
    virtual void OnCall(const CallRecord& call) = 0;
};

// Installs an observer until the end of the scope; the one installed before comes back then.
class ScopedCallObserver {
public:
    explicit ScopedCallObserver(CallObserver* observer);
    ~ScopedCallObserver();
    ScopedCallObserver(const ScopedCallObserver&) = delete;
    ScopedCallObserver& operator=(const ScopedCallObserver&) = delete;

private:
    CallObserver* previous_;
};

// Keeps every call, for tests that count them.
class CallLog : public CallObserver {
public:
    void OnCall(const CallRecord& call) override { calls.push_back(call); }
    int Count(Call call) const;
    std::vector<CallRecord> calls;
};

}  // namespace rdm
