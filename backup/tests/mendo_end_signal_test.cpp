// The installed program as a user's session ends it: Mendo runs on a virtual X display, the test
// presses "3.  Mentés" with real key presses and sends SIGTERM while the save runs. The program must
// finish the save, write its settings and marks as an idle close does, and end with status 0.
#include "backup/database_files.h"
#include "backup/mark_list.h"
#include "dbaccess/tzv_session.h"
#include "platform/win/tests/temp_dir.h"
#include "tools/sample_install.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::string Read(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Starts `argv` (found in PATH) with exactly `env`, its output into `log`; `extraFd` becomes its fd 3.
pid_t Start(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& log,
            int extraFd = -1)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (extraFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, extraFd, 3);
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

// The process's wait status once it has ended within `limit`; nothing when it is still running.
std::optional<int> WaitFor(pid_t pid, std::chrono::seconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    do {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return status;
        std::this_thread::sleep_for(20ms);
    } while (std::chrono::steady_clock::now() < end);
    return std::nullopt;
}

// A child that the test ends in any case.
struct Child {
    pid_t pid = -1;
    ~Child()
    {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    std::optional<int> End(std::chrono::seconds limit)
    {
        auto status = WaitFor(pid, limit);
        if (status)
            pid = -1;
        return status;
    }
};

class EndSignal : public ::testing::Test {
protected:
    void SetUp() override
    {
        base = temp.path();
        for (const char* folder : {"home", "config/trazo", "runtime", "tmp", "archives"})
            fs::create_directories(base + "/" + folder);
        fs::permissions(base + "/runtime", fs::perms::owner_all);

        // A small installation whose one module database gets a data file large enough that
        // packing it takes seconds: random bytes do not shrink.
        sampleinstall::Installation inst;
        std::string error;
        ASSERT_TRUE(sampleinstall::WriteInstallation(base + "/tzx", {7, 2u << 20, 3, 1}, &inst, &error)) << error;
        std::vector<MarkKey> marks = {{0, 0, 0}};
        std::string large;
        for (const sampleinstall::Database& db : inst.databases) {
            if (!db.written || db.workstatus == -1)
                continue;
            marks.push_back({db.cegkod, db.modulkod, db.adatbaziskod});
            std::vector<std::string> files;
            ASSERT_TRUE(TZVSession().GetModuleFiles(db.modulkod, files));
            if (large.empty())
                large = DatabaseFolder(inst.dbPath, db.eleresiut) + files.back();
        }
        ASSERT_FALSE(large.empty());
        archives = marks.size();
        {
            std::ofstream out(large, std::ios::binary | std::ios::trunc);
            std::mt19937_64 random(1);
            std::vector<std::uint64_t> block(1 << 16);
            for (int i = 0; i < 300; ++i) {  // 150 MB
                std::generate(block.begin(), block.end(), random);
                out.write(reinterpret_cast<const char*>(block.data()), block.size() * sizeof block[0]);
            }
        }
        settings = base + "/config/trazo/Mendo.ini";
        const std::string list = FormatMarkList(marks);
        initialSettings =
            "[parameter]\r\ndb_path=" + base + "/tzx\r\nbackup_path=" + base +
            "/archives\r\nftpurl=ftp.example.org/mentes\r\nftpusr=valaki\r\nftppassive=1\r\ncheckdb=" + list +
            "\r\nsavedb=" + list + "\r\n";
        std::ofstream(settings, std::ios::binary) << initialSettings;

        // The display: Xvfb picks a free number and writes it to our pipe.
        int pipeFds[2];
        ASSERT_EQ(::pipe(pipeFds), 0);
        xvfb.pid = Start({"Xvfb", "-displayfd", "3", "-screen", "0", "1366x768x24", "-nolisten", "tcp"},
                         {"PATH=/usr/bin:/bin"}, base + "/xvfb.log", pipeFds[1]);
        ::close(pipeFds[1]);
        ASSERT_GT(xvfb.pid, 0) << "Xvfb cannot be started";
        std::string number;
        char c;
        while (::read(pipeFds[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(pipeFds[0]);
        ASSERT_FALSE(number.empty()) << Read(base + "/xvfb.log");
        display = ":" + number;
    }

    std::vector<std::string> Environment() const
    {
        std::vector<std::string> env = {
            "PATH=/usr/bin:/bin",
            "HOME=" + base + "/home",
            "XDG_CONFIG_HOME=" + base + "/config",
            "XDG_RUNTIME_DIR=" + base + "/runtime",
            "TMPDIR=" + base + "/tmp",
            "DISPLAY=" + display,
            "QT_QPA_PLATFORM=xcb",
        };
        // A sanitized build reports through these. The X keyboard library strndup()s bytes that end
        // without a NUL, which is sound but what the strict string checks report.
        for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
            if (const char* value = std::getenv(name))
                env.push_back(std::string(name) + "=" + value +
                              (std::string(name) == "ASAN_OPTIONS" ? ":strict_string_checks=0" : ""));
        return env;
    }

    // Runs xdotool on our display and gives its output; nothing when it failed.
    std::optional<std::string> XDo(const std::vector<std::string>& args) const
    {
        std::vector<std::string> argv = {"timeout", "30", "xdotool"};
        argv.insert(argv.end(), args.begin(), args.end());
        const std::string out = base + "/xdotool.out";
        fs::remove(out);
        Child child{Start(argv, Environment(), out)};
        const auto status = child.End(40s);
        if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0)
            return std::nullopt;
        return Read(out);
    }

    // Starts Mendo and gives its window once it is shown.
    std::string StartMendo(Child& mendo)
    {
        mendo.pid = Start({TRAZO_BUILD_DIR "/backup/Mendo"}, Environment(), base + "/mendo.log");
        const std::string window =
            XDo({"search", "--sync", "--onlyvisible", "--name", "^Trazo Zorirevur$"}).value_or("");
        return window.substr(0, window.find('\n'));
    }

    // Archives whose temporary file grew past a megabyte: the large database is being packed.
    bool PackingTheLargeDatabase() const
    {
        for (const auto& entry : fs::directory_iterator(base + "/archives"))
            if (entry.path().extension() != ".zip" && entry.file_size() > (1u << 20))
                return true;
        return false;
    }

    const TempDir temp{"mendo-end"};
    std::string base, settings, initialSettings, display;
    size_t archives = 0;
    Child xvfb;
};

TEST_F(EndSignal, SaveRunningFinishesAndTheSettingsAreWritten)
{
    // What an idle close writes.
    std::string idleSettings;
    {
        Child mendo;
        ASSERT_FALSE(StartMendo(mendo).empty()) << Read(base + "/mendo.log");
        ::kill(mendo.pid, SIGTERM);
        const auto status = mendo.End(60s);
        ASSERT_TRUE(status) << "Mendo did not end when idle";
        ASSERT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
        idleSettings = Read(settings);
        ASSERT_NE(idleSettings.find("ftpusr=valaki"), std::string::npos) << idleSettings;
        ASSERT_NE(idleSettings.find("savedb=000:00:000,"), std::string::npos) << idleSettings;
    }
    std::ofstream(settings, std::ios::binary | std::ios::trunc) << initialSettings;

    Child mendo;
    const std::string window = StartMendo(mendo);
    ASSERT_FALSE(window.empty()) << Read(base + "/mendo.log");
    // The first control to get the focus is "1.  Betöltés"; two tabs on is "3.  Mentés".
    ASSERT_TRUE(XDo({"windowfocus", "--sync", window, "key", "--delay", "100", "Tab", "Tab", "space"}));
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!PackingTheLargeDatabase() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(PackingTheLargeDatabase()) << "the save did not start";
    ::kill(mendo.pid, SIGTERM);

    const auto status = mendo.End(120s);
    ASSERT_TRUE(status) << "Mendo did not end";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status << "\n" << Read(base + "/mendo.log");

    // Every marked database in a complete archive, nothing half written left beside them.
    size_t complete = 0;
    for (const auto& entry : fs::directory_iterator(base + "/archives")) {
        EXPECT_EQ(entry.path().extension(), ".zip") << entry.path();
        Child unzip{Start({"unzip", "-tqq", entry.path().string()}, Environment(), base + "/unzip.log")};
        const auto tested = unzip.End(60s);
        const bool ok = tested && WIFEXITED(*tested) && WEXITSTATUS(*tested) == 0;
        EXPECT_TRUE(ok) << entry.path() << "\n" << Read(base + "/unzip.log");
        complete += ok ? 1 : 0;
    }
    EXPECT_EQ(complete, archives);
    EXPECT_EQ(Read(settings), idleSettings);
}

}  // namespace
