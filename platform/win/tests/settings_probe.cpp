// Started by the settings tests as a program would be: counts its runs in its own settings file and
// prints the count and the installation's "greeting".
#include "platform/win/ini_file.h"
#include "platform/win/install_settings.h"
#include "platform/win/paths.h"

#include <cstdio>

int main()
{
    win::IniFile settings(win::ProgramSettingsFile());
    const int runs = settings.ReadInteger("parameter", "runs", 0) + 1;
    try {
        settings.WriteInteger("parameter", "runs", runs);
    } catch (const win::EIniFileException& error) {
        std::printf("%s\n", error.what());
        return 1;
    }
    std::printf("%d %s\n", runs, win::InstallSettings(win::ProgramSettingsFile()).Value("greeting").c_str());
    return 0;
}
