/*
 * Implements the main window: a feed list beside a rich-text item view, a menu and status panels.
 * The constructor builds the widgets and calls FormCreate, which opens the settings file and
 * registry key; on a scheduled /auto start it may end the program before any refresh. RefreshFeeds
 * downloads the list page, hands its links to RefreshFeedStates, fills the list and totals, and
 * selects a row. Selecting a row shows that feed's items or its failure, and showing items stores
 * the refresh time as the feed's seen time. FFeeds, FRefreshTime and FShowAll are the state these
 * steps share.
 */
#include "newsreader/main_form.h"

#include <QActionGroup>
#include <QCoreApplication>
#include <QDate>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QSoundEffect>
#include <QSplitter>
#include <QStatusBar>
#include <QTime>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "newsreader/about_box.h"
#include "newsreader/feed_refresh.h"
#include "newsreader/hirvo_utils.h"
#include "newsreader/program_icon.h"
#include "newsreader/setup_form.h"
#include "platform/qtui/application.h"
#include "platform/qtui/desktop.h"
#include "platform/win/install_settings.h"
#include "platform/win/paths.h"

using namespace hirvo;

namespace {

const char* const kSettings = "Settings";
const QString kNewItemsText = QStringLiteral("Új hírek megjelenítése");
const QString kAllItemsText = QStringLiteral("Összes hír megjelenítése");

// Whether a scheduled start refreshes: monthly means the average month; an unknown mode never.
bool IsRefreshDue(int updateMode, double spanDays)
{
    switch (updateMode) {
        case hirvo::umAtEveryStart:
            return true;
        case hirvo::umDaily:
            return spanDays >= 1;
        case hirvo::umWeekly:
            return spanDays >= 7;
        case hirvo::umMonthly:
            // 30.4375 is 365.25 / 12; for example, a span of 30.5 days is due and 30 is not.
            return spanDays >= 30.4375;
        default:
            return false;
    }
}

// The platform's default date and time text: the user's short date, a blank and the long time,
// the time left out at exactly midnight. Feed times carry no zone, so the zone name is dropped.
QString DateTimeToStr(TDateTime value)
{
    // The time is added when any part is non-zero, so even one millisecond past midnight shows a
    // time.
    DateParts p = DecodeDateTime(value);
    QLocale locale = QLocale::system();
    QString text = locale.toString(QDate(p.year, p.month, p.day), QLocale::ShortFormat);
    if (p.hour || p.minute || p.second || p.msec) {
        QString format, pattern = locale.timeFormat(QLocale::LongFormat);
        // Copies the long time pattern without its unquoted 't' letters, which are Qt's time zone.
        // Each apostrophe toggles quoting, so literal text keeps its t's, and trimmed() drops the
        // blank left where the zone was.
        bool quoted = false;
        for (QChar c : pattern) {
            if (c == QLatin1Char('\''))
                quoted = !quoted;
            if (quoted || c != QLatin1Char('t'))
                format += c;
        }
        text += QLatin1Char(' ') + locale.toString(QTime(p.hour, p.minute, p.second, p.msec), format.trimmed());
    }
    return text;
}

// Blanks and control characters off both ends.
std::string Trim(const std::string& text)
{
    size_t start = 0, end = text.size();
    // Every byte up to 0x20 counts, so tabs and newlines go. UTF-8 bytes of non-ASCII characters
    // are above 0x7F and stay.
    while (start < end && static_cast<unsigned char>(text[start]) <= ' ')
        ++start;
    while (end > start && static_cast<unsigned char>(text[end - 1]) <= ' ')
        --end;
    return text.substr(start, end - start);
}

// Converts UTF-8 std::string text for Qt widgets.
QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

}  // namespace

THirvoContext THirvoContext::FromProcess()
{
    // The program path is dropped, so arguments holds only what the user passed; FormCreate looks
    // there for "/auto".
    QStringList arguments = QCoreApplication::arguments();
    if (!arguments.isEmpty())
        arguments.removeFirst();
    // The clock is kept in the context and called on each use by FormCreate and RefreshFeeds.
    return {arguments, win::ProgramSettingsFile(), Now};
}

