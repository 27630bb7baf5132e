#pragma once
// Runs the database consistency checker that the backup program carries, once per database.
#include <functional>
#include <string>
#include <vector>

inline constexpr const char* kCheckerFileName = "mendochk";
inline constexpr int kCheckerEndUnknown = -2;

// What a run of the checker says of one database.
enum class CheckerVerdict {
    Sound,     // it ran and found the database consistent
    Damaged,   // it ran and found errors
    Ended,     // a signal ended it: this database is unchecked, the others can still be checked
    Unusable,  // it could not be written, started or waited for: the next databases would fare alike
};

// Writes the checker into the temporary folder unless the very same checker is there already, runs
// it on the database and collects its output. When the checker gave no verdict (Ended, Unusable),
// `noVerdict` (if given) says why; it is left empty when its own exit decided. A checker still running
// when `stop` answers true is killed, which ends it as a signal does.
CheckerVerdict ExtractChecker(const std::string& tempFolder, const std::string& databasePath,
                              const std::string& ctbPath, std::string* output, std::string* noVerdict = nullptr,
                              const std::function<bool()>& stop = {});

// The checker's exit code, or -1 when it could not be started (the system's message in `output`), or
// kCheckerEndUnknown when it ran but its end could not be learnt.
int RunChecker(const std::string& checkerPath, const std::vector<std::string>& commandLine, const std::string& ctbPath,
               std::string* output, const std::function<bool()>& stop = {});

// The lines of the checker's output that report an error: at least 4 characters, "*" third.
std::vector<std::string> CheckerErrorLines(const std::string& output);
