#pragma once
// Hirvo's main window: the feeds of the last refresh on the left, the selected feed's items on the
// right, the totals and the view mode in the status bar.
#include <QColor>
#include <QStringList>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "feeds/news_feed.h"
#include "newsreader/feed_refresh.h"
#include "newsreader/rich_edit_url.h"
#include "platform/win/date_time.h"
#include "platform/win/ini_file.h"
#include "platform/win/registry.h"

class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QSoundEffect;
class QSplitter;
class QStatusBar;
class QTreeWidget;
class QTreeWidgetItem;

// What the window takes from its surroundings: the program passes its own, tests stand-ins.
struct THirvoContext {
    QStringList arguments;           // the command line without the program's name
    std::string settingsFile;        // the program's own settings file (win::ProgramSettingsFile)
    std::function<TDateTime()> now;  // the clock

    static THirvoContext FromProcess();
};

// The key of the installation setting that gives the list page's address when Url is not set.
inline constexpr const char* kNewsUrlSetting = "newsurl";

enum TFontStyle { fsNormal, fsBold };

class TForm1 : public QWidget {
    Q_OBJECT
public:
    // Builds the window and runs its start-up (FormCreate): the schedule and the first refresh.
    explicit TForm1(THirvoContext context, QWidget* parent = nullptr);
    ~TForm1() override;

    // Whether the start-up or a refresh asked the program to end.
    bool Terminated() const { return FTerminated; }

    QMenuBar* mainMenu;
    QMenu* mnuFile;
    QAction* mnuRefresh;
    QAction* N1;
    QAction* mnuExit;
    QMenu* mnuView;
    QAction* mnuNewItems;
    QAction* mnuAllItems;
    QMenu* mnuTools;
    QAction* mnuSetup;
    QMenu* mnuHelp;
    QAction* mnuAbout;
    QTreeWidget* lwFeeds;
    QSplitter* splitter;
    QStatusBar* statusBar;
    std::array<QLabel*, 3> statusPanels;
    TRichEditURL* ItemView = nullptr;  // created by the start-up when a refresh is due

public slots:
    void mnuRefreshClick();
    void mnuExitClick();
    void mnuNewItemsClick();
    void mnuAllItemsClick();
    void mnuSetupClick();
    void mnuAboutClick();
    void lwFeedsSelectItem(QTreeWidgetItem* item, bool selected);

public:
    void URLClick(TRichEditURL* sender, const QString& url);

private:
    void FormCreate();
    void FormDestroy();
    void CreateItemView();
    void SetViewMode(bool showAll);
    void Terminate();

    void RefreshFeeds();
    bool LoadFeedList(const std::string& url, std::vector<std::string>& list, std::string& errorText);
    void ShowListPageError(const std::string& errorText);
    void PlayNewsSound();

    void AddLine(const QString& text, const QColor& colour, int size, TFontStyle style);
    void AddPlainLine(const QString& text, const QColor& colour, int size);
    void ShowFeedItems(int index);
    void ShowFeedFailure(int index);

    THirvoContext FContext;
    std::unique_ptr<win::IniFile> FIni;
    win::Registry FRegistry;
    bool FAuto = false;
    std::string FSound;
    bool FShowAll = false;
    bool FTerminated = false;
    QSoundEffect* FSoundEffect = nullptr;

    // The last refresh.
    TDateTime FRefreshTime = 0;
    std::string FUrl;
    std::vector<std::string> FFeedList;
    int FFeedCount = 0;
    std::vector<hirvo::FeedState> FFeeds;  // one per address, row i of the list is feed i
    int FTotal = 0;
    int FNewTotal = 0;
};
