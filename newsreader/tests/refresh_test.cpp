// Start-up, schedule and refresh of the news reader against a web server on 127.0.0.1.
#include <QLabel>
#include <QSoundEffect>
#include <QTreeWidget>

#include "newsreader/feed_refresh.h"
#include "newsreader/hirvo_utils.h"
#include "newsreader/main_form.h"
#include "newsreader/program.h"
#include "newsreader/tests/hirvo_fixture.h"
#include "platform/win/install_settings.h"

using namespace hirvo;
using namespace hirvotest;

namespace {

std::vector<std::string> Rows(const TForm1& form)
{
    std::vector<std::string> rows;
    // The text of column 0 of each top-level row, in display order.
    for (int i = 0; i < form.lwFeeds->topLevelItemCount(); ++i)
        rows.push_back(form.lwFeeds->topLevelItem(i)->text(0).toStdString());
    return rows;
}

int SelectedRow(const TForm1& form)
{
    const auto selected = form.lwFeeds->selectedItems();
    // The index of the first selected top-level row, or -1 when nothing is selected.
    return selected.isEmpty() ? -1 : form.lwFeeds->indexOfTopLevelItem(selected.first());
}

std::string Panel(const TForm1& form, int i)
{
    // The index is not checked; the tests use panels 0 to 2.
    return form.statusPanels[size_t(i)]->text().toStdString();
}

// A short silent wave file.
std::string Wave()
{
    // The 800 zero bytes are 400 samples of 16-bit mono sound at 8000 Hz, which is 50 ms of
    // silence.
    std::string data(800, '\0');
    // Writes the low n bytes of v, least significant first, since RIFF fields are little-endian.
    auto le = [](uint32_t v, int n) {
        std::string s;
        for (int i = 0; i < n; ++i)
            s.push_back(char((v >> (8 * i)) & 0xff));
        return s;
    };
    // The RIFF size of 36 + 800 counts everything after the size field: the 4-byte "WAVE", the
    // 24-byte fmt chunk, the 8-byte data header and the 800 data bytes.
    return "RIFF" + le(36 + 800, 4) + "WAVEfmt " + le(16, 4) + le(1, 2) + le(1, 2) + le(8000, 4) + le(16000, 4) +
           le(2, 2) + le(16, 2) + "data" + le(800, 4) + data;
}

}  // namespace

class Refresh : public HirvoFixture {
protected:
    void SetUp() override
    {
        HirvoFixture::SetUp();
        // Every test starts with the list page address pointing at index.html on the fixture
        // server.
        SetSetting("Url", Url("index.html"));
    }
    size_t ListPageRequests() const
    {
        size_t n = 0;
        // Only requests for the list page are counted, so feed downloads do not disturb the
        // result.
        for (const std::string& path : server->Requests())
            n += path == "/index.html";
        return n;
    }
};

