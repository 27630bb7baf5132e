// Pelko: views the product's INI entries and, started with the write keyword, writes one entry into
// the local installation or into every user folder of a shared one.
#include "inieditor/cfg_ini_change.h"
#include "platform/qtui/application.h"
#include "platform/win/paths.h"

#include <QLockFile>
#include <QStandardPaths>

#include <string>

int main(int argc, char** argv)
{
    // The arguments as one string, taken before Qt removes the options it knows.
    std::string commandLine;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            commandLine += ' ';
        commandLine += argv[i];
    }

    TApplication app(argc, argv, QStringLiteral("Pelko"));
    app.setDesktopFileName(QStringLiteral("trazo-pelko"));

    // One instance only: a second start ends at once, without a window and without saving anything.
    // A lock held by a process that is gone is taken over; a live one never goes stale.
    QLockFile instance(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) +
                       QStringLiteral("/Pelko.lock"));
    instance.setStaleLockTime(0);
    if (!instance.tryLock(0) && instance.error() == QLockFile::LockFailedError)
        return 0;

    CfgIniChange window(win::ProgramFolder(), win::ProgramSettingsFile(), commandLine);
    window.FormLoad();
    window.show();
    return app.exec();
}
