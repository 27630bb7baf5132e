/*
 * Relays one dataset's notifications to this source's own observers, acting as an observer of that
 * dataset. Dataset events pass through only while enabled, but a change of dataset or of the
 * enabled flag always sends LayoutChanged.
 */
#include "platform/dataset/data_source.h"

#include "platform/dataset/notify.h"

TDataSource::~TDataSource()
{
    if (dataSet_)
        dataSet_->RemoveObserver(this);
    NotifyObservers(observers_, &TDataSetObserver::Destroying);
}

void TDataSource::SetDataSet(TClientDataSet* dataSet)
{
    // Setting the same dataset again, null included, returns early so observers get no needless
    // layout change.
    if (dataSet == dataSet_)
        return;
    if (dataSet_)
        dataSet_->RemoveObserver(this);
    dataSet_ = dataSet;
    if (dataSet_)
        dataSet_->AddObserver(this);
    NotifyObservers(observers_, &TDataSetObserver::LayoutChanged);
}

void TDataSource::SetEnabled(bool enabled)
{
    if (enabled == enabled_)
        return;
    enabled_ = enabled;
    NotifyObservers(observers_, &TDataSetObserver::LayoutChanged);
}

void TDataSource::AddObserver(TDataSetObserver* observer)
{
    AddUnique(observers_, observer);
}
void TDataSource::RemoveObserver(TDataSetObserver* observer)
{
    RemoveFrom(observers_, observer);
}

// Only dataset events pass through here.
void TDataSource::Forward(void (TDataSetObserver::*what)())
{
    if (enabled_)
        NotifyObservers(observers_, what);
}

void TDataSource::LayoutChanged()
{
    Forward(&TDataSetObserver::LayoutChanged);
}
void TDataSource::DataChanged()
{
    Forward(&TDataSetObserver::DataChanged);
}
void TDataSource::CurrentRowChanged()
{
    Forward(&TDataSetObserver::CurrentRowChanged);
}

void TDataSource::Destroying()
{
    // Clearing dataSet_ keeps the destructor and SetDataSet from later calling RemoveObserver on
    // the departing dataset.
    dataSet_->RemoveObserver(this);
    dataSet_ = nullptr;
    NotifyObservers(observers_, &TDataSetObserver::LayoutChanged);
}
