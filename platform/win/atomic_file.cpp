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
#include <cstdio>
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
        ssize_t n = ::pread(fd, buffer, sizeof buffer, static_cast<off_t>(content.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 || content.size() + static_cast<size_t>(std::max<ssize_t>(n, 0)) > maxSize)
            return std::nullopt;
        if (n == 0)
            return content;
        content.append(buffer, static_cast<size_t>(n));
    }
}

// The data from the start of the file on.
bool WriteAll(int fd, std::string_view data)
{
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::pwrite(fd, data.data() + done, data.size() - done, static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// An flock (LOCK_EX or LOCK_SH) on fd, waited for until the deadline: the waits grow from 1 ms to 4 ms,
// so writers that take turns on a busy file are not slowed much and a lock held for good is given up on.
bool LockWithin(int fd, int operation, FileUpdate::Deadline deadline)
{
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        if (::flock(fd, operation | LOCK_NB) == 0)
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

// The file open as fd takes the owner, group and mode of old; false when it cannot have them all (a
// group the caller is no member of, a set-group-ID bit that the system drops).
bool TakeOwnerAndMode(int fd, const struct stat& old)
{
    // chown before chmod: chown clears the set-id bits.
    struct stat made {};
    if (::fstat(fd, &made) != 0 ||
        ((made.st_uid != old.st_uid || made.st_gid != old.st_gid) && ::fchown(fd, old.st_uid, old.st_gid) != 0) ||
        ::fchmod(fd, old.st_mode & 07777) != 0 || ::fstat(fd, &made) != 0)
        return false;
    if (made.st_uid == old.st_uid && made.st_gid == old.st_gid && (made.st_mode & 07777) == (old.st_mode & 07777))
        return true;
    errno = EPERM;
    return false;
}

// A file root makes in another user's folder is that user's, as an inherited right makes it on Windows:
// else the user could no longer write his own settings file.
bool TakeFolderOwner(int folder, int fd)
{
    struct stat st {};
    if (::geteuid() != 0)
        return true;
    return ::fstat(folder, &st) == 0 && (st.st_uid == 0 || ::fchown(fd, st.st_uid, st.st_gid) == 0);
}

// Puts the complete temporary file in place of a name that must still be free.
bool InstallNew(int folder, const std::string& temp, const std::string& name)
{
    if (::renameat2(folder, temp.c_str(), folder, name.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without that rename: a second link does the same, then the temporary name goes.
    if (::linkat(folder, temp.c_str(), folder, name.c_str(), 0) != 0)
        return false;
    ::unlinkat(folder, temp.c_str(), 0);
    return true;
}

std::error_code CreateNewFile(int folder, const std::string& name, std::string_view data)
{
    std::string temp;
    // The mode comes from open() as for any new file: the umask, or the folder's default ACL.
    const int fd = CreateLockedTemporary(folder, name, 0666, temp);
    if (fd < 0)
        return LastError();
    std::error_code error;
    if (!WriteAll(fd, data) || !TakeFolderOwner(folder, fd) || ::fsync(fd) != 0 || !InstallNew(folder, temp, name)) {
        error = LastError();
        ::unlinkat(folder, temp.c_str(), 0);
    }
    ::close(fd);
    return error;
}

// The same file gets the new content: owner, group, mode and hard links stay. The space is reserved
// before the first byte changes, so a full disk fails the write with the old content whole.
std::error_code RewriteInPlace(int fd, const struct stat& old, std::string_view data)
{
    const off_t size = static_cast<off_t>(data.size());
    if (size > old.st_size) {
        if (const int error = ::posix_fallocate(fd, 0, size); error != 0) {
            ::ftruncate(fd, old.st_size);
            return {error, std::generic_category()};
        }
    }
    if (!WriteAll(fd, data) || (size < old.st_size && ::ftruncate(fd, size) != 0) || ::fsync(fd) != 0)
        return LastError();
    return {};
}

// A temporary file that replaces the locked file fd by rename where that keeps everything; else the file
// is rewritten in place. Hard links are written through only where links are followed: in a folder that
// someone else may change, one could be a second name of a file he may not write himself.
std::error_code RewriteFile(int folder, const std::string& name, int fd, FileUpdate::Links links, std::string_view data)
{
    struct stat old {};
    if (::fstat(fd, &old) != 0)
        return LastError();
    const bool refusedLink = old.st_nlink > 1 && links == FileUpdate::Links::Refuse;
    if (old.st_nlink == 1 || refusedLink) {
        std::string temp;
        // Private until it has the old file's owner and mode.
        const int tempFd = CreateLockedTemporary(folder, name, 0600, temp);
        if (tempFd < 0 && errno != EACCES && errno != EPERM && errno != ENOSPC && errno != EDQUOT)
            return LastError();
        if (tempFd >= 0) {
            // Held until the rename is done, so no other writer takes the file for a stale one.
            std::error_code error;
            const bool keeps = TakeOwnerAndMode(tempFd, old);
            if (keeps && (!WriteAll(tempFd, data) || ::fsync(tempFd) != 0 ||
                          ::renameat(folder, temp.c_str(), folder, name.c_str()) != 0))
                error = LastError();
            if (!keeps || error)
                ::unlinkat(folder, temp.c_str(), 0);
            ::close(tempFd);
            if (keeps)
                return error;
        }
    }
    if (refusedLink)
        return std::make_error_code(std::errc::too_many_symbolic_link_levels);
    return RewriteInPlace(fd, old, data);
}

}  // namespace

mode_t NewFileMode()
{
    // umask() would change the mask of every thread for a moment: files they make meanwhile would get
    // none. Without /proc the mask is taken as 077, the safe guess.
    mode_t mask = 077;
    if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned value = 0;
        while (std::fgets(line, sizeof line, status))
            if (std::sscanf(line, "Umask: %o", &value) == 1) {
                mask = static_cast<mode_t>(value);
                break;
            }
        std::fclose(status);
    }
    return 0666 & ~mask;
}

bool PrepareReplacement(int fd, const struct stat* old)
{
    if (old ? !TakeOwnerAndMode(fd, *old) : ::fchmod(fd, NewFileMode()) != 0)
        return false;
    // The data is on the disk before the rename, so a crash leaves the old file or the new one, never
    // an empty one. The rename itself is not waited for: after a crash the old content may be back.
    return ::fsync(fd) == 0;
}

std::optional<std::string> ReadRegularFile(const std::string& fileName, std::uintmax_t maxSize)
{
    int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    std::optional<std::string> data;
    struct stat st {};
    // Only a regular file is locked. The content is read also when the lock is not had in time.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        LockWithin(fd, LOCK_SH,
                   std::chrono::steady_clock::now() + std::chrono::seconds(FileUpdate::kReadLockWaitSeconds));
        data = ReadOpenFile(fd, maxSize);
    }
    ::close(fd);
    return data;
}

FileUpdate::FileUpdate(const std::string& fileName, Links links, Deadline deadline) : links_(links)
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
    // O_PATH: a folder that may be passed but not listed still holds files that may be written.
    folder_ = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder_ < 0) {
        error_ = LastError();
        return;
    }
    for (;;) {
        if (::fstatat(folder_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT)
                locked_ = true;  // nothing to lock: Replace makes it only where it still is missing
            else
                error_ = LastError();
            return;
        }
        if (S_ISLNK(st.st_mode)) {
            error_ = std::make_error_code(std::errc::too_many_symbolic_link_levels);
            return;
        }
        // Only a regular file is opened (a device could act on being opened). No write bit at all is
        // the read-only attribute; it holds for root too.
        if (!S_ISREG(st.st_mode) || (st.st_mode & 0222) == 0) {
            error_ =
                std::make_error_code(S_ISREG(st.st_mode) ? std::errc::permission_denied : std::errc::invalid_argument);
            return;
        }
        const int fd = ::openat(folder_, name_.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0 && errno == ENOENT)
            continue;  // removed since
        if (fd < 0 || !LockWithin(fd, LOCK_EX, deadline)) {
            error_ = LastError();
            if (fd >= 0)
                ::close(fd);
            return;
        }
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && StillNamed(folder_, name_, fd)) {
            file_ = fd;
            locked_ = true;
            return;
        }
        // Another writer replaced the file while this one waited: its successor is the one to lock.
        ::close(fd);
        if (std::chrono::steady_clock::now() >= deadline) {
            error_ = std::make_error_code(std::errc::operation_would_block);
            return;
        }
    }
}

