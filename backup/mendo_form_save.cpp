// Saving the marked databases into ZIP archives, and the two space figures of the save folder.
#include "backup/mendo_form.h"

#include "backup/archive/zip_archive.h"
#include "backup/database_files.h"
#include "dbaccess/tzv_session.h"
#include "platform/dataset/client_dataset.h"
#include "platform/dataset/format_float.h"
#include "platform/qtui/application.h"
#include "platform/qtui/busy_cursor.h"
#include "platform/qtui/db_grid.h"
#include "platform/win/paths.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include <sys/statvfs.h>
#include <cerrno>
#include <filesystem>

namespace {

// Free bytes of the file system that holds the folder, or would hold it once it is made: that of its
// nearest existing parent; -1 when it cannot be read.
double FreeBytes(const std::string& folder)
{
    std::error_code ec;
    std::filesystem::path path = std::filesystem::absolute(folder, ec);
    if (ec)
        return -1;
    struct statvfs st {};
    // On ENOENT or ENOTDIR the walk moves up one parent at a time; it stops at the root, whose
    // parent is itself.
    while (::statvfs(path.c_str(), &st) != 0) {
        if ((errno != ENOENT && errno != ENOTDIR) || path == path.parent_path())
            return -1;
        path = path.parent_path();
    }
    // f_bavail counts the blocks available to unprivileged users, and f_frsize is their size in
    // bytes.
    return static_cast<double>(st.f_bavail) * static_cast<double>(st.f_frsize);
}

}  // namespace

// Saving starts only when a save folder has been typed; with an empty field the click does
// nothing, not even an error report.
void TMendoForm::btnSaveClick()
{
    if (!edSavePath->text().isEmpty())
        SaveSelected();
}

void TMendoForm::SaveSelected()
{
    // The saved marks are reset first, so after the run only the rows that were saved in it show a
    // result.
    ResetMarks(MarkKind::Saved, false);
    int counted = 0;
    {
        // The busy cursor is scoped to the loop, so it is gone before the "nothing marked" report
        // below.
        BusyCursor busy;
        // After the first failed save, every later row is still visited but skipped, so one
        // failure ends the run.
        bool lastOk = true;
        ForEachShownRow([&] {
            // A request to end stops the run before the next row; the archive it cut is given up.
            if (!lastOk || TApplication::EndRequested() || !dbData->FieldByName("save")->AsBoolean())
                return;
            ++counted;
            lastOk = SaveDatabase();
            // The grid is repainted at once so each row's new result shows before the next archive
            // is built.
            gridDb->viewport()->repaint();
            ProcessPendingMessages();
        });
    }
    // The count stays zero when no shown row is marked, and also when an end request comes before
    // the first marked row.
    if (counted == 0)
        Report(ReportFlag::Error, "Nincs kijelölve egyetlen adatbázis sem!");
}

