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
    QMessageBox::critical(activeWindow(), applicationDisplayName(), message);
}
