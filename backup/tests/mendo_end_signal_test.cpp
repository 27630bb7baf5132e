// The program as a user's session ends it: Mendo runs on a virtual X display, the test starts a
// save, a check or an upload with real key presses and sends SIGTERM while it runs. The operation
// must stop where it is, and the program write its settings and marks as an idle close does and end
// with status 0, at once. A settings file that another program holds makes the close wait once.
#include "backup/archive_name.h"
#include "backup/database_files.h"
#include "backup/ftp/ftp_client.h"
#include "backup/ftp/tests/ftp_server.h"
#include "backup/mark_list.h"
#include "dbaccess/tzv_session.h"
#include "held_file.h"
#include "platform/qtui/tests/virtual_display.h"
#include "platform/win/tests/child_guard.h"
#include "platform/win/tests/temp_dir.h"
#include "tools/sample_install.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iomanip>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::string Read(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

using Child = ChildGuard;

// A bound that only catches a hang: a sanitized build's start, save or end takes many seconds on a busy
// machine.
constexpr auto kHang = 5min;

class EndSignal : public ::testing::Test {
protected:
    void SetUp() override
    {
        base = temp.path();
        for (const char* folder : {"home", "config/trazo", "runtime", "tmp", "archives", "ftp"})
            fs::create_directories(base + "/" + folder);
        fs::permissions(base + "/runtime", fs::perms::owner_all);

        std::string error;
        ASSERT_TRUE(sampleinstall::WriteInstallation(base + "/tzx", {7, 2u << 20, 3, 1}, &inst, &error)) << error;
        // The system database and every database with files are rows with a size: all are marked.
        marks = {{0, 0, 0}};
        for (const sampleinstall::Database& db : inst.databases)
            if (db.written && db.workstatus != -1)
                marks.push_back({db.cegkod, db.modulkod, db.adatbaziskod});
        settings = base + "/config/trazo/Mendo.ini";
        WriteSettings("ftp.example.org/mentes");

        x = std::make_unique<VirtualDisplay>(base);
        ASSERT_FALSE(x->Name().empty()) << "Xvfb cannot be started\n" << x->Log();
        // Nothing is shown yet: the pointer is on the screen's background.
        backgroundCursor = x->ShownCursor(Environment()).value_or("");
        ASSERT_FALSE(backgroundCursor.empty()) << "the shown cursor cannot be read";
    }

    // The user's own FTP server at ftpUrl, with a clear-text password as older versions kept it.
    void WriteSettings(const std::string& ftpUrl)
    {
        const std::string list = FormatMarkList(marks);
        initialSettings = "[parameter]\r\ndb_path=" + base + "/tzx\r\nbackup_path=" + base +
                          "/archives\r\nsajat_ftp=1\r\nftpurl=" + ftpUrl +
                          "\r\nftpusr=mendo\r\nftppwd=titok\r\nftppassive=1\r\ncheckdb=" + list + "\r\nsavedb=" + list +
                          "\r\n";
        std::ofstream(settings, std::ios::binary | std::ios::trunc) << initialSettings;
    }

    // What a close writes besides the marks: keys the settings above lack.
    void ExpectWrittenAtClose() const
    {
        std::vector<MarkKey> shown = marks;  // the grid's order
        std::sort(shown.begin(), shown.end(), [](const MarkKey& a, const MarkKey& b) {
            return std::tie(a.ceg, a.tipus, a.kod) < std::tie(b.ceg, b.tipus, b.kod);
        });
        const std::string list = FormatMarkList(shown);
        const std::string written = Read(settings);
        for (const std::string& line :
             {"checkdb=" + list + "\r\n", "savedb=" + list + "\r\n", std::string("autosave=0\r\n")})
            EXPECT_NE(written.find(line), std::string::npos) << line << "\n" << written;
    }

