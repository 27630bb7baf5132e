#pragma once
// Finding the file that a name leads to through symbolic links.
#include <optional>
#include <string>

namespace win::detail {

// Where the chain of links starting at path ends: the path of the file it names, which may not
// exist yet. Nothing for a loop or an unreadable link.
std::optional<std::string> FollowLinks(std::string path);

}  // namespace win::detail
