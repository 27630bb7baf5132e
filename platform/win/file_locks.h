#pragma once
// The locks that writers take turns on and that readers wait on, each waited for until a deadline.
#include <chrono>

namespace win::detail {

using Deadline = std::chrono::steady_clock::time_point;

// An flock (LOCK_EX or LOCK_SH) on fd, waited for until the deadline. False with errno set, EWOULDBLOCK
// when the deadline passed.
bool LockWithin(int fd, int operation, Deadline deadline);

}  // namespace win::detail