    // A module database's data file grows to 150 MB of random bytes, so packing it takes seconds.
    // Gives the path of its archive of today.
    std::string EnlargeADatabase() const
    {
        for (const sampleinstall::Database& db : inst.databases) {
            if (!db.written || db.workstatus == -1)
                continue;
            std::vector<std::string> files;
            EXPECT_TRUE(TZVSession().GetModuleFiles(db.modulkod, files));
            if (files.empty())
                continue;
            std::ofstream out(DatabaseFolder(inst.dbPath, db.eleresiut) + files.back(),
                              std::ios::binary | std::ios::trunc);
            std::mt19937_64 random(1);
            std::vector<std::uint64_t> block(1 << 16);
            for (int i = 0; i < 300; ++i) {
                std::generate(block.begin(), block.end(), random);
                out.write(reinterpret_cast<const char*>(block.data()), block.size() * sizeof block[0]);
            }
            return base + "/archives/" +
                   ArchiveName(ArchiveScheme::CompanyFirst, QDate::currentDate(), 0, db.cegkod, db.modulkod,
                               db.adatbaziskod) +
                   ".zip";
        }
        return {};
    }

    std::vector<std::string> Environment() const
    {
        return ProgramEnvironment(base, {"TMPDIR=" + base + "/tmp", "DISPLAY=" + x->Name(), "QT_QPA_PLATFORM=xcb"});
    }

    // Runs xdotool on our display and gives its output; nothing when it failed.
    std::optional<std::string> XDo(const std::vector<std::string>& args) const { return x->XDo(args, Environment()); }

    // Starts the program and gives its window once it is shown.
    std::string StartMendo(Child& mendo, const std::string& program = "Mendo")
    {
        mendo.pid = SpawnTestProgram({TRAZO_BUILD_DIR "/backup/" + program}, Environment(), base + "/mendo.log");
        const std::string window =
            XDo({"search", "--sync", "--onlyvisible", "--name", "^Trazo Zorirevur$"}).value_or("");
        return window.substr(0, window.find('\n'));
    }

    // Presses keys in the window, the first control to get the focus ("1.  Betöltés") as the start.
    bool Press(const std::string& window, const std::vector<std::string>& keys) const
    {
        std::vector<std::string> args = {"windowfocus", "--sync", window, "key", "--delay", "100"};
        args.insert(args.end(), keys.begin(), keys.end());
        return XDo(args).has_value();
    }

    // Rests the pointer on the window, where Mendo's busy cursor shows while an operation runs, and gives
    // the cursor shown there while it is idle; empty when it cannot be read.
    std::string RestPointerOn(const std::string& window) const
    {
        if (!XDo({"mousemove", "--window", window, "--sync", "10", "10"}))
            return {};
        std::string idle;
        Eventually([&] {
            idle = x->ShownCursor(Environment()).value_or("");
            return !idle.empty() && idle != backgroundCursor;
        });
        return idle != backgroundCursor ? idle : "";
    }

    // SIGTERM, then the program's end: its wait status (nothing when it hangs)
    // and how long after the signal it came.
    std::pair<std::optional<int>, std::chrono::milliseconds> End(Child& mendo) const
    {
        const auto sent = std::chrono::steady_clock::now();
        ::kill(mendo.pid, SIGTERM);
        const auto status = mendo.End(kHang);
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent);
        std::printf("ended %lld ms after SIGTERM\n", static_cast<long long>(took.count()));
        return {status, took};
    }

    // The files in the archive folder that are no complete ZIP archive.
    std::vector<std::string> IncompleteArchives(const std::string& except = "") const
    {
        std::vector<std::string> bad;
        for (const auto& entry : fs::directory_iterator(base + "/archives")) {
            if (entry.path() == except)
                continue;
            Child unzip{SpawnTestProgram({"unzip", "-tqq", entry.path().string()}, Environment(), base + "/unzip.log")};
            const auto tested = unzip.End(kHang);
            if (entry.path().extension() != ".zip" || !tested || !WIFEXITED(*tested) || WEXITSTATUS(*tested) != 0)
                bad.push_back(entry.path().filename().string());
        }
        return bad;
    }

    // Waits for the test to hold, unless it hangs.
    static bool Eventually(const std::function<bool()>& test)
    {
        const auto deadline = std::chrono::steady_clock::now() + kHang;
        while (!test() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(20ms);
        return test();
    }

    const TempDir temp{"mendo-end"};
    std::string base, settings, initialSettings, backgroundCursor;
    sampleinstall::Installation inst;
    std::vector<MarkKey> marks;
    std::unique_ptr<VirtualDisplay> x;
};

