#pragma once
// Whole-file reads and writes that never leave a half-written file behind.
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace win {

// The whole content of a regular file of at most maxSize bytes; nothing when there is no such file
// or it cannot be read.
std::optional<std::string> ReadRegularFile(const std::string& fileName, std::uintmax_t maxSize);

// The mode a newly created file gets: 0666 less the umask.
mode_t NewFileMode();

// The last steps before a temporary file written beside a file replaces it by rename, the same for
// every writer: it takes the old file's owner, group and mode (old == nullptr, no old file:
// NewFileMode()), and its data is put on the disk (fsync). False when any of it fails.
bool PrepareReplacement(int fd, const struct stat* old);

// One rewrite of a file: read, change, replace, with no other writer's change lost in between.
//
// Links are followed to the file they name, also when that file does not exist yet, so the link
// stays and its target is written. Every update of a file in one folder holds an exclusive lock on
// that folder (flock on the folder itself: it survives the rename and creates no file a user could
// plant a link in), taken in the constructor and kept until the object goes.
// The new content goes to a temporary file beside the target, locked while it is written, that then
// replaces the target by rename: readers see the old file or the new one, never a part of it.
// Temporary files that killed writers left for the same target are removed by the next replace;
// one that a running writer still holds locked is left alone.
class FileUpdate {
public:
    // Refuse: the file must be written as the regular file it is; a link in its place is not followed
    // and the update fails (a file in a folder that another user can change).
    enum class Links { Follow, Refuse };

    // Anyone who can open a folder can lock it: a writer gives up rather than hang behind such a lock.
    static constexpr int kLockWaitSeconds = 10;
    using Deadline = std::chrono::steady_clock::time_point;
    static Deadline DefaultDeadline()
    {
        return std::chrono::steady_clock::now() + std::chrono::seconds(kLockWaitSeconds);
    }

    // The wait for other writers ends at the deadline.
    explicit FileUpdate(const std::string& fileName, Links links = Links::Follow,
                        Deadline deadline = DefaultDeadline());
    ~FileUpdate();
    FileUpdate(const FileUpdate&) = delete;
    FileUpdate& operator=(const FileUpdate&) = delete;

    // False when the links cannot be followed (or are refused), the folder cannot be opened or its
    // lock is not had by the deadline; Read and Replace then fail.
    bool Locked() const { return folder_ >= 0; }

    // The current content: empty when the file does not exist yet; nothing when it exists but must
    // not be rewritten (not a regular file, read-only, larger than maxSize, unreadable).
    std::optional<std::string> Read(std::uintmax_t maxSize);

    // PrepareReplacement's owner, mode and fsync rule; the folder is not synced. False on any
    // failure; the old file is then left as it was.
    bool Replace(std::string_view data);

    // Why the last step failed: EWOULDBLOCK when another process held the lock until the deadline,
    // ELOOP for a link refused or not followed, EACCES for a file that may not be written, EFBIG for one
    // too large, ENOSPC and the like as the system reported them.
    std::error_code Error() const { return error_; }

private:
    std::string name_;  // the target's name in its folder
    int folder_ = -1;
    std::error_code error_;
};

// A FileUpdate that replaces the file with data, whatever it held.
bool WriteFileAtomically(const std::string& fileName, std::string_view data);

}  // namespace win
