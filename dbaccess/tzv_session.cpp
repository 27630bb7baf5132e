/*
 * Implements TZVSession's list of an installation's databases, keyed by module, database and
 * company code, on top of RDMSession's table of open databases. ReadProductIni sets the paths and
 * lock settings from trazo.ini. Once the task is open, OpenModuleDatabase(0,0) opens the system
 * database, and LoadDatabaseList fills the set from that database's records. Further
 * OpenModuleDatabase calls open catalogue entries by path, and each opened database is stored in
 * its entry. Because the set's order is plain tuple order, lookups where a zero code means any
 * code are done by FindEntry's scan within a module. Two static tables map module numbers to
 * folders, captions and file lists.
 */
#include "dbaccess/tzv_session.h"

#include "dbaccess/rdm_db.h"
#include "dbaccess/rdm_locks.h"
#include "dbaccess/tzx_records.h"
#include "platform/win/code_page.h"
#include "platform/win/ini_file.h"
#include "platform/win/paths.h"

#include <limits>
#include <tuple>

const ModuleTableRow ModuleTable[17] = {
    {0, "trazosys", "Trazosys"}, {1, "param", "Paraméterek"},  {2, "penzugy", "Pénzügy"},
    {3, "fokonyv", "Főkönyv"},   {4, "merleg", "Mérleg"},      {5, "berszam", "Bérszám"},
    {6, "szamla", "Számla"},     {7, "anyag", "Anyag"},        {8, "rendeles", "Rendelés"},
    {9, "munkalap", "Munkalap"}, {10, "eszkoz", "Eszköz"},     {11, "partner", "Partner"},
    {12, "ber", "Bér"},          {13, "gepkocsi", "Gépkocsi"}, {14, "nyilv", "Nyilvántartó"},
    {15, "prodman", "Termelés"}, {-1, nullptr, "???"},
};

// Each row lists a module's files separated by ";"; the -1 row ends the scan in GetModuleFiles.
const ModuleFileTableRow ModuleFileTable[17] = {
    {0, "trazosys.dbd;trazosys.d1;trazosys.d2;trazosys.d3;trazosys.k1;trazosys.k2;trazosys.k3"},
    {1, "param.dbd;param.d1;param.d2;param.d3;param.k1;param.k2;param.k3;param.k4"},
    {2, "penzugy.dbd;penz.d1;penz.d2;penz.d3;penz.d4;penz.k1;penz.k2;penz.k3;penz.k4;penz.k5;penz.k6;penz.k7"},
    {3,
     "fokonyv.dbd;fokonyv.d1;fokonyv.d2;fokonyv.d3;fokonyv.d4;fokonyv.d5;fokonyv.d6;fokonyv.k1;fokonyv.k2;"
     "fokonyv.k3;fokonyv.k4"},
    {4, "merleg.dbd;merleg.d1;merleg.k1"},
    {5,
     "berszam.dbd;berszam.d1;berszam.d2;berszam.d3;berszam.d4;berszam.d5;berszam.d6;berszam.d7;berszam.d8;"
     "berszam.d9;berszam.k1;berszam.k2;berszam.k3;berszam.k4;berszam.k5;berszam.k6;berszam.k7"},
    {6,
     "szamla.dbd;szla.d1;szla.d2;szla.d3;szla.d4;szla.d5;szla.d6;szla.d7;szla.d8;szla.d9;szla.k1;szla.k2;"
     "szla.k3;szla.k4;szla.k5"},
    {7,
     "anyag.dbd;any.d1;any.d2;any.d3;any.d4;any.d5;any.d6;any.d7;any.d8;any.d9;any.d10;any.d11;any.d12;"
     "any.d13;any.d14;any.d15;any.k1;any.k2;any.k3;any.k4;any.k5;any.k6;any.k7;any.k8;any.k9;any.k10;any.k11;"
     "any.k12;any.k13;any.k14;any.k15;any.k16;any.k17"},
    {8, "rendeles.dbd;rend.d1;rend.d2;rend.d3;rend.d4;rend.d5;rend.d6;rend.k1;rend.k2;rend.k3;rend.k4;rend.k5"},
    {9,
     "munkalap.dbd;munkalap.d1;munkalap.d2;munkalap.d3;munkalap.d4;munkalap.d5;munkalap.d6;munkalap.k1;"
     "munkalap.k2;munkalap.k3;munkalap.k4;munkalap.k5"},
    {10,
     "eszkoz.dbd;eszkoz.d1;eszkoz.d2;eszkoz.d3;eszkoz.d4;eszkoz.d5;eszkoz.d6;eszkoz.k1;eszkoz.k2;eszkoz.k3;"
     "eszkoz.k4;eszkoz.k5;eszkoz.k6"},
    {11,
     "partner.dbd;partner.d1;partner.d2;partner.d3;partner.d4;partner.k1;partner.k2;partner.k3;partner.k4;"
     "partner.k5"},
    {12, "ber.dbd"},
    {13, "gepkocsi.dbd"},
    {14, "nyilv.dbd;nyilv.d1;nyilv.d2;nyilv.k1;nyilv.k2;nyilv.k3;nyilv.k4;nyilv.k5;nyilv.k6;nyilv.k7"},
    {15,
     "prodman.dbd;prodman.d01;prodman.d02;prodman.d03;prodman.d04;prodman.d05;prodman.d06;prodman.d07;"
     "prodman.d08;prodman.d09;prodman.d10;prodman.d11;prodman.d12;prodman.k01;prodman.k02;prodman.k03;"
     "prodman.k04;prodman.k05;prodman.k06;prodman.k07;prodman.k08;prodman.k09;prodman.k10"},
    {-1, "???"},
};

