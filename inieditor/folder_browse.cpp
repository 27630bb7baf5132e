/*
 * Runs a folder picker window. DirListBox shows the chain of folders from the root down to the
 * open folder, followed by that folder's subfolders. folderbrowse pairs it with a drive list and
 * OK and cancel buttons. Every real change of the open folder, whether from a double click or a
 * drive choice, emits changed, and the window copies the new path straight into the main window's
 * path box. Cancel restores the text the box held when FormLoad ran. The drive list's position is
 * saved on focus so that a drive that cannot be opened can be put back.
 */
#include "inieditor/folder_browse.h"

#include "inieditor/cfg_ini_change.h"
#include "inieditor/message_box.h"
#include "platform/win/paths.h"

#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStorageInfo>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

// Uses fill rather than setPath, so nothing is emitted before anyone is connected. If the start
// folder fails, path_ stays empty and the list stays empty.
DirListBox::DirListBox(const QString& startFolder)
{
    fill(startFolder);
    // Each item keeps its full path under Qt::UserRole, so a double click on the root, an ancestor
    // or a subfolder opens that folder. A folder that cannot be opened is ignored here without a
    // word.
    connect(this, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { setPath(item->data(Qt::UserRole).toString()); });
}

bool DirListBox::setPath(const QString& folder)
{
    const QString previous = path_;
    if (!fill(folder))
        return false;
    // Reopening the folder already open refreshes the list but emits nothing.
    if (path_ != previous)
        emit changed();
    return true;
}

bool DirListBox::fill(const QString& folder)
{
    const QString native = QString::fromStdString(win::NativePath(folder.toStdString()));
    // An empty native path counts as a folder that cannot be opened.
    if (native.isEmpty())
        return false;
    // A relative folder is resolved against the open folder, or against the process's current
    // folder before any folder has been opened. For example, with /home/a open, "../b" becomes
    // /home/b.
    const QString absolute =
        QDir::cleanPath(QDir(path_.isEmpty() ? QDir::currentPath() : path_).absoluteFilePath(native));

    QStringList subfolders;
    std::error_code ec;
    for (fs::directory_iterator it(absolute.toStdString(), ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        // An entry whose type cannot be read counts as not a folder and is left out; it does not
        // stop the listing.
        if (it->is_directory(typeError))
            subfolders << QString::fromStdString(it->path().filename().string());
    }
    // Returning before clear() is what keeps the list and path_ unchanged on failure.
    if (ec)
        return false;
    std::sort(subfolders.begin(), subfolders.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });

    clear();
    const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);
    auto add = [this](const QIcon& icon, int depth, const QString& name, const QString& full) {
        auto* item = new QListWidgetItem(icon, QString(2 * depth, QLatin1Char(' ')) + name, this);
        item->setData(Qt::UserRole, full);
        return item;
    };
    // For /home/a the parts are home and a, giving the items "/", "  home" (/home) and "    a"
    // (/home/a). The subfolders follow at depth 3, and current ends on the open folder.
    QStringList parts = absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString full = QStringLiteral("/");
    QListWidgetItem* current = add(open, 0, full, full);
    for (int depth = 0; depth < parts.size(); ++depth) {
        full = QDir::cleanPath(full + QLatin1Char('/') + parts[depth]);
        current = add(open, depth + 1, parts[depth], full);
    }
    for (const QString& name : subfolders)
        add(closed, static_cast<int>(parts.size()) + 1, name, QDir::cleanPath(absolute + QLatin1Char('/') + name));
    setCurrentItem(current);
    path_ = absolute;
    return true;
}

folderbrowse::folderbrowse(CfgIniChange& mainWindow, const QStringList& driveRoots)
    : QWidget(nullptr, Qt::Window), main_(mainWindow)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Könyvtárak"));

    Label1 = new QLabel(QStringLiteral("dupla kattintással választhat"));
    Dir1 = new DirListBox(QDir::currentPath());
    Drive1 = new QComboBox;
    Drive1->addItems(driveRoots);
    // The drive list starts at the drive of the current folder: the longest root that holds it.
    const QString current = QDir::currentPath();
    // With roots "/" and "/home" and the current folder /home/a, both hold it, and /home wins as
    // the longer. When none holds it, best stays -1 and the list shows no choice.
    int best = -1;
    for (int i = 0; i < driveRoots.size(); ++i) {
        const QString root = QDir::cleanPath(driveRoots[i]);
        const bool holds = root == QLatin1String("/") || current == root || current.startsWith(root + QLatin1Char('/'));
        if (holds && (best < 0 || root.size() > QDir::cleanPath(driveRoots[best]).size()))
            best = i;
    }
    // This runs before the signal is connected, so it cannot trigger Drive1Change.
    Drive1->setCurrentIndex(best);
    drivePosition_ = static_cast<std::int16_t>(Drive1->currentIndex());
    okbtn = new QPushButton(QStringLiteral("&OK"));
    nobtn = new QPushButton(QStringLiteral("&Mégse"));

    auto* lists = new QFrame;
    lists->setFrameShape(QFrame::Box);
    auto* listLayout = new QVBoxLayout(lists);
    listLayout->addWidget(Dir1, 1);
    listLayout->addWidget(Drive1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(okbtn);
    buttons->addStretch();
    buttons->addWidget(nobtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(lists, 1);
    layout->addLayout(buttons);
    resize(300, 360);

    connect(Dir1, &DirListBox::changed, this, [this] { Dir1Change(); });
    connect(Drive1, &QComboBox::currentIndexChanged, this, [this] { Drive1Change(); });
    connect(okbtn, &QPushButton::clicked, this, [this] { okbtnClick(); });
    connect(nobtn, &QPushButton::clicked, this, [this] { nobtnClick(); });
    Drive1->installEventFilter(this);

    // Runs after the connections, so the folder it opens already flows into the main window's path
    // box.
    FormLoad();
}

QStringList folderbrowse::MountedDrives()
{
    QStringList roots;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes())
        if (!roots.contains(volume.rootPath()))
            roots << volume.rootPath();
    roots.sort();
    return roots;
}

void folderbrowse::FormLoad()
{
    // The text is taken before setPath, whose changed signal overwrites the box.
    oldFolder_ = main_.path->text();
    // A folder that does not exist leaves the list at its starting folder, silently.
    Dir1->setPath(oldFolder_);
}

void folderbrowse::Dir1Change()
{
    main_.path->setText(Dir1->path());
}

// Saves the position held before the user starts choosing, which is the one Drive1Change returns
// to.
void folderbrowse::Drive1GotFocus()
{
    drivePosition_ = static_cast<std::int16_t>(Drive1->currentIndex());
}

void folderbrowse::Drive1Change()
{
    if (Dir1->setPath(Drive1->currentText()))
        return;
    pelko::ShowMessage(&main_, QStringLiteral("A meghajtó nem elérhető"));
    // Blocking signals keeps the reset from running Drive1Change again. The folder list keeps its
    // previous folder.
    const QSignalBlocker blocker(Drive1);
    Drive1->setCurrentIndex(drivePosition_);
}

void folderbrowse::okbtnClick()
{
    main_.path->setText(Dir1->path());
    close();
}

void folderbrowse::nobtnClick()
{
    main_.path->setText(oldFolder_);
    close();
}

bool folderbrowse::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Drive1 && event->type() == QEvent::FocusIn)
        Drive1GotFocus();
    // The event is only watched, never swallowed.
    return QWidget::eventFilter(watched, event);
}
