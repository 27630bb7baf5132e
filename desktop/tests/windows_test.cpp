// Every window of the four programs on a 1366x768 screen: the window system gets exactly the
// window's caption, and nothing is cut off or lies outside the screen.
#include "backup/mendo_form.h"
#include "inieditor/cfg_ini_change.h"
#include "newsreader/about_box.h"
#include "newsreader/main_form.h"
#include "newsreader/setup_form.h"
#include "platform/qtui/application.h"
#include "platform/qtui/tests/offscreen_screen.h"
#include "platform/win/tests/scoped_env.h"
#include "platform/win/tests/temp_dir.h"
#include "taxlookup/main_form.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWindow>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

namespace {

const TempDir* home;

std::string HomePath(const char* name)
{
    return home->file(name);
}

// Whether a widget sits inside a scroll area, where lying beyond the visible part is the point.
bool Scrolled(const QWidget* widget, const QWidget* window)
{
    for (const QWidget* w = widget->parentWidget(); w && w != window; w = w->parentWidget())
        if (qobject_cast<const QAbstractScrollArea*>(w))
            return true;
    return false;
}

// What of the window does not fit: the window on the screen, its controls in the window, the
// texts in their controls.
QStringList Misfits(QWidget* window)
{
    QStringList misfits;
    const QRect screen = window->screen()->availableGeometry();
    if (!screen.contains(window->frameGeometry()))
        misfits << QStringLiteral("window %1 outside the screen %2")
                       .arg(QDebug::toString(window->frameGeometry()), QDebug::toString(screen));
    if (window->minimumSize().width() > screen.width() || window->minimumSize().height() > screen.height())
        misfits << QStringLiteral("minimum size %1").arg(QDebug::toString(window->minimumSize()));
    const QPixmap picture = window->grab();
    if (picture.size() != window->size())
        misfits << QStringLiteral("grabbed %1").arg(QDebug::toString(picture.size()));

    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (w->window() != window || !w->isVisibleTo(window) || Scrolled(w, window))
            continue;
        const QString name =
            w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
        const QRect inWindow(w->mapTo(window, QPoint(0, 0)), w->size());
        if (!window->rect().contains(inWindow))
            misfits << QStringLiteral("%1 outside the window").arg(name);
        QString text;
        int needed = 0;
        int available = w->width();
        if (auto* label = qobject_cast<QLabel*>(w); label && !label->wordWrap() && label->pixmap().isNull()) {
            text = label->text();
            needed = label->sizeHint().width();
        } else if (auto* button = qobject_cast<QAbstractButton*>(w); button && !button->text().isEmpty()) {
            // The room the style leaves for the text beside the indicator or inside the frame.
            QStyleOptionButton option;
            option.initFrom(button);
            option.text = button->text();
            const auto element = qobject_cast<QCheckBox*>(w)      ? QStyle::SE_CheckBoxContents
                                 : qobject_cast<QRadioButton*>(w) ? QStyle::SE_RadioButtonContents
                                                                  : QStyle::SE_PushButtonContents;
            text = QString(button->text()).remove(QLatin1Char('&'));
            needed = button->fontMetrics().horizontalAdvance(text);
            available = button->style()->subElementRect(element, &option, button).width();
        } else if (auto* group = qobject_cast<QGroupBox*>(w); group && !group->title().isEmpty()) {
            text = group->title();
            needed = group->fontMetrics().horizontalAdvance(text);
        } else if (auto* tabs = qobject_cast<QTabBar*>(w)) {
            for (int i = 0; i < tabs->count(); ++i)
                if (tabs->isTabVisible(i) &&
                    tabs->tabRect(i).width() < tabs->fontMetrics().horizontalAdvance(tabs->tabText(i)))
                    misfits << QStringLiteral("tab \"%1\" cut").arg(tabs->tabText(i));
        }
        if (!text.isEmpty() && available < needed)
            misfits << QStringLiteral("\"%1\" cut in %2: %3 of %4 pixels").arg(text, name).arg(available).arg(needed);
    }
    return misfits;
}

