#include "backup/ftp/ftp_client.h"

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>

#include "backup/ftp/tests/ftp_server.h"
#include "platform/win/tests/temp_dir.h"

namespace {

const std::string kUser = "mendo";
const std::string kPassword = "t1tok:@/#";  // characters that would break a password written in a URL

std::string RandomBytes(size_t size)
{
    std::mt19937 random(size);
    std::string bytes(size, '\0');
    for (auto& b : bytes)
        b = static_cast<char>(random());
    return bytes;
}

// A file too large for the socket buffers, so the upload is still running when the test interferes.
std::string LargeFile(const TempDir& dir)
{
    std::string name = dir.write("nagy.zip", "");
    std::filesystem::resize_file(name, 64 << 20);
    return name;
}

// A socket on 127.0.0.1 that is bound and then closed: nothing listens on its port.
int UnusedPort()
{
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(s);
    return ntohs(address.sin_port);
}

size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

class FtpClientTest : public ::testing::Test {
protected:
    FtpClientTest() : home_(MakeHome(dir_)), server_(home_, dir_.file("server.log"), kUser, kPassword)
    {
        client_.SetHost("127.0.0.1");
        client_.SetPort(server_.Port());
        client_.SetUsername(kUser);
        client_.SetPassword(kPassword);
        // Only a hang of the server runs into these: the tests that wait for a timeout set their own.
        const long hang = std::chrono::seconds(FtpServer::kHang).count();
        FtpTimeouts timeouts;
        timeouts.connectSeconds = hang;
        timeouts.responseSeconds = hang;
        timeouts.acceptSeconds = hang;
        timeouts.lowSpeedSeconds = hang;
        client_.SetTimeouts(timeouts);
        client_.OnWorkBegin = [this](std::int64_t total) { events_.push_back("begin " + std::to_string(total)); };
        client_.OnWork = [this](std::int64_t done) { work_.push_back(done); };
        client_.OnWorkEnd = [this] { events_.push_back("end"); };
    }

    static std::string MakeHome(const TempDir& dir)
    {
        std::filesystem::create_directories(dir.file("home/mentes"));
        return dir.file("home");
    }

