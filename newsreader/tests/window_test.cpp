// The main window, its item view, the settings dialog and the about box, offscreen.
#include <QActionGroup>
#include <QDesktopServices>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QStyle>
#include <QTest>
#include <QTextBlock>
#include <QTextList>
#include <QTimer>
#include <QTreeWidget>

#include "newsreader/about_box.h"
#include "newsreader/main_form.h"
#include "newsreader/setup_form.h"
#include "newsreader/tests/hirvo_fixture.h"

#include <memory>

using namespace hirvotest;

namespace {

// Gives one string per paragraph of the view's document, in document order. An empty paragraph
// yields an empty string, so the tests check the paragraph layout as well as the text.
std::vector<std::string> Lines(const TRichEditURL& view)
{
    std::vector<std::string> lines;
    for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next())
        lines.push_back(block.text().toStdString());
    return lines;
}

// Counts paragraphs from 0 in the same order as Lines, so an index into Lines' result picks the
// same block here.
QTextBlock Line(const TRichEditURL& view, int i)
{
    return view.document()->findBlockByNumber(i);
}

// Only a disc-style list counts as a bullet. A block that is in no list, or in a list of another
// style, gives false.
bool Bulleted(const QTextBlock& block)
{
    return block.textList() && block.textList()->format().style() == QTextListFormat::ListDisc;
}

// The format of a line's text (of its paragraph mark for an empty line).
QTextCharFormat Format(const QTextBlock& block)
{
    // A block with no fragments has begin().atEnd() true, so its own char format is used.
    // Otherwise only the first fragment's format is returned, which means the tests check how each
    // line starts.
    return block.begin().atEnd() ? block.charFormat() : block.begin().fragment().charFormat();
}

// Tells a missing value (nullopt) apart from a stored one. This lets the tests check that a
// cancelled dialog leaves an absent value absent instead of writing a default.
std::optional<int> StoredInteger(const win::Registry& registry, const char* name)
{
    if (!registry.ValueExists(name))
        return std::nullopt;
    return registry.ReadInteger(name);
}

// Records what the desktop is asked to open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // Routes every URL of these three schemes given to QDesktopServices to the slot named "open"
    // on this object, so clicks record addresses instead of launching anything. The slot is found
    // by name through moc, hence Q_OBJECT and the moc include at the end of the file.
    UrlCatcher()
    {
        for (const char* scheme : {"http", "https", "mailto"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
    }
    // The handlers are process-wide. They are removed here so that no later test calls into a
    // destroyed catcher.
    ~UrlCatcher() override
    {
        for (const char* scheme : {"http", "https", "mailto"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    // Holds the URLs in the order they were opened. Tests clear it before each click, so it only
    // shows what that click did.
    std::vector<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened.push_back(url); }
};

// Answers the next modal dialog with `answer` once it is up, as long as the returned timer lives: held
// beside what `answer` writes, it goes with it, also when no dialog came.
[[nodiscard]] std::unique_ptr<QTimer> WhenModal(std::function<void(QWidget*)> answer)
{
    // The menu actions open their dialogs modally and block the caller until closed. A timer keeps
    // firing inside the dialog's own event loop, so it can find the dialog and answer it.
    auto poll = std::make_unique<QTimer>();
    // Captures the raw timer pointer. The connection lives as long as the timer, so the lambda
    // never outlives what it points to.
    QObject::connect(poll.get(), &QTimer::timeout, [poll = poll.get(), answer] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            // Stopping before answering makes the answer run once, even if answering opens another
            // modal widget.
            poll->stop();
            answer(modal);
        }
    });
    // Checks every 10 ms until a modal widget is active.
    poll->start(10);
    // Ownership goes to the caller, whose variable decides how long the timer polls. A discarded
    // result would destroy the timer at once, leave the dialog unanswered and the trigger blocked,
    // hence [[nodiscard]].
    return poll;
}

}  // namespace

class Window : public HirvoFixture {
protected:
    // Points the form at the served list page, so each TForm1 built in these tests loads the feeds
    // listed by ListPage.
    void SetUp() override
    {
        HirvoFixture::SetUp();
        SetSetting("Url", Url("index.html"));
        // TDateTime counts days as a double. floor(now) is today's midnight, and adding 0.5 gives
        // noon, so an item dated noon minus whole days shows 12:00:00.
        noon = std::floor(now) + 0.5;
    }
    // Noon of the current day, set fresh for each test by SetUp.
    TDateTime noon = 0;
};

