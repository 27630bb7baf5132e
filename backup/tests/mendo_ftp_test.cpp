// Uploading the current row's archive and the connection test, against a real FTP server.
#include "backup/ftp/ftp_client.h"
#include "backup/ftp/tests/ftp_server.h"
#include "mendo_fixture.h"
#include "platform/win/convert_error.h"
#include "platform/win/install_settings.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QRadioButton>

#include <random>

// Each test gets a local FTP server rooted at `home` with a "mentes" folder, a 300000-byte
// archive, and one grid row pointing at that archive, with the user's own server and its login
// chosen on the form.
class Upload : public MendoFixture {
protected:
    void SetUp() override
    {
        MendoFixture::SetUp();
        home = dir + "/ftp";
        std::filesystem::create_directories(home + "/mentes");
        server = std::make_unique<FtpServer>(home, dir + "/ftp.log", "mendo", "titok");
        archive = dir + "/0000-001-04-001-090307.zip";
        // A fixed seed gives the same bytes every run, so a failed content comparison repeats.
        std::mt19937 random(7);
        std::string bytes(300000, '\0');
        for (char& c : bytes)
            c = static_cast<char>(random());
        std::ofstream(archive, std::ios::binary) << bytes;
        // Gives the row id 1*1000 + 4*100 + 1 = 1401 and a recorded size of 5 (5000 bytes).
        AddRow(1, 4, 1, 5, "m1\\merleg");
        // Without a file on the row, UploadArchive has nothing to send.
        SaveRow(archive);
        TMendoForm& f = Form();
        f.radEgyediFTP->setChecked(true);
        f.edFTPUser->setText("mendo");
        f.edFTPPwd->setText("titok");
    }
    // Sets the file and its size on the first row. An empty name gets size 0 because
    // std::filesystem::file_size would throw on it.
    void SaveRow(const std::string& file)
    {
        TClientDataSet& ds = *Form().dbData;
        ds.First();
        ds.Edit();
        ds.FieldByName("file")->SetAsString(file);
        ds.FieldByName("savesize")
            ->SetAsLargeInt(file.empty() ? 0 : static_cast<std::int64_t>(std::filesystem::file_size(file)));
        ds.Post();
    }
    void Server(const std::string& suffix)
    {
        Form().edFTPPath->setText(QString::fromStdString("127.0.0.1:" + std::to_string(server->Port()) + suffix));
    }
    std::string home, archive;
    std::unique_ptr<FtpServer> server;
};

