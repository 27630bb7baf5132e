/*
 * Tests TClientDataSet and TDataSource through their public calls: definitions and index order,
 * key and required checks, cursor moves, FindKey, bookmarks, the calculated-fields hook, clone
 * cursors and held-back notifications. The helpers build the company dataset with cegkod as its
 * primary unique index, append and post one company, list codes in cursor order, and turn an
 * EDatabaseError into its message. Recorder logs each notification under a short name.
 */
#include "platform/dataset/client_dataset.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/dataset/data_source.h"
#include "platform/dataset/tests/fixture.h"

namespace {

// Returns "" when the action finishes; any exception other than EDatabaseError propagates and
// fails the test.
std::string ErrorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const EDatabaseError& e) {
        return e.what();
    }
    return "";
}

struct Recorder : TDataSetObserver {
    std::vector<std::string> heard;
    void LayoutChanged() override { heard.push_back("layout"); }
    void DataChanged() override { heard.push_back("data"); }
    void CurrentRowChanged() override { heard.push_back("moved"); }
    void Destroying() override { heard.push_back("destroying"); }
};

// The company dataset: field and index definitions, a primary unique index as the current order.
void MakeCompanies(TClientDataSet& ds)
{
    ds.FieldDefs().Add("cegkod", ftInteger);
    ds.FieldDefs().Add("cegnev", ftString, 30);
    ds.IndexDefs().Add("cegkod", "cegkod", ixPrimary | ixUnique);
    // The index is chosen before CreateDataSet, so rows read back in cegkod order from the start.
    ds.SetIndexName("cegkod");
    ds.CreateDataSet();
}

void AddCompany(TClientDataSet& ds, int code, const std::string& name)
{
    ds.Append();
    ds.FieldByName("cegkod")->SetAsInteger(code);
    ds.FieldByName("cegnev")->SetAsString(name);
    // When Post throws, the row stays in insert state and the caller has to Cancel it.
    ds.Post();
}

std::vector<int> Codes(TClientDataSet& ds)
{
    std::vector<int> codes;
    // Leaves the cursor at Eof; only rows the filter lets through are listed, in the current
    // order.
    for (ds.First(); !ds.Eof(); ds.Next())
        codes.push_back(ds.FieldByName("cegkod")->AsInteger());
    return codes;
}

TEST(ClientDataSet, FieldsFromDefinitionsAndThePrimaryOrder)
{
    TClientDataSet ds;
    MakeCompanies(ds);
    ASSERT_EQ(ds.Fields().Count(), 2);
    EXPECT_EQ(ds.Fields()[1]->FieldName(), "cegnev");
    EXPECT_EQ(ds.Fields()[1]->Size(), 30);
    EXPECT_EQ(ds.Fields()[0]->DataType(), ftInteger);
    for (int code : {30, 10, 20})
        AddCompany(ds, code, "C" + std::to_string(code));
    // Appended as 30, 10, 20, they read back sorted by the primary index.
    EXPECT_EQ(Codes(ds), (std::vector<int>{10, 20, 30}));
}

TEST(ClientDataSet, UniqueIndexRefusesADuplicateKey)
{
    TClientDataSet ds;
    MakeCompanies(ds);
    AddCompany(ds, 1, "Egy");
    AddCompany(ds, 2, "Kettő");
    // Code 1 is held by "Egy" already.
    EXPECT_EQ(ErrorOf([&] { AddCompany(ds, 1, "Másik"); }), "Key violation.");
    EXPECT_EQ(ds.State(), dsInsert);  // the row stays in the edit buffer
    ds.Cancel();
    EXPECT_EQ(ds.RecordCount(), 2);
    // Editing a row into another's key is refused too; editing it without a key change is not.
    ASSERT_TRUE(ds.FindKey({2}));
    // FindKey above left the cursor on code 2, the row being edited.
    ds.Edit();
    ds.FieldByName("cegkod")->SetAsInteger(1);
    EXPECT_EQ(ErrorOf([&] { ds.Post(); }), "Key violation.");
    ds.FieldByName("cegkod")->SetAsInteger(2);
    ds.FieldByName("cegnev")->SetAsString("Kettes");
    // Key 2 now matches only this row, which the duplicate check skips as itself.
    ds.Post();
    EXPECT_EQ(Codes(ds), (std::vector<int>{1, 2}));
    // A clone cursor posts into the same rows under the same rule.
    TClientDataSet clone;
    clone.CloneCursor(ds, true);
    // The clone shares the rows, so code 2 posted through the other cursor collides.
    EXPECT_EQ(ErrorOf([&] { AddCompany(clone, 2, "Megint"); }), "Key violation.");
}

