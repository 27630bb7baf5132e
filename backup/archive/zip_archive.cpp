#include "backup/archive/zip_archive.h"

#include "platform/win/atomic_file.h"
#include "platform/win/descriptor.h"
#include "platform/win/file_links.h"
#include "platform/win/temporary_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string_view>

namespace {

// Files are copied through this one buffer, so memory use does not grow with the database.
constexpr std::size_t kCopyBufferSize = 1000;

// Reading ahead in large blocks keeps the small copies from costing a system call each.
constexpr std::size_t kReadAheadSize = 64 * 1024;

// Sizes from here on do not fit the 32-bit fields of a plain ZIP header.
constexpr std::uint64_t kZip64Limit = 0xFFFFFFFFu;

// The folders and name of a path; either separator counts, empty and "." parts are dropped.
std::vector<std::string_view> PathParts(std::string_view path)
{
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find_first_of("/\\", start);
        if (end == std::string_view::npos)
            end = path.size();
        std::string_view part = path.substr(start, end - start);
        if (!part.empty() && part != ".")
            parts.push_back(part);
        start = end + 1;
    }
    return parts;
}

// The member name of `path`: its parts below `baseDir` joined with "/", with no leading separator.
// Empty when the path does not lie below the base folder or has a ".." part, so that no extractor
// can be led to write outside its target folder.
std::string MemberName(std::string_view baseDir, std::string_view path)
{
    const auto base = PathParts(baseDir);
    const auto parts = PathParts(path);
    if (parts.size() <= base.size() || !std::equal(base.begin(), base.end(), parts.begin()))
        return {};
    std::string name;
    for (size_t i = base.size(); i < parts.size(); ++i) {
        if (parts[i] == "..")
            return {};
        if (!name.empty())
            name += '/';
        name += parts[i];
    }
    return name;
}

// Opens a member's file for reading, every link on its way taken by the rule for links that others may
// have planted: a shared installation's user must not get a file the save's user may read into the archive.
// Without blocking, so that a FIFO or a device in the database folder cannot hold the save; only a regular
// file is taken.
int OpenRegularFile(const std::string& path, struct stat& st)
{
    const int fd = win::OpenFile(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The same file, not changed: a rename in its place gives another inode, a write a new time or size.
bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// Whether path, looked up as it was opened, still names the file packed from it.
bool StillPacked(const std::string& path, const struct stat& packed)
{
    const win::Descriptor fd(win::OpenFile(path, O_PATH | O_CLOEXEC));
    struct stat now {};
    return fd.get() >= 0 && ::fstat(fd.get(), &now) == 0 && SameFile(packed, now);
}

// How packing one file ended; a file's fault is told apart from the archive's, so that only a file that
// failed is blamed for it.
enum class Outcome { Packed, FileFailed, ArchiveFailed };

// Packs the file at path; `opened` gets what it was when opened.
Outcome AddMember(zipFile zip, const ZLib& job, const std::string& path, char* buffer, char* readAhead,
                  struct stat& opened)
{
    const std::string name = MemberName(job.baseDir, path);
    if (name.empty())
        return Outcome::FileFailed;
    const int fd = OpenRegularFile(path, opened);
    if (fd < 0)
        return Outcome::FileFailed;
    FILE* in = ::fdopen(fd, "rb");
    if (!in) {
        ::close(fd);
        return Outcome::ArchiveFailed;
    }
    std::setvbuf(in, readAhead, _IOFBF, kReadAheadSize);

    zip_fileinfo info{};
    info.dosDate = DosFileTime(opened.st_mtime);
    // The local header gets room for 64-bit sizes only when they may be needed: minizip cannot add
    // it once the member is written, and a deflated member can grow a little past its file.
    const int zip64 = compressBound(static_cast<uLong>(opened.st_size)) >= kZip64Limit ? 1 : 0;
    int status =
        zipOpenNewFileInZip3_64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY, nullptr, 0, zip64);
    bool fileFailed = false;
    std::uint64_t done = 0;
    while (status == ZIP_OK) {
        const size_t n = std::fread(buffer, 1, kCopyBufferSize, in);
        if (std::ferror(in)) {
            fileFailed = true;
            status = ZIP_ERRNO;
        } else if (n == 0) {
            break;
        } else {
            status = zipWriteInFileInZip(zip, buffer, static_cast<unsigned>(n));
        }
        done += n;
        if (job.OnRead)
            job.OnRead(path, done);
        if (job.StopRequested && job.StopRequested())
            status = ZIP_ERRNO;
    }
    // A file that was cut, grown or rewritten during the read would go into the archive as a
    // version of it that never existed.
    struct stat after {};
    if (status == ZIP_OK &&
        (::fstat(fd, &after) != 0 || !SameFile(opened, after) || done != static_cast<std::uint64_t>(opened.st_size))) {
        fileFailed = true;
        status = ZIP_ERRNO;
    }
    std::fclose(in);
    // A member left open by a failure is finished by zipClose.
    if (status == ZIP_OK)
        status = zipCloseFileInZip(zip);
    if (status == ZIP_OK)
        return Outcome::Packed;
    return fileFailed ? Outcome::FileFailed : Outcome::ArchiveFailed;
}

}  // namespace