// The server's clock, in whole seconds, on the first line of its log that holds `text`: pyftpdlib begins
// each line with "[I 2026-12-15 15:40:00]".
std::optional<std::time_t> LoggedAt(const std::string& log, const std::string& text)
{
    const size_t at = log.find(text);
    if (at == std::string::npos)
        return std::nullopt;
    const size_t lineEnd = log.rfind('\n', at);
    std::istringstream line(log.substr(lineEnd == std::string::npos ? 0 : lineEnd + 1));
    std::tm time{};
    line.ignore(2);  // "[I"
    line >> std::get_time(&time, " %Y-%m-%d %H:%M:%S");
    if (line.fail())
        return std::nullopt;
    time.tm_isdst = -1;
    return std::mktime(&time);
}

TEST_F(EndSignal, SaveStopsAndKeepsThePreviousArchive)
{
    const std::string previous = EnlargeADatabase();
    ASSERT_FALSE(previous.empty());
    std::ofstream(previous, std::ios::binary) << "the archive of an earlier save";

    Child mendo;
    const std::string window = StartMendo(mendo);
    ASSERT_FALSE(window.empty()) << Read(base + "/mendo.log");
    // Two tabs from "1.  Betöltés" is "3.  Mentés".
    ASSERT_TRUE(Press(window, {"Tab", "Tab", "space"}));
    const auto packingTheLargeDatabase = [&] {
        for (const auto& entry : fs::directory_iterator(base + "/archives"))
            if (entry.path().extension() != ".zip" && entry.file_size() > (1u << 20))
                return true;
        return false;
    };
    ASSERT_TRUE(Eventually(packingTheLargeDatabase)) << "the save did not start";

    const auto [status, took] = End(mendo);
    ASSERT_TRUE(status) << "Mendo did not end";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status << "\n" << Read(base + "/mendo.log");
    ExpectWrittenAtClose();
    // The archives made before it are complete, the earlier one of the stopped save is as it was (a save
    // that went on would have replaced it), and nothing half written is left.
    EXPECT_EQ(IncompleteArchives(previous), std::vector<std::string>());
    EXPECT_TRUE(Read(previous) == "the archive of an earlier save") << "replaced";
}

TEST_F(EndSignal, CheckKillsTheChecker)
{
    // Whichever database the check takes first, its checker waits to be killed.
    std::vector<std::string> databases = {DatabasePath(inst.dbPath, "trazosys\\trazosys")};
    for (const sampleinstall::Database& db : inst.databases)
        databases.push_back(DatabasePath(inst.dbPath, db.eleresiut));
    for (const std::string& database : databases)
        std::ofstream(database + ".wait");

    Child mendo;
    const std::string window = StartMendo(mendo, "fake_checker/Mendo");
    ASSERT_FALSE(window.empty()) << Read(base + "/mendo.log");
    // One tab from "1.  Betöltés" is "2.  Ellenőrzés".
    ASSERT_TRUE(Press(window, {"Tab", "space"}));
    pid_t checker = 0;
    ASSERT_TRUE(Eventually([&] {
        for (const std::string& database : databases)
            if (std::ifstream in(database + ".pid"); in >> checker)
                return true;
        return false;
    })) << "the check did not start";

    const auto [status, took] = End(mendo);
    ASSERT_TRUE(status) << "Mendo did not end";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status << "\n" << Read(base + "/mendo.log");
    // The checker sleeps a minute: an end that waited for it comes after that, one that killed it as soon
    // as the program's own end allows (a sanitized build on a busy machine took up to 7.5 s).
    EXPECT_LT(took, 45s);
    ExpectWrittenAtClose();
    // Killed and waited for: no such process any more, not even one left for its parent to reap.
    EXPECT_NE(::kill(checker, 0), 0);
    if (::kill(checker, 0) == 0)
        ::kill(checker, SIGKILL);
}