TEST(ClientDataSet, RequiredFieldsMustHaveAValue)
{
    TClientDataSet ds;
    ds.FieldDefs().Add("kod", ftInteger, 0, true);
    ds.CreateDataSet();
    ds.Append();
    // kod was never set on the appended row.
    EXPECT_EQ(ErrorOf([&] { ds.Post(); }), "Field 'kod' must have a value");
}

TEST(ClientDataSet, WalksTheIndexOrderWithBofAndEof)
{
    TClientDataSet ds;
    MakeGrid(ds);
    EXPECT_TRUE(ds.Bof() && ds.Eof());
    EXPECT_EQ(ds.RecNo(), 0);
    // The expected ids equal first*1000 + second*100 + third of each row's values, and the grid
    // orders by those three.
    AddRows(ds, {{5, 2, 1, 1, "x"}, {0, 0, 0, 1, "sys"}, {5, 1, 3, 1, "y"}, {1, 3, 2, 1, "z"}});
    // Inserting leaves the cursor on the posted row at its place in the order.
    EXPECT_EQ(ds.FieldByName("id")->AsInteger(), 1302);
    // 1302 is second in that order: 0, 1302, 5103, 5201.
    EXPECT_EQ(ds.RecNo(), 2);
    EXPECT_EQ(VisibleIds(ds), (std::vector<int>{0, 1302, 5103, 5201}));
    // VisibleIds walked the cursor to the end.
    EXPECT_TRUE(ds.Eof());
    EXPECT_EQ(ds.FieldByName("id")->AsInteger(), 5201);  // Eof stays on the last row
    ds.Prior();
    // Prior from the last row reaches 5103 and clears Eof.
    EXPECT_EQ(ds.RecNo(), 3);
    EXPECT_FALSE(ds.Eof() || ds.Bof());
    ds.First();
    ds.Prior();
    EXPECT_TRUE(ds.Bof());
    // Prior on the first row sets Bof without moving; RecNo counts from 1.
    EXPECT_EQ(ds.RecNo(), 1);
    ds.SetRecNo(4);
    EXPECT_EQ(ds.FieldByName("id")->AsInteger(), 5201);
    // There are only 4 rows, so RecNo 5 is out of range.
    EXPECT_THROW(ds.SetRecNo(5), EDatabaseError);
    // A new index order keeps the current row.
    ds.SetIndexFieldNames("nev");
    EXPECT_EQ(ds.FieldByName("id")->AsInteger(), 5201);
    // By nev the order is "sys", "x", "y", "z", so 5201 ("x") is second.
    EXPECT_EQ(ds.RecNo(), 2);
    EXPECT_EQ(ErrorOf([&] { ds.SetIndexFieldNames("nincs"); }), "Field 'nincs' not found");
    EXPECT_EQ(ErrorOf([&] { ds.SetIndexName("nincs"); }), "Index 'nincs' not found");
    // The two failed changes left "nev" in place.
    EXPECT_EQ(ds.IndexFieldNames(), "nev");
}

TEST(ClientDataSet, InsertAndAppendWithoutAnIndex)
{
    TClientDataSet ds;
    ds.FieldDefs().Add("cegkod", ftInteger);
    ds.FieldDefs().Add("cegnev", ftString, 30);
    ds.CreateDataSet();
    // Without an index, rows keep the order of insertion.
    AddCompany(ds, 1, "");
    AddCompany(ds, 3, "");
    ds.First();
    ds.Next();
    ds.Insert();  // before the current row
    ds.FieldByName("cegkod")->SetAsInteger(2);
    ds.Post();
    EXPECT_EQ(Codes(ds), (std::vector<int>{1, 2, 3}));
    // FindKey needs an index, which this dataset lacks.
    EXPECT_EQ(ErrorOf([&] { ds.FindKey({1}); }), "No index currently active");
}

