#include "platform/win/in_place_rewrite.h"

#include "platform/win/file_replace.h"

#include <sys/statfs.h>
#include <unistd.h>
#include <cerrno>
#include <cstdint>
#include <string>

namespace win::detail {
namespace {

std::error_code LastError()
{
    return {errno, std::generic_category()};
}

// File systems that write every changed block to a new place: overwriting a file needs as much free room as
// the new content, and one that runs out of it stops in the middle.
bool CopiesOnWrite(const struct statfs& fs)
{
    switch (static_cast<std::uint32_t>(fs.f_type)) {
        case 0x9123683e:  // btrfs
        case 0xca451a4e:  // bcachefs
        case 0x2fc12fc1:  // ZFS
        case 0x3434:      // NILFS2
            return true;
        default:
            return false;
    }
}

// Room for size bytes written anew, with a little to spare for the file system's own records.
std::error_code RoomFor(int fd, std::uintmax_t size)
{
    constexpr std::uintmax_t kSpare = 1 << 20;
    struct statfs fs {};
    if (::fstatfs(fd, &fs) != 0)
        return LastError();
    if (!CopiesOnWrite(fs))
        return {};
    const std::uintmax_t block = fs.f_frsize > 0 ? static_cast<std::uintmax_t>(fs.f_frsize) : fs.f_bsize;
    if (static_cast<std::uintmax_t>(fs.f_bavail) * block < size + kSpare)
        return std::make_error_code(std::errc::no_space_on_device);
    return {};
}

// The size bytes the file holds, for putting them back.
bool ReadAll(int fd, off_t size, std::string& content)
{
    content.resize(static_cast<size_t>(size));
    size_t done = 0;
    while (done < content.size()) {
        ssize_t n = ::pread(fd, content.data() + done, content.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;  // shorter than its status said: some other process changed it
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

std::error_code RewriteInPlace(int fd, const struct stat& old, std::string_view data, Deadline deadline)
{
    std::string before;
    if (!ReadAll(fd, old.st_size, before))
        return LastError();
    if (std::error_code error = RoomFor(fd, data.size()))
        return error;
    if (!LockRewrite(fd, deadline))
        return LastError();
    std::error_code error;
    const off_t size = static_cast<off_t>(data.size());
    if (size > old.st_size) {
        if (const int failed = ::posix_fallocate(fd, 0, size); failed != 0) {
            ::ftruncate(fd, old.st_size);
            EndRewrite(fd);
            return {failed, std::generic_category()};
        }
    }
    if (!WriteAll(fd, data) || (size < old.st_size && ::ftruncate(fd, size) != 0) || ::fsync(fd) != 0) {
        error = LastError();
        // The old content back, as far as the system takes it; the failure is reported all the same.
        WriteAll(fd, before);
        ::ftruncate(fd, old.st_size);
        ::fsync(fd);
    }
    EndRewrite(fd);
    return error;
}

}  // namespace win::detail
