#pragma once
// The settings dialog: how often the scheduled start looks for news and when it keeps its window.
#include <QDialog>

#include <utility>
#include <vector>

#include "platform/win/registry.h"

class QButtonGroup;
class QGroupBox;
class QPushButton;
class QRadioButton;

class TForm2 : public QDialog {
    Q_OBJECT
public:
    // A new dialog owned by `owner`, showing UpdateMode and StartupMode as the registry holds them.
    static TForm2* CreateSettingsDialog(QWidget* owner);

    QGroupBox* GroupBox1;
    QRadioButton* rbAlways;
    QRadioButton* rbDaily;
    QRadioButton* rbWeekly;
    QRadioButton* rbMonthly;
    QRadioButton* rbNever;
    QGroupBox* GroupBox2;
    QRadioButton* rbUpdate;
    QRadioButton* rbNew;
    QPushButton* btnOK;
    QPushButton* btnCancel;

public slots:
    void btnOKClick();

protected:
    void changeEvent(QEvent* event) override;

private:
    explicit TForm2(QWidget* owner);
    // Places every control as designed, all grown by one factor when the font in use needs more room
    // than the design gave its texts.
    void FitToFont();

    QButtonGroup* updateModes;   // the button's id is the UpdateMode it stands for
    QButtonGroup* startupModes;  // likewise StartupMode
    win::Registry FRegistry;
    std::vector<std::pair<QWidget*, QRect>> designPlaces;  // every control's place at the design's font
};
