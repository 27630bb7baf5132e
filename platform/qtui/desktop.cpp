/*
 * Opens addresses and paths with the desktop's handlers, and looks for help files beside the
 * program or in the current folder.
 */
#include "platform/qtui/desktop.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QUrl>

bool ShellOpen(const QString& urlOrPath)
{
    // A string without a scheme is taken as a local file, relative to the current folder.
    QUrl url = QUrl::fromUserInput(urlOrPath, QDir::currentPath(), QUrl::AssumeLocalFile);
    return url.isValid() && QDesktopServices::openUrl(url);
}

void ShowHelpFile(QWidget* parent, const QString& fileName)
{
    // The program's folder is tried first, so its help file wins over one in the current folder.
    for (const QString& folder : {QCoreApplication::applicationDirPath(), QDir::currentPath()}) {
        QFileInfo help(QDir(folder), fileName);
        if (help.isFile()) {
            QDesktopServices::openUrl(QUrl::fromLocalFile(help.absoluteFilePath()));
            return;
        }
    }
    QMessageBox::warning(parent, QCoreApplication::applicationName(),
                         QStringLiteral("A súgó fájl nem található: %1").arg(fileName));
}
