// Row marks for checking and saving, their counters and drawing, and the window's smaller handlers.
#include "backup/mendo_form.h"

#include "backup/mendo_icons.h"
#include "platform/dataset/client_dataset.h"
#include "platform/qtui/db_grid.h"
#include "platform/qtui/desktop.h"
#include "platform/win/install_settings.h"
#include "platform/win/paths.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStyle>
#include <QStyleOptionButton>
#include <QToolButton>
#include <QVBoxLayout>

void TMendoForm::ForEachShownRow(const std::function<void()>& visit)
{
    dbData->DisableControls();
    // With no rows there is no bookmark to take, so after the walk the cursor is simply put on the
    // first row; with a filter on, only the rows that pass it are visited.
    const bool onRow = dbData->RecordCount() > 0;
    const TBookmark mark = onRow ? dbData->GetBookmark() : TBookmark{};
    for (dbData->First(); !dbData->Eof(); dbData->Next())
        visit();
    if (onRow && dbData->BookmarkValid(mark))
        dbData->GotoBookmark(mark);
    else
        dbData->First();
    dbData->EnableControls();
}

// An edit and post with no change runs the row through GridCalcFields again, so its check and save
// columns, which are taken from checkIds and saveIds, show the sets' new state.
void TMendoForm::RefreshCurrentRow()
{
    if (dbData->RecordCount() == 0)
        return;
    dbData->Edit();
    dbData->Post();
}

void TMendoForm::UpdateMarkCounters()
{
    int checks = 0, saves = 0;
    ForEachShownRow([&] {
        checks += dbData->FieldByName("check")->AsBoolean() ? 1 : 0;
        saves += dbData->FieldByName("save")->AsBoolean() ? 1 : 0;
    });
    // The first number counts the marked rows the filter shows; the one in brackets is the set's
    // size, hidden rows included, so 3 shown marks out of 5 give "3 (5)".
    labCheckCount->setText(QString("Ellenőrzésre kijelölt: %1 (%2)").arg(checks).arg(checkIds.size()));
    labSaveCount->setText(QString("Mentésre kijelölt: %1 (%2)").arg(saves).arg(saveIds.size()));
}

void TMendoForm::ResetMarks(MarkKind kind, bool on)
{
    if (kind == MarkKind::Check || kind == MarkKind::Save) {
        std::set<int>& ids = kind == MarkKind::Check ? checkIds : saveIds;
        if (on) {
            ForEachShownRow([&] {
                // A null check field marks a row whose size is under 1, as GridCalcFields clears
                // both columns together, so such rows never enter either set.
                if (!dbData->FieldByName("check")->IsNull())
                    ids.insert(dbData->FieldByName("id")->AsInteger());
            });
        } else {
            // Clearing empties the whole set, the marks of rows the filter hides included.
            ids.clear();
        }
        RefreshCurrentRow();
        return;
    }
    // Checked and Saved are stored fields, changed only on shown rows that already hold a result;
    // a null one stays null.
    const char* fieldName = kind == MarkKind::Checked ? "checked" : "saved";
    ForEachShownRow([&] {
        if (!dbData->FieldByName(fieldName)->IsNull()) {
            dbData->Edit();
            dbData->FieldByName(fieldName)->SetAsBoolean(on);
            dbData->Post();
        }
    });
}

void TMendoForm::gridDbCellClick()
{
    TField* field = gridDb->SelectedField();
    if (!field)
        return;
    std::set<int>* ids = field->FieldName() == "check" ? &checkIds : field->FieldName() == "save" ? &saveIds : nullptr;
    // Only the check and save columns toggle, and a null cell (a row with no size) cannot be
    // marked.
    if (!ids || field->IsNull())
        return;
    const int id = dbData->FieldByName("id")->AsInteger();
    // The value the cell shows decides the toggle: a ticked cell's id is erased, an empty one's
    // inserted.
    if (field->AsBoolean())
        ids->erase(id);
    else
        ids->insert(id);
    const bool saveColumn = ids == &saveIds;
    RefreshCurrentRow();
    UpdateMarkCounters();
    // Only the save marks change the estimated save size.
    if (saveColumn)
        EstimateSaveSize();
}

