#pragma once
// Runs the database consistency checker that the backup program carries, once per database.
#include <functional>
#include <string>
#include <vector>

inline constexpr const char* kCheckerFileName = "mendochk";
inline constexpr int kCheckerEndUnknown = -2;

// Writes the checker into the temporary folder unless the very same checker is there already, runs
// it on the database and collects its output. True when it ran and found the database consistent.
// When the checker gave no verdict (it could not be written or started, a signal ended it, or its end
// could not be learnt), `noVerdict` (if given) says why; it is left empty when its own exit decided.
// A checker still running when `stop` answers true is killed, which is such a signal.
bool ExtractChecker(const std::string& tempFolder, const std::string& databasePath, const std::string& ctbPath,
                    std::string* output, std::string* noVerdict = nullptr, const std::function<bool()>& stop = {});

// The checker's exit code, or -1 when it could not be started (the system's message in `output`), or
// kCheckerEndUnknown when it ran but its end could not be learnt.
int RunChecker(const std::string& checkerPath, const std::vector<std::string>& commandLine, const std::string& ctbPath,
               std::string* output, const std::function<bool()>& stop = {});

// The lines of the checker's output that report an error: at least 4 characters, "*" third.
std::vector<std::string> CheckerErrorLines(const std::string& output);
