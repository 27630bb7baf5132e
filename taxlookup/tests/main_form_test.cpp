#include "taxlookup/main_form.h"
#include "platform/win/tests/scoped_env.h"
#include "platform/win/tests/temp_dir.h"
#include "taxlookup/tests/fixture_server.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QStatusBar>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

// Readable failure messages for the texts compared below.
void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

using Fields = QList<QPair<QString, QString>>;

constexpr int kWaitMs = 5 * 60 * 1000;  // only guards against a hang; loopback pages take seconds on a busy machine

// Waits in the event loop itself: the browser's work arrives as a long chain of events, and a wait
// that sleeps between rounds would add its sleep to every link.
bool waitUntil(const std::function<bool()>& done)
{
    QDeadlineTimer deadline(kWaitMs);
    QTimer wake;
    wake.setSingleShot(true);
    wake.start(kWaitMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

class TaxLookupWindow : public ::testing::Test {
protected:
    std::unique_ptr<TMainForm> open(const QStringList& arguments)
    {
        QueryServers servers{server.Address().toStdString(), server.Address().toStdString()};
        auto form = std::make_unique<TMainForm>(arguments, servers);
        loads = 0;
        QObject::connect(form->WebBrowser, &QWebEngineView::loadFinished, [this] { ++loads; });
        return form;
    }

    bool waitLoads(int count)
    {
        return waitUntil([&] { return loads >= count; });
    }

    // Scripts of one page run in the order they were asked for, so this answers after every
    // filling that the last completed document started.
    // The answer goes into a result it shares, since a wait that gives up leaves the script pending.
    QString textFields(TMainForm& form)
    {
        const auto result = std::make_shared<std::optional<QVariant>>();
        form.WebBrowser->page()->runJavaScript(
            "Array.from(document.querySelectorAll('input[type=text]')).map(e => e.value).join('|')",
            QWebEngineScript::ApplicationWorld, [result](const QVariant& value) { *result = value; });
        EXPECT_TRUE(waitUntil([&] { return result->has_value(); }));
        return result->value_or(QVariant()).toString();
    }

    FixtureServer server;
    int loads = 0;  // documents completed in the last window opened
};

TEST_F(TaxLookupWindow, NoArgumentOpensNothing)
{
    auto form = open({});
    EXPECT_EQ(form->windowTitle(), "Adószám ellenorzés");
    EXPECT_EQ(form->size(), QSize(895, 596));
    EXPECT_TRUE(form->WebBrowser->url().isEmpty());
    EXPECT_EQ(form->StatusBar->currentMessage(), "");
}

TEST_F(TaxLookupWindow, ServerNotSet)
{
    for (auto [argument, servers] : {std::pair{"12345678-2-42", QueryServers{"", "http://127.0.0.1:9"}},
                                     std::pair{"DE123", QueryServers{"http://127.0.0.1:9", ""}}}) {
        TMainForm form({argument}, servers);
        EXPECT_TRUE(form.WebBrowser->url().isEmpty()) << argument;
        EXPECT_EQ(form.StatusBar->currentMessage(), "A lekérdező szerver címe nincs beállítva.") << argument;
    }
}

TEST_F(TaxLookupWindow, FillsAndSubmitsOnce)
{
    const QString payload = R"(1"+"2'+'3\4\"5</script><script>document.title='x'</script>";document.title="x";"ő)";
    struct {
        QString argument;
        QString path;
        QString query;
        Fields submitted;
        QString resultFields;  // the result page's text fields: none filled again
    } cases[] = {
        {"12345678-2-42", "/cgi-bin/afaalany/afaalany_lekerdez.php", "", {{"adoszam", "12345678"}}, ""},
        {"12345678-5-42", "/cgi-bin/csoportos/csoportos_adoszam_lekerdez.php", "", {{"csopaz", "12345678"}}, "|"},
        {"12345678-4-42", "/cgi-bin/csoportos/csoportos_adoszam_lekerdez.php", "", {{"adoszam", "12345678"}}, "|"},
        {"1234--5678-3-11", "/cgi-bin/evaalany/evaalany_lekerdez.php", "", {{"adoszam", "12345678"}}, ""},
        {"12345678", "/cgi-bin/egyebszerv/egyeb_lekerdez.php", "", {{"adoszam", "12345678"}}, ""},
        {"XX123", "/cgi-bin/egyebszerv/egyeb_lekerdez.php", "", {{"adoszam", "123"}}, ""},
        {"de123456789",
         "/taxation_customs/vies/lang.do",
         "fromWhichPage=vieshome&selectedLanguage=HU",
         {{"ms", "de"}, {"iso", "de"}, {"vat", "123456789"}},
         "||"},
        {"DE123456789",
         "/taxation_customs/vies/lang.do",
         "fromWhichPage=vieshome&selectedLanguage=HU",
         {{"ms", "DE"}, {"iso", "DE"}, {"vat", "123456789"}},
         "||"},
        {"HU12345678",
         "/taxation_customs/vies/lang.do",
         "fromWhichPage=vieshome&selectedLanguage=HU",
         {{"ms", "HU"}, {"iso", "HU"}, {"vat", "12345678"}},
         "||"},
        // A number that would change or break a script built by pasting it in arrives as it is.
        {"DE" + payload,
         "/taxation_customs/vies/lang.do",
         "fromWhichPage=vieshome&selectedLanguage=HU",
         {{"ms", "DE"}, {"iso", "DE"}, {"vat", payload}},
         "||"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.argument.toStdString());
        qsizetype before = server.Requests().size();
        auto form = open({c.argument, "ignored"});
        // The query page, then the result page of the submit.
        ASSERT_TRUE(waitLoads(2));
        EXPECT_EQ(textFields(*form), c.resultFields);

        QList<FixtureServer::Request> requests = server.Requests().mid(before);
        ASSERT_EQ(requests.size(), 2);
        EXPECT_EQ(requests[0].method, "GET");
        EXPECT_EQ(requests[0].path, c.path);
        EXPECT_EQ(requests[0].query, c.query);
        EXPECT_EQ(requests[1].method, "POST");
        EXPECT_EQ(requests[1].path, c.path);
        EXPECT_EQ(requests[1].form, c.submitted);
        EXPECT_TRUE(waitUntil([&] { return form->StatusBar->currentMessage() == FixtureServer::kResultTitle; }))
            << form->StatusBar->currentMessage().toStdString();
    }
}

TEST_F(TaxLookupWindow, EmptyValueNeverSubmits)
{
    // No digits: the domestic page with nothing to submit.
    auto domestic = open({"abc"});
    ASSERT_TRUE(waitLoads(1));
    EXPECT_EQ(textFields(*domestic), "");
    EXPECT_TRUE(waitUntil([&] { return domestic->StatusBar->currentMessage() == FixtureServer::kQueryTitle; }));

    // A country code alone: the country is filled in, every time the page completes, but never sent.
    auto eu = open({"DE"});
    ASSERT_TRUE(waitLoads(1));
    EXPECT_EQ(textFields(*eu), "DE|DE|");
    eu->WebBrowser->setUrl(eu->WebBrowser->url());
    ASSERT_TRUE(waitLoads(2));
    EXPECT_EQ(textFields(*eu), "DE|DE|");

    EXPECT_TRUE(server.Submissions().isEmpty());
}

TEST_F(TaxLookupWindow, ProgressInStatusBar)
{
    auto form = open({});
    form->WebBrowserProgressChange(50, 200);
    EXPECT_EQ(form->StatusBar->currentMessage(), "25% betöltve...");
    form->WebBrowserProgressChange(-1, 200);
    EXPECT_EQ(form->StatusBar->currentMessage(), "");
}

}  // namespace

int main(int argc, char** argv)
{
    // The browser keeps its runtime files and any profile data in private folders of this run.
    namespace fs = std::filesystem;
    const TempDir temp("taxlookup-gui");
    const fs::path root = temp.path();
    for (const char* dir : {"runtime", "home", "config", "cache", "data"})
        fs::create_directory(root / dir);
    fs::permissions(root / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    const ScopedEnv runtime("XDG_RUNTIME_DIR", root / "runtime");
    const ScopedEnv home("HOME", root / "home");
    const ScopedEnv config("XDG_CONFIG_HOME", root / "config");
    const ScopedEnv cache("XDG_CACHE_HOME", root / "cache");
    const ScopedEnv data("XDG_DATA_HOME", root / "data");

    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