namespace {

using TZXDbInfo = TZVSession::TZXDbInfo;

// Search onwards: the same module, database codes equal or either 0, company codes likewise.
bool Matches(const TZXDbInfo& entry, const TZXDbInfo& key)
{
    // Unlike Equivalent, a zero database code here does not waive the company check. For example,
    // entry (3,1,5) with key (3,0,7) is Equivalent but does not Match.
    return entry.modulkod == key.modulkod &&
           (entry.adatbaziskod == key.adatbaziskod || entry.adatbaziskod == 0 || key.adatbaziskod == 0) &&
           (entry.cegkod == key.cegkod || entry.cegkod == 0 || key.cegkod == 0);
}

// A code of 0 stands for any: the same module, and a database code of 0 on either side, or the
// same database code with a company code of 0 on either side or the same one.
bool Equivalent(const TZXDbInfo& entry, const TZXDbInfo& key)
{
    if (entry.modulkod != key.modulkod)
        return false;
    // A zero database code on either side matches any company code as well.
    if (entry.adatbaziskod == 0 || key.adatbaziskod == 0)
        return true;
    return entry.adatbaziskod == key.adatbaziskod &&
           (entry.cegkod == 0 || key.cegkod == 0 || entry.cegkod == key.cegkod);
}

}  // namespace

bool TZVSession::TZXDbInfoOrder::operator()(const TZXDbInfo& a, const TZXDbInfo& b) const
{
    // Plain lexicographic order on the three codes. The set's equivalence is therefore exact
    // equality, and zero codes get no special treatment here.
    return std::tie(a.modulkod, a.adatbaziskod, a.cegkod) < std::tie(b.modulkod, b.adatbaziskod, b.cegkod);
}

TZVSession::TZXDbInfoSet::iterator TZVSession::FindEntry(const TZXDbInfo& key)
{
    // No code is below the int32 minimum, so lower_bound on this key yields the module's first
    // entry.
    const TZXDbInfo moduleStart(key.modulkod, std::numeric_limits<std::int32_t>::min(),
                                std::numeric_limits<std::int32_t>::min());
    // The zero-code rule is not the set's ordering, so find() cannot be used. The loop scans the
    // module's entries in ascending order and returns the first equivalent one.
    for (auto it = databases.lower_bound(moduleStart); it != databases.end() && it->modulkod == key.modulkod; ++it)
        if (Equivalent(*it, key))
            return it;
    return databases.end();
}

