/*
 * Builds the fixed-size, captionless viewer window: a bold plain-text view without line wrapping,
 * both scroll bars always shown, in a framed panel above a close button. The window deletes itself
 * when it is closed, so a pointer to it is no longer valid after that.
 */
#include "inieditor/text_form.h"

#include "platform/qtui/rendered_copy.h"
#include "platform/qtui/window_title.h"

#include <QFrame>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

textform::textform() : QWidget(nullptr, Qt::Window | Qt::MSWindowsFixedSizeDialogHint)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QString());

    auto* frame = new QFrame;
    frame->setFrameShape(QFrame::StyledPanel);
    filetext = new RenderedCopy<QPlainTextEdit>;
    filetext->setLineWrapMode(QPlainTextEdit::NoWrap);
    filetext->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    filetext->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont bold = filetext->font();
    bold.setBold(true);
    filetext->setFont(bold);
    auto* frameLayout = new QVBoxLayout(frame);
    frameLayout->addWidget(filetext);

    // The ampersand makes B the access key of the close button.
    textexitbtn = new QPushButton(QStringLiteral("&B E Z Á R"));
    connect(textexitbtn, &QPushButton::clicked, this, [this] { textexitbtnClick(); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(frame, 1);
    layout->addWidget(textexitbtn);
    setFixedSize(560, 460);
}

void textform::showEvent(QShowEvent* e)
{
    // The base event runs first, and the caption is cleared afterwards.
    QWidget::showEvent(e);
    // The viewer has no caption, on the desktop neither.
    ClearDesktopTitle(this);
}

void textform::textexitbtnClick()
{
    close();
}