TEST_F(Window, AFeedShowsItsNewItemsOrAllOfThem)
{
    std::vector<Item> items;
    // Ages 1, 2 and 3 are newer than the seen time of 10 days ago, while 20 and 30 are older. That
    // gives three new items out of five, the "(3/5)" checked below.
    const double ages[] = {1, 20, 2, 30, 3};  // days before today noon; seen 10 days ago
    for (int i = 0; i < 5; ++i)
        items.push_back({"  Cím " + std::to_string(i) + " ", "\tLeírás " + std::to_string(i),
                         " http://example.com/" + std::to_string(i), Rfc822(noon - ages[i])});
    // A date at exact midnight is shown without a time, unlike the others, which all fall at noon.
    items[3].pubDate = Rfc822(std::floor(now) - 30);  // midnight: the date alone
    Serve("a.xml", Rss("Alpha", items));
    Serve("index.html", ListPage({Url("a.xml")}));
    // The seen time is stored per feed URL; items newer than it count as new.
    Registry().WriteFloat(Url("a.xml"), now - 10);

    TForm1 form(Context());
    ASSERT_EQ(form.lwFeeds->topLevelItem(0)->text(0), QStringLiteral("Alpha (3/5)"));
    const TRichEditURL& view = *form.ItemView;
    // Each shown item takes five paragraphs: title, description, link, date and an empty line.
    // Item k therefore starts at paragraph 5k.
    auto check = [&](std::vector<int> shown) {
        std::vector<std::string> lines = Lines(view);
        // ASSERT inside the lambda only leaves the lambda, so a size mismatch skips the per-line
        // checks of that call.
        ASSERT_EQ(lines.size(), shown.size() * 5);
        for (size_t k = 0; k < shown.size(); ++k) {
            int i = shown[k];
            int first = int(k) * 5;
            EXPECT_EQ(lines[size_t(first)], "Cím " + std::to_string(i));
            EXPECT_EQ(lines[size_t(first) + 1], "Leírás " + std::to_string(i));
            EXPECT_EQ(lines[size_t(first) + 2], "http://example.com/" + std::to_string(i));
            TDateTime date = i == 3 ? std::floor(now) - 30 : noon - ages[i];
            // Day 0 of TDateTime is 30 Dec 1899, so the whole days of the date are added to it.
            // For example, floor(date) = 2 gives 1 Jan 1900, formatted in the system locale's
            // short form.
            QString day =
                QLocale::system().toString(QDate(1899, 12, 30).addDays(qint64(std::floor(date))), QLocale::ShortFormat);
            if (i == 3)
                EXPECT_EQ(QString::fromStdString(lines[size_t(first) + 3]), day);
            else
                EXPECT_TRUE(
                    QString::fromStdString(lines[size_t(first) + 3]).startsWith(day + QStringLiteral(" 12:00:00")))
                    << lines[size_t(first) + 3];
            EXPECT_EQ(lines[size_t(first) + 4], "");
            // Only the title paragraph of each item carries a bullet; the other four lines do not.
            EXPECT_TRUE(Bulleted(Line(view, first)));
            for (int j = 1; j < 5; ++j)
                EXPECT_FALSE(Bulleted(Line(view, first + j))) << j;
            QTextCharFormat title = Format(Line(view, first)), description = Format(Line(view, first + 1));
            EXPECT_EQ(title.fontWeight(), QFont::Bold);
            EXPECT_EQ(title.fontPointSize(), 10);
            EXPECT_EQ(title.foreground().color(), QColor(Qt::black));
            EXPECT_EQ(description.fontWeight(), QFont::Normal);
            EXPECT_EQ(description.fontPointSize(), 10);
        }
    };
    check({0, 2, 4});
    // Showing the feed stores the refresh time as its new seen time.
    EXPECT_EQ(Registry().ReadFloat(Url("a.xml")), now);

    // The view switch changes both exclusive menu marks and the text of the third status panel,
    // and shows all five items in feed order.
    form.mnuAllItemsClick();
    EXPECT_TRUE(form.mnuAllItems->isChecked());
    EXPECT_FALSE(form.mnuNewItems->isChecked());
    EXPECT_EQ(form.statusPanels[2]->text(), QStringLiteral("Összes hír megjelenítése"));
    check({0, 1, 2, 3, 4});

    // The counts and the view keep comparing against the seen time of the refresh.
    form.mnuNewItemsClick();
    EXPECT_TRUE(form.mnuNewItems->isChecked());
    EXPECT_EQ(form.statusPanels[2]->text(), QStringLiteral("Új hírek megjelenítése"));
    // Were the stored value (now) used, no item would count as new. The three items still shown
    // prove the earlier seen time is kept.
    check({0, 2, 4});
}

