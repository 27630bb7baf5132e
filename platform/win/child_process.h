#pragma once
// Runs a program as a child process without a shell: an argument vector, exactly the environment
// given, standard input from /dev/null, standard output and error into one pipe that is read to
// its end before the child is waited for (so a talkative child cannot block on a full pipe).
#include <functional>
#include <string>
#include <vector>

namespace win {

struct ChildResult {
    int exitCode = -1;  // the child's exit code; 128 + N for signal N; -1 when it could not be started
                        // or its end could not be learnt
    bool started = false;
    std::string output;  // everything the child wrote, in the order received; the system's message
                         // when it could not be started
};

// `stop`, when given, is asked until the child has ended (also after it closed its output), at
// least every tenth of a second: once it answers true the child is killed (SIGKILL) and not read any
// further, so it ends as that signal ended it.
ChildResult RunChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                            const std::vector<std::string>& environment, size_t readChunk = 4096,
                            const std::function<bool()>& stop = {});

}  // namespace win
