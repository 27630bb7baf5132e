#pragma once
// Pelko's writes, without a window: one entry into the local installation's file, or into the file
// of every user folder below the CFG folder of a shared installation. The window gathers what to
// write and shows what happened; this part does the writing, which runs as root for every user.
// Texts are UTF-8; the files get them in code page 1250.
#include "platform/win/atomic_file.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace pelko {

struct IniEntry {
    std::string section;
    std::string key;
    std::string value;
};

struct UserFolderWrite {
    std::string cfgFolder;  // native path
    std::string fileName;   // a user folder's copy is found whatever the letter case of its name
    IniEntry entry;
    bool existingOnly = true;  // only into the folders that already hold the file
    // Each user folder's trazo.ini names that folder's database user: the value written is the
    // folder's name instead of the entry's value.
    bool folderNameAsValue = false;
};

struct WriteOutcome {
    int written = 0;
    // One line per file or folder not written: its path and why.
    std::vector<std::string> failures;
};

// The walk of the user folders stopped at a folder it could not list; what was written and what failed
// before it.
struct WalkStopped : std::filesystem::filesystem_error {
    WalkStopped(const std::string& folder, std::error_code why, WriteOutcome before)
        : std::filesystem::filesystem_error("cannot list", folder, why), outcome(std::move(before))
    {
    }
    WriteOutcome outcome;
};

// The text can be written in code page 1250 and read back the same.
bool FitsCodePage(const std::string& utf8);

// The line of the failure list for a path not written: "<path>: <why>".
std::string FailureLine(const std::string& path, std::error_code why);

// Writes the entry into the file as named, links followed. The wait for other writers ends at the
// deadline. Nothing when written, else the failure's line.
std::optional<std::string> WriteLocalFile(const std::string& file, const IniEntry& entry,
                                          win::FileUpdate::Deadline deadline);

// Writes the entry into the file of every user folder of the CFG folder, in the order of their names.
// No link is followed anywhere below the CFG folder: a link in place of a user folder or of the
// file is reported, not written. Every write waits for other writers only until the one deadline;
// once it has passed, a file someone holds fails at once. afterFolder, when given, hears the count
// written so far after each user folder. Throws std::filesystem::filesystem_error when the CFG
// folder itself cannot be opened or listed, and WalkStopped, when only existing files are written, at
// the first user folder that cannot be: the files written before it stay written.
WriteOutcome WriteIntoUserFolders(const UserFolderWrite& what, win::FileUpdate::Deadline deadline,
                                  const std::function<void(int written)>& afterFolder = {});

}  // namespace pelko