TEST_F(Window, AFeedWithNothingToShowSaysSo)
{
    // Neither feed has a stored seen time. Items 400 and 500 days old still count as not new, so
    // the first feed shows only the placeholder line.
    Serve("old.xml", Rss("Old", {{"o1", "", "", Rfc822(now - 400)}, {"o2", "", "", Rfc822(now - 500)}}));
    Serve("empty.xml", Rss("Empty", {}));
    Serve("index.html", ListPage({Url("old.xml"), Url("empty.xml")}));

    TForm1 form(Context());
    const TRichEditURL& view = *form.ItemView;
    // A single paragraph, grey, bold, 10 pt, stands for a feed with nothing to show.
    EXPECT_EQ(Lines(view), std::vector<std::string>{"Nincs megjeleníthető elem."});
    QTextCharFormat format = Format(Line(view, 0));
    EXPECT_EQ(format.foreground().color(), QColor(128, 128, 128));
    EXPECT_EQ(format.fontWeight(), QFont::Bold);
    EXPECT_EQ(format.fontPointSize(), 10);
    // The shown feed gets a seen time even though nothing in it was new.
    EXPECT_EQ(Registry().ReadFloat(Url("old.xml")), now);

    // Selecting the second row shows the feed with no items at all.
    form.lwFeeds->setCurrentItem(form.lwFeeds->topLevelItem(1));
    EXPECT_EQ(Lines(view), std::vector<std::string>{"Nincs megjeleníthető elem."});
    // Viewing the empty feed writes no seen time for it, unlike the feed with only old items.
    EXPECT_FALSE(Registry().ValueExists(Url("empty.xml")));
}

TEST_F(Window, AFailedFeedShowsTheHintsAndItsError)
{
    // gone.xml is never served, so its download fails.
    Serve("index.html", ListPage({Url("gone.xml")}));
    TForm1 form(Context());
    const TRichEditURL& view = *form.ItemView;
    const std::string url = Url("gone.xml");
    // The feed's URL appears twice: in the first line and in the error message at the end.
    EXPECT_EQ(Lines(view), (std::vector<std::string>{
                               "A kiválasztott hírcsatorna (" + url + ") jelenleg nem elérhető.",
                               "",
                               "Lehetséges megoldások:",
                               "",
                               "Ellenőrizze a beállított hírcsatornák címeit.",
                               "Ellenőrizze a számítógép hálózati kapcsolatát.",
                               "Ha a számítógépet tűzfal védi, ellenőrizze hogy a Varnel Hírolvasó számára "
                               "engedélyezett-e a hozzáférés.",
                               "Próbálja meg később.",
                               "",
                               "Hibaüzenet:",
                               "",
                               "Error downloading URL: " + url,
                           }));
    struct Expect {
        int line;
        QColor colour;
        bool bold;
        bool bullet;
    } expects[] = {
        {0, Qt::red, true, false},
        {1, Qt::red, false, false},
        {2, Qt::black, true, false},
        {3, Qt::red, false, false},
        {4, Qt::black, true, true},
        {7, Qt::black, true, true},
        {8, Qt::black, true, false},
        {9, QColor(128, 128, 128), true, false},
        {11, QColor(128, 128, 128), true, false},
    };
    for (const Expect& e : expects) {
        QTextCharFormat format = Format(Line(view, e.line));
        EXPECT_EQ(format.foreground().color(), e.colour) << e.line;
        EXPECT_EQ(format.fontWeight() == QFont::Bold, e.bold) << e.line;
        EXPECT_EQ(format.fontPointSize(), 10) << e.line;
        EXPECT_EQ(Bulleted(Line(view, e.line)), e.bullet) << e.line;
    }
    // A failed feed gets no seen time stored.
    EXPECT_FALSE(Registry().ValueExists(url));
}

