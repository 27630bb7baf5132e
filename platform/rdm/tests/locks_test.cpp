#include "platform/rdm/rdm.h"
#include "rdm_fixture.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

using namespace rdm;
using namespace rdmtest;

namespace {

class LocksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        name = dir.file("test");
        WriteTestDb(name, {MakeItem(1, 1, "a"), MakeItem(2, 2, "b")}, {5});
    }
    TempDir dir;
    std::string name;
};

// A child process that opens the database in a mode, reports the status through a pipe and keeps
// the database open until it is told to end.
class Holder {
public:
    Holder(const std::string& name, const char* mode)
    {
        int up[2], down[2];
        EXPECT_EQ(::pipe(up), 0);
        EXPECT_EQ(::pipe(down), 0);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(up[0]);
            ::close(down[1]);
            DB_TASK task{};
            dt_opentask(&task);
            int status = dt_open(name.c_str(), mode, &task);
            (void)!::write(up[1], &status, sizeof status);
            char c;
            (void)!::read(down[0], &c, 1);  // until the parent ends it
            dt_closetask(&task);
            ::_exit(0);
        }
        ::close(up[1]);
        ::close(down[0]);
        toChild_ = down[1];
        EXPECT_EQ(::read(up[0], &status, sizeof status), static_cast<ssize_t>(sizeof status));
        ::close(up[0]);
    }
    ~Holder() { End(); }
    void End()
    {
        if (pid_ <= 0)
            return;
        ::close(toChild_);
        int ws = 0;
        ::waitpid(pid_, &ws, 0);
        pid_ = 0;
    }
    int status = -1;

private:
    pid_t pid_ = 0;
    int toChild_ = -1;
};

}  // namespace

TEST_F(LocksTest, OpenModesBetweenProcesses)
{
    {
        Holder shared(name, "s");
        ASSERT_EQ(shared.status, S_OKAY);
        Task t;
        EXPECT_EQ(dt_open(name.c_str(), "s", t.get()), S_OKAY);
        ASSERT_EQ(dt_close(t.get()), S_OKAY);
        EXPECT_EQ(dt_open(name.c_str(), "x", t.get()), S_UNAVAIL);
        EXPECT_EQ(dt_open(name.c_str(), "o", t.get()), S_UNAVAIL);
        shared.End();
        EXPECT_EQ(dt_open(name.c_str(), "x", t.get()), S_OKAY);
    }
    {
        Holder exclusive(name, "x");
        ASSERT_EQ(exclusive.status, S_OKAY);
        Task t;
        EXPECT_EQ(dt_open(name.c_str(), "s", t.get()), S_UNAVAIL);
        EXPECT_EQ(dt_open(name.c_str(), "o", t.get()), S_UNAVAIL);
    }
    // An open of our own refuses another process too.
    Task t;
    ASSERT_EQ(dt_open(name.c_str(), "o", t.get()), S_OKAY);
    Holder late(name, "s");
    EXPECT_EQ(late.status, S_UNAVAIL);
}

TEST_F(LocksTest, OpensOfTwoTasksInOneProcessAreTwoUsers)
{
    Task a, b;
    ASSERT_EQ(dt_open(name.c_str(), "s", a.get()), S_OKAY);
    EXPECT_EQ(dt_open(name.c_str(), "x", b.get()), S_UNAVAIL);
    ASSERT_EQ(dt_open(name.c_str(), "s", b.get()), S_OKAY);

    ASSERT_EQ(LockOne(a.get(), 0, kItem, 'r'), S_OKAY);
    EXPECT_EQ(LockOne(b.get(), 0, kItem, 'r'), S_OKAY);
    EXPECT_EQ(LockOne(b.get(), 0, kItem, 'w'), S_UNAVAIL);
    // The refused upgrade leaves the read lock: b still reads.
    EXPECT_EQ(dt_recfrst(kItem, b.get(), 0), S_OKAY);

    // All or nothing: the note is not kept when the item is refused.
    lock_request both[] = {{kNote, 'w'}, {kItem, 'w'}};
    EXPECT_EQ(dt_lock(2, both, a.get(), 0), S_UNAVAIL);
    EXPECT_EQ(LockOne(b.get(), 0, kNote, 'w'), S_OKAY);
    EXPECT_EQ(dt_recfrst(kNote, a.get(), 0), S_NOTLOCKED);

    // Freed by b, the item can be written by a; a set lock works the same way.
    ASSERT_EQ(dt_recfree(kItem, b.get(), 0), S_OKAY);
    EXPECT_EQ(dt_recfree(kItem, b.get(), 0), S_NOTLOCKED);
    EXPECT_EQ(LockOne(a.get(), 0, kItem, 'w'), S_OKAY);
    EXPECT_EQ(LockOne(a.get(), 0, kItem, 'r'), S_OKAY);  // a write lock covers a read
    EXPECT_EQ(LockOne(b.get(), 0, kItem, 'r'), S_UNAVAIL);
    ASSERT_EQ(LockOne(a.get(), 0, kItemSet, 'w'), S_OKAY);
    EXPECT_EQ(LockOne(b.get(), 0, kItemSet, 'r'), S_UNAVAIL);
    ASSERT_EQ(dt_setfree(kItemSet, a.get(), 0), S_OKAY);
    EXPECT_EQ(LockOne(b.get(), 0, kItemSet, 'r'), S_OKAY);

    // Closing a database gives its locks back.
    ASSERT_EQ(dt_iclose(a.get(), 0), S_OKAY);
    EXPECT_EQ(LockOne(b.get(), 0, kItem, 'w'), S_OKAY);
}

TEST_F(LocksTest, BadRequestsGrantNothing)
{
    Task t;
    ASSERT_EQ(dt_open(name.c_str(), "s", t.get()), S_OKAY);
    lock_request unknown[] = {{kItem, 'r'}, {10009, 'r'}};
    EXPECT_EQ(dt_lock(2, unknown, t.get(), 0), S_BADTYPE);
    lock_request badType[] = {{kItem, 'r'}, {kNote, 'x'}};
    EXPECT_EQ(dt_lock(2, badType, t.get(), 0), S_BADPARAM);
    EXPECT_EQ(dt_lock(-1, badType, t.get(), 0), S_BADPARAM);
    EXPECT_EQ(dt_lock(1, nullptr, t.get(), 0), S_BADPARAM);
    EXPECT_EQ(dt_lock(0, nullptr, t.get(), 0), S_OKAY);
    EXPECT_EQ(dt_recfrst(kItem, t.get(), 0), S_NOTLOCKED);
    EXPECT_EQ(dt_recfree(kItem, t.get(), 0), S_NOTLOCKED);
    EXPECT_EQ(dt_setfree(kItemSet, t.get(), 0), S_NOTLOCKED);
    EXPECT_EQ(dt_setfree(20002, t.get(), 0), S_BADTYPE);
    EXPECT_EQ(dt_recfree(kItemSet, t.get(), 0), S_BADTYPE);
    // Read and write of one item in one call: the write wins.
    lock_request twice[] = {{kItem, 'r'}, {kItem, 'w'}};
    ASSERT_EQ(dt_lock(2, twice, t.get(), 0), S_OKAY);
    Task u;
    ASSERT_EQ(dt_open(name.c_str(), "s", u.get()), S_OKAY);
    EXPECT_EQ(LockOne(u.get(), 0, kItem, 'r'), S_UNAVAIL);
}