void ZLib::AddFile(const std::string& path)
{
    files.push_back(path);
}

bool ZLib::Zip()
{
    failedFile.clear();
    // Written beside the target under a temporary name and renamed over it only when complete: a
    // failed save must not destroy the good archive an earlier save of the day left there.
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "./" : target.substr(0, slash + 1);
    const std::string name = target.substr(slash == std::string::npos ? 0 : slash + 1);
    // O_PATH: a drop folder that may be written but not listed still takes the archive.
    const int dirFd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return false;
    win::RemoveStaleTemporaries(dirFd, name);
    std::string tempName;
    // Private until PrepareReplacement gives it the old archive's mode.
    const int fd = win::CreateLockedTemporary(dirFd, name, 0600, tempName);
    if (fd < 0) {
        ::close(dirFd);
        return false;
    }

    // Stops at the first file that step does not pack, blamed when it was the file's fault.
    const auto eachFile = [&](const auto& step) {
        for (size_t i = 0; i < files.size(); ++i) {
            const Outcome outcome = step(i);
            if (outcome == Outcome::FileFailed)
                failedFile = files[i];
            if (outcome != Outcome::Packed)
                return false;
        }
        return true;
    };
    std::vector<struct stat> packed(files.size());
    bool ok = false;
    // minizip opens its file by path.
    if (zipFile zip = zipOpen64((folder + tempName).c_str(), APPEND_STATUS_CREATE)) {
        char buffer[kCopyBufferSize];
        char readAhead[kReadAheadSize];
        // The first failure dooms the archive; packing the remaining files would be wasted work.
        ok = eachFile([&](size_t i) { return AddMember(zip, *this, files[i], buffer, readAhead, packed[i]); });
        ok = zipClose(zip, nullptr) == ZIP_OK && ok;
    }
    // The sync of a large archive can take long; one that is to stop goes before it.
    ok = ok && !(StopRequested && StopRequested());
    // minizip wrote through its own handle on the same file; ours gives it the old archive's owner,
    // mode and attributes and makes the data durable before the rename can put it in place of the old
    // archive.
    ok = ok && win::PrepareReplacement(fd, dirFd, name);
    // Each file was checked only while it was read: one renamed over or rewritten since would put files
    // of different versions together, a database that never existed. Checked last, so that the archive
    // holds the files as they all stood at this moment.
    ok = ok &&
         eachFile([&](size_t i) { return StillPacked(files[i], packed[i]) ? Outcome::Packed : Outcome::FileFailed; });
    // The lock goes with the close, after the rename or the removal.
    ok = ok && ::renameat(dirFd, tempName.c_str(), dirFd, name.c_str()) == 0;
    if (!ok)
        ::unlinkat(dirFd, tempName.c_str(), 0);
    ok = ::close(fd) == 0 && ok;
    ::close(dirFd);
    return ok;
}

bool GetDosFileTime(const std::string& path, std::uint32_t& dosTime)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return false;
    dosTime = DosFileTime(st.st_mtime);
    return true;
}

std::uint32_t DosFileTime(std::time_t modified)
{
    std::tm t{};
    const bool converted = ::localtime_r(&modified, &t) != nullptr;
    if ((converted && t.tm_year < 80) || (!converted && modified < 0)) {
        t = std::tm{};
        t.tm_year = 80;  // 1980-01-01 00:00:00, the first DOS time
        t.tm_mday = 1;
    } else if (!converted || t.tm_year > 207) {
        t = std::tm{};
        t.tm_year = 207;  // 2107-12-31 23:59:58, the last DOS time
        t.tm_mon = 11;
        t.tm_mday = 31;
        t.tm_hour = 23;
        t.tm_min = 59;
        t.tm_sec = 59;
    }
    const std::uint32_t date = static_cast<std::uint32_t>(((t.tm_year - 80) << 9) | ((t.tm_mon + 1) << 5) | t.tm_mday);
    // A leap second (60) must not spill into the minutes.
    const std::uint32_t time =
        static_cast<std::uint32_t>((t.tm_hour << 11) | (t.tm_min << 5) | (std::min(t.tm_sec, 59) / 2));
    return date << 16 | time;
}

std::uint64_t GetFileSize(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return 0;
    return static_cast<std::uint64_t>(st.st_size);
}
