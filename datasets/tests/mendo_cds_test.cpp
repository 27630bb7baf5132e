/*
 * Tests the two dataset classes alone, without a database: field count, order and labels, the
 * primary indexes, and how AssignRecord turns raw records into row values. Records start zeroed
 * and get their texts in code page 1250 through Put, so any text or date left unset comes out
 * null.
 */
#include "datasets/mendo_cds.h"
#include "platform/dataset/database_error.h"
#include "platform/win/code_page.h"
#include "platform/win/convert_error.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Converts to code page 1250, zero-fills the array and copies at most N-1 bytes, so the text
// always keeps a terminating NUL and a text that is too long is cut.
template <std::size_t N>
void Put(char (&field)[N], const std::string& utf8)
{
    std::string text = win::Utf8ToCp1250(utf8);
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}

ceg2_rec Company(std::int32_t cegkod, const std::string& name)
{
    // Value-initialised, so every other number is 0 and every text empty.
    ceg2_rec c{};
    c.cegkod = cegkod;
    Put(c.cegnev, name);
    return c;
}

// Display labels in field order, which is the order of the field tables in mendo_cds.cpp.
template <class Dataset>
std::vector<std::string> Labels(Dataset& ds)
{
    std::vector<std::string> labels;
    for (int i = 0; i < ds.Fields().Count(); ++i)
        labels.push_back(ds.Fields()[i]->DisplayLabel());
    return labels;
}

}  // namespace

TEST(TTZXCeg2CDS, FieldsIndexAndLabels)
{
    TTZXCeg2CDS ds;
    ds.CreateDataSet();
    ds.SetupFields();
    // The count and the positions checked below follow the field table, so a reorder there shows
    // up here.
    ASSERT_EQ(ds.Fields().Count(), 27);
    EXPECT_EQ(ds.IndexName(), "cegkod");
    EXPECT_EQ(ds.rogzitesdatum->DataType(), ftDateTime);
    EXPECT_EQ(ds.Fields()[26], ds.tiltakozom3);
    std::vector<std::string> labels = Labels(ds);
    EXPECT_EQ(labels[0], "Rögzitette");
    EXPECT_EQ(labels[12], "Cégnév");
    EXPECT_EQ(labels[23], "Működési nyilv. szám");
    EXPECT_EQ(labels[26], "Üres");
}

TEST(TTZXAdatbazisCDS, FieldsIndexAndLabels)
{
    TTZXAdatbazisCDS ds;
    ds.CreateDataSet();
    ds.SetupFields();
    ASSERT_EQ(ds.Fields().Count(), 13);
    EXPECT_EQ(ds.IndexName(), "adatbazis_azon");
    const TIndexDef* index = ds.IndexDefs().Find("adatbazis_azon");
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(index->Fields, "modulkod;adatbaziskod;cegkod");
    // Primary and unique, but not case-insensitive.
    EXPECT_EQ(index->Options, TIndexOptions(ixPrimary | ixUnique));

    // Two companies with a database of the same module and code: both rows; the same company twice: refused.
    auto add = [&](int modul, int kod, int ceg) {
        ds.Append();
        ds.modulkod->SetAsInteger(modul);
        ds.adatbaziskod->SetAsInteger(kod);
        ds.cegkod->SetAsInteger(ceg);
        ds.Post();
    };
    add(3, 1, 1);
    add(3, 1, 5);
    EXPECT_EQ(ds.RecordCount(), 2);
    // The exception comes from Post inside the lambda, after the key values of the row have been
    // set.
    EXPECT_THROW(add(3, 1, 5), EDatabaseError);
    EXPECT_EQ(Labels(ds)[10], "Státusz");
    EXPECT_EQ(Labels(ds)[12], "Útvonal");
}

TEST(TTZXCeg2CDS, AssignRecordConvertsValues)
{
    TTZXCeg2CDS ds;
    ds.CreateDataSet();
    ds.SetupFields();
    ceg2_rec c = Company(4, "Őrség Építő Kft.");
    c.rogzitesdatum = 20091231;
    // A zero date is stored as null, unlike a zero integer.
    c.modositasdatum = 0;
    c.bankkod = 17;
    Put(c.orszag, "Magyarország");
    // A text filling its whole array without a NUL is taken up to the array's end.
    std::memset(c.orszagkod, 'H', sizeof c.orszagkod);
    ds.Append();
    ds.AssignRecord(c);
    ds.Post();
    EXPECT_EQ(ds.cegnev->AsString(), "Őrség Építő Kft.");
    EXPECT_EQ(ds.orszag->AsString(), "Magyarország");
    // With no NUL the whole array is copied, so the value shows the array's full size.
    EXPECT_EQ(ds.orszagkod->AsString(), "HH");
    EXPECT_EQ(ds.rogzitesdatum->AsDateTime(), EncodeDate(2009, 12, 31));
    EXPECT_TRUE(ds.modositasdatum->IsNull());
    EXPECT_EQ(ds.bankkod->AsInteger(), 17);
    EXPECT_TRUE(ds.tbszam->IsNull());  // empty text: null, not ""

    ceg2_rec empty = Company(5, "");
    ds.Append();
    ds.AssignRecord(empty);
    ds.Post();
    // A name that is empty in the record leaves the field null.
    EXPECT_TRUE(ds.cegnev->IsNull());

    // A date that does not exist and a second company 4 reach the caller.
    ceg2_rec badDate = Company(6, "x");
    // Day 30 of February: EncodeDate refuses it, so AssignRecord throws before Post, and Cancel
    // drops the half-filled row.
    badDate.rogzitesdatum = 20090230;
    ds.Append();
    EXPECT_THROW(ds.AssignRecord(badDate), EConvertError);
    ds.Cancel();
    ds.Append();
    ds.AssignRecord(Company(4, "again"));
    // The second row with company code 4 is refused by the unique index at Post, not at
    // AssignRecord.
    EXPECT_THROW(ds.Post(), EDatabaseError);
    ds.Cancel();
}

