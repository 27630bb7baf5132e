// The consistency check of the marked databases through the checker program.
#include "backup/mendo_form.h"

#include "backup/check_runner.h"
#include "backup/database_files.h"
#include "platform/dataset/client_dataset.h"
#include "platform/qtui/application.h"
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
    const std::string fullPath = DatabasePath(dbPath, dbData->FieldByName("path")->AsString());
    // The checker puts CTBPATH in front of a relative database argument, so a relative database
    // directory would be named twice: it gets both as absolute paths.
    const std::string checkerPath = std::filesystem::absolute(fullPath).lexically_normal().string();
    const std::string ctbPath = std::filesystem::absolute(win::NativePath(dbPath)).lexically_normal().string();
    std::string output, noVerdict;
    // A request to end kills the checker: the row is left unchecked.
    const CheckerVerdict verdict = ExtractChecker(CheckerFolder(), checkerPath, ctbPath, &output, &noVerdict,
                                                  [] { return TApplication::EndRequested(); });
    const std::string what = dbData->FieldByName("cegnev")->AsString() + " - " +
                             dbData->FieldByName("nev")->AsString() + " modul (" + fullPath + ")";
    if (verdict == CheckerVerdict::Sound) {
        dbData->Edit();
        dbData->FieldByName("checked")->SetAsBoolean(true);
        dbData->Post();
        Report(ReportFlag::Success, "Ellenőrzés OK.  " + what);
        return CheckResult::Sound;
    }
    if (!noVerdict.empty()) {
        // Not a verdict on the database: say that it was not checked, and why.
        Report(ReportFlag::Error, "Nincs ellenőrizve, " + noVerdict + ".  " + what);
        return verdict == CheckerVerdict::Ended ? CheckResult::Ended : CheckResult::NotRun;
    }
    Report(ReportFlag::Error, "Hibás adatbázis.  " + what);
    size_t shown = 0;
    for (const std::string& line : CheckerErrorLines(output)) {
        Report(ReportFlag::Error, line);
        if (++shown == kShownCheckerLines) {
            Report(ReportFlag::Error, "és még további hibák is...");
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
        Report(ReportFlag::Error, "Nincs kijelölve egyetlen adatbázis sem!");
        return;
    }
    ResetMarks(MarkKind::Checked, false);
    int rows = 0, failures = 0;
    bool checkerRuns = true;
    ForEachShownRow([&] {
        // A request to end stops the run before the next row, with no summary of a part.
        if (!checkerRuns || TApplication::EndRequested() || !dbData->FieldByName("check")->AsBoolean())
            return;
        ++rows;
        const CheckResult result = CheckRow();
        failures += result == CheckResult::Sound ? 0 : 1;
        // The next rows would fail for the same reason; the line already says what to mend.
        checkerRuns = result != CheckResult::NotRun;
        gridDb->viewport()->repaint();
        ProcessPendingMessages();
    });
    if (!checkerRuns || TApplication::EndRequested())
        return;
    if (failures == 0)
        Report(ReportFlag::Success, "Mind a " + std::to_string(rows) + " db adatbázis hibátlan.");
    else
        Report(ReportFlag::Error,
               std::to_string(rows) + " db adatbázis ellenőrizve, ebből " + std::to_string(failures) + " hibás.");
}