TEST(ClientDataSet, MovingWhileEditingPostsOrCancels)
{
    TClientDataSet ds;
    MakeCompanies(ds);
    AddCompany(ds, 1, "Egy");
    AddCompany(ds, 2, "Kettő");
    ds.First();
    ds.Edit();
    ds.FieldByName("cegnev")->SetAsString("Első");
    ds.Next();  // posts the change
    EXPECT_EQ(ds.State(), dsBrowse);
    ds.First();
    EXPECT_EQ(ds.FieldByName("cegnev")->AsString(), "Első");
    ds.Append();  // nothing set: the move cancels it
    ds.Last();
    // The empty appended row was not stored.
    EXPECT_EQ(ds.RecordCount(), 2);
}

TEST(ClientDataSet, DeleteAndEmpty)
{
    TClientDataSet ds;
    MakeCompanies(ds);
    for (int code : {1, 2, 3})
        AddCompany(ds, code, "");
    TClientDataSet clone;
    // Not reset, the clone shares the rows and sees every change made through ds.
    clone.CloneCursor(ds, false);
    ASSERT_TRUE(ds.FindKey({2}));
    ds.Delete();
    EXPECT_EQ(ds.FieldByName("cegkod")->AsInteger(), 3);  // the next row takes its place
    ds.Delete();
    EXPECT_EQ(ds.FieldByName("cegkod")->AsInteger(), 1);  // the last deleted: the new last row
    // The clone sees both deletions.
    EXPECT_EQ(Codes(clone), (std::vector<int>{1}));
    // EmptyDataSet clears the shared rows, so the clone is empty too and its fields read null.
    ds.EmptyDataSet();
    EXPECT_EQ(clone.RecordCount(), 0);
    EXPECT_TRUE(clone.Eof() && clone.Bof());
    EXPECT_TRUE(clone.FieldByName("cegkod")->IsNull());
    // Both need a current row.
    EXPECT_EQ(ErrorOf([&] { ds.Delete(); }), "Cannot perform this operation on an empty dataset");
    EXPECT_EQ(ErrorOf([&] { ds.Edit(); }), "Cannot perform this operation on an empty dataset");
}

TEST(ClientDataSet, CloseKeepsTheRowsAndOpenNeedsData)
{
    TClientDataSet ds;
    MakeCompanies(ds);
    AddCompany(ds, 1, "");
    // Close keeps the rows; the Open below shows the one row again.
    ds.Close();
    EXPECT_EQ(ds.State(), dsInactive);
    EXPECT_EQ(ErrorOf([&] { ds.First(); }), "Cannot perform this operation on a closed dataset");
    ds.Open();
    EXPECT_EQ(ds.RecordCount(), 1);
    TClientDataSet empty;
    // Never created, it has no rows to open.
    EXPECT_THROW(empty.Open(), EDatabaseError);
    // Fields cannot be added while the dataset is open.
    EXPECT_THROW(ds.Fields().Add(std::make_unique<TField>(ftInteger)), EDatabaseError);
}

TEST(ClientDataSet, FindKey)
{
    TClientDataSet ds;
    MakeGrid(ds);
    // Ids 0, 1302, 1305 and 5201; 1305 has size 0.
    AddRows(ds, {{0, 0, 0, 1, ""}, {1, 3, 2, 1, ""}, {1, 3, 5, 0, ""}, {5, 2, 1, 1, ""}});
    ds.First();
    struct Case {
        std::vector<TVariant> key;
        bool found;
        int id;  // the row after the search
    } cases[] = {
        {{1, 3, 5}, true, 1305},       {{1, 3, 4}, false, 1305}, {{1, 3}, true, 1302},  // a partial key finds the first
        {{"5", "2", "1"}, true, 5201},  // values converted to the field types
        {{0, 0, 0}, true, 0},          {{9}, false, 0},
    };
    // The cases run in order on one cursor: a miss leaves it where the previous case put it, and
    // the partial key {1, 3} lands on the first match, 1302.
    for (const Case& c : cases) {
        EXPECT_EQ(ds.FindKey(c.key), c.found);
        EXPECT_EQ(ds.FieldByName("id")->AsInteger(), c.id);
    }
    // Rows that the filter hides are not found.
    ds.SetFilter("size > 0");
    ds.SetFiltered(true);
    // The filter hides 1305, whose size is 0.
    EXPECT_FALSE(ds.FindKey({1, 3, 5}));
    // Four values, one more than the three index fields, throw.
    EXPECT_THROW(ds.FindKey({1, 2, 3, 4}), EDatabaseError);
}

