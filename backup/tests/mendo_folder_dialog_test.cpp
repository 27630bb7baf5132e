// The folder choice behind the "…" buttons is Qt's own file dialog. Every text it shows, down to the type
// column, the tips and the context menus, must be Hungarian whatever the user's locale.
#include "mendo_fixture.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMutex>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTranslator>
#include <QTreeView>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

// Installed over the application's catalogues, it answers nothing and notes every text Qt looks up, so
// that the test can ask afterwards which of them no catalogue translates. The file system model looks up
// its type names on a thread of its own, hence the lock.
class LookupRecorder : public QTranslator {
public:
    QString translate(const char* context, const char* source, const char* disambiguation, int n) const override
    {
        const QMutexLocker lock(&mutex_);
        if (recording_ && context && source)
            lookups_.push_back({context, source, disambiguation ? QByteArray(disambiguation) : QByteArray(), n});
        return {};
    }
    bool isEmpty() const override { return false; }

    // The texts looked up that the application's catalogues give back unchanged, without '&'.
    QSet<QString> Untranslated()
    {
        std::vector<Lookup> lookups;
        {
            const QMutexLocker lock(&mutex_);
            recording_ = false;
            lookups = lookups_;
        }
        QSet<QString> untranslated;
        for (const Lookup& l : lookups) {
            const char* disambiguation = l.disambiguation.isEmpty() ? nullptr : l.disambiguation.constData();
            const QString source = QString::fromUtf8(l.source);
            if (QCoreApplication::translate(l.context.constData(), l.source.constData(), disambiguation, l.n) == source)
                untranslated << QString(source).remove(QLatin1Char('&'));
        }
        const QMutexLocker lock(&mutex_);
        recording_ = true;
        return untranslated;
    }

private:
    struct Lookup {
        QByteArray context, source, disambiguation;
        int n;
    };
    mutable QMutex mutex_;
    mutable std::vector<Lookup> lookups_;
    bool recording_ = true;
};

// Every row under `root` in every column, with its tip, and the column headers.
void CollectModel(const QAbstractItemModel* model, const QModelIndex& root, QStringList& texts)
{
    for (int column = 0; column < model->columnCount(root); ++column)
        texts << model->headerData(column, Qt::Horizontal).toString();
    for (int row = 0; row < model->rowCount(root); ++row) {
        for (int column = 0; column < model->columnCount(root); ++column) {
            const QModelIndex index = model->index(row, column, root);
            texts << index.data(Qt::DisplayRole).toString() << index.data(Qt::ToolTipRole).toString();
        }
    }
}

// What the dialog shows now: title, captions, buttons, tips, list entries, the items of its combo boxes,
// and the actions of its widgets (the column header's menu lists the columns so).
void CollectTexts(QWidget* dialog, QStringList& texts)
{
    texts << dialog->windowTitle();
    for (QWidget* widget : dialog->findChildren<QWidget*>()) {
        if (!widget->isVisible())
            continue;
        texts << widget->toolTip() << widget->statusTip() << widget->whatsThis();
        if (auto* label = qobject_cast<QLabel*>(widget))
            texts << label->text();
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            texts << button->text();
        if (auto* edit = qobject_cast<QLineEdit*>(widget))
            texts << edit->placeholderText();
        if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            for (int i = 0; i < combo->count(); ++i)
                texts << combo->itemText(i);
        }
        if (auto* view = qobject_cast<QAbstractItemView*>(widget))
            CollectModel(view->model(), view->rootIndex(), texts);
        for (const QAction* action : widget->actions())
            texts << action->text() << action->toolTip();
    }
}

// The texts of the menu that `open` pops up, read while it is shown; then the menu is closed. Some menus
// run modally inside `open`, others just pop up: the read waits for either.
QStringList MenuTexts(const std::function<void()>& open)
{
    auto texts = std::make_shared<QStringList>();
    auto read = std::make_shared<bool>(false);
    QTimer::singleShot(0, [texts, read] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            for (const QAction* action : menu->actions())
                *texts << action->text() << action->toolTip();
            menu->close();
        }
        *read = true;
    });
    open();
    return QTest::qWaitFor([&] { return *read; }, kHangMs) ? *texts : QStringList();
}

// What a right click sends: the window system turns the press into a context menu event.
void RightClick(QWidget* target, const QPoint& at)
{
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, target->mapToGlobal(at));
    QApplication::sendEvent(target, &event);
}

