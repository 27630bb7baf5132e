#pragma once
// The current user's registry, as the programs use it (TRegistry under HKEY_CURRENT_USER, and the
// forms runtime's GetSetting/SaveSetting), kept as one small text file per key under
// $XDG_CONFIG_HOME/trazo/registry (default ~/.config). Values are typed (32-bit integer, binary,
// string); a read of a missing value or of the wrong type or size fails as it does on Windows.
// Every write replaces the key's file atomically; writers of one key wait for each other, and a
// write that cannot take that lock fails.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace win {

class ERegistryException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Registry {
public:
    Registry() = default;

    // key such as "\software\hirvo"; names match without regard to case. False when the key does
    // not exist and may not be created, or cannot be created.
    bool OpenKey(const std::string& key, bool canCreate);
    void CloseKey();
    bool IsOpen() const { return !file_.empty(); }

    bool ValueExists(const std::string& name) const;
    int ReadInteger(const std::string& name) const;   // a DWORD value
    double ReadFloat(const std::string& name) const;  // a binary value of 8 bytes
    std::string ReadString(const std::string& name) const;

    void WriteInteger(const std::string& name, int value);
    void WriteFloat(const std::string& name, double value);
    void WriteString(const std::string& name, const std::string& value);
    bool DeleteValue(const std::string& name);

    enum class Kind { Integer, Binary, String };
    struct Value {
        std::string name;
        Kind kind;
        std::string data;  // Integer: 4 bytes little-endian; Binary: raw bytes; String: the text
    };

private:
    std::optional<Value> find(const std::string& name) const;
    void store(const std::string& name, Kind kind, std::string data);
    void requireOpen() const;

    std::string file_;
};

// The per-user application settings of the forms runtime: application, section, key -> string.
std::string GetSetting(const std::string& app, const std::string& section, const std::string& key,
                       const std::string& defaultValue);
// Raises ERegistryException when the setting cannot be stored.
void SaveSetting(const std::string& app, const std::string& section, const std::string& key, const std::string& value);

}  // namespace win