bool TZVSession::AddEntry(TZXDbInfo entry)
{
    // The first equivalent entry wins; a later one, even with more specific codes, is not added.
    if (FindEntry(entry) != databases.end())
        return false;
    databases.insert(std::move(entry));
    return true;
}

bool TZVSession::ReadProductIni(const char* folder)
{
    // Folders in trazo.ini and in the window may be written the Windows way.
    iniPath = win::NativePath(std::string(folder ? folder : ".") + "\\trazo.ini");
    // A missing file and a file without a "modulok" section both return false, and no setting is
    // changed then.
    win::IniFile ini(iniPath, win::IniFile::Encoding::Cp1250);
    if (!ini.SectionExists("modulok"))
        return false;
    std::string dbPathValue = ini.ReadString("modulok", "DBPATH", "");
    std::string lockManagerValue = ini.ReadString("modulok", "LM_NAME", "");
    std::string lockCommValue = ini.ReadString("modulok", "TRAZONET", "");

    dbPath = dbPathValue;
    // ctbPath and tafPath go through NativePath, while dbPath keeps the ini's form for the joins
    // in OpenModuleDatabase.
    ctbPath = win::NativePath(dbPathValue);
    tafPath = win::NativePath(dbPathValue + "\\" + tafName);
    lockManager = lockManagerValue;
    lockComm = lockCommValue;  // empty: no kind is set at all
    // A successful read always resets the open mode to 's', whatever it was before.
    openMode = 's';
    return true;
}

bool TZVSession::LoadDatabaseList()
{
    // Loading needs the system entry with its database open, since the records are read from it.
    auto system = FindEntry(TZXDbInfo(0, 0, 0));
    if (system == databases.end() || !system->db)
        return false;
    // The entry is copied before clear() invalidates the iterator. All other entries are dropped,
    // including any database pointers they held, and the list is rebuilt from the records.
    TZXDbInfo systemEntry = *system;
    databases.clear();
    databases.insert(systemEntry);
    RDMDb* db = systemEntry.db;

    // Both record types are read under one read lock. If it is refused, false is returned with
    // only the system entry left.
    RDMLocks request(db, 'r', {kAdatbazisRecord, kDbSlotRecord});
    if (!db->Lock(request))
        return false;

    RecordBuffer buffer;
    for (db->RecFirst(kAdatbazisRecord); db->IsOk(); db->RecNext()) {
        db->RecRead(buffer.data());
        // Texts are stored in code page 1250 and are converted to UTF-8 for the entry.
        auto rec = buffer.As<adatbazis_rec>();
        TZXDbInfo entry(rec.modulkod, rec.adatbaziskod, rec.cegkod);
        entry.defaultjogkod = rec.defaultjogkod;
        entry.workstatus = rec.workstatus;
        entry.adatbazisnev = win::Cp1250ToUtf8(RecordText(rec.adatbazisnev));
        entry.eleresiut = win::Cp1250ToUtf8(RecordText(rec.eleresiut));
        AddEntry(std::move(entry));  // an equivalent entry already there stays
    }
    // Each slot record goes to the first entry of its module and database codes. Slots outside
    // 0..15 and codes with no entry are skipped.
    for (db->RecFirst(kDbSlotRecord); db->IsOk(); db->RecNext()) {
        db->RecRead(buffer.data());
        auto rec = buffer.As<DbSlotRecord>();
        auto it = FindEntry(TZXDbInfo(rec.modulkod, rec.adatbaziskod, 0));
        if (it == databases.end() || rec.slot < 0 || rec.slot > 15)
            continue;
        // Set elements are const, so the node is extracted, its slot value changed and then
        // reinserted. The codes are unchanged, so it keeps its position.
        auto node = databases.extract(it);
        node.value().slotValues[rec.slot] = rec.value;
        databases.insert(std::move(node));
    }
    db->Free(request);
    return true;
}

