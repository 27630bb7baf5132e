#pragma once
// A grid over a dataset, as the class library's data grid: columns bound to fields, the dataset's
// current row as the grid's selected row, a per-cell draw hook and a cell-click hook. No editing and
// no row indicator; column and row lines are drawn.
#include "platform/dataset/dataset_observer.h"

#include <QAbstractTableModel>
#include <QBrush>
#include <QFont>
#include <QPainter>
#include <QTableView>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class TClientDataSet;
class TDataSource;
class TField;
class TDBGrid;

struct TColumn {
    std::string FieldName;
    QString Title;
    int Width = 64;  // without the column line
    bool TitleCentered = false;
};

// What a draw hook paints with: the grid sets brush, font and colour for the cell's state; the hook
// may change them before it lets the grid draw the cell its own way.
struct TGridCanvas {
    QPainter& Painter;
    QBrush Brush;
    QFont Font;
    QColor FontColor;
};

class TDBGrid : public QTableView, private TDataSetObserver {
    Q_OBJECT
public:
    explicit TDBGrid(QWidget* parent = nullptr);
    ~TDBGrid() override;

    void SetDataSource(TDataSource* source);
    TClientDataSet* DataSet() const;

    TColumn& AddColumn(const std::string& fieldName, const QString& title, int width, bool titleCentered = false);
    int ColumnCount() const { return static_cast<int>(columns_.size()); }
    TColumn& Column(int index) { return columns_.at(index); }
    // The column's field in the bound dataset, or null.
    TField* ColumnField(int index) const;
    // The field of the column last clicked or moved to.
    TField* SelectedField() const;
    // Puts the columns' Width values into effect (after code changed them).
    void ApplyColumnWidths();

    bool ColumnLines() const { return true; }
    bool ShowIndicator() const { return false; }
    // The width the columns may take: the grid's inside, without a permanent scroll bar.
    int ClientWidth() const;

    // Cell rectangle, visible row (0-based), column index; the dataset's fields read that row.
    using DrawColumnCellHandler = std::function<void(TGridCanvas& canvas, const QRect& rect, int column)>;
    DrawColumnCellHandler OnDrawColumnCell;
    // After a click has made the row current; the clicked column's field is SelectedField().
    std::function<void()> OnCellClick;

    // `shownText`: what to show instead of the field's display text (a form for the eye only).
    void DefaultDrawColumnCell(TGridCanvas& canvas, const QRect& rect, int column,
                               const std::string* shownText = nullptr) const;

private:
    friend class DataSetGridModel;
    void LayoutChanged() override;
    void DataChanged() override;
    void CurrentRowChanged() override;
    void Destroying() override;
    void selectCurrentRow();
    void rowActivated(const QModelIndex& index, bool clicked);

    TDataSource* source_ = nullptr;
    std::vector<TColumn> columns_;
    std::unique_ptr<QAbstractTableModel> model_;
    int selectedColumn_ = 0;
    bool syncing_ = false;
};

// Spreads the grid's free width over the columns whose field has no tag; tagged columns keep theirs.
void FitGridColumns(TDBGrid& grid);