TEST(ClientDataSet, BookmarksSurviveFilterAndOrderChanges)
{
    TClientDataSet ds;
    MakeGrid(ds);
    // Ids 0, 1101 and 2101; 2101 has size 0 and is hidden once the filter is on.
    AddRows(ds, {{0, 0, 0, 1, "c"}, {1, 1, 1, 1, "b"}, {2, 1, 1, 0, "a"}});
    ASSERT_TRUE(ds.FindKey({1, 1, 1}));
    const TBookmark row1 = ds.GetBookmark();
    ASSERT_TRUE(ds.FindKey({2, 1, 1}));
    const TBookmark row2 = ds.GetBookmark();
    ds.SetFilter("size > 0");
    ds.SetFiltered(true);
    EXPECT_TRUE(ds.BookmarkValid(row1));
    EXPECT_FALSE(ds.BookmarkValid(row2));
    EXPECT_EQ(ErrorOf([&] { ds.GotoBookmark(row2); }), "Record not found");
    ds.SetIndexFieldNames("nev");
    ds.First();
    // By nev and filtered, the visible order is "b" (1101) then "c" (0).
    ds.GotoBookmark(row1);
    EXPECT_EQ(ds.FieldByName("id")->AsInteger(), 1101);
    EXPECT_EQ(ds.RecNo(), 1);
    ds.SetFiltered(false);
    // With the filter off, row 2101 is reachable again.
    ds.GotoBookmark(row2);
    EXPECT_EQ(ds.FieldByName("id")->AsInteger(), 2101);
    ds.Delete();
    EXPECT_FALSE(ds.BookmarkValid(row2));
    // A default bookmark names no row.
    EXPECT_FALSE(ds.BookmarkValid(TBookmark{}));
}

// The grid's hook: a module caption from the row and a mark from outside state, written into a data field.
class CalcTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MakeGrid(ds);
        // The hook counts its calls, records the state it runs in, writes tipusnev from tipus and
        // check from `marked`, and clears check when size is below 1.
        ds.SetOnCalcFields([this](TClientDataSet& d) {
            ++calls;
            states.insert(d.State());
            d.FieldByName("tipusnev")->SetAsString("modul " + d.FieldByName("tipus")->AsString());
            if (d.FieldByName("size")->AsInteger() < 1)
                d.FieldByName("check")->Clear();
            else
                d.FieldByName("check")->SetAsBoolean(marked.count(d.FieldByName("id")->AsInteger()) > 0);
        });
        // Without auto calc the hook runs when a row is fetched, not on each field change.
        ds.SetAutoCalcFields(false);
        // Ids 0, 1302 and 2401, with sizes 10, 0 and 5.
        AddRows(ds, {{0, 0, 0, 10, ""}, {1, 3, 2, 0, ""}, {2, 4, 1, 5, ""}});
    }
    TClientDataSet ds;
    std::set<int> marked;
    int calls = 0;
    std::set<TDataSetState> states;
};

TEST_F(CalcTest, ComputedWhenARowIsFetchedAndAfterPost)
{
    ds.First();
    EXPECT_EQ(ds.FieldByName("tipusnev")->AsString(), "modul 0");
    EXPECT_FALSE(ds.FieldByName("check")->AsBoolean());
    // The hook ran only in dsCalcFields.
    EXPECT_EQ(states, std::set<TDataSetState>{dsCalcFields});
    ds.Next();
    EXPECT_TRUE(ds.FieldByName("check")->IsNull());  // size 0: no mark
    ds.Next();
    EXPECT_EQ(ds.FieldByName("tipusnev")->AsString(), "modul 4");

    // Outside state changes show only once the row is fetched again: edit and post it.
    marked.insert(2401);
    // Still the value computed when the cursor arrived.
    EXPECT_FALSE(ds.FieldByName("check")->AsBoolean());
    const int before = calls;
    ds.FieldByName("tipusnev")->AsString();
    EXPECT_EQ(calls, before);  // reading the same row again does not fetch it again
    ds.Edit();
    ds.Post();
    // Post fetched the row anew, so the hook saw the mark.
    EXPECT_TRUE(ds.FieldByName("check")->AsBoolean());
    EXPECT_EQ(ds.State(), dsBrowse);

    // Every move fetches anew, also onto the row the cursor is on already.
    marked.erase(2401);
    ds.Last();
    // Last fetched 2401 again, now unmarked.
    EXPECT_FALSE(ds.FieldByName("check")->AsBoolean());

    // The hook's data values live in the fetched copy: a clone without the hook reads what was stored.
    TClientDataSet clone;
    clone.CloneCursor(ds, false);
    ASSERT_TRUE(clone.FindKey({0, 0, 0}));
    // Row 0 was never posted, so its stored check is null although the hook computed false.
    EXPECT_TRUE(clone.FieldByName("check")->IsNull());
    ASSERT_TRUE(clone.FindKey({2, 4, 1}));
    EXPECT_FALSE(clone.FieldByName("check")->AsBoolean());  // stored by that post, as fetched before it
}

