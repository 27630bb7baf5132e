#include "backup/check_runner.h"

#include "backup/binary_resource.h"
#include "platform/win/child_process.h"

#include <sstream>

namespace {
constexpr const char* kResourceType = "BIN";
constexpr int kResourceId = 1;
constexpr size_t kPipeChunk = 200;
}  // namespace

bool ExtractChecker(const std::string& tempFolder, const std::string& databasePath, const std::string& ctbPath,
                    std::string* output)
{
    const std::string checkerPath = tempFolder + "/" + kCheckerFileName;
    BinaryResource resource;
    std::string privateFolder;
    // Only the checker we carry is run: a file of that name that is anything else is replaced.
    bool ready = resource.TempPath(privateFolder) && privateFolder == tempFolder &&
                 (resource.IsSavedAs(kResourceType, kResourceId, kCheckerFileName) ||
                  resource.SaveToFile(kResourceType, kResourceId, kCheckerFileName));
    if (!ready) {
        if (output)
            *output = "Nem írható a következő könyvtár: " + tempFolder;
        return false;
    }
    return RunChecker(checkerPath, {checkerPath, "-a", databasePath}, ctbPath, output) == 0;
}

int RunChecker(const std::string& checkerPath, const std::vector<std::string>& commandLine, const std::string& ctbPath,
               std::string* output)
{
    win::ChildResult result = win::RunChildProcess(checkerPath, commandLine, {"CTBPATH=" + ctbPath}, kPipeChunk);
    if (output)
        *output = result.output;
    return result.started ? result.exitCode : -1;
}

std::vector<std::string> CheckerErrorLines(const std::string& output)
{
    std::vector<std::string> lines;
    std::string line;
    for (size_t i = 0; i <= output.size(); ++i) {
        char c = i < output.size() ? output[i] : '\n';
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < output.size() && output[i + 1] == '\n')
                ++i;
            if (line.size() >= 4 && line[2] == '*')
                lines.push_back(line);
            line.clear();
        } else {
            line.push_back(c);
        }
    }
    return lines;
}