// The cases show the rules. Only a single argument that is exactly "/auto" makes a scheduled
// start; "/AUTO", extra arguments or other arguments start normally and always refresh. Under
// /auto, mode 0 always refreshes and mode 4 or an unknown mode never does. Daily, weekly and
// monthly refresh once StartupTime is more than a day, 7 days or 30 days away, in either
// direction, or when StartupTime is missing.
TEST_F(Refresh, TheScheduleDecidesWhetherAScheduledStartRefreshes)
{
    Serve("index.html", ListPage({}));
    struct Case {
        const char* what;
        QStringList arguments;
        std::optional<int> updateMode;
        std::optional<double> startupAgo;  // days before now; none: no StartupTime value
        bool refreshes;
    } cases[] = {
        {"no values", {"/auto"}, {}, {}, true},
        {"at every start", {"/auto"}, 0, 0.0, true},
        {"daily, 23 hours", {"/auto"}, 1, 23 * kHour, false},
        {"daily, 25 hours", {"/auto"}, 1, 25 * kHour, true},
        {"daily, 25 hours ahead", {"/auto"}, 1, -25 * kHour, true},
        {"weekly, 6 days", {"/auto"}, 2, 6.0, false},
        {"weekly, 8 days", {"/auto"}, 2, 8.0, true},
        {"monthly, 30 days", {"/auto"}, 3, 30.0, false},
        {"monthly, 31 days", {"/auto"}, 3, 31.0, true},
        {"daily, no StartupTime", {"/auto"}, 1, {}, true},
        {"weekly, no StartupTime", {"/auto"}, 2, {}, true},
        {"monthly, no StartupTime", {"/auto"}, 3, {}, true},
        {"never", {"/auto"}, 4, {}, false},
        {"unknown mode", {"/auto"}, 7, 400.0, false},
        {"normal start", {}, 4, 0.0, true},
        {"/auto with a second argument", {"/auto", "x"}, 4, 0.0, true},
        {"/AUTO in capitals", {"/AUTO"}, 7, 0.0, true},
        {"another argument", {"/x"}, 4, 0.0, true},
    };
    for (const Case& c : cases) {
        win::Registry registry = Registry();
        // The registry keeps its values between passes, so the three values are cleared before
        // each case writes its own.
        for (const char* name : {"UpdateMode", "StartupMode", "StartupTime"})
            registry.DeleteValue(name);
        if (c.updateMode)
            registry.WriteInteger("UpdateMode", *c.updateMode);
        if (c.startupAgo)
            registry.WriteFloat("StartupTime", now - *c.startupAgo);
        // The server's log grows across passes, so only the requests made by this pass are
        // compared.
        size_t before = ListPageRequests();

        // Construction alone makes the start-up decision and the refresh. Terminated reports a
        // start that ended without refreshing, and ItemView exists only after a refresh.
        TForm1 form(Context(c.arguments));
        EXPECT_EQ(form.Terminated(), !c.refreshes) << c.what;
        EXPECT_EQ(form.ItemView != nullptr, c.refreshes) << c.what;
        EXPECT_EQ(ListPageRequests() - before, c.refreshes ? 1u : 0u) << c.what;
        if (c.refreshes) {
            // A refresh stores its start time as StartupTime; without a refresh the value stays as
            // it was, or stays absent.
            EXPECT_EQ(registry.ReadFloat("StartupTime"), now) << c.what;
            EXPECT_EQ(Panel(form, 2), "Új hírek megjelenítése") << c.what;
        } else if (c.startupAgo) {
            EXPECT_EQ(registry.ReadFloat("StartupTime"), now - *c.startupAgo) << c.what;
        } else {
            EXPECT_FALSE(registry.ValueExists("StartupTime")) << c.what;
        }
    }
}

TEST_F(Refresh, AProgramWithoutConnectionOrNotDueEndsWithoutAWindow)
{
    Serve("index.html", ListPage({}));
    QTimer guard;  // should the program enter its message loop after all
    guard.setSingleShot(true);
    // If a run does enter the message loop, this ends it after ten seconds with 99, instead of
    // hanging the test.
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(10000);

    // With the connection check returning false, the program returns 0 before any request.
    EXPECT_EQ(RunHirvo(Context(), [] { return false; }), 0);
    EXPECT_TRUE(server->Requests().empty());

    Registry().WriteInteger("UpdateMode", 4);
    // A scheduled start that is not due also returns 0 without requests, and leaves no top-level
    // window behind.
    EXPECT_EQ(RunHirvo(Context({"/auto"}), [] { return true; }), 0);
    EXPECT_TRUE(server->Requests().empty());
    EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty());
}