// All widgets exist before FormCreate runs, because FormCreate and RefreshFeeds fill lwFeeds and
// statusPanels and add the item view to the splitter.
TForm1::TForm1(THirvoContext context, QWidget* parent) : QWidget(parent), FContext(std::move(context))
{
    setWindowTitle(QStringLiteral("Varnel Hírolvasó"));
    setWindowIcon(ProgramIcon());
    setFont(QFont(QStringLiteral("Tahoma"), 8));

    mainMenu = new QMenuBar(this);
    mnuFile = mainMenu->addMenu(QStringLiteral("Fájl"));
    mnuRefresh = mnuFile->addAction(QStringLiteral("Hírcsatornák frissítése"), this, &TForm1::mnuRefreshClick);
    mnuRefresh->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    N1 = mnuFile->addSeparator();
    mnuExit = mnuFile->addAction(QStringLiteral("Kilépés"), this, &TForm1::mnuExitClick);
    mnuExit->setShortcut(QKeySequence(Qt::ALT | Qt::Key_X));
    mnuView = mainMenu->addMenu(QStringLiteral("Nézet"));
    mnuNewItems = mnuView->addAction(kNewItemsText, this, &TForm1::mnuNewItemsClick);
    mnuNewItems->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    mnuAllItems = mnuView->addAction(kAllItemsText, this, &TForm1::mnuAllItemsClick);
    mnuAllItems->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
    auto* viewGroup = new QActionGroup(this);
    for (QAction* item : {mnuNewItems, mnuAllItems}) {
        item->setCheckable(true);
        viewGroup->addAction(item);
    }
    mnuTools = mainMenu->addMenu(QStringLiteral("Eszközök"));
    mnuSetup = mnuTools->addAction(QStringLiteral("Beállítások..."), this, &TForm1::mnuSetupClick);
    mnuHelp = mainMenu->addMenu(QStringLiteral("Súgó"));
    mnuAbout = mnuHelp->addAction(QStringLiteral("Névjegy..."), this, &TForm1::mnuAboutClick);

    lwFeeds = new QTreeWidget;
    lwFeeds->setColumnCount(1);
    lwFeeds->setHeaderLabels({QStringLiteral("Hírcsatornák")});
    lwFeeds->header()->setStretchLastSection(true);
    lwFeeds->setRootIsDecorated(false);
    lwFeeds->setSelectionMode(QAbstractItemView::SingleSelection);
    lwFeeds->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Only column-0 indexes are used, so each newly selected row is shown once; deselections are
    // ignored.
    connect(lwFeeds->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& selected) {
                for (const QModelIndex& index : selected.indexes())
                    if (index.column() == 0)
                        lwFeedsSelectItem(lwFeeds->topLevelItem(index.row()), true);
            });

    splitter = new QSplitter(Qt::Horizontal);
    splitter->setHandleWidth(3);
    splitter->setChildrenCollapsible(false);
    splitter->addWidget(lwFeeds);

    statusBar = new QStatusBar;
    // Panels 0, 1 and 2 later show the total count, the new count and the view mode.
    for (QLabel*& panel : statusPanels) {
        panel = new QLabel;
        panel->setFixedWidth(150);
        panel->setAlignment(Qt::AlignCenter);
        statusBar->addWidget(panel);
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setMenuBar(mainMenu);
    layout->addWidget(splitter, 1);
    layout->addWidget(statusBar);

    // The client area is 771 by 461 below the menu.
    resize(771, 461 + mainMenu->sizeHint().height());
    // The feed list gets 193 pixels and the item view the rest of the 771-pixel width less the
    // handle; CreateItemView repeats this once the second pane exists.
    splitter->setSizes({193, 771 - 193 - splitter->handleWidth()});
    if (QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());

    // An error of the start-up goes to the error box; the window stays as far as it was filled.
    try {
        FormCreate();
    } catch (const std::exception& error) {
        if (auto* app = qobject_cast<TApplication*>(QCoreApplication::instance()))
            app->ShowException(error);
        else
            throw;
    }
}

TForm1::~TForm1()
{
    FormDestroy();
}