// The windows shown now, each with the title the window system got and what does not fit.
void ExpectWindows(const QStringList& captions)
{
    QCoreApplication::processEvents();
    QStringList shown;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible())
            continue;
        ASSERT_NE(window->windowHandle(), nullptr);
        const QString title = window->windowHandle()->title();
        shown << title;
        EXPECT_EQ(title.toStdString(), window->windowTitle().toStdString());
        EXPECT_TRUE(Misfits(window).isEmpty())
            << title.toStdString() << ": " << Misfits(window).join(QStringLiteral("; ")).toStdString();
    }
    shown.sort();
    QStringList expected = captions;
    expected.sort();
    EXPECT_EQ(shown.join('|').toStdString(), expected.join('|').toStdString());
}

TEST(ProgramWindows, Mendo)
{
    TMendoForm form(nullptr, HomePath("Mendo.ini"));
    form.FormCreate();
    form.show();
    ExpectWindows({QStringLiteral("Trazo Zorirevur")});
}

TEST(ProgramWindows, Hirvo)
{
    // An empty feed-list page: the window comes up with no feed and no error box.
    const std::string list = HomePath("list.html");
    std::ofstream(list) << "<html><body></body></html>\n";
    std::ofstream(HomePath("Hirvo.ini"))
        << "[Settings]\r\nUrl="
        << QUrl::fromLocalFile(QString::fromStdString(list)).toString(QUrl::FullyEncoded).toStdString() << "\r\n";
    TForm1 form(THirvoContext{{}, HomePath("Hirvo.ini"), [] { return 46000.0; }});
    form.show();
    ExpectWindows({QStringLiteral("Varnel Hírolvasó")});

    TForm2* setup = TForm2::CreateSettingsDialog(&form);
    setup->show();
    TAboutBox about(&form);
    about.show();
    ExpectWindows({QStringLiteral("Varnel Hírolvasó"), QStringLiteral("Varnel Hírolvasó - Beállítások"),
                   QStringLiteral("Varnel Hírolvasó - Névjegy")});
    delete setup;
}

TEST(ProgramWindows, Pelko)
{
    CfgIniChange window(home->path(), HomePath("Pelko.ini"), "");
    window.FormLoad();
    window.show();
    ExpectWindows({QStringLiteral("Pelko - Trazo INI Driver")});

    window.Command1Click();
    window.dirbtnClick();
    ExpectWindows({QStringLiteral("Pelko - Trazo INI Driver"), QStringLiteral("Kitöltési útmutató"),
                   QStringLiteral("Könyvtárak")});
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != &window)
            w->close();
}

TEST(ProgramWindows, Tavik)
{
    // A query server that is not there: the browser's error page comes up, in Hungarian.
    TMainForm form({QStringLiteral("12345678")}, QueryServers{"http://127.0.0.1:1", "http://127.0.0.1:1"});
    form.show();
    ExpectWindows({QStringLiteral("Adószám ellenorzés")});
    // The page answers a request still pending when it goes, after this scope's locals are gone: the
    // answer goes into a text each request shares.
    const auto text = std::make_shared<QString>();
    QDeadlineTimer deadline(5 * 60 * 1000);  // only catches a hang: the page takes seconds on a busy machine
    while (!text->contains(QStringLiteral("127.0.0.1")) && !deadline.hasExpired()) {
        QTest::qWait(100);
        form.WebBrowser->page()->toPlainText([text](const QString& t) { *text = t; });
    }
    EXPECT_TRUE(text->contains(QStringLiteral("A webhely nem érhető el"))) << text->toStdString();
}

}  // namespace

int main(int argc, char** argv)
{
    const TempDir dir("windows-test");
    home = &dir;
    // One screen of 1366x768, the smallest the programs are made for.
    if (!UseOffscreenScreen(1366, 768))
        return 1;
    const ScopedEnv config("XDG_CONFIG_HOME", dir.file("config"));
    const ScopedEnv tmpdir("TMPDIR", dir.path());

    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    TApplication app(argc, argv);
    UseHungarianBrowser();
    // No window here should raise a message box; one that comes up fails the test that raised it and is
    // closed, instead of waiting for a click until the test run's time is up.
    QTimer boxes;
    QObject::connect(&boxes, &QTimer::timeout, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            ADD_FAILURE() << "message box: " << box->text().toStdString();
            box->accept();
        }
    });
    boxes.start(100);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
