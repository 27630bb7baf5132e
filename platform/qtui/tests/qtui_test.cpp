/*
 * Tests, in one process, the grid over a dataset (fitting its columns, following the cursor,
 * reporting clicks and drawing), the lookup combo box, the application's reporting of an exception
 * thrown in a slot, and the Hungarian texts of Qt's dialogs. main sets the locale and private
 * config and runtime folders, then makes the single TApplication that the tests rely on.
 */
#include "platform/dataset/client_dataset.h"
#include "platform/dataset/data_source.h"
#include "platform/qtui/application.h"
#include "platform/qtui/db_grid.h"
#include "platform/qtui/db_lookup_combo_box.h"
#include "platform/qtui/tests/private_runtime.h"
#include "platform/win/tests/scoped_env.h"
#include "platform/win/tests/temp_dir.h"

#include <gtest/gtest.h>

#include <QFileDialog>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

namespace {

// A small dataset: code (integer) and name (string), one row per entry.
std::unique_ptr<TClientDataSet> MakeData(const std::vector<std::pair<int, std::string>>& rows)
{
    auto ds = std::make_unique<TClientDataSet>();
    ds->FieldDefs().Add("code", ftInteger, 0, false);
    ds->FieldDefs().Add("name", ftString, 30, false);
    ds->CreateDataSet();
    for (auto& [code, name] : rows) {
        ds->Append();
        ds->FieldByName("code")->SetAsInteger(code);
        ds->FieldByName("name")->SetAsString(name);
        ds->Post();
    }
    // Leaves the cursor on the first row, where the tests expect to start.
    ds->First();
    return ds;
}

}  // namespace

TEST(DBGrid, FitGridColumnsSpreadsTheFreeWidth)
{
    auto ds = MakeData({});
    TDataSource source(ds.get());
    TDBGrid grid;
    grid.SetDataSource(&source);
    // Nine columns taking 820 pixels of a 1000-pixel client area; the test expects each of them to
    // grow by the same 17 pixels.
    const int widths[] = {180, 150, 150, 80, 80, 60, 30, 60, 30};  // 820 in all
    for (int w : widths)
        grid.AddColumn("code", "c", w);
    grid.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The frame and the always-on scroll bar are added back, so that the client area comes out
    // exactly 1000 wide.
    grid.resize(1000 + (grid.width() - grid.ClientWidth()), 300);
    ASSERT_EQ(grid.ClientWidth(), 1000);

    FitGridColumns(grid);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(grid.Column(i).Width, widths[i] + 17) << i;
    // A second fit at the same size must leave every width as the first fit set it.
    FitGridColumns(grid);  // no change of size: nothing moves
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(grid.Column(i).Width, widths[i] + 17) << i;

    // Every column shows the code field, so tagging it exempts column 0 from the fit and its width
    // of 5 stays.
    ds->FieldByName("code")->SetTag(1);  // tagged columns keep their width
    grid.Column(0).Width = 5;
    FitGridColumns(grid);
    EXPECT_EQ(grid.Column(0).Width, 5);
}

TEST(DBGrid, FollowsTheCursorAndReportsClicksAndDraws)
{
    auto ds = MakeData({{1, "egy"}, {2, "kettő"}, {3, "három"}});
    TDataSource source(ds.get());
    TDBGrid grid;
    grid.AddColumn("code", "Kód", 60);
    grid.AddColumn("name", "Név", 120, true);
    grid.SetDataSource(&source);
    std::vector<std::pair<int, std::string>> drawn;
    // Records each painted cell's column and the text its field gives at that moment, then leaves
    // the painting to the default.
    grid.OnDrawColumnCell = [&](TGridCanvas& canvas, const QRect& rect, int column) {
        drawn.emplace_back(column, grid.ColumnField(column)->AsString());
        grid.DefaultDrawColumnCell(canvas, rect, column);
    };
    std::vector<std::string> clicked;
    // Records the selected field and the dataset's code at click time, which shows whether the
    // cursor had moved before the handler ran.
    grid.OnCellClick = [&] {
        clicked.push_back(grid.SelectedField()->FieldName() + "@" + ds->FieldByName("code")->AsString());
    };
    grid.resize(300, 200);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));

    EXPECT_EQ(grid.model()->rowCount(), 3);
    EXPECT_EQ(grid.model()->headerData(1, Qt::Horizontal).toString(), "Név");
    EXPECT_EQ(grid.model()->data(grid.model()->index(1, 1)).toString(), "kettő");

    QRect cell = grid.visualRect(grid.model()->index(2, 1));
    // A click on row 2 of the name column must move the dataset to record 3 and call OnCellClick
    // exactly once.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(ds->RecNo(), 3);
    ASSERT_EQ(clicked.size(), 1u);
    EXPECT_EQ(clicked[0], "name@3");

    // Moving the dataset's cursor must move the grid's current row too.
    ds->First();  // the cursor moves the grid's selection
    EXPECT_EQ(grid.currentIndex().row(), 0);

    // repaint paints at once, so drawn is filled before the check below.
    grid.viewport()->repaint();
    EXPECT_NE(std::find(drawn.begin(), drawn.end(), std::make_pair(1, std::string("három"))), drawn.end());

    // The filter keeps codes 2 and 3, and the model must drop to two rows.
    ds->SetFilter("code > 1");
    ds->SetFiltered(true);
    EXPECT_EQ(grid.model()->rowCount(), 2);
}

