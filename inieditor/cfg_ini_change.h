#pragma once
// Pelko's main window: the chosen INI file, section, key and value, the two installation modes, the
// write button and the commands that open the viewer, the folder picker, the help and the explorer.
#include "inieditor/cfg_writer.h"
#include "inieditor/pelko_modul.h"

#include <QComboBox>
#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>
#include <string>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;
class HelpForm;
class textform;
class folderbrowse;

// An editable combo box whose Click is a choice from its drop-down list. QComboBox also reports a
// typed text that matches an item as activated when the box loses the focus or on Enter; only the
// list's own choice, which closes the popup just before it is reported, is passed on as chosen.
class ChoiceCombo : public QComboBox {
    Q_OBJECT
public:
    explicit ChoiceCombo(const QString& toolTip);
    void hidePopup() override;

signals:
    void chosen(int index);

private:
    bool popupClosing_ = false;
};

class CfgIniChange : public QWidget {
    Q_OBJECT
public:
    // programFolder: where trazo.ini and the program lie; settingsFile: the program's own INI file
    // (section "install" holds the write keyword); commandLine: the program's arguments as one string.
    CfgIniChange(std::string programFolder, std::string settingsFile, std::string commandLine);
    ~CfgIniChange() override;

    static constexpr const char* kSettingsApp = "Pelko";
    static constexpr const char* kSettingsSection = "Startup";

    // Start-up: product INI settings, write permission, the stored path and mode, the file list.
    void FormLoad();
    void FormActivate();

    // Handlers, named after their control and event.
    void confoptionClick(int index);
    void filecomboClick();
    void sectionClick();
    void keynameClick();
    void filecomboLostFocus();
    void sectionLostFocus();
    void keynameLostFocus();
    void valueLostFocus();
    void LoadLabelDblClick();
    void dirbtnClick();
    void Command1Click();
    void readbtnClick();
    void Command2Click();
    void Command3Click();
    void changebtnClick();
    void exitbtnClick();

    void MappaMunka();
    void LocalMunka();

    void ShowMessage(const QString& text);

    // Fills the window in as the help window's example shows it (no start-up, nothing loaded).
    void FillInExample();

    QLabel* createlabel;
    QCheckBox* createchk;
    std::array<QRadioButton*, 2> confoption;
    QLabel* pathlabel;
    QLineEdit* path;
    QToolButton* dirbtn;
    QLabel* filelabel;
    QFrame* Shape1;
    QLabel* LoadLabel;
    QComboBox* filecombo;
    QLabel* sectionLabel;
    ChoiceCombo* section;
    QLabel* bejegyzesLabel;
    ChoiceCombo* keyname;
    QLabel* ertekLabel;
    QLineEdit* value;
    QPushButton* Command1;
    QPushButton* readbtn;
    QPushButton* changebtn;
    QLabel* infolabel;
    QPushButton* exitbtn;
    QPushButton* Command3;
    QPushButton* Command2;

    PelkoModul modul;

    // The small windows, each at most once; null when not loaded.
    QPointer<HelpForm> helpForm;
    QPointer<textform> viewer;
    QPointer<folderbrowse> picker;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildControls();
    bool localMode() const;
    void showModeControls(bool local);
    void closeSmallWindows();
    std::string fileName() const;
    pelko::IniEntry entry() const;

    std::string programFolder_;
    std::string settingsFile_;
    std::string commandLine_;
    bool activated_ = false;
    bool writing_ = false;
};