TEST_F(Window, SwitchingTheViewWithoutASelectedRowOnlyMovesTheMarks)
{
    Serve("a.xml", Rss("Alpha", {{"new", "", "", Rfc822(now - 1)}, {"old", "", "", Rfc822(now - 400)}}));
    Serve("index.html", ListPage({Url("a.xml")}));
    TForm1 form(Context());
    // With no selected row there is no feed to redraw. Toggling the view mode must therefore
    // change only the check marks and the status text.
    form.lwFeeds->clearSelection();
    const QString shown = form.ItemView->toPlainText();
    form.mnuAllItemsClick();
    EXPECT_TRUE(form.mnuAllItems->isChecked());
    EXPECT_EQ(form.statusPanels[2]->text(), QStringLiteral("Összes hír megjelenítése"));
    EXPECT_EQ(form.ItemView->toPlainText(), shown);
    form.mnuNewItemsClick();
    EXPECT_TRUE(form.mnuNewItems->isChecked());
    EXPECT_EQ(form.statusPanels[2]->text(), QStringLiteral("Új hírek megjelenítése"));
    EXPECT_EQ(form.ItemView->toPlainText(), shown);
}

TEST_F(Window, FeedTextIsShownAsText)
{
    // The titles, descriptions and link hold markup, an entity and a percent sign. All must appear
    // literally in both the list row and the view.
    Serve("a.xml",
          Rss("<b>Alpha</b> 50%2", {{"<b>Bold</b> <img src=\"x.png\">", "<a href=\"http://evil/\">link</a> &amp;",
                                     "http://example.com/?a=1&b=2", Rfc822(now - 1)}}));
    Serve("index.html", ListPage({Url("a.xml")}));
    TForm1 form(Context());
    EXPECT_EQ(form.lwFeeds->topLevelItem(0)->text(0), QStringLiteral("<b>Alpha</b> 50%2 (1/1)"));
    std::vector<std::string> lines = Lines(*form.ItemView);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "<b>Bold</b> <img src=\"x.png\">");
    EXPECT_EQ(lines[1], "<a href=\"http://evil/\">link</a> &amp;");
    EXPECT_EQ(lines[2], "http://example.com/?a=1&b=2");
    // No image element reaches the document's HTML, so the markup was inserted as text and never
    // parsed.
    EXPECT_FALSE(form.ItemView->toHtml().contains(QStringLiteral("<img")));
}

TEST_F(Window, ALeftClickOnAnAddressOpensExactlyThatAddress)
{
    Serve("a.xml", Rss("Alpha", {{"Hír", "Részletek: https://example.com/news/item?id=1&x=2, vagy www.example.org/a.",
                                  "mailto:info@example.com", Rfc822(now - 1)}}));
    Serve("index.html", ListPage({Url("a.xml")}));
    TForm1 form(Context());
    // Cursor rectangles and mouse clicks need a laid-out, exposed viewport, hence show and wait.
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    TRichEditURL& view = *form.ItemView;
    UrlCatcher catcher;

    auto pointOf = [&](const QString& text, int offset) {
        QTextCursor found = view.document()->find(text);
        EXPECT_FALSE(found.isNull()) << text.toStdString();
        QTextCursor at(view.document());
        at.setPosition(found.selectionStart() + offset);
        return view.cursorRect(at).center() + QPoint(2, 0);
    };
    // Clears the record first, so each click returns only what it opened.
    auto click = [&](Qt::MouseButton button, QPoint point) {
        catcher.opened.clear();
        QTest::mouseClick(view.viewport(), button, {}, point);
        return catcher.opened;
    };

    // A right click on an address and a left click on a plain word open nothing.
    EXPECT_TRUE(click(Qt::RightButton, pointOf(QStringLiteral("https://example.com"), 8)).empty());
    EXPECT_TRUE(click(Qt::LeftButton, pointOf(QStringLiteral("Részletek"), 3)).empty());

    // The address opened stops before the following comma and keeps its full query.
    auto opened = click(Qt::LeftButton, pointOf(QStringLiteral("https://example.com"), 8));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].toString(), QStringLiteral("https://example.com/news/item?id=1&x=2"));
    // A left click on an address also selects exactly that address in the view.
    EXPECT_EQ(view.textCursor().selectedText(), QStringLiteral("https://example.com/news/item?id=1&x=2"));

    // An address written without a scheme opens with http added, and the sentence's closing period
    // is left out.
    opened = click(Qt::LeftButton, pointOf(QStringLiteral("www.example.org"), 4));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].toString(), QStringLiteral("http://www.example.org/a"));

    // Offset 10 lands inside the mail address held in the item's link field.
    opened = click(Qt::LeftButton, pointOf(QStringLiteral("mailto:"), 10));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].toString(), QStringLiteral("mailto:info@example.com"));
}

