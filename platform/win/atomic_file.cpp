#include "platform/win/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <thread>
#include <vector>

namespace win {
namespace {

// Where the chain of links starting at path ends: the path of the file it names, which may not
// exist yet. Nothing for a loop or an unreadable link.
std::optional<std::string> FollowLinks(std::string path)
{
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return path;
        std::string target(PATH_MAX, '\0');
        ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        if (n <= 0 || n >= PATH_MAX)
            return std::nullopt;
        target.resize(static_cast<size_t>(n));
        if (target.front() == '/') {
            path = target;
        } else {
            size_t slash = path.rfind('/');
            path = slash == std::string::npos ? target : path.substr(0, slash + 1) + target;
        }
    }
    return std::nullopt;
}

std::optional<std::string> ReadOpenFile(int fd, std::uintmax_t maxSize)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::uintmax_t>(st.st_size) > maxSize)
        return std::nullopt;
    std::string content;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 || content.size() + static_cast<size_t>(std::max<ssize_t>(n, 0)) > maxSize)
            return std::nullopt;
        if (n == 0)
            return content;
        content.append(buffer, static_cast<size_t>(n));
    }
}

bool WriteAll(int fd, std::string_view data)
{
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// Temporary files of a target are named ".NAME.~" and six letters or digits: hidden, and unlike
// any name a user would give a file of his own, since a stale one is removed without asking.
constexpr size_t kSuffixLength = 6;

std::string TemporaryPrefix(const std::string& name)
{
    return "." + name + ".~";
}

bool IsTemporaryOf(std::string_view candidate, const std::string& prefix)
{
    if (candidate.size() != prefix.size() + kSuffixLength || candidate.substr(0, prefix.size()) != prefix)
        return false;
    return std::all_of(candidate.begin() + static_cast<std::ptrdiff_t>(prefix.size()), candidate.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

std::optional<std::string> RandomSuffix()
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[kSuffixLength] = {};
    if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes))
        return std::nullopt;
    std::string suffix;
    for (unsigned char b : bytes)
        suffix.push_back(letters[b % (sizeof letters - 1)]);
    return suffix;
}

// An exclusive flock on fd, waited for at most `limit`: the waits grow from 1 ms to 4 ms, so writers
// that take turns on a busy file are not slowed much and a lock held for good is given up on.
bool LockWithin(int fd, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno != EWOULDBLOCK && errno != EINTR)
            return false;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(4));
    }
}

}  // namespace

mode_t NewFileMode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

bool PrepareReplacement(int fd, const struct stat* old)
{
    if (old) {
        // chown before chmod: chown clears the set-id bits.
        struct stat made {};
        if (::fstat(fd, &made) != 0 ||
            ((made.st_uid != old->st_uid || made.st_gid != old->st_gid) &&
             ::fchown(fd, old->st_uid, old->st_gid) != 0) ||
            ::fchmod(fd, old->st_mode & 07777) != 0)
            return false;
    } else if (::fchmod(fd, NewFileMode()) != 0) {
        return false;
    }
    // The data is on the disk before the rename, so a crash leaves the old file or the new one, never
    // an empty one. The rename itself is not waited for: after a crash the old content may be back.
    return ::fsync(fd) == 0;
}

std::optional<std::string> ReadRegularFile(const std::string& fileName, std::uintmax_t maxSize)
{
    int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    std::optional<std::string> data = ReadOpenFile(fd, maxSize);
    ::close(fd);
    return data;
}

FileUpdate::FileUpdate(const std::string& fileName, Links links)
{
    struct stat st {};
    if (links == Links::Refuse && ::lstat(fileName.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
        return;
    std::optional<std::string> target = links == Links::Follow ? FollowLinks(fileName) : fileName;
    if (!target)
        return;
    size_t slash = target->rfind('/');
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target->substr(0, slash);
    name_ = slash == std::string::npos ? *target : target->substr(slash + 1);
    if (name_.empty() || name_ == "." || name_ == "..")
        return;
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    if (!LockWithin(fd, std::chrono::seconds(kLockWaitSeconds))) {
        ::close(fd);
        return;
    }
    folder_ = fd;
}

FileUpdate::~FileUpdate()
{
    if (folder_ >= 0)
        ::close(folder_);
}

std::optional<std::string> FileUpdate::Read(std::uintmax_t maxSize) const
{
    if (!Locked())
        return std::nullopt;
    struct stat st {};
    if (::fstatat(folder_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? std::optional<std::string>(std::string()) : std::nullopt;
    // No write bit at all is the read-only attribute; it holds for root too.
    if (!S_ISREG(st.st_mode) || (st.st_mode & 0222) == 0 || ::faccessat(folder_, name_.c_str(), W_OK, 0) != 0)
        return std::nullopt;
    int fd = ::openat(folder_, name_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    std::optional<std::string> data = ReadOpenFile(fd, maxSize);
    ::close(fd);
    return data;
}

void FileUpdate::removeStaleTemporaries() const
{
    int listing = ::openat(folder_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = listing >= 0 ? ::fdopendir(listing) : nullptr;
    if (!dir) {
        if (listing >= 0)
            ::close(listing);
        return;
    }
    const std::string prefix = TemporaryPrefix(name_);
    std::vector<std::string> found;
    while (const dirent* entry = ::readdir(dir))
        if (IsTemporaryOf(entry->d_name, prefix))
            found.emplace_back(entry->d_name);
    ::closedir(dir);

    for (const std::string& name : found) {
        // Only a regular file is opened (a device could act on being opened), and only the file that
        // was locked is removed, even if the name changed hands in between.
        struct stat named {};
        struct stat opened {};
        if (::fstatat(folder_, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode))
            continue;
        int fd = ::openat(folder_, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0)
            continue;
        if (::fstat(fd, &opened) == 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(folder_, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == opened.st_dev &&
            named.st_ino == opened.st_ino)
            ::unlinkat(folder_, name.c_str(), 0);
        ::close(fd);
    }
}

bool FileUpdate::Replace(std::string_view data)
{
    if (!Locked())
        return false;
    removeStaleTemporaries();
    struct stat old {};
    const bool exists = ::fstatat(folder_, name_.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
    if ((!exists && errno != ENOENT) || (exists && !S_ISREG(old.st_mode)))
        return false;

    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        std::optional<std::string> suffix = RandomSuffix();
        if (!suffix)
            return false;
        temp = TemporaryPrefix(name_) + *suffix;
        // Private until PrepareReplacement gives it its mode.
        fd = ::openat(folder_, temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;
    // Held until the rename is done, so no other writer takes the file for a stale one.
    bool ok = ::flock(fd, LOCK_EX | LOCK_NB) == 0 && WriteAll(fd, data) &&
              PrepareReplacement(fd, exists ? &old : nullptr) &&
              ::renameat(folder_, temp.c_str(), folder_, name_.c_str()) == 0;
    if (!ok)
        ::unlinkat(folder_, temp.c_str(), 0);
    ::close(fd);
    return ok;
}

bool WriteFileAtomically(const std::string& fileName, std::string_view data)
{
    return FileUpdate(fileName).Replace(data);
}

}  // namespace win