TEST(DBLookupComboBox, ListsKeysAndMovesTheList)
{
    // Keys 5 and 7 with their names as the listed text.
    auto ds = MakeData({{5, "Öt Kft."}, {7, "Hét Bt."}});
    TDataSource source(ds.get());
    TDBLookupComboBox combo;
    combo.SetKeyField("code");
    combo.SetListField("name");
    combo.SetListSource(&source);
    ASSERT_EQ(combo.count(), 2);
    EXPECT_EQ(combo.itemText(1), "Hét Bt.");

    combo.SetKeyValue(5);
    EXPECT_EQ(combo.currentText(), "Öt Kft.");
    int clicks = 0;
    combo.OnClick = [&] { ++clicks; };
    // Emitting activated stands in for a user's choice of item 1: OnClick runs once, the key
    // becomes 7 and the dataset moves to that row.
    combo.activated(1);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(combo.KeyValue(), TVariant(7));
    EXPECT_EQ(ds->FieldByName("code")->AsInteger(), 7);

    // Emptying the dataset notifies the combo box, which refills to no items.
    ds->EmptyDataSet();
    EXPECT_EQ(combo.count(), 0);
}

TEST(Application, ShowsAnEscapedExceptionAndGoesOn)
{
    // The application object made in main.
    auto* app = static_cast<TApplication*>(QCoreApplication::instance());
    QStringList shown;
    // Messages go to this list instead of a box; the sink is reset at the end so that later tests
    // do not write to this test's list.
    app->SetErrorSink([&](const QString& message) { shown << message; });
    QPushButton button;
    // The exception leaves the slot inside the click; the application must catch it, report its
    // text once and let the test go on.
    QObject::connect(&button, &QPushButton::clicked, [] { throw std::runtime_error("Hibás érték"); });
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(shown, QStringList{"Hibás érték"});
    app->SetErrorSink(nullptr);
}

TEST(Application, QtDialogsSpeakHungarian)
{
    QMessageBox box(QMessageBox::Question, "Mendo", "?", QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    for (auto [button, text] :
         {std::pair{QMessageBox::Yes, "&Igen"}, {QMessageBox::No, "&Nem"}, {QMessageBox::Cancel, "Mégse"}})
        EXPECT_EQ(box.button(button)->text().toStdString(), text);

    // The folder choice as Mendo opens it, Qt's own dialog.
    QFileDialog dialog(nullptr, "Mentés helye");
    // Qt's own dialog, not the platform's, so that its labels and buttons can be found and read.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.show();
    QStringList texts;
    for (auto* label : dialog.findChildren<QLabel*>())
        texts << label->text();
    for (auto* button : dialog.findChildren<QPushButton*>())
        texts << button->text();
    // None of these English texts may remain on the dialog.
    for (const char* english : {"Look in:", "Choose", "Cancel", "File &name:", "Directory:"})
        EXPECT_FALSE(texts.contains(english)) << english;
    EXPECT_TRUE(texts.contains("Mégse")) << texts.join('|').toStdString();
    dialog.close();
}

int main(int argc, char** argv)
{
    // Whatever the user's locale, the Hungarian texts.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // Qt's file dialog keeps its history in the config folder: a folder of the run's own, not the user's.
    const TempDir config("qtui-test");
    // The guards live until main returns, so the variables hold for every test.
    const ScopedEnv configHome("XDG_CONFIG_HOME", config.path());
    const PrivateRuntimeFolder runtime;
    // Made after the environment is set, and only once for all the tests.
    TApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
