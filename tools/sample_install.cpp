/*
 * Builds a sample installation on disk. It writes a system database of companies, database entries
 * and slot records, one module database per entry that gets files, and an INI file naming the DB
 * folder. WriteInstallation draws all random data from one Random seeded by Options.seed: first
 * companies, then database entries, then weights and module contents, so the order of these steps
 * shapes every value. SystemSpec and ModuleSpec describe record layouts and key files for
 * DatabaseWriter, and the record builders fill fixed-size text fields through code-page
 * conversion. Summary turns the result into printable counts and sizes.
 */
#include "tools/sample_install.h"

#include "dbaccess/tzv_session.h"
#include "platform/win/code_page.h"
#include "platform/win/ini_file.h"
#include "platform/win/text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>

namespace sampleinstall {

using rdm::format::FieldType;
using rdm::format::KeyKind;

namespace {

// Our own generator: the same seed gives the same installation with any standard library.
class Random {
public:
    // Every draw advances this one engine, so adding a draw anywhere shifts all data generated
    // after it.
    explicit Random(std::uint64_t seed) : engine_(seed) {}
    // n must be nonzero; the result, taken as a remainder, lies in 0..n-1.
    std::uint32_t Below(std::uint32_t n) { return static_cast<std::uint32_t>(engine_() % n); }
    template <class T, std::size_t N>
    const T& Pick(const T (&items)[N])
    {
        // N comes from the array's type, so a table can grow without changing its callers.
        return items[Below(N)];
    }
    std::uint64_t Next() { return engine_(); }

private:
    std::mt19937_64 engine_;
};

const char* const kNameFirst[] = {"Árpád",  "Éden",   "Őrség",  "Tűzkő",  "Ügyes",  "Bükk",
                                  "Csárda", "Göcsej", "Hétfa",  "Kőris",  "Mályva", "Nyírfa",
                                  "Ószer",  "Pázsit", "Rétköz", "Sárköz", "Tölgy",  "Vértes"};
const char* const kNameSecond[] = {"Építő",  "Kereskedő", "Szolgáltató", "Fuvarozó",      "Könyvelő",
                                   "Gépész", "Pékség",    "Ügyviteli",   "Mezőgazdasági", "Nyomdai"};
const char* const kLegalForm[] = {"Kft.", "Bt.", "Zrt.", "Nyrt.", "Kkt."};
const char* const kCities[] = {"Budapest",       "Győr",      "Pécs",        "Debrecen", "Szeged", "Miskolc",
                               "Székesfehérvár", "Kecskemét", "Nyíregyháza", "Eger",     "Sopron", "Zalaegerszeg"};
const char* const kStreets[] = {"Kossuth Lajos utca", "Petőfi Sándor út",     "Rákóczi tér",    "Széchenyi körút",
                                "Dózsa György út",    "Árpád fejedelem útja", "Jókai Mór utca", "Fő utca"};
const char* const kWords[] = {
    "főkönyvi",  "tétel",      "számla",      "árú",    "bér",      "szállító",  "vevő",   "kötelezettség",
    "követelés", "áfa",        "költséghely", "raktár", "gépjármű", "munkaszám", "eszköz", "értékcsökkenés",
    "pénztár",   "bankszámla", "összesítő",   "nyitó",  "záró",     "módosító"};

// Days stop at 28, so every month is valid. The date is packed as year*10000 + month*100 + day:
// year 2005, month 3, day 7 gives 20050307.
int RandomDate(Random& r, int fromYear, int years)
{
    int year = fromYear + static_cast<int>(r.Below(static_cast<std::uint32_t>(years)));
    int month = 1 + static_cast<int>(r.Below(12));
    int day = 1 + static_cast<int>(r.Below(28));
    return year * 10000 + month * 100 + day;
}

// Words are joined by single spaces; a count of zero gives an empty string.
std::string Words(Random& r, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i) {
        if (i)
            text += ' ';
        text += r.Pick(kWords);
    }
    return text;
}

// By default a field has no key and no key file.
void AddField(rdm::RecordSpec& rec, const char* name, FieldType type, std::uint32_t offset, std::uint32_t size,
              KeyKind key = KeyKind::None, const char* keyFile = "")
{
    rec.fields.push_back({name, type, offset, size, key, keyFile});
}

// The member name, turned into a string, becomes the field name, and offsetof ties the field to
// the struct's layout.
#define INT(rec, type, field) AddField(rec, #field, FieldType::Int32, offsetof(type, field), 4)
// A text field takes the whole array size of its struct member.
#define TEXT(rec, type, field) AddField(rec, #field, FieldType::Text, offsetof(type, field), sizeof(type::field))

// Module database records: kod, csoport, datum, nev[31], then a note filling the record.
constexpr std::uint32_t kModuleNoteOffset = 43;
// Every size is above kModuleNoteOffset, so the note field's size stays positive.
constexpr std::uint32_t kModuleRecordSizes[] = {64, 128, 200, 256, 400, 96};

std::uint32_t ModuleRecordSize(std::size_t index)
{
    // Record types beyond the sixth reuse the sizes from the start: index 7 gets 128.
    return kModuleRecordSizes[index % std::size(kModuleRecordSizes)];
}

}  // namespace

