/*
 * Tells a regular file that cannot be opened or read from one that is missing or no regular file,
 * which is no failure.
 */
#include "inieditor/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

namespace pelko {

bool UnreadableFile(const std::string& fileName)
{
    struct stat st {};
    if (::stat(fileName.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return true;
    char byte;
    ssize_t n;
    do {
        // Opening can succeed where reading fails; an empty file reads 0 bytes and passes.
        n = ::read(fd, &byte, 1);
    } while (n < 0 && errno == EINTR);
    ::close(fd);
    return n < 0;
}

}  // namespace pelko
