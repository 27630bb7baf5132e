#include "db_fixture.h"
#include "dbaccess/rdm_db.h"
#include "dbaccess/rdm_locks.h"
#include "dbaccess/rdm_session.h"
#include "platform/rdm/observer.h"

#include <gtest/gtest.h>

using namespace dbtest;
using rdm::Call;

namespace {

class RDMDbLocks : public ::testing::Test {
protected:
    void SetUp() override
    {
        WriteLockDb(dir.file("locks"), {7});
        ASSERT_TRUE(session.Open());
        db = session.OpenDatabase(dir.file("locks").c_str(), nullptr, true);
        ASSERT_NE(db, nullptr);
    }
    void TearDown() override
    {
        session.DeleteDatabase(db);
        session.Close();
    }

    std::vector<std::int32_t> Held() const
    {
        std::vector<std::int32_t> items;
        for (std::int32_t i = 0; i < db->HeldLocks().Count(); ++i)
            items.push_back(db->HeldLocks().At(i).item * (db->HeldLocks().At(i).type == 'w' ? -1 : 1));
        return items;
    }

    TempDir dir;
    RDMSession session;
    RDMDb* db = nullptr;
};

}  // namespace

TEST_F(RDMDbLocks, TwoRecordTypesInOneCallFreedOneByOne)
{
    rdm::CallLog log;
    rdm::ScopedCallObserver scope(&log);
    RDMLocks request(db, 'r', {10005, 10012});
    ASSERT_TRUE(db->Lock(request));
    EXPECT_EQ(Held(), (std::vector<std::int32_t>{10005, 10012}));
    ASSERT_TRUE(db->Free(request));
    EXPECT_EQ(db->HeldLocks().Count(), 0);
    ASSERT_EQ(log.Count(Call::Lock), 1);
    EXPECT_EQ(log.calls[0].arg, 2);
    EXPECT_EQ(log.calls[0].requests[1].item, 10012);
    EXPECT_EQ(log.Count(Call::RecFree), 2);
    EXPECT_EQ(log.Count(Call::SetFree), 0);
}

TEST_F(RDMDbLocks, HeldItemsAreNotAskedForAgain)
{
    RDMLocks outer(db, 'r', {10005, 20001});
    ASSERT_TRUE(db->Lock(outer));
    rdm::CallLog log;
    rdm::ScopedCallObserver scope(&log);

    RDMLocks again(db, 'r', {10005});
    EXPECT_TRUE(db->Lock(again));
    EXPECT_EQ(again.Count(), 0);  // taken out of the request list
    EXPECT_TRUE(log.calls.empty());

    // A write request over a held read lock goes to the runtime, marked as an upgrade.
    RDMLocks upgrade(db, 'w', {10005, 10012});
    ASSERT_TRUE(db->Lock(upgrade));
    ASSERT_EQ(log.Count(Call::Lock), 1);
    EXPECT_EQ(log.calls[0].arg, 2);
    EXPECT_EQ(upgrade.At(0).mode, 'k');
    EXPECT_EQ(upgrade.At(1).mode, 0);
    EXPECT_EQ(Held(), (std::vector<std::int32_t>{10005, 20001, -10005, -10012}));

    // Freeing an item drops every held entry of it; the set goes to dt_setfree.
    ASSERT_TRUE(db->Free(upgrade));
    EXPECT_EQ(Held(), (std::vector<std::int32_t>{20001}));
    RDMLocks set(db, 'r', {20001});
    db->Lock(set);  // held: nothing left to free in the list
    EXPECT_TRUE(db->Free(outer));
    EXPECT_EQ(log.Count(Call::SetFree), 1);
    EXPECT_EQ(db->HeldLocks().Count(), 0);
}