TEST_F(Window, TheWindowAsDesigned)
{
    Serve("index.html", ListPage({}));
    TForm1 form(Context());
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Varnel Hírolvasó"));
    EXPECT_EQ(form.width(), 771);
    // The menu bar's height depends on the style and font, so it is subtracted to compare the
    // designed client height.
    EXPECT_EQ(form.height() - form.mainMenu->height(), 461);
    EXPECT_EQ(form.font().pointSize(), 8);
    EXPECT_EQ(form.lwFeeds->width(), 193);
    EXPECT_EQ(form.lwFeeds->headerItem()->text(0), QStringLiteral("Hírcsatornák"));
    EXPECT_EQ(form.lwFeeds->columnCount(), 1);
    EXPECT_EQ(form.lwFeeds->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(form.splitter->widget(0), form.lwFeeds);
    EXPECT_EQ(form.splitter->widget(1), form.ItemView);
    EXPECT_TRUE(form.ItemView->isReadOnly());
    // Each status panel is 150 px wide with centred text.
    for (QLabel* panel : form.statusPanels) {
        EXPECT_EQ(panel->width(), 150);
        EXPECT_EQ(panel->alignment(), Qt::AlignCenter);
    }

    // The action, its expected caption and its shortcut. An empty QKeySequence means the action
    // has none.
    struct Entry {
        QAction* action;
        const char* text;
        QKeySequence shortcut;
    } entries[] = {
        {form.mnuRefresh, "Hírcsatornák frissítése", QKeySequence(QStringLiteral("Ctrl+R"))},
        {form.mnuExit, "Kilépés", QKeySequence(QStringLiteral("Alt+X"))},
        {form.mnuNewItems, "Új hírek megjelenítése", QKeySequence(QStringLiteral("Ctrl+N"))},
        {form.mnuAllItems, "Összes hír megjelenítése", QKeySequence(QStringLiteral("Ctrl+A"))},
        {form.mnuSetup, "Beállítások...", QKeySequence()},
        {form.mnuAbout, "Névjegy...", QKeySequence()},
    };
    for (const Entry& e : entries) {
        EXPECT_EQ(e.action->text(), QString::fromUtf8(e.text));
        EXPECT_EQ(e.action->shortcut(), e.shortcut) << e.text;
    }
    QStringList menus;
    for (QAction* menu : form.mainMenu->actions())
        menus << menu->text();
    // The top-level menu captions, in menu-bar order.
    EXPECT_EQ(menus, (QStringList{"Fájl", "Nézet", "Eszközök", "Súgó"}));
    EXPECT_TRUE(form.N1->isSeparator());
    // The file menu holds refresh, the separator and exit, in that order.
    EXPECT_EQ(form.mnuFile->actions(), (QList<QAction*>{form.mnuRefresh, form.N1, form.mnuExit}));
    // Asserted first so that the group comparisons below never dereference a null group.
    ASSERT_NE(form.mnuNewItems->actionGroup(), nullptr);
    EXPECT_EQ(form.mnuNewItems->actionGroup(), form.mnuAllItems->actionGroup());
    // An exclusive group checks only one of the two view actions at a time.
    EXPECT_TRUE(form.mnuNewItems->actionGroup()->isExclusive());

    // The menu's shortcuts win over the item view's keys.
    form.activateWindow();
    // In the view, Ctrl+A would otherwise select all text. Because the check mark moves, the menu
    // shortcut took the key first.
    form.ItemView->setFocus();
    QTest::keyClick(form.ItemView, Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(form.mnuAllItems->isChecked());
    QTest::keyClick(form.ItemView, Qt::Key_N, Qt::ControlModifier);
    EXPECT_TRUE(form.mnuNewItems->isChecked());

    // Exit only hides the form; it is a stack object and is destroyed at the end of the test.
    form.mnuExit->trigger();
    EXPECT_FALSE(form.isVisible());
}

TEST_F(Window, EachMenuUseMakesAFreshDialogOwnedByTheWindowAndFreesIt)
{
    Serve("index.html", ListPage({}));
    TForm1 form(Context());
    // Modes 2 and 3 map to the weekly and monthly buttons, matching the button order used by the
    // settings test's table.
    for (int mode : {2, 3}) {
        // A fresh dialog shows what the registry holds now.
        Registry().WriteInteger("UpdateMode", mode);
        bool shown = false;
        // The returned timer must be kept in this variable until trigger returns. trigger blocks
        // until the dialog is closed.
        const auto answerSetup = WhenModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<TForm2*>(modal);
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->parentWidget(), &form);
            EXPECT_TRUE((mode == 2 ? dialog->rbWeekly : dialog->rbMonthly)->isChecked());
            shown = true;
            // The dialog is rejected, so it writes nothing. The final check finds the last value
            // written by the test itself.
            dialog->reject();
        });
        form.mnuSetup->trigger();
        EXPECT_TRUE(shown);
        const auto answerAbout = WhenModal([&](QWidget* modal) {
            EXPECT_NE(qobject_cast<TAboutBox*>(modal), nullptr);
            EXPECT_EQ(modal->parentWidget(), &form);
            // The about box is accepted through its QDialog base.
            static_cast<QDialog*>(modal)->accept();
        });
        form.mnuAbout->trigger();
        // Both dialogs are closed by now, and none remains a child of the form, so each menu use
        // freed its dialog.
        EXPECT_TRUE(form.findChildren<QDialog*>().isEmpty());
    }
    EXPECT_EQ(Registry().ReadInteger("UpdateMode"), 3);
}

