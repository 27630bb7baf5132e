#pragma once
// A record selector is handed each record of a scan in key order and decides what to keep.
template <class Record>
class RecordSelector {
public:
    virtual ~RecordSelector() = default;
    // true: go on with the next record.
    virtual bool OnRecord(const Record& record) = 0;
};