TEST_F(RDMDbLocks, RefusedRequestsAreNotKeptAsHeld)
{
    RDMSession other;
    ASSERT_TRUE(other.Open());
    RDMDb* writer = other.OpenDatabase(dir.file("locks").c_str(), nullptr, true);
    ASSERT_NE(writer, nullptr);
    RDMLocks hold(writer, 'w', {10012});
    ASSERT_TRUE(writer->Lock(hold));

    RDMLocks read(db, 'r', {10005});
    ASSERT_TRUE(db->Lock(read));
    RDMLocks refused(db, 'w', {10005, 10012});
    EXPECT_FALSE(db->Lock(refused));
    EXPECT_EQ(db->Status(), rdm::S_UNAVAIL);
    // The read lock that was there stays; nothing of the refused call is recorded.
    EXPECT_EQ(Held(), (std::vector<std::int32_t>{10005}));

    // Once the other user lets go, the same request really reaches the runtime and is granted.
    ASSERT_TRUE(writer->Free(hold));
    rdm::CallLog log;
    rdm::ScopedCallObserver scope(&log);
    RDMLocks retry(db, 'w', {10012});
    EXPECT_TRUE(db->Lock(retry));
    EXPECT_EQ(log.Count(Call::Lock), 1);
    other.DeleteDatabase(writer);
    other.Close();
}

TEST(RDMLocksList, CapacityDoublesWhenFull)
{
    RDMLocks list(nullptr);
    EXPECT_EQ(list.Capacity(), 20);
    for (int i = 0; i < 20; ++i)
        list.Add('r', {10000 + i});
    EXPECT_EQ(list.Capacity(), 20);
    list.Add('w', {10020});
    EXPECT_EQ(list.Capacity(), 40);
    EXPECT_EQ(list.Count(), 21);
    EXPECT_EQ(list.Requests()[20].item, 10020);
    EXPECT_EQ(list.Requests()[20].type, 'w');

    // Merging 50 new requests grows the held list in whole steps of its capacity: 40 -> 80.
    RDMLocks many(nullptr);
    for (int i = 0; i < 50; ++i)
        many.Add('r', {11000 + i});
    list.Merge(many);
    EXPECT_EQ(list.Count(), 71);
    EXPECT_EQ(list.Capacity(), 80);
}

TEST(RDMLocksList, ItemsEndAtTheFirstZeroAfterTheFirst)
{
    RDMLocks list(nullptr, 'r', {10005, 10012, 0, 10015});
    ASSERT_EQ(list.Count(), 2);
    list.Add('w', {0, 20001, 0});
    ASSERT_EQ(list.Count(), 4);
    EXPECT_EQ(list.At(2).item, 0);
    EXPECT_EQ(list.At(3).item, 20001);
    EXPECT_EQ(list.At(3).altItem, 0);
    EXPECT_EQ(list.At(3).mode, 0);
}

TEST(RDMLocksList, IndexOfAndRemoveKeepTheOrder)
{
    RDMLocks list(nullptr, 'r', {10001, 10002, 10003, 10002, 10004});
    RDMLock byItem(10002, 'w');
    EXPECT_EQ(list.IndexOf(byItem), 1);
    RDMLock unknown(10009, 'r');
    EXPECT_EQ(list.IndexOf(unknown), -1);
    // A lock naming neither or both ways of naming finds nothing.
    RDMLock both(10001, 'r');
    both.altItem = 5;
    EXPECT_EQ(list.IndexOf(both), -1);
    RDMLock alt(0, 'r');
    alt.altItem = 5;
    EXPECT_EQ(list.IndexOf(alt), -1);

    RDMLocks drop(nullptr, 'r', {10002, 10004});
    list.Remove(drop);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.At(0).item, 10001);
    EXPECT_EQ(list.At(1).item, 10003);
    EXPECT_EQ(list.Requests()[1].item, 10003);
    EXPECT_EQ(list.Requests()[2].item, 0);  // emptied places are zeroed
    EXPECT_EQ(list.Requests()[2].type, 0);
}
