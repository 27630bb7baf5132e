#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/dataset/database_error.h"
#include "platform/dataset/dataset_observer.h"
#include "platform/dataset/field.h"
#include "platform/dataset/field_defs.h"
#include "platform/dataset/fields.h"
#include "platform/dataset/index_defs.h"
#include "platform/dataset/variant.h"

enum TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert, dsCalcFields };

// A stored row, whatever cursor, index or filter looks at it. Invalid when default-made.
struct TBookmark {
    std::uint64_t id = 0;
    bool operator==(const TBookmark&) const = default;
};

struct TDataStore;
class TFilterExpression;

// An in-memory table with one cursor. Rows live in a store that clone cursors share; each cursor has
// its own position, index order, filter, fields and observers.
//
// The visible order is the rows passing the filter, sorted by the current index (IndexName, else
// IndexFieldNames, else the primary index definition, else the order of insertion). Movement while
// editing first posts a modified row (an unmodified one is cancelled), as the original did.
class TClientDataSet {
public:
    TClientDataSet();
    virtual ~TClientDataSet();
    TClientDataSet(const TClientDataSet&) = delete;
    TClientDataSet& operator=(const TClientDataSet&) = delete;

    // Component name; field component names derive from it.
    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }

    TFieldDefs& FieldDefs() { return fieldDefs_; }
    TIndexDefs& IndexDefs() { return indexDefs_; }
    TFields& Fields() { return fields_; }
    const TFields& Fields() const { return fields_; }
    // Names compare without regard to case. FieldByName raises "Field 'x' not found".
    TField* FieldByName(const std::string& fieldName) const;
    TField* FindField(const std::string& fieldName) const { return fields_.Find(fieldName); }

    // Creates the (empty) data and opens the dataset. The fields attached by code are the columns; when
    // there are none, one field per field definition is created.
    void CreateDataSet();
    // Open shows the data again after Close (an open needs data: CreateDataSet or CloneCursor).
    void Open();
    // Cancels an edit; the rows stay in the data.
    void Close();
    bool Active() const { return state_ != dsInactive; }
    TDataSetState State() const { return state_; }

    // A second cursor over the same rows as source. reset: no filter and no index of its own;
    // otherwise keepSettings keeps this dataset's filter and index, and without it the source's are taken.
    // This dataset's fields are made from the data's columns unless it has fields of its own.
    void CloneCursor(TClientDataSet& source, bool reset, bool keepSettings = false);

    // Current order. Setting one clears the other; the cursor stays on its row.
    const std::string& IndexName() const { return indexName_; }
    void SetIndexName(const std::string& name);
    const std::string& IndexFieldNames() const { return indexFieldNames_; }
    void SetIndexFieldNames(const std::string& fieldNames);

    // Filter grammar: field names, integer literals, 'quoted' strings ('' inside for a quote), = <> < > <= >=,
    // and, or, not, parentheses; keywords without regard to case. A comparison with a null value is false.
    // A bad expression raises EDatabaseError when filtering is switched on (or the text changed while on),
    // and the dataset keeps its previous filter. A change of the filter moves to the first row.
    const std::string& Filter() const { return filterText_; }
    void SetFilter(const std::string& text);
    bool Filtered() const { return filtered_; }
    void SetFiltered(bool filtered);

    // Editing. Post checks required fields and the unique indexes ("Key violation."), stores the row,
    // leaves the cursor on it (or on the row now at its place when the filter hides it) and notifies.
    void Append();
    void Insert();
    void Edit();
    void Post();
    void Cancel();
    void Delete();
    void EmptyDataSet();

    // Navigation over the visible order. Eof is set by a Next that finds no next row (the cursor stays on
    // the last row) and by Last; Bof likewise by Prior and First.
    void First();
    void Next();
    void Prior();
    void Last();
    bool Eof() const { return eof_; }
    bool Bof() const { return bof_; }
    // 1-based position of the current row in the visible order; 0 when there is none.
    int RecNo() const;
    void SetRecNo(int recNo);
    // Rows of the visible order (filter applied); 0 when closed.
    int RecordCount() const;

    TBookmark GetBookmark() const;
    // Whether the row still exists and this cursor's filter shows it.
    bool BookmarkValid(const TBookmark& bookmark) const;
    // Raises "Record not found" when the bookmark is not valid.
    void GotoBookmark(const TBookmark& bookmark);

    // Searches the visible rows for the key (the first values.size() fields of the current index) and
    // moves there when found. The values are converted to the index fields' types.
    bool FindKey(const std::vector<TVariant>& values);

    // The hook runs whenever a row is fetched: when a field of a newly current (or changed) row is first
    // read, when a view reads a row (VisibleRow), and after a post; with AutoCalcFields also on every
    // change of a data field while editing. During the hook the state is dsCalcFields and the fields
    // read and write the row being fetched (data fields too: the value lives in that fetched copy and is
    // stored only if the row is then edited and posted). It runs only when there are calculated fields.
    void SetOnCalcFields(std::function<void(TClientDataSet&)> hook) { onCalcFields_ = std::move(hook); }
    bool AutoCalcFields() const { return autoCalcFields_; }
    void SetAutoCalcFields(bool on) { autoCalcFields_ = on; }

    // Nested; observers hear nothing while disabled and one notification at the last enable.
    void DisableControls() { ++disableCount_; }
    void EnableControls();
    bool ControlsDisabled() const { return disableCount_ > 0; }
    void AddObserver(TDataSetObserver* observer);
    void RemoveObserver(TDataSetObserver* observer);

    // While a TVisibleRow lives, every field read sees visible row `row` (0-based) as fetched with its
    // calculated values, as a grid reads the row it paints; the cursor does not move and the state stays.
    class TVisibleRow {
    public:
        TVisibleRow(TVisibleRow&& other) noexcept;
        TVisibleRow(const TVisibleRow&) = delete;
        TVisibleRow& operator=(const TVisibleRow&) = delete;
        TVisibleRow& operator=(TVisibleRow&&) = delete;
        ~TVisibleRow();

    private:
        friend class TClientDataSet;
        TVisibleRow(TClientDataSet& dataSet, std::unique_ptr<std::vector<TVariant>> values);
        TClientDataSet* dataSet_;
        std::unique_ptr<std::vector<TVariant>> values_;
        std::vector<TVariant>* previous_;
    };
    [[nodiscard]] TVisibleRow VisibleRow(int row);

