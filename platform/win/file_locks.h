#pragma once
// The locks that writers take turns on and that readers wait on, each waited for until a deadline.
//
// They are open file description locks (F_OFD_SETLK) on single bytes far beyond any content, so they never
// meet the byte-range locks that programs take on the data itself. A write lock needs a descriptor open for
// writing: only a process that may write a file can keep its readers out until their bound. Anyone who may
// read it can hold its writers back with a read lock, as a Windows program that opens a file without write
// sharing does; writers wait for that only until their deadline, and then fail with EWOULDBLOCK. Meanwhile
// other readers give way to the waiting writer for a quarter of their wait, and then read (LockRead).
//
// A wait tries the lock again after short sleeps (2 ms at most) and uses no signal, so its deadline holds
// whatever the program does with its signals, and no signal of the program's is taken.
#include <fcntl.h>

#include <chrono>
#include <cstdint>

namespace win::detail {

using Deadline = std::chrono::steady_clock::time_point;

// Writers of a file take turns on a write lock of this byte, for the whole of their read, change and replace.
inline constexpr off_t kTurnByte = INT64_MAX - 1;
// A writer that rewrites the file in place holds a write lock of this byte meanwhile; readers hold a read
// lock of it while they read. A rename never takes it, so readers never wait for it.
inline constexpr off_t kRewriteByte = INT64_MAX - 2;
// Writers that wait for their turn hold a read lock of this byte meanwhile.
inline constexpr off_t kWaitingByte = INT64_MAX - 3;
// A writer that waits for readers to let go of kRewriteByte holds a write lock of this byte meanwhile; new
// readers give way to it for a quarter of their wait, so readers that read without pause cannot hold the
// writer off, and one that never finishes its read keeps no other reader out.
inline constexpr off_t kPendingByte = INT64_MAX - 4;
// Readers that wait for kRewriteByte hold a read lock of this byte meanwhile: the writer that ends its
// rewrite lets one of them in before it may rewrite again (EndRewrite).
inline constexpr off_t kReadingByte = INT64_MAX - 5;

// A lock of type (F_RDLCK or F_WRLCK) on the byte at offset of the file open as fd, waited for until the
// deadline. False with errno set: EWOULDBLOCK when the deadline passed.
bool LockByteWithin(int fd, off_t offset, short type, Deadline deadline);

// Lets go of that byte's lock early; closing the descriptor does it as well.
void UnlockByte(int fd, off_t offset);

// The writers' turn on the file open as fd (kTurnByte), waited for until the deadline as LockByteWithin.
bool TakeTurn(int fd, Deadline deadline);

// Ends the turn. When other writers wait for it, returns once one of them has it, 20 ms at most: a writer
// that writes the same file again right away would otherwise win every turn over those that must first wake
// up. Anyone who may read the file can show a wait that never ends (a read lock of kWaitingByte), and so add
// those 20 ms to every turn.
void EndTurn(int fd);

// A writer's lock of kRewriteByte, waited for until the deadline as LockByteWithin: readers that read the
// file when it is asked for finish their read, and new ones give way meanwhile (kPendingByte).
bool LockRewrite(int fd, Deadline deadline);

// Ends the rewrite. When readers wait for it, returns once one of them has its read lock, 20 ms at most: a
// writer that rewrites the same file again right away would otherwise keep them out until their bound.
// Anyone who may read the file can show a wait that never ends (a read lock of kReadingByte), and so add
// those 20 ms to every rewrite in place.
void EndRewrite(int fd);

// A reader's lock of kRewriteByte, waited for until the deadline as LockByteWithin. While a writer waits for
// it (kPendingByte), the reader gives way for the first quarter of its wait and then takes it beside the
// readers before the writer: one of those may never finish, and the writer waits for it to its deadline.
bool LockRead(int fd, Deadline deadline);

// openat(dirFd, name, flags) with O_NONBLOCK, opened again until the deadline while another process holds a
// lease on the file (a file server's oplock or delegation): the first open already asked it to let go.
// The descriptor, or -1 with errno set.
int OpenWithin(int dirFd, const char* name, int flags, Deadline deadline);

}  // namespace win::detail
