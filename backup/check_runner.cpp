/*
 * Runs the embedded consistency checker on one database and turns how it ended into a verdict.
 * ExtractChecker makes sure the private folder holds exactly the resource, then RunChecker starts
 * it with CTBPATH set and maps an unknown end to kCheckerEndUnknown. EndingSignal names a signal
 * end, and CheckerErrorLines picks the error lines out of the output.
 */
#include "backup/check_runner.h"

#include "backup/binary_resource.h"
#include "platform/win/child_process.h"

#include <cerrno>
#include <csignal>
#include <cstring>

namespace {
constexpr const char* kResourceType = "BIN";
constexpr int kResourceId = 1;
constexpr size_t kPipeChunk = 200;

// The child process gives 128 + N for a checker ended by signal N. The checker's own exit codes are
// 0 to 2, so a code above 128 can only be such an end.
std::string EndingSignal(int exitCode)
{
    // Exit code 137 gives signal 9, named "SIGKILL"; codes up to 128, and those at or past 128 +
    // NSIG, give an empty string.
    const int signal = exitCode - 128;
    if (signal <= 0 || signal >= NSIG)
        return {};
    const char* name = ::sigabbrev_np(signal);
    return name ? std::string("SIG") + name : std::to_string(signal);
}

}  // namespace

CheckerVerdict ExtractChecker(const std::string& tempFolder, const std::string& databasePath,
                              const std::string& ctbPath, std::string* output, std::string* noVerdict,
                              const std::function<bool()>& stop)
{
    if (noVerdict)
        noVerdict->clear();
    const std::string checkerPath = tempFolder + "/" + kCheckerFileName;
    BinaryResource resource;
    std::string privateFolder;
    // Only the checker we carry is run: a file of that name that is anything else is replaced.
    bool ready = resource.TempPath(privateFolder) && privateFolder == tempFolder &&
                 (resource.IsSavedAs(kResourceType, kResourceId, kCheckerFileName) ||
                  resource.SaveToFile(kResourceType, kResourceId, kCheckerFileName));
    if (!ready) {
        // errno is read before anything else can overwrite it; it holds what TempPath, IsSavedAs
        // or SaveToFile left, EACCES for a refused folder included.
        const std::string systemText = std::strerror(errno);
        if (output)
            *output = "Nem írható a következő könyvtár: " + tempFolder;
        if (noVerdict)
            *noVerdict = "az ellenőrző program nem írható ki ide: " + tempFolder + " (" + systemText + ")";
        return CheckerVerdict::Unusable;
    }
    std::string collected;
    const int exitCode = RunChecker(checkerPath, {checkerPath, "-a", databasePath}, ctbPath, &collected, stop);
    const std::string signal = EndingSignal(exitCode);
    if (noVerdict && exitCode == -1)
        *noVerdict = "az ellenőrző program nem indítható (" + collected + ")";
    else if (noVerdict && exitCode == kCheckerEndUnknown)
        *noVerdict = "az ellenőrző program eredménye nem állapítható meg";
    else if (noVerdict && !signal.empty())
        *noVerdict = "az ellenőrző programot a(z) " + signal + " jel leállította";
    if (output)
        *output = std::move(collected);
    // Both codes give an empty signal name, so without this test they would fall through to
    // Damaged.
    if (exitCode == -1 || exitCode == kCheckerEndUnknown)
        return CheckerVerdict::Unusable;
    if (!signal.empty())
        return CheckerVerdict::Ended;
    return exitCode == 0 ? CheckerVerdict::Sound : CheckerVerdict::Damaged;
}

int RunChecker(const std::string& checkerPath, const std::vector<std::string>& commandLine, const std::string& ctbPath,
               std::string* output, const std::function<bool()>& stop)
{
    win::ChildResult result = win::RunChildProcess(checkerPath, commandLine, {"CTBPATH=" + ctbPath}, kPipeChunk, stop);
    if (output)
        *output = result.output;
    if (!result.started)
        return -1;
    // The child process reports -1 when it could not wait for the checker's end.
    return result.exitCode == -1 ? kCheckerEndUnknown : result.exitCode;
}

std::vector<std::string> CheckerErrorLines(const std::string& output)
{
    std::vector<std::string> lines;
    std::string line;
    // i runs one past the end, where c becomes '\n', so a last line without a line end is still
    // judged.
    for (size_t i = 0; i <= output.size(); ++i) {
        char c = i < output.size() ? output[i] : '\n';
        if (c == '\r' || c == '\n') {
            // CR LF counts as one line end; a lone CR also ends a line.
            if (c == '\r' && i + 1 < output.size() && output[i + 1] == '\n')
                ++i;
            // Index 2 is the third character; a line shorter than four is skipped even with '*'
            // there.
            if (line.size() >= 4 && line[2] == '*')
                lines.push_back(line);
            line.clear();
        } else {
            line.push_back(c);
        }
    }
    return lines;
}