TEST_F(Upload, PassiveAndActiveIntoAFolder)
{
    for (bool passive : {true, false}) {
        // Both modes write the same name, so the first run's copy is removed first. Otherwise the
        // content check could pass on a stale file.
        std::filesystem::remove(home + "/mentes/" + std::filesystem::path(archive).filename().string());
        Form().chkPassiveFTP->setChecked(passive);
        // The port written after the folder.
        Form().edFTPPath->setText(QString::fromStdString("127.0.0.1/mentes:" + std::to_string(server->Port())));
        Form().UploadArchive();
        EXPECT_EQ(LastReport(), "Sikeres fájl feltöltés! (" + archive + ")") << passive;
        EXPECT_EQ(Read(home + "/mentes/" + std::filesystem::path(archive).filename().string()), Read(archive));
        // A finished upload puts the bar back to 100 and restores the cursor.
        EXPECT_EQ(Form().ProgressBar->maximum(), 100);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
}

TEST_F(Upload, ServerTextForms)
{
    // The forms themselves are the parser's tests; here the window hands them to the client.
    Form().edFTPPath->setText("host/mentes:2121");
    std::string folder;
    // SetupFtp gives the folder written after the host back through `folder`.
    Form().SetupFtp(folder);
    EXPECT_EQ(Form().ftp->Host(), "host");
    EXPECT_EQ(Form().ftp->Port(), 2121);
    EXPECT_EQ(folder, "mentes");
    // A port that is no number: the application's conversion error, no report line, normal cursor.
    Form().edFTPPath->setText("host:abc");
    // The error leaves UploadArchive, yet the cursor and bar are still restored, as the next lines
    // check.
    EXPECT_THROW(Form().UploadArchive(), EConvertError);
    EXPECT_TRUE(ReportLines().empty());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(Form().ProgressBar->maximum(), 100);
}

TEST_F(Upload, FailuresNameTheHost)
{
    Server("");
    // A wrong password fails at login. The report names only the host.
    Form().edFTPPwd->setText("rossz");
    Form().UploadArchive();
    EXPECT_EQ(LastReport(), "Nem sikerült kapcsolódni az FTP szerverhez! (127.0.0.1)");

    Form().edFTPPwd->setText("titok");
    // With a correct login and no file, the log proves the login happened, yet the report is the
    // same connection failure.
    SaveRow("");  // not saved in this run: login happens, the transfer fails
    Form().UploadArchive();
    EXPECT_EQ(LastReport(), "Nem sikerült kapcsolódni az FTP szerverhez! (127.0.0.1)");
    EXPECT_TRUE(server->WaitForLog("USER 'mendo' logged in"));

    // The report is cleared first, so LastReport can only be the line this upload adds.
    lvClear();
    // With no rows there is no current row, and the upload asks for one instead of connecting.
    Form().dbData->EmptyDataSet();
    Form().UploadArchive();
    EXPECT_EQ(LastReport(), "Nincs kiválasztott adatbázis! A feltöltéshez egy adatbázist ki kell választani!");
}

TEST_F(Upload, ServerKilledDuringTheUpload)
{
    // 64 blocks of 1 MiB (64 MiB), so the transfer is still running when the first progress
    // arrives.
    std::string big = dir + "/big.zip";
    {
        std::ofstream out(big, std::ios::binary);
        std::string block(1 << 20, 'x');
        for (int i = 0; i < 64; ++i)
            out << block;
    }
    SaveRow(big);
    Server("");
    bool killed = false;
    // Forwards to IdFTPWork so the bar still moves. It kills the server once, at the first nonzero
    // count.
    Form().ftp->OnWork = [&](std::int64_t done) {
        Form().IdFTPWork(done);
        if (!killed && done > 0) {
            server->Signal(SIGKILL);
            killed = true;
        }
    };
    Form().UploadArchive();
    EXPECT_TRUE(killed);
    EXPECT_EQ(LastReport(), "Nem sikerült kapcsolódni az FTP szerverhez! (127.0.0.1)");
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(Form().ProgressBar->maximum(), 100);
}

TEST_F(Upload, UploadAskedForDuringATransferChangesNothingOfIt)
{
    std::string big = dir + "/big.zip";
    std::filesystem::copy_file(archive, big);
    // Growing the copy to 16 MiB (16777216 bytes) makes the bar's maximum that size, which the
    // test checks below.
    std::filesystem::resize_file(big, 16 << 20);
    SaveRow(big);
    Server("");
    int nested = 0;
    int maximum = 0;
    Form().ftp->OnWork = [&](std::int64_t done) {
        Form().IdFTPWork(done);
        // Only the first progress call makes the nested requests; later calls just count. This
        // stops the nested calls from recursing.
        if (nested++ > 0)
            return;
        maximum = Form().ProgressBar->maximum();
        // The nested upload and connection test must change neither the running client's host and
        // port, nor the bar, nor the report.
        Form().edFTPPath->setText("masik.example:2121");
        Form().UploadArchive();
        Form().TestFtp();
        EXPECT_EQ(Form().ftp->Host(), "127.0.0.1");
        EXPECT_EQ(Form().ftp->Port(), server->Port());
        EXPECT_EQ(Form().ProgressBar->maximum(), maximum);
        EXPECT_TRUE(ReportLines().empty());
    };
    Form().UploadArchive();
    EXPECT_GT(nested, 0);
    EXPECT_EQ(maximum, 16 << 20);
    EXPECT_EQ(ReportLines(), std::vector<std::string>{"Sikeres fájl feltöltés! (" + big + ")"});
    EXPECT_EQ(Read(home + "/big.zip"), Read(big));
}

TEST_F(Upload, ProgressOfAnArchiveOver2GiB)
{
    // The archive's size as the row records it; the bytes sent are reported as if it were that large.
    const std::int64_t size = (5ll << 30) + 7;
    TClientDataSet& ds = *Form().dbData;
    ds.Edit();
    ds.FieldByName("savesize")->SetAsLargeInt(size);
    ds.Post();
    Server("");
    std::vector<std::pair<int, int>> shown;  // value, maximum
    // Ignores the real byte counts and feeds four chosen ones. Only the four from the first call
    // are checked.
    Form().ftp->OnWork = [&](std::int64_t) {
        for (std::int64_t done : {std::int64_t{0}, size / 2, size - (1 << 20), size}) {
            Form().IdFTPWork(done);
            shown.emplace_back(Form().ProgressBar->value(), Form().ProgressBar->maximum());
        }
    };
    Form().UploadArchive();
    ASSERT_GE(shown.size(), 4u);
    // 1 MiB short of 5 GiB is 1 - 1/5120 of it, since 5 GiB / 1 MiB = 5120.
    const double expected[] = {0, 0.5, 1 - (1.0 / 5120), 1};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_GT(shown[i].second, 1 << 30) << i;
        EXPECT_NEAR(static_cast<double>(shown[i].first) / shown[i].second, expected[i], 1e-6) << i;
    }
    EXPECT_EQ(Form().ProgressBar->maximum(), 100);
}

