#pragma once
// What a file carries besides its owner, group, mode and data: its extended attributes, its ACL among
// them. A replacement made by rename must carry the same, or a right would be gained or lost.

namespace win::detail {

// Gives the file open as `to` the extended attributes of the file open as `from` (system.posix_acl_access,
// user.* and the others the caller can see), and removes those `to` has that `from` lacks, such as an ACL
// it inherited from its folder's default ACL. `from` may be opened with O_PATH. False with errno set when
// one cannot be read, set or removed (a security.* name the caller may not set): the replacement would
// then not be the same file. The mode is not checked here: setting an ACL changes its group bits.
bool CopyAttributes(int from, int to);

}  // namespace win::detail
