#include "platform/win/file_links.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <climits>

namespace win::detail {
namespace {

// The folder that holds the name path ends in.
std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// In a folder that others besides its owner may write, any of them may have put the link there. The
// links are resolved here, so the kernel's rule for links in sticky folders never applies: this is it,
// for every such folder.
bool MayFollow(const struct stat& folder, const struct stat& link)
{
    return (folder.st_mode & (S_IWGRP | S_IWOTH)) == 0 || link.st_uid == ::geteuid() || link.st_uid == folder.st_uid;
}

}  // namespace

std::optional<std::string> FollowLinks(std::string path)
{
    for (int hops = 0; hops < 40; ++hops) {
        // Read through a descriptor: the link whose owner is checked is the link that is read.
        const int link = ::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (link < 0)
            return path;
        struct stat st {};
        struct stat folder {};
        if (::fstat(link, &st) != 0 || !S_ISLNK(st.st_mode)) {
            ::close(link);
            return path;
        }
        std::string target(PATH_MAX, '\0');
        const bool followed = ::stat(FolderOf(path).c_str(), &folder) == 0 && MayFollow(folder, st);
        const ssize_t n = followed ? ::readlinkat(link, "", target.data(), target.size()) : -1;
        ::close(link);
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

}  // namespace win::detail
