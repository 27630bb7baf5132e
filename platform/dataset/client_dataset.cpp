/*
 * An in-memory table in which each TClientDataSet is a cursor over a shared TDataStore. The store
 * holds rows by id, their insertion order, a version counter, unique keys and the list of cursors
 * on it. Each cursor binds its fields to store columns and keeps its own index, filter and a
 * cached view of row ids in visible order. The view is rebuilt when the store's version or the
 * cursor's settings change. Edits go into a separate buffer until Post writes them to the store,
 * bumps the version and notifies every cursor sharing it. CreateDataSet or CloneCursor must give a
 * cursor its store before Open works. Observer notifications are coalesced while controls are
 * disabled.
 */
#include "platform/dataset/client_dataset.h"

#include <algorithm>

#include "platform/dataset/filter.h"
#include "platform/dataset/notify.h"
#include "platform/dataset/storage.h"

namespace {

const char* const kNotEditing = "Dataset not in edit or insert mode";
const char* const kClosed = "Cannot perform this operation on a closed dataset";
const char* const kOpen = "Cannot perform this operation on an open dataset";
const char* const kEmpty = "Cannot perform this operation on an empty dataset";
const char* const kRecordNotFound = "Record not found";

// Strips only spaces and tabs. An all-blank or empty string gives "", which ResolveColumns and
// ParseFilter treat as nothing.
std::string Trim(const std::string& text)
{
    const std::size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos)
        return "";
    // The length is last minus first plus one. For example, "  ab " gives begin 2, last 3 and the
    // result "ab".
    return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

}  // namespace

// ---- TFields

TField* TFields::Add(std::unique_ptr<TField> field)
{
    // Fields are fixed while open, because OpenCursor has already bound each one to a store
    // column.
    if (dataSet_.Active())
        throw EDatabaseError(kOpen);
    // Names are compared ASCII case-insensitively, so "Name" and "NAME" collide.
    if (Find(field->FieldName()))
        throw EDatabaseError("Duplicate field name '" + field->FieldName() + "'");
    field->dataSet_ = &dataSet_;
    // index_ is the field's slot in every row buffer (edit_, fetched rows, calculated rows), so
    // fields are only ever appended.
    field->index_ = Count();
    list_.push_back(std::move(field));
    return list_.back().get();
}

TField* TFields::Find(const std::string& fieldName) const
{
    // Returns the first field whose name matches without regard to ASCII case, or nullptr when
    // none does.
    for (const auto& field : list_)
        if (win::SameTextAscii(field->FieldName(), fieldName))
            return field.get();
    return nullptr;
}

// ---- life cycle

TClientDataSet::TClientDataSet() : fields_(*this) {}

TClientDataSet::~TClientDataSet()
{
    // Observers hear of the destruction first. The cursor then leaves the store's list, so other
    // cursors' StoreChanged no longer reaches it.
    NotifyObservers(observers_, &TDataSetObserver::Destroying);
    if (store_)
        std::erase(store_->cursors, this);
}

TField* TClientDataSet::FieldByName(const std::string& fieldName) const
{
    TField* field = FindField(fieldName);
    if (!field)
        throw EDatabaseError("Field '" + fieldName + "' not found");
    return field;
}

void TClientDataSet::CreateDataSet()
{
    if (Active())
        throw EDatabaseError(kOpen);
    // With no fields, one is built per definition, with a size only for strings. With no
    // definitions, they are derived from the data fields instead. When both exist, neither is
    // changed.
    if (fields_.Count() == 0) {
        for (int i = 0; i < fieldDefs_.Count(); ++i) {
            const TFieldDef& def = fieldDefs_[i];
            auto field = std::make_unique<TField>(def.DataType);
            field->SetFieldName(def.Name);
            field->SetSize(def.DataType == ftString ? def.Size : 0);
            field->SetRequired(def.Required);
            fields_.Add(std::move(field));
        }
    } else if (fieldDefs_.Count() == 0) {
        for (int i = 0; i < fields_.Count(); ++i) {
            const TField& field = *fields_[i];
            if (field.FieldKind() == fkData)
                fieldDefs_.Add(field.FieldName(), field.DataType(), field.Size(), field.Required());
        }
    }
    // Each call starts a new, empty store. Other cursors on the previous store keep it and its
    // rows.
    auto store = std::make_shared<TDataStore>();
    for (int i = 0; i < fields_.Count(); ++i) {
        const TField& field = *fields_[i];
        if (field.FieldKind() == fkData)
            store->columns.push_back({field.FieldName(), field.DataType(), field.Size(), field.Required()});
    }
    // Only data fields become columns, so a dataset of calculated fields alone is refused here.
    if (store->columns.empty())
        throw EDatabaseError("Cannot create a dataset without fields");
    if (store_)
        std::erase(store_->cursors, this);
    // store_ must be set before the index loop, because ResolveColumns looks names up in store_.
    store_ = store;
    store_->cursors.push_back(this);
    for (int i = 0; i < indexDefs_.Count(); ++i) {
        const TIndexDef& def = indexDefs_[i];
        // Primary and unique indexes become key constraints that Post checks. Each one compares
        // with the index's own case rule.
        if (def.Options & (ixPrimary | ixUnique))
            store_->uniqueKeys.push_back(
                TUniqueKey{ResolveColumns(def.Fields), (def.Options & ixCaseInsensitive) != 0,
                           decltype(TUniqueKey::rows){TKeyLess{(def.Options & ixCaseInsensitive) != 0}}});
    }
    OpenCursor();
}

