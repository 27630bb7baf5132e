// Reads a fuzzed INI file through every profile function, then writes one entry into it.
#include "platform/win/profile.h"

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // One file for the whole run, removed when the run ends.
    static char name[] = "/tmp/profile-fuzz.XXXXXX";
    static const std::string file = [] {
        close(mkstemp(name));
        std::atexit([] { std::remove(name); });
        return std::string(name);
    }();
    FILE* f = std::fopen(file.c_str(), "wb");
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    char small[16], big[4096];
    win::GetPrivateProfileSectionNames(small, sizeof small, file);
    win::GetPrivateProfileSectionNames(big, sizeof big, file);
    for (const char* p = big; *p; p += std::char_traits<char>::length(p) + 1) {
        std::string section = p;
        win::GetPrivateProfileSection(section.c_str(), small, sizeof small, file);
        win::GetPrivateProfileString(section.c_str(), nullptr, "", small, sizeof small, file);
        win::GetPrivateProfileString(section.c_str(), "k", "d", small, 1, file);
    }
    win::GetPrivateProfileString("S", "k", "default", small, sizeof small, file);
    win::WritePrivateProfileString("S", "k", "v", file);
    win::GetPrivateProfileString("S", "k", "", big, sizeof big, file);
    if (std::string(big) != "v")
        std::abort();
    return 0;
}
