#pragma once
// The locks that writers take turns on and that readers wait on, each waited for until a deadline.
//
// They are open file description locks (F_OFD_SETLK) on single bytes far beyond any content, so they never
// meet the byte-range locks that programs take on the data itself. A write lock needs a descriptor open for
// writing: only a process that may write a file can keep its readers out until their bound. Anyone who may
// read it can hold its writers back with a read lock, as a Windows program that opens a file without write
// sharing does; writers wait for that only until their deadline, and then fail with EWOULDBLOCK. Meanwhile
// other readers go in past the waiting writer only beside a reader that came before it, or after three
// quarters of their wait (LockRead).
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
// A writer that rewrites the file in place holds a write lock of this byte and of kPassingByte meanwhile;
// readers hold a read lock of one of them while they read. A rename never takes them, so readers never wait
// for it.
inline constexpr off_t kRewriteByte = INT64_MAX - 2;
// Writers that wait for their turn hold a read lock of this byte meanwhile.
inline constexpr off_t kWaitingByte = INT64_MAX - 3;
// A writer that waits for readers to let go of kRewriteByte and kPassingByte holds a write lock of this byte
// meanwhile; new readers give way to it (LockRead).
inline constexpr off_t kPendingByte = INT64_MAX - 4;
// Readers that wait for kRewriteByte hold a read lock of this byte meanwhile: the writer that ends its
// rewrite lets one of them in before it may rewrite again (EndRewrite).
inline constexpr off_t kReadingByte = INT64_MAX - 5;
// Readers that go in past a waiting writer hold a read lock of this byte instead of kRewriteByte while they
// read, so a read lock of kRewriteByte while a writer waits is one of a reader that came before it.
inline constexpr off_t kPassingByte = INT64_MAX - 6;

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

// A writer's locks of kRewriteByte and then of kPassingByte, waited for until the deadline as LockByteWithin:
// readers that read the file when it is asked for finish their read, and new ones give way meanwhile
// (kPendingByte, LockRead).
bool LockRewrite(int fd, Deadline deadline);

// Ends the rewrite. When readers wait for it, returns once one of them has its read lock, 20 ms at most: a
// writer that rewrites the same file again right away would otherwise keep them out until their bound.
// Anyone who may read the file can show a wait that never ends (a read lock of kReadingByte), and so add
// those 20 ms to every rewrite in place.
void EndRewrite(int fd);

// A reader's read lock, waited for until the deadline as LockByteWithin; it lasts until the descriptor
// closes. Without a waiting writer it is a read lock of kRewriteByte. While a writer waits (kPendingByte), a
// reader goes in past it, with a read lock of kPassingByte, only while a reader that came before the writer
// still holds kRewriteByte, or once three quarters of its wait have passed and the writer is not rewriting.
// Otherwise it gives way: a byte that the readers before the writer let go of is the writer's.
//
// So a waiting writer waits for the readers in before it and for those that came in past it meanwhile, one
// read each. Readers hold it off to its deadline, where it fails with EWOULDBLOCK, only when one of them
// keeps its lock (never finishes its read, or may only read the file and holds a lock), or when each read
// takes longer than three quarters of a reader's wait (1.5 s of ReadRegularFile's 2 s) less the time the
// writer takes to run, and readers come so often that one of them is always reading. A reader that never
// finishes fails no other reader: they read the version before the write within three quarters of their wait.
bool LockRead(int fd, Deadline deadline);

// openat(dirFd, name, flags) with O_NONBLOCK, opened again until the deadline while another process holds a
// lease on the file (a file server's oplock or delegation): the first open already asked it to let go.
// The descriptor, or -1 with errno set.
int OpenWithin(int dirFd, const char* name, int flags, Deadline deadline);

}  // namespace win::detail
