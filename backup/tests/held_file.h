#pragma once
// A file that another program is writing: a child process holds the file's writers' lock, taken
// the way every writer takes it, until the object goes.
#include "platform/win/atomic_file.h"

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

class HeldFile {
public:
    explicit HeldFile(const std::string& file)
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            // A test that is killed must not leave the lock held.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            ::close(fds[0]);
            const win::FileUpdate update(file);
            const char locked = update.Locked() ? 1 : 0;
            [[maybe_unused]] auto written = ::write(fds[1], &locked, 1);
            for (;;)
                ::pause();
        }
        ::close(fds[1]);
        pollfd ready = {fds[0], POLLIN, 0};
        char locked = 0;
        locked_ = pid_ > 0 && ::poll(&ready, 1, 30000) == 1 && ::read(fds[0], &locked, 1) == 1 && locked == 1;
        ::close(fds[0]);
    }
    ~HeldFile()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

    bool Locked() const { return locked_; }

private:
    pid_t pid_ = -1;
    bool locked_ = false;
};
