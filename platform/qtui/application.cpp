#include "platform/qtui/application.h"

#include <QMessageBox>

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        ShowException(error);
    } catch (...) {
        showError(QString());
    }
    return false;
}

void TApplication::ShowException(const std::exception& error)
{
    showError(QString::fromUtf8(error.what()));
}

void TApplication::showError(const QString& message)
{
    if (errorSink_) {
        errorSink_(message);
        return;
    }
    // Messages may quote outside text (a feed, a file): shown as plain text, never as markup.
    QMessageBox box(QMessageBox::Critical, applicationDisplayName(), message, QMessageBox::Ok, activeWindow());
    box.setTextFormat(Qt::PlainText);
    box.exec();
}
