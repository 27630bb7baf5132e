#pragma once
// Finding the folder that holds the file a name leads to, through symbolic links.
#include <string>

namespace win::detail {

// How a link as the last name of a path is taken: followed to the file it names, or kept as the name.
enum class LastLink { Follow, Keep };

// The folder that holds the file path names, open with O_PATH, and that file's name in it (it may not exist
// yet); -1 with errno set. The path is walked one name at a time and each link is read through the
// descriptor that was checked, so nothing can be put in its place between the check and the use. A link
// met anywhere, as a folder or as the file, that another user may have planted (one in a folder that others
// besides its owner may write: group- or other-writable, sticky or not) is followed only when the caller
// (effective user) or that folder's owner owns it; another's fails with ELOOP, as do a loop and more than
// 40 links. The kernel's rule for links in sticky folders never applies: this is it, for every such folder.
int OpenFolderOf(const std::string& path, LastLink lastLink, std::string& name);

}  // namespace win::detail

namespace win {

// The folder path names, open for listing (O_RDONLY | O_DIRECTORY), reached by the rule above for every
// link on the way; -1 with errno set (ELOOP for a link refused, ENOENT for an empty path as for open).
int OpenFolder(const std::string& path);

// The file path names, opened with flags and O_NOFOLLOW, reached by the rule above for every link on the way,
// its own name too; -1 with errno set (ELOOP for a link refused, or one put in its place after the walk).
int OpenFile(const std::string& path, int flags);

}  // namespace win
