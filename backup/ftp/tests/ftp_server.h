#pragma once
// A real FTP server for one test: pyftpdlib on 127.0.0.1, a free port, one temporary account, its
// debug log (every command and reply) in a file. Stopped and reaped when the object goes.
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/win/tests/temp_dir.h"

extern char** environ;

class FtpServer {
public:
    // Only catches a hang: python's start or a log line takes seconds on a busy machine.
    static constexpr auto kHang = std::chrono::minutes(5);

    // program: what python runs, pyftpdlib itself or a script that takes its options.
    FtpServer(const std::string& home, const std::string& logFile, const std::string& user, const std::string& password,
              const std::vector<std::string>& program = {"-m", "pyftpdlib"})
        : logFile_(logFile)
    {
        std::vector<std::string> args = {
            "/usr/bin/python3", "-D", "-i", "127.0.0.1", "-p", "0", "-w", "-d", home, "-u", user, "-P", password};
        args.insert(args.begin() + 1, program.begin(), program.end());
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        // Opened before the fork: the child may only make async-signal-safe calls.
        int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        int logFd = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        pid_ = ::fork();
        if (pid_ == 0) {
            // A test that is killed must not leave its server running.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(logFd, 2);
            ::execve(argv[0], argv.data(), environ);
            ::_exit(127);
        }
        ::close(null);
        ::close(logFd);
        if (pid_ < 0)
            throw std::runtime_error("cannot start the FTP server");

        static const std::regex started("starting FTP server on 127\\.0\\.0\\.1:([0-9]+)");
        auto deadline = std::chrono::steady_clock::now() + kHang;
        for (;;) {
            // The match points into the log text, so the port is read while that text lives.
            std::string log = Log();
            if (std::smatch match; std::regex_search(log, match, started)) {
                port_ = std::stoi(match[1]);
                break;
            }
            if (std::chrono::steady_clock::now() > deadline || ::waitpid(pid_, nullptr, WNOHANG) == pid_) {
                Stop();
                throw std::runtime_error("the FTP server did not start: " + log);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    ~FtpServer() { Stop(); }
    FtpServer(const FtpServer&) = delete;
    FtpServer& operator=(const FtpServer&) = delete;

    int Port() const { return port_; }
    void Signal(int signal) { ::kill(pid_, signal); }
    std::string Log() const { return TempDir::read(logFile_); }

    // The server logs a command when it has handled it, a moment after our client has moved on.
    bool WaitForLog(const std::string& text, size_t from = 0) const
    {
        auto deadline = std::chrono::steady_clock::now() + kHang;
        while (Log().find(text, from) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    void Stop()
    {
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    std::string logFile_;
    pid_t pid_ = -1;
    int port_ = 0;
};

// A socket on 127.0.0.1 that listens and never says a word: a server that takes connections (the kernel
// does, from its backlog, or the test with accept) and never greets.
class SilentListener {
public:
    SilentListener()
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(fd_, 4) != 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("no listening socket on 127.0.0.1");
        port_ = ntohs(address.sin_port);
    }
    ~SilentListener() { ::close(fd_); }
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;

    int Fd() const { return fd_; }
    int Port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};
