// Loading the database list: trazo.ini, the system database, the grid rows, sizes, filters, counters.
#include "backup/mendo_form.h"

#include "backup/archive/zip_archive.h"
#include "backup/database_files.h"
#include "datasets/mendo_cds.h"
#include "datasets/tzx_felugyelet.h"
#include "dbaccess/tzv_session.h"
#include "platform/dataset/client_dataset.h"
#include "platform/dataset/data_source.h"
#include "platform/qtui/busy_cursor.h"
#include "platform/qtui/db_lookup_combo_box.h"
#include "platform/win/paths.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

namespace {

// Sizes add up in 64 bits, so databases over 4 GB do not wrap.
std::int64_t DatabaseSize(TZVSession& session, const std::string& folder, int module)
{
    std::vector<std::string> files;
    if (!session.GetModuleFiles(module, files))
        return 0;
    std::int64_t total = 0;  // 64 bits: databases over 4 GB do not wrap
    for (const std::string& name : files)
        total += GetFileSize(win::JoinPath(folder, name));
    return total;
}

}  // namespace

void TMendoForm::btnLoadClick()
{
    if (!edDbPath->text().isEmpty())
        LoadDatabases();
}

void TMendoForm::LoadDatabases()
{
    BusyCursor busy;  // a large installation takes a moment
    cegData->DisableControls();
    dbData->DisableControls();
    cegData->EmptyDataSet();
    dbData->EmptyDataSet();
    // The rows are counted with no filter on, whatever the last load left.
    dbData->SetFiltered(false);
    totalRows = 0;
    // The counters, the marks and the space figures follow the list the load leaves, a failed
    // load's empty one too.
    auto settle = [this] {
        cegData->EnableControls();
        dbData->EnableControls();
        LoadSelections();
        UpdateCounts();
        UpdateMarkCounters();
        EstimateSaveSize();
        btnCheckSizeClick();
    };
    try {
        if (OpenDatabases()) {
            FillGrid();
            CloseDatabases();
            ApplyFilter(false, false);
            ComputeSizes();
            ApplyFilter(chkCsakCeg->isChecked(), chkCsakLetezo->isChecked());
            Report(ReportFlag::Success, "Adatbázisok beolvasása sikerült!   (" + dbPath + ")");
        } else {
            // What a failed load opened is closed again, so the next load can succeed.
            CloseDatabases();
        }
    } catch (...) {
        // Whatever failed, the window stays as usable as before: nothing open, no half list
        // that a check or save could act on, the controls live.
        CloseDatabases();
        cegData->EmptyDataSet();
        dbData->EmptyDataSet();
        totalRows = 0;
        settle();
        throw;
    }
    settle();
}

bool TMendoForm::OpenDatabases()
{
    const std::string folder = edDbPath->text().isEmpty() ? "." : edDbPath->text().toStdString();
    dbPath = folder;
    if (!session->ReadProductIni(win::NativePath(folder).c_str())) {
        Report(ReportFlag::Error, "Nem sikerült a trazo.ini beolvasása! (" + folder + "\\trazo.ini)");
        return false;
    }
    // The folder the session has just read, not a second read that could see another file.
    dbPath = session->dbPath;
    session->userId = dbUserId;
    if (!session->Open()) {
        Report(ReportFlag::Error, "Nem sikerült a kapcsolódás az adatbázisokhoz! (" + dbPath + ")");
        return false;
    }
    if (!session->OpenModuleDatabase(0, 0)) {
        Report(ReportFlag::Error, "Trazosys adatbázis megnyitása nem sikerült! (" + dbPath + ")");
        return false;
    }
    felugyelet->Bind();
    return session->LoadDatabaseList();
}

void TMendoForm::CloseDatabases()
{
    if (session->IsOpen())
        session->CloseAllDatabases();
    session->Close();
}

