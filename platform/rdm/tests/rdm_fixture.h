#pragma once
// Small databases for the runtime's tests, in a temporary folder of their own.
#include "platform/rdm/rdm.h"
#include "platform/rdm/writer.h"

#include "platform/win/tests/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace rdmtest {

using ::TempDir;

inline std::string ReadFile(const std::string& name)
{
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string& name, const std::string& data)
{
    std::ofstream(name, std::ios::binary | std::ios::trunc) << data;
}

// Record type 10001 "item", 16 bytes: id (unique key 1000), group (duplicate key 1001), name[8]
// (duplicate key 1002). Record type 10002 "note", 4 bytes, no key. Set type 20001.
struct Item {
    std::int32_t id;
    std::int32_t group;
    char name[8];
};
static_assert(sizeof(Item) == 16);

constexpr int kItem = 10001;
constexpr int kNote = 10002;
constexpr int kItemSet = 20001;
constexpr long kIdKey = 1000;
constexpr long kGroupKey = 1001;
constexpr long kNameKey = 1002;

inline rdm::DatabaseSpec TestSpec()
{
    using rdm::format::FieldType;
    using rdm::format::KeyKind;
    rdm::DatabaseSpec spec;
    spec.records.push_back({"item",
                            kItem,
                            16,
                            "test.d1",
                            {{"id", FieldType::Int32, 0, 4, KeyKind::Unique, "test.k1"},
                             {"grp", FieldType::Int32, 4, 4, KeyKind::Duplicates, "test.k2"},
                             {"name", FieldType::Text, 8, 8, KeyKind::Duplicates, "test.k3"}}});
    spec.records.push_back({"note", kNote, 4, "test.d2", {{"value", FieldType::Int32, 0, 4, KeyKind::None, ""}}});
    spec.sets.push_back({"item_set", kItemSet});
    return spec;
}

inline Item MakeItem(std::int32_t id, std::int32_t group, const char* name)
{
    Item item{};
    item.id = id;
    item.group = group;
    std::strncpy(item.name, name, sizeof item.name - 1);
    return item;
}

// Writes the test database `name` (folder and stem) with the given items and notes.
inline void WriteTestDb(const std::string& name, const std::vector<Item>& items,
                        const std::vector<std::int32_t>& notes = {})
{
    std::unique_ptr<rdm::DatabaseWriter> w;
    ASSERT_EQ(rdm::DatabaseWriter::Create(name, TestSpec(), &w), rdm::S_OKAY);
    for (const Item& item : items)
        ASSERT_EQ(w->Store(kItem, &item), rdm::S_OKAY);
    for (std::int32_t n : notes)
        ASSERT_EQ(w->Store(kNote, &n), rdm::S_OKAY);
    ASSERT_EQ(w->Close(), rdm::S_OKAY);
}

// An open task that is closed with the test.
class Task {
public:
    Task() { EXPECT_EQ(dt_opentask(&task), rdm::S_OKAY); }
    ~Task() { dt_closetask(&task); }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    DB_TASK* get() { return &task; }
    DB_TASK task{};
};

inline int LockOne(DB_TASK* task, int dbn, int item, char type)
{
    lock_request r{item, type};
    return dt_lock(1, &r, task, dbn);
}

}  // namespace rdmtest
