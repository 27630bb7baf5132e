#include "inieditor/message_box.h"

#include "platform/qtui/application.h"

#include <QMessageBox>

#include <iostream>

namespace pelko {

namespace {
MessageHook& Hook()
{
    static MessageHook hook;
    return hook;
}
}  // namespace

void SetMessageHook(MessageHook hook)
{
    Hook() = std::move(hook);
}

void ShowMessage(QWidget* parent, const QString& text)
{
    if (Hook()) {
        Hook()(text);
        return;
    }
    // Once the session ends, no one is there to answer a box: the close would wait for the kill.
    if (TApplication::EndRequested()) {
        std::cerr << text.toStdString() << std::endl;
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Pelko"), text, QMessageBox::Ok, parent);
    // Texts quote file names and paths, which must never be taken for markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

}  // namespace pelko