TEST_F(Refresh, CountsNewItemsAgainstTheSeenTimes)
{
    // TDateTime counts days, so the whole part is the date and 0.5 is noon; for example, now =
    // 45000.8 gives 44999.5.
    const TDateTime day = std::floor(now - 1) + 0.5;  // yesterday noon
    Serve("a.xml", Rss("Alpha", {{"a1", "", "", Rfc822(day)}, {"a2", "", "", Rfc822(day - 1)}}));
    Serve("b.xml", Rss("Beta", {{"b1", "", "", Rfc822(day)}}));
    // Gamma has no stored seen time. Its items carry an old date, an older one, no date and an
    // unparsable date.
    Serve("c.xml", Rss("Gamma", {{"c1", "", "", Rfc822(now - 330)},
                                 {"c2", "", "", Rfc822(now - 400)},
                                 {"c3", "", "", std::nullopt},
                                 {"c4", "", "", std::string("not a date")}}));
    Serve("e.xml", Rss("Epsilon", {{"e1", "", "", Rfc822(day)}}));
    // missing.xml is never served, so its download fails while the refresh goes on to c.xml and
    // e.xml.
    Serve("index.html", ListPage({Url("a.xml"), Url("b.xml"), Url("missing.xml"), Url("c.xml"), Url("e.xml")}));
    win::Registry registry = Registry();
    registry.WriteFloat(Url("a.xml"), day);              // exactly at the item: seen
    registry.WriteFloat(Url("b.xml"), day - kMSec);      // one millisecond before it: new
    registry.WriteFloat(Url("e.xml"), day - kMSec / 2);  // within a millisecond of it: seen
    const std::string wave = Path("new.wav");
    WriteFile(wave, Wave());
    SetSetting("Sound", wave);

    TForm1 form(Context());
    // A feed that could not be downloaded shows its URL; every other row shows its title and new
    // count over total.
    EXPECT_EQ(Rows(form), (std::vector<std::string>{"Alpha (0/2)", "Beta (1/1)", Url("missing.xml"), "Gamma (2/4)",
                                                    "Epsilon (0/1)"}));
    // The totals cover readable feeds only: items 2 + 1 + 4 + 1 = 8, and new ones 0 + 1 + 2 + 0 =
    // 3.
    EXPECT_EQ(Panel(form, 0), "Összes hír: 8 db");
    EXPECT_EQ(Panel(form, 1), "Új hír: 3 db");
    // The selection goes to Beta, the first row here with new items, since Alpha has none.
    EXPECT_EQ(SelectedRow(form), 1);
    // With news and a Sound setting, the form holds a QSoundEffect pointing at the wave file.
    auto* sound = form.findChild<QSoundEffect*>();
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->source(), QUrl::fromLocalFile(QString::fromStdString(wave)));
    EXPECT_TRUE(TempFiles().empty());

    // Showing Beta moved its seen time to the start of that refresh; Alpha and Gamma keep theirs.
    EXPECT_EQ(registry.ReadFloat(Url("b.xml")), now);
    EXPECT_EQ(registry.ReadFloat(Url("a.xml")), day);
    // Gamma had no stored seen time and, not yet shown, still has none.
    EXPECT_FALSE(registry.ValueExists(Url("c.xml")));

    // An item without a date is dated when read: new again and again.
    form.lwFeeds->setCurrentItem(form.lwFeeds->topLevelItem(3));
    form.mnuRefreshClick();
    EXPECT_EQ(Rows(form)[3], "Gamma (1/4)");
}

TEST_F(Refresh, WithoutNewsTheFirstRowIsSelectedAndNothingSounds)
{
    Serve("a.xml", Rss("Alpha", {{"a1", "", "", Rfc822(now - 500)}}));
    Serve("b.xml", Rss("Beta", {}));
    Serve("index.html", ListPage({Url("a.xml"), Url("b.xml")}));
    WriteFile(Path("new.wav"), Wave());
    SetSetting("Sound", Path("new.wav"));

    TForm1 form(Context());
    // Beta with no items shows 0/0, and with no new items anywhere the first row is selected.
    EXPECT_EQ(Rows(form), (std::vector<std::string>{"Alpha (0/1)", "Beta (0/0)"}));
    EXPECT_EQ(Panel(form, 1), "Új hír: 0 db");
    EXPECT_EQ(SelectedRow(form), 0);
    // A Sound setting alone creates no sound object when nothing is new.
    EXPECT_EQ(form.findChild<QSoundEffect*>(), nullptr);
}

TEST_F(Refresh, NewsWithoutASoundSettingIsSilent)
{
    Serve("a.xml", Rss("Alpha", {{"a1", "", "", Rfc822(now - 1)}}));
    Serve("index.html", ListPage({Url("a.xml")}));
    TForm1 form(Context());
    EXPECT_EQ(Panel(form, 1), "Új hír: 1 db");
    EXPECT_EQ(form.findChild<QSoundEffect*>(), nullptr);
}

TEST_F(Refresh, AFeedThatCannotBeDownloadedShowsItsAddressAndCountsNothing)
{
    Serve("a.xml", Rss("Alpha", {{"a1", "", "", Rfc822(now - 1)}, {"a2", "", "", Rfc822(now - 2)}}));
    Serve("index.html", ListPage({Url("a.xml")}));
    TForm1 form(Context());
    EXPECT_EQ(Rows(form), std::vector<std::string>{"Alpha (2/2)"});

    // Once the feed is gone, a refresh replaces its row with the URL and both totals drop to zero.
    Unserve("a.xml");
    form.mnuRefreshClick();
    EXPECT_EQ(Rows(form), std::vector<std::string>{Url("a.xml")});
    EXPECT_EQ(Panel(form, 0), "Összes hír: 0 db");
    EXPECT_EQ(Panel(form, 1), "Új hír: 0 db");
    EXPECT_EQ(SelectedRow(form), 0);
    EXPECT_TRUE(TempFiles().empty());
}

