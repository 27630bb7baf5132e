/*
 * Keeps a QComboBox filled from the dataset of an observed data source. Each change of source,
 * field names or data rebuilds the items together with keys_, then selects the remembered key
 * again. keys_[i] holds the key of item i, so a chosen index maps straight to a key and to record
 * number i + 1. filling_ is raised during rebuilds so that chosen ignores activations while the
 * list is being refilled.
 */
#include "platform/qtui/db_lookup_combo_box.h"

#include "platform/dataset/client_dataset.h"
#include "platform/dataset/data_source.h"

TDBLookupComboBox::TDBLookupComboBox(QWidget* parent) : QComboBox(parent)
{
    // Qt emits activated for a user's choice and not for setCurrentIndex, so SetKeyValue's own
    // selection does not reach chosen.
    connect(this, QOverload<int>::of(&QComboBox::activated), this, &TDBLookupComboBox::chosen);
}

TDBLookupComboBox::~TDBLookupComboBox()
{
    // Unregisters so that the source no longer calls back into a destroyed observer.
    if (source_)
        source_->RemoveObserver(this);
}

void TDBLookupComboBox::SetListSource(TDataSource* source)
{
    // The old source is left before the new one is watched, so at most one source calls back at a
    // time.
    if (source_)
        source_->RemoveObserver(this);
    source_ = source;
    if (source_)
        source_->AddObserver(this);
    refill();
}

void TDBLookupComboBox::SetKeyField(const std::string& name)
{
    keyField_ = name;
    refill();
}

void TDBLookupComboBox::SetListField(const std::string& name)
{
    listField_ = name;
    refill();
}

void TDBLookupComboBox::SetKeyValue(const TVariant& key)
{
    keyValue_ = key;
    filling_ = true;
    // With keys_ {5, 7} and key 7, item 1 is shown; an unknown key shows index -1 but stays in
    // keyValue_, so a later refill can show it once the row exists.
    auto it = std::find(keys_.begin(), keys_.end(), key);
    setCurrentIndex(it == keys_.end() ? -1 : static_cast<int>(it - keys_.begin()));
    filling_ = false;
}

void TDBLookupComboBox::LayoutChanged()
{
    refill();
}

void TDBLookupComboBox::DataChanged()
{
    refill();
}

void TDBLookupComboBox::Destroying()
{
    // The source is going away, so it is only forgotten and not sent RemoveObserver; refill then
    // leaves the list empty but keeps keyValue_.
    source_ = nullptr;
    refill();
}

void TDBLookupComboBox::refill()
{
    filling_ = true;
    clear();
    keys_.clear();
    // A disabled source, an inactive dataset or a field name the dataset lacks leaves the list
    // empty.
    TClientDataSet* ds = source_ && source_->Enabled() ? source_->DataSet() : nullptr;
    TField* key = ds && ds->Active() ? ds->FindField(keyField_) : nullptr;
    TField* list = ds && ds->Active() ? ds->FindField(listField_) : nullptr;
    if (key && list) {
        for (int row = 0, count = ds->RecordCount(); row < count; ++row) {
            auto visible = ds->VisibleRow(row);
            keys_.push_back(key->Value());
            addItem(QString::fromStdString(list->DisplayText()));
        }
    }
    // filling_ is lowered before SetKeyValue, which raises and lowers it itself.
    filling_ = false;
    SetKeyValue(keyValue_);
}

void TDBLookupComboBox::chosen(int index)
{
    // Ignores choices made during a rebuild and any index outside keys_, such as -1.
    if (filling_ || index < 0 || index >= static_cast<int>(keys_.size()))
        return;
    keyValue_ = keys_[index];
    TClientDataSet* ds = source_ ? source_->DataSet() : nullptr;
    // Record numbers start at 1, so item 1 moves the dataset to record 2.
    if (ds && ds->Active())
        ds->SetRecNo(index + 1);
    if (OnClick)
        OnClick();
}
