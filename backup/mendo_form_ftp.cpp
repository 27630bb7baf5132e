// Uploading an archive by FTP to the maker's server or to the user's own, and the connection test.
#include "backup/mendo_form.h"

#include "backup/ftp/ftp_client.h"
#include "backup/ftp/ftp_location.h"
#include "platform/dataset/client_dataset.h"
#include "platform/qtui/busy_cursor.h"
#include "platform/win/install_settings.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QRadioButton>

#include <climits>

namespace {

// The host as the failure lines name it; when none is set, the setting that is missing and where.
std::string HostText(const std::string& host, bool ownServer, const std::string& settingsFile)
{
    if (!host.empty())
        return host;
    return std::string("nincs megadva az ") + (ownServer ? "ftpurl" : "ftphost") + " beállítás a(z) " + settingsFile +
           " fájl [" + (ownServer ? "parameter" : "install") + "] szakaszában";
}

// The progress bar counts in int: a larger total is shown in units that fit.
void SetProgressTotal(QProgressBar* bar, std::int64_t total, std::int64_t& unit)
{
    unit = total / INT_MAX + 1;
    bar->setMaximum(static_cast<int>(std::max<std::int64_t>(1, total / unit)));
}

}  // namespace

void TMendoForm::SetupFtp(std::string& remoteFolder)
{
    remoteFolder.clear();
    if (radEgyediFTP->isChecked()) {
        const FtpLocation location = ParseFtpLocation(edFTPPath->text().toStdString());
        ftp->SetHost(location.host);
        ftp->SetPort(location.port);
        remoteFolder = location.folder;
        ftp->SetUsername(edFTPUser->text().toStdString());
        ftp->SetPassword(edFTPPwd->text().toStdString());
        ftp->SetPassive(chkPassiveFTP->isChecked());
    } else {
        // The maker's server and account are settings of the installation, none built in.
        const win::InstallSettings install(SettingsFile());
        ftp->SetHost(install.Value("ftphost"));
        ftp->SetPort(21);
        ftp->SetUsername(install.Value("ftpuser"));
        ftp->SetPassword(install.Secret("ftppassword"));
    }
}

void TMendoForm::UploadArchive()
{
    // Asked again from a work event of a running transfer: the client refuses it anyway, and its
    // set-up and progress belong to the running one.
    if (ftp->Busy())
        return;
    if (dbData->RecordCount() == 0 || dbData->RecNo() == 0) {
        Report(ReportFlag::Error, "Nincs kiválasztott adatbázis! A feltöltéshez egy adatbázist ki kell választani!");
        return;
    }
    BusyCursor busy;
    std::string folder;
    SetupFtp(folder);
    const std::string host = HostText(ftp->Host(), radEgyediFTP->isChecked(), SettingsFile());
    ProcessPendingMessages();
    const std::string localFile = dbData->FieldByName("file")->AsString();
    try {
        SetProgressTotal(ProgressBar, dbData->FieldByName("savesize")->AsLargeInt(), progressUnit);
        std::string remote = localFile.substr(localFile.find_last_of("/\\") + 1);
        if (!folder.empty())
            remote = folder + "/" + remote;
        ftp->Connect();
        ftp->Put(localFile, remote);
        ftp->Quit();
        Report(ReportFlag::Success, "Sikeres fájl feltöltés! (" + localFile + ")");
    } catch (const std::exception&) {
        ftp->Quit();
        Report(ReportFlag::Error, "Nem sikerült kapcsolódni az FTP szerverhez! (" + host + ")");
    }
    ProgressBar->setMaximum(100);
    progressUnit = 1;
    // Clicks made while the server kept us waiting reach the still disabled window and are lost, as
    // during a save or the check.
    ProcessPendingMessages();
}

void TMendoForm::TestFtp()
{
    if (ftp->Busy())
        return;
    BusyCursor busy;
    std::string folder;
    SetupFtp(folder);
    const std::string host = HostText(ftp->Host(), radEgyediFTP->isChecked(), SettingsFile());
    ProcessPendingMessages();
    try {
        if (dbData->RecordCount() > 0)
            SetProgressTotal(ProgressBar, dbData->FieldByName("savesize")->AsLargeInt(), progressUnit);
        ftp->Connect();
        ftp->Quit();
        Report(ReportFlag::Success, "Sikeres!");
    } catch (const std::exception&) {
        ftp->Quit();
        Report(ReportFlag::Error, "Nem sikerült kapcsolatot teremteni az FTP szerverrel! (" + host + ")");
    }
    // As after an upload: clicks made meanwhile are lost on the disabled window.
    ProcessPendingMessages();
}

void TMendoForm::EnableFtpEdits(bool on)
{
    for (QWidget* edit : {static_cast<QWidget*>(edFTPPath), static_cast<QWidget*>(edFTPUser),
                          static_cast<QWidget*>(edFTPPwd), static_cast<QWidget*>(chkPassiveFTP)})
        edit->setEnabled(on);
}

void TMendoForm::radEgyediFTPClick()
{
    EnableFtpEdits(radEgyediFTP->isChecked());
}

void TMendoForm::btnUploadClick()
{
    if (dbData->RecordCount() > 0 && dbData->RecNo() != 0)
        UploadArchive();
}

void TMendoForm::btnCheckFTPClick()
{
    TestFtp();
}

void TMendoForm::IdFTPWorkBegin()
{
    ProgressBar->setValue(0);
}

void TMendoForm::IdFTPWork(std::int64_t done)
{
    ProgressBar->setValue(static_cast<int>(std::min<std::int64_t>(done / progressUnit, ProgressBar->maximum())));
    ProcessPendingMessages();
}

void TMendoForm::IdFTPWorkEnd()
{
    ProgressBar->setValue(ProgressBar->maximum());
}