void TClientDataSet::Open()
{
    // Close keeps store_, so reopening shows the same rows. Only a cursor that never got a store
    // is refused.
    if (Active())
        return;
    if (!store_)
        throw EDatabaseError("Missing data provider or data packet.");
    OpenCursor();
}

void TClientDataSet::Close()
{
    if (!Active())
        return;
    // Only cursor state is reset; the store's rows stay untouched for other cursors and a later
    // Open.
    state_ = dsInactive;
    modified_ = false;
    filter_.reset();
    currentId_ = 0;
    currentPos_ = -1;
    current_.reset();
    bof_ = eof_ = true;
    Notify(kLayout);
}

void TClientDataSet::OpenCursor()
{
    for (int i = 0; i < fields_.Count(); ++i) {
        TField& field = *fields_[i];
        if (field.FieldKind() != fkData)
            continue;
        // Binds by name. A data field whose column is missing in the store makes opening fail.
        field.dataColumn_ = store_->FindColumn(field.FieldName());
        if (field.dataColumn_ < 0)
            throw EDatabaseError("Field '" + field.FieldName() + "' not found");
    }
    // Index and filter are resolved into locals first. If either throws, index_ and filter_ keep
    // their old values.
    IndexSpec index = ResolveIndex(indexName_, indexFieldNames_);
    std::unique_ptr<TFilterExpression> filter = filtered_ ? ParseFilter(filterText_) : nullptr;
    index_ = std::move(index);
    filter_ = std::move(filter);
    state_ = dsBrowse;
    modified_ = false;
    currentId_ = 0;
    currentPos_ = -1;
    current_.reset();
    // Forces a rebuild even when the store's version matches the cached one.
    viewDirty_ = true;
    EnsureView();
    if (!view_.empty())
        MoveTo(0);
    // A freshly opened cursor is always at BOF. It is at EOF too only when no row is visible.
    bof_ = true;
    eof_ = view_.empty();
    Notify(kLayout);
}

void TClientDataSet::CloneCursor(TClientDataSet& source, bool reset, bool keepSettings)
{
    if (!source.Active())
        throw EDatabaseError(kClosed);
    // Taken before anything changes, so the values survive even when source is this cursor. The
    // shared_ptr also keeps the store alive if this cursor was its last holder.
    std::shared_ptr<TDataStore> store = source.store_;
    TIndexDefs indexDefs = source.indexDefs_;
    const std::string filterText = source.filterText_, indexName = source.indexName_,
                      indexFieldNames = source.indexFieldNames_;
    const bool filtered = source.filtered_;
    Close();
    if (fields_.Count() == 0) {
        for (const TDataColumn& column : store->columns) {
            auto field = std::make_unique<TField>(column.type);
            field->SetFieldName(column.name);
            field->SetSize(column.size);
            field->SetRequired(column.required);
            fields_.Add(std::move(field));
        }
    }
    if (fieldDefs_.Count() == 0)
        for (const TDataColumn& column : store->columns)
            fieldDefs_.Add(column.name, column.type, column.size, column.required);
    if (store_)
        std::erase(store_->cursors, this);
    store_ = store;
    store_->cursors.push_back(this);
    indexDefs_ = indexDefs;
    // reset clears filter and index and takes precedence. keepSettings keeps this cursor's own
    // settings. Otherwise the source's settings are copied. Index definitions are always copied.
    if (reset) {
        filterText_.clear();
        filtered_ = false;
        indexName_.clear();
        indexFieldNames_.clear();
    } else if (!keepSettings) {
        filterText_ = filterText;
        filtered_ = filtered;
        indexName_ = indexName;
        indexFieldNames_ = indexFieldNames;
    }
    OpenCursor();
}

