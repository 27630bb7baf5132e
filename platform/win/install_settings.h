#pragma once
// Settings of the installation that the programs must not carry built in (the maker's addresses and
// account, the installation number, the write keyword, the query servers): the section "install" of
// the installation-wide settings file beside the program, and of the user's own settings file for the
// keys that one lacks. Secrets there are stored protected.
#include "platform/win/paths.h"

#include <string>

namespace win {

class IniFile;

class InstallSettings {
public:
    // userFile: the program's own settings file; installationFile: the one beside the program, read
    // only (it need not exist).
    explicit InstallSettings(std::string userFile, std::string installationFile = InstallationSettingsFile());

    std::string Value(const std::string& key, const std::string& defaultValue = "") const;
    int Integer(const std::string& key, int defaultValue) const;
    // A stored value that is not protected with this user's key is taken as clear text.
    std::string Secret(const std::string& key) const;

    // Into the user's file; a key the installation's file holds keeps that value.
    void SetValue(const std::string& key, const std::string& value);
    void SetSecret(const std::string& key, const std::string& clearText);

    static constexpr const char* kSection = "install";

private:
    IniFile fileOf(const std::string& key) const;

    std::string userFile_;
    std::string installationFile_;
};

}  // namespace win
