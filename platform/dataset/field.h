#pragma once
#include <string>

#include "platform/dataset/field_type.h"
#include "platform/dataset/variant.h"
#include "platform/win/date_time.h"

class TClientDataSet;

// One column of a dataset. A field reads and writes the dataset's active row: the current row when
// browsing, the edit buffer while editing or inserting, the row being fetched inside the
// calculated-fields hook, or the row a view has made active (TClientDataSet::VisibleRow).
// A field is created on its own and joins a dataset through TFields::Add, or is created by
// TClientDataSet::CreateDataSet from the field definitions.
class TField {
public:
    explicit TField(TFieldType type, TFieldKind kind = fkData);
    TField(const TField&) = delete;
    TField& operator=(const TField&) = delete;

    const std::string& FieldName() const { return fieldName_; }
    void SetFieldName(std::string name) { fieldName_ = std::move(name); }
    // Component name (e.g. "dbData_size").
    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    // The field name when no label was given.
    const std::string& DisplayLabel() const { return displayLabel_.empty() ? fieldName_ : displayLabel_; }
    void SetDisplayLabel(std::string label) { displayLabel_ = std::move(label); }
    int Tag() const { return tag_; }
    void SetTag(int tag) { tag_ = tag; }
    // Integer fields (of either width): a FormatFloat pattern for DisplayText, e.g. "0, KB".
    void SetDisplayFormat(std::string format) { displayFormat_ = std::move(format); }
    // Boolean fields: "true text;false text" for AsString and DisplayText; empty gives "True;False",
    // ";" gives empty texts for both.
    void SetDisplayValues(std::string values) { displayValues_ = std::move(values); }
    // String fields: the most characters (UTF-8 code points) a value keeps; longer values are cut.
    // 0 or less: no limit.
    int Size() const { return size_; }
    void SetSize(int size) { size_ = size; }
    // Post refuses a row whose required field is null.
    bool Required() const { return required_; }
    void SetRequired(bool required) { required_ = required; }
    TFieldType DataType() const { return dataType_; }
    TFieldKind FieldKind() const { return fieldKind_; }
    // Position among the dataset's fields; -1 before the field joins a dataset.
    int Index() const { return index_; }
    TClientDataSet* DataSet() const { return dataSet_; }

    // Values. Null reads as "", 0, 0.0 or false. Each typed accessor works on fields of its own type and on
    // string fields (as text); AsString works on every type. Other combinations raise EDatabaseError,
    // texts that do not convert raise EConvertError. Setting "" or an empty value makes the field null.
    // Setting raises EDatabaseError unless the dataset is editing or inserting (data fields) or is inside
    // its calculated-fields hook (any field).
    bool IsNull() const;
    void Clear();
    std::string AsString() const;
    void SetAsString(const std::string& value);
    int AsInteger() const;
    void SetAsInteger(int value);
    std::int64_t AsLargeInt() const;
    void SetAsLargeInt(std::int64_t value);
    TDateTime AsDateTime() const;
    void SetAsDateTime(TDateTime value);
    bool AsBoolean() const;
    void SetAsBoolean(bool value);
    TVariant Value() const;
    void SetValue(const TVariant& value);
    std::string DisplayText() const;

private:
    friend class TFields;
    friend class TClientDataSet;

    // The value converted to this field's type (string values cut to Size, "" to null): what a setter
    // stores, and a key value of a search.
    TVariant Coerce(const TVariant& value) const;
    // The display text of a value of this field's type (DisplayFormat applied).
    std::string FormatDisplay(const TVariant& value) const;

    const TVariant& Raw() const;
    void Store(TVariant value);
    std::string BoolText(bool value) const;
    std::string PlainText(const TVariant& value) const;
    [[noreturn]] void AccessError(const char* typeName) const;

    TFieldType dataType_;
    TFieldKind fieldKind_;
    std::string fieldName_, name_, displayLabel_, displayFormat_, displayValues_;
    int tag_ = 0;
    int size_;
    bool required_ = false;
    int index_ = -1;
    int dataColumn_ = -1;  // column of the stored row; -1 for calculated fields
    TClientDataSet* dataSet_ = nullptr;
};