void SetRecordTextBytes(char* field, std::size_t size, const std::string& utf8)
{
    // Conversion comes before truncation, so the limit counts code-page bytes. At most size-1
    // bytes are copied over a zeroed field, leaving at least one zero byte; size must be at least
    // 1.
    std::string text = win::Utf8ToCp1250(utf8);
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), std::min(text.size(), size - 1));
}

rdm::DatabaseSpec SystemSpec()
{
    rdm::DatabaseSpec spec;
    rdm::RecordSpec adatbazis{"adatbazis", kAdatbazisRecord, sizeof(adatbazis_rec), "trazosys.d1", {}};
    INT(adatbazis, adatbazis_rec, rogzitette);
    INT(adatbazis, adatbazis_rec, rogzitesdatum);
    INT(adatbazis, adatbazis_rec, rogzitesido);
    INT(adatbazis, adatbazis_rec, modositotta);
    INT(adatbazis, adatbazis_rec, modositasdatum);
    INT(adatbazis, adatbazis_rec, modositasido);
    INT(adatbazis, adatbazis_rec, modulkod);
    INT(adatbazis, adatbazis_rec, adatbaziskod);
    // Duplicates are allowed because several database entries share one company code.
    AddField(adatbazis, "cegkod", FieldType::Int32, offsetof(adatbazis_rec, cegkod), 4, KeyKind::Duplicates,
             "trazosys.k1");
    INT(adatbazis, adatbazis_rec, defaultjogkod);
    INT(adatbazis, adatbazis_rec, workstatus);
    TEXT(adatbazis, adatbazis_rec, adatbazisnev);
    TEXT(adatbazis, adatbazis_rec, eleresiut);

    rdm::RecordSpec slot{"dbslot", kDbSlotRecord, sizeof(DbSlotRecord), "trazosys.d2", {}};
    // Slot records are keyed by module, with duplicates allowed.
    AddField(slot, "modulkod", FieldType::Int32, offsetof(DbSlotRecord, modulkod), 4, KeyKind::Duplicates,
             "trazosys.k2");
    INT(slot, DbSlotRecord, adatbaziskod);
    INT(slot, DbSlotRecord, slot);
    INT(slot, DbSlotRecord, value);

    rdm::RecordSpec ceg{"ceg2", kCeg2Record, sizeof(ceg2_rec), "trazosys.d3", {}};
    INT(ceg, ceg2_rec, rogzitette);
    INT(ceg, ceg2_rec, rogzitesdatum);
    INT(ceg, ceg2_rec, rogzitesido);
    INT(ceg, ceg2_rec, modositotta);
    INT(ceg, ceg2_rec, modositasdatum);
    INT(ceg, ceg2_rec, modositasido);
    // Company code is the only unique key in the system database.
    AddField(ceg, "cegkod", FieldType::Int32, offsetof(ceg2_rec, cegkod), 4, KeyKind::Unique, "trazosys.k3");
    INT(ceg, ceg2_rec, bankkod);
    TEXT(ceg, ceg2_rec, tbszam);
    TEXT(ceg, ceg2_rec, adoszam);
    TEXT(ceg, ceg2_rec, bankszamla);
    TEXT(ceg, ceg2_rec, csekkszamla);
    TEXT(ceg, ceg2_rec, cegnev);
    TEXT(ceg, ceg2_rec, iranyitoszam);
    TEXT(ceg, ceg2_rec, varos);
    TEXT(ceg, ceg2_rec, utca);
    TEXT(ceg, ceg2_rec, euadoszam);
    TEXT(ceg, ceg2_rec, csopadoszam);
    TEXT(ceg, ceg2_rec, hosszunev);
    TEXT(ceg, ceg2_rec, orszag);
    TEXT(ceg, ceg2_rec, orszagkod);
    TEXT(ceg, ceg2_rec, jovedekiszam);
    TEXT(ceg, ceg2_rec, mukodesieng);
    TEXT(ceg, ceg2_rec, mukodesinyilv);
    TEXT(ceg, ceg2_rec, tiltakozom1);
    TEXT(ceg, ceg2_rec, tiltakozom2);
    TEXT(ceg, ceg2_rec, tiltakozom3);

    spec.records = {adatbazis, slot, ceg};
    return spec;
}

