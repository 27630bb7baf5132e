/*
 * Shows a dataset in a table view: a model answers row and column counts and texts, a delegate
 * paints each cell through the draw hook or the grid's default drawing, and the grid, as the data
 * source's observer, resets the model and reselects the dataset's current row when the source
 * reports changes. Selection flows both ways: the dataset's RecNo picks the grid's current row,
 * and a click or move in the grid sets RecNo, with syncing_ stopping the echo. FitGridColumns
 * spreads the leftover width over untagged columns.
 */
#include "platform/qtui/db_grid.h"

#include "platform/dataset/client_dataset.h"
#include "platform/dataset/data_source.h"

#include <QHeaderView>

#include <QScrollBar>
#include <QStyledItemDelegate>
#include <algorithm>

class DataSetGridModel : public QAbstractTableModel {
public:
    explicit DataSetGridModel(TDBGrid& grid) : grid_(grid) {}

    int rowCount(const QModelIndex& parent) const override
    {
        TClientDataSet* ds = grid_.DataSet();
        // There are no rows without an active dataset, and a valid parent would mean child rows,
        // which a table has none of.
        return parent.isValid() || !ds || !ds->Active() ? 0 : ds->RecordCount();
    }
    int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : grid_.ColumnCount(); }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole && role != Qt::TextAlignmentRole)
            return {};
        TField* field = grid_.ColumnField(index.column());
        if (!field)
            return {};
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue(Qt::AlignVCenter |
                                       (field->DataType() == ftInteger ? Qt::AlignRight : Qt::AlignLeft));
        // Positions the dataset's fields on the visible row before DisplayText reads it.
        auto row = grid_.DataSet()->VisibleRow(index.row());
        return QString::fromStdString(field->DisplayText());
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || section >= grid_.ColumnCount())
            return {};
        const TColumn& column = grid_.columns_[section];
        if (role == Qt::DisplayRole)
            return column.Title;
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue(Qt::AlignVCenter | (column.TitleCentered ? Qt::AlignHCenter : Qt::AlignLeft));
        return {};
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }
    // An empty begin/end pair makes the attached views ask again for counts and data.
    void reset()
    {
        beginResetModel();
        endResetModel();
    }

private:
    TDBGrid& grid_;
};

namespace {

class GridDelegate : public QStyledItemDelegate {
public:
    explicit GridDelegate(TDBGrid& grid) : QStyledItemDelegate(&grid), grid_(grid) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        TClientDataSet* ds = grid_.DataSet();
        if (!ds || !ds->Active() || index.row() >= ds->RecordCount())
            return;
        const bool selected = option.state & QStyle::State_Selected;
        const QPalette& pal = option.palette;
        TGridCanvas canvas{*painter, selected ? pal.highlight() : pal.base(), option.font,
                           selected ? pal.highlightedText().color() : pal.text().color()};
        // Saving and restoring keep pen, font or brush changes made by the hook from reaching the
        // next cell.
        painter->save();
        auto row = ds->VisibleRow(index.row());
        if (grid_.OnDrawColumnCell)
            grid_.OnDrawColumnCell(canvas, option.rect, index.column());
        else
            grid_.DefaultDrawColumnCell(canvas, option.rect, index.column());
        painter->restore();
    }

private:
    TDBGrid& grid_;
};

}  // namespace

TDBGrid::TDBGrid(QWidget* parent) : QTableView(parent), model_(std::make_unique<DataSetGridModel>(*this))
{
    setModel(model_.get());
    // The delegate gets the grid as its Qt parent and is deleted with it; the model lives in
    // model_.
    setItemDelegate(new GridDelegate(*this));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setShowGrid(true);
    setTabKeyNavigation(true);
    setWordWrap(false);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsMovable(false);
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) { rowActivated(index, true); });
    // Keyboard moves change the current index too, so they also move the dataset; only the clicked
    // signal passes true, which fires OnCellClick.
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current, const QModelIndex&) { rowActivated(current, false); });
}

TDBGrid::~TDBGrid()
{
    // Detaching keeps the source from calling back into a destroyed grid.
    if (source_)
        source_->RemoveObserver(this);
}

void TDBGrid::SetDataSource(TDataSource* source)
{
    if (source_)
        source_->RemoveObserver(this);
    source_ = source;
    if (source_)
        source_->AddObserver(this);
    LayoutChanged();
}

TClientDataSet* TDBGrid::DataSet() const
{
    // A disabled source shows as no dataset, so the grid empties.
    return source_ && source_->Enabled() ? source_->DataSet() : nullptr;
}

// The returned reference points into columns_ and may be invalidated by the next AddColumn.
TColumn& TDBGrid::AddColumn(const std::string& fieldName, const QString& title, int width, bool titleCentered)
{
    columns_.push_back(TColumn{fieldName, title, width, titleCentered});
    static_cast<DataSetGridModel*>(model_.get())->reset();
    ApplyColumnWidths();
    return columns_.back();
}

