#include "platform/win/file_replace.h"

#include "platform/win/file_attributes.h"
#include "platform/win/temporary_files.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>
#include <cerrno>

namespace win::detail {
namespace {

std::error_code LastError()
{
    return {errno, std::generic_category()};
}

// A file root makes in another user's folder is that user's, as an inherited right makes it on Windows:
// else the user could no longer write his own settings file. Where root may not change owners (NFS with
// root_squash, no CAP_CHOWN, an owner outside its user namespace), the file stays as it was made.
bool TakeFolderOwner(int folder, int fd)
{
    struct stat st {};
    if (::geteuid() != 0)
        return true;
    return ::fstat(folder, &st) == 0 &&
           (st.st_uid == 0 || ::fchown(fd, st.st_uid, st.st_gid) == 0 || errno == EPERM || errno == EINVAL);
}

// Puts the complete temporary file in place of a name that must still be free. noLinks: the file system
// can neither rename without replacing nor link.
bool InstallNew(int folder, const std::string& temp, const std::string& name, bool& noLinks)
{
    if (::renameat2(folder, temp.c_str(), folder, name.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without that rename: a second link does the same, then the temporary name goes.
    if (::linkat(folder, temp.c_str(), folder, name.c_str(), 0) != 0) {
        noLinks = errno == EPERM || errno == EOPNOTSUPP || errno == ENOSYS;
        return false;
    }
    ::unlinkat(folder, temp.c_str(), 0);
    return true;
}

// The new file made under its own name, for a file system that can neither rename without replacing nor
// link. Readers wait on the in-place lock until it is written; one that opens it in the moment between its
// creation and that lock finds it empty. A writer that found it in that moment and took its turn first
// writes on the empty file, and this one starts again on its result (EEXIST).
std::error_code CreateByName(int folder, const std::string& name, std::string_view data, Deadline deadline)
{
    const int fd = ::openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return LastError();
    if (!LockByteWithin(fd, kTurnByte, F_WRLCK, Deadline())) {
        ::close(fd);
        return std::make_error_code(std::errc::file_exists);
    }
    std::error_code error;
    if (!LockByteWithin(fd, kRewriteByte, F_WRLCK, deadline) || !TakeFolderOwner(folder, fd) || !WriteAll(fd, data) ||
        ::fsync(fd) != 0) {
        error = LastError();
        ::unlinkat(folder, name.c_str(), 0);
    }
    ::close(fd);
    return error;
}

}  // namespace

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

bool TakeOwnerAndMode(int fd, int oldFd, const struct stat& old)
{
    // chown first: it clears the set-id bits. chmod last: an ACL sets the group bits from its mask, and
    // the old mode, which matches the old ACL, then leaves the copied ACL as it is.
    struct stat made {};
    if (::fstat(fd, &made) != 0)
        return false;
    if ((made.st_uid != old.st_uid || made.st_gid != old.st_gid) && ::fchown(fd, old.st_uid, old.st_gid) != 0) {
        // An owner outside the caller's user namespace cannot be given: as refused as one he may not give.
        if (errno == EINVAL)
            errno = EPERM;
        return false;
    }
    if (!CopyAttributes(oldFd, fd) || ::fchmod(fd, old.st_mode & 07777) != 0 || ::fstat(fd, &made) != 0)
        return false;
    if (made.st_uid == old.st_uid && made.st_gid == old.st_gid && (made.st_mode & 07777) == (old.st_mode & 07777))
        return true;
    errno = EPERM;
    return false;
}

std::error_code CreateNewFile(int folder, const std::string& name, std::string_view data, Deadline deadline)
{
    std::string temp;
    // The mode comes from open() as for any new file: the umask, or the folder's default ACL.
    const int fd = CreateLockedTemporary(folder, name, 0666, temp);
    if (fd < 0)
        return LastError();
    std::error_code error;
    bool noLinks = false;
    if (!WriteAll(fd, data) || !TakeFolderOwner(folder, fd) || ::fsync(fd) != 0 ||
        !InstallNew(folder, temp, name, noLinks)) {
        error = LastError();
        ::unlinkat(folder, temp.c_str(), 0);
    }
    ::close(fd);
    return noLinks ? CreateByName(folder, name, data, deadline) : error;
}

std::optional<std::error_code> ReplaceByRename(int folder, const std::string& name, int oldFd, const struct stat& old,
                                               std::string_view data)
{
    std::string temp;
    // Private until it has the old file's owner and mode.
    const int tempFd = CreateLockedTemporary(folder, name, 0600, temp);
    if (tempFd < 0 && errno != EACCES && errno != EPERM)
        return LastError();
    if (tempFd < 0)
        return std::nullopt;
    // Held until the rename is done, so no other writer takes the file for a stale one.
    std::error_code error;
    const bool keeps = TakeOwnerAndMode(tempFd, oldFd, old);
    // Only a right the caller lacks sends the write in place; a full disk or a failing one fails it, as it
    // would the rewrite.
    const bool refused = !keeps && (errno == EPERM || errno == EACCES || errno == EOPNOTSUPP);
    if (!keeps && !refused)
        error = LastError();
    else if (keeps && (!WriteAll(tempFd, data) || ::fsync(tempFd) != 0 ||
                       ::renameat(folder, temp.c_str(), folder, name.c_str()) != 0))
        error = LastError();
    if (!keeps || error)
        ::unlinkat(folder, temp.c_str(), 0);
    ::close(tempFd);
    if (refused)
        return std::nullopt;
    return error;
}

}  // namespace win::detail
