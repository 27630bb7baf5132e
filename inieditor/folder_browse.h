#pragma once
// The folder picker: a folder list and a drive list whose choice the main window's path box follows
// while the picker is open.
#include <QListWidget>
#include <QWidget>

#include <cstdint>

class CfgIniChange;
class QComboBox;
class QLabel;
class QPushButton;

// The folders from the drive's root down to the open folder, then the open folder's subfolders.
class DirListBox : public QListWidget {
    Q_OBJECT
public:
    explicit DirListBox(const QString& startFolder);

    QString path() const { return path_; }
    // Opens the folder (relative to the open one, either separator); false, and nothing changed, when
    // it does not exist or cannot be listed.
    bool setPath(const QString& folder);

signals:
    void changed();

private:
    bool fill(const QString& folder);

    QString path_;
};

class folderbrowse : public QWidget {
    Q_OBJECT
public:
    // driveRoots: the root folders of the drives offered in the drive list.
    folderbrowse(CfgIniChange& mainWindow, const QStringList& driveRoots);

    // The root folders of the mounted file systems.
    static QStringList MountedDrives();

    void FormLoad();
    void Dir1Change();
    void Drive1GotFocus();
    void Drive1Change();
    void okbtnClick();
    void nobtnClick();

    QLabel* Label1;
    DirListBox* Dir1;
    QComboBox* Drive1;
    QPushButton* okbtn;
    QPushButton* nobtn;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CfgIniChange& main_;
    QString oldFolder_;
    std::int16_t drivePosition_ = 0;
};
