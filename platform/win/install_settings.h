#pragma once
// Settings of the installation that the programs must not carry built in (the maker's addresses and
// account, the installation number, the write keyword, the query servers): the section "install" of
// the program's own INI file beside the program. Secrets there are stored protected.
#include <string>

namespace win {

class InstallSettings {
public:
    explicit InstallSettings(std::string iniFile);

    std::string Value(const std::string& key, const std::string& defaultValue = "") const;
    int Integer(const std::string& key, int defaultValue) const;
    // A stored value that is not protected with this user's key is taken as clear text.
    std::string Secret(const std::string& key) const;

    void SetValue(const std::string& key, const std::string& value);
    void SetSecret(const std::string& key, const std::string& clearText);

    static constexpr const char* kSection = "install";

private:
    std::string iniFile_;
};

}  // namespace win
