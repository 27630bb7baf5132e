#pragma once
// The in-place path: the same file gets the new content.
#include <sys/stat.h>

#include <string_view>
#include <system_error>

namespace win::detail {

// Rewrites the file open as fd, whose status is old, with data: owner, group, mode and hard links stay.
// The space is reserved before the first byte changes, so a full disk fails the write with the old
// content whole.
std::error_code RewriteInPlace(int fd, const struct stat& old, std::string_view data);

}  // namespace win::detail