void TMendoForm::gridDbDrawColumnCell(TGridCanvas& canvas, const QRect& rect, int column)
{
    TField* field = gridDb->ColumnField(column);
    const std::string name = field ? field->FieldName() : std::string();
    if (name == "check" || name == "save") {
        canvas.Painter.fillRect(rect, canvas.Brush);
        if (!field->IsNull()) {
            QStyleOptionButton option;
            option.initFrom(gridDb);
            const QSize box = gridDb->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, gridDb).size();
            // The indicator keeps its style size but is clipped to the cell less one pixel each
            // side: a 13×13 box in a 20×10 cell becomes 13×8, then centred.
            option.rect = QRect(QPoint(0, 0), box.boundedTo(rect.adjusted(1, 1, -1, -1).size()));
            option.rect.moveCenter(rect.center());
            option.state = QStyle::State_Enabled | (field->AsBoolean() ? QStyle::State_On : QStyle::State_Off);
            gridDb->style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &canvas.Painter, gridDb);
        }
        return;
    }
    if ((name == "checked" || name == "saved") && !field->IsNull()) {
        canvas.Painter.fillRect(rect, canvas.Brush);
        const int right = rect.left() + rect.width(), bottom = rect.top() + rect.height();
        // Half the row height left of the cell's middle: a cell at x 100, 60 wide and 18 high
        // gives 130 − 9 = 121 for the 16-pixel icon.
        const int left = (rect.left() + right) / 2 - (bottom - rect.top()) / 2;
        const QIcon icon = field->AsBoolean() ? MendoIcons::Success() : MendoIcons::Error();
        canvas.Painter.drawPixmap(left, rect.top() + 1, icon.pixmap(16, 16));
        return;
    }
    // A size of exactly zero strikes the row's other cells out in red; an unknown (null) size
    // draws them plainly.
    if (dbData->FieldByName("size")->AsInteger() == 0 && !dbData->FieldByName("size")->IsNull()) {
        canvas.Font.setStrikeOut(true);
        canvas.FontColor = Qt::red;
    }
    if (name == "path") {
        // Stored as the product writes it; shown with this system's separator.
        const std::string shown = win::NativePath(field->DisplayText());
        gridDb->DefaultDrawColumnCell(canvas, rect, column, &shown);
        return;
    }
    gridDb->DefaultDrawColumnCell(canvas, rect, column);
}

void TMendoForm::chkMindCheckClick(QCheckBox* sender)
{
    const bool checkKind = sender == chkMindCheck;
    ResetMarks(checkKind ? MarkKind::Check : MarkKind::Save, sender->isChecked());
    if (checkKind) {
        // Here the label gets only the set's size, not the shown/total pair that
        // UpdateMarkCounters writes.
        labCheckCount->setText(QString("Ellenőrzésre kijelölt: %1").arg(checkIds.size()));
    } else {
        labSaveCount->setText(QString("Mentésre kijelölt: %1").arg(saveIds.size()));
        EstimateSaveSize();
    }
}

void TMendoForm::GridMenuClick(GridMenuItem tag)
{
    // While another operation runs the call is refused and the menu click is dropped.
    RunExclusive([this, tag] {
        switch (tag) {
            case GridMenuItem::Check:
                // An empty grid has no row to check; a save and an upload say why they cannot go on.
                if (dbData->RecordCount() > 0)
                    CheckDatabase();
                break;
            case GridMenuItem::Save:
                SaveDatabase();
                break;
            case GridMenuItem::Upload:
                UploadArchive();
                break;
        }
    });
}

void TMendoForm::btnDbPathClick(QWidget* sender)
{
    // A cancelled dialog gives an empty folder and the edit keeps its text.
    const QString folder = QFileDialog::getExistingDirectory(this, "Útvonal választás", ".");
    if (folder.isEmpty())
        return;
    (sender == btnDbPath ? edDbPath : edSavePath)->setText(folder);
}

void TMendoForm::SpeedButton3Click()
{
    // The cast holds only while the central widget's layout is a QVBoxLayout.
    auto* layout = static_cast<QVBoxLayout*>(centralWidget()->layout());
    const bool collapse = !GroupBox1->isHidden();
    GroupBox1->setHidden(collapse);
    grpDb->setHidden(collapse);
    Panel6->setHidden(collapse);
    // With the upper groups hidden the report group takes all the stretch; shown again, it gives
    // it back.
    layout->setStretchFactor(grpJelentes, collapse ? 1 : 0);
    SpeedButton3->setArrowType(collapse ? Qt::DownArrow : Qt::UpArrow);
}

void TMendoForm::Image1Click()
{
    // The address is an installation setting; when it is missing, nothing opens.
    const std::string address = win::InstallSettings(SettingsFile()).Value("weburl");
    if (!address.empty())
        ShellOpen(QString::fromStdString(address));
}
