/*
 * Drives one runtime task. Open starts it and applies the settings, OpenDatabase and
 * AttachDatabase open databases and register them in dbTable, and Close ends the task once every
 * Open is matched. Every runtime result passes through Call into status. The table keeps each
 * database at the index equal to its number.
 */
#include "dbaccess/rdm_session.h"

#include "dbaccess/rdm_db.h"
#include "platform/win/text.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Readable and writable by its mode bits: access() says yes to everything for root, so the
// owner's bits decide for the owner and a read and a write bit for anyone else.
bool ReadableAndWritable(const std::string& path)
{
    struct stat st {};
    // lstat does not follow a link, so a symbolic link is not a regular file here and is refused.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    if (st.st_uid == ::geteuid())
        return (st.st_mode & (S_IRUSR | S_IWUSR)) == (S_IRUSR | S_IWUSR);
    return (st.st_mode & 0444) != 0 && (st.st_mode & 0222) != 0 && ::access(path.c_str(), R_OK | W_OK) == 0;
}

}  // namespace

RDMSession::RDMSession() : dbTable(10) {}

RDMSession::~RDMSession()
{
    for (std::int32_t i = 0; i < dbCount; ++i)
        delete dbTable[i].db;
}

bool RDMSession::SetLockComm()
{
    int kind;
    if (win::SameTextAscii(lockComm, "TCP"))
        kind = rdm::kLockCommTcp;
    else if (win::SameTextAscii(lockComm, "INTERNAL"))
        kind = rdm::kLockCommInternal;
    else
        return Call(kRdmUnknownLockComm) == 0;  // the runtime is not asked
    return Call(dt_lockcomm(kind, task)) == 0;
}

// The task's settings in their order, each only when set; the message of the first that fails.
const char* RDMSession::ApplySettings()
{
    if (!ctbPath.empty() && Call(dt_ctbpath(ctbPath.c_str(), task)) != 0)
        return "ctbpath error";
    if (!tafPath.empty() && Call(dt_dbtaf(tafPath.c_str(), task)) != 0)
        return "dbtaf error";
    if (!userId.empty() && Call(dt_dbuserid(userId.c_str(), task)) != 0)
        return "dbuserid error";
    if (!lockComm.empty() && !SetLockComm())
        return "lockcomm error";
    if (!lockManager.empty() && Call(dt_lockmgr(lockManager.c_str(), task)) != 0)
        return "lockmgr error";
    return nullptr;
}

bool RDMSession::Open()
{
    // A nested Open only counts up; the matching Close undoes just the count.
    if (openCount > 0) {
        ++openCount;
        return true;
    }
    // The task record lives in the session itself, so the task stays valid as long as the session
    // does.
    task = &taskRecord;
    if (Call(dt_opentask(task)) != 0) {
        error.message = "opentask error";
        task = nullptr;
        return false;
    }
    const char* failed = nullptr;
    if (Call(RdmSetErrorCallback(DbErrorCallback, task)) != 0) {
        failed = "set_dberr error";
    } else {
        errorCallback = DbErrorCallback;
        failed = ApplySettings();
    }
    if (failed) {
        error.message = failed;
        // The status of the failed step stays; closing the task does not replace it.
        dt_closetask(task);
        task = nullptr;
        errorCallback = nullptr;
        openCount = 0;
        return false;
    }
    openCount = 1;
    return true;
}

bool RDMSession::Close()
{
    // Closing more often than opened is harmless: the count drops to 0 or below, there is no task,
    // and it is reset to 0.
    if (--openCount >= 1) {
        status = 0;
        return true;
    }
    if (task) {
        // Both results pass through Call, but status is cleared below, so Close reports no runtime
        // error.
        Call(dt_close(task));
        Call(dt_closetask(task));
        task = nullptr;
        errorCallback = nullptr;
        // The internal lock communication leaves its transaction file behind; only a regular file
        // that may be read and written goes, never a folder or a link of that name.
        if (lockComm == "INTERNAL" && !tafPath.empty() && ReadableAndWritable(tafPath))
            ::unlink(tafPath.c_str());
    }
    openCount = 0;
    status = 0;
    return true;
}

bool RDMSession::IsOpen()
{
    return openCount > 0;
}

bool RDMSession::ReleaseDatabase(std::int32_t /*number*/)
{
    // Without a registry of shared databases there is nothing to give back.
    return true;
}

