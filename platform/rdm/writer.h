#pragma once
// Writes new databases in the format of FORMAT.md: for tests, benchmarks and the sample
// installation tool. The programs only read.
#include "platform/rdm/format.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace rdm {

struct FieldSpec {
    std::string name;
    format::FieldType type = format::FieldType::Int32;
    std::uint32_t offset = 0;
    std::uint32_t size = 4;
    format::KeyKind key = format::KeyKind::None;
    std::string keyFile;  // for a key field: the key file's name
};

struct RecordSpec {
    std::string name;
    std::int32_t type = 0;  // 10000-19999
    std::uint32_t size = 0;
    std::string dataFile;
    std::vector<FieldSpec> fields;  // field numbers follow from their places
};

struct SetSpec {
    std::string name;
    std::int32_t type = 0;  // from 20000
};

struct DatabaseSpec {
    std::vector<RecordSpec> records;
    std::vector<SetSpec> sets;
};

// The dictionary of a description: data files first, then key files, in the order they are named.
// S_OKAY, or S_BADPARAM when the description breaks a rule of the format.
int BuildDictionary(const DatabaseSpec& spec, format::Dictionary* dict);

class DatabaseWriter {
public:
    // A new database `name` (folder and file stem; the folder must exist). Everything is written
    // into temporary files beside the final ones; Close puts them in place, replacing the files of
    // an earlier database of that name.
    static int Create(const std::string& name, const DatabaseSpec& spec, std::unique_ptr<DatabaseWriter>* writer);
    ~DatabaseWriter();  // without a successful Close the temporary files are removed

    DatabaseWriter(const DatabaseWriter&) = delete;
    DatabaseWriter& operator=(const DatabaseWriter&) = delete;

    // Appends a live record (the record type's size in bytes); its address is its slot number.
    int Store(std::int32_t recordType, const void* record, std::uint32_t* address = nullptr);
    // Frees a stored record's slot; it leaves the keys.
    int Delete(std::int32_t recordType, std::uint32_t address);
    // Sorts and writes the keys, seals every file and renames them into place. S_DUPLICATE when a
    // unique key holds a value twice; nothing is put in place then.
    int Close();

    const format::Dictionary& dictionary() const { return dict_; }

private:
    struct File;
    DatabaseWriter() = default;
    int Flush(File& file);

    std::string folder_;
    std::string stem_;
    format::Dictionary dict_;
    std::vector<std::unique_ptr<File>> data_;  // per record type
    std::vector<std::unique_ptr<File>> keys_;  // per field; null for fields without key
    bool closed_ = false;
};

}  // namespace rdm