#undef INT
#undef TEXT

bool ModuleSpec(std::int32_t module, rdm::DatabaseSpec* spec)
{
    // The table ends at a row numbered -1; a module not found before it returns false and leaves
    // spec untouched.
    const ModuleFileTableRow* row = ModuleFileTable;
    while (row->number != -1 && row->number != module)
        ++row;
    if (row->number == -1)
        return false;
    std::vector<std::string> files;
    // The first ';'-separated entry is skipped. Each later entry is sorted by the first letter of
    // its extension: 'd' makes it a data file, anything else a key file.
    SplitText(row->files, files, ";");
    std::vector<std::string> dataFiles, keyFiles;
    for (std::size_t i = 1; i < files.size(); ++i) {
        std::string extension = files[i].substr(files[i].rfind('.') + 1);
        (extension[0] == 'd' ? dataFiles : keyFiles).push_back(files[i]);
    }
    rdm::DatabaseSpec out;
    // One record type per data file, in listed order, with types 10001, 10002 and so on, named
    // rekord1, rekord2.
    for (std::size_t i = 0; i < dataFiles.size(); ++i) {
        std::uint32_t size = ModuleRecordSize(i);
        rdm::RecordSpec rec{
            "rekord" + std::to_string(i + 1), static_cast<std::int32_t>(10001 + i), size, dataFiles[i], {}};
        AddField(rec, "kod", FieldType::Int32, 0, 4);
        AddField(rec, "csoport", FieldType::Int32, 4, 4);
        AddField(rec, "datum", FieldType::Int32, 8, 4);
        AddField(rec, "nev", FieldType::Text, 12, 31);
        // The note takes every byte after the name: a 64-byte record gets a 21-byte note.
        AddField(rec, "megjegyzes", FieldType::Text, kModuleNoteOffset, size - kModuleNoteOffset);
        out.records.push_back(rec);
    }
    // Key files go round the record types: first their unique code, then name, group and date.
    const std::size_t keyField[] = {0, 3, 1, 2};
    // With 2 record types and 5 key files, k=0 and 1 give unique keys on kod of types 1 and 2, k=2
    // and 3 give duplicate keys on nev, and k=4 goes to csoport of type 1. Without data files no
    // key is assigned.
    for (std::size_t k = 0; k < keyFiles.size() && !out.records.empty(); ++k) {
        rdm::RecordSpec& rec = out.records[k % out.records.size()];
        rdm::FieldSpec& field = rec.fields[keyField[(k / out.records.size()) % 4]];
        field.key = k < out.records.size() ? KeyKind::Unique : KeyKind::Duplicates;
        field.keyFile = keyFiles[k];
    }
    *spec = out;
    return true;
}

