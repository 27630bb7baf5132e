/*
 * Builds a fixed-size dialog by hand, with absolute geometry and no layout. A framed panel holds
 * the program icon and the name and version labels. A default OK button accepts the dialog. Every
 * child has the dialog or the panel as its parent, so Qt frees them together.
 */
#include "newsreader/about_box.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include "newsreader/program_icon.h"

TAboutBox::TAboutBox(QWidget* owner) : QDialog(owner)
{
    setWindowTitle(QStringLiteral("Varnel Hírolvasó - Névjegy"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    setFixedSize(268, 119);

    Panel1 = new QFrame(this);
    Panel1->setGeometry(8, 8, 252, 73);
    // Lowered outside, raised inside: an etched frame.
    Panel1->setFrameStyle(QFrame::Box | QFrame::Sunken);
    ProgramIcon = new QLabel(Panel1);
    ProgramIcon->setGeometry(8, 8, 65, 57);
    ProgramIcon->setAlignment(Qt::AlignCenter);
    ProgramIcon->setPixmap(::ProgramIcon().pixmap(32, 32));
    ProductName = new QLabel(QStringLiteral("Varnel Hírolvasó"), Panel1);
    ProductName->move(79, 21);
    Version = new QLabel(QStringLiteral("Verziószám: 1.0"), Panel1);
    Version->move(79, 40);

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setGeometry(97, 87, 75, 25);
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);

    // Centres the dialog on its screen's available area. rect() already has the fixed size here,
    // because setFixedSize ran first. The move is skipped when no screen is known.
    if (QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
}
