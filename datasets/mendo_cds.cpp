/*
 * Describes each field of the company and database datasets once, in one table per record type,
 * and drives three steps from that table: adding the field definitions, binding the field objects
 * to the dataset's members with their labels, and copying a raw record into the current row. Each
 * entry's name is at once the record member, the dataset field name and the dataset member.
 * Callers construct the dataset, which defines the fields and the index, then call CreateDataSet,
 * then SetupFields, and only after that AssignRecord between Append and Post.
 */
#include "datasets/mendo_cds.h"

#include "datasets/vcl_helper.h"
#include "platform/win/code_page.h"

#include <cstddef>
#include <cstring>

namespace {

// Kind chooses the definition call in Define and the setter in Assign; Integer and Date values are
// both read as a 32-bit integer.
enum class Kind { Integer, Date, String };

// One field of a dataset: its record field (offset, and for texts the array's size with the NUL),
// its kind and label, and the member that holds its field object.
template <class Dataset>
struct FieldSpec {
    const char* name;
    Kind kind;
    std::size_t offset;
    // AddStringFieldDef makes the field one shorter than this, so a 31-byte array gives a field
    // size of 30.
    int length;
    const char* label;
    TField* Dataset::*member;
};

// #f turns the member name into the field name, so the record member, the dataset field and the
// dataset member must all share it; offsetof finds the value inside the raw record.
#define INT_FIELD(rec, cds, f, label)                          \
    {                                                          \
#f, Kind::Integer, offsetof(rec, f), 0, label, &cds::f \
    }
#define DATE_FIELD(rec, cds, f, label)                      \
    {                                                       \
#f, Kind::Date, offsetof(rec, f), 0, label, &cds::f \
    }
#define TEXT_FIELD(rec, cds, f, label)                                          \
    {                                                                           \
#f, Kind::String, offsetof(rec, f), int(sizeof(rec::f)), label, &cds::f \
    }

// The entry order is the dataset's field order, and the tests look fields and labels up by
// position, so reordering entries moves those positions.
const FieldSpec<TTZXAdatbazisCDS> kAdatbazisFields[] = {
    INT_FIELD(adatbazis_rec, TTZXAdatbazisCDS, rogzitette, "Rögzitette"),
    DATE_FIELD(adatbazis_rec, TTZXAdatbazisCDS, rogzitesdatum, "Rögzítés dátum"),
    INT_FIELD(adatbazis_rec, TTZXAdatbazisCDS, rogzitesido, "Rögzítés idő"),
    INT_FIELD(adatbazis_rec, TTZXAdatbazisCDS, modositotta, "Módosította"),
    DATE_FIELD(adatbazis_rec, TTZXAdatbazisCDS, modositasdatum, "Módosítás dátum"),
    INT_FIELD(adatbazis_rec, TTZXAdatbazisCDS, modositasido, "Módosítás idő"),
    INT_FIELD(adatbazis_rec, TTZXAdatbazisCDS, modulkod, "Modulkód"),
    INT_FIELD(adatbazis_rec, TTZXAdatbazisCDS, adatbaziskod, "Adatbáziskód"),
    INT_FIELD(adatbazis_rec, TTZXAdatbazisCDS, cegkod, "Cégkód"),
    INT_FIELD(adatbazis_rec, TTZXAdatbazisCDS, defaultjogkod, "Def.jog"),
    INT_FIELD(adatbazis_rec, TTZXAdatbazisCDS, workstatus, "Státusz"),
    TEXT_FIELD(adatbazis_rec, TTZXAdatbazisCDS, adatbazisnev, "Név"),
    TEXT_FIELD(adatbazis_rec, TTZXAdatbazisCDS, eleresiut, "Útvonal"),
};

const FieldSpec<TTZXCeg2CDS> kCeg2Fields[] = {
    INT_FIELD(ceg2_rec, TTZXCeg2CDS, rogzitette, "Rögzitette"),
    DATE_FIELD(ceg2_rec, TTZXCeg2CDS, rogzitesdatum, "Rögzítés dátum"),
    INT_FIELD(ceg2_rec, TTZXCeg2CDS, rogzitesido, "Rögzítés idő"),
    INT_FIELD(ceg2_rec, TTZXCeg2CDS, modositotta, "Módosította"),
    DATE_FIELD(ceg2_rec, TTZXCeg2CDS, modositasdatum, "Módosítás dátum"),
    INT_FIELD(ceg2_rec, TTZXCeg2CDS, modositasido, "Módosítás idő"),
    INT_FIELD(ceg2_rec, TTZXCeg2CDS, cegkod, "Cégkód"),
    INT_FIELD(ceg2_rec, TTZXCeg2CDS, bankkod, "Bank"),
    TEXT_FIELD(ceg2_rec, TTZXCeg2CDS, tbszam, "Tbszám"),
    TEXT_FIELD(ceg2_rec, TTZXCeg2CDS, adoszam, "Adószám"),
    TEXT_FIELD(ceg2_rec, TTZXCeg2CDS, bankszamla, "Bankszámla"),
    TEXT_FIELD(ceg2_rec, TTZXCeg2CDS, csekkszamla, "Csekkszámla"),
    TEXT_FIELD(ceg2_rec, TTZXCeg2CDS, cegnev, "Cégnév"),
    TEXT_FIELD(ceg2_rec, TTZXCeg2CDS, iranyitoszam, "Irányítószám"),
    TEXT_FIELD(ceg2_rec, TTZXCeg2CDS, varos, "Város"),
    TEXT_FIELD(ceg2_rec, TTZXCeg2CDS, utca, "Utca"),
    TEXT_FIELD(ceg2_rec, TTZXCeg2CDS, euadoszam, "EU adószám"),
    TEXT_FIELD(ceg2_rec, TTZXCeg2CDS, csopadoszam, "Csoportos adószám"),
    TEXT_FIELD(ceg2_rec, TTZXCeg2CDS, hosszunev, "Hosszúnév"),
    TEXT_FIELD(ceg2_rec, TTZXCeg2CDS, orszag, "Ország"),
    TEXT_FIELD(ceg2_rec, TTZXCeg2CDS, orszagkod, "Országkód"),
    TEXT_FIELD(ceg2_rec, TTZXCeg2CDS, jovedekiszam, "Jövedékiszám"),
    TEXT_FIELD(ceg2_rec, TTZXCeg2CDS, mukodesieng, "Működésieng"),
    TEXT_FIELD(ceg2_rec, TTZXCeg2CDS, mukodesinyilv, "Működési nyilv. szám"),
    TEXT_FIELD(ceg2_rec, TTZXCeg2CDS, tiltakozom1, "Üres"),
    TEXT_FIELD(ceg2_rec, TTZXCeg2CDS, tiltakozom2, "Üres"),
    TEXT_FIELD(ceg2_rec, TTZXCeg2CDS, tiltakozom3, "Üres"),
};

#undef INT_FIELD
#undef DATE_FIELD
#undef TEXT_FIELD

// The constructors call this through DefineFields, so the definitions exist before CreateDataSet
// builds the fields from them.
template <class Dataset, std::size_t N>
void Define(Dataset* dataSet, const FieldSpec<Dataset> (&fields)[N])
{
    for (const FieldSpec<Dataset>& f : fields) {
        if (f.kind == Kind::Integer)
            AddIntegerFieldDef(f.name, 0, dataSet);
        else if (f.kind == Kind::Date)
            AddDateFieldDef(f.name, 0, dataSet);
        else
            AddStringFieldDef(f.name, f.length, dataSet);
    }
}

// Works only after CreateDataSet: FieldByName looks each field up by its table name, the pointer
// is stored through the member pointer, and the Hungarian label is attached.
template <class Dataset, std::size_t N>
void Setup(Dataset* dataSet, const FieldSpec<Dataset> (&fields)[N])
{
    for (const FieldSpec<Dataset>& f : fields) {
        TField* field = dataSet->FieldByName(f.name);
        dataSet->*f.member = field;
        field->SetDisplayLabel(f.label);
    }
}

template <class Dataset, std::size_t N>
void Assign(Dataset* dataSet, const FieldSpec<Dataset> (&fields)[N], const void* record)
{
    auto bytes = static_cast<const char*>(record);
    for (const FieldSpec<Dataset>& f : fields) {
        TField* field = dataSet->*f.member;
        if (f.kind == Kind::String) {
            const char* text = bytes + f.offset;
            // memchr searches only the array's length, so a text with no NUL is taken up to the
            // array's end instead of running into the next field.
            const void* nul = std::memchr(text, 0, static_cast<std::size_t>(f.length));
            std::size_t size = nul ? static_cast<const char*>(nul) - text : static_cast<std::size_t>(f.length);
            // The code-page-1250 bytes become UTF-8; an empty result is cleared to null by
            // SetStringField rather than stored as "".
            SetStringField(win::Cp1250ToUtf8(std::string_view(text, size)).c_str(), field);
            continue;
        }
        std::int32_t value;
        // memcpy reads the four bytes wherever the offset lies, with no alignment demand on the
        // record.
        std::memcpy(&value, bytes + f.offset, sizeof value);
        // Dates are yyyymmdd integers: 20091231 becomes that day at midnight, 0 becomes null, and
        // a day that does not exist throws EConvertError out of AssignRecord.
        if (f.kind == Kind::Integer)
            SetIntegerField(value, field);
        else
            SetDateField(value, field);
    }
}

}  // namespace

