/*
 * Writes an embedded resource as this user's executable into a private temporary folder, and
 * checks whether a copy already there matches it. Every path goes through PrivateTempFolder, which
 * makes the folder only on request and accepts it only when it is a directory of this user with no
 * group or other permission bits. SaveToFile then replaces the target file, while IsSavedAs
 * compares it byte for byte.
 */
#include "backup/binary_resource.h"

#include "platform/win/atomic_file.h"
#include "platform/win/paths.h"

#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>

namespace {

// The user's private temporary folder, made when `create` and missing.
bool PrivateTempFolder(std::string& path, bool create)
{
    const std::string folder = BinaryResource::TempFolderName();
    // An existing folder is not an error here; the checks below decide whether it may be used.
    if (create && ::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st {};
    // lstat, not stat: a link standing in the folder's place is seen as a link and refused by
    // S_ISDIR.
    if (::lstat(folder.c_str(), &st) != 0)
        return false;
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077) != 0) {
        errno = EACCES;  // so the caller's message says why the folder was refused
        return false;
    }
    path = folder;
    return true;
}

}  // namespace

std::string BinaryResource::TempFolderName()
{
    return win::TempFolder() + "/mendo-" + std::to_string(::getuid());
}

bool BinaryResource::TempPath(std::string& path)
{
    return PrivateTempFolder(path, true);
}

bool BinaryResource::ExistingTempPath(std::string& path) const
{
    return PrivateTempFolder(path, false);
}

bool BinaryResource::SaveToFile(const std::string& type, int id, const std::string& fileName)
{
    std::span<const unsigned char> bytes = FindResource(type, id);
    std::string folder;
    if (bytes.empty()) {
        errno = ENOENT;
        return false;
    }
    if (!TempPath(folder))
        return false;
    const std::string target = folder + "/" + fileName;
    // Replace whatever stands there (a link included) rather than write through it.
    ::unlink(target.c_str());
    if (!win::WriteFileAtomically(target, std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size())))
        return false;
    // Executable for its owner only; IsSavedAs rejects a copy without the owner's execute bit
    // (0100).
    return ::chmod(target.c_str(), 0700) == 0;
}

bool BinaryResource::IsSavedAs(const std::string& type, int id, const std::string& fileName)
{
    std::span<const unsigned char> bytes = FindResource(type, id);
    std::string folder;
    if (bytes.empty() || !TempPath(folder))
        return false;
    const std::string target = folder + "/" + fileName;
    struct stat st {};
    // Cheap checks first: a non-regular file, another owner, a wrong size or a missing execute bit
    // rejects the copy before any byte is read.
    if (::lstat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid() ||
        static_cast<size_t>(st.st_size) != bytes.size() || (st.st_mode & 0100) == 0)
        return false;
    const std::optional<std::string> content = win::ReadRegularFile(target, bytes.size());
    return content && content->size() == bytes.size() &&
           std::equal(content->begin(), content->end(), bytes.begin(),
                      [](char a, unsigned char b) { return static_cast<unsigned char>(a) == b; });
}
