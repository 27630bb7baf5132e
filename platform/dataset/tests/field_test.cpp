/*
 * Tests TField on a dataset that holds one field of each kind and that the fixture leaves in
 * insert mode, so sets are allowed. Covered are conversions between text and types, null readings,
 * boolean display values, display formats with a set thousands separator, 64-bit integers, the
 * edit-state rule and name lookup.
 */
#include "platform/dataset/field.h"

#include <gtest/gtest.h>

#include "platform/dataset/format_float.h"
#include "platform/dataset/tests/fixture.h"
#include "platform/win/convert_error.h"

namespace {

class FieldTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ds.SetName("ds");
        text = AddField(ds, "text", ftString, 5);
        number = AddField(ds, "number", ftInteger);
        date = AddField(ds, "date", ftDateTime);
        flag = AddField(ds, "flag", ftBoolean);
        large = AddField(ds, "large", ftLargeint);
        calc = AddField(ds, "calc", ftString, 10, fkCalculated);
        // Append after CreateDataSet gives each test a row in insert state.
        ds.CreateDataSet();
        ds.Append();
    }
    TClientDataSet ds;
    TField *text, *number, *date, *flag, *large, *calc;
};

TEST_F(FieldTest, EmptyTextIsNull)
{
    text->SetAsString("abc");
    EXPECT_FALSE(text->IsNull());
    text->SetAsString("");
    // Setting empty text stores null.
    EXPECT_TRUE(text->IsNull());
    EXPECT_EQ(text->Value(), TVariant());
    ds.Post();
    EXPECT_TRUE(ds.FieldByName("text")->IsNull());
}

TEST_F(FieldTest, TextIsCutToTheSizeInCharacters)
{
    text->SetAsString("\xC3\x81rv\xC3\xADzt\xC5\xB1r\xC5\x91");  // Árvíztűrő: 9 characters, 12 bytes
    // The cut counts characters: five characters here are seven bytes.
    EXPECT_EQ(text->AsString(), "\xC3\x81rv\xC3\xADz");
}

TEST_F(FieldTest, ConversionsBetweenTextAndTypes)
{
    number->SetAsString("42");
    EXPECT_EQ(number->AsInteger(), 42);
    EXPECT_EQ(number->AsString(), "42");
    text->SetAsInteger(-7);
    EXPECT_EQ(text->AsInteger(), -7);
    date->SetAsString("2009-12-31");
    EXPECT_EQ(date->AsDateTime(), EncodeDate(2009, 12, 31));
    date->SetAsDateTime(EncodeDate(2010, 4, 14) + EncodeTime(10, 20, 30, 0));
    // Date and time read back as "yyyy-mm-dd hh:mm:ss".
    EXPECT_EQ(date->AsString(), "2010-04-14 10:20:30");
    flag->SetAsString("true");
    EXPECT_TRUE(flag->AsBoolean());
    flag->SetValue(TVariant(false));
    EXPECT_EQ(flag->AsString(), "False");

    // Unparsable or out-of-range text throws EConvertError; a type the field cannot take, or
    // boolean text outside its display values, throws EDatabaseError.
    EXPECT_THROW(number->SetAsString("12a"), EConvertError);
    EXPECT_THROW(date->SetAsString("2009-02-30"), EConvertError);
    EXPECT_THROW(date->SetAsString("tegnap"), EConvertError);
    EXPECT_THROW(flag->SetAsString("igen"), EDatabaseError);
    EXPECT_THROW(number->SetAsDateTime(1.0), EDatabaseError);
    EXPECT_THROW(static_cast<void>(date->AsInteger()), EDatabaseError);
    EXPECT_THROW(static_cast<void>(flag->AsInteger()), EDatabaseError);
    // A failed set leaves the value as it was.
    EXPECT_EQ(number->AsInteger(), 42);
}

TEST_F(FieldTest, NullReadsAsEmptyValues)
{
    EXPECT_TRUE(number->IsNull());
    // A null reads as 0, empty text, 0.0 and false.
    EXPECT_EQ(number->AsInteger(), 0);
    EXPECT_EQ(number->AsString(), "");
    EXPECT_EQ(date->AsDateTime(), 0.0);
    EXPECT_FALSE(flag->AsBoolean());
    EXPECT_EQ(flag->DisplayText(), "");
    number->SetAsInteger(1);
    number->Clear();
    EXPECT_TRUE(number->IsNull());
}

