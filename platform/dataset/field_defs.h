#pragma once
#include <deque>
#include <string>

#include "platform/dataset/field_type.h"

struct TFieldDef {
    std::string Name;
    TFieldType DataType = ftString;
    int Size = 0;
    bool Required = false;
};

// Field definitions from which CreateDataSet makes the fields when none were attached by code.
class TFieldDefs {
public:
    TFieldDef& Add(const std::string& name, TFieldType type, int size = 0, bool required = false);
    int Count() const { return static_cast<int>(defs_.size()); }
    TFieldDef& operator[](int index) { return defs_.at(index); }
    const TFieldDef& operator[](int index) const { return defs_.at(index); }

private:
    std::deque<TFieldDef> defs_;
};