TEST_F(Upload, ConnectionTest)
{
    Server("");
    Form().TestFtp();
    EXPECT_EQ(LastReport(), "Sikeres!");
    // Once the server is stopped, the test reports failure with the host.
    server->Stop();
    Form().TestFtp();
    EXPECT_EQ(LastReport(), "Nem sikerült kapcsolatot teremteni az FTP szerverrel! (127.0.0.1)");
}

TEST_F(Upload, MakersServerFromTheInstallationSettings)
{
    // None set: the line says which setting is missing and where.
    Form().radGyariFTP->setChecked(true);
    Form().UploadArchive();
    EXPECT_EQ(LastReport(), "Nem sikerült kapcsolódni az FTP szerverhez! (nincs megadva az ftphost beállítás a(z) " +
                                settings + " fájl [install] szakaszában)");
    Form().TestFtp();
    EXPECT_EQ(LastReport(),
              "Nem sikerült kapcsolatot teremteni az FTP szerverrel! (nincs megadva az ftphost "
              "beállítás a(z) " +
                  settings + " fájl [install] szakaszában)");
    Form().radEgyediFTP->setChecked(true);
    Form().edFTPPath->clear();
    Form().UploadArchive();
    EXPECT_EQ(LastReport(), "Nem sikerült kapcsolódni az FTP szerverhez! (nincs megadva az ftpurl beállítás a(z) " +
                                settings + " fájl [parameter] szakaszában)");
    Form().radGyariFTP->setChecked(true);

    // Once the host, user and password are written, the client takes them. It uses port 21 and no
    // folder.
    win::InstallSettings install(settings);
    install.SetValue("ftphost", "127.0.0.1");
    install.SetValue("ftpuser", "mendo");
    install.SetSecret("ftppassword", "titok");
    std::string folder;
    Form().SetupFtp(folder);
    EXPECT_EQ(Form().ftp->Host(), "127.0.0.1");
    EXPECT_EQ(Form().ftp->Port(), 21);
    EXPECT_EQ(Form().ftp->Username(), "mendo");
    EXPECT_TRUE(folder.empty());
}