TTZXAdatbazisCDS::TTZXAdatbazisCDS()
{
    DefineFields();
    SetIndexName("adatbazis_azon");
}

void TTZXAdatbazisCDS::DefineFields()
{
    Define(this, kAdatbazisFields);
    // The company is part of the key: every company may have a database of the same module and code.
    AddIndexDef("adatbazis_azon", "modulkod;adatbaziskod;cegkod", true, true, false, this);
}

void TTZXAdatbazisCDS::SetupFields()
{
    // AssignRecord reads the members this fills, so this call must come before any AssignRecord.
    Setup(this, kAdatbazisFields);
}

void TTZXAdatbazisCDS::AssignRecord(const adatbazis_rec& rec)
{
    // Fills only the current row; the caller appends before it and posts after it, and it is Post
    // that refuses a duplicate key.
    Assign(this, kAdatbazisFields, &rec);
}

TTZXCeg2CDS::TTZXCeg2CDS()
{
    DefineFields();
    // Rows stay sorted by company code, whatever order they are appended in.
    SetIndexName("cegkod");
}

void TTZXCeg2CDS::DefineFields()
{
    Define(this, kCeg2Fields);
    // cegkod is the unique primary key, so posting a second row with the same code throws.
    AddIndexDef("cegkod", "cegkod", true, true, false, this);
}

void TTZXCeg2CDS::SetupFields()
{
    Setup(this, kCeg2Fields);
}

void TTZXCeg2CDS::AssignRecord(const ceg2_rec& rec)
{
    Assign(this, kCeg2Fields, &rec);
}