void TForm1::FormCreate()
{
    FIni = std::make_unique<win::IniFile>(FContext.settingsFile);
    FRegistry.OpenKey(kRegistryKey, true);
    // Only the single argument "/auto", compared exactly, makes a scheduled start; any other
    // arguments give a normal start.
    FAuto = FContext.arguments.size() == 1 && FContext.arguments.first() == QStringLiteral("/auto");
    FSound = FIni->ReadString(kSettings, "Sound", "");

    int startupMode = 0;
    if (FAuto) {
        // Missing values give every-start mode, startup mode 0 and a last start at time 0. A first
        // scheduled start is therefore due in every mode but never and unknown ones.
        int updateMode = ReadRegInteger(FRegistry, "UpdateMode", hirvo::umAtEveryStart);
        startupMode = ReadRegInteger(FRegistry, "StartupMode", 0);
        TDateTime startupTime = ReadRegFloat(FRegistry, "StartupTime", 0);
        // The span is taken as absolute; for example, daily mode with 0.5 days since the last
        // start ends here without a refresh.
        if (!IsRefreshDue(updateMode, std::fabs(FContext.now() - startupTime))) {
            // Returning here skips building the item view and the refresh.
            Terminate();
            return;
        }
    }

    CreateItemView();
    SetViewMode(false);
    RefreshFeeds();

    if (FAuto) {
        // Startup mode 1 ends a scheduled start that found no new items. The stay-on-top flag is
        // set for every scheduled start that gets this far.
        if (startupMode == 1 && FNewTotal == 0)
            Terminate();
        setWindowFlag(Qt::WindowStaysOnTopHint);
    }
}

void TForm1::FormDestroy()
{
    // Closes the key that FormCreate opened.
    FRegistry.CloseKey();
}

void TForm1::CreateItemView()
{
    // Built only after the /auto check has passed. It becomes the splitter's second pane and takes
    // all the stretch.
    ItemView = new TRichEditURL;
    QPalette palette = ItemView->palette();
    palette.setColor(QPalette::Base, Qt::white);
    ItemView->setPalette(palette);
    ItemView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    ItemView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    ItemView->setFocusPolicy(Qt::ClickFocus);
    ItemView->OnURLClick = [this](TRichEditURL* sender, const QString& url) { URLClick(sender, url); };
    splitter->addWidget(ItemView);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({193, 771 - 193 - splitter->handleWidth()});
}

void TForm1::Terminate()
{
    // The program ends when control is back in the message loop (or does not enter it).
    FTerminated = true;
    QCoreApplication::quit();
}

void TForm1::SetViewMode(bool showAll)
{
    FShowAll = showAll;
    (showAll ? mnuAllItems : mnuNewItems)->setChecked(true);
    statusPanels[2]->setText(showAll ? kAllItemsText : kNewItemsText);
    // Showing the selected feed again applies the new mode to the item view at once.
    const auto selected = lwFeeds->selectedItems();
    if (!selected.isEmpty())
        lwFeedsSelectItem(selected.first(), true);
}

// --- refresh -----------------------------------------------------------------------------------

