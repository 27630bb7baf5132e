// The program as a user's session ends it: Hirvo starts, its first refresh waits on a web server that
// took the request and never answers, and a request to end comes as a signal. The download under way
// must break off and the program end at once as at a close: no later feed fetched, nothing stored
// changed, no download left in the temporary folder.
#include "newsreader/hirvo_utils.h"
#include "newsreader/tests/hirvo_fixture.h"
#include "platform/qtui/tests/virtual_display.h"
#include "platform/win/tests/child_guard.h"
#include "platform/win/tests/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using hirvotest::ReadFile;

// Only a hang takes this long.
constexpr auto kHang = 3min;
// Less than the minute for which a download waits on a server that sends nothing: only a download
// that was broken off ends sooner, however busy the machine.
constexpr auto kPromptEnd = 30s;

bool Eventually(const std::function<bool()>& test)
{
    const auto deadline = std::chrono::steady_clock::now() + kHang;
    while (!test() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    return test();
}

// Every file under the folder with its content.
std::map<std::string, std::string> Files(const std::string& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[entry.path().string()] = ReadFile(entry.path().string());
    return files;
}

// silent_http_server.py, its output in `log`.
class SilentServer {
public:
    explicit SilentServer(const std::string& log)
        : log_(log),
          child_(SpawnTestProgram({"/usr/bin/python3", "-u", TRAZO_TEST_SOURCE_DIR "/silent_http_server.py"},
                                  {"PATH=/usr/bin:/bin"}, log))
    {
        std::smatch m;
        std::string text;
        if (Eventually([&] {
                text = ReadFile(log_);
                return std::regex_search(text, m, std::regex("port (\\d+)\n"));
            }))
            port_ = std::stoi(m[1]);
    }
    // 0 when it did not start.
    int Port() const { return port_; }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    std::string Log() const { return ReadFile(log_); }

    // The paths asked for so far, in order.
    std::vector<std::string> Requests() const
    {
        std::vector<std::string> paths;
        std::istringstream log(Log());
        for (std::string line; std::getline(log, line);)
            if (line.rfind("GET ", 0) == 0)
                paths.push_back(line.substr(4));
        return paths;
    }

private:
    std::string log_;
    ChildGuard child_;
    int port_ = 0;
};

TEST(HirvoEndSignal, BreaksOffTheRefreshAndEndsAsAtAClose)
{
    if (!hirvo::IsConnected())
        GTEST_SKIP() << "without a network connection Hirvo ends before it downloads anything";
    const struct {
        int signal;
        bool listPageWaits;  // else a list page of two feeds is read from a file and the first feed waits
    } cases[] = {
        {SIGTERM, false},
        {SIGHUP, false},
        {SIGINT, true},
    };
    for (const auto& c : cases) {
        const std::string waitsOn = c.listPageWaits ? "/list.html" : "/a.xml";
        SCOPED_TRACE(std::string(strsignal(c.signal)) + " while waiting on " + waitsOn);
        const TempDir temp("hirvo-end");
        const std::string base = temp.path();
        for (const char* folder : {"home", "config/trazo", "runtime", "tmp"})
            fs::create_directories(base + "/" + folder);
        fs::permissions(base + "/runtime", fs::perms::owner_all);

        SilentServer server(base + "/server.log");
        ASSERT_NE(server.Port(), 0) << server.Log();
        std::string listPage = server.Url("/list.html");
        if (!c.listPageWaits) {
            hirvotest::WriteFile(base + "/list.html",
                                 hirvotest::ListPage({server.Url("/a.xml"), server.Url("/b.xml")}));
            listPage = hirvotest::FileUrl(base + "/list.html");
        }
        hirvotest::WriteFile(base + "/config/trazo/Hirvo.ini", "[Settings]\r\nUrl=" + listPage + "\r\n");

        const std::vector<std::string> env =
            ProgramEnvironment(base, {"TMPDIR=" + base + "/tmp", "QT_QPA_PLATFORM=offscreen"});
        ChildGuard hirvo{SpawnTestProgram({TRAZO_BUILD_DIR "/newsreader/Hirvo"}, env, base + "/hirvo.log")};
        ASSERT_TRUE(Eventually([&] { return !server.Requests().empty(); })) << "no request came\n"
                                                                            << ReadFile(base + "/hirvo.log");
        // The refresh has stored its start before it asked.
        const auto stored = Files(base + "/config");

        const auto sent = std::chrono::steady_clock::now();
        ::kill(hirvo.pid, c.signal);
        const std::optional<int> status = hirvo.End(kHang);
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent);
        std::printf("%s: ended %lld ms after the signal\n", strsignal(c.signal), static_cast<long long>(took.count()));

        ASSERT_TRUE(status) << "Hirvo did not end";
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status << "\n"
                                                                     << ReadFile(base + "/hirvo.log");
        EXPECT_LT(took, kPromptEnd);
        EXPECT_EQ(server.Requests(), std::vector<std::string>{waitsOn});
        EXPECT_EQ(Files(base + "/config"), stored);
        EXPECT_TRUE(fs::is_empty(base + "/tmp"));
    }
}

}  // namespace
