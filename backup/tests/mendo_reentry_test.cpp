// The check, a save and an upload let waiting events run: while one works, a click on "1.  Betöltés",
// another operation or a close that arrives meanwhile must not run inside it.
#include "backup/ftp/ftp_client.h"
#include "backup/ftp/tests/ftp_server.h"
#include "mendo_fixture.h"
#include "platform/qtui/db_grid.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <functional>
#include <thread>

class Reentry : public MendoFixture {
protected:
    // A window of its own with two marked rows of existing databases.
    void Prepare()
    {
        form.reset();
        std::filesystem::remove(settings);
        std::filesystem::remove_all(dir + "/ment");
        TMendoForm& f = Form();
        f.dbPath = dir + "/db";
        for (const char* folder : {"a", "b"}) {
            std::filesystem::create_directories(f.dbPath + "/" + folder);
            for (const char* name : {"merleg.dbd", "merleg.d1", "merleg.k1"})
                std::ofstream(f.dbPath + "/" + folder + "/" + name) << std::string(3000, 'x');
        }
        AddRow(1, 4, 1, 5, "a\\merleg");
        AddRow(1, 4, 2, 5, "b\\merleg");
        f.checkIds = {1401, 1402};
        f.saveIds = {1401, 1402};
        Refetch();
        std::filesystem::create_directories(dir + "/ment");
        f.edSavePath->setText(QString::fromStdString(dir + "/ment"));
        f.edDbPath->setText(QString::fromStdString(dir + "/nincs"));  // a load would empty the grid
        // The current row's archive, for the upload to a port where nothing listens.
        std::ofstream(dir + "/archive.zip") << "zip";
        f.dbData->First();
        f.dbData->Edit();
        f.dbData->FieldByName("file")->SetAsString(dir + "/archive.zip");
        f.dbData->FieldByName("savesize")->SetAsInteger(3);
        f.dbData->Post();
        f.radEgyediFTP->setChecked(true);
        f.edFTPPath->setText("127.0.0.1:1");
        f.resize(1000, 700);
        f.show();
        QApplication::processEvents();
    }
};

TEST_F(Reentry, LoadOtherOperationsAndCloseWaitWhileOneRuns)
{
    struct Case {
        const char* name;
        std::function<void(TMendoForm&)> start;
        const char* lastLine;  // of the operation itself
    } cases[] = {
        {"check", [](TMendoForm& f) { QTest::mouseClick(f.btnCheck, Qt::LeftButton); },
         "Mind a 2 db adatbázis hibátlan."},
        {"save", [](TMendoForm& f) { QTest::mouseClick(f.btnSave, Qt::LeftButton); }, nullptr},
        {"upload", [](TMendoForm& f) { f.gridMenu->actions().at(2)->trigger(); },
         "Nem sikerült kapcsolódni az FTP szerverhez! (127.0.0.1)"},
    };
    for (const Case& c : cases) {
        Prepare();
        TMendoForm& f = Form();
        struct {
            bool ran = false, busy = false, loadEnabled = true, closedInside = false;
        } during;
        QObject scope;  // the look inside is dropped with `during` should the operation not let it run
        QMetaObject::invokeMethod(
            &scope,
            [&] {
                during.ran = true;
                during.busy = f.Busy();
                during.loadEnabled = f.btnLoad->isEnabled();
                QTest::mouseClick(f.btnLoad, Qt::LeftButton);
                emit f.btnLoad->clicked();  // even a click that gets through is refused
                emit f.btnCheck->clicked();
                f.gridMenu->actions().at(0)->trigger();  // a check of the current row
                f.close();
                during.closedInside = !f.isVisible();
            },
            Qt::QueuedConnection);
        c.start(f);
        ASSERT_TRUE(during.ran) << c.name;
        EXPECT_TRUE(during.busy) << c.name;
        EXPECT_FALSE(during.loadEnabled) << c.name;
        EXPECT_FALSE(during.closedInside) << c.name;  // the close waits for the operation's end
        EXPECT_EQ(f.dbData->RecordCount(), 2) << c.name;
        for (const std::string& line : ReportLines()) {
            EXPECT_EQ(line.find("trazo.ini"), std::string::npos) << c.name << ": " << line;
            EXPECT_NE(line.rfind("Hibás", 0), 0u) << c.name << ": " << line;
        }
        if (c.lastLine) {
            EXPECT_EQ(LastReport(), c.lastLine) << c.name;
        }
        if (std::string(c.name) == "check") {  // two rows checked once each, no nested check
            EXPECT_EQ(ReportLines().size(), 3u);
        }
        if (std::string(c.name) == "save") {
            EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir + "/ment"), {}), 2) << c.name;
        }
        EXPECT_TRUE(f.btnLoad->isEnabled()) << c.name;
        QApplication::processEvents();  // now the close asked for meanwhile happens
        EXPECT_FALSE(f.isVisible()) << c.name;
        EXPECT_NE(Read(settings).find("checkdb=001:04:001,001:04:002"), std::string::npos) << c.name;
    }
}

