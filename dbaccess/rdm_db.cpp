/*
 * Wraps the runtime's per-database calls. Each call goes through Call, so status_ holds the last
 * result for Status and IsOk. Locks are tracked in heldLocks_, so repeated requests skip the
 * runtime.
 */
#include "dbaccess/rdm_db.h"

#include "dbaccess/rdm_session.h"

RDMDb::RDMDb(RDMSession* session, std::int32_t number, const char* openName, const char* shortName)
    : task_(session ? session->task : nullptr),
      number_(number),
      heldLocks_(this),
      session_(session),
      openName_(openName ? openName : ""),
      shortName_(shortName ? shortName : "")
{
}

RDMDb::~RDMDb() = default;

bool RDMDb::Lock(RDMLocks& requests)
{
    if (requests.Count() == 0)
        return true;
    // held marks where this call's entries start in the held list, so that they can be undone on a
    // refusal.
    std::int32_t held = heldLocks_.Count();
    heldLocks_.Merge(requests);
    if (requests.Count() == 0)
        return true;
    if (Call(dt_lock(requests.Count(), requests.Requests(), task_, number_)) != 0) {
        // Refused: nothing of this call is held, so it is not recorded as held either.
        heldLocks_.Truncate(held);
        return false;
    }
    return true;
}

// Does nothing for an exclusive session. Items from 20000 on are sets; items below that are
// records. The result is the status of the last runtime call, and the session must not be null.
bool RDMDb::Free(RDMLocks& requests)
{
    if (!session_->exclusive) {
        for (std::int32_t i = 0; i < requests.Count(); ++i) {
            std::int32_t item = requests.At(i).item;
            if (item >= 20000)
                Call(dt_setfree(item, task_, number_));
            else
                Call(dt_recfree(item, task_, number_));
        }
        if (requests.Count() > 0)
            heldLocks_.Remove(requests);
    }
    return status_ == 0;
}

int RDMDb::KeyFirst(long field)
{
    return Call(dt_keyfrst(field, task_, number_));
}

int RDMDb::KeyNext(long field)
{
    return Call(dt_keynext(field, task_, number_));
}

void RDMDb::RecFirst(int recordType)
{
    Call(dt_recfrst(recordType, task_, number_));
}

void RDMDb::RecNext()
{
    Call(dt_recnext(task_, number_));
}

int RDMDb::RecRead(void* buffer)
{
    return Call(dt_recread(buffer, task_, number_));
}