TEST_F(Refresh, AListPageWithoutFeedsEmptiesTheListAndKeepsTheView)
{
    Serve("a.xml", Rss("Alpha", {{"a1", "", "", Rfc822(now - 1)}}));
    Serve("index.html", ListPage({Url("a.xml")}));
    TForm1 form(Context());
    const QString shown = form.ItemView->toPlainText();
    ASSERT_TRUE(shown.contains(QStringLiteral("a1")));

    // This page has a link element but no RSS type, so no feed addresses are found.
    Serve("index.html", "<html><link rel=\"stylesheet\" href=\"/s.css\"></html>");
    form.mnuRefreshClick();
    EXPECT_TRUE(Rows(form).empty());
    EXPECT_EQ(Panel(form, 0), "Összes hír: 0 db");
    EXPECT_EQ(Panel(form, 1), "Új hír: 0 db");
    EXPECT_EQ(SelectedRow(form), -1);
    // With no feeds, the selection is cleared but the item view keeps what it last showed.
    EXPECT_EQ(form.ItemView->toPlainText(), shown);
}

TEST_F(Refresh, RelativeFeedAddressesFollowTheConfiguredUrl)
{
    Serve("news/index.html", ListPage({"/rss.xml"}));
    Serve("news/rss.xml", Rss("News", {{"n1", "", "", Rfc822(now - 1)}}));
    SetSetting("Url", Url("news/"));
    {
        TForm1 form(Context());
        EXPECT_EQ(Rows(form), std::vector<std::string>{"News (1/1)"});
    }
    Serve("index.html", ListPage({"/rss.xml"}));
    SetSetting("Url", Url("index.html"));
    TForm1 form(Context());
    // The relative address is joined to the configured URL as text, not resolved against the host.
    // With index.html the feed becomes index.html/rss.xml, which is not served, so its row shows
    // that address.
    EXPECT_EQ(Rows(form), std::vector<std::string>{Url("index.html/rss.xml")});
}

TEST_F(Refresh, TheListPageAddressDefaultsToTheInstallationSetting)
{
    // Without a Url in the settings file, the installation setting kNewsUrlSetting supplies the
    // list page address.
    win::IniFile(settingsFile).DeleteKey("Settings", "Url");
    win::InstallSettings(settingsFile).SetValue(kNewsUrlSetting, Url("index.html"));
    Serve("index.html", ListPage({Url("a.xml")}));
    Serve("a.xml", Rss("Alpha", {}));
    TForm1 form(Context());
    EXPECT_EQ(Rows(form), std::vector<std::string>{"Alpha (0/0)"});
}

TEST_F(Refresh, AFeedThatCannotBeReadEndsTheRefreshWithItsErrorAndLeavesNoFile)
{
    Serve("a.xml", Rss("Alpha", {{"a1", "", "", Rfc822(now - 1)}}));
    Serve("bad.xml", "<?xml version=\"1.0\"?><html><body/></html>");
    Serve("c.xml", Rss("Gamma", {{"c1", "", "", Rfc822(now - 1)}}));
    Serve("index.html", ListPage({Url("a.xml"), Url("bad.xml"), Url("c.xml")}));
    {
        // errors.messages receives the text of each error box shown while errors exists.
        ErrorBoxes errors;
        TForm1 form(Context());
        EXPECT_EQ(errors.messages, std::vector<std::string>{"unkown format: html"});
        EXPECT_FALSE(form.Terminated());
        // The refresh stops at bad.xml: Alpha keeps its row, c.xml is never requested, and no
        // totals, selection or item text follow.
        EXPECT_EQ(Rows(form), std::vector<std::string>{"Alpha (1/1)"});
        // No totals, selection or sound for a refresh that broke off.
        EXPECT_EQ(Panel(form, 0), "");
        EXPECT_EQ(SelectedRow(form), -1);
        EXPECT_EQ(form.ItemView->toPlainText(), "");
        EXPECT_TRUE(TempFiles().empty());
        auto requests = server->Requests();
        EXPECT_EQ(std::count(requests.begin(), requests.end(), "/c.xml"), 0);
    }

    // From the menu the error escapes the handler into the application's error box.
    Serve("index.html", ListPage({Url("a.xml")}));
    TForm1 form(Context());
    ASSERT_EQ(Rows(form), std::vector<std::string>{"Alpha (1/1)"});
    // A truncated RSS document, with its closing tags missing, so reading Alpha now fails.
    Serve("a.xml", "<rss version=\"2.0\"><channel><title>x</title>");
    ErrorBoxes errors;
    // The call is queued and delivered by sendPostedEvents, so the exception leaves the slot
    // through Qt's event handling and reaches the error box rather than the test.
    QMetaObject::invokeMethod(&form, "mnuRefreshClick", Qt::QueuedConnection);
    QCoreApplication::sendPostedEvents(&form);
    ASSERT_EQ(errors.messages.size(), 1u);
    EXPECT_FALSE(errors.messages[0].empty());
    // Alpha is the feed that fails, so no row survives this refresh.
    EXPECT_TRUE(Rows(form).empty());
    EXPECT_TRUE(TempFiles().empty());
}