FileUpdate::~FileUpdate()
{
    if (file_ >= 0)
        ::close(file_);
    if (folder_ >= 0)
        ::close(folder_);
}

std::optional<std::string> FileUpdate::Read(std::uintmax_t maxSize)
{
    if (!Locked())
        return std::nullopt;
    if (file_ < 0)
        return std::string();
    std::optional<std::string> data = ReadOpenFile(file_, maxSize);
    if (!data)
        error_ = std::make_error_code(std::errc::file_too_large);
    return data;
}

bool FileUpdate::Replace(std::string_view data)
{
    if (!Locked())
        return false;
    RemoveStaleTemporaries(folder_, name_);
    error_ = file_ < 0 ? CreateNewFile(folder_, name_, data) : RewriteFile(folder_, name_, file_, links_, data);
    return !error_;
}

bool UpdateFile(const std::string& fileName, FileUpdate::Links links, FileUpdate::Deadline deadline,
                const std::function<bool(FileUpdate& update)>& step)
{
    for (;;) {
        FileUpdate update(fileName, links, deadline);
        if (step(update))
            return true;
        if (update.Error() != std::errc::file_exists || std::chrono::steady_clock::now() >= deadline)
            return false;
    }
}

bool WriteFileAtomically(const std::string& fileName, std::string_view data)
{
    return UpdateFile(fileName, FileUpdate::Links::Follow, FileUpdate::DefaultDeadline(),
                      [&](FileUpdate& update) { return update.Replace(data); });
}

}  // namespace win