class Settings : public HirvoFixture {};

TEST_F(Settings, TheDialogAsDesigned)
{
    // The dialog has no parent, so the unique_ptr is its only owner.
    std::unique_ptr<TForm2> dialog(TForm2::CreateSettingsDialog(nullptr));
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Varnel Hírolvasó - Beállítások"));
    // The places as designed, in a font small enough for them (a wider one grows them all).
    dialog->setFont(QFont(QStringLiteral("DejaVu Sans"), 6));
    EXPECT_EQ(dialog->size(), QSize(346, 159));
    EXPECT_EQ(dialog->GroupBox1->title(), QStringLiteral("Új hírek keresése"));
    EXPECT_EQ(dialog->GroupBox1->geometry(), QRect(8, 8, 162, 146));
    EXPECT_EQ(dialog->GroupBox2->title(), QStringLiteral("Hírolvasó megjelenítése"));
    EXPECT_EQ(dialog->GroupBox2->geometry(), QRect(176, 8, 161, 115));
    // A radio button's expected caption, parent and geometry in parent coordinates. rbUpdate and
    // rbNew belong to the dialog itself, not to GroupBox2, so their rectangles are in dialog
    // coordinates.
    struct Radio {
        QRadioButton* button;
        const char* caption;
        QWidget* parent;
        QRect place;
    } radios[] = {
        {dialog->rbAlways, "Minden indításkor", dialog->GroupBox1, {16, 24, 113, 17}},
        {dialog->rbDaily, "Naponta", dialog->GroupBox1, {16, 47, 113, 17}},
        {dialog->rbWeekly, "Hetente", dialog->GroupBox1, {16, 70, 113, 17}},
        {dialog->rbMonthly, "Havonta", dialog->GroupBox1, {16, 93, 113, 17}},
        {dialog->rbNever, "Soha", dialog->GroupBox1, {16, 116, 113, 17}},
        {dialog->rbUpdate, "Hírek keresésekor", dialog.get(), {192, 32, 129, 17}},
        {dialog->rbNew, "Csak ha van új hír", dialog.get(), {192, 55, 113, 17}},
    };
    for (const Radio& r : radios) {
        EXPECT_EQ(r.button->text(), QString::fromUtf8(r.caption));
        EXPECT_EQ(r.button->parentWidget(), r.parent) << r.caption;
        EXPECT_EQ(r.button->geometry(), r.place) << r.caption;
    }
    EXPECT_EQ(dialog->btnOK->text(), QStringLiteral("OK"));
    EXPECT_EQ(dialog->btnOK->geometry(), QRect(181, 129, 75, 25));
    EXPECT_EQ(dialog->btnCancel->text(), QStringLiteral("Mégse"));
    EXPECT_EQ(dialog->btnCancel->geometry(), QRect(262, 129, 75, 25));

    // Two radio groups: a choice in one leaves the other's alone.
    dialog->rbMonthly->click();
    dialog->rbNew->click();
    EXPECT_TRUE(dialog->rbMonthly->isChecked());
    EXPECT_TRUE(dialog->rbNew->isChecked());
    EXPECT_FALSE(dialog->rbUpdate->isChecked());
    EXPECT_FALSE(dialog->rbAlways->isChecked());
}