void TClientDataSet::CheckActive() const
{
    if (!Active())
        throw EDatabaseError(kClosed);
}

void TClientDataSet::CheckBrowseMode()
{
    CheckActive();
    // Navigation and setting changes finish a pending edit implicitly: modified rows are posted,
    // others cancelled. A failing Post throws and leaves the edit pending.
    if (state_ == dsEdit || state_ == dsInsert)
        modified_ ? Post() : Cancel();
}

// ---- index and filter

std::vector<int> TClientDataSet::ResolveColumns(const std::string& fieldList) const
{
    // Splits on ';', trims each part and skips empty ones. For example, "Name; ;Id" gives the
    // columns of Name and Id, and "" gives none.
    std::vector<int> columns;
    std::size_t start = 0;
    // The <= lets the part after the last ';' be read. start then moves past the end and the loop
    // ends.
    while (start <= fieldList.size()) {
        std::size_t end = fieldList.find(';', start);
        if (end == std::string::npos)
            end = fieldList.size();
        const std::string name = Trim(fieldList.substr(start, end - start));
        if (!name.empty()) {
            const int column = store_->FindColumn(name);
            if (column < 0)
                throw EDatabaseError("Field '" + name + "' not found");
            columns.push_back(column);
        }
        start = end + 1;
    }
    return columns;
}

TClientDataSet::IndexSpec TClientDataSet::ResolveIndex(const std::string& indexName,
                                                       const std::string& fieldNames) const
{
    // The precedence is: a named index, then explicit field names, then the first primary index,
    // then none. Empty columns mean insertion order.
    IndexSpec spec;
    const TIndexDef* def = nullptr;
    if (!indexName.empty()) {
        def = indexDefs_.Find(indexName);
        if (!def)
            throw EDatabaseError("Index '" + indexName + "' not found");
    } else if (!fieldNames.empty()) {
        spec.columns = ResolveColumns(fieldNames);
        return spec;
    } else {
        for (int i = 0; i < indexDefs_.Count() && !def; ++i)
            if (indexDefs_[i].Options & ixPrimary)
                def = &indexDefs_[i];
        if (!def)
            return spec;
    }
    spec.columns = ResolveColumns(def->Fields);
    spec.caseInsensitive = (def->Options & ixCaseInsensitive) != 0;
    return spec;
}

std::unique_ptr<TFilterExpression> TClientDataSet::ParseFilter(const std::string& text) const
{
    // Blank text means no filter, so every row passes.
    if (Trim(text).empty())
        return nullptr;
    return TFilterExpression::Parse(text, store_->columns);
}

void TClientDataSet::SetIndexName(const std::string& name)
{
    // The two index settings exclude each other; setting one clears the other.
    if (!Active()) {
        indexName_ = name;
        indexFieldNames_.clear();
        return;
    }
    CheckBrowseMode();
    // Resolved before the name is stored, so an unknown index throws and leaves both settings
    // unchanged.
    index_ = ResolveIndex(name, "");
    indexName_ = name;
    indexFieldNames_.clear();
    // Reorder(false) keeps the current row by id at its new position.
    Reorder(false);
}

void TClientDataSet::SetIndexFieldNames(const std::string& fieldNames)
{
    if (!Active()) {
        indexFieldNames_ = fieldNames;
        indexName_.clear();
        return;
    }
    CheckBrowseMode();
    index_ = ResolveIndex("", fieldNames);
    indexFieldNames_ = fieldNames;
    indexName_.clear();
    Reorder(false);
}

void TClientDataSet::SetFilter(const std::string& text)
{
    // Text is parsed only when it takes effect. Otherwise it is stored for the next OpenCursor or
    // SetFiltered(true).
    if (!Active() || !filtered_) {
        filterText_ = text;
        return;
    }
    CheckBrowseMode();
    filter_ = ParseFilter(text);
    filterText_ = text;
    Reorder(true);
}

