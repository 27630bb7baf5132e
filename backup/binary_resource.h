#pragma once
// Programs the backup program carries inside its own executable, written out when needed.
#include <span>
#include <string>

// The embedded bytes of a resource (type "BIN", id 1 is the checker); empty when there is none.
std::span<const unsigned char> FindResource(const std::string& type, int id);

class BinaryResource {
public:
    virtual ~BinaryResource() = default;
    // The user's private temporary folder (mode 0700, made when missing). False when it cannot be
    // made or is not private: a folder others can write into could hand us a foreign program.
    virtual bool TempPath(std::string& path);
    // That folder's name, whether or not it exists or may be used.
    static std::string TempFolderName();
    // The same folder when it already exists and is private; never makes it.
    bool ExistingTempPath(std::string& path) const;
    // Writes the resource into TempPath()/fileName as an executable of this user, replacing any
    // file there. False when the resource is missing or the file cannot be written.
    bool SaveToFile(const std::string& type, int id, const std::string& fileName);
    // True when TempPath()/fileName is a regular file of this user holding exactly the resource.
    bool IsSavedAs(const std::string& type, int id, const std::string& fileName);
};