TEST_F(FieldTest, BooleanDisplayValues)
{
    struct Case {
        const char* values;
        const char* trueText;
        const char* falseText;
    } cases[] = {{"", "True", "False"}, {";", "", ""}, {"Igen;Nem", "Igen", "Nem"}, {"X", "X", ""}};
    // Values are given as "true text;false text": empty means True and False, ";" gives two empty
    // texts, and a single part sets only the true text.
    for (const Case& c : cases) {
        flag->SetDisplayValues(c.values);
        flag->SetAsBoolean(true);
        EXPECT_EQ(flag->DisplayText(), c.trueText) << c.values;
        EXPECT_EQ(flag->AsString(), c.trueText) << c.values;
        flag->SetAsBoolean(false);
        EXPECT_EQ(flag->DisplayText(), c.falseText) << c.values;
    }
    flag->SetDisplayValues("Igen;Nem");
    // Text is matched against the display values without regard to case.
    flag->SetAsString("nem");
    EXPECT_FALSE(flag->AsBoolean());
    EXPECT_FALSE(flag->IsNull());
}

TEST_F(FieldTest, IntegerDisplayFormat)
{
    // Overrides the locale's separator; it is reset at the end so later tests see the locale
    // again.
    SetThousandSeparator(" ");
    number->SetDisplayFormat("0, KB");
    number->SetAsInteger(1234567);
    // The ',' in "0, KB" groups the digits and " KB" stays as literal text.
    EXPECT_EQ(number->DisplayText(), "1 234 567 KB");
    EXPECT_EQ(number->AsString(), "1234567");  // AsString ignores the display format
    number->Clear();
    EXPECT_EQ(number->DisplayText(), "");
    SetThousandSeparator(std::nullopt);
}

TEST_F(FieldTest, LargeIntegerKeepsSixtyFourBits)
{
    // 5368709123, past the 32-bit range.
    const std::int64_t size = (5ll << 30) + 3;
    large->SetAsLargeInt(size);
    ds.Post();
    EXPECT_EQ(ds.FieldByName("large")->AsLargeInt(), size);
    ds.Edit();
    large->SetAsString("-9223372036854775808");
    EXPECT_EQ(large->AsLargeInt(), INT64_MIN);
    EXPECT_EQ(large->AsString(), "-9223372036854775808");
    // One past the int64 maximum.
    EXPECT_THROW(large->SetAsString("9223372036854775808"), EConvertError);
    // AsInteger is refused on this field.
    EXPECT_THROW(static_cast<void>(large->AsInteger()), EDatabaseError);
    large->SetAsInteger(7);  // a plain integer widens
    EXPECT_EQ(large->AsLargeInt(), 7);
    SetThousandSeparator(" ");
    large->SetDisplayFormat("0, KB");
    large->SetAsLargeInt(size);
    EXPECT_EQ(large->DisplayText(), "5 368 709 123 KB");
    SetThousandSeparator(std::nullopt);
}

TEST_F(FieldTest, WritesNeedEditOrInsert)
{
    EXPECT_THROW(calc->SetAsString("x"), EDatabaseError);  // calculated fields only from the hook
    number->SetAsInteger(1);
    ds.Post();
    try {
        // After Post the dataset is in browse state.
        number->SetAsInteger(2);
        FAIL() << "set outside edit";
    } catch (const EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "Dataset not in edit or insert mode");
    }
    ds.Close();
    EXPECT_THROW(number->SetAsInteger(2), EDatabaseError);
    // Once closed, the field reads null.
    EXPECT_TRUE(number->IsNull());
    // A field outside any dataset has no row to write to.
    TField loose(ftInteger);
    EXPECT_THROW(loose.SetAsInteger(1), EDatabaseError);
}

TEST_F(FieldTest, PropertiesAndLookup)
{
    EXPECT_EQ(number->DisplayLabel(), "number");
    number->SetDisplayLabel("Szám");
    EXPECT_EQ(number->DisplayLabel(), "Szám");
    // Name joins the dataset's name and the field name with '_'.
    EXPECT_EQ(number->Name(), "ds_number");
    // Index is the field's 0-based position.
    EXPECT_EQ(number->Index(), 1);
    // Lookup ignores case.
    EXPECT_EQ(ds.FieldByName("NUMBER"), number);
    EXPECT_EQ(ds.FindField("nincs"), nullptr);
    try {
        ds.FieldByName("nincs");
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "Field 'nincs' not found");
    }
}

}  // namespace