    TempDir dir_;
    std::string home_;
    FtpServer server_;
    FtpClient client_;
    std::vector<std::string> events_;
    std::vector<std::int64_t> work_;
};

TEST_F(FtpClientTest, UploadStoresTheFileInPassiveAndActiveMode)
{
    // CR, LF and every other byte value: an ASCII-mode transfer would change them.
    const std::string content = RandomBytes(3 << 20);
    const std::string local = dir_.write("Mentés 2024.zip", content);
    // Names that must reach the server as they are, not read as URL syntax.
    const std::string remote = "mentes/Mentés 1#2%3F?.zip";
    for (bool passive : {true, false}) {
        SCOPED_TRACE(passive ? "passive" : "active");
        // A longer file already there: the upload replaces it, it does not append.
        dir_.write("home/" + remote, std::string(5 << 20, 'x'));
        events_.clear();
        work_.clear();
        size_t logStart = server_.Log().size();

        client_.SetPassive(passive);
        client_.Connect();
        EXPECT_TRUE(client_.Connected());
        client_.Put(local, remote);
        client_.Quit();
        EXPECT_FALSE(client_.Connected());

        EXPECT_TRUE(TempDir::read(home_ + "/" + remote) == content);
        EXPECT_EQ(events_, (std::vector<std::string>{"begin " + std::to_string(content.size()), "end"}));
        ASSERT_FALSE(work_.empty());
        EXPECT_TRUE(std::is_sorted(work_.begin(), work_.end()));
        EXPECT_EQ(work_.back(), static_cast<std::int64_t>(content.size()));

        ASSERT_TRUE(server_.WaitForLog("-> 221", logStart));
        std::string log = server_.Log().substr(logStart);
        // One session: the upload went over the connection that Connect logged in.
        EXPECT_EQ(Count(log, "FTP session opened"), 1u);
        EXPECT_NE(log.find("<- TYPE I"), std::string::npos);
        EXPECT_NE(log.find("<- STOR " + remote), std::string::npos);
        EXPECT_EQ(log.find("<- APPE"), std::string::npos);
        EXPECT_NE(log.find(passive ? "<- EPSV" : "<- EPRT"), std::string::npos);
    }
}

TEST_F(FtpClientTest, ConnectionTestLogsInAndQuits)
{
    client_.Connect();
    EXPECT_TRUE(client_.Connected());
    client_.Quit();
    EXPECT_FALSE(client_.Connected());
    ASSERT_TRUE(server_.WaitForLog("-> 221"));
    std::string log = server_.Log();
    EXPECT_NE(log.find("USER '" + kUser + "' logged in."), std::string::npos);
    EXPECT_LT(log.find("logged in."), log.find("<- QUIT"));
    client_.Quit();  // a second Quit, as the window's error path does, is harmless
}

TEST_F(FtpClientTest, ConnectionTestFailsWhenNoServerListens)
{
    client_.SetPort(UnusedPort());
    try {
        client_.Connect();
        FAIL() << "connected";
    } catch (const EFtpError& e) {
        EXPECT_EQ(e.CurlCode(), CURLE_COULDNT_CONNECT);
        EXPECT_NE(std::string(e.what()).find("Couldn't connect to server"), std::string::npos) << e.what();
        EXPECT_EQ(e.ServerReply(), "");
    }
    EXPECT_FALSE(client_.Connected());
    client_.Quit();
}

TEST_F(FtpClientTest, WrongPasswordIsRefusedWithTheServersReply)
{
    client_.SetPassword("rossz");  // the server answers it after 3 s, as many servers do
    try {
        client_.Connect();
        FAIL() << "logged in";
    } catch (const EFtpError& e) {
        EXPECT_EQ(e.CurlCode(), CURLE_LOGIN_DENIED);
        EXPECT_EQ(e.ServerReply().substr(0, 4), "530 ");
        EXPECT_NE(std::string(e.what()).find(e.ServerReply()), std::string::npos) << e.what();
    }
    EXPECT_FALSE(client_.Connected());
    client_.Quit();
}

TEST_F(FtpClientTest, LocalFileThatIsNotThereFailsAfterLogin)
{
    // A row not saved in this run has no file name at all.
    for (const std::string& local : {std::string(), dir_.file("nincs.zip")}) {
        SCOPED_TRACE(local);
        events_.clear();
        client_.Connect();
        EXPECT_TRUE(client_.Connected());
        try {
            client_.Put(local, "mentes/nincs.zip");
            FAIL() << "sent";
        } catch (const EFtpError& e) {
            EXPECT_NE(std::string(e.what()).find("\"" + local + "\""), std::string::npos) << e.what();
        }
        client_.Quit();
        EXPECT_TRUE(events_.empty());
    }
    EXPECT_NE(server_.Log().find("USER '" + kUser + "' logged in."), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_empty(home_ + "/mentes"));
}

TEST_F(FtpClientTest, RefusedStoreCarriesTheServersReply)
{
    // In active mode curl leaves a text of its own in the error buffer that has nothing to do with the
    // failure: the message must still tell the real cause.
    for (bool passive : {true, false}) {
        SCOPED_TRACE(passive ? "passive" : "active");
        events_.clear();
        client_.SetPassive(passive);
        client_.Connect();
        try {
            client_.Put(dir_.write("a.zip", "abc"), "nincs/a.zip");
            FAIL() << "stored";
        } catch (const EFtpError& e) {
            EXPECT_EQ(e.ServerReply().substr(0, 4), "550 ");
            const std::string message = e.what();
            EXPECT_EQ(message.rfind(curl_easy_strerror(static_cast<CURLcode>(e.CurlCode())), 0), 0u) << message;
            EXPECT_NE(message.find(e.ServerReply()), std::string::npos) << message;
            EXPECT_EQ(message.find("inet_ntop"), std::string::npos) << message;
        }
        EXPECT_EQ(events_, (std::vector<std::string>{"begin 3", "end"}));
        client_.Quit();
    }
}

// The same account and home as the fixture's server, on a server with a fault of its own (and the fault's
// argument, when it takes one).
std::unique_ptr<FtpServer> FaultyServer(const TempDir& dir, const std::string& home, const std::string& fault,
                                        const std::string& argument = "")
{
    std::vector<std::string> program = {TRAZO_TEST_SOURCE_DIR "/tests/faulty_ftp_server.py", "--" + fault};
    if (!argument.empty())
        program.push_back(argument);
    return std::make_unique<FtpServer>(home, dir.file(fault + ".log"), kUser, kPassword, program);
}

TEST_F(FtpClientTest, StoreTheServerCutShortFails)
{
    // Small enough to be sent whole before the server closes the data connection and answers 226.
    const std::string content = RandomBytes(20000);
    const std::string local = dir_.write("a.zip", content);
    auto faulty = FaultyServer(dir_, home_, "short-store");
    client_.SetPort(faulty->Port());
    for (bool passive : {true, false}) {
        SCOPED_TRACE(passive ? "passive" : "active");
        client_.SetPassive(passive);
        client_.Connect();
        try {
            client_.Put(local, "mentes/a.zip");
            FAIL() << "stored";
        } catch (const EFtpError& e) {
            const std::string stored = std::to_string(std::filesystem::file_size(home_ + "/mentes/a.zip"));
            EXPECT_LT(std::stoul(stored), content.size());
            EXPECT_EQ(std::string(e.what()), "The server holds " + stored + " bytes of the 20000 sent.");
        }
        client_.Quit();
        EXPECT_NE(faulty->Log().find("-> 226 Transfer complete."), std::string::npos);
    }
}

TEST_F(FtpClientTest, StoredSizeDecidesOnlyWhenTheServerTellsIt)
{
    const std::string content = RandomBytes(20000);
    const std::string local = dir_.write("a.zip", content);
    struct Case {
        std::string fault;
        std::string argument;
        std::string logged;  // what the server did with SIZE after the upload, as its log says
        std::string error;   // empty: the upload succeeds
    };
    const Case cases[] = {
        // An upload-only account: the server refuses SIZE because the account may not list.
        {"store-only", "", "-> 550 Not enough privileges.", ""},
        {"no-size", "", "-> 500 Command \"SIZE\" not understood.", ""},
        {"size-reply", "502 Command not implemented.", "-> 502 Command not implemented.", ""},
        // A transient refusal says nothing about the stored file either, nor a server that goes away.
        {"size-reply", "450 File busy, try again.", "-> 450 File busy, try again.", ""},
        {"size-reply", "421 Too many connections, closing.", "-> 421 Too many connections, closing.", ""},
        {"size-close", "", "call: close()", ""},
        {"size-reply", "213 12345", "-> 213 12345", "The server holds 12345 bytes of the 20000 sent."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logged);
        std::filesystem::remove(home_ + "/mentes/a.zip");
        auto faulty = FaultyServer(dir_, home_, c.fault, c.argument);
        client_.SetPort(faulty->Port());
        client_.Connect();
        std::string error;
        try {
            client_.Put(local, "mentes/a.zip");
        } catch (const EFtpError& e) {
            error = e.what();
        }
        client_.Quit();
        EXPECT_EQ(error, c.error);
        EXPECT_TRUE(TempDir::read(home_ + "/mentes/a.zip") == content);
        // What the server did with SIZE, on the log line after the command.
        ASSERT_TRUE(faulty->WaitForLog(c.logged)) << faulty->Log();
        const std::string log = faulty->Log();
        const size_t command = log.find("<- SIZE mentes/a.zip\n");
        ASSERT_NE(command, std::string::npos) << log;
        const size_t answer = log.find('\n', command) + 1;
        EXPECT_NE(log.substr(answer, log.find('\n', answer) - answer).find(c.logged), std::string::npos) << log;
    }
}

// The program is to end (a logout's SIGTERM) just after the login: the QUIT of the clean-up does not
// wait for a server that never answers it, where it would otherwise wait out the answer's time-out.
TEST_F(FtpClientTest, QuitOfAnEndingProgramWaitsForNoAnswer)
{
    auto faulty = FaultyServer(dir_, home_, "silent-quit");
    client_.SetPort(faulty->Port());
    FtpTimeouts timeouts = client_.Timeouts();
    timeouts.responseSeconds = 60;
    client_.SetTimeouts(timeouts);
    bool ending = false;
    client_.StopRequested = [&] { return ending; };
    client_.Connect();
    ASSERT_TRUE(faulty->WaitForLog("logged in."));
    ending = true;
    const auto start = std::chrono::steady_clock::now();
    client_.Quit();
    // A hang, not a speed: the answer's time-out is a minute.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_FALSE(client_.Connected());
}

TEST_F(FtpClientTest, PutWithoutConnectFails)
{
    EXPECT_THROW(client_.Put(dir_.write("a.zip", "abc"), "a.zip"), EFtpError);
}

TEST_F(FtpClientTest, AddressThatIsNoHostAndPortNeverReachesAServer)
{
    struct Case {
        std::string host;
        int port;
    } cases[] = {
        {"", server_.Port()},
        {"127.0.0.1", 0},
        {"127.0.0.1", 70000},
        {kUser + "@127.0.0.1", server_.Port()},  // no account smuggled in through the host
        {"127.0.0.1/mentes", server_.Port()},
        {"127.0.0.1 ", server_.Port()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host + " " + std::to_string(c.port));
        client_.SetHost(c.host);
        client_.SetPort(c.port);
        EXPECT_THROW(client_.Connect(), EFtpError);
        EXPECT_FALSE(client_.Connected());
    }
    EXPECT_EQ(server_.Log().find("FTP session opened"), std::string::npos);
}

TEST_F(FtpClientTest, ServerKilledDuringUploadRaises)
{
    std::string local = LargeFile(dir_);
    client_.OnWork = [this](std::int64_t done) {
        if (done > 0)
            server_.Signal(SIGKILL);
    };
    client_.Connect();
    EXPECT_THROW(client_.Put(local, "mentes/nagy.zip"), EFtpError);
    EXPECT_EQ(events_, (std::vector<std::string>{"begin " + std::to_string(64 << 20), "end"}));
    client_.Quit();
}

TEST_F(FtpClientTest, StalledServerIsGivenUpWhileWorkEventsKeepComing)
{
    std::string local = LargeFile(dir_);
    using Clock = std::chrono::steady_clock;
    std::vector<Clock::time_point> calls;
    bool stopped = false;
    FtpTimeouts timeouts = client_.Timeouts();
    timeouts.lowSpeedSeconds = 1;
    client_.SetTimeouts(timeouts);
    client_.OnWork = [&](std::int64_t done) {
        if (done > 0 && !stopped) {
            server_.Signal(SIGSTOP);
            stopped = true;
        }
        if (stopped)
            calls.push_back(Clock::now());
    };
    client_.Connect();
    try {
        client_.Put(local, "mentes/nagy.zip");
        FAIL() << "stored";
    } catch (const EFtpError& e) {
        EXPECT_EQ(e.CurlCode(), CURLE_OPERATION_TIMEDOUT) << e.what();
    }
    server_.Signal(SIGCONT);
    client_.Quit();
    // The low-speed limit gives up after a second or two without progress; all that time the window was called.
    ASSERT_GE(calls.size(), 10u);
    for (size_t i = 1; i < calls.size(); ++i)
        EXPECT_LT(calls[i] - calls[i - 1], std::chrono::milliseconds(500)) << i;
}

TEST_F(FtpClientTest, SilentServerTimesOut)
{
    const SilentListener silent;
    client_.SetPort(silent.Port());
    FtpTimeouts timeouts = client_.Timeouts();
    timeouts.responseSeconds = 1;
    client_.SetTimeouts(timeouts);
    try {
        client_.Connect();
        ADD_FAILURE() << "connected";
    } catch (const EFtpError& e) {
        EXPECT_EQ(e.CurlCode(), CURLE_OPERATION_TIMEDOUT) << e.what();
    }
}

TEST_F(FtpClientTest, OperationInsideAWorkEventIsRefusedAndTheUploadGoesOn)
{
    const std::string content = RandomBytes(1 << 20);
    const std::string local = dir_.write("a.zip", content);
    int refused = 0;
    client_.OnWork = [&](std::int64_t) {
        if (refused > 0)
            return;
        try {
            client_.Connect();
        } catch (const EFtpError&) {
            ++refused;
        }
        client_.Quit();  // the nested operation's error path; must leave the running upload alone
        EXPECT_TRUE(client_.Connected());
    };
    client_.Connect();
    client_.Put(local, "a.zip");
    client_.Quit();
    EXPECT_EQ(refused, 1);
    EXPECT_TRUE(TempDir::read(home_ + "/a.zip") == content);
}

}  // namespace