TEST_F(Refresh, StartupModeOneKeepsTheWindowOnlyWithNews)
{
    win::Registry registry = Registry();
    // Mode 0 makes every /auto start refresh, so only StartupMode decides what happens to the
    // window.
    registry.WriteInteger("UpdateMode", 0);
    registry.WriteInteger("StartupMode", 1);
    Serve("index.html", ListPage({Url("a.xml")}));

    Serve("a.xml", Rss("Alpha", {{"old", "", "", Rfc822(now - 400)}}));
    {
        TForm1 form(Context({"/auto"}));
        EXPECT_EQ(Rows(form), std::vector<std::string>{"Alpha (0/1)"});
        // With StartupMode 1, a scheduled start that finds no news ends after the refresh.
        EXPECT_TRUE(form.Terminated());
    }
    Serve("a.xml", Rss("Alpha", {{"old", "", "", Rfc822(now - 400)}, {"new", "", "", Rfc822(now - 1)}}));
    registry.DeleteValue(Url("a.xml"));  // the first start showed the feed
    {
        TForm1 form(Context({"/auto"}));
        EXPECT_FALSE(form.Terminated());
        // With news, the scheduled start keeps its window and puts it on top.
        EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
    }
    // The normal start keeps its window and does not go topmost.
    TForm1 form(Context());
    EXPECT_FALSE(form.Terminated());
    EXPECT_FALSE(form.windowFlags() & Qt::WindowStaysOnTopHint);
}

TEST_F(Refresh, TheRefreshReturnsOneStatePerFeedUpToOneThatCannotBeRead)
{
    Serve("a.xml", Rss("Alpha", {{"a1", "", "", Rfc822(now - 1)}, {"a2", "", "", Rfc822(now - 400)}}));
    Serve("bad.xml", "<html/>");
    Serve("c.xml", Rss("Gamma", {}));
    Registry().WriteFloat(Url("a.xml"), now - 2);
    const std::vector<std::string> urls = {Url("a.xml"), Url("missing.xml"), Url("bad.xml"), Url("c.xml")};

    // RefreshFeedStates stops at the first feed that cannot be read. It returns states for the
    // feeds before it and keeps that feed's exception in readError.
    RefreshResult result = RefreshFeedStates(urls, Registry(), now, LocalFiles::Refused);
    ASSERT_EQ(result.feeds.size(), 2u);
    const FeedState& a = result.feeds[0];
    EXPECT_EQ(a.url, Url("a.xml"));
    ASSERT_TRUE(a.feed);
    EXPECT_EQ(a.feed->Items().Count(), 2);
    // The seen time is two days ago, so a1, from a day ago, is new and a2, from 400 days ago, is
    // not.
    EXPECT_EQ(a.newCount, 1);
    EXPECT_EQ(a.seenTime, now - 2);
    EXPECT_EQ(a.error, "");
    const FeedState& missing = result.feeds[1];
    EXPECT_FALSE(missing.feed);
    EXPECT_EQ(missing.error, "Error downloading URL: " + Url("missing.xml"));
    // A feed without a stored seen time is given the time twelve months before now.
    EXPECT_EQ(missing.seenTime, IncMonth(now, -12));
    // Only readable feeds count: the totals are 2 items and 1 new one, and the missing feed adds
    // nothing.
    EXPECT_EQ(result.Total(), 2);
    EXPECT_EQ(result.NewTotal(), 1);
    ASSERT_TRUE(result.readError);
    EXPECT_THROW(std::rethrow_exception(result.readError), feeds::ENewsFeedException);
    auto requests = server->Requests();
    EXPECT_EQ(std::count(requests.begin(), requests.end(), "/c.xml"), 0);
    EXPECT_TRUE(TempFiles().empty());
}

