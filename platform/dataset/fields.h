#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/dataset/field.h"

// The fields of a dataset, in order; the dataset owns them.
class TFields {
public:
    int Count() const { return static_cast<int>(list_.size()); }
    TField* operator[](int index) const { return list_.at(index).get(); }
    // Appends a field as the last one (refused while the dataset is open, or for a name already there).
    TField* Add(std::unique_ptr<TField> field);
    // Names compare without regard to case; nullptr when there is none.
    TField* Find(const std::string& fieldName) const;

private:
    friend class TClientDataSet;
    explicit TFields(TClientDataSet& dataSet) : dataSet_(dataSet) {}

    TClientDataSet& dataSet_;
    std::vector<std::unique_ptr<TField>> list_;
};
