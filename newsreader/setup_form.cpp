/*
 * Builds the settings dialog at fixed design coordinates, records every control's design
 * rectangle, and scales all of them by one factor whenever the font needs more room.
 * CreateSettingsDialog, the only public way to make the dialog, opens the registry key and checks
 * the radio buttons from UpdateMode and StartupMode. OK writes the checked ids back to that key
 * and accepts; Cancel rejects without writing.
 */
#include "newsreader/setup_form.h"

#include <QButtonGroup>
#include <QEvent>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>

#include "newsreader/hirvo_utils.h"
#include "newsreader/program_icon.h"

#include <algorithm>
#include <cmath>

using namespace hirvo;

namespace {

constexpr QSize kDesignSize(346, 159);
// A push button's text keeps this much room on either side.
constexpr int kButtonPadding = 8;

// Positions are rounded and sizes rounded up, so a text never loses a pixel: factor 1.1 turns (16,
// 24, 113, 17) into (18, 26, 125, 19).
QRect Scaled(const QRect& place, double factor)
{
    return QRect(int(std::lround(place.x() * factor)), int(std::lround(place.y() * factor)),
                 int(std::ceil(place.width() * factor)), int(std::ceil(place.height() * factor)));
}

QRadioButton* Radio(QWidget* parent, const char* caption, int left, int top, int width)
{
    auto* button = new QRadioButton(QString::fromUtf8(caption), parent);
    button->setGeometry(left, top, width, 17);
    return button;
}

}  // namespace

TForm2::TForm2(QWidget* owner) : QDialog(owner)
{
    setWindowTitle(QStringLiteral("Varnel Hírolvasó - Beállítások"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setWindowIcon(ProgramIcon());
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    setFixedSize(kDesignSize);

    GroupBox1 = new QGroupBox(QStringLiteral("Új hírek keresése"), this);
    GroupBox1->setGeometry(8, 8, 162, 146);
    rbAlways = Radio(GroupBox1, "Minden indításkor", 16, 24, 113);
    rbDaily = Radio(GroupBox1, "Naponta", 16, 47, 113);
    rbWeekly = Radio(GroupBox1, "Hetente", 16, 70, 113);
    rbMonthly = Radio(GroupBox1, "Havonta", 16, 93, 113);
    rbNever = Radio(GroupBox1, "Soha", 16, 116, 113);
    updateModes = new QButtonGroup(this);
    // Each id is the update mode value itself, so checkedId is what btnOKClick stores.
    updateModes->addButton(rbAlways, hirvo::umAtEveryStart);
    updateModes->addButton(rbDaily, hirvo::umDaily);
    updateModes->addButton(rbWeekly, hirvo::umWeekly);
    updateModes->addButton(rbMonthly, hirvo::umMonthly);
    updateModes->addButton(rbNever, hirvo::umNever);
    rbAlways->setChecked(true);

    // The second pair lies on the dialog itself, over the frame, and is a radio group of its own.
    GroupBox2 = new QGroupBox(QStringLiteral("Hírolvasó megjelenítése"), this);
    GroupBox2->setGeometry(176, 8, 161, 115);
    rbUpdate = Radio(this, "Hírek keresésekor", 192, 32, 129);
    rbNew = Radio(this, "Csak ha van új hír", 192, 55, 113);
    startupModes = new QButtonGroup(this);
    startupModes->addButton(rbUpdate, 0);
    startupModes->addButton(rbNew, 1);
    rbUpdate->setChecked(true);

    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setGeometry(181, 129, 75, 25);
    btnCancel = new QPushButton(QStringLiteral("Mégse"), this);
    btnCancel->setGeometry(262, 129, 75, 25);
    connect(btnOK, &QPushButton::clicked, this, &TForm2::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    // designPlaces is filled only after every control exists; until then changeEvent skips
    // fitting, so the setFont above cannot run FitToFont on a half-built dialog.
    for (QWidget* control : std::initializer_list<QWidget*>{GroupBox1, rbAlways, rbDaily, rbWeekly, rbMonthly, rbNever,
                                                            GroupBox2, rbUpdate, rbNew, btnOK, btnCancel})
        designPlaces.emplace_back(control, control->geometry());
    FitToFont();

    if (owner)
        move(owner->geometry().center() - rect().center());
}

void TForm2::FitToFont()
{
    // Starting at 1 means the dialog never shrinks below its design.
    double factor = 1;
    auto need = [&factor](const QRect& design, QSize size) {
        factor = std::max({factor, double(size.width()) / design.width(), double(size.height()) / design.height()});
    };
    for (const auto& [control, design] : designPlaces) {
        if (auto* button = qobject_cast<QPushButton*>(control)) {
            const QFontMetrics metrics(button->font());
            // A button needs its text plus padding on both sides: 60 pixels of text in the
            // 75-pixel design asks for a factor of 76 / 75, about 1.013.
            need(design, {metrics.horizontalAdvance(button->text()) + 2 * kButtonPadding, metrics.height()});
        } else if (auto* group = qobject_cast<QGroupBox*>(control)) {
            // Only a group box's width counts; its height stays as designed.
            need(design, {group->minimumSizeHint().width(), 0});
        } else {
            need(design, control->sizeHint());
        }
    }
    for (const auto& [control, design] : designPlaces)
        control->setGeometry(Scaled(design, factor));
    // The dialog grows by the same factor and stays fixed at that size.
    setFixedSize(Scaled(QRect(QPoint(), kDesignSize), factor).size());
}

void TForm2::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    // The children have their new font by now.
    if (event->type() == QEvent::FontChange && !designPlaces.empty())
        FitToFont();
}

TForm2* TForm2::CreateSettingsDialog(QWidget* owner)
{
    auto* dialog = new TForm2(owner);
    // Opened with creation allowed, so a missing key does not stop the dialog.
    dialog->FRegistry.OpenKey(kRegistryKey, true);
    // An unknown stored mode shows as "at every start".
    QAbstractButton* mode = dialog->updateModes->button(ReadRegInteger(dialog->FRegistry, "UpdateMode", 0));
    (mode ? mode : dialog->rbAlways)->setChecked(true);
    (ReadRegInteger(dialog->FRegistry, "StartupMode", 0) != 0 ? dialog->rbNew : dialog->rbUpdate)->setChecked(true);
    return dialog;
}

void TForm2::btnOKClick()
{
    // Both groups are exclusive and have a button checked from construction on, so each checkedId
    // is one of the ids assigned above.
    WriteRegInteger(FRegistry, "UpdateMode", updateModes->checkedId());
    WriteRegInteger(FRegistry, "StartupMode", startupModes->checkedId());
    accept();
}