RDMDb* TZVSession::OpenModuleDatabase(std::int32_t module, std::int32_t database)
{
    // A zero company code lets any company of the module and database match, and the lowest one is
    // chosen.
    TZXDbInfo key(module, database, 0);
    auto it = FindEntry(key);
    // The system entry may be absent before the first load, so it is added on demand for module 0
    // only.
    if (it == databases.end() && module == 0) {
        AddEntry(TZXDbInfo(0, 0, 0));
        it = FindEntry(key);
    }
    // An entry that already holds a database is not opened again.
    if (it == databases.end() || it->db)
        return nullptr;
    // Catalogue paths are relative to dbPath and written with backslashes; NativePath converts the
    // joined path.
    std::string path = module == 0 ? dbPath + "\\trazosys\\trazosys" : dbPath + "\\" + it->eleresiut;
    RDMDb* db = OpenDatabase(win::NativePath(path).c_str(), it->adatbazisnev.c_str(), true);
    if (db) {
        // Same extract, change and reinsert step as in LoadDatabaseList, keeping the set's order.
        auto node = databases.extract(it);
        node.value().db = db;
        databases.insert(std::move(node));
    }
    return db;
}

RDMDb* TZVSession::FindModuleDatabase(std::int32_t module, std::int32_t database)
{
    const TZXDbInfo key(module, database, 0);
    // The scan starts at the first equivalent entry and continues through the module. It returns
    // the first entry that holds a database and Matches the key.
    for (auto it = FindEntry(key); it != databases.end() && it->modulkod == module; ++it)
        if (it->db && Matches(*it, key))
            return it->db;
    return nullptr;
}

void TZVSession::CloseAllDatabases()
{
    // Each held database is handed to DeleteDatabase before the set is emptied.
    for (const TZXDbInfo& entry : databases)
        if (entry.db)
            DeleteDatabase(entry.db);
    databases.clear();
}

const char* TZVSession::GetModuleName(std::int32_t module, int kind)
{
    const ModuleTableRow* row = ModuleTable;
    // At most 16 rows are compared, stopping at a matching number or at the -1 row. A module code
    // of -1 therefore stops on the fallback row as a match.
    for (int compared = 0; compared < 16 && row->number != module && row->number != -1; ++compared)
        ++row;
    if (row->number != module)
        row = &ModuleTable[16];
    return kind == 1 ? row->folder : row->caption;
}

bool TZVSession::GetModuleFiles(std::int32_t module, std::vector<std::string>& list)
{
    for (const ModuleFileTableRow* row = ModuleFileTable; row->number != -1; ++row) {
        if (row->number == module) {
            // SplitText clears the list first, so it ends up holding only this module's files.
            SplitText(row->files, list, ";");
            return true;
        }
    }
    return false;
}

bool TZVSession::CloseDatabaseAt(std::int32_t index)
{
    // Without an open task there is nothing to close, and success is reported.
    if (!IsOpen())
        return true;
    // Only the first entry in set order whose tableIndex equals index is changed.
    for (auto it = databases.begin(); it != databases.end(); ++it) {
        if (it->tableIndex != index)
            continue;
        // The entry is reinserted with its database and index cleared before DeleteDatabase runs,
        // so the set no longer refers to that database.
        auto node = databases.extract(it);
        RDMDb* db = node.value().db;
        node.value().db = nullptr;
        node.value().tableIndex = -1;
        databases.insert(std::move(node));
        if (db)
            DeleteDatabase(db);
        break;
    }
    return true;
}

bool SplitText(const std::string& text, std::vector<std::string>& list, const char* delimiters)
{
    // Null delimiters mean comma and semicolon. The list is cleared even if nothing is found.
    std::string delims = delimiters ? delimiters : ",;";
    list.clear();
    bool appended = false;
    std::size_t pos = 0;
    while (pos < text.size()) {
        // Runs of delimiters are skipped as one. For example, ";a;;b;" yields "a" and "b", and the
        // trailing ";" ends the loop.
        pos = text.find_first_not_of(delims, pos);
        if (pos == std::string::npos)
            break;
        std::size_t end = text.find_first_of(delims, pos);
        if (end == std::string::npos)
            end = text.size();
        list.push_back(text.substr(pos, end - pos));
        appended = true;
        pos = end;
    }
    // True only if at least one piece was appended.
    return appended;
}