bool RDMSession::CloseDatabaseAt(std::int32_t index)
{
    if (IsOpen() && index >= 0 && index < dbCount && dbTable[index].db)
        CloseDatabase(dbTable[index].db);
    return true;
}

RDMDb* RDMSession::OpenDatabase(const char* openName, const char* shortName, bool registerIt)
{
    std::string name = openName ? openName : "";
    std::string shortText = shortName ? shortName : DbBaseName(name);
    auto* db = new RDMDb(this, kRdmNoNumber, name.c_str(), shortText.c_str());
    if (!AttachDatabase(db, openName, shortName, registerIt)) {
        delete db;
        return nullptr;
    }
    return db;
}

bool RDMSession::AttachDatabase(RDMDb* db, const char* openName, const char* shortName, bool registerIt)
{
    std::string name = openName ? openName : db->OpenName();
    // Only registered databases are found, by exact open name, so a second open of a registered
    // name is refused.
    if (FindDatabase(name))
        return false;
    if (openName)
        db->SetOpenName(openName);
    if (shortName)
        db->SetShortName(shortName);
    else if (db->ShortName().empty())
        db->SetShortName(DbBaseName(name));

    const char* mode = openMode == 's' ? "s" : openMode == 'x' ? "x" : "o";
    for (int tries = 0; tries < 10; ++tries) {
        // While no database is registered, dt_open with the mode is used; otherwise dt_iopen,
        // which takes no mode. Up to ten tries are made while the runtime answers S_UNAVAIL, with
        // no wait between them.
        if (dbCount == 0)
            Call(dt_open(name.c_str(), mode, task));
        else
            Call(dt_iopen(name.c_str(), task));
        if (status != rdm::S_UNAVAIL)
            break;
    }
    if (status != 0)
        return false;
    // The number is the index that registration will give: with two databases registered, the new
    // one becomes number 2.
    db->SetNumber(dbCount);
    if (registerIt)
        RegisterDatabase(db);
    return true;
}

std::int32_t RDMSession::RegisterDatabase(RDMDb* db)
{
    // Grows by ten slots: the 11th registration takes the table from 10 to 20.
    if (dbCount == dbCapacity) {
        dbCapacity += 10;
        dbTable.resize(static_cast<std::size_t>(dbCapacity));
    }
    dbTable[dbCount] = DbEntry{db, db->OpenName(), db->ShortName()};
    return dbCount++;
}

std::int32_t RDMSession::UnregisterDatabase(RDMDb* db)
{
    std::int32_t i = db->Number();
    if (i < 0 || i >= dbCount || dbTable[i].db != db)
        return -1;
    // Later entries move down and take their new index as their number, so removing number 1 of
    // three renumbers the third to 1. The removed database keeps its old number.
    for (std::int32_t j = i; j + 1 < dbCount; ++j) {
        dbTable[j] = std::move(dbTable[j + 1]);
        dbTable[j].db->SetNumber(j);
    }
    dbTable[dbCount - 1] = DbEntry{};
    --dbCount;
    return i;
}

RDMDb* RDMSession::FindDatabase(const std::string& openName)
{
    for (std::int32_t i = 0; i < dbCount; ++i)
        if (dbTable[i].openName == openName)
            return dbTable[i].db;
    return nullptr;
}

bool RDMSession::CloseDatabase(RDMDb* db)
{
    // The database stays allocated; DeleteDatabase also deletes it, after which the caller's
    // pointer is no longer valid.
    Call(dt_iclose(task, db->Number()));
    UnregisterDatabase(db);
    return true;
}

bool RDMSession::DeleteDatabase(RDMDb* db)
{
    CloseDatabase(db);
    delete db;
    return true;
}

std::string DbBaseName(const std::string& path)
{
    // A backslash wins over a slash, and only the last extension goes: "C:\db\locks.dbd" gives
    // "locks", and "x/y.tar.gz" gives "y.tar".
    std::size_t cut = path.rfind('\\');
    if (cut == std::string::npos)
        cut = path.rfind('/');
    std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
    std::size_t dot = name.rfind('.');
    if (dot != std::string::npos)
        name.erase(dot);
    return name;
}

void DbErrorCallback(long /*status*/, const char* /*text*/) {}
