#pragma once
#include <vector>

#include "platform/dataset/client_dataset.h"
#include "platform/dataset/dataset_observer.h"

// Links views to a dataset. Observers of the source hear the dataset's notifications while the source is
// enabled, and LayoutChanged when the dataset or Enabled changes or the dataset is destroyed (the source
// then has none).
class TDataSource : private TDataSetObserver {
public:
    TDataSource() = default;
    explicit TDataSource(TClientDataSet* dataSet) { SetDataSet(dataSet); }
    ~TDataSource() override;
    TDataSource(const TDataSource&) = delete;
    TDataSource& operator=(const TDataSource&) = delete;

    TClientDataSet* DataSet() const { return dataSet_; }
    void SetDataSet(TClientDataSet* dataSet);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);

    void AddObserver(TDataSetObserver* observer);
    void RemoveObserver(TDataSetObserver* observer);

private:
    void LayoutChanged() override;
    void DataChanged() override;
    void CurrentRowChanged() override;
    void Destroying() override;
    void Forward(void (TDataSetObserver::*what)());

    TClientDataSet* dataSet_ = nullptr;
    bool enabled_ = true;
    std::vector<TDataSetObserver*> observers_;
};
