// Checking the marked databases, with a stand-in checker that fails where told to.
#include "backup/binary_resource.h"
#include "backup/check_runner.h"
#include "mendo_fixture.h"

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <thread>

class Check : public MendoFixture {
protected:
    void SetUp() override
    {
        MendoFixture::SetUp();
        Form().dbPath = dir + "/db dir";  // blanks in the database paths
        std::filesystem::create_directories(Form().dbPath + "/a b");
    }
    // The row's database fails with this output.
    void Fail(const std::string& stem, const std::string& output)
    {
        std::ofstream(Form().dbPath + "/a b/" + stem + ".fail") << output;
    }
    std::string Checker() const { return TMendoForm::CheckerFolder() + "/" + kCheckerFileName; }
};

TEST_F(Check, NothingMarked)
{
    AddRow(1, 1, 1, 5, "a b\\one");
    std::filesystem::remove(Checker());
    Form().CheckSelected();
    EXPECT_EQ(ReportLines(), std::vector<std::string>({"Nincs kijelölve egyetlen adatbázis sem!"}));
    EXPECT_FALSE(std::filesystem::exists(Checker()));
}

TEST_F(Check, ThreeMarkedOneFails)
{
    AddRow(1, 1, 1, 5, "a b\\one");
    AddRow(1, 1, 2, 5, "a b\\two");
    AddRow(1, 1, 3, 5, "a b\\three");
    Form().checkIds = {1101, 1102, 1103};
    Fail("two", "  * data file two.d1: slot 3: bad status word 7\n");
    Form().CheckSelected();
    const std::string db = Form().dbPath + "/a b/";
    // No company record was loaded, so the company name is empty.
    EXPECT_EQ(ReportLines(), std::vector<std::string>({
                                 "Ellenőrzés OK.   - db1 modul (" + db + "one)",
                                 "Hibás adatbázis.   - db2 modul (" + db + "two)",
                                 "  * data file two.d1: slot 3: bad status word 7",
                                 "Ellenőrzés OK.   - db3 modul (" + db + "three)",
                                 "3 db adatbázis ellenőrizve, ebből 1 hibás.",
                             }));

    // The checker got one argument for the path with blanks, and CTBPATH alone in its environment.
    const std::string args = Read(db + "one.args");
    EXPECT_EQ(args.substr(0, args.find("CTBPATH")), Checker() + "\n-a\n" + db + "one\n");
    EXPECT_NE(args.find("CTBPATH=" + Form().dbPath + "\n"), std::string::npos);
    EXPECT_EQ(args.find("HOME="), std::string::npos);

    // Results: true for the good rows, false for the failed one.
    TClientDataSet& ds = *Form().dbData;
    ASSERT_TRUE(ds.FindKey({1, 1, 2}));
    EXPECT_TRUE(ds.FieldByName("checked")->IsNull());  // never checked well: no result to show
    ASSERT_TRUE(ds.FindKey({1, 1, 3}));
    EXPECT_TRUE(ds.FieldByName("checked")->AsBoolean());

    lvClear();
    std::filesystem::remove(Form().dbPath + "/a b/two.fail");
    Form().CheckSelected();
    EXPECT_EQ(LastReport(), "Mind a 3 db adatbázis hibátlan.");
}

TEST_F(Check, ErrorLinesShownAtMostEleven)
{
    AddRow(1, 1, 1, 5, "a b\\one");
    Form().dbData->First();
    auto run = [&](int errorLines, const std::string& extra) {
        std::string output = "Database check\r\n" + extra;
        for (int i = 1; i <= errorLines; ++i)
            output += "  * error " + std::to_string(i) + (i % 2 ? "\r\n" : "\n");
        Fail("one", output);
        lvClear();
        EXPECT_FALSE(Form().CheckDatabase());
        return ReportLines();
    };
    auto lines = run(15, "");
    ASSERT_EQ(lines.size(), 13u);
    EXPECT_EQ(lines[1], "  * error 1");
    EXPECT_EQ(lines[11], "  * error 11");
    EXPECT_EQ(lines[12], "és még további hibák is...");

    lines = run(11, "");
    ASSERT_EQ(lines.size(), 13u);
    EXPECT_EQ(lines[12], "és még további hibák is...");

    lines = run(2, "ab*\n*  * no\nx  * y\n * z\n");  // short, or "*" elsewhere: not shown
    EXPECT_EQ(lines.size(), 3u);
}

TEST_F(Check, CheckerFileReusedOnlyWhenItIsOurs)
{
    AddRow(1, 1, 1, 5, "a b\\one");
    Form().checkIds = {1101};
    Form().CheckSelected();
    struct stat first {};
    ASSERT_EQ(::stat(Checker().c_str(), &first), 0);
    EXPECT_EQ(first.st_mode & 0777, 0700u);
    Form().CheckSelected();  // the same bytes: used as it is
    struct stat again {};
    ::stat(Checker().c_str(), &again);
    EXPECT_EQ(again.st_ino, first.st_ino);

    std::ofstream(Checker(), std::ios::trunc) << "#!/bin/sh\nexit 0\n";  // a foreign file: written anew
    Form().CheckSelected();
    std::span<const unsigned char> ours = FindResource("BIN", 1);
    EXPECT_EQ(Read(Checker()), std::string(ours.begin(), ours.end()));
    EXPECT_EQ(LastReport(), "Mind a 1 db adatbázis hibátlan.");
}

