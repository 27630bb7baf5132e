#pragma once
// Temporary files written beside a file and renamed over it when complete, and the removal of those that
// killed writers left behind.
#include <sys/types.h>

#include <string>

namespace win {

// A new file in the folder dirFd for replacing `name`, named ".NAME.~" and six letters or digits: hidden,
// and unlike any name a user would give a file of his own, since a stale one is removed without asking.
// Created with `mode` (less the umask), never through a link, and locked (flock) until it is closed, so no
// other writer takes it for a stale one. The descriptor, or -1 with errno set; tempName gets its name.
int CreateLockedTemporary(int dirFd, const std::string& name, mode_t mode, std::string& tempName);

// Removes what killed writers of `name` left in dirFd: names of exactly CreateLockedTemporary's form that
// are regular files, reached without a link, owned by the caller and locked by no running writer. A folder
// the caller may not list is left as it is.
void RemoveStaleTemporaries(int dirFd, const std::string& name);

// The name in dirFd still leads to the file open as fd: nobody removed or replaced it meanwhile.
bool StillNamed(int dirFd, const std::string& name, int fd);

}  // namespace win
