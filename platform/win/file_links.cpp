#include "platform/win/file_links.h"

#include "platform/win/descriptor.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <vector>

namespace win::detail {
namespace {

constexpr int kMaxLinks = 40;

// In a folder that others besides its owner may write, any of them may have put the link there.
bool MayFollow(const struct stat& folder, const struct stat& link)
{
    return (folder.st_mode & (S_IWGRP | S_IWOTH)) == 0 || link.st_uid == ::geteuid() || link.st_uid == folder.st_uid;
}

// The names of path put before those still to walk (the next one last). Empty names and "." are kept: as
// the last name they stand for a folder, not a file.
void PutBefore(std::vector<std::string>& names, const std::string& path)
{
    for (size_t end = path.size();;) {
        const size_t slash = path.rfind('/', end == 0 ? 0 : end - 1);
        const size_t start = slash == std::string::npos || end == 0 ? 0 : slash + 1;
        names.push_back(path.substr(start, end - start));
        if (slash == std::string::npos || end == 0)
            return;
        end = slash;
    }
}

bool InProc(int folder)
{
    struct statfs fs {};
    return ::fstatfs(folder, &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC;
}

}  // namespace

int OpenFolderOf(const std::string& path, LastLink lastLink, std::string& name)
{
    std::vector<std::string> names;
    PutBefore(names, path);
    Descriptor folder(::open(path.starts_with('/') ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    for (int links = 0; folder.get() >= 0;) {
        const std::string next = std::move(names.back());
        names.pop_back();
        const bool last = names.empty();
        if (last && (next.empty() || next == "." || next == "..")) {
            name = next;
            return folder.Release();
        }
        if (next.empty() || next == ".")
            continue;
        Descriptor entry(::openat(folder.get(), next.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        struct stat st {};
        if (entry.get() < 0 || ::fstat(entry.get(), &st) != 0) {
            if (!last || errno != ENOENT)
                return -1;
            name = next;
            return folder.Release();
        }
        if (!S_ISLNK(st.st_mode) || (last && lastLink == LastLink::Keep)) {
            if (last) {
                name = next;
                return folder.Release();
            }
            if (!S_ISDIR(st.st_mode)) {
                errno = ENOTDIR;
                return -1;
            }
            folder.Reset(entry.Release());
            continue;
        }
        struct stat holder {};
        if (::fstat(folder.get(), &holder) != 0)
            return -1;
        if (++links > kMaxLinks || !MayFollow(holder, st)) {
            errno = ELOOP;
            return -1;
        }
        // A folder link of /proc (a descriptor's, a process's) leads to what it stands for, not to the path
        // its text shows, which may be gone or another: the kernel takes that one step.
        if (!last && InProc(folder.get())) {
            folder.Reset(::openat(folder.get(), next.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
            continue;
        }
        std::string target(PATH_MAX, '\0');
        const ssize_t n = ::readlinkat(entry.get(), "", target.data(), target.size());
        if (n < 0)
            return -1;
        if (n == 0 || n >= PATH_MAX) {
            errno = n == 0 ? ENOENT : ENAMETOOLONG;
            return -1;
        }
        target.resize(static_cast<size_t>(n));
        if (target.front() == '/')
            folder.Reset(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
        PutBefore(names, target);
    }
    return -1;
}

}  // namespace win::detail

namespace win {

int OpenFolder(const std::string& path)
{
    // The "/." put after it would make an empty path the root.
    if (path.empty()) {
        errno = ENOENT;
        return -1;
    }
    std::string name;
    const Descriptor holder(detail::OpenFolderOf(path + "/.", detail::LastLink::Follow, name));
    if (holder.get() < 0)
        return -1;
    return ::openat(holder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

int OpenFile(const std::string& path, int flags)
{
    std::string name;
    const Descriptor holder(detail::OpenFolderOf(path, detail::LastLink::Follow, name));
    if (holder.get() < 0)
        return -1;
    return ::openat(holder.get(), name.c_str(), flags | O_NOFOLLOW);
}

}  // namespace win
