/*
 * Reads each install key from the installation's file when that file lists the key, and from the
 * user's file otherwise; writes always go to the user's file.
 */
#include "platform/win/install_settings.h"

#include "platform/win/ini_file.h"
#include "platform/win/protect.h"

namespace win {

InstallSettings::InstallSettings(std::string userFile, std::string installationFile)
    : userFile_(std::move(userFile)), installationFile_(std::move(installationFile))
{
}

IniFile InstallSettings::fileOf(const std::string& key) const
{
    IniFile installation(installationFile_);
    // A key listed with an empty value still counts, since ValueExists looks only at the key
    // names.
    return installation.ValueExists(kSection, key) ? installation : IniFile(userFile_);
}

std::string InstallSettings::Value(const std::string& key, const std::string& defaultValue) const
{
    return fileOf(key).ReadString(kSection, key, defaultValue);
}

int InstallSettings::Integer(const std::string& key, int defaultValue) const
{
    return fileOf(key).ReadInteger(kSection, key, defaultValue);
}

std::string InstallSettings::Secret(const std::string& key) const
{
    std::string stored = Value(key);
    // A value that does not unprotect is returned as stored, so clear text written in by hand
    // still works.
    if (auto clear = UnprotectSecret(stored))
        return *clear;
    return stored;
}

void InstallSettings::SetValue(const std::string& key, const std::string& value)
{
    IniFile(userFile_).WriteString(kSection, key, value);
}

void InstallSettings::SetSecret(const std::string& key, const std::string& clearText)
{
    SetValue(key, ProtectSecret(clearText));
}

}  // namespace win
