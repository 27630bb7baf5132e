#pragma once
#include <deque>
#include <string>

enum TIndexOption : unsigned { ixPrimary = 1, ixUnique = 2, ixCaseInsensitive = 4 };
// A set of TIndexOption values: ixPrimary | ixUnique.
using TIndexOptions = unsigned;

struct TIndexDef {
    std::string Name;
    std::string Fields;  // "a;b"
    TIndexOptions Options = 0;
};

// Index definitions. CreateDataSet takes them into the data: primary and unique ones are enforced on
// every Post from then on, through any cursor. A primary index is the order of a cursor that names none.
class TIndexDefs {
public:
    TIndexDef& Add(const std::string& name, const std::string& fields, TIndexOptions options = 0);
    int Count() const { return static_cast<int>(defs_.size()); }
    TIndexDef& operator[](int index) { return defs_.at(index); }
    const TIndexDef& operator[](int index) const { return defs_.at(index); }
    // Names compare without regard to case; nullptr when there is none.
    const TIndexDef* Find(const std::string& name) const;

private:
    std::deque<TIndexDef> defs_;
};