void TMendoForm::FillGrid()
{
    if (!session->IsOpen())
        return;
    felugyelet->SelectCompanies(cegData.get(), 0, nullptr);
    cegSource->SetDataSet(cegData.get());
    cbCeg->SetKeyField("cegkod");
    cbCeg->SetListField("cegnev");
    cbCeg->SetListSource(cegSource.get());
    cegData->First();

    TTZXAdatbazisCDS databases;
    databases.CreateDataSet();
    databases.SetupFields();
    felugyelet->SelectDatabases(&databases, 0, 0, 0);

    // Appended: the index puts each row in its place.
    auto addRow = [this](const std::string& nev, const std::string& path, int tipus, int kod, int ceg) {
        dbData->Append();
        dbData->FieldByName("nev")->SetAsString(nev);
        dbData->FieldByName("path")->SetAsString(path);
        dbData->FieldByName("tipus")->SetAsInteger(tipus);
        dbData->FieldByName("kod")->SetAsInteger(kod);
        dbData->FieldByName("ceg")->SetAsInteger(ceg);
        // The marks' key: the row's place in the fill, unique whatever the codes.
        dbData->FieldByName("id")->SetAsInteger(dbData->RecordCount());
        dbData->Post();
    };
    addRow("trazosys", "trazosys\\trazosys", 0, 0, 0);
    for (databases.First(); !databases.Eof(); databases.Next()) {
        addRow(databases.FieldByName("adatbazisnev")->AsString(), databases.FieldByName("eleresiut")->AsString(),
               databases.FieldByName("modulkod")->AsInteger(), databases.FieldByName("adatbaziskod")->AsInteger(),
               databases.FieldByName("cegkod")->AsInteger());
    }
    dbData->First();
    totalRows = dbData->RecordCount();  // no filter is on during the fill
    if (cegData->RecordCount() > 0)
        cbCeg->SetKeyValue(cegData->FieldByName("cegkod")->AsInteger());
    UpdateCounts();
}

void TMendoForm::ComputeSizes()
{
    dbData->DisableControls();
    const bool onRow = !dbData->Eof() || dbData->RecordCount() > 0;
    TBookmark mark = onRow ? dbData->GetBookmark() : TBookmark{};
    for (dbData->First(); !dbData->Eof(); dbData->Next()) {
        const std::string folder = DatabaseFolder(dbPath, dbData->FieldByName("path")->AsString());
        std::int64_t bytes = DatabaseSize(*session, folder, dbData->FieldByName("tipus")->AsInteger());
        dbData->Edit();
        dbData->FieldByName("size")->SetAsInteger(static_cast<int>(std::min<std::int64_t>(bytes / 1000, INT32_MAX)));
        dbData->Post();
    }
    if (onRow && dbData->BookmarkValid(mark))
        dbData->GotoBookmark(mark);
    else
        dbData->First();
    dbData->EnableControls();
}

void TMendoForm::ApplyFilter(bool byCompany, bool existingOnly)
{
    if (byCompany || existingOnly) {
        const int company = cegData->RecordCount() > 0 ? cegData->FieldByName("cegkod")->AsInteger() : 0;
        std::string filter;
        if (byCompany && existingOnly)
            filter = "(ceg = " + std::to_string(company) + " or ceg = 0) and (size > 0)";
        else if (byCompany)
            filter = "ceg = " + std::to_string(company) + " or ceg = 0";
        else
            filter = "size > 0";
        dbData->SetFiltered(false);
        dbData->SetFilter(filter);
        dbData->SetFiltered(true);
    } else {
        dbData->SetFiltered(false);
    }
    UpdateCounts();
    UpdateMarkCounters();
}

void TMendoForm::UpdateCounts()
{
    const int companies = cegData->RecordCount();
    labCegCount->setText(QString("Cégek száma: %1 (%2)").arg(chkCsakCeg->isChecked() ? 1 : companies).arg(companies));
    labDbCount->setText(QString("Adatbázisok száma: %1 (%2)").arg(dbData->RecordCount()).arg(totalRows));
}

void TMendoForm::GridCalcFields(TClientDataSet& ds)
{
    const int ceg = ds.FieldByName("ceg")->AsInteger();
    TField* cegnev = ds.FieldByName("cegnev");
    if (cegClone->Active() && cegClone->FindKey({ceg}))
        cegnev->SetAsString(cegClone->FieldByName("cegnev")->AsString());
    else if (ceg == 0)
        cegnev->SetAsString("Trazosys");
    else
        cegnev->Clear();

    const char* moduleName = session->GetModuleName(ds.FieldByName("tipus")->AsInteger(), 2);
    ds.FieldByName("tipusnev")->SetAsString(moduleName ? moduleName : "");

    TField* check = ds.FieldByName("check");
    TField* save = ds.FieldByName("save");
    if (ds.FieldByName("size")->AsInteger() < 1) {
        check->Clear();
        save->Clear();
    } else {
        const int id = ds.FieldByName("id")->AsInteger();
        check->SetAsBoolean(checkIds.count(id) > 0);
        save->SetAsBoolean(saveIds.count(id) > 0);
    }
}

void TMendoForm::chkCsakCegClick()
{
    ApplyFilter(chkCsakCeg->isChecked(), chkCsakLetezo->isChecked());
}

void TMendoForm::cbCegClick()
{
    ApplyFilter(chkCsakCeg->isChecked(), chkCsakLetezo->isChecked());
}
