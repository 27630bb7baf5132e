// The program itself on a virtual X display, worked with real keys: the write button pressed over many
// user folders, and while that write runs, more input from the user or a request to end the session.
#include "lock_holder.h"
#include "platform/qtui/tests/virtual_display.h"
#include "platform/win/install_settings.h"
#include "platform/win/profile.h"
#include "platform/win/registry.h"
#include "platform/win/tests/child_guard.h"
#include "platform/win/tests/scoped_env.h"
#include "platform/win/tests/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const char* const kTrazoIni = "[MODULOK]\r\nDBPATH=x\r\n";
// The write goes through the user folders in the order of their names, one of which another program
// holds until the test has made its input: so the input comes during the write, however fast the disk.
// Many folders follow, so the write takes that input in many times before it is over.
constexpr int kUsers = 600;
constexpr int kHeld = 100;

std::string Read(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

using Child = ChildGuard;

// A bound that only catches a hang: Pelko's start, a write through 600 folders or its end take many
// seconds on a busy machine.
constexpr auto kHang = 5min;

class PelkoProcess : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* folder : {"config", "runtime", "home", "cwd"})
            fs::create_directories(base + "/" + folder);
        fs::permissions(base + "/runtime", fs::perms::owner_all);
        for (int i = 0; i < kUsers; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "u%04d", i);
            users.push_back(temp.write(std::string("cfg/") + name + "/trazo.ini", kTrazoIni));
        }
        // Pelko starts with write permission in CFG mode on the folder; only existing files are written.
        win::InstallSettings(base + "/config/trazo/Pelko.ini").SetValue("WriteKeyword", "pelko_iras");
        win::SaveSetting("Pelko", "Startup", "path", base + "/cfg");
        win::SaveSetting("Pelko", "Startup", "confoption", "cfg");

        ASSERT_FALSE(x.Name().empty()) << "Xvfb cannot be started\n" << x.Log();
        display = x.Name();
    }

    std::vector<std::string> Environment() const
    {
        return ProgramEnvironment(base, {"DISPLAY=" + display, "QT_QPA_PLATFORM=xcb"});
    }

    // Runs xdotool on our display and gives its output; nothing when it failed.
    std::optional<std::string> XDo(const std::vector<std::string>& args) const { return x.XDo(args, Environment()); }

    // Starts Pelko with the write keyword, fills the entry in with keys as a user does and presses
    // "Beírás" (Alt+B); gives the window once the write has begun. A test that makes input during the
    // write holds a user's file before. On the way an Alt+Q, which no control has, types nothing into
    // the value: the value written is "x".
    std::string StartWrite(Child& pelko)
    {
        pelko.pid = SpawnTestProgram({TRAZO_BUILD_DIR "/inieditor/Pelko", "pelko_iras"}, Environment(),
                                     base + "/pelko.log", base + "/cwd");
        std::string window =
            XDo({"search", "--sync", "--onlyvisible", "--name", "^Pelko - Trazo INI Driver$"}).value_or("");
        window = window.substr(0, window.find('\n'));
        if (window.empty())
            return window;
        // The path box has the focus; the file list, then the section, key and value boxes follow it.
        if (!XDo({"windowfocus", "--sync", window, "key", "--delay", "50", "Tab", "Tab"}) ||
            !XDo({"type", "--delay", "20", "MODULOK"}) || !XDo({"key", "Tab"}) ||
            !XDo({"type", "--delay", "20", "LM_NAME"}) || !XDo({"key", "Tab"}) || !XDo({"type", "x"}) ||
            !XDo({"key", "alt+q"}) || !XDo({"key", "alt+b"}))
            return {};
        return WaitUntil([this] { return Written(users.front()); }) ? window : std::string();
    }

    // Whether the condition came true, unless it hangs.
    template <typename Condition>
    static bool WaitUntil(Condition condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + kHang;
        while (!condition() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(5ms);
        return condition();
    }

    // Another program holds the file until the holder goes. A holder assigned over another one holds its
    // file before the other lets go.
    static std::unique_ptr<LockHolder> Hold(const std::string& file)
    {
        return std::make_unique<LockHolder>(std::vector<std::string>{file});
    }

    static bool Written(const std::string& file) { return Read(file) != kTrazoIni; }
    static std::string Value(const std::string& file)
    {
        char buffer[64];
        win::GetPrivateProfileString("MODULOK", "LM_NAME", "<none>", buffer, sizeof buffer, file);
        return buffer;
    }

    // Asks the window to close as a window manager does when its close button is pressed.
    void CloseAsTheWindowManager(const std::string& window) const
    {
        xcb_connection_t* x = xcb_connect(display.c_str(), nullptr);
        ASSERT_FALSE(xcb_connection_has_error(x));
        auto atom = [x](const char* name) {
            xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
                x, xcb_intern_atom(x, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
            const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
            std::free(reply);
            return atom;
        };
        xcb_client_message_event_t event = {};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = static_cast<xcb_window_t>(std::stoul(window));
        event.type = atom("WM_PROTOCOLS");
        event.data.data32[0] = atom("WM_DELETE_WINDOW");
        event.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(x, 0, event.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
        free(xcb_get_input_focus_reply(x, xcb_get_input_focus(x), nullptr));
        xcb_disconnect(x);
    }

    const TempDir temp{"pelko process"};
    const std::string base = temp.path();
    const ScopedEnv config_{"XDG_CONFIG_HOME", base + "/config"};
    std::vector<std::string> users;
    std::string display;
    const VirtualDisplay x{base};
};

// What the user does while the write runs waits for its end, then runs in order: a key and a second
// press made during the first write change the value and write it again; a close made during that
// second write closes the window only once it is over.
TEST_F(PelkoProcess, InputDuringTheWriteRunsAfterIt)
{
    auto held = Hold(users[kHeld]);
    Child pelko;
    const std::string window = StartWrite(pelko);
    ASSERT_FALSE(window.empty()) << Read(base + "/pelko.log");
    // Alt+B took the focus to "Beírás", as a click does: back to the value's end.
    ASSERT_TRUE(XDo({"key", "shift+Tab", "End"}));
    ASSERT_TRUE(XDo({"type", "y"}));
    ASSERT_TRUE(XDo({"key", "alt+b"}));
    // The second write is held at a folder the first one has passed, before the first one is let on.
    ASSERT_TRUE(WaitUntil([&] { return Value(users[kHeld - 1]) == "x"; }));
    held = Hold(users[kHeld / 2]);

    ASSERT_TRUE(WaitUntil([&] { return Value(users[kHeld / 2 - 1]) == "xy"; }))
        << "no second write with the key's value";
    // The close keeps the settings: they come back when it runs.
    const std::string registry = base + "/config/trazo/registry";
    fs::remove_all(registry);
    CloseAsTheWindowManager(window);
    // Let on to a folder further on: the write takes the close in after each folder up to it.
    held = Hold(users[kUsers / 2]);
    ASSERT_TRUE(WaitUntil([&] { return Value(users[kUsers / 2 - 1]) == "xy"; }));
    EXPECT_FALSE(fs::exists(registry)) << "the window closed during the write";
    held.reset();

    const auto status = pelko.End(kHang);
    ASSERT_TRUE(status) << "Pelko did not end";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status << "\n" << Read(base + "/pelko.log");
    EXPECT_EQ(Value(users.back()), "xy");
    EXPECT_EQ(win::GetSetting("Pelko", "Startup", "path", "<none>"), base + "/cfg");
}

// A close made during the write, right after a key and a second press, waits for the second write to
// end, whether it comes from the window manager or as "Kilépés"'s access key: a press by access key
// clicks in its place among the user's input, not later, so the close cannot overtake it.
TEST_F(PelkoProcess, CloseAfterASecondPressWaitsForTheSecondWrite)
{
    for (const bool byWindowManager : {true, false}) {
        SCOPED_TRACE(byWindowManager ? "the window manager's close" : "Alt+K");
        auto held = Hold(users[kHeld]);
        Child pelko;
        const std::string window = StartWrite(pelko);
        ASSERT_FALSE(window.empty()) << Read(base + "/pelko.log");
        // The close keeps the settings: they come back when it runs.
        const std::string registry = base + "/config/trazo/registry";
        fs::remove_all(registry);
        // Alt+B took the focus to "Beírás", as a click does: back to the value's end.
        ASSERT_TRUE(XDo({"key", "shift+Tab", "End"}));
        ASSERT_TRUE(XDo({"type", "y"}));
        ASSERT_TRUE(XDo({"key", "alt+b"}));
        if (byWindowManager)
            CloseAsTheWindowManager(window);
        else
            ASSERT_TRUE(XDo({"key", "alt+k"}));
        held.reset();

        ASSERT_TRUE(WaitUntil([&] { return fs::exists(registry); })) << "the window did not close";
        EXPECT_EQ(Value(users.back()), "xy") << "the window closed before the second write was over";
        const auto status = pelko.End(kHang);
        ASSERT_TRUE(status) << "Pelko did not end";
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status << "\n" << Read(base + "/pelko.log");
        std::vector<std::string> withoutSecondWrite;
        for (const std::string& user : users)
            if (Value(user) != "xy")
                withoutSecondWrite.push_back(user);
        EXPECT_EQ(withoutSecondWrite, std::vector<std::string>{}) << "files without the second write";
        EXPECT_EQ(win::GetSetting("Pelko", "Startup", "path", "<none>"), base + "/cfg");
        // The next case starts from the files as they were.
        for (const std::string& user : users)
            std::ofstream(user, std::ios::binary | std::ios::trunc) << kTrazoIni;
    }
}

// The end of the session comes while the write runs: the write goes on to its end, the window keeps
// its settings as at any close, and the program ends without waiting for anyone to answer the list of
// files not written.
TEST_F(PelkoProcess, EndRequestDuringTheWriteEndsAfterIt)
{
    const std::string readOnly = users[kUsers / 2];
    fs::permissions(readOnly, fs::perms(0444));
    auto held = Hold(users[kHeld]);
    Child pelko;
    const std::string window = StartWrite(pelko);
    ASSERT_FALSE(window.empty()) << Read(base + "/pelko.log");
    // What the close keeps comes back.
    fs::remove_all(base + "/config/trazo/registry");
    ::kill(pelko.pid, SIGTERM);
    held.reset();

    const auto status = pelko.End(kHang);
    ASSERT_TRUE(status) << "Pelko did not end";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status << "\n" << Read(base + "/pelko.log");
    for (const std::string& user : users)
        if (user != readOnly && Value(user) != "x")
            ADD_FAILURE() << user << " not written";
    EXPECT_EQ(Read(readOnly), kTrazoIni);
    EXPECT_EQ(win::GetSetting("Pelko", "Startup", "path", "<none>"), base + "/cfg");
}

// The end of the session comes while the settings cannot be kept: the close says so on its standard
// error and ends, with no box left waiting for an answer until the session's kill.
TEST_F(PelkoProcess, EndRequestWithSettingsThatCannotBeKeptLeavesNoBox)
{
    Child pelko;
    const std::string window = StartWrite(pelko);
    ASSERT_FALSE(window.empty()) << Read(base + "/pelko.log");
    const std::string registry = base + "/config/trazo/registry";
    fs::remove_all(registry);
    std::ofstream(registry) << "a file where the registry's folder belongs";
    ::kill(pelko.pid, SIGTERM);

    const auto status = pelko.End(kHang);
    ASSERT_TRUE(status) << "Pelko did not end: a box waits for an answer";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status << "\n" << Read(base + "/pelko.log");
    EXPECT_NE(Read(base + "/pelko.log").find("A beállítások nem menthetők."), std::string::npos)
        << Read(base + "/pelko.log");
}

}  // namespace