void RightClick(QAbstractItemView* view, const QModelIndex& index)
{
    RightClick(view->viewport(), view->visualRect(index).center());
}

// The type column of the rows under the view's root, once the model has filled it in.
QStringList Types(QTreeView* view)
{
    QStringList types;
    const QAbstractItemModel* model = view->model();
    const bool filled = QTest::qWaitFor(
        [&] {
            types.clear();
            for (int row = 0; row < model->rowCount(view->rootIndex()); ++row)
                types << model->index(row, 2, view->rootIndex()).data().toString();
            return !types.isEmpty() && !types.contains(QString());
        },
        kHangMs);
    return filled ? types : QStringList();
}

// Words of Qt's English texts that a translated dialog never shows. Dates and sizes are not texts: they
// follow the user's regional settings, as everywhere on the desktop.
const QSet<QString> kEnglishWords = {
    "all",    "back",        "bytes",     "cancel", "choose", "computer", "copy",   "create",  "date",   "delete",
    "detail", "directories", "directory", "drive",  "file",   "files",    "folder", "forward", "hidden", "list",
    "look",   "modified",    "name",      "new",    "open",   "parent",   "paste",  "redo",    "remove", "rename",
    "select", "show",        "size",      "type",   "undo",   "unknown",  "view",
};

}  // namespace

using FolderDialog = MendoFixture;

TEST_F(FolderDialog, ShowsNoEnglishText)
{
    // Mendo starts the choice in the working folder: one folder there to list, and a file it leaves out.
    const TempDir work("mendo-folders");
    std::filesystem::create_directory(work.file("adatok"));
    work.write("jegyzet.txt", "szöveg");
    const ScopedCurrentPath inWork(work.path());

    LookupRecorder recorder;
    QCoreApplication::installTranslator(&recorder);
    TMendoForm& f = Form();
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));

    QStringList texts;
    QStringList folderTypes, driveTypes;
    bool opened = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        poll.stop();
        opened = true;
        auto* tree = dialog->findChild<QTreeView*>("treeView");
        auto* sidebar = dialog->findChild<QListView*>("sidebar");
        auto* fileName = dialog->findChild<QLineEdit*>("fileNameEdit");
        auto* detailMode = dialog->findChild<QToolButton*>("detailModeButton");
        if (!tree || !sidebar || !fileName || !detailMode) {
            ADD_FAILURE() << "not Qt's own file dialog";
            dialog->reject();
            return;
        }
        QTest::mouseClick(detailMode, Qt::LeftButton);
        folderTypes = Types(tree);
        CollectTexts(dialog, texts);
        const QStringList menus[] = {
            MenuTexts([&] { RightClick(tree, tree->model()->index(0, 0, tree->rootIndex())); }),
            MenuTexts([&] { RightClick(sidebar, sidebar->model()->index(0, 0)); }),
            MenuTexts([&] { RightClick(fileName, fileName->rect().center()); }),
        };
        for (const QStringList& menu : menus) {
            EXPECT_FALSE(menu.isEmpty()) << "a context menu did not open";
            texts << menu;
        }

        // The first place on the side bar is the computer itself, where the root folder is a drive.
        QTest::mouseClick(sidebar->viewport(), Qt::LeftButton, {},
                          sidebar->visualRect(sidebar->model()->index(0, 0)).center());
        driveTypes = Types(tree);
        CollectTexts(dialog, texts);
        dialog->reject();
    });
    poll.start();
    QTest::mouseClick(f.btnDbPath, Qt::LeftButton);
    poll.stop();
    const QSet<QString> untranslated = recorder.Untranslated();
    QCoreApplication::removeTranslator(&recorder);

    ASSERT_TRUE(opened);
    EXPECT_EQ(folderTypes.size(), 1) << folderTypes.join('|').toStdString();  // the file is left out
    EXPECT_FALSE(driveTypes.isEmpty());
    QStringList english;
    for (const QString& text : texts) {
        const QString shown = QString(text).remove(QLatin1Char('&')).trimmed();
        const QStringList words = shown.toLower().split(QRegularExpression("[^\\p{L}]+"), Qt::SkipEmptyParts);
        const bool englishWord =
            std::any_of(words.begin(), words.end(), [](const QString& word) { return kEnglishWords.contains(word); });
        if (!shown.isEmpty() && (englishWord || untranslated.contains(shown)) && !english.contains(shown))
            english << shown;
    }
    EXPECT_TRUE(english.isEmpty()) << english.join(" | ").toStdString();
}