TEST_F(Settings, EveryTextShowsWholeInTheFontInUse)
{
    std::unique_ptr<TForm2> dialog(TForm2::CreateSettingsDialog(nullptr));
    // The dialog's own font first, then two larger ones, to prove the layout grows with the font.
    const QFont fonts[] = {dialog->font(), QFont(QStringLiteral("DejaVu Sans"), 12),
                           QFont(QStringLiteral("DejaVu Serif"), 16, QFont::Bold)};
    QRadioButton* radios[] = {dialog->rbAlways, dialog->rbDaily,  dialog->rbWeekly, dialog->rbMonthly,
                              dialog->rbNever,  dialog->rbUpdate, dialog->rbNew};
    for (const QFont& font : fonts) {
        dialog->setFont(font);
        const QString what = font.toString();
        const QFontMetrics metrics(font);
        for (QRadioButton* radio : radios) {
            const QStyle* style = radio->style();
            // The room a radio needs is its indicator, the spacing after it and the caption's
            // advance in this font.
            const int needed = style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, radio) +
                               style->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, radio) +
                               metrics.horizontalAdvance(radio->text());
            EXPECT_LE(needed, radio->width()) << radio->text().toStdString() << " " << what.toStdString();
            EXPECT_LE(metrics.height(), radio->height()) << radio->text().toStdString() << " " << what.toStdString();
            // Every control must lie inside its parent at every font size.
            EXPECT_TRUE(radio->parentWidget()->rect().contains(radio->geometry())) << radio->text().toStdString();
        }
        for (QGroupBox* group : {dialog->GroupBox1, dialog->GroupBox2}) {
            EXPECT_LE(metrics.horizontalAdvance(group->title()), group->width()) << what.toStdString();
            EXPECT_TRUE(dialog->rect().contains(group->geometry())) << what.toStdString();
        }
        for (QPushButton* button : {dialog->btnOK, dialog->btnCancel}) {
            EXPECT_LE(metrics.horizontalAdvance(button->text()), button->width()) << what.toStdString();
            EXPECT_LE(metrics.height(), button->height()) << what.toStdString();
            EXPECT_TRUE(dialog->rect().contains(button->geometry())) << what.toStdString();
        }
        // The layout keeps its order: the second pair on the second frame, no control over another.
        for (QRadioButton* radio : {dialog->rbUpdate, dialog->rbNew})
            EXPECT_TRUE(dialog->GroupBox2->geometry().contains(radio->geometry())) << what.toStdString();
        EXPECT_FALSE(dialog->GroupBox1->geometry().intersects(dialog->GroupBox2->geometry())) << what.toStdString();
        EXPECT_FALSE(dialog->btnOK->geometry().intersects(dialog->btnCancel->geometry())) << what.toStdString();
        // Only neighbours with the same parent are compared. The pair of the last first-group
        // button and the first second-group button has different parents and is skipped.
        for (size_t i = 0; i + 1 < std::size(radios); ++i) {
            if (radios[i]->parentWidget() == radios[i + 1]->parentWidget()) {
                EXPECT_FALSE(radios[i]->geometry().intersects(radios[i + 1]->geometry())) << what.toStdString();
            }
        }
    }
}

TEST_F(Settings, TheDialogShowsAndWritesTheSchedule)
{
    struct Case {
        // An empty optional means the registry value is absent. Out-of-range update modes (7, -1)
        // show and write 0. Any non-zero startup mode (1, 5) shows rbNew and is written back as 1.
        std::optional<int> updateMode, startupMode;
        // An index into the modes array declared below, from rbAlways at 0 to rbNever at 4.
        int shownMode;  // index of the selected button of the first group
        bool shownNew;
        int writtenMode, writtenStartup;
    } cases[] = {
        {{}, {}, 0, false, 0, 0}, {7, {}, 0, false, 0, 0}, {1, 0, 1, false, 1, 0},  {2, 1, 2, true, 2, 1},
        {3, 5, 3, true, 3, 1},    {4, 0, 4, false, 4, 0},  {-1, 0, 0, false, 0, 0},
    };
    for (const Case& c : cases) {
        win::Registry registry = Registry();
        // Both values are deleted first, so each case starts only from what it writes.
        registry.DeleteValue("UpdateMode");
        registry.DeleteValue("StartupMode");
        if (c.updateMode)
            registry.WriteInteger("UpdateMode", *c.updateMode);
        if (c.startupMode)
            registry.WriteInteger("StartupMode", *c.startupMode);
        // -99 marks an absent value in failure messages.
        std::string what =
            std::to_string(c.updateMode.value_or(-99)) + "/" + std::to_string(c.startupMode.value_or(-99));

        std::unique_ptr<TForm2> dialog(TForm2::CreateSettingsDialog(nullptr));
        QRadioButton* modes[] = {dialog->rbAlways, dialog->rbDaily, dialog->rbWeekly, dialog->rbMonthly,
                                 dialog->rbNever};
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(modes[i]->isChecked(), i == c.shownMode) << what << " " << i;
        EXPECT_EQ(dialog->rbNew->isChecked(), c.shownNew) << what;
        EXPECT_EQ(dialog->rbUpdate->isChecked(), !c.shownNew) << what;

        // Another choice and "Mégse": nothing written.
        dialog->show();
        // The next button, wrapping from 4 to 0, together with the opposite second-group button,
        // makes any write visible.
        modes[(c.shownMode + 1) % 5]->click();
        (c.shownNew ? dialog->rbUpdate : dialog->rbNew)->click();
        dialog->btnCancel->click();
        EXPECT_EQ(dialog->result(), QDialog::Rejected);
        // A cancelled dialog leaves absent values absent and stored ones unchanged.
        EXPECT_EQ(registry.ValueExists("UpdateMode"), c.updateMode.has_value()) << what;
        EXPECT_EQ(StoredInteger(registry, "UpdateMode"), c.updateMode) << what;
        EXPECT_EQ(StoredInteger(registry, "StartupMode"), c.startupMode) << what;

        // A fresh dialog reads the same registry. Pressing OK writes back the shown choice in
        // normalised form.
        std::unique_ptr<TForm2> again(TForm2::CreateSettingsDialog(nullptr));
        again->show();
        again->btnOK->click();
        EXPECT_EQ(again->result(), QDialog::Accepted);
        EXPECT_EQ(registry.ReadInteger("UpdateMode"), c.writtenMode) << what;
        EXPECT_EQ(registry.ReadInteger("StartupMode"), c.writtenStartup) << what;
    }
}