void TClientDataSet::SetFiltered(bool filtered)
{
    if (!Active()) {
        filtered_ = filtered;
        return;
    }
    CheckBrowseMode();
    if (filtered == filtered_)
        return;
    // Enabling parses the stored text now, so a bad filter throws before filtered_ changes.
    filter_ = filtered ? ParseFilter(filterText_) : nullptr;
    filtered_ = filtered;
    Reorder(true);
}

void TClientDataSet::Reorder(bool toFirst)
{
    viewDirty_ = true;
    // The cached copy of the current row is dropped, so the next read fetches it again.
    current_.reset();
    EnsureView();
    if (toFirst) {
        if (view_.empty()) {
            currentId_ = 0;
            currentPos_ = -1;
        } else {
            MoveTo(0);
        }
        bof_ = true;
        eof_ = view_.empty();
    }
    Notify(kData);
}

// ---- the visible order

void TClientDataSet::EnsureView() const
{
    if (!Active()) {
        view_.clear();
        positions_.clear();
        return;
    }
    // The view is current when no setting changed and the store's version matches the one it was
    // built from.
    if (!viewDirty_ && viewVersion_ == store_->version)
        return;
    view_.clear();
    // Starts from insertion order and keeps only rows that pass the filter.
    for (std::uint64_t id : store_->order)
        if (!filter_ || filter_->Matches(store_->rows.at(id)))
            view_.push_back(id);
    // A stable sort leaves rows with equal keys in insertion order, which PlaceInView relies on.
    if (!index_.columns.empty())
        std::stable_sort(view_.begin(), view_.end(),
                         [this](std::uint64_t a, std::uint64_t b) { return ViewLess(a, b); });
    // The id-to-position lookup is only rebuilt when asked for.
    positionsValid_ = false;
    viewDirty_ = false;
    viewVersion_ = store_->version;
    FollowCurrentRow();
}

void TClientDataSet::FollowCurrentRow() const
{
    // The current row may be gone (deleted, filtered out): the row now at its place takes over.
    if (currentId_ == 0)
        return;
    // Fast path: the row is still at its remembered position.
    if (currentPos_ >= 0 && currentPos_ < static_cast<int>(view_.size()) && view_[currentPos_] == currentId_)
        return;
    const int found = PositionInView(currentId_);
    if (found >= 0) {
        currentPos_ = found;
    } else if (view_.empty()) {
        currentId_ = 0;
        currentPos_ = -1;
        bof_ = eof_ = true;
    } else {
        // The position is clamped to the new size. For example, position 5 in a view now holding 3
        // rows gives position 2, the last row. After a delete at position 1, the row that moved
        // into position 1 becomes current.
        currentPos_ = std::clamp(currentPos_, 0, static_cast<int>(view_.size()) - 1);
        currentId_ = view_[currentPos_];
    }
}

int TClientDataSet::PositionOf(std::uint64_t id) const
{
    EnsureView();
    return PositionInView(id);
}

int TClientDataSet::PositionInView(std::uint64_t id) const
{
    // Rebuilt in one pass over view_ after any change to it, then reused for every lookup until
    // the next change.
    if (!positionsValid_) {
        positions_.clear();
        for (std::size_t i = 0; i < view_.size(); ++i)
            positions_[view_[i]] = static_cast<int>(i);
        positionsValid_ = true;
    }
    const auto found = positions_.find(id);
    return found == positions_.end() ? -1 : found->second;
}

bool TClientDataSet::ViewLess(std::uint64_t a, std::uint64_t b) const
{
    const Row& x = store_->rows.at(a);
    const Row& y = store_->rows.at(b);
    // Compares column by column and the first difference decides. Fully equal keys return false,
    // so the sort keeps their order.
    for (int column : index_.columns)
        if (int c = CompareValues(x[column], y[column], index_.caseInsensitive))
            return c < 0;
    return false;
}