TField* TDBGrid::ColumnField(int index) const
{
    TClientDataSet* ds = DataSet();
    if (!ds || index < 0 || index >= ColumnCount())
        return nullptr;
    return ds->FindField(columns_[index].FieldName);
}

TField* TDBGrid::SelectedField() const
{
    return ColumnField(selectedColumn_);
}

void TDBGrid::ApplyColumnWidths()
{
    // One extra pixel per column for its line: a Width of 64 becomes 65.
    for (int i = 0; i < ColumnCount(); ++i)
        setColumnWidth(i, columns_[i].Width + (ColumnLines() ? 1 : 0));
}

int TDBGrid::ClientWidth() const
{
    int width = viewport()->width();
    // A permanent scroll bar takes its place already before the grid is first laid out.
    if (!isVisible() && verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn)
        width = contentsRect().width() - verticalScrollBar()->sizeHint().width();
    return width;
}

void TDBGrid::DefaultDrawColumnCell(TGridCanvas& canvas, const QRect& rect, int column,
                                    const std::string* shownText) const
{
    QPainter& p = canvas.Painter;
    // The background is filled first, so a column without a field still shows as an empty cell.
    p.fillRect(rect, canvas.Brush);
    TField* field = ColumnField(column);
    if (!field)
        return;
    p.setFont(canvas.Font);
    p.setPen(canvas.FontColor);
    const Qt::Alignment align = Qt::AlignVCenter | (field->DataType() == ftInteger ? Qt::AlignRight : Qt::AlignLeft);
    p.drawText(rect.adjusted(2, 0, -2, 0), align,
               QString::fromStdString(shownText ? *shownText : field->DisplayText()));
}

void TDBGrid::LayoutChanged()
{
    static_cast<DataSetGridModel*>(model_.get())->reset();
    ApplyColumnWidths();
    selectCurrentRow();
}

void TDBGrid::DataChanged()
{
    static_cast<DataSetGridModel*>(model_.get())->reset();
    ApplyColumnWidths();
    selectCurrentRow();
}

void TDBGrid::CurrentRowChanged()
{
    selectCurrentRow();
}

void TDBGrid::Destroying()
{
    // The source is going away, so it is only forgotten, not told to remove this observer.
    source_ = nullptr;
}

void TDBGrid::selectCurrentRow()
{
    TClientDataSet* ds = DataSet();
    // RecNo is 1-based, so RecNo 3 selects row 2; -1 means no row.
    int row = ds && ds->Active() ? ds->RecNo() - 1 : -1;
    // syncing_ makes the currentChanged that setCurrentIndex raises leave RecNo alone instead of
    // writing it back.
    syncing_ = true;
    if (row >= 0) {
        // The last chosen column is kept while it exists: selectedColumn_ 5 with 3 columns gives
        // column 2.
        QModelIndex index = model_->index(row, std::clamp(selectedColumn_, 0, std::max(0, ColumnCount() - 1)));
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        scrollTo(index);
    } else {
        selectionModel()->clear();
    }
    syncing_ = false;
    viewport()->update();
}

void TDBGrid::rowActivated(const QModelIndex& index, bool clicked)
{
    if (!index.isValid())
        return;
    selectedColumn_ = index.column();
    TClientDataSet* ds = DataSet();
    // RecNo is set only for a move not caused by selectCurrentRow, and only when it differs, so
    // the dataset isn't repositioned needlessly.
    if (!syncing_ && ds && ds->Active() && ds->RecNo() != index.row() + 1)
        ds->SetRecNo(index.row() + 1);
    if (clicked && OnCellClick)
        OnCellClick();
}

void FitGridColumns(TDBGrid& grid)
{
    int sum = 0;
    int free = 0;
    for (int i = 0; i < grid.ColumnCount(); ++i) {
        sum += grid.Column(i).Width;
        TField* field = grid.ColumnField(i);
        if (!field || field->Tag() == 0)
            ++free;
    }
    // With no free column nothing changes, and the division below never gets a zero divisor.
    if (free == 0)
        return;
    if (grid.ColumnLines())
        sum += grid.ColumnCount();
    if (grid.ShowIndicator())
        sum += 11;
    // Example: widths 100 (tagged), 50 and 50 give a sum of 200 plus 3 for the lines; with
    // ClientWidth 500, extra is (500 - 203 - 1) / 2 = 148, and each free column grows by 147 to
    // 197, so the total of 497 stays under 500. A narrower grid makes extra negative and shrinks
    // the free columns.
    const int extra = (grid.ClientWidth() - sum - 1) / free;
    for (int i = 0; i < grid.ColumnCount(); ++i) {
        TField* field = grid.ColumnField(i);
        if (!field || field->Tag() == 0)
            grid.Column(i).Width += extra - 1;
    }
    grid.ApplyColumnWidths();
}
