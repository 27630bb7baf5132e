#pragma once
// The session of one installation of the accounting product: its settings from trazo.ini, the
// system database Trazosys, the catalogue of the installation's databases, and the product's modules
// with their folder names, captions and database files.
#include "dbaccess/rdm_session.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

class RDMDb;

struct ModuleTableRow {
    std::int32_t number;
    const char* folder;  // nullptr in the end row
    const char* caption;
};
// The sixteen modules, then the end row (-1, none, "???").
extern const ModuleTableRow ModuleTable[17];

struct ModuleFileTableRow {
    std::int32_t number;
    const char* files;  // ";"-separated, relative to the database's folder
};
// Each module's database files, then the end row (-1, "???").
extern const ModuleFileTableRow ModuleFileTable[17];

class TZVSession : public RDMSession {
public:
    struct TZXDbInfo {
        TZXDbInfo() = default;
        TZXDbInfo(std::int32_t modulkod, std::int32_t adatbaziskod, std::int32_t cegkod)
            : modulkod(modulkod), adatbaziskod(adatbaziskod), cegkod(cegkod)
        {
        }

        RDMDb* db = nullptr;  // not owned: the session's table owns it
        std::int32_t modulkod = -1;
        std::int32_t adatbaziskod = 0;
        std::int32_t cegkod = 0;
        std::int32_t defaultjogkod = 0;
        std::int32_t workstatus = 0;
        std::string adatbazisnev;
        std::string eleresiut;
        std::int32_t slotValues[16] = {};
        std::int32_t tableIndex = 0;
    };

    // Module, database code, company code.
    struct TZXDbInfoOrder {
        bool operator()(const TZXDbInfo& a, const TZXDbInfo& b) const;
    };
    using TZXDbInfoSet = std::set<TZXDbInfo, TZXDbInfoOrder>;

    // The first entry of the key's module that the key stands for, a code of 0 matching any:
    // (module, 0, 0) finds the module's first entry, (module, database, 0) its first of that database.
    TZXDbInfoSet::iterator FindEntry(const TZXDbInfo& key);
    // Adds the entry unless one it stands for is there already; true when added.
    bool AddEntry(TZXDbInfo entry);

    TZVSession() = default;
    ~TZVSession() override = default;

    // trazo.ini of `folder` (nullptr: the current folder), section MODULOK.
    bool ReadProductIni(const char* folder);
    bool LoadDatabaseList();
    RDMDb* OpenModuleDatabase(std::int32_t module, std::int32_t database);
    RDMDb* FindModuleDatabase(std::int32_t module, std::int32_t database);
    void CloseAllDatabases();
    // kind 1: the folder name (nullptr for an unknown module); otherwise the caption ("???").
    const char* GetModuleName(std::int32_t module, int kind);
    bool GetModuleFiles(std::int32_t module, std::vector<std::string>& list);
    bool CloseDatabaseAt(std::int32_t index) override;

    std::string dbPath;
    std::string iniPath;
    TZXDbInfoSet databases;
};

// Splits at any of the delimiter characters (nullptr: "," and ";"); runs of delimiters count as one.
// The list is emptied first; true when a piece was appended.
bool SplitText(const std::string& text, std::vector<std::string>& list, const char* delimiters = nullptr);
