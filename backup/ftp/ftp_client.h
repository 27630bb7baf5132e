#pragma once
// The backup window's FTP client: host, port, account and transfer mode are set before each operation,
// then Connect (which logs in), Put and Quit, with work events while a file goes up. Built on libcurl;
// every failure raises EFtpError, so the window can catch one operation as a whole.
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

// A failed FTP operation. The message is curl's description of the failure, its detail when it has
// one, and "(last reply: ...)" with the server's last reply line when the server said anything.
class EFtpError : public std::runtime_error {
public:
    EFtpError(const std::string& message, int curlCode = 0, std::string serverReply = "")
        : std::runtime_error(message), curlCode_(curlCode), serverReply_(std::move(serverReply))
    {
    }

    // libcurl's CURLcode; 0 when the failure did not come from libcurl (no file, not connected).
    int CurlCode() const { return curlCode_; }
    // The server's last reply line, e.g. "530 Authentication failed."; empty when it said nothing.
    const std::string& ServerReply() const { return serverReply_; }

private:
    int curlCode_;
    std::string serverReply_;
};

// Limits that keep a dead or silent server from holding the window for ever. An upload has no overall
// limit: a large archive on a slow line may take long, as long as it moves.
struct FtpTimeouts {
    long connectSeconds = 20;   // connection and login (servers delay the answer to a wrong password)
    long responseSeconds = 30;  // each reply of the server, the greeting included
    long acceptSeconds = 15;    // active mode: the server's data connection to us
    long lowSpeedBytes = 1;     // an operation slower than this many bytes per second ...
    long lowSpeedSeconds = 30;  // ... for this long is given up, a wait for a reply included
    long workIntervalMs = 100;  // OnWork comes at least this often during a transfer, moving or not
};

class FtpClient {
public:
    FtpClient();
    ~FtpClient();
    FtpClient(const FtpClient&) = delete;
    FtpClient& operator=(const FtpClient&) = delete;

    // The settings below take effect at the next Connect.
    void SetHost(const std::string& host) { host_ = host; }
    const std::string& Host() const { return host_; }
    void SetPort(int port) { port_ = port; }
    int Port() const { return port_; }
    void SetUsername(const std::string& user) { user_ = user; }
    const std::string& Username() const { return user_; }
    void SetPassword(const std::string& password) { password_ = password; }
    void SetPassive(bool passive) { passive_ = passive; }
    // Binary (image) transfer type; off sends the file as ASCII text.
    void SetBinary(bool binary) { binary_ = binary; }
    bool Binary() const { return binary_; }
    void SetTimeouts(const FtpTimeouts& timeouts) { timeouts_ = timeouts; }
    const FtpTimeouts& Timeouts() const { return timeouts_; }

    // Work events of Put: the file's size when the transfer starts; the bytes sent so far, at least every
    // workIntervalMs even when nothing moves (the window lets its messages run there); the end, after a
    // started transfer whether it succeeded or not.
    std::function<void(std::int64_t total)> OnWorkBegin;
    std::function<void(std::int64_t done)> OnWork;
    std::function<void()> OnWorkEnd;
    // Asked while an operation runs, at least every workIntervalMs and once a second inside curl's
    // own waits; true gives it up (CURLE_ABORTED_BY_CALLBACK) and drops the connection without
    // waiting for the server's goodbye.
    std::function<bool()> StopRequested;

    // Connects to Host:Port and logs in with the account. The connection is kept for Put until Quit.
    void Connect();
    // Stores the local file under the remote name (relative to the login folder; "/" separates folders),
    // replacing a file of that name on the server. Needs Connect first.
    void Put(const std::string& localFile, const std::string& remoteName);
    // Says goodbye and drops the connection. Never fails; harmless when not connected.
    void Quit();
    bool Connected() const { return connected_; }
    // An operation is running: the caller is inside one of its work events.
    bool Busy() const { return busy_; }

private:
    struct Handles;
    void Perform(const std::string& path, bool transfer);
    void ReportWork(std::int64_t done);
    [[noreturn]] void Fail(int code, const std::string& detail);

    std::string host_;
    int port_ = 21;
    std::string user_;
    std::string password_;
    bool passive_ = false;
    bool binary_ = true;
    FtpTimeouts timeouts_;

    std::unique_ptr<Handles> handles_;
    bool connected_ = false;
    bool busy_ = false;
    std::string lastReply_;
    std::int64_t lastWork_ = -1;
    std::int64_t lastWorkTime_ = 0;
};