adatbazis_rec DatabaseRecord(std::int32_t modulkod, std::int32_t adatbaziskod, std::int32_t cegkod,
                             const std::string& name, const std::string& path, std::int32_t workstatus)
{
    // Value-initialised, so every field not set here, including the audit fields, is zero.
    adatbazis_rec r{};
    r.modulkod = modulkod;
    r.adatbaziskod = adatbaziskod;
    r.cegkod = cegkod;
    r.workstatus = workstatus;
    SetRecordText(r.adatbazisnev, name);
    SetRecordText(r.eleresiut, path);
    return r;
}

ceg2_rec CompanyRecord(std::int32_t cegkod, const std::string& name)
{
    ceg2_rec c{};
    c.cegkod = cegkod;
    SetRecordText(c.cegnev, name);
    return c;
}

int WriteSystemDatabase(const std::string& name, const std::vector<ceg2_rec>& companies,
                        const std::vector<adatbazis_rec>& databases, const std::vector<DbSlotRecord>& slots)
{
    std::unique_ptr<rdm::DatabaseWriter> writer;
    // Each nonzero status stops the writing and is returned as is, without calling Close.
    if (int s = rdm::DatabaseWriter::Create(name, SystemSpec(), &writer))
        return s;
    // Companies are stored first, then database entries, then slots.
    for (const ceg2_rec& rec : companies)
        if (int s = writer->Store(kCeg2Record, &rec))
            return s;
    for (const adatbazis_rec& rec : databases)
        if (int s = writer->Store(kAdatbazisRecord, &rec))
            return s;
    for (const DbSlotRecord& rec : slots)
        if (int s = writer->Store(kDbSlotRecord, &rec))
            return s;
    // Close's status is the result, so a failure while finishing is reported as well.
    return writer->Close();
}

bool ParseSize(const std::string& text, std::uint64_t* bytes)
{
    // Digits and then the unit; no sign.
    const std::size_t end = std::min(text.find_first_not_of("0123456789"), text.size());
    const std::optional<std::uint64_t> number =
        end > 0 ? win::ParseInteger<std::uint64_t>(text.substr(0, end)) : std::nullopt;
    if (!number)
        return false;
    const std::uint64_t value = *number;
    const std::string unit = text.substr(end);
    // Only K, M or G, in either case, or no unit at all, is accepted; "1KB" fails.
    int shift = unit.empty()                 ? 0
                : unit == "K" || unit == "k" ? 10
                : unit == "M" || unit == "m" ? 20
                : unit == "G" || unit == "g" ? 30
                                             : -1;
    // Rejects values the shift would overflow: with G, anything above 2^34-1 fails.
    if (shift < 0 || value > (~std::uint64_t(0) >> shift))
        return false;
    *bytes = value << shift;
    return true;
}

