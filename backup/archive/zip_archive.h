#pragma once
// The backup archive: the files of one database packed into a new ZIP archive (minizip, deflate).
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

// Fill `files`, `target` and `baseDir`, then call Zip() once.
class ZLib {
public:
    // Paths of the files to pack, in member order.
    std::vector<std::string> files;
    // Path of the archive to write; an archive already there is replaced only by a complete one.
    std::string target;
    // The folder the member names are relative to: "fokonyv/fokonyv.dbd" for
    // baseDir/fokonyv/fokonyv.dbd. Either separator counts, with or without a trailing one.
    std::string baseDir;

    // Called after each block read from a member's file with the bytes read of it so far; lets a
    // test change the file in the middle of the read.
    std::function<void(const std::string& path, std::uint64_t done)> OnRead;

    // Asked after each block read and before the finished archive is made durable; true gives the
    // archive up as a failure does, the old one left in place.
    std::function<bool()> StopRequested;

    // After a failed Zip(), the listed path whose file failed it; empty when the archive itself did.
    std::string failedFile;

    void AddFile(const std::string& path);

    // Writes every file as a deflated member of a new archive at `target`. True when the archive
    // is complete and stands at `target`. A file that cannot be read, is not a regular file (a FIFO
    // or device is never opened for a blocking read), is reached through a link that another user may
    // have planted (see win::OpenFile), changes size or modification time while it is read, a path
    // that does not lie below `baseDir` (or climbs out of it with ".."), or a write error fails the
    // whole archive: the partial file is removed and whatever stood at `target` before is left as it
    // was. So does a path that, once every file is packed, no longer names the file packed from it
    // (same device, inode, size and modification time): the archive holds the files as they all stood
    // at that moment, never files of different versions together.
    // The archive is written beside the target under a hidden temporary name (".NAME.~" and six
    // letters or digits), locked while it is written. Temporary files of exactly that form that killed
    // saves of the same target left (regular, not links, ours, unlocked) are removed first; any other
    // file beside the target is left alone.
    bool Zip();
};

// The file's last change in local time as a DOS date (high 16 bits) and time (low 16 bits); times
// outside the DOS range (1980-2107) are clamped to its ends. False, `dosTime` untouched, when there
// is no such file or folder.
bool GetDosFileTime(const std::string& path, std::uint32_t& dosTime);
// The same for a modification time.
std::uint32_t DosFileTime(std::time_t modified);

// The size in bytes of the file or folder at `path`; 0 when there is none.
std::uint64_t GetFileSize(const std::string& path);
