#pragma once
// A drop-down list over a dataset, as the class library's lookup combo box: it lists the list field
// of every row of the list source, and its key value is the key field of the chosen row. A choice by
// the user moves the list dataset to that row and calls OnClick.
#include "platform/dataset/dataset_observer.h"
#include "platform/dataset/variant.h"

#include <QComboBox>

#include <functional>
#include <string>
#include <vector>

class TDataSource;

class TDBLookupComboBox : public QComboBox, private TDataSetObserver {
    Q_OBJECT
public:
    explicit TDBLookupComboBox(QWidget* parent = nullptr);
    ~TDBLookupComboBox() override;

    void SetListSource(TDataSource* source);
    void SetKeyField(const std::string& name);
    void SetListField(const std::string& name);

    TVariant KeyValue() const { return keyValue_; }
    // Shows the row with that key; a key no row has shows nothing.
    void SetKeyValue(const TVariant& key);

    std::function<void()> OnClick;

private:
    void LayoutChanged() override;
    void DataChanged() override;
    void Destroying() override;
    void refill();
    void chosen(int index);

    TDataSource* source_ = nullptr;
    std::string keyField_, listField_;
    TVariant keyValue_;
    std::vector<TVariant> keys_;
    bool filling_ = false;
};
