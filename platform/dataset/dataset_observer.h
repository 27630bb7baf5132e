#pragma once

// What a view (grid, lookup combo) hears from a dataset or a data source. While the dataset's controls
// are disabled nothing is sent; the last EnableControls sends the strongest notification held back
// (layout over data over a move), once.
class TDataSetObserver {
public:
    virtual ~TDataSetObserver() = default;
    // Opened, closed, another dataset or source state: read the columns and the rows anew.
    virtual void LayoutChanged() {}
    // Rows, values, order or filter changed: read the rows and the current row anew.
    virtual void DataChanged() {}
    // The cursor moved to another row.
    virtual void CurrentRowChanged() {}
    // The observed object is being destroyed; it removes the observer itself.
    virtual void Destroying() {}
};
