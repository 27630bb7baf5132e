// The consistency check of the marked databases through the checker program.
#include "backup/mendo_form.h"

#include "backup/check_runner.h"
#include "platform/dataset/client_dataset.h"
#include "platform/qtui/busy_cursor.h"
#include "platform/qtui/db_grid.h"
#include "platform/win/paths.h"

namespace {
// More error lines than this are summed up in one line.
constexpr size_t kShownCheckerLines = 11;
}  // namespace

void TMendoForm::btnCheckClick()
{
    CheckSelected();
}

bool TMendoForm::CheckDatabase()
{
    const std::string fullPath = win::NativePath(dbPath + "/" + dbData->FieldByName("path")->AsString());
    std::string output;
    const bool ok = ExtractChecker(CheckerFolder(), fullPath, win::NativePath(dbPath), &output);
    const std::string what = dbData->FieldByName("cegnev")->AsString() + " - " +
                             dbData->FieldByName("nev")->AsString() + " modul (" + fullPath + ")";
    if (ok) {
        dbData->Edit();
        dbData->FieldByName("checked")->SetAsBoolean(true);
        dbData->Post();
        Report(0, "Ellenőrzés OK.  " + what);
        return true;
    }
    Report(1, "Hibás adatbázis.  " + what);
    size_t shown = 0;
    for (const std::string& line : CheckerErrorLines(output)) {
        Report(1, line);
        if (++shown == kShownCheckerLines) {
            Report(1, "és még további hibák is...");
            break;
        }
    }
    return false;
}

void TMendoForm::CheckSelected()
{
    BusyCursor busy;
    int marked = 0;
    ForEachShownRow([&] { marked += dbData->FieldByName("check")->AsBoolean() ? 1 : 0; });
    if (marked == 0) {
        Report(1, "Nincs kijelölve egyetlen adatbázis sem!");
        return;
    }
    ResetMarks(3, false);
    int rows = 0, failures = 0;
    ForEachShownRow([&] {
        if (!dbData->FieldByName("check")->AsBoolean())
            return;
        ++rows;
        if (!CheckDatabase())
            ++failures;
        gridDb->viewport()->repaint();
        ProcessPendingMessages();
    });
    if (failures == 0)
        Report(0, "Mind a " + std::to_string(rows) + " db adatbázis hibátlan.");
    else
        Report(1, std::to_string(rows) + " db adatbázis ellenőrizve, ebből " + std::to_string(failures) + " hibás.");
}
