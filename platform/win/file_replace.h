#pragma once
// The rename path: a complete new file, written beside the target, takes its place.
#include "platform/win/file_locks.h"

#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace win::detail {

// The data from the start of the file on. False with errno set.
bool WriteAll(int fd, std::string_view data);

// The file open as fd takes the owner, group, mode and extended attributes (its ACL among them) of the
// file open as oldFd, whose status is old; false when it cannot have them all. errno then tells a refusal
// of right (EPERM, EACCES, EOPNOTSUPP: a group the caller is no member of, a set-group-ID bit that the
// system drops, an attribute the caller may not set) from a failure of the disk (ENOSPC, EDQUOT, EIO).
bool TakeOwnerAndMode(int fd, int oldFd, const struct stat& old);

// Makes `name` in folder with data, only where it still does not exist (EEXIST otherwise). Root making
// it in another user's folder gives it to that user where it may change owners. Where the file system can
// neither rename without replacing nor link, the name itself is taken and written under the in-place
// rewrite's lock (waited for until the deadline), so readers wait for it.
std::error_code CreateNewFile(int folder, const std::string& name, std::string_view data, Deadline deadline);

// Replaces the file `name` in folder, open as oldFd with the status old, by a temporary holding data.
// Nothing when the caller has no right to give the temporary the file's owner, group, mode and extended
// attributes or to make a file in the folder: the caller rewrites it in place then. Any other failure, such
// as a folder without room for the temporary or for its attributes, fails the write.
std::optional<std::error_code> ReplaceByRename(int folder, const std::string& name, int oldFd, const struct stat& old,
                                               std::string_view data);

}  // namespace win::detail