private:
    friend class TField;
    friend class TFields;
    using Row = std::vector<TVariant>;
    enum Notification { kNone, kMoved, kData, kLayout };
    struct IndexSpec {
        std::vector<int> columns;
        bool caseInsensitive = false;
    };

    const TVariant& FieldValue(const TField& field) const;
    void SetFieldValue(const TField& field, TVariant value);

    void CheckActive() const;
    void CheckBrowseMode();
    void OpenCursor();
    std::vector<int> ResolveColumns(const std::string& fieldList) const;
    const TField* FieldOfColumn(int column) const;
    IndexSpec ResolveIndex(const std::string& indexName, const std::string& fieldNames) const;
    std::unique_ptr<TFilterExpression> ParseFilter(const std::string& text) const;

    void EnsureView() const;
    int PositionOf(std::uint64_t id) const;
    int PositionInView(std::uint64_t id) const;
    void FollowCurrentRow() const;
    bool ViewLess(std::uint64_t a, std::uint64_t b) const;
    void PlaceInView(std::uint64_t id, bool inserted);
    void MoveTo(int position);
    void Reorder(bool toFirst);
    Row* CurrentRow() const;
    std::unique_ptr<Row> Fetch(std::uint64_t id) const;
    void Calculate(Row& row) const;
    void StoreChanged();
    void Notify(Notification what);
    void Send(Notification what);

    std::string name_;
    TFieldDefs fieldDefs_;
    TIndexDefs indexDefs_;
    TFields fields_;
    std::shared_ptr<TDataStore> store_;
    mutable TDataSetState state_ = dsInactive;  // dsCalcFields while the hook runs, also from a read

    std::string indexName_, indexFieldNames_;
    IndexSpec index_;
    std::string filterText_;
    bool filtered_ = false;
    std::unique_ptr<TFilterExpression> filter_;

    std::function<void(TClientDataSet&)> onCalcFields_;
    bool autoCalcFields_ = true;

    // The visible order, rebuilt when the data or the settings change.
    mutable std::vector<std::uint64_t> view_;
    mutable std::unordered_map<std::uint64_t, int> positions_;
    mutable bool positionsValid_ = false;
    mutable std::uint64_t viewVersion_ = 0;
    mutable bool viewDirty_ = true;
    // The cursor: its row (0 for none) and that row's last known position.
    mutable std::uint64_t currentId_ = 0;
    mutable int currentPos_ = -1;
    mutable bool bof_ = true, eof_ = true;
    // The current row as fetched (with calculated values), valid for one row and data version.
    mutable std::unique_ptr<Row> current_;
    mutable std::uint64_t currentFetchedId_ = 0, currentFetchedVersion_ = 0;
    // The edit buffer.
    Row edit_;
    std::uint64_t editId_ = 0, insertBefore_ = 0;
    bool modified_ = false;
    // The row that field reads see instead of the state's own (hook, TVisibleRow).
    mutable Row* active_ = nullptr;

    int disableCount_ = 0;
    Notification pending_ = kNone;
    std::vector<TDataSetObserver*> observers_;
};
