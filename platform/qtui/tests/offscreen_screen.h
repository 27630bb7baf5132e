#pragma once
// Tests that lay windows out offscreen on one screen of a given size, as the smallest the programs are made for.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

// Sets QT_QPA_PLATFORM to the offscreen platform with one screen of width x height; call it before the
// application object is made. Qt takes the platform's options as Latin-1, so the screen's description
// may not lie under a path with other characters (a TMPDIR with accents): it is a file in memory, named
// by its descriptor. The descriptor stays open for the process's life and passes to its children, so a
// program that a test starts with the same setting finds the same screen. False when it cannot be made.
inline bool UseOffscreenScreen(int width, int height)
{
    const int fd = ::memfd_create("offscreen-screen.json", 0);
    if (fd < 0)
        return false;
    const std::string json = R"({"screens": [{"name": "screen", "x": 0, "y": 0, "width": )" + std::to_string(width) +
                             R"(, "height": )" + std::to_string(height) +
                             R"(, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";
    if (::write(fd, json.data(), json.size()) != static_cast<ssize_t>(json.size())) {
        ::close(fd);
        return false;
    }
    const std::string platform = "offscreen:configfile=/proc/self/fd/" + std::to_string(fd);
    return ::setenv("QT_QPA_PLATFORM", platform.c_str(), 1) == 0;
}
