#include "inieditor/cfg_writer.h"

#include "platform/win/code_page.h"
#include "platform/win/descriptor.h"
#include "platform/win/file_links.h"
#include "platform/win/profile.h"
#include "platform/win/write_error_text.h"

#include <dirent.h>
#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cwchar>
#include <cwctype>
#include <filesystem>
#include <utility>

namespace fs = std::filesystem;

namespace pelko {
namespace {

using win::Descriptor;

std::error_code LastError()
{
    return {errno, std::generic_category()};
}

// A listed name with its own type (a link is a link, not what it points to); no type where it could not be
// examined, with the cause.
struct Entry {
    std::string name;
    mode_t type = 0;
    std::error_code unexamined;
    bool operator<(const Entry& other) const { return name < other.name; }
};
using Entries = std::vector<Entry>;

// The entries of an open folder, as its listing gives them: the listing's own types are used, so a folder
// whose names may be read but that may not be entered is still known by its names. Only an entry the
// listing gives no type for is examined; one that went meanwhile is left out.
Entries ListFolder(int folder, std::error_code& ec)
{
    Entries entries;
    int copy = ::dup(folder);
    DIR* dir = copy < 0 ? nullptr : ::fdopendir(copy);
    if (!dir) {
        ec = LastError();
        if (copy >= 0)
            ::close(copy);
        return entries;
    }
    ::rewinddir(dir);
    for (errno = 0; const dirent* entry = ::readdir(dir); errno = 0) {
        Entry listed{entry->d_name, DTTOIF(entry->d_type), {}};
        if (listed.name == "." || listed.name == "..")
            continue;
        if (entry->d_type == DT_UNKNOWN) {
            struct stat st {};
            if (::fstatat(folder, listed.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
                listed.type = st.st_mode & S_IFMT;
            else if (errno == ENOENT)
                continue;
            else
                listed.unexamined = LastError();
        }
        entries.push_back(std::move(listed));
    }
    if (errno != 0)
        ec = LastError();
    ::closedir(dir);
    std::sort(entries.begin(), entries.end());
    return entries;
}

// A file name in capitals, for matching without regard to letter case; a byte that is no UTF-8
// stands for itself.
std::wstring Capitals(const std::string& name)
{
    static const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr));
    const locale_t previous = utf8 ? ::uselocale(utf8) : locale_t(nullptr);
    std::wstring capitals;
    std::mbstate_t state{};
    for (size_t i = 0; i < name.size();) {
        wchar_t c = 0;
        const size_t n = std::mbrtowc(&c, name.data() + i, name.size() - i, &state);
        if (n == 0 || n > name.size() - i) {
            capitals += static_cast<wchar_t>(0xDC00 + static_cast<unsigned char>(name[i]));
            state = {};
            ++i;
        } else {
            capitals += static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
            i += n;
        }
    }
    if (previous)
        ::uselocale(previous);
    return capitals;
}

// A user folder's copy of the file, whatever the letter case of its name; the exact spelling wins.
const Entry* FindFile(const Entries& entries, const std::string& fileName)
{
    const std::wstring wanted = Capitals(fileName);
    const Entry* found = nullptr;
    for (const Entry& entry : entries) {
        if (entry.name == fileName)
            return &entry;
        if (!found && Capitals(entry.name) == wanted)
            found = &entry;
    }
    return found;
}

std::string FolderNameRefused(const std::string& path)
{
    return "A mappa neve nem írható az 1250-es kódlappal: " + path;
}

// A path named with the system's words for why it could not be reached: the words for a file that cannot
// be written would blame a right to write where reading or entering a folder failed.
std::string Unreachable(const std::string& path, std::error_code why)
{
    return path + ": " + why.message();
}

std::string NotRegular(const std::string& path)
{
    return path + ": nem közönséges fájl";
}

// The entry in code page 1250 into target; a user folder's file is written only as the regular file
// it is, never through a link its owner planted there.
std::optional<std::string> WriteEntry(const IniEntry& entry, const std::string& target, const std::string& shown,
                                      win::FileUpdate::Links links, win::FileUpdate::Deadline deadline)
{
    const std::string s = win::Utf8ToCp1250(entry.section);
    const std::string k = win::Utf8ToCp1250(entry.key);
    const std::string v = win::Utf8ToCp1250(entry.value);
    std::error_code why;
    const bool written =
        links == win::FileUpdate::Links::Refuse
            ? win::WritePrivateProfileStringNoLink(s.c_str(), k.c_str(), v.c_str(), target, deadline, why)
            : win::WritePrivateProfileString(s.c_str(), k.c_str(), v.c_str(), target, deadline, why);
    if (written)
        return std::nullopt;
    return FailureLine(shown, why);
}

// Why the user folder `name` of the open CFG folder could not be opened. A link put in its place since
// the CFG folder was listed fails as no folder; it is named as the link it is.
std::error_code UserFolderOpenError(int cfg, const std::string& name)
{
    const std::error_code why = LastError();
    struct stat st {};
    if (why == std::errc::not_a_directory && ::fstatat(cfg, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(st.st_mode))
        return std::make_error_code(std::errc::too_many_symbolic_link_levels);
    return why;
}

// The file of the user folder `name` of the open CFG folder; the outcome gets the count or the failure.
void WriteUserFolder(int cfg, const std::string& name, const UserFolderWrite& what, win::FileUpdate::Deadline deadline,
                     WriteOutcome& outcome)
{
    const std::string folder = (fs::path(what.cfgFolder) / name).string();
    const Descriptor user(::openat(cfg, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    std::error_code ec = user.get() < 0 ? UserFolderOpenError(cfg, name) : std::error_code();
    Entries files;
    if (!ec)
        files = ListFolder(user.get(), ec);
    if (ec) {
        // Gone since the CFG folder was listed: it holds no file to write.
        if (what.existingOnly && ec == std::errc::no_such_file_or_directory)
            return;
        // No folder any more: a link put in its place is named as a link, as anywhere else below the CFG
        // folder, and another file by the system's words.
        const bool notFolder = ec == std::errc::too_many_symbolic_link_levels || ec == std::errc::not_a_directory;
        // A folder that cannot be read cannot be told to hold the file or not: where only existing
        // files are written, the walk ends here, as it does when the CFG folder cannot be read.
        if (what.existingOnly && !notFolder)
            throw WalkStopped(folder, ec, outcome);
        outcome.failures.push_back(notFolder ? FailureLine(folder, ec) : Unreachable(folder, ec));
        return;
    }
    // The listed names tell whether the file is there, even where the folder may not be entered.
    const Entry* existing = FindFile(files, what.fileName);
    if (!existing && what.existingOnly)
        return;
    const std::string target = existing ? existing->name : what.fileName;
    const std::string shown = (fs::path(folder) / target).string();
    // The descriptor's path pins the user folder; a file that is not regular is named as not written,
    // and the write itself refuses a link put in its place meanwhile. A folder that may not be entered
    // names its file with the system's cause.
    struct stat st {};
    if (::fstatat(user.get(), target.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(st.st_mode)) {
            outcome.failures.push_back(
                FailureLine(shown, std::make_error_code(std::errc::too_many_symbolic_link_levels)));
            return;
        }
        if (!S_ISREG(st.st_mode)) {
            outcome.failures.push_back(NotRegular(shown));
            return;
        }
    } else if (errno != ENOENT) {
        outcome.failures.push_back(Unreachable(shown, LastError()));
        return;
    }
    IniEntry entry = what.entry;
    if (what.folderNameAsValue) {
        if (!FitsCodePage(name)) {
            outcome.failures.push_back(FolderNameRefused(shown));
            return;
        }
        entry.value = name;
    }
    if (std::optional<std::string> failure =
            WriteEntry(entry, "/proc/self/fd/" + std::to_string(user.get()) + "/" + target, shown,
                       win::FileUpdate::Links::Refuse, deadline))
        outcome.failures.push_back(std::move(*failure));
    else
        ++outcome.written;
}

}  // namespace

bool FitsCodePage(const std::string& utf8)
{
    return win::Cp1250ToUtf8(win::Utf8ToCp1250(utf8)) == utf8;
}

std::string FailureLine(const std::string& path, std::error_code why)
{
    return path + ": " + win::WriteErrorText(why);
}

std::optional<std::string> WriteLocalFile(const std::string& file, const IniEntry& entry,
                                          win::FileUpdate::Deadline deadline)
{
    return WriteEntry(entry, file, file, win::FileUpdate::Links::Follow, deadline);
}

WriteOutcome WriteIntoUserFolders(const UserFolderWrite& what, win::FileUpdate::Deadline deadline,
                                  const std::function<void(int written)>& afterFolder)
{
    const fs::path cfgFolder = what.cfgFolder;
    // A link on the way that another user may have planted is not followed, as for every file written.
    const Descriptor cfg(win::OpenFolder(cfgFolder));
    if (cfg.get() < 0)
        throw fs::filesystem_error("cannot open", cfgFolder, LastError());
    std::error_code ec;
    const Entries entries = ListFolder(cfg.get(), ec);
    if (ec)
        throw fs::filesystem_error("cannot list", cfgFolder, ec);

    WriteOutcome outcome;
    for (const auto& [name, mode, unexamined] : entries) {
        // Whether it is a user folder is not known: it is named, and the walk goes on.
        if (unexamined) {
            outcome.failures.push_back(Unreachable((cfgFolder / name).string(), unexamined));
            continue;
        }
        if (S_ISLNK(mode)) {
            // A link to a folder would take the entry wherever its owner points it.
            struct stat st {};
            if (::fstatat(cfg.get(), name.c_str(), &st, 0) == 0 && S_ISDIR(st.st_mode))
                outcome.failures.push_back(FailureLine((cfgFolder / name).string(),
                                                       std::make_error_code(std::errc::too_many_symbolic_link_levels)));
            continue;
        }
        if (!S_ISDIR(mode))
            continue;
        WriteUserFolder(cfg.get(), name, what, deadline, outcome);
        if (afterFolder)
            afterFolder(outcome.written);
    }
    return outcome;
}

}  // namespace pelko
