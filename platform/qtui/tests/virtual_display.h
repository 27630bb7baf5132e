#pragma once
// For tests that run a program for real, as a user's desktop does: a child started with exactly the
// environment given, an X server of its own (Xvfb on a free display), xdotool on that display, and the
// cursor it shows.
#include "platform/win/tests/child_guard.h"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

// Starts argv (found in PATH) with exactly env, in folder (empty: ours), its output appended to log;
// extraFd becomes its fd 3. -1 when it cannot be started.
inline pid_t SpawnTestProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                              const std::string& log, const std::string& folder = {}, int extraFd = -1)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (extraFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, extraFd, 3);
    if (!folder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    std::vector<char*> args, vars;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& v : env)
        vars.push_back(const_cast<char*>(v.c_str()));
    vars.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), vars.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// The sanitizers' settings of a sanitized build, for a program started with an environment of its own.
// The X keyboard library strndup()s bytes that end without a NUL, which is sound but what the strict
// string checks report.
inline std::vector<std::string> SanitizerEnvironment()
{
    std::vector<std::string> env;
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
        if (const char* value = std::getenv(name))
            env.push_back(std::string(name) + "=" + value +
                          (std::string(name) == "ASAN_OPTIONS" ? ":strict_string_checks=0" : ""));
    return env;
}

// The environment of a program that a test starts: the folders of a user of its own under base, the given
// settings (display, platform, ...) and the sanitizers' settings.
inline std::vector<std::string> ProgramEnvironment(const std::string& base, const std::vector<std::string>& settings)
{
    std::vector<std::string> env = {
        "PATH=/usr/bin:/bin",
        "HOME=" + base + "/home",
        "XDG_CONFIG_HOME=" + base + "/config",
        "XDG_RUNTIME_DIR=" + base + "/runtime",
    };
    env.insert(env.end(), settings.begin(), settings.end());
    const std::vector<std::string> sanitizers = SanitizerEnvironment();
    env.insert(env.end(), sanitizers.begin(), sanitizers.end());
    return env;
}

class VirtualDisplay {
public:
    // How long a tool may take before it counts as hung: xdotool's wait for a window covers the start of a
    // sanitized program on a busy machine.
    static constexpr int kToolHangSeconds = 300;

    // Xvfb, its log in folder; Name() is empty when it did not start.
    explicit VirtualDisplay(const std::string& folder) : folder_(folder)
    {
        int pipeFds[2];
        if (::pipe(pipeFds) != 0)
            return;
        // Xvfb picks a free number and writes it to the pipe.
        xvfb_.pid = SpawnTestProgram({"Xvfb", "-displayfd", "3", "-screen", "0", "1366x768x24", "-nolisten", "tcp"},
                                     {"PATH=/usr/bin:/bin"}, folder + "/xvfb.log", folder, pipeFds[1]);
        ::close(pipeFds[1]);
        std::string number;
        char c;
        while (xvfb_.pid > 0 && ::read(pipeFds[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(pipeFds[0]);
        if (!number.empty())
            name_ = ":" + number;
    }

    const std::string& Name() const { return name_; }
    std::string Log() const { return Read(folder_ + "/xvfb.log"); }

    // Runs xdotool on this display with env (which names the display) and gives its output; nothing when
    // it failed.
    std::optional<std::string> XDo(const std::vector<std::string>& args, const std::vector<std::string>& env) const
    {
        std::vector<std::string> argv = {"timeout", std::to_string(kToolHangSeconds), "xdotool"};
        argv.insert(argv.end(), args.begin(), args.end());
        return Run(argv, env);
    }

    // The cursor the display shows where the pointer is, as its size, hot spot and a digest of its pixels;
    // nothing when it cannot be read. A program that works with a busy cursor shows it on its windows.
    std::optional<std::string> ShownCursor(const std::vector<std::string>& env) const
    {
        static const char* const kScript = R"(import hashlib, sys
from Xlib import display
d = display.Display(sys.argv[1])
d.xfixes_query_version()
c = d.xfixes_get_cursor_image(d.screen().root)
print(c.width, c.height, c.xhot, c.yhot, hashlib.sha1(repr(list(c.cursor_image)).encode()).hexdigest())
)";
        // Its last line: the library may warn before it, on the same output.
        std::optional<std::string> out =
            Run({"timeout", std::to_string(kToolHangSeconds), "/usr/bin/python3", "-c", kScript, name_}, env);
        if (!out || out->empty() || out->back() != '\n')
            return std::nullopt;
        out->pop_back();
        return out->substr(out->rfind('\n') + 1);
    }

    static std::string Read(const std::string& file)
    {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    std::optional<std::string> Run(const std::vector<std::string>& argv, const std::vector<std::string>& env) const
    {
        const std::string out = folder_ + "/display-tool.out";
        std::filesystem::remove(out);
        ChildGuard child{SpawnTestProgram(argv, env, out, folder_)};
        // Past the tool's own timeout, which ends it with a status of its own.
        const auto status = child.End(std::chrono::seconds(kToolHangSeconds + 60));
        if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0)
            return std::nullopt;
        return Read(out);
    }

    std::string folder_;
    std::string name_;
    ChildGuard xvfb_;
};