// After a post of one row into a view that was current: move just that row to its place instead of
// building the whole view anew, so filling a dataset row by row stays linear in its size.
void TClientDataSet::PlaceInView(std::uint64_t id, bool inserted)
{
    // An edited row leaves its old place first. The cursor's position is tried before the lookup,
    // to avoid rebuilding the lookup.
    if (!inserted) {
        const bool atCursor =
            currentPos_ >= 0 && currentPos_ < static_cast<int>(view_.size()) && view_[currentPos_] == id;
        const int at = atCursor ? currentPos_ : PositionInView(id);
        if (at >= 0)
            view_.erase(view_.begin() + at);
    }
    positionsValid_ = false;
    // A row that now fails the filter stays out of the view.
    if (!filter_ || filter_->Matches(store_->rows.at(id))) {
        std::vector<std::uint64_t>::iterator place;
        if (!index_.columns.empty()) {
            // Among equal keys the order of insertion counts: only a row that comes last in it is placed
            // here; every other case is sorted anew.
            if (inserted && store_->order.back() != id)
                return;
            // upper_bound places the row after every equal key, which is right only for the row
            // last in insertion order.
            place = std::upper_bound(view_.begin(), view_.end(), id,
                                     [this](std::uint64_t a, std::uint64_t b) { return ViewLess(a, b); });
            // If an equal key precedes the edited row, its place among equals depends on insertion
            // order, which is not known here, so the view is rebuilt.
            if (!inserted && place != view_.begin() && !ViewLess(*(place - 1), id))
                return;
        } else if (inserted && store_->order.back() == id) {
            place = view_.end();
        } else {
            return;
        }
        currentPos_ = static_cast<int>(view_.insert(place, id) - view_.begin());
    }
    // Marks the view as built for the version Post just raised.
    viewVersion_ = store_->version;
    FollowCurrentRow();
}

void TClientDataSet::MoveTo(int position)
{
    // No bounds check is made; callers pass a position inside view_.
    currentPos_ = position;
    currentId_ = view_[position];
    bof_ = eof_ = false;
    // Every move fetches its row anew, as the original resynchronises its buffers: calculated values
    // may depend on state outside the dataset (the grid's mark sets).
    current_.reset();
}

int TClientDataSet::RecordCount() const
{
    EnsureView();
    return static_cast<int>(view_.size());
}

int TClientDataSet::RecNo() const
{
    EnsureView();
    // The number is 1-based, and 0 when there is no current row.
    return currentId_ ? currentPos_ + 1 : 0;
}

// ---- rows and the calculated-fields hook

std::unique_ptr<TClientDataSet::Row> TClientDataSet::Fetch(std::uint64_t id) const
{
    // The row has one slot per field. Slots not bound to a column stay null until Calculate.
    auto row = std::make_unique<Row>(fields_.Count());
    const Row& stored = store_->rows.at(id);
    for (int i = 0; i < fields_.Count(); ++i)
        if (fields_[i]->dataColumn_ >= 0)
            (*row)[i] = stored[fields_[i]->dataColumn_];
    Calculate(*row);
    return row;
}

void TClientDataSet::Calculate(Row& row) const
{
    // Without a hook, calculated slots are left as they are.
    if (!onCalcFields_)
        return;
    bool any = false;
    for (int i = 0; i < fields_.Count(); ++i)
        if (fields_[i]->FieldKind() == fkCalculated) {
            // Calculated slots are cleared so the hook starts from nulls each time.
            row[i] = TVariant();
            any = true;
        }
    if (!any)
        return;
    // Restores state_ and active_ even if the hook throws.
    struct Restore {
        const TClientDataSet& dataSet;
        TDataSetState state;
        Row* active;
        ~Restore()
        {
            dataSet.state_ = state;
            dataSet.active_ = active;
        }
    } restore{*this, state_, active_};
    // While the hook runs, FieldValue reads and SetFieldValue writes go to this row.
    state_ = dsCalcFields;
    active_ = &row;
    // Field reads on a logically const dataset fetch and calculate; the hook gets the dataset to read.
    onCalcFields_(const_cast<TClientDataSet&>(*this));
}

TClientDataSet::Row* TClientDataSet::CurrentRow() const
{
    EnsureView();
    if (currentId_ == 0)
        return nullptr;
    // The row is fetched again when the current id or the store's version differs from the cached
    // copy. MoveTo also drops the copy.
    if (!current_ || currentFetchedId_ != currentId_ || currentFetchedVersion_ != store_->version) {
        const std::uint64_t id = currentId_, version = store_->version;
        current_ = Fetch(id);
        currentFetchedId_ = id;
        currentFetchedVersion_ = version;
    }
    return current_.get();
}

