#include "inieditor/trazo_ini_modul.h"

#include "platform/win/code_page.h"
#include "platform/win/paths.h"
#include "platform/win/profile.h"

#include <exception>

namespace TrazoIniModul {

std::string DatabaseFolder;

void ReadProductIniSettings(const std::string& programFolder)
{
    const std::string file = win::JoinPath(programFolder, "trazo.ini");
    const std::string fallback = win::Utf8ToCp1250(win::JoinPath(programFolder, "DB"));
    // The product reads the value into 255 characters, so a longer one arrives cut to 254.
    std::string buffer(255, '\0');
    try {
        win::GetPrivateProfileString("MODULOK", "DBPATH", fallback.c_str(), buffer.data(),
                                     static_cast<win::DWORD>(buffer.size()), file);
    } catch (const std::exception&) {
        // The profile functions throw on a read error; the start goes on with the default.
        buffer = fallback;
    }
    DatabaseFolder = win::NativePath(win::Cp1250ToUtf8(AnsiBufferToString(buffer))) + "/";
}

std::string AnsiBufferToString(const std::string& buffer)
{
    return buffer.substr(0, buffer.find('\0'));
}

}  // namespace TrazoIniModul
