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
    if (dbData->RecordCount() == 0 || dbData->RecNo() == 0) {
        Report(1, "Nincs kiválasztott adatbázis! A feltöltéshez egy adatbázist ki kell választani!");
        return;
    }
    BusyCursor busy;
    std::string folder;
    SetupFtp(folder);
    ProcessPendingMessages();
    const std::string localFile = dbData->FieldByName("file")->AsString();
    try {
        ProgressBar->setMaximum(std::max(1, dbData->FieldByName("savesize")->AsInteger()));
        std::string remote = localFile.substr(localFile.find_last_of("/\\") + 1);
        if (!folder.empty())
            remote = folder + "/" + remote;
        ftp->Connect();
        ftp->Put(localFile, remote);
        ftp->Quit();
        Report(0, "Sikeres fájl feltöltés! (" + localFile + ")");
    } catch (const std::exception&) {
        ftp->Quit();
        Report(1, "Nem sikerült kapcsolódni az FTP szerverhez! (" + ftp->Host() + ")");
    }
    ProgressBar->setMaximum(100);
}

void TMendoForm::TestFtp()
{
    BusyCursor busy;
    std::string folder;
    SetupFtp(folder);
    ProcessPendingMessages();
    try {
        if (dbData->RecordCount() > 0)
            ProgressBar->setMaximum(std::max(1, dbData->FieldByName("savesize")->AsInteger()));
        ftp->Connect();
        ftp->Quit();
        Report(0, "Sikeres!");
    } catch (const std::exception&) {
        ftp->Quit();
        Report(1, "Nem sikerült kapcsolatot teremteni az FTP szerverrel! (" + ftp->Host() + ")");
    }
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

void TMendoForm::IdFTPWorkBegin(std::int64_t)
{
    ProgressBar->setValue(0);
}

void TMendoForm::IdFTPWork(std::int64_t done)
{
    ProgressBar->setValue(static_cast<int>(std::min<std::int64_t>(done, ProgressBar->maximum())));
    ProcessPendingMessages();
}

void TMendoForm::IdFTPWorkEnd()
{
    ProgressBar->setValue(ProgressBar->maximum());
}