void TForm1::RefreshFeeds()
{
    // One time stamp serves the whole refresh: it is stored as the last start and later as each
    // viewed feed's seen time.
    FRefreshTime = FContext.now();
    WriteRegFloat(FRegistry, "StartupTime", FRefreshTime);

    // The settings file's Url takes precedence; the installation's setting is only the default.
    FUrl = FIni->ReadString(kSettings, "Url", win::InstallSettings(FContext.settingsFile).Value(kNewsUrlSetting));
    // One trailing slash is dropped, so root-relative links joined to the address get a single
    // slash.
    if (!FUrl.empty() && FUrl.back() == '/')
        FUrl.pop_back();

    std::string errorText;
    if (FUrl.empty()) {
        // Nothing to download: say so, and where the address is set, instead of a download error
        // that names no address.
        FFeedList.clear();
        ShowListPageError(NoListPageAddressError(FContext.settingsFile));
        Terminate();
    } else if (!LoadFeedList(FUrl, FFeedList, errorText)) {
        // A download broken off because the program is to end is no failure to report.
        if (TApplication::EndRequested()) {
            Terminate();
            return;
        }
        ShowListPageError(errorText);
        Terminate();
    }

    // The window answers no one while the feeds come, but a request to end breaks the refresh off:
    // the program then ends as at a close, with nothing of this refresh shown or stored.
    RefreshResult result =
        RefreshFeedStates(FFeedList, FRegistry, FContext.now(),
                          IsFileUrl(FUrl) ? LocalFiles::Allowed : LocalFiles::Refused, &TApplication::EndRequested);
    // File feeds are allowed only when the list page itself was a file: address;
    // TApplication::EndRequested is the stop test for every download.
    if (result.stopped) {
        Terminate();
        return;
    }
    // The list rows are rebuilt from scratch. The totals stay zero until the read-error check has
    // passed.
    FFeedCount = int(FFeedList.size());
    lwFeeds->clear();
    FTotal = 0;
    FNewTotal = 0;
    // Computed before the move, which takes the feeds out of result.
    const int total = result.Total(), newTotal = result.NewTotal();
    // The feeds of this refresh replace those of the one before.
    FFeeds = std::move(result.feeds);
    for (const FeedState& state : FFeeds) {
        QString caption = Q(state.url);
        // A loaded feed shows as "title (new/all)", e.g. "News (3/20)"; a failed one shows its
        // address.
        if (state.feed)
            caption = QStringLiteral("%1 (%2/%3)")
                          .arg(Q(state.feed->Channel().Required().TitleText()), QString::number(state.newCount),
                               QString::number(state.feed->Items().Count()));
        new QTreeWidgetItem(lwFeeds, {caption});
    }
    // A feed that could not be read ends the refresh here, its rows before it shown.
    if (result.readError)
        std::rethrow_exception(result.readError);
    FTotal = total;
    FNewTotal = newTotal;

    statusPanels[0]->setText(QStringLiteral("Összes hír: %1 db").arg(FTotal));
    statusPanels[1]->setText(QStringLiteral("Új hír: %1 db").arg(FNewTotal));

    // Selects the first feed with new items, or the first row when none has any. Setting the
    // current item fires the selection handler, which fills the item view.
    if (lwFeeds->topLevelItemCount() > 0) {
        int row = 0;
        for (int i = 0; i < FFeedCount; ++i) {
            if (FFeeds[size_t(i)].newCount > 0) {
                row = i;
                break;
            }
        }
        lwFeeds->setCurrentItem(lwFeeds->topLevelItem(row));
    }

    // Plays on any refresh that counts new items, whether it was scheduled or chosen from the
    // menu.
    if (FNewTotal > 0)
        PlayNewsSound();
}

bool TForm1::LoadFeedList(const std::string& url, std::vector<std::string>& list, std::string& errorText)
{
    list.clear();
    std::string fileName;
    // The list page may itself be a file: address, and a request to end breaks its download off.
    if (!DownloadToTempFile(url, fileName, errorText, LocalFiles::Allowed, &TApplication::EndRequested))
        return false;
    // The page file is removed when this returns or when ExtractFeedLinks throws.
    TempFile page(fileName);
    return ExtractFeedLinks(url, fileName, list, errorText);
}

