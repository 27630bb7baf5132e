#pragma once
// The in-place path: the same file gets the new content.
#include "platform/win/file_locks.h"

#include <sys/stat.h>

#include <string_view>
#include <system_error>

namespace win::detail {

// Rewrites the file open as fd (whose writers' turn this writer holds), whose status is old, with data:
// owner, group, mode and hard links stay. Readers are held off meanwhile (LockRewrite); a reader that
// holds them back until the deadline fails the write with EWOULDBLOCK. Before the first byte changes, the
// file system must have room for the whole rewrite (ENOSPC otherwise); a write that fails after that puts
// the old content back as far as the system lets it. A kill or a power loss in the middle can still leave
// the file part new and part old, and a file that grows zeros where it is not written yet.
std::error_code RewriteInPlace(int fd, const struct stat& old, std::string_view data, Deadline deadline);

}  // namespace win::detail
