/*
 * Tests the field, index and value helpers on plain datasets, and the locale-driven date parser
 * StrToDateTimeLocal. The value tests share a fixture that defines one string, one integer and one
 * date field, creates the dataset and appends a row to write into.
 */
#include "datasets/vcl_helper.h"
#include "platform/win/convert_error.h"
#include "platform/win/tests/scoped_env.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// A dataset with one field of each kind, open and appending a row.
class Row : public ::testing::Test {
protected:
    void SetUp() override
    {
        // 31 includes the NUL, giving a 30-character field.
        AddStringFieldDef("nev", 31, &ds);
        AddIntegerFieldDef("kod", 0, &ds);
        AddDateFieldDef("datum", 0, &ds);
        ds.CreateDataSet();
        ds.Append();
    }
    TClientDataSet ds;
};

}  // namespace

TEST(Vclhelper, DefinitionsTakeTheirSizesAndOptions)
{
    TClientDataSet ds;
    AddStringFieldDef("nev", 31, &ds);
    // The size argument of integer and date definitions is ignored, so 99 changes nothing.
    AddIntegerFieldDef("kod", 99, &ds);
    AddDateFieldDef("datum", 99, &ds);
    EXPECT_EQ(ds.FieldDefs()[0].DataType, ftString);
    EXPECT_EQ(ds.FieldDefs()[0].Size, 30);
    EXPECT_FALSE(ds.FieldDefs()[0].Required);
    EXPECT_EQ(ds.FieldDefs()[1].DataType, ftInteger);
    EXPECT_EQ(ds.FieldDefs()[2].DataType, ftDateTime);

    // With a null field list the index takes its own name as its field.
    AddIndexDef("kod", nullptr, true, true, false, &ds);
    AddIndexDef("both", "kod;nev", false, false, true, &ds);
    EXPECT_EQ(ds.IndexDefs()[0].Fields, "kod");
    EXPECT_EQ(ds.IndexDefs()[0].Options, TIndexOptions(ixPrimary | ixUnique));
    EXPECT_EQ(ds.IndexDefs()[1].Fields, "kod;nev");
    // Only the case-insensitive flag was asked for, so primary and unique are off.
    EXPECT_EQ(ds.IndexDefs()[1].Options, TIndexOptions(ixCaseInsensitive));
}

TEST_F(Row, SettersLeaveEmptyValuesNull)
{
    TField* nev = ds.FieldByName("nev");
    SetStringField("Árvíztűrő", nev);
    EXPECT_EQ(nev->AsString(), "Árvíztűrő");
    // Empty and null text both clear the field instead of storing "".
    SetStringField("", nev);
    EXPECT_TRUE(nev->IsNull());
    SetStringField("x", nev);
    SetStringField(nullptr, nev);
    EXPECT_TRUE(nev->IsNull());

    SetIntegerField(-7, ds.FieldByName("kod"));
    EXPECT_EQ(ds.FieldByName("kod")->AsInteger(), -7);
}

TEST_F(Row, DatesFromYyyymmdd)
{
    TField* datum = ds.FieldByName("datum");
    SetDateField(20091231, datum);
    EXPECT_EQ(datum->AsDateTime(), EncodeDate(2009, 12, 31));  // midnight
    SetDateField(0, datum);
    EXPECT_TRUE(datum->IsNull());
    // Month 13, day 30 of February, month 0 and day 0 all throw EConvertError.
    for (int bad : {20091301, 20090230, 20090001, 20091200})
        EXPECT_THROW(SetDateField(bad, datum), EConvertError) << bad;
}

TEST(Vclhelper, SetupFieldNamesAndAddsTheField)
{
    TClientDataSet ds;
    ds.SetName("dbData");
    // An integer field: the length is not used.
    SetupField(std::make_unique<TField>(ftInteger), "size", 0, &ds);
    TField* nev = SetupField(std::make_unique<TField>(ftString), "nev", 31, &ds);
    ASSERT_EQ(ds.Fields().Count(), 2);
    EXPECT_EQ(ds.Fields()[1], nev);
    EXPECT_EQ(nev->FieldName(), "nev");
    // The component name is the dataset name, an underscore and the field name.
    EXPECT_EQ(nev->Name(), "dbData_nev");
    EXPECT_EQ(nev->Size(), 30);
    EXPECT_EQ(ds.Fields()[0]->Name(), "dbData_size");
}

TEST(Vclhelper, StrToDateTimeLocalTriesTheSeparatorsInTurn)
{
    // The C locale writes dates as month/day/year.
    const ScopedEnv cLocale("LC_ALL", "C");
    struct Case {
        const char* text;
        char separator;
        bool converts;
        TDateTime expected;
    };
    const TDateTime newYearsEve = EncodeDate(2009, 12, 31);
    // Day-first text fails because 31 is no month; an hour needs minutes after it; nothing but
    // blanks may follow the time.
    const Case cases[] = {
        {"12/31/2009", '/', true, newYearsEve},
        {"12/31/2009", 0, true, newYearsEve},  // the program's locale, also C
        {"12x31x2009", 'x', true, newYearsEve},
        {"12-31-2009", '/', true, newYearsEve},  // then "-"
        {"12.31.2009", 'x', true, newYearsEve},  // then "."
        {" 12/31/2009 10:20:30", '/', true, newYearsEve + EncodeTime(10, 20, 30, 0)},
        {"12/31/2009 7:05", '/', true, newYearsEve + EncodeTime(7, 5, 0, 0)},
        {"31/12/2009", '/', false, 0},
        {"12/31/2009 25:00", '/', false, 0},
        {"12/31/2009 10", '/', false, 0},
        {"12/31/2009x", '/', false, 0},
        {"12/31", '/', false, 0},
        {"", '/', false, 0},
    };
    for (const Case& c : cases) {
        // -99 shows that a failed conversion leaves the value untouched.
        TDateTime value = -99;
        EXPECT_EQ(StrToDateTimeLocal(c.text, value, c.separator), c.converts) << c.text;
        EXPECT_DOUBLE_EQ(value, c.converts ? c.expected : -99) << c.text;
    }
    // A two-digit year lies within fifty years of now.
    TDateTime value = 0;
    // Only two year digits, so FullYear picks the century.
    ASSERT_TRUE(StrToDateTimeLocal("1/2/09", value, '/'));
    int y, m, d;
    DecodeDate(value, y, m, d);
    EXPECT_EQ(y, 2009);
    EXPECT_EQ(m, 1);
    EXPECT_EQ(d, 2);
}