const TVariant& TClientDataSet::FieldValue(const TField& field) const
{
    // Returned for an inactive or empty dataset. The references handed out point into cached rows
    // and stay valid only until the next fetch replaces them.
    static const TVariant null;
    // The precedence is: a row being calculated or shown through TVisibleRow, then the edit
    // buffer, then the current row.
    const Row* row = active_;
    if (!row) {
        if (state_ == dsEdit || state_ == dsInsert)
            row = &edit_;
        else if (state_ == dsBrowse)
            row = CurrentRow();
    }
    return row ? (*row)[field.index_] : null;
}

void TClientDataSet::SetFieldValue(const TField& field, TVariant value)
{
    // Inside the calculation hook, any field can be written into the row being calculated.
    if (state_ == dsCalcFields) {
        (*active_)[field.index_] = std::move(value);
        return;
    }
    // A non-null active_ outside the hook means a TVisibleRow is alive, so edits are refused while
    // it exists.
    if ((state_ != dsEdit && state_ != dsInsert) || active_)
        throw EDatabaseError(kNotEditing);
    if (field.FieldKind() == fkCalculated)
        throw EDatabaseError("Field '" + field.FieldName() + "' cannot be modified");
    edit_[field.index_] = std::move(value);
    modified_ = true;
    // The edit buffer's calculated values are refreshed after each change.
    if (autoCalcFields_)
        Calculate(edit_);
}

// ---- editing

void TClientDataSet::Append()
{
    CheckBrowseMode();
    edit_.assign(fields_.Count(), TVariant());
    editId_ = 0;
    // 0 means the new row goes to the end of the insertion order on Post.
    insertBefore_ = 0;
    state_ = dsInsert;
    modified_ = false;
}

void TClientDataSet::Insert()
{
    CheckBrowseMode();
    // The view is brought up to date first, so currentId_ names a row still visible. An empty view
    // leaves 0, which appends.
    EnsureView();
    edit_.assign(fields_.Count(), TVariant());
    editId_ = 0;
    insertBefore_ = currentId_;
    state_ = dsInsert;
    modified_ = false;
}

void TClientDataSet::Edit()
{
    CheckActive();
    // Calling Edit again keeps the existing buffer and its changes.
    if (state_ == dsEdit || state_ == dsInsert)
        return;
    const Row* row = CurrentRow();
    if (!row)
        throw EDatabaseError(kEmpty);
    edit_ = *row;
    editId_ = currentId_;
    state_ = dsEdit;
    modified_ = false;
}

void TClientDataSet::Post()
{
    CheckActive();
    if (state_ != dsEdit && state_ != dsInsert)
        return;
    for (int i = 0; i < fields_.Count(); ++i) {
        const TField& field = *fields_[i];
        // Only data fields are checked, and the message names the field's display label.
        if (field.FieldKind() == fkData && field.Required() && edit_[i].IsNull())
            throw EDatabaseError("Field '" + field.DisplayLabel() + "' must have a value");
    }
    // The row may have been deleted through another cursor on the same store.
    if (state_ == dsEdit && !store_->rows.count(editId_))
        throw EDatabaseError(kRecordNotFound);
    // The buffer is laid out in store column order. Columns no field is bound to stay null.
    Row stored(store_->columns.size());
    for (int i = 0; i < fields_.Count(); ++i)
        if (fields_[i]->dataColumn_ >= 0)
            stored[fields_[i]->dataColumn_] = edit_[i];
    // When editing, the row itself is excluded from the duplicate search.
    if (store_->DuplicateOf(stored, state_ == dsEdit ? editId_ : 0))
        throw EDatabaseError("Key violation.");
    std::uint64_t id = editId_;
    const bool inserting = state_ == dsInsert;
    if (inserting) {
        id = store_->nextId++;
        // If the row to insert before is gone by now, find returns end and the row is appended.
        const auto before =
            insertBefore_ ? std::find(store_->order.begin(), store_->order.end(), insertBefore_) : store_->order.end();
        store_->order.insert(before, id);
    }
    store_->Put(id, std::move(stored));
    // Taken after Put but before the version bump, so PlaceInView can mark the view current for
    // the new version.
    const bool viewWasCurrent = !viewDirty_ && viewVersion_ == store_->version;
    ++store_->version;
    state_ = dsBrowse;
    modified_ = false;
    currentId_ = id;
    if (viewWasCurrent)
        PlaceInView(id, inserting);
    EnsureView();
    bof_ = eof_ = view_.empty();
    // Every cursor on the store is notified, this one included.
    StoreChanged();
}