void TForm1::ShowListPageError(const std::string& errorText)
{
    // Plain text keeps the address and message shown literally instead of being read as rich text.
    QMessageBox box(QMessageBox::Critical, windowTitle(), Q(errorText), QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    // Application-modal and kept on top, so the box is seen even while the main window is not yet
    // shown.
    box.setWindowModality(Qt::ApplicationModal);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.exec();
}

void TForm1::PlayNewsSound()
{
    // No file, no sound: there is no fallback to a system sound.
    if (FSound.empty())
        return;
    // Created on first use, with the window as parent, and reused by later refreshes.
    if (!FSoundEffect)
        FSoundEffect = new QSoundEffect(this);
    // FSound comes from the settings file and is turned into a native path before becoming a
    // local-file URL.
    FSoundEffect->setSource(QUrl::fromLocalFile(Q(win::NativePath(FSound))));
    FSoundEffect->play();
}

// --- item view ---------------------------------------------------------------------------------

void TForm1::AddLine(const QString& text, const QColor& colour, int size, TFontStyle style)
{
    // Each line carries its own colour, point size and weight, so earlier lines keep theirs.
    QTextCharFormat format;
    format.setForeground(colour);
    format.setFontPointSize(size);
    format.setFontWeight(style == fsBold ? QFont::Bold : QFont::Normal);
    ItemView->AppendLine(text, format);
}

void TForm1::AddPlainLine(const QString& text, const QColor& colour, int size)
{
    AddLine(text, colour, size, fsNormal);
}

void TForm1::lwFeedsSelectItem(QTreeWidgetItem* item, bool selected)
{
    if (!selected || !item)
        return;
    // The row index matches FFeeds because RefreshFeeds creates the rows in FFeeds order.
    int index = lwFeeds->indexOfTopLevelItem(item);
    ItemView->Clear();
    // A null feed marks a failed download, which is shown with its error instead of items.
    if (FFeeds[size_t(index)].feed)
        ShowFeedItems(index);
    else
        ShowFeedFailure(index);
}

void TForm1::ShowFeedItems(int index)
{
    const FeedState& state = FFeeds[size_t(index)];
    const feeds::TRSSItems& items = state.feed->Items();
    // From the next refresh on, what was there at the start of this one counts as seen.
    if (items.Count() > 0)
        WriteRegFloat(FRegistry, state.url, FRefreshTime);

    const QColor black(Qt::black);
    bool shown = false;
    for (int k = 0; k < items.Count(); ++k) {
        const feeds::TRSSItem& item = items[k];
        // Numbering is reset before each skip so that a bullet never carries over; only the title
        // line of a shown item is bulleted.
        ItemView->SetNumbering(nsNone);
        // Compares against the seen time read at the refresh, not the one just written, so
        // selecting the feed again still shows the same new items.
        if (!FShowAll && !IsNewItem(item.PubDate().DateTime(), state.seenTime))
            continue;
        ItemView->SetNumbering(nsBullet);
        AddLine(Q(Trim(item.Title())), black, 10, fsBold);
        ItemView->SetNumbering(nsNone);
        AddPlainLine(Q(Trim(item.Description())), black, 10);
        AddPlainLine(Q(Trim(item.Link())), black, 10);
        // The date uses the user's locale through DateTimeToStr.
        AddPlainLine(DateTimeToStr(item.PubDate().DateTime()), black, 10);
        AddPlainLine(QString(), black, 10);
        shown = true;
    }
    // The grey note appears when no item passed the filter, and also for an empty feed.
    if (!shown)
        AddLine(QStringLiteral("Nincs megjeleníthető elem."), QColor(128, 128, 128), 10, fsBold);
}

void TForm1::ShowFeedFailure(int index)
{
    const QColor red(Qt::red), black(Qt::black), grey(128, 128, 128);
    ItemView->SetNumbering(nsNone);
    // Shows the failing address, then fixed hints as bullets, then the download error text kept in
    // FeedState.
    AddLine(QStringLiteral("A kiválasztott hírcsatorna (%1) jelenleg nem elérhető.").arg(Q(FFeeds[size_t(index)].url)),
            red, 10, fsBold);
    AddPlainLine(QString(), red, 10);
    AddLine(QStringLiteral("Lehetséges megoldások:"), black, 10, fsBold);
    AddPlainLine(QString(), red, 10);
    ItemView->SetNumbering(nsBullet);
    for (const char* hint :
         {"Ellenőrizze a beállított hírcsatornák címeit.", "Ellenőrizze a számítógép hálózati kapcsolatát.",
          "Ha a számítógépet tűzfal védi, ellenőrizze hogy a Varnel Hírolvasó számára "
          "engedélyezett-e a hozzáférés.",
          "Próbálja meg később."})
        AddLine(QString::fromUtf8(hint), black, 10, fsBold);
    ItemView->SetNumbering(nsNone);
    AddLine(QString(), black, 10, fsBold);
    AddLine(QStringLiteral("Hibaüzenet:"), grey, 10, fsBold);
    AddLine(QString(), grey, 10, fsBold);
    AddLine(Q(FFeeds[size_t(index)].error), grey, 10, fsBold);
}

// --- menu --------------------------------------------------------------------------------------

void TForm1::mnuRefreshClick()
{
    // Does the same as the start-up refresh, including storing a new start time.
    RefreshFeeds();
}

void TForm1::mnuExitClick()
{
    // Goes through the normal close path, as closing the window does.
    close();
}

void TForm1::mnuNewItemsClick()
{
    SetViewMode(false);
}

void TForm1::mnuAllItemsClick()
{
    SetViewMode(true);
}

// Each use makes a fresh dialog owned by the window while it is open, freed once it is closed.
void TForm1::mnuSetupClick()
{
    std::unique_ptr<TForm2> dialog(TForm2::CreateSettingsDialog(this));
    dialog->exec();
}

void TForm1::mnuAboutClick()
{
    // A stack dialog: exec blocks until it is closed, and it is destroyed on return.
    TAboutBox box(this);
    box.exec();
}

void TForm1::URLClick(TRichEditURL*, const QString& url)
{
    // The shell takes an address that starts with "www." for a web address.
    if (url.startsWith(QStringLiteral("www."), Qt::CaseInsensitive))
        ShellOpen(QStringLiteral("http://") + url);
    else
        ShellOpen(url);
}