TEST_F(Refresh, LocalFeedsOnlyFromALocalListPage)
{
    Serve("local.xml", Rss("Local", {{"l1", "", "", Rfc822(now - 1)}}));
    const std::string local = FileUrl(www + "/local.xml");
    const std::string zero = "file:///dev/zero";
    Serve("index.html", ListPage({local, zero}));
    {
        // A web page may not name files of this machine.
        TForm1 form(Context());
        // From a web list page both file URLs are refused, so their rows show the URLs and the
        // view shows the refusal.
        EXPECT_EQ(Rows(form), (std::vector<std::string>{local, zero}));
        EXPECT_TRUE(form.ItemView->toPlainText().contains(QString::fromStdString(LocalFileRefusedError(local))));
    }
    // A list page read from a file may, and a file without end stops at the limit.
    SetSetting("Url", FileUrl(www + "/index.html"));
    TForm1 form(Context());
    // From a file list page local feeds are allowed. /dev/zero fails at the size limit, and its
    // row shows the URL.
    EXPECT_EQ(Rows(form), (std::vector<std::string>{"Local (1/1)", zero}));
    form.lwFeeds->setCurrentItem(form.lwFeeds->topLevelItem(1));
    EXPECT_TRUE(form.ItemView->toPlainText().contains(QString::fromStdString(TooLargeError(zero))));
    EXPECT_TRUE(TempFiles().empty());
}

TEST_F(Refresh, WithoutAListPageAddressItSaysWhereToSetIt)
{
    win::IniFile(settingsFile).DeleteKey("Settings", "Url");
    TForm1 form(Context());
    ASSERT_EQ(messages.size(), 1u);
    // The message names both the settings file and the Url key, so the user knows where to set the
    // address.
    EXPECT_EQ(messages[0].second.toStdString(), NoListPageAddressError(settingsFile));
    EXPECT_NE(messages[0].second.indexOf(QString::fromStdString(settingsFile)), -1);
    EXPECT_NE(messages[0].second.indexOf(QStringLiteral("Url")), -1);
    messages.clear();
    EXPECT_TRUE(form.Terminated());
    EXPECT_TRUE(Rows(form).empty());
    // The program ends before any request is made.
    EXPECT_TRUE(server->Requests().empty());
}

TEST_F(Refresh, AnUnreachableListPageEndsTheProgramAfterItsErrorBox)
{
    SetSetting("Url", Url("missing.html"));
    {
        TForm1 form(Context());
        ASSERT_EQ(messages.size(), 1u);
        // The error box carries the program's title and the download error for the list page.
        EXPECT_EQ(messages[0].first, QStringLiteral("Varnel Hírolvasó"));
        EXPECT_EQ(messages[0].second.toStdString(), "Error downloading URL: " + Url("missing.html"));
        messages.clear();
        EXPECT_TRUE(form.Terminated());
        EXPECT_TRUE(Rows(form).empty());
        EXPECT_EQ(Panel(form, 0), "Összes hír: 0 db");
    }
    // Even with a connection, RunHirvo returns 0 once the list page fails, after one error box.
    EXPECT_EQ(RunHirvo(Context(), [] { return true; }), 0);
    EXPECT_EQ(messages.size(), 1u);
    messages.clear();

    // Also when the refresh comes from the menu.
    SetSetting("Url", Url("index.html"));
    Serve("index.html", ListPage({}));
    TForm1 form(Context());
    EXPECT_FALSE(form.Terminated());
    Unserve("index.html");
    // If the list page fails during a menu refresh, one error box is shown and the program ends.
    form.mnuRefreshClick();
    EXPECT_EQ(messages.size(), 1u);
    messages.clear();
    EXPECT_TRUE(form.Terminated());
    EXPECT_TRUE(TempFiles().empty());
}
