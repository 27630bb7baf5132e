#include "platform/win/file_attributes.h"

#include <sys/xattr.h>
#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <vector>

namespace win::detail {
namespace {

// The attribute calls on an open file. One opened with O_PATH is refused them (EBADF); its name under
// /proc reaches the same file, also when the caller may not read it.
class Attributes {
public:
    explicit Attributes(int fd) : fd_(fd), path_("/proc/self/fd/" + std::to_string(fd)) {}

    // The names, or nothing with errno set. A file system without extended attributes has none.
    std::optional<std::vector<std::string>> Names() const
    {
        std::string list;
        if (!Fetch(list, [&](char* buffer, size_t size) {
                const ssize_t n = ::flistxattr(fd_, buffer, size);
                return n < 0 && errno == EBADF ? ::listxattr(path_.c_str(), buffer, size) : n;
            }))
            return errno == ENOTSUP ? std::make_optional<std::vector<std::string>>() : std::nullopt;
        std::vector<std::string> names;
        for (size_t start = 0; start < list.size();) {
            const size_t end = std::min(list.find('\0', start), list.size());
            if (end > start)
                names.push_back(list.substr(start, end - start));
            start = end + 1;
        }
        return names;
    }

    // The value, or nothing with errno set (ENODATA for a name the file does not have).
    std::optional<std::string> Value(const std::string& name) const
    {
        std::string value;
        if (!Fetch(value, [&](char* buffer, size_t size) {
                const ssize_t n = ::fgetxattr(fd_, name.c_str(), buffer, size);
                return n < 0 && errno == EBADF ? ::getxattr(path_.c_str(), name.c_str(), buffer, size) : n;
            }))
            return std::nullopt;
        return value;
    }

private:
    // Asks for the size, then for the bytes; again when they grew past it in between (ERANGE). The room
    // asked for is one more than the size: a call with none would only tell the size again, not the bytes.
    template <typename Call>
    static bool Fetch(std::string& into, Call call)
    {
        for (;;) {
            const ssize_t size = call(nullptr, 0);
            if (size < 0)
                return false;
            into.assign(static_cast<size_t>(size) + 1, '\0');
            const ssize_t n = call(into.data(), into.size());
            if (n >= 0) {
                into.resize(static_cast<size_t>(n));
                return true;
            }
            if (errno != ERANGE)
                return false;
        }
    }

    int fd_;
    std::string path_;
};

}  // namespace

bool CopyAttributes(int from, int to)
{
    const Attributes source(from);
    const Attributes copy(to);
    const std::optional<std::vector<std::string>> wanted = source.Names();
    const std::optional<std::vector<std::string>> present = copy.Names();
    if (!wanted || !present)
        return false;
    for (const std::string& name : *present)
        if (std::find(wanted->begin(), wanted->end(), name) == wanted->end() && ::fremovexattr(to, name.c_str()) != 0 &&
            errno != ENODATA)
            return false;
    for (const std::string& name : *wanted) {
        const std::optional<std::string> value = source.Value(name);
        if (!value) {
            if (errno == ENODATA)
                continue;  // removed since it was listed
            return false;
        }
        // One the file has already (a label the system gave it) is left alone: setting it may be refused.
        if (copy.Value(name) == value)
            continue;
        if (::fsetxattr(to, name.c_str(), value->data(), value->size(), 0) != 0)
            return false;
    }
    return true;
}

}  // namespace win::detail