namespace {

ceg2_rec MakeCompany(Random& r, std::int32_t cegkod, std::string* name)
{
    ceg2_rec c{};
    c.rogzitette = 1 + static_cast<std::int32_t>(r.Below(5));
    c.rogzitesdatum = RandomDate(r, 1998, 10);
    c.rogzitesido = static_cast<std::int32_t>(r.Below(240000));
    c.modositotta = c.rogzitette;
    // About one company in three gets no modification date, and then its modification time is 0 as
    // well.
    c.modositasdatum = r.Below(3) == 0 ? 0 : RandomDate(r, 2008, 3);
    c.modositasido = c.modositasdatum ? static_cast<std::int32_t>(r.Below(240000)) : 0;
    c.cegkod = cegkod;
    c.bankkod = static_cast<std::int32_t>(r.Below(20));
    *name = std::string(r.Pick(kNameFirst)) + " " + r.Pick(kNameSecond) + " " + r.Pick(kLegalForm);
    std::string city = r.Pick(kCities);
    char number[64];
    std::snprintf(number, sizeof number, "%03u-%03u-%03u", r.Below(1000), r.Below(1000), r.Below(1000));
    SetRecordText(c.tbszam, number);
    // The tax number always has eight digits: at most 10000000 + 89999998.
    std::uint32_t tax = 10000000 + r.Below(89999999);
    // The middle part is 1 to 5 and the last part 01 to 44. The middle digit lands ninth among the
    // digits, where ChooseQuery reads a page kind.
    std::snprintf(number, sizeof number, "%u-%u-%02u", tax, 1 + r.Below(5), 1 + r.Below(44));
    SetRecordText(c.adoszam, number);
    std::snprintf(number, sizeof number, "1%07u-%08u-00000000", r.Below(10000000), r.Below(100000000));
    SetRecordText(c.bankszamla, number);
    SetRecordText(c.cegnev, *name);
    std::snprintf(number, sizeof number, "%u", 1000 + r.Below(9000));
    SetRecordText(c.iranyitoszam, number);
    SetRecordText(c.varos, city);
    SetRecordText(c.utca, std::string(r.Pick(kStreets)) + " " + std::to_string(1 + r.Below(120)) + ".");
    // The EU number is the same tax number behind "HU".
    SetRecordText(c.euadoszam, "HU" + std::to_string(tax));
    SetRecordText(c.hosszunev, *name + " " + city);
    SetRecordText(c.orszag, "Magyarország");
    SetRecordText(c.orszagkod, "HU");
    // What the product's narrow name field holds.
    *name = win::Cp1250ToUtf8(RecordText(c.cegnev));
    return c;
}

// Fills one module database with records of the given total size (its records, its keys).
int WriteModuleDatabase(Random& r, const std::string& name, std::int32_t module, std::uint64_t budget)
{
    rdm::DatabaseSpec spec;
    ModuleSpec(module, &spec);
    std::unique_ptr<rdm::DatabaseWriter> writer;
    if (int s = rdm::DatabaseWriter::Create(name, spec, &writer))
        return s;
    std::vector<unsigned char> record;
    for (const rdm::RecordSpec& rec : spec.records) {
        // Estimated bytes per record: 4 plus the record size, plus the field size and 4 for each
        // keyed field. A 64-byte type keyed on kod counts 4+64+4+4 = 76.
        std::uint64_t perRecord = 4 + rec.size;
        for (const rdm::FieldSpec& f : rec.fields)
            if (f.key != KeyKind::None)
                perRecord += f.size + 4;
        // The budget is split evenly over record types, with at least one record per type: 76000
        // over 2 types of 76 bytes gives 500 records each.
        std::uint64_t count = std::max<std::uint64_t>(1, budget / spec.records.size() / perRecord);
        record.assign(rec.size, 0);
        for (std::uint64_t i = 0; i < count; ++i) {
            // kod counts 1, 2, 3 within each type, so a unique key on kod never sees a repeat.
            std::int32_t values[3] = {static_cast<std::int32_t>(i + 1), static_cast<std::int32_t>(r.Below(50)),
                                      RandomDate(r, 2005, 6)};
            std::memcpy(record.data(), values, sizeof values);
            std::string text = win::Utf8ToCp1250(Words(r, 3));
            // The buffer is reused, so everything from byte 12 on is cleared to drop the previous
            // record's name and note.
            std::memset(record.data() + 12, 0, rec.size - 12);
            // At most 30 bytes go into the 31-byte name, so it ends with a zero byte.
            std::memcpy(record.data() + 12, text.data(), std::min<std::size_t>(text.size(), 30));
            std::string note = win::Utf8ToCp1250(Words(r, 1 + static_cast<int>(r.Below(20))));
            // The note stops one byte short of the record's end, so it also keeps a zero byte.
            std::memcpy(record.data() + kModuleNoteOffset, note.data(),
                        std::min<std::size_t>(note.size(), rec.size - kModuleNoteOffset - 1));
            if (int s = writer->Store(rec.type, record.data()))
                return s;
        }
    }
    return writer->Close();
}

std::string ModuleStem(std::int32_t module)
{
    // Indexes the table directly by module number and keeps the first entry up to ".dbd"; if that
    // text is absent, find returns npos and the whole string is kept.
    std::string files = ModuleFileTable[module].files;
    return files.substr(0, files.find(".dbd"));
}

}  // namespace