// A text that fills its array up to the NUL reaches the row whole: no field is shorter than its
// record's text.
TEST(TTZXCeg2CDS, FullLengthTextsComeThroughWhole)
{
    TTZXCeg2CDS company;
    company.CreateDataSet();
    company.SetupFields();
    // sizeof - 1 characters is the longest text Put can store, and the field size, the array size
    // minus one, equals it, so nothing is cut.
    ceg2_rec c = Company(1, std::string(sizeof c.cegnev - 1, 'c'));
    Put(c.hosszunev, std::string(sizeof c.hosszunev - 1, 'h'));
    Put(c.tbszam, std::string(sizeof c.tbszam - 1, '9'));
    company.Append();
    company.AssignRecord(c);
    company.Post();
    EXPECT_EQ(company.cegnev->AsString(), std::string(sizeof c.cegnev - 1, 'c'));
    EXPECT_EQ(company.hosszunev->AsString(), std::string(sizeof c.hosszunev - 1, 'h'));
    EXPECT_EQ(company.tbszam->AsString(), std::string(sizeof c.tbszam - 1, '9'));

    TTZXAdatbazisCDS database;
    database.CreateDataSet();
    database.SetupFields();
    // Only the two texts are set; the zero dates become null and the integers 0.
    adatbazis_rec r{};
    Put(r.adatbazisnev, std::string(sizeof r.adatbazisnev - 1, 'n'));
    Put(r.eleresiut, std::string(sizeof r.eleresiut - 1, 'e'));
    database.Append();
    database.AssignRecord(r);
    database.Post();
    EXPECT_EQ(database.adatbazisnev->AsString(), std::string(sizeof r.adatbazisnev - 1, 'n'));
    EXPECT_EQ(database.eleresiut->AsString(), std::string(sizeof r.eleresiut - 1, 'e'));
}

TEST(TTZXCeg2CDS, RowsInCompanyCodeOrder)
{
    TTZXCeg2CDS ds;
    ds.CreateDataSet();
    ds.SetupFields();
    // Appended out of order; the cegkod index sorts them.
    for (std::int32_t code : {12, 3, 7, 1}) {
        ds.Append();
        ds.AssignRecord(Company(code, "c" + std::to_string(code)));
        ds.Post();
    }
    std::vector<int> codes;
    for (ds.First(); !ds.Eof(); ds.Next())
        codes.push_back(ds.cegkod->AsInteger());
    EXPECT_EQ(codes, (std::vector<int>{1, 3, 7, 12}));
}

TEST(TTZXAdatbazisCDS, AssignRecordCopiesEveryField)
{
    TTZXAdatbazisCDS ds;
    ds.CreateDataSet();
    ds.SetupFields();
    adatbazis_rec r{};
    r.rogzitette = 3;
    r.rogzitesdatum = 20100105;
    // An integer field, not a time: it is stored as the plain number.
    r.rogzitesido = 123456;
    r.modositasdatum = 20111231;
    r.modulkod = 3;
    r.adatbaziskod = 2;
    r.cegkod = 7;
    r.defaultjogkod = 1;
    r.workstatus = 4;
    Put(r.adatbazisnev, "Főkönyv 2010");
    Put(r.eleresiut, "ceg7\\2010\\fokonyv");
    ds.Append();
    ds.AssignRecord(r);
    ds.Post();
    EXPECT_EQ(ds.rogzitette->AsInteger(), 3);
    EXPECT_EQ(ds.rogzitesido->AsInteger(), 123456);
    EXPECT_EQ(ds.modositasdatum->AsDateTime(), EncodeDate(2011, 12, 31));
    EXPECT_EQ(ds.modulkod->AsInteger(), 3);
    EXPECT_EQ(ds.adatbaziskod->AsInteger(), 2);
    EXPECT_EQ(ds.cegkod->AsInteger(), 7);
    EXPECT_EQ(ds.defaultjogkod->AsInteger(), 1);
    EXPECT_EQ(ds.workstatus->AsInteger(), 4);
    EXPECT_EQ(ds.adatbazisnev->AsString(), "Főkönyv 2010");
    EXPECT_EQ(ds.eleresiut->AsString(), "ceg7\\2010\\fokonyv");
    EXPECT_EQ(ds.modositotta->AsInteger(), 0);  // a zero is a value, not null
    EXPECT_FALSE(ds.modositotta->IsNull());
}
