#include "platform/win/in_place_rewrite.h"

#include "platform/win/file_replace.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>

namespace win::detail {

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
        return {errno, std::generic_category()};
    return {};
}

}  // namespace win::detail