TEST_F(CalcTest, AutoCalcFieldsRecomputesOnFieldChange)
{
    ds.First();
    ds.Edit();
    ds.FieldByName("tipus")->SetAsInteger(7);
    // Auto calc is off, so changing tipus left the computed text as it was.
    EXPECT_EQ(ds.FieldByName("tipusnev")->AsString(), "modul 0");
    ds.Cancel();
    ds.SetAutoCalcFields(true);
    ds.Edit();
    ds.FieldByName("tipus")->SetAsInteger(7);
    // Each field change now reruns the hook, and the state stays dsEdit.
    EXPECT_EQ(ds.FieldByName("tipusnev")->AsString(), "modul 7");
    EXPECT_EQ(ds.State(), dsEdit);
}

TEST_F(CalcTest, VisibleRowReadsARowWithoutMovingTheCursor)
{
    ds.First();
    marked.insert(2401);
    {
        // VisibleRow counts visible rows from 0, unlike RecNo; while the returned object lives,
        // the fields read that row.
        auto row = ds.VisibleRow(2);
        EXPECT_EQ(ds.FieldByName("id")->AsInteger(), 2401);
        EXPECT_EQ(ds.FieldByName("tipusnev")->DisplayText(), "modul 4");
        EXPECT_TRUE(ds.FieldByName("check")->AsBoolean());
        // size shows through the grid's display format.
        EXPECT_EQ(ds.FieldByName("size")->DisplayText(), "5 KB");
        EXPECT_EQ(ds.State(), dsBrowse);
        // The row shown this way cannot be written.
        EXPECT_THROW(ds.FieldByName("size")->SetAsInteger(1), EDatabaseError);
        {
            auto inner = ds.VisibleRow(1);
            EXPECT_EQ(ds.FieldByName("id")->AsInteger(), 1302);
        }
        // Leaving the inner scope brings back the outer shown row.
        EXPECT_EQ(ds.FieldByName("id")->AsInteger(), 2401);
    }
    EXPECT_EQ(ds.RecNo(), 1);
    // After both scopes the cursor is on its first row again, unmoved.
    EXPECT_EQ(ds.FieldByName("id")->AsInteger(), 0);
    // Index 3 is past the three rows.
    EXPECT_THROW(static_cast<void>(ds.VisibleRow(3)), EDatabaseError);
}

TEST(ClientDataSet, CloneCursorHasItsOwnPositionFilterAndIndex)
{
    TClientDataSet ds;
    MakeCompanies(ds);
    TClientDataSet clone;
    clone.CloneCursor(ds, true);  // made while the data is empty, as the backup window does
    for (int code : {3, 1, 2})
        AddCompany(ds, code, "C" + std::to_string(code));
    // Only ds is filtered; First puts it on code 2.
    ds.SetFilter("cegkod > 1");
    ds.SetFiltered(true);
    ds.First();
    // The reset clone has no filter; without an index of its own it uses the primary one.
    ASSERT_TRUE(clone.FindKey({1}));
    EXPECT_EQ(clone.FieldByName("cegnev")->AsString(), "C1");
    EXPECT_EQ(ds.FieldByName("cegkod")->AsInteger(), 2);  // the original did not move
    // The clone counts all three rows.
    EXPECT_EQ(clone.RecordCount(), 3);
    clone.Last();
    // The clone's Last left ds on its first visible row.
    EXPECT_EQ(ds.RecNo(), 1);

    TClientDataSet copy;
    copy.CloneCursor(ds, false, false);  // takes the source's filter and index
    // copy took the filter cegkod > 1 and the cegkod order.
    EXPECT_EQ(Codes(copy), (std::vector<int>{2, 3}));
    TClientDataSet own;
    own.SetIndexFieldNames("cegnev");
    own.CloneCursor(ds, false, true);  // keeps its own settings
    EXPECT_FALSE(own.Filtered());
    EXPECT_EQ(own.IndexFieldNames(), "cegnev");
    // A dataset without data cannot be cloned.
    EXPECT_THROW(TClientDataSet().CloneCursor(*std::make_unique<TClientDataSet>(), true), EDatabaseError);
}

