#pragma once
// Finding the file that a name leads to through symbolic links.
#include <optional>
#include <string>

namespace win::detail {

// Where the chain of links starting at path ends: the path of the file it names, which may not
// exist yet. Nothing for a loop, an unreadable link, or a link that another user may have planted: one
// in a folder that others besides its owner may write (group- or other-writable, sticky or not) is
// followed only when the caller (effective user) or the folder's owner owns it, at every step.
std::optional<std::string> FollowLinks(std::string path);

}  // namespace win::detail
