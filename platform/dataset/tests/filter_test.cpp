/*
 * Runs filter expressions over six rows and compares the visible ids and RecordCount with the
 * expected ones; each case switches the filter on and then off, so cases don't build on each
 * other. Bad texts must throw EDatabaseError and leave the dataset as it was, whether the check
 * comes when the filter goes on, when an active filter's text changes, or at open.
 */
#include <gtest/gtest.h>

#include "platform/dataset/tests/fixture.h"

namespace {

class FilterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MakeGrid(ds);
        // Ids follow ceg*1000 + tipus*100 + kod, so the rows are 0, 5101, 5201, 7101, 7202 and
        // 9301 in index order; 7202 has a null size and 5101 a size of 0.
        AddRows(ds, {{0, 0, 0, 10, "trazosys"},
                     {5, 1, 1, 0, "a'b"},
                     {5, 2, 1, 20, "b"},
                     {7, 1, 1, 30, "c"},
                     {7, 2, 2, std::nullopt, "d"},
                     {9, 3, 1, 5, "e"}});
    }
    TClientDataSet ds;
};

TEST_F(FilterTest, SelectsTheRowsOfEachExpression)
{
    struct Case {
        const char* filter;
        std::vector<int> ids;
    } cases[] = {
        // The three forms of the backup window's grid filter.
        {"(ceg = 5 or ceg = 0) and (size > 0)", {0, 5201}},
        {"ceg = 5 or ceg = 0", {0, 5101, 5201}},
        {"size > 0", {0, 5201, 7101, 9301}},
        {"((ceg = 5) or (ceg = 0)) and (size > 0)", {0, 5201}},
        // Precedence: not binds tighter than and, and tighter than or.
        {"ceg = 7 or ceg = 5 and size > 0", {5201, 7101, 7202}},
        {"NOT ceg = 5 AND size >= 10", {0, 7101}},
        {"not (ceg = 5 or ceg = 7)", {0, 9301}},
        // A comparison with null is false, also for <>; not inverts it.
        {"size <> 0", {0, 5201, 7101, 9301}},
        {"not (size > 0)", {5101, 7202}},
        {"size > -1", {0, 5101, 5201, 7101, 9301}},
        {"size <= 10", {0, 5101, 9301}},
        {"size < 10 and ceg >= 7", {9301}},
        {"ceg < size", {0, 5201, 7101}},
        {"nev = 'a''b'", {5101}},
        {"nev > 'b'", {0, 7101, 7202, 9301}},
        {"  ", {0, 5101, 5201, 7101, 7202, 9301}},
    };
    // Traced for "ceg < size": it keeps 0 (0 < 10), 5201 (5 < 20) and 7101 (7 < 30), drops 5101 (5
    // < 0) and 9301 (9 < 5), and drops 7202 because its size is null.
    for (const Case& c : cases) {
        ds.SetFilter(c.filter);
        ds.SetFiltered(true);
        EXPECT_EQ(VisibleIds(ds), c.ids) << c.filter;
        EXPECT_EQ(ds.RecordCount(), static_cast<int>(c.ids.size())) << c.filter;
        ds.SetFiltered(false);
        // Switching the filter off shows all six rows again, whatever the case hid.
        EXPECT_EQ(ds.RecordCount(), 6) << c.filter;
    }
}

TEST_F(FilterTest, ABadExpressionRaisesWhenSwitchedOnAndChangesNothing)
{
    const char* bad[] = {"ceg =",          "ceg = 'x'",         "nincs = 1",   "(ceg = 1", "ceg = 1 extra",
                         "ceg == 1",       "nev = 'abc",        "ceg = 1 and", "ceg",      "check = 1",
                         "tipusnev = 'x'", "ceg = 99999999999", "ceg = 1 # 2", "and = 1"};
    for (const char* text : bad) {
        ds.SetFilter(text);
        // The error comes from SetFiltered, not SetFilter: while the filter is off, the text is
        // only stored.
        EXPECT_THROW(ds.SetFiltered(true), EDatabaseError) << text;
        EXPECT_FALSE(ds.Filtered()) << text;
        EXPECT_EQ(ds.RecordCount(), 6) << text;
    }
    // Changing the text of an active filter to a bad one keeps the old filter.
    ds.SetFilter("ceg = 5");
    ds.SetFiltered(true);
    // With the filter on, SetFilter checks the new text at once and throws.
    EXPECT_THROW(ds.SetFilter("ceg = "), EDatabaseError);
    EXPECT_EQ(ds.Filter(), "ceg = 5");
    EXPECT_EQ(VisibleIds(ds), (std::vector<int>{5101, 5201}));
}

TEST_F(FilterTest, AFilterSetBeforeOpeningIsCheckedAtOpen)
{
    TClientDataSet other;
    other.FieldDefs().Add("ceg", ftInteger);
    other.SetFilter("ceg = ");
    other.SetFiltered(true);
    // A filter switched on before the dataset exists makes CreateDataSet throw, and the dataset
    // stays inactive.
    EXPECT_THROW(other.CreateDataSet(), EDatabaseError);
    EXPECT_FALSE(other.Active());
    other.SetFilter("ceg = 1");
    other.Open();
    EXPECT_TRUE(other.Active());
}

TEST_F(FilterTest, PostedRowsAreFilteredAtOnce)
{
    ds.SetFilter("size > 0");
    ds.SetFiltered(true);
    ASSERT_TRUE(ds.FindKey({5, 2, 1}));
    ds.Edit();
    ds.FieldByName("size")->SetAsInteger(0);
    // Size 0 makes row 5201 fail "size > 0", so Post hides it and the cursor lands on 7101.
    ds.Post();
    // The hidden row's place is taken by the next one.
    EXPECT_EQ(ds.FieldByName("id")->AsInteger(), 7101);
    EXPECT_EQ(VisibleIds(ds), (std::vector<int>{0, 7101, 9301}));
}
}  // namespace
