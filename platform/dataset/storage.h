#pragma once
// The rows that a dataset and its clone cursors share, and the value comparisons of indexes and filters.
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/dataset/field_type.h"
#include "platform/dataset/variant.h"
#include "platform/win/text.h"

class TClientDataSet;

struct TDataColumn {
    std::string name;
    TFieldType type;
    int size;
    bool required;
};

// Orders the key values of rows as an index does.
struct TKeyLess {
    bool caseInsensitive = false;
    bool operator()(const std::vector<TVariant>& a, const std::vector<TVariant>& b) const;
};

struct TUniqueKey {
    std::vector<int> columns;
    bool caseInsensitive = false;
    // The key values of every stored row, so a post finds a duplicate without a scan.
    std::map<std::vector<TVariant>, std::uint64_t, TKeyLess> rows{TKeyLess{}};

    std::vector<TVariant> KeyOf(const std::vector<TVariant>& row) const;
};

struct TDataStore {
    std::vector<TDataColumn> columns;
    std::vector<TUniqueKey> uniqueKeys;
    std::unordered_map<std::uint64_t, std::vector<TVariant>> rows;  // by row id
    std::vector<std::uint64_t> order;                               // order of insertion
    std::uint64_t nextId = 1;
    std::uint64_t version = 1;  // changes with every change of the rows
    std::vector<TClientDataSet*> cursors;

    // The row that already holds one of the unique keys of `row`, other than `self`; 0 when none.
    std::uint64_t DuplicateOf(const std::vector<TVariant>& row, std::uint64_t self) const;
    // Stores a row under its id and keeps the unique keys in step.
    void Put(std::uint64_t id, std::vector<TVariant> row);
    void Erase(std::uint64_t id);
    void Clear();

    // -1 when there is no such column; names compare without regard to case.
    int FindColumn(const std::string& name) const;
};

// Lower case of a UTF-8 text for case-insensitive indexes: ASCII, Latin-1 and Latin Extended-A letters
// (the letters of Central European texts).
std::string FoldCase(const std::string& text);
// Orders two values of one column: null first, then by value; texts byte-wise on UTF-8.
int CompareValues(const TVariant& a, const TVariant& b, bool caseInsensitive);
