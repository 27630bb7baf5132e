#include "platform/win/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace win {
namespace {

std::string ResolveLink(const std::string& fileName)
{
    char resolved[PATH_MAX];
    struct stat st {};
    if (::lstat(fileName.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && ::realpath(fileName.c_str(), resolved))
        return resolved;
    return fileName;
}

bool WriteAll(int fd, const std::string& data)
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

}  // namespace

std::optional<std::string> ReadRegularFile(const std::string& fileName, std::uintmax_t maxSize)
{
    int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    std::optional<std::string> data;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::uintmax_t>(st.st_size) <= maxSize) {
        std::string content;
        char buffer[65536];
        for (;;) {
            ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 || content.size() + static_cast<size_t>(std::max<ssize_t>(n, 0)) > maxSize) {
                content.clear();
                n = -1;
            }
            if (n <= 0) {
                if (n == 0)
                    data = std::move(content);
                break;
            }
            content.append(buffer, static_cast<size_t>(n));
        }
    }
    ::close(fd);
    return data;
}

std::optional<std::string> ReadFileForUpdate(const std::string& fileName, std::uintmax_t maxSize)
{
    struct stat st {};
    if (::stat(fileName.c_str(), &st) != 0)
        return errno == ENOENT ? std::optional<std::string>(std::string()) : std::nullopt;
    // No write bit at all is the read-only attribute; it holds for root too.
    if (!S_ISREG(st.st_mode) || (st.st_mode & 0222) == 0 || ::access(fileName.c_str(), W_OK) != 0)
        return std::nullopt;
    return ReadRegularFile(fileName, maxSize);
}

bool WriteFileAtomically(const std::string& fileName, const std::string& data)
{
    const std::string target = ResolveLink(fileName);
    struct stat st {};
    const bool exists = ::stat(target.c_str(), &st) == 0;
    std::string tempName = target + ".XXXXXX";
    int fd = ::mkstemp(tempName.data());
    if (fd < 0)
        return false;
    mode_t mode;
    if (exists) {
        mode = st.st_mode & 07777;
    } else {
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    bool ok = WriteAll(fd, data) && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (ok && ::rename(tempName.c_str(), target.c_str()) == 0)
        return true;
    ::unlink(tempName.c_str());
    return false;
}

}  // namespace win