void TClientDataSet::Cancel()
{
    CheckActive();
    if (state_ != dsEdit && state_ != dsInsert)
        return;
    // The buffer is left as it is; Append, Insert and Edit refill it before use.
    state_ = dsBrowse;
    modified_ = false;
}

void TClientDataSet::Delete()
{
    CheckActive();
    // Deleting during an insert only drops the unposted row.
    if (state_ == dsInsert) {
        Cancel();
        return;
    }
    // A pending edit is dropped, not posted.
    state_ = dsBrowse;
    EnsureView();
    if (currentId_ == 0)
        throw EDatabaseError(kEmpty);
    store_->Erase(currentId_);
    std::erase(store_->order, currentId_);
    ++store_->version;
    // FollowCurrentRow makes the row now at the deleted one's position current.
    EnsureView();
    bof_ = eof_ = view_.empty();
    StoreChanged();
}

void TClientDataSet::EmptyDataSet()
{
    CheckActive();
    // A pending edit is dropped, and every cursor on the store sees it empty.
    state_ = dsBrowse;
    modified_ = false;
    store_->Clear();
    ++store_->version;
    EnsureView();
    StoreChanged();
}

void TClientDataSet::StoreChanged()
{
    // A copy is iterated because an observer may close or destroy cursors, which changes the list
    // during notification.
    const std::vector<TClientDataSet*> cursors = store_->cursors;
    for (TClientDataSet* cursor : cursors)
        cursor->Notify(kData);
}

// ---- navigation

void TClientDataSet::First()
{
    CheckBrowseMode();
    const std::uint64_t before = currentId_;
    EnsureView();
    if (view_.empty()) {
        currentId_ = 0;
        currentPos_ = -1;
    } else {
        MoveTo(0);
    }
    bof_ = true;
    eof_ = view_.empty();
    // Observers hear only of an actual change of row.
    if (currentId_ != before)
        Notify(kMoved);
}

void TClientDataSet::Last()
{
    CheckBrowseMode();
    const std::uint64_t before = currentId_;
    EnsureView();
    if (view_.empty()) {
        currentId_ = 0;
        currentPos_ = -1;
    } else {
        MoveTo(static_cast<int>(view_.size()) - 1);
    }
    bof_ = view_.empty();
    eof_ = true;
    if (currentId_ != before)
        Notify(kMoved);
}

void TClientDataSet::Next()
{
    CheckBrowseMode();
    const std::uint64_t before = currentId_;
    EnsureView();
    // With no current row, Next goes to the first one. At the end, the cursor stays on the last
    // row and sets EOF.
    const int next = currentId_ ? currentPos_ + 1 : 0;
    if (next < static_cast<int>(view_.size())) {
        MoveTo(next);
    } else {
        bof_ = view_.empty();
        eof_ = true;
    }
    if (currentId_ != before)
        Notify(kMoved);
}

void TClientDataSet::Prior()
{
    CheckBrowseMode();
    const std::uint64_t before = currentId_;
    EnsureView();
    // With no current row, Prior goes to the last one.
    const int prior = currentId_ ? currentPos_ - 1 : static_cast<int>(view_.size()) - 1;
    if (prior >= 0) {
        MoveTo(prior);
    } else {
        bof_ = true;
        eof_ = view_.empty();
    }
    if (currentId_ != before)
        Notify(kMoved);
}

void TClientDataSet::SetRecNo(int recNo)
{
    CheckBrowseMode();
    EnsureView();
    // The number is 1-based, as RecNo returns it.
    if (recNo < 1 || recNo > static_cast<int>(view_.size()))
        throw EDatabaseError(kRecordNotFound);
    const std::uint64_t before = currentId_;
    MoveTo(recNo - 1);
    if (currentId_ != before)
        Notify(kMoved);
}

TBookmark TClientDataSet::GetBookmark() const
{
    EnsureView();
    // The bookmark is just the row id, 0 when inactive or without a current row.
    return {Active() ? currentId_ : 0};
}

bool TClientDataSet::BookmarkValid(const TBookmark& bookmark) const
{
    // A bookmark is valid only while its row is visible in this cursor's view, so the filter can
    // hide it.
    return Active() && bookmark.id != 0 && PositionOf(bookmark.id) >= 0;
}

