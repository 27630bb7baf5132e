/*
 * Creates uniquely named scratch files next to a target file and removes ones left behind. A
 * scratch name is "." plus the target name plus ".~" plus six random ASCII letters or digits.
 * CreateLockedTemporary holds an exclusive flock on its file while its descriptor stays open.
 * RemoveStaleTemporaries deletes only matching files whose lock it can take, which are the ones no
 * live writer holds. StillNamed ties each lock to the name by comparing device and inode, so
 * neither side acts on a file that was swapped in under the same name.
 */
#include "platform/win/temporary_files.h"

#include "platform/win/text.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <optional>
#include <string_view>
#include <vector>

namespace win {
namespace {

constexpr size_t kSuffixLength = 6;
// The suffix's letters: ASCII letters and digits.
constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

std::string TemporaryPrefix(const std::string& name)
{
    // For "settings.ini" a scratch file is named like ".settings.ini.~Ab3xQ9".
    return "." + name + ".~";
}

bool IsTemporaryOf(std::string_view candidate, const std::string& prefix)
{
    return candidate.size() == prefix.size() + kSuffixLength && candidate.substr(0, prefix.size()) == prefix &&
           std::all_of(candidate.begin() + static_cast<std::ptrdiff_t>(prefix.size()), candidate.end(),
                       IsAsciiAlphanumeric);
}

std::optional<std::string> RandomSuffix()
{
    unsigned char bytes[kSuffixLength] = {};
    if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes))
        return std::nullopt;
    std::string suffix;
    for (unsigned char b : bytes)
        suffix.push_back(kLetters[b % (sizeof kLetters - 1)]);
    return suffix;
}

}  // namespace

bool StillNamed(int dirFd, const std::string& name, int fd)
{
    struct stat named {};
    struct stat opened {};
    // The name is checked without following a link, so a link to the opened file does not count as
    // still named.
    return ::fstat(fd, &opened) == 0 && ::fstatat(dirFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
}

int CreateLockedTemporary(int dirFd, const std::string& name, mode_t mode, std::string& tempName)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::optional<std::string> suffix = RandomSuffix();
        if (!suffix) {
            // A short read from getrandom ends the attempts with EIO.
            errno = EIO;
            return -1;
        }
        tempName = TemporaryPrefix(name) + *suffix;
        const int fd = ::openat(dirFd, tempName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return -1;
        }
        // A cleaner may have taken the file between its creation and our lock: then try another name.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && StillNamed(dirFd, tempName, fd))
            return fd;
        ::close(fd);
    }
    // After 100 names that all existed or lost their lock, the call fails with EEXIST.
    errno = EEXIST;
    return -1;
}

void RemoveStaleTemporaries(int dirFd, const std::string& name)
{
    // A second descriptor is opened for the listing because closedir closes the one fdopendir
    // took, and dirFd must stay open for the removals below.
    const int listing = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = listing >= 0 ? ::fdopendir(listing) : nullptr;
    if (!dir) {
        if (listing >= 0)
            ::close(listing);
        return;
    }
    const std::string prefix = TemporaryPrefix(name);
    // Names are collected first and acted on after the listing is closed, so the removals do not
    // disturb the reading of the directory.
    std::vector<std::string> found;
    while (const dirent* entry = ::readdir(dir))
        if (IsTemporaryOf(entry->d_name, prefix))
            found.emplace_back(entry->d_name);
    ::closedir(dir);

    for (const std::string& stale : found) {
        // Only a regular file is opened (a device could act on being opened), and only the file that
        // was locked is removed, even if the name changed hands in between.
        struct stat st {};
        if (::fstatat(dirFd, stale.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != ::geteuid())
            continue;
        const int fd = ::openat(dirFd, stale.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0)
            continue;
        // The checks are repeated on the opened file, since the name may have been replaced after
        // fstatat; a lock still held by a writer makes flock fail and keeps the file.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 && StillNamed(dirFd, stale, fd))
            ::unlinkat(dirFd, stale.c_str(), 0);
        ::close(fd);
    }
}

}  // namespace win
