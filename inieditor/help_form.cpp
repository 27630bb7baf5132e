/*
 * Builds the help window: a 316 by 239 picture of the main window filled in with an example, a
 * wrapped caption, and buttons that close the window or open the help file. ExamplePicture draws a
 * CfgIniChange that is never shown, adds a painted title bar, and scales the result into the fixed
 * frame.
 */
#include "inieditor/help_form.h"

#include "inieditor/cfg_ini_change.h"
#include "platform/qtui/desktop.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

HelpForm::HelpForm() : QWidget(nullptr, Qt::Window)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Kitöltési útmutató"));
    setWindowIcon(style()->standardIcon(QStyle::SP_MessageBoxQuestion));

    Picture1 = new QLabel;
    Picture1->setPixmap(ExamplePicture());
    Picture1->setFixedSize(316, 239);
    Label1 = new QLabel(QStringLiteral("Fenti példa:") + QString(64, QLatin1Char(' ')) +
                        QStringLiteral("Napi dátum automatikus beállítása a pénzügyi nyilvántartó modulhoz."));
    Label1->setTextFormat(Qt::PlainText);
    Label1->setWordWrap(true);
    Label1->setFixedWidth(316);
    // Three lines of height keep room for the caption once it wraps at the fixed width.
    Label1->setMinimumHeight(3 * Label1->fontMetrics().lineSpacing());
    Visszabtn = new QPushButton(QStringLiteral("&Vissza"));
    helpbtn = new QPushButton(QStringLiteral("INI &help"));
    connect(Visszabtn, &QPushButton::clicked, this, [this] { VisszabtnClick(); });
    connect(helpbtn, &QPushButton::clicked, this, [this] { helpbtnClick(); });

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Visszabtn);
    buttons->addStretch();
    buttons->addWidget(helpbtn);
    auto* layout = new QVBoxLayout(this);
    // The window takes exactly the size of its contents and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(Picture1);
    layout->addWidget(Label1);
    layout->addLayout(buttons);
}

void HelpForm::helpbtnClick()
{
    ShowHelpFile(this, QStringLiteral("ini.hlp"));
}

void HelpForm::VisszabtnClick()
{
    close();
}

QPixmap HelpForm::ExamplePicture()
{
    // The empty arguments give a window used only as a model to draw. Polishing, layout activation
    // and adjustSize come before grab so the capture has its laid-out size.
    CfgIniChange example({}, {}, {});
    example.FillInExample();
    example.ensurePolished();
    example.layout()->activate();
    example.adjustSize();
    const QPixmap client = example.grab();

    // The window with its title bar, as the user sees it.
    const int titleHeight = example.fontMetrics().height() + 8;
    QPixmap window(client.width(), client.height() + titleHeight);
    window.fill(example.palette().color(QPalette::Window));
    {
        QPainter painter(&window);
        painter.fillRect(0, 0, window.width(), titleHeight, example.palette().color(QPalette::Highlight));
        painter.setPen(example.palette().color(QPalette::HighlightedText));
        QFont bold = example.font();
        bold.setBold(true);
        painter.setFont(bold);
        painter.drawText(QRect(6, 0, window.width() - 12, titleHeight), Qt::AlignVCenter | Qt::AlignLeft,
                         example.windowTitle());
        painter.drawPixmap(0, titleHeight, client);
    }

    const QSize size(316, 239);
    QPixmap picture(size);
    picture.fill(example.palette().color(QPalette::Window));
    // The drawing keeps its aspect and is centred. For example, 400 by 300 scales to 316 by 237
    // and is drawn at (0, 1).
    const QPixmap scaled = window.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPainter painter(&picture);
    painter.drawPixmap((size.width() - scaled.width()) / 2, (size.height() - scaled.height()) / 2, scaled);
    return picture;
}