// The FTP connection test (the FTP page's "Ellenőrzés") lets waiting events run before it connects: a
// click on "3.  Mentés" that waits behind its click is refused, and no save runs inside the test.
TEST_F(Reentry, ConnectionTestRunsAloneLikeTheOtherOperations)
{
    Prepare();
    TMendoForm& f = Form();
    f.PageControl1->setTabVisible(1, true);
    f.PageControl1->setCurrentIndex(1);
    QApplication::processEvents();
    ASSERT_TRUE(f.btnCheckFTP->isVisible());
    // Both clicks wait in the queue, as the user's quick clicks do.
    for (QPushButton* button : {f.btnCheckFTP, f.btnSave}) {
        const QPointF at = button->rect().center();
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
            QCoreApplication::postEvent(
                button,
                new QMouseEvent(type, at, button->mapToGlobal(at), Qt::LeftButton,
                                type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier));
    }
    QApplication::processEvents();
    EXPECT_EQ(ReportLines(),
              std::vector<std::string>({"Nem sikerült kapcsolatot teremteni az FTP szerverrel! (127.0.0.1)"}));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir + "/ment"), {}), 0);
    EXPECT_TRUE(f.btnSave->isEnabled());
    EXPECT_TRUE(f.btnCheckFTP->isEnabled());
}

// A server that takes the connection and never greets keeps the upload and the connection test
// waiting with no event let through. A click on "3.  Mentés" made meanwhile waits in the queue; it is
// lost on the disabled window, as during a save or the check, and no save runs once the wait ends.
TEST_F(Reentry, ClickDuringAStalledServerIsLost)
{
    struct Case {
        const char* name;
        std::function<void(TMendoForm&)> start;
        const char* line;
    } cases[] = {
        {"upload", [](TMendoForm& f) { f.gridMenu->actions().at(2)->trigger(); },
         "Nem sikerült kapcsolódni az FTP szerverhez! (127.0.0.1)"},
        {"connection test", [](TMendoForm& f) { QTest::mouseClick(f.btnCheckFTP, Qt::LeftButton); },
         "Nem sikerült kapcsolatot teremteni az FTP szerverrel! (127.0.0.1)"},
    };
    for (const Case& c : cases) {
        Prepare();
        TMendoForm& f = Form();
        f.PageControl1->setTabVisible(1, true);
        f.PageControl1->setCurrentIndex(1);
        QApplication::processEvents();

        const SilentListener silent;
        const int listener = silent.Fd();
        f.edFTPPath->setText(QString("127.0.0.1:%1").arg(silent.Port()));
        FtpTimeouts timeouts = f.ftp->Timeouts();
        timeouts.connectSeconds = 1;
        timeouts.responseSeconds = 1;
        f.ftp->SetTimeouts(timeouts);

        bool clicked = false;
        std::thread server([&] {
            pollfd waiting{listener, POLLIN, 0};
            if (::poll(&waiting, 1, 10000) != 1)
                return;
            const int peer = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            // The window's thread waits for the greeting now.
            QMetaObject::invokeMethod(
                &f, [&f] { QTest::mouseClick(f.btnSave, Qt::LeftButton); }, Qt::QueuedConnection);
            clicked = true;
            // Silent until the client gives up and closes.
            pollfd closing{peer, POLLIN, 0};
            ::poll(&closing, 1, 10000);
            ::close(peer);
        });
        c.start(f);
        server.join();
        ASSERT_TRUE(clicked) << c.name;
        QApplication::processEvents();
        EXPECT_EQ(ReportLines(), std::vector<std::string>({c.line})) << c.name;
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir + "/ment"), {}), 0) << c.name;
        EXPECT_TRUE(f.btnSave->isEnabled()) << c.name;
    }
}
