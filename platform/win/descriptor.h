#pragma once
// A file descriptor closed with its scope. Closing keeps errno, so the cause of a failure survives the
// clean-up that follows it.
#include <unistd.h>

#include <cerrno>

namespace win {

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { Reset(-1); }

    int get() const { return fd_; }

    // Closes the one held and holds fd instead.
    void Reset(int fd)
    {
        if (fd_ >= 0) {
            const int error = errno;
            ::close(fd_);
            errno = error;
        }
        fd_ = fd;
    }

    // Gives the descriptor up to the caller, who closes it.
    int Release()
    {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

}  // namespace win
