#include "platform/win/atomic_file.h"

#include "platform/win/file_links.h"
#include "platform/win/file_locks.h"
#include "platform/win/file_replace.h"
#include "platform/win/in_place_rewrite.h"
#include "platform/win/temporary_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>

namespace win {
namespace {

std::error_code LastError()
{
    return {errno, std::generic_category()};
}

// The content of the regular file open as fd; nothing with errno set when it is not one (EINVAL), is larger
// than maxSize (EFBIG) or cannot be read.
std::optional<std::string> ReadOpenFile(int fd, std::uintmax_t maxSize)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return std::nullopt;
    if (!S_ISREG(st.st_mode) || static_cast<std::uintmax_t>(st.st_size) > maxSize) {
        errno = S_ISREG(st.st_mode) ? EFBIG : EINVAL;
        return std::nullopt;
    }
    std::string content;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::pread(fd, buffer, sizeof buffer, static_cast<off_t>(content.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (content.size() + static_cast<size_t>(n) > maxSize) {
            errno = EFBIG;
            return std::nullopt;
        }
        if (n == 0)
            return content;
        content.append(buffer, static_cast<size_t>(n));
    }
}

// A temporary file that replaces the locked file fd by rename where that keeps everything; else the file
// is rewritten in place. Hard links are written through only where links are followed: in a folder that
// someone else may change, one could be a second name of a file he may not write himself.
std::error_code RewriteFile(int folder, const std::string& name, int fd, FileUpdate::Links links, std::string_view data,
                            FileUpdate::Deadline deadline)
{
    struct stat old {};
    if (::fstat(fd, &old) != 0)
        return LastError();
    const bool refusedLink = old.st_nlink > 1 && links == FileUpdate::Links::Refuse;
    if (old.st_nlink == 1 || refusedLink) {
        if (std::optional<std::error_code> replaced = detail::ReplaceByRename(folder, name, fd, old, data))
            return *replaced;
    }
    if (refusedLink)
        return std::make_error_code(std::errc::too_many_symbolic_link_levels);
    return detail::RewriteInPlace(fd, old, data, deadline);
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

bool PrepareReplacement(int fd, int folder, const std::string& name)
{
    // The old file itself, never what a link in its place names: the rename replaces the link, so a link
    // planted there must not lend the new file its target's owner, mode or attributes. O_PATH first, as
    // opening a device could act on it; a regular file is opened again for reading where the caller may,
    // so that its attributes are read without /proc.
    int oldFd = ::openat(folder, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    struct stat old {};
    const bool hasOld = oldFd >= 0 && ::fstat(oldFd, &old) == 0 && S_ISREG(old.st_mode);
    if (hasOld) {
        const int readable = ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        struct stat st {};
        if (readable >= 0 && ::fstat(readable, &st) == 0 && st.st_dev == old.st_dev && st.st_ino == old.st_ino) {
            ::close(oldFd);
            oldFd = readable;
        } else if (readable >= 0) {
            ::close(readable);
        }
    }
    const bool prepared = hasOld ? detail::TakeOwnerAndMode(fd, oldFd, old) : ::fchmod(fd, NewFileMode()) == 0;
    if (oldFd >= 0)
        ::close(oldFd);
    if (!prepared)
        return false;
    // The data is on the disk before the rename, so a crash leaves the old file or the new one, never
    // an empty one. The rename itself is not waited for: after a crash the old content may be back.
    return ::fsync(fd) == 0;
}

std::optional<std::string> ReadRegularFile(const std::string& fileName, std::uintmax_t maxSize)
{
    const FileUpdate::Deadline deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(FileUpdate::kReadLockWaitSeconds);
    const int fd = detail::OpenWithin(AT_FDCWD, fileName.c_str(), O_RDONLY | O_CLOEXEC, deadline);
    if (fd < 0)
        return std::nullopt;
    std::optional<std::string> data;
    struct stat st {};
    // Only a regular file is locked and read. One that is rewritten in place past the bound is not read at
    // all, as a file that another program holds open on Windows: half of it would be the new content. On a
    // file system without these locks no writer has its turn, so none is rewriting the file.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (detail::LockRead(fd, deadline) || errno != EWOULDBLOCK))
        data = ReadOpenFile(fd, maxSize);
    ::close(fd);
    return data;
}

FileUpdate::FileUpdate(const std::string& fileName, Links links, Deadline deadline) : links_(links), deadline_(deadline)
{
    folder_ = detail::OpenFolderOf(fileName, links == Links::Follow ? detail::LastLink::Follow : detail::LastLink::Keep,
                                   name_);
    if (folder_ < 0) {
        error_ = LastError();
        return;
    }
    if (name_.empty() || name_ == "." || name_ == "..") {
        error_ = std::make_error_code(std::errc::is_a_directory);
        return;
    }
    struct stat st {};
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
        const int fd = detail::OpenWithin(folder_, name_.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW, deadline);
        if (fd < 0 && errno == ENOENT)
            continue;  // removed since
        if (fd < 0 || !detail::TakeTurn(fd, deadline)) {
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
    if (file_ >= 0) {
        detail::EndTurn(file_);
        ::close(file_);
    }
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
        error_ = LastError();
    return data;
}

bool FileUpdate::Replace(std::string_view data)
{
    if (!Locked())
        return false;
    RemoveStaleTemporaries(folder_, name_);
    error_ = file_ < 0 ? detail::CreateNewFile(folder_, name_, data, deadline_)
                       : RewriteFile(folder_, name_, file_, links_, data, deadline_);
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
