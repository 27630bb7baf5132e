#include "platform/win/atomic_file.h"

#include "platform/win/temporary_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <thread>

namespace win {
namespace {

std::error_code LastError()
{
    return {errno, std::generic_category()};
}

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

// An exclusive flock on fd, waited for until the deadline: the waits grow from 1 ms to 4 ms, so writers
// that take turns on a busy file are not slowed much and a lock held for good is given up on.
bool LockWithin(int fd, FileUpdate::Deadline deadline)
{
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno != EWOULDBLOCK && errno != EINTR)
            return false;
        if (std::chrono::steady_clock::now() >= deadline) {
            errno = EWOULDBLOCK;
            return false;
        }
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

FileUpdate::FileUpdate(const std::string& fileName, Links links, Deadline deadline)
{
    struct stat st {};
    if (links == Links::Refuse && ::lstat(fileName.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        error_ = std::make_error_code(std::errc::too_many_symbolic_link_levels);
        return;
    }
    std::optional<std::string> target = links == Links::Follow ? FollowLinks(fileName) : fileName;
    if (!target) {
        error_ = std::make_error_code(std::errc::too_many_symbolic_link_levels);
        return;
    }
    size_t slash = target->rfind('/');
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target->substr(0, slash);
    name_ = slash == std::string::npos ? *target : target->substr(slash + 1);
    if (name_.empty() || name_ == "." || name_ == "..") {
        error_ = std::make_error_code(std::errc::is_a_directory);
        return;
    }
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        error_ = LastError();
        return;
    }
    if (!LockWithin(fd, deadline)) {
        error_ = LastError();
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

std::optional<std::string> FileUpdate::Read(std::uintmax_t maxSize)
{
    if (!Locked())
        return std::nullopt;
    struct stat st {};
    if (::fstatat(folder_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT)
            return std::string();
        error_ = LastError();
        return std::nullopt;
    }
    if (S_ISLNK(st.st_mode)) {
        error_ = std::make_error_code(std::errc::too_many_symbolic_link_levels);
        return std::nullopt;
    }
    if (!S_ISREG(st.st_mode)) {
        error_ = std::make_error_code(std::errc::invalid_argument);
        return std::nullopt;
    }
    // No write bit at all is the read-only attribute; it holds for root too.
    if ((st.st_mode & 0222) == 0 || ::faccessat(folder_, name_.c_str(), W_OK, 0) != 0) {
        error_ = std::make_error_code(std::errc::permission_denied);
        return std::nullopt;
    }
    int fd = ::openat(folder_, name_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        error_ = LastError();
        return std::nullopt;
    }
    std::optional<std::string> data = ReadOpenFile(fd, maxSize);
    if (!data)
        error_ = std::make_error_code(std::errc::file_too_large);
    ::close(fd);
    return data;
}

bool FileUpdate::Replace(std::string_view data)
{
    if (!Locked())
        return false;
    RemoveStaleTemporaries(folder_, name_);
    struct stat old {};
    const bool exists = ::fstatat(folder_, name_.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
    if (!exists && errno != ENOENT) {
        error_ = LastError();
        return false;
    }
    if (exists && !S_ISREG(old.st_mode)) {
        error_ = std::make_error_code(std::errc::invalid_argument);
        return false;
    }

    std::string temp;
    // Private until PrepareReplacement gives it its mode.
    const int fd = CreateLockedTemporary(folder_, name_, 0600, temp);
    if (fd < 0) {
        error_ = LastError();
        return false;
    }
    // Held until the rename is done, so no other writer takes the file for a stale one.
    const bool ok = WriteAll(fd, data) && PrepareReplacement(fd, exists ? &old : nullptr) &&
                    ::renameat(folder_, temp.c_str(), folder_, name_.c_str()) == 0;
    if (!ok) {
        error_ = LastError();
        ::unlinkat(folder_, temp.c_str(), 0);
    }
    ::close(fd);
    return ok;
}

bool WriteFileAtomically(const std::string& fileName, std::string_view data)
{
    return FileUpdate(fileName).Replace(data);
}

}  // namespace win