void TClientDataSet::GotoBookmark(const TBookmark& bookmark)
{
    CheckBrowseMode();
    if (!BookmarkValid(bookmark))
        throw EDatabaseError(kRecordNotFound);
    const std::uint64_t before = currentId_;
    MoveTo(PositionOf(bookmark.id));
    if (currentId_ != before)
        Notify(kMoved);
}

const TField* TClientDataSet::FieldOfColumn(int column) const
{
    for (int i = 0; i < fields_.Count(); ++i)
        if (fields_[i]->dataColumn_ == column)
            return fields_[i];
    return nullptr;
}

bool TClientDataSet::FindKey(const std::vector<TVariant>& values)
{
    CheckBrowseMode();
    if (index_.columns.empty())
        throw EDatabaseError("No index currently active");
    // A shorter key matches on the leading index columns only.
    if (values.empty() || values.size() > index_.columns.size())
        throw EDatabaseError("Invalid number of key values");
    Row key;
    for (std::size_t k = 0; k < values.size(); ++k) {
        const TField* field = FieldOfColumn(index_.columns[k]);
        // Values are converted to the bound field's type, so they compare like stored values.
        key.push_back(field ? field->Coerce(values[k]) : values[k]);
    }
    EnsureView();
    auto compare = [this, &key](std::uint64_t id) {
        const Row& row = store_->rows.at(id);
        for (std::size_t k = 0; k < key.size(); ++k)
            if (int c = CompareValues(row[index_.columns[k]], key[k], index_.caseInsensitive))
                return c;
        return 0;
    };
    // The view is sorted by the same comparison, so this binary search finds the first row not
    // below the key. For example, with an index on (Name, Id) and the key {"B"}, it lands on the
    // first row whose Name is "B".
    const auto found =
        std::partition_point(view_.begin(), view_.end(), [&](std::uint64_t id) { return compare(id) < 0; });
    if (found == view_.end() || compare(*found) != 0)
        return false;
    const std::uint64_t before = currentId_;
    MoveTo(static_cast<int>(found - view_.begin()));
    if (currentId_ != before)
        Notify(kMoved);
    return true;
}

// ---- views

TClientDataSet::TVisibleRow TClientDataSet::VisibleRow(int row)
{
    CheckActive();
    EnsureView();
    if (row < 0 || row >= static_cast<int>(view_.size()))
        throw EDatabaseError(kRecordNotFound);
    // Reads a row by position without moving the cursor. Field reads come from that row while the
    // result lives.
    return TVisibleRow(*this, Fetch(view_[row]));
}

TClientDataSet::TVisibleRow::TVisibleRow(TClientDataSet& dataSet, std::unique_ptr<std::vector<TVariant>> values)
    : dataSet_(&dataSet), values_(std::move(values)), previous_(dataSet.active_)
{
    dataSet.active_ = values_.get();
}

TClientDataSet::TVisibleRow::TVisibleRow(TVisibleRow&& other) noexcept
    : dataSet_(other.dataSet_), values_(std::move(other.values_)), previous_(other.previous_)
{
    // The moved-from object gives up its restore, so only one destructor resets active_.
    other.dataSet_ = nullptr;
}

TClientDataSet::TVisibleRow::~TVisibleRow()
{
    if (dataSet_)
        dataSet_->active_ = previous_;
}

void TClientDataSet::EnableControls()
{
    // An unmatched call is ignored.
    if (disableCount_ == 0)
        return;
    if (--disableCount_ == 0 && pending_ != kNone) {
        const Notification what = pending_;
        pending_ = kNone;
        // The last enable sends a single notification standing for everything held back.
        Send(what);
    }
}

void TClientDataSet::AddObserver(TDataSetObserver* observer)
{
    AddUnique(observers_, observer);
}
void TClientDataSet::RemoveObserver(TDataSetObserver* observer)
{
    RemoveFrom(observers_, observer);
}

void TClientDataSet::Notify(Notification what)
{
    if (disableCount_ > 0)
        pending_ = std::max(pending_, what);
    else
        Send(what);
}

void TClientDataSet::Send(Notification what)
{
    switch (what) {
        case kLayout:
            // The enum value picks which observer method every observer receives.
            NotifyObservers(observers_, &TDataSetObserver::LayoutChanged);
            break;
        case kData:
            NotifyObservers(observers_, &TDataSetObserver::DataChanged);
            break;
        case kMoved:
            NotifyObservers(observers_, &TDataSetObserver::CurrentRowChanged);
            break;
        case kNone:
            break;
    }
}
