#pragma once
// Whole-file reads and writes that readers never see half done.
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace win {

// The whole content of a regular file of at most maxSize bytes; nothing when there is no such file
// or it cannot be read. A writer rewriting the file in place is waited for, kReadLockWaitSeconds at most;
// past that the file is not read at all (nothing), so the content is never half old and half new. One that
// waits for the readers before it to finish is given way for three quarters of that: readers go in past it
// only beside one that came before it, and the ones after them wait for the writer, which goes once those
// have left. So readers that keep coming hold it off only when each read takes longer than those 1.5 s (less
// the moment the writer takes to run) and one of them is always reading, and a reader that never finishes
// its read makes no other fail (see LockRead in file_locks.h).
// Writers that replace the file by rename are not waited for.
std::optional<std::string> ReadRegularFile(const std::string& fileName, std::uintmax_t maxSize);

// The mode a newly created file gets: 0666 less the umask.
mode_t NewFileMode();

// The last steps before a temporary file written beside the file `name` in folder (a descriptor or
// AT_FDCWD) replaces it by rename, the same for every writer: it takes the old file's owner, group, mode
// and extended attributes, its ACL among them (no old regular file, or a link in its place, which the
// rename replaces: NewFileMode()), and its data is put on the disk (fsync). False when any of it fails,
// as for an attribute the caller may not set.
bool PrepareReplacement(int fd, int folder, const std::string& name);

// One rewrite of a file: read, change, replace, with no other writer's change lost in between.
//
// Links are followed to the file they name, also when that file does not exist yet, so the link
// stays and its target is written. Every link of the path counts, those met as folders too: in a folder that
// others besides its owner may write, only a link of the caller or of the folder's owner is followed, and
// another's fails the write as a refused link (ELOOP) before anything is written or made. Links in folders
// that only their owner may write are followed.
// The writers of a file take turns on a lock (see file_locks.h), taken in the constructor and kept until
// the object goes; waiting writers get it roughly in turn. Only a process that may write the file can keep
// its readers out until their bound; one that may only read it can hold writers back until their deadline. After
// the wait the name is checked to still lead to the locked file, else its successor is locked.
//
// Two paths, and what each keeps:
// - The rename (wherever it keeps the file as it is): the new content goes to a temporary file beside the
//   target, locked while it is written, given the old file's owner, group, mode and extended attributes
//   (its ACL among them, each value as the old file held it at one moment), synced, that then replaces the
//   target. Readers see the old file or the new one and never wait for it; a kill or a power loss leaves
//   the old file or the new one whole. A failure while the temporary is made or given all that (ENOSPC,
//   EDQUOT, EIO) fails the write; only a right the caller lacks (EPERM, EACCES, EOPNOTSUPP) leads in place.
// - In place, only where a rename would change the owner, group or mode, lose an extended attribute that
//   the caller may not set, or part the file's hard links (only where links are followed), or the caller
//   may not make a file in the folder: the same file gets the new content and is synced. Readers wait for
//   it (ReadRegularFile). Before its first byte changes it must have the room it needs, also on a
//   copy-on-write file system; a write or sync that fails after that puts the old content back as far as
//   the system lets it, and the write fails. A kill or a power loss in the middle can leave the file part
//   new and part old, as Windows' own in-place writes can, and a file that grows also zeros where it was
//   grown to its new size but not yet written.
// A file that does not exist yet is put in place only if it still does not exist, so one of two
// writers that create it at once fails with EEXIST and starts again on the other's file (UpdateFile).
// Where the file system can neither rename without replacing nor link, it is made under its own name and
// written as in place.
// A new file that root makes in another user's folder gets the folder's owner and group, so that user
// can still write it; where root may not change owners, it stays as it was made.
// Temporary files that killed writers left for the same target are removed by the
// next replace; one that a running writer still holds locked is left alone.
class FileUpdate {
public:
    // Refuse: the file must be written as the regular file it is; a link in its place is not followed
    // and the update fails (a file in a folder that another user can change); links as its folders are
    // taken as with Follow. A file with a second hard link gets a name of its own by the rename, or the
    // update fails (ELOOP): never written through.
    enum class Links { Follow, Refuse };

    // Another writer, or a reader that holds back a rewrite in place, may hold the file for good: a writer
    // gives up rather than hang.
    static constexpr int kLockWaitSeconds = 10;
    // A reader waits this long at most for a rewrite in place; one that takes longer fails the read.
    static constexpr int kReadLockWaitSeconds = 2;
    using Deadline = std::chrono::steady_clock::time_point;
    static Deadline DefaultDeadline()
    {
        return std::chrono::steady_clock::now() + std::chrono::seconds(kLockWaitSeconds);
    }

    // The waits for other writers, for a lease on the file to be let go and for readers end at the deadline,
    // whatever the program does with its signals.
    explicit FileUpdate(const std::string& fileName, Links links = Links::Follow,
                        Deadline deadline = DefaultDeadline());
    ~FileUpdate();
    FileUpdate(const FileUpdate&) = delete;
    FileUpdate& operator=(const FileUpdate&) = delete;

    // False when the links cannot be followed (or are refused), the folder cannot be opened, the file
    // may not be rewritten (not a regular file, read-only, not writable for the caller) or its lock is
    // not had by the deadline; Read and Replace then fail.
    bool Locked() const { return locked_; }

    // The current content: empty when the file does not exist yet; nothing when it cannot be rewritten
    // (see Locked) or is larger than maxSize (EFBIG) or unreadable (the system's cause in Error).
    std::optional<std::string> Read(std::uintmax_t maxSize);

    // Writes data as described above: PrepareReplacement's owner, mode, attributes and fsync rule for a
    // rename (the folder is not synced). False on any failure; the old file is then left as it was, in place
    // as far as the system lets the old content be put back.
    bool Replace(std::string_view data);

    // Why the last step failed: EWOULDBLOCK when another process held the lock until the deadline (a writer,
    // a reader holding back a rewrite in place, or a lease that was not let go),
    // ELOOP for a link refused or not followed, EACCES (EPERM, EROFS) for a file that may not be
    // written, EFBIG for one too large, EEXIST when another writer created the file first, ENOSPC and
    // the like as the system reported them.
    std::error_code Error() const { return error_; }

private:
    std::string name_;  // the target's name in its folder
    Links links_;
    int folder_ = -1;
    Deadline deadline_;
    int file_ = -1;  // the target, locked; -1 when it does not exist yet
    bool locked_ = false;
    std::error_code error_;
};

// Runs step (a read, a change and a replace) on a FileUpdate of fileName, and once more on the file as
// it is then whenever another writer created it after this one found it missing (Replace failed with
// EEXIST): neither change is lost. The step's result; false when the deadline passed meanwhile.
bool UpdateFile(const std::string& fileName, FileUpdate::Links links, FileUpdate::Deadline deadline,
                const std::function<bool(FileUpdate& update)>& step);

// A FileUpdate that replaces the file with data, whatever it held.
bool WriteFileAtomically(const std::string& fileName, std::string_view data);

}  // namespace win