TEST_F(EndSignal, UploadBreaksOffTheServersWait)
{
    const struct {
        const char* fault;
        const char* logged;  // what the server logs once the upload has reached the fault
        bool greeting;       // whether the upload waits for the server's greeting, else for a slow store
    } cases[] = {
        {"--slow-store", "STOR ", false},
        {"--no-greeting", "FTP session opened", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        FtpServer server(base + "/ftp", base + "/ftp.log", "mendo", "titok",
                         {TRAZO_TEST_SOURCE_DIR "/ftp/tests/faulty_ftp_server.py", c.fault});
        WriteSettings("127.0.0.1:" + std::to_string(server.Port()));
        for (const auto& entry : fs::directory_iterator(base + "/archives"))
            fs::remove(entry.path());

        Child mendo;
        const std::string window = StartMendo(mendo);
        ASSERT_FALSE(window.empty()) << Read(base + "/mendo.log");
        const std::string idleCursor = RestPointerOn(window);
        ASSERT_FALSE(idleCursor.empty()) << "no cursor of Mendo's shown";
        // "3.  Mentés" saves every row; then the grid's menu on its current row, the first, uploads
        // that row's archive. The save moved the focus on (its button was disabled) to where the grid
        // is nine tabs on; the menu's third line is "Feltöltés".
        ASSERT_TRUE(Press(window, {"Tab", "Tab", "space"}));
        ASSERT_TRUE(Eventually([&] {
            size_t complete = 0;
            for (const auto& entry : fs::directory_iterator(base + "/archives"))
                complete += entry.path().extension() == ".zip" ? 1 : 0;
            return complete == marks.size();
        })) << "the save did not end";
        // The archives are written before the save returns; until it has, the grid and its menu are
        // disabled and keys move the focus elsewhere. Its busy cursor goes when it returns.
        ASSERT_TRUE(Eventually([&] { return x->ShownCursor(Environment()) == idleCursor; }))
            << "the save did not return";
        ASSERT_TRUE(Press(window, {"Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Menu", "Down",
                                   "Down", "Down", "Return"}));
        ASSERT_TRUE(server.WaitForLog(c.logged)) << server.Log();

        const auto [status, took] = End(mendo);
        ASSERT_TRUE(status) << "Mendo did not end";
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status << "\n" << Read(base + "/mendo.log");
        ExpectWrittenAtClose();
        // The server saw the client go while it still waited for it: the slow store holds less than the
        // archive (a closed data connection ends a store, so the server calls even a broken-off one
        // complete), and the session ended before the client's own waits for a greeting were up. How long
        // the program's end took after that tells nothing on a busy machine.
        const std::string log = server.Log();
        if (!c.greeting) {
            const size_t at = log.find("<- STOR ") + std::strlen("<- STOR ");
            const std::string name = log.substr(at, log.find('\n', at) - at);
            std::error_code missing;
            const auto stored = fs::file_size(base + "/ftp/" + name, missing);
            EXPECT_LT(missing ? 0 : stored, fs::file_size(base + "/archives/" + name)) << log;
        } else {
            const auto opened = LoggedAt(log, "FTP session opened");
            const auto closed = LoggedAt(log, "FTP session closed");
            ASSERT_TRUE(opened && closed) << log;
            const FtpTimeouts client;
            EXPECT_LT(*closed - *opened, std::min(client.connectSeconds, client.responseSeconds)) << log;
        }
    }
}

// Another program holds the settings file: the close waits for it once, however many keys it
// writes, then says on standard error what could not be saved, as no one may be there to answer.
TEST_F(EndSignal, SettingsHeldByAnotherProgram)
{
    Child mendo;
    ASSERT_FALSE(StartMendo(mendo).empty()) << Read(base + "/mendo.log");
    const HeldFile held(settings);
    ASSERT_TRUE(held.Locked());

    const auto [status, took] = End(mendo);
    ASSERT_TRUE(status) << "Mendo did not end";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status << "\n" << Read(base + "/mendo.log");
    // One wait of 10 s for all its writes, not one per key (ten keys and more: over 100 s). The room above
    // the one wait is for the end's own work in a sanitized build on a busy machine (up to 7.5 s seen).
    EXPECT_GE(took, 9s);
    EXPECT_LT(took, 40s);
    const std::string log = Read(base + "/mendo.log");
    const std::string told = "A beállítások nem menthetők.\n" + settings + ": egy másik program fogja\n";
    EXPECT_NE(log.find(told), std::string::npos) << log;
    EXPECT_EQ(log.find(told), log.rfind(told)) << log;
    EXPECT_EQ(Read(settings), initialSettings);
}

}  // namespace
