// The consistency check of the marked databases through the checker program.
#include "backup/mendo_form.h"

#include "backup/check_runner.h"
#include "platform/dataset/client_dataset.h"
#include "platform/qtui/busy_cursor.h"
#include "platform/qtui/db_grid.h"
#include "platform/win/paths.h"

#include <filesystem>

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
    return CheckRow() == CheckResult::Sound;
}

TMendoForm::CheckResult TMendoForm::CheckRow()
{
    const std::string fullPath = win::NativePath(dbPath + "/" + dbData->FieldByName("path")->AsString());
    // The checker puts CTBPATH in front of a relative database argument, so a relative database
    // directory would be named twice: it gets both as absolute paths.
    const std::string checkerPath = std::filesystem::absolute(fullPath).lexically_normal().string();
    const std::string ctbPath = std::filesystem::absolute(win::NativePath(dbPath)).lexically_normal().string();
    std::string output, noVerdict;
    const bool ok = ExtractChecker(CheckerFolder(), checkerPath, ctbPath, &output, &noVerdict);
    const std::string what = dbData->FieldByName("cegnev")->AsString() + " - " +
                             dbData->FieldByName("nev")->AsString() + " modul (" + fullPath + ")";
    if (ok) {
        dbData->Edit();
        dbData->FieldByName("checked")->SetAsBoolean(true);
        dbData->Post();
        Report(0, "Ellenőrzés OK.  " + what);
        return CheckResult::Sound;
    }
    if (!noVerdict.empty()) {
        // Not a verdict on the database: say that it was not checked, and why.
        Report(1, "Nincs ellenőrizve, " + noVerdict + ".  " + what);
        return CheckResult::NotRun;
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
    return CheckResult::Damaged;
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
    bool checkerRuns = true;
    ForEachShownRow([&] {
        if (!checkerRuns || !dbData->FieldByName("check")->AsBoolean())
            return;
        ++rows;
        const CheckResult result = CheckRow();
        failures += result == CheckResult::Sound ? 0 : 1;
        // The next rows would fail for the same reason; the line already says what to mend.
        checkerRuns = result != CheckResult::NotRun;
        gridDb->viewport()->repaint();
        ProcessPendingMessages();
    });
    if (!checkerRuns)
        return;
    if (failures == 0)
        Report(0, "Mind a " + std::to_string(rows) + " db adatbázis hibátlan.");
    else
        Report(1, std::to_string(rows) + " db adatbázis ellenőrizve, ebből " + std::to_string(failures) + " hibás.");
}