bool TMendoForm::SaveDatabase(std::string* archivePath, std::int64_t* archiveSize)
{
    const std::string saveText = edSavePath->text().toStdString();
    const std::string saveFolder = win::NativePath(saveText);
    std::error_code ec;
    // Passing ec makes exists report failure instead of throwing, so a folder that cannot be
    // queried counts as unavailable.
    if (saveText.empty() || !std::filesystem::exists(saveFolder, ec)) {
        Report(ReportFlag::Error, "Nem elérhető az útvonal a mentéshez! (" + saveText + ")");
        return false;
    }
    // A row whose size is zero has no database files to pack, so it is refused before any archive
    // is made.
    if (dbData->RecordCount() == 0 || dbData->FieldByName("size")->AsInteger() == 0) {
        Report(ReportFlag::Error,
               "Nem elérhető az adatbázis a mentéshez! (" + dbData->FieldByName("path")->AsString() + ")");
        return false;
    }
    const std::string dbFolder = DatabaseFolder(dbPath, dbData->FieldByName("path")->AsString());

    std::string path, failedFile;
    std::int64_t size = 0;
    // BuildArchive puts the archive name straight after this folder string, which is why it is
    // joined with an empty name here.
    const bool ok = BuildArchive(win::NativePath(dbPath), dbFolder, win::JoinPath(saveFolder, ""),
                                 dbData->FieldByName("tipus")->AsInteger(), dbData->FieldByName("kod")->AsInteger(),
                                 dbData->FieldByName("ceg")->AsInteger(),
                                 static_cast<ArchiveScheme>(cbNevMod->currentIndex()), path, size, failedFile);
    const std::string row =
        dbData->FieldByName("cegnev")->AsString() + " - " + dbData->FieldByName("nev")->AsString() + " modul (";
    // When BuildArchive fails before zipping, for example because the module's file list cannot be
    // read, failedFile stays empty and the report names the database folder instead.
    if (!ok) {
        // The file that failed the save, where one did, says what to look at.
        Report(ReportFlag::Error,
               "Nem sikerült a mentés!  " + row + (failedFile.empty() ? dbFolder : failedFile) + ")");
        return false;
    }
    Report(ReportFlag::Success, "Mentés OK.  " + row + dbFolder + ")");
    // The row's saved flag, archive path and archive size are stored only after a successful save;
    // a failure leaves them as ResetMarks left them.
    dbData->Edit();
    dbData->FieldByName("saved")->SetAsBoolean(true);
    dbData->FieldByName("file")->SetAsString(path);
    dbData->FieldByName("savesize")->SetAsLargeInt(size);
    dbData->Post();
    // Both out parameters are optional; a null pointer simply skips that result.
    if (archivePath)
        *archivePath = path;
    if (archiveSize)
        *archiveSize = size;
    return true;
}

bool TMendoForm::BuildArchive(const std::string& dbDirectory, const std::string& dbFolder,
                              const std::string& saveFolder, int module, int database, int company,
                              ArchiveScheme scheme, std::string& archivePath, std::int64_t& archiveSize,
                              std::string& failedFile)
{
    std::vector<std::string> files;
    // A failed file-list lookup returns false with failedFile untouched.
    if (!session->GetModuleFiles(module, files))
        return false;
    ZLib zip;
    for (const std::string& name : files)
        zip.AddFile(dbFolder + name);
    zip.baseDir = dbDirectory;
    std::string name;
    MakeArchiveName(scheme, name, module, database, company, installNumber);
    zip.target = saveFolder + name + ".zip";
    // Zip polls this callback, so an end request aborts the archive and Zip returns false.
    zip.StopRequested = [] { return TApplication::EndRequested(); };
    if (!zip.Zip()) {
        failedFile = zip.failedFile;
        return false;
    }
    archivePath = zip.target;
    archiveSize = static_cast<std::int64_t>(GetFileSize(zip.target));
    return true;
}

void TMendoForm::MakeArchiveName(ArchiveScheme scheme, std::string& name, int module, int database, int company,
                                 int installNumber) const
{
    // ArchiveName takes its arguments in a different order from this method: install number,
    // company, module, database.
    name = ArchiveName(scheme, Today(), installNumber, company, module, database);
}

void TMendoForm::EstimateSaveSize()
{
    std::int64_t sum = 0;
    ForEachShownRow([&] {
        if (dbData->FieldByName("save")->AsBoolean())
            sum += dbData->FieldByName("size")->AsInteger();
    });
    // The archive is estimated at a fifth of the marked rows' summed sizes; for example, a sum of
    // 12000 gives 2400.
    const std::int64_t estimate = static_cast<std::int64_t>(static_cast<double>(sum) * 0.2);
    // From 1000 upward the estimate is shown in the larger unit using integer division, so 2400
    // shows as 2 and the remainder is dropped.
    txtKbSize->setText(QString::fromStdString(estimate < 1000
                                                  ? FormatFloat("0, KB", static_cast<double>(estimate))
                                                  : FormatFloat("0, MB", static_cast<double>(estimate / 1000))));
}

void TMendoForm::btnCheckSizeClick()
{
    if (edSavePath->text().isEmpty()) {
        txtSize->clear();
        return;
    }
    const double free = FreeBytes(win::NativePath(edSavePath->text().toStdString()));
    // The free byte count is scaled by a millionth, giving decimal megabytes.
    txtSize->setText(QString::fromStdString(FormatFloat("0, MB", free * 0.000001)));
}