TEST_F(Settings, TheAboutBox)
{
    TAboutBox box(nullptr);
    EXPECT_EQ(box.windowTitle(), QStringLiteral("Varnel Hírolvasó - Névjegy"));
    EXPECT_EQ(box.size(), QSize(268, 119));
    EXPECT_EQ(box.Panel1->geometry(), QRect(8, 8, 252, 73));
    EXPECT_EQ(box.ProgramIcon->geometry(), QRect(8, 8, 65, 57));
    // The icon label must actually hold an image.
    EXPECT_FALSE(box.ProgramIcon->pixmap().isNull());
    EXPECT_EQ(box.ProductName->text(), QStringLiteral("Varnel Hírolvasó"));
    EXPECT_EQ(box.ProductName->pos(), QPoint(79, 21));
    EXPECT_EQ(box.Version->text(), QStringLiteral("Verziószám: 1.0"));
    EXPECT_EQ(box.Version->pos(), QPoint(79, 40));
    EXPECT_EQ(box.OKButton->geometry(), QRect(97, 87, 75, 25));
    // As the default button, OK answers Enter.
    EXPECT_TRUE(box.OKButton->isDefault());
    box.show();
    box.OKButton->click();
    EXPECT_EQ(box.result(), QDialog::Accepted);
    EXPECT_FALSE(box.isVisible());
}

TEST_F(Window, Screenshot)
{
    // Two new items, an old one and a missing feed give the three states of the list.
    Serve("a.xml", Rss("Varnel hírek", {{"Megjelent az új verzió", "Letölthető a www.example.com/letoltes oldalról.",
                                         "http://example.com/hirek/1", Rfc822(noon - 1)},
                                        {"Karbantartás", "Szombaton 8 és 10 óra között.", "http://example.com/hirek/2",
                                         Rfc822(noon - 2)}}));
    Serve("b.xml", Rss("Adóhírek", {{"Régi hír", "", "http://example.com/ado/1", Rfc822(now - 400)}}));
    Serve("index.html", ListPage({Url("a.xml"), Url("b.xml"), Url("gone.xml")}));
    TForm1 form(Context());
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // Kept for a look by eye when HIRVO_SCREENSHOTS names a folder.
    const QString folder = qEnvironmentVariable("HIRVO_SCREENSHOTS", QString::fromStdString(tmp));
    // Lets pending layout and painting finish before grabbing the window.
    QCoreApplication::processEvents();
    EXPECT_TRUE(form.grab().save(folder + QStringLiteral("/hirvo-main.png")));
    // The third feed is never served, so selecting it shows the failure page.
    form.lwFeeds->setCurrentItem(form.lwFeeds->topLevelItem(2));
    QCoreApplication::processEvents();
    EXPECT_TRUE(form.grab().save(folder + QStringLiteral("/hirvo-failed.png")));
}

#include "window_test.moc"
