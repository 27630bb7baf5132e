#include "backup/archive/zip_archive.h"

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

bool AddMember(zipFile zip, const std::string& baseDir, const std::string& path, char* buffer, char* readAhead)
{
    const std::string name = MemberName(baseDir, path);
    if (name.empty())
        return false;
    FILE* in = std::fopen(path.c_str(), "rb");
    if (!in)
        return false;
    std::setvbuf(in, readAhead, _IOFBF, kReadAheadSize);

    zip_fileinfo info{};
    std::uint32_t dosTime = 0;
    GetDosFileTime(path, dosTime);
    info.dosDate = dosTime;
    // The local header gets room for 64-bit sizes only when they may be needed: minizip cannot add
    // it once the member is written, and a deflated member can grow a little past its file.
    const int zip64 = compressBound(static_cast<uLong>(GetFileSize(path))) >= kZip64Limit ? 1 : 0;
    int status =
        zipOpenNewFileInZip3_64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY, nullptr, 0, zip64);
    while (status == ZIP_OK) {
        const size_t n = std::fread(buffer, 1, kCopyBufferSize, in);
        if (std::ferror(in))
            status = ZIP_ERRNO;
        else if (n == 0)
            break;
        else
            status = zipWriteInFileInZip(zip, buffer, static_cast<unsigned>(n));
    }
    std::fclose(in);
    // A member left open by a failure is finished by zipClose.
    if (status == ZIP_OK)
        status = zipCloseFileInZip(zip);
    return status == ZIP_OK;
}

// A fresh archive gets the permissions a newly created file would; one that replaces an archive
// keeps the old one's.
mode_t ArchiveMode(const std::string& target)
{
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0)
        return st.st_mode & 07777;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

void ZLib::AddFile(const std::string& path)
{
    files.push_back(path);
}

bool ZLib::Zip()
{
    // Written beside the target under a temporary name and renamed over it only when complete: a
    // failed save must not destroy the good archive an earlier save of the day left there.
    std::string tempName = target + ".XXXXXX";
    const int fd = ::mkstemp(tempName.data());
    if (fd < 0)
        return false;

    bool ok = false;
    if (zipFile zip = zipOpen64(tempName.c_str(), APPEND_STATUS_CREATE)) {
        char buffer[kCopyBufferSize];
        char readAhead[kReadAheadSize];
        // The first failure dooms the archive; packing the remaining files would be wasted work.
        ok = std::all_of(files.begin(), files.end(),
                         [&](const std::string& path) { return AddMember(zip, baseDir, path, buffer, readAhead); });
        ok = zipClose(zip, nullptr) == ZIP_OK && ok;
    }
    // minizip wrote through its own handle on the same file; ours makes the data durable before the
    // rename can put it in place of the old archive.
    ok = ok && ::fchmod(fd, ArchiveMode(target)) == 0 && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (ok && ::rename(tempName.c_str(), target.c_str()) == 0)
        return true;
    ::unlink(tempName.c_str());
    return false;
}

bool GetDosFileTime(const std::string& path, std::uint32_t& dosTime)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return false;
    std::tm t{};
    const bool converted = ::localtime_r(&st.st_mtime, &t) != nullptr;
    if ((converted && t.tm_year < 80) || (!converted && st.st_mtime < 0)) {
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
    dosTime = date << 16 | time;
    return true;
}

std::uint64_t GetFileSize(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return 0;
    return static_cast<std::uint64_t>(st.st_size);
}