TEST_F(Check, AnOpenTemporaryFolderIsNotUsed)
{
    AddRow(1, 1, 1, 5, "a b\\one");
    Form().dbData->First();
    const std::string folder = TMendoForm::CheckerFolder();
    ASSERT_FALSE(folder.empty());
    ::chmod(folder.c_str(), 0777);  // others could plant a program there
    EXPECT_FALSE(Form().CheckDatabase());
    EXPECT_EQ(LastReport(), "Nincs ellenőrizve, az ellenőrző program nem írható ki ide: " + folder + " (" +
                                std::strerror(EACCES) + ").   - db1 modul (" + Form().dbPath + "/a b/one)");
    ::chmod(folder.c_str(), 0700);
    EXPECT_TRUE(Form().CheckDatabase());
}

// A temporary folder the checker cannot be written into or run from: one line that says so and
// why, not a damaged database for every row; the run stops there.
TEST_F(Check, CheckerThatCannotBeWrittenOrStarted)
{
    AddRow(1, 1, 1, 5, "a b\\one");
    AddRow(1, 1, 2, 5, "a b\\two");
    Form().checkIds = {1101, 1102};
    struct Case {
        const char* name;
        std::function<bool(const std::string&)> prepare;  // false: the environment cannot do it
        std::string reason;
    } cases[] = {
        {"a file where the folder should be",
         [](const std::string& tmp) {
             std::ofstream(tmp) << "x";
             return true;
         },
         "az ellenőrző program nem írható ki ide: " + dir + "/tmp-0/mendo-" + std::to_string(::getuid()) + " (" +
             std::strerror(ENOTDIR) + ")"},
        {"noexec",
         [](const std::string& tmp) {
             std::filesystem::create_directories(tmp);
             return ::mount("tmpfs", tmp.c_str(), "tmpfs", MS_NOEXEC, "mode=0755") == 0;
         },
         "az ellenőrző program nem indítható (" + std::string(std::strerror(EACCES)) + ")"},
    };
    for (const Case& c : cases) {
        const std::string tmp = dir + "/tmp-" + std::to_string(&c - cases);
        if (!c.prepare(tmp))  // the last case
            GTEST_SKIP() << "cannot mount a noexec folder here: " << std::strerror(errno);
        {
            const ScopedEnv tmpdir("TMPDIR", tmp);
            lvClear();
            Form().CheckSelected();
        }
        ::umount(tmp.c_str());
        const std::vector<std::string> lines = ReportLines();
        ASSERT_EQ(lines.size(), 1u) << c.name;
        EXPECT_EQ(lines[0].substr(0, lines[0].find(".  ")), "Nincs ellenőrizve, " + c.reason) << c.name;
        EXPECT_EQ(lines[0].find("Hibás"), std::string::npos) << c.name;
    }
}

// A checker that a signal ends (the out-of-memory killer, a crash on one damaged file, kill -9) gave
// no verdict on that database: its line names the signal and it counts as failed, never as damaged;
// the other marked rows are checked all the same and the run ends with its summary.
TEST_F(Check, CheckerEndedByASignal)
{
    AddRow(1, 1, 1, 5, "a b\\one");
    AddRow(1, 1, 2, 5, "a b\\two");
    AddRow(1, 1, 3, 5, "a b\\three");
    Form().checkIds = {1101, 1102, 1103};
    const std::string db = Form().dbPath + "/a b/";
    std::ofstream(db + "two.wait") << "";
    for (const auto& [signal, name] : {std::pair{SIGKILL, "SIGKILL"}, {SIGSEGV, "SIGSEGV"}, {SIGTERM, "SIGTERM"}}) {
        std::filesystem::remove(db + "two.pid");
        // The checker runs on the window's thread; the test kills it from beside.
        std::thread killer([&, signal = signal] {
            for (int i = 0; i < 3000 && !std::filesystem::exists(db + "two.pid"); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            const pid_t pid = std::stoi(Read(db + "two.pid"));
            ::kill(pid, signal);
        });
        lvClear();
        Form().CheckSelected();
        killer.join();
        EXPECT_EQ(ReportLines(), std::vector<std::string>({
                                     "Ellenőrzés OK.   - db1 modul (" + db + "one)",
                                     "Nincs ellenőrizve, az ellenőrző programot a(z) " + std::string(name) +
                                         " jel leállította.   - db2 modul (" + db + "two)",
                                     "Ellenőrzés OK.   - db3 modul (" + db + "three)",
                                     "3 db adatbázis ellenőrizve, ebből 1 hibás.",
                                 }))
            << name;
        TClientDataSet& ds = *Form().dbData;
        for (const auto& [kod, checked] : {std::pair{1, true}, {2, false}, {3, true}}) {
            ASSERT_TRUE(ds.FindKey({1, 1, kod}));
            EXPECT_EQ(ds.FieldByName("checked")->IsNull(), !checked) << name << " " << kod;
        }
    }
}