bool WriteInstallation(const std::string& folder, const Options& options, Installation* installation,
                       std::string* error)
{
    namespace fs = std::filesystem;
    Random r(options.seed);
    Installation out;
    std::error_code ec;
    // One call creates DB and its trazosys subfolder; the error_code form reports failure instead
    // of throwing.
    fs::create_directories(fs::path(folder) / "DB" / "trazosys", ec);
    if (ec) {
        *error = "cannot create " + folder + "/DB: " + ec.message();
        return false;
    }
    // Made absolute and normalised, because it is written to the INI file and is the root of the
    // byte count.
    out.dbPath = fs::absolute(fs::path(folder) / "DB").lexically_normal().string();

    // Companies: codes 1..n, stored in an order of their own.
    std::vector<ceg2_rec> companies;
    for (int i = 0; i < options.companies; ++i) {
        std::string name;
        companies.push_back(MakeCompany(r, i + 1, &name));
        out.companies.push_back({i + 1, name});
    }
    // Shuffled with a separate engine seeded from r, so the stored order differs from code order
    // while out.companies keeps codes 1..n in order.
    std::shuffle(companies.begin(), companies.end(), std::mt19937_64(r.Next()));

    // Databases: company after company, module after module, a year for each round; database codes
    // count per module, so module and database code name one database.
    std::vector<adatbazis_rec> databases;
    std::vector<DbSlotRecord> slots;
    std::int32_t nextCode[16] = {};
    // At least 1, so the divisions below never divide by zero; with no companies every entry gets
    // company code 0.
    int companyCount = std::max(1, options.companies);
    for (int d = 0; d < options.databases; ++d) {
        // With 3 companies, d = 0, 1, 2 go to companies 1, 2, 3 in module 1, and d = 3 starts
        // module 2. After 45 entries all 15 modules have been used and the year moves from 2009 to
        // 2010.
        std::int32_t cegkod = options.companies > 0 ? d % companyCount + 1 : 0;
        std::int32_t module = 1 + (d / companyCount) % 15;
        int year = 2009 + d / (companyCount * 15);
        // nextCode counts separately per module, so module 1's entries get codes 1, 2, 3, and
        // module 2 starts again at 1.
        Database db{module, ++nextCode[module], cegkod, 0, "", "", true};
        db.adatbazisnev = std::string(ModuleTable[module].caption) + " " + std::to_string(year);
        // Stored with backslashes in the record; they are turned into '/' before files are
        // written.
        db.eleresiut = "ceg" + std::to_string(cegkod) + "\\" + std::to_string(year) + "\\" + ModuleStem(module);
        // The second entry is marked deleted and the third gets no files, so each case is present
        // once there are enough entries.
        if (d == 1) {
            db.workstatus = -1;
            db.adatbazisnev += " (törölt)";
        }
        if (d == 2)
            db.written = false;
        adatbazis_rec rec{};
        rec.rogzitette = 1 + static_cast<std::int32_t>(r.Below(5));
        rec.rogzitesdatum = RandomDate(r, 2009, 2);
        rec.rogzitesido = static_cast<std::int32_t>(r.Below(240000));
        rec.modositotta = rec.rogzitette;
        rec.modositasdatum = r.Below(2) ? RandomDate(r, 2011, 1) : 0;
        rec.modulkod = db.modulkod;
        rec.adatbaziskod = db.adatbaziskod;
        rec.cegkod = db.cegkod;
        rec.defaultjogkod = static_cast<std::int32_t>(r.Below(3));
        rec.workstatus = db.workstatus;
        SetRecordText(rec.adatbazisnev, db.adatbazisnev);
        SetRecordText(rec.eleresiut, db.eleresiut);
        databases.push_back(rec);
        // Every third entry gets a slot record, with a slot number 0..15 taken from d.
        if (d % 3 == 0)
            slots.push_back({db.modulkod, db.adatbaziskod, d % 16, static_cast<std::int32_t>(r.Below(1000))});
        out.databases.push_back(db);
    }
    std::string systemName = (fs::path(out.dbPath) / "trazosys" / "trazosys").string();
    if (int s = WriteSystemDatabase(systemName, companies, databases, slots)) {
        *error = "cannot write the system database: " + std::string(rdm::StatusName(s));
        return false;
    }

    // Module databases share the size by random weights.
    std::vector<std::uint64_t> weights;
    std::uint64_t weightSum = 0;
    for (std::size_t i = 0; i < out.databases.size(); ++i) {
        // Every entry draws a weight, whether written or not, so the draws do not depend on which
        // entries are skipped; only written entries add to the sum.
        weights.push_back(1 + r.Below(4));
        weightSum += out.databases[i].written ? weights.back() : 0;
    }
    for (std::size_t i = 0; i < out.databases.size(); ++i) {
        const Database& db = out.databases[i];
        if (!db.written)
            continue;
        std::string relative = db.eleresiut;
        std::replace(relative.begin(), relative.end(), '\\', '/');
        fs::path name = fs::path(out.dbPath) / relative;
        fs::create_directories(name.parent_path(), ec);
        // Division comes first. With size 1000, weightSum 7 and weight 3 the budget is 1000/7*3 =
        // 426, so the parts can fall a little short of size.
        std::uint64_t budget = options.size / weightSum * weights[i];
        // ec here comes from the create_directories call just above.
        if (ec || WriteModuleDatabase(r, name.string(), db.modulkod, budget) != rdm::S_OKAY) {
            *error = "cannot write the database " + name.string();
            return false;
        }
    }

    // Counts the bytes actually written to disk, not the requested size.
    for (const auto& entry : fs::recursive_directory_iterator(out.dbPath))
        if (entry.is_regular_file())
            out.bytes += entry.file_size();

    try {
        // IniFile may throw; its message becomes the error, and installation is left unset.
        win::IniFile ini((fs::path(folder) / "trazo.ini").string(), win::IniFile::Encoding::Cp1250);
        ini.WriteString("MODULOK", "DBPATH", out.dbPath);
        ini.WriteString("MODULOK", "LM_NAME", "TRAZOLM");
        ini.WriteString("MODULOK", "TRAZONET", "INTERNAL");
    } catch (const std::exception& e) {
        *error = e.what();
        return false;
    }
    *installation = std::move(out);
    return true;
}

std::string Summary(const Installation& installation)
{
    int listed = 1, withoutFiles = 0, deleted = 0;  // the system database is a row of the list too
    for (const Database& db : installation.databases) {
        // Deleted entries are counted but not listed; entries without files are listed and also
        // counted separately.
        if (db.workstatus == -1) {
            ++deleted;
            continue;
        }
        ++listed;
        withoutFiles += db.written ? 0 : 1;
    }
    const std::size_t companies = installation.companies.size();
    // Each of the two counts is printed twice, as "n (n)".
    return "Cégek száma: " + std::to_string(companies) + " (" + std::to_string(companies) + ")\n" +
           "Adatbázisok száma: " + std::to_string(listed) + " (" + std::to_string(listed) + ")\n" + "  " +
           std::to_string(listed) + " databases in the list (the system database included), " +
           std::to_string(withoutFiles) + " of them without files (size 0, struck out); " + std::to_string(deleted) +
           " deleted record(s) (work status -1) not listed\n" + "  " + std::to_string(installation.bytes) +
           " bytes in " + installation.dbPath + "\n";
}

}  // namespace sampleinstall
