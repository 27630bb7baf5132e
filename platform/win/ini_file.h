#pragma once
// An INI file object over the profile functions, as the class library's TIniFile is: the file is
// opened for each read or write and closed again at once.
#include <stdexcept>
#include <string>
#include <vector>

namespace win {

class EIniFileException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class IniFile {
public:
    // Cp1250: the file holds code page 1250 and the strings given and returned are UTF-8.
    enum class Encoding { Utf8, Cp1250 };

    explicit IniFile(std::string fileName, Encoding encoding = Encoding::Utf8);

    std::string ReadString(const std::string& section, const std::string& key, const std::string& defaultValue) const;
    // A value that is no whole number (decimal, or hexadecimal with "$" or "0x") gives the default.
    int ReadInteger(const std::string& section, const std::string& key, int defaultValue) const;

    // Raise EIniFileException when the file cannot be written.
    void WriteString(const std::string& section, const std::string& key, const std::string& value);
    void WriteInteger(const std::string& section, const std::string& key, int value);

    std::vector<std::string> ReadSection(const std::string& section) const;  // its key names
    bool SectionExists(const std::string& section) const;                    // it has at least one key
    bool ValueExists(const std::string& section, const std::string& key) const;
    void DeleteKey(const std::string& section, const std::string& key);

private:
    std::string toFile(const std::string& text) const;
    std::string fromFile(const std::string& text) const;
    void write(const char* section, const char* key, const char* value);

    std::string fileName_;
    Encoding encoding_;
};

}  // namespace win