TEST(ClientDataSet, NotificationsAreHeldWhileControlsAreDisabled)
{
    TClientDataSet ds;
    Recorder recorder;
    ds.AddObserver(&recorder);
    MakeCompanies(ds);
    // CreateDataSet sends one layout notice.
    EXPECT_EQ(recorder.heard, std::vector<std::string>{"layout"});
    recorder.heard.clear();

    ds.DisableControls();
    // Disabling nests: each call needs its own EnableControls.
    ds.DisableControls();
    AddCompany(ds, 1, "");
    AddCompany(ds, 2, "");
    ds.First();
    ds.EnableControls();
    // One of two enables: notices are still held back.
    EXPECT_TRUE(ds.ControlsDisabled());
    EXPECT_TRUE(recorder.heard.empty());
    ds.EnableControls();
    EXPECT_FALSE(ds.ControlsDisabled());
    EXPECT_EQ(recorder.heard, std::vector<std::string>{"data"});  // one, the strongest held back

    recorder.heard.clear();
    ds.DisableControls();
    ds.Next();
    ds.First();
    ds.EnableControls();
    // Moves alone are held back as one "moved".
    EXPECT_EQ(recorder.heard, std::vector<std::string>{"moved"});

    recorder.heard.clear();
    ds.DisableControls();
    ds.EnableControls();
    EXPECT_TRUE(recorder.heard.empty());  // nothing happened, nothing to tell

    // This move and the Post below give the two notices; the Next at the end, the Edit and the
    // move after RemoveObserver add none.
    ds.Next();
    ds.Next();  // at the end: no move
    ds.Edit();
    ds.Post();
    ds.RemoveObserver(&recorder);
    ds.First();
    EXPECT_EQ(recorder.heard, (std::vector<std::string>{"moved", "data"}));
}

TEST(ClientDataSet, ChangesThroughACloneReachTheSourcesObservers)
{
    TClientDataSet ds;
    MakeCompanies(ds);
    TClientDataSet clone;
    clone.CloneCursor(ds, true);
    Recorder recorder;
    ds.AddObserver(&recorder);
    AddCompany(clone, 1, "");
    // The post through the clone reaches the source's observer as one data notice.
    EXPECT_EQ(recorder.heard, std::vector<std::string>{"data"});
    EXPECT_EQ(ds.RecordCount(), 1);
    ds.RemoveObserver(&recorder);
}

TEST(DataSource, ForwardsWhileEnabledAndForgetsADestroyedDataSet)
{
    Recorder recorder;
    TDataSource source;
    source.AddObserver(&recorder);
    auto ds = std::make_unique<TClientDataSet>();
    MakeCompanies(*ds);
    source.SetDataSet(ds.get());
    AddCompany(*ds, 1, "");
    source.SetEnabled(false);
    AddCompany(*ds, 2, "");
    source.SetEnabled(true);
    // Only the first add shows up as data; the later notices are layout ones.
    EXPECT_EQ(recorder.heard, (std::vector<std::string>{"layout", "data", "layout", "layout"}));
    recorder.heard.clear();
    // Destroying the dataset clears the source's link and sends one layout notice.
    ds.reset();
    EXPECT_EQ(source.DataSet(), nullptr);
    EXPECT_EQ(recorder.heard, std::vector<std::string>{"layout"});
    source.RemoveObserver(&recorder);
}

}  // namespace
