#include "inieditor/message_box.h"

#include <QMessageBox>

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
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Pelko"), text, QMessageBox::Ok, parent);
    // Texts quote file names and paths, which must never be taken for markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

}  // namespace pelko
