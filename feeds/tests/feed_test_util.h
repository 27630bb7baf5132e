#pragma once
// Temporary folders and files for the feed tests.
#include <gtest/gtest.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <system_error>

#include "platform/win/date_time.h"

namespace feeds::test {

class TempDir {
public:
    TempDir()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/feeds-test.XXXXXX";
        if (!mkdtemp(pattern.data()))
            std::abort();
        path_ = pattern;
    }
    ~TempDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string Path(const std::string& name) const { return (path_ / name).string(); }

    // Writes the bytes to a file in the folder and returns its path.
    std::string Write(const std::string& name, const std::string& bytes) const
    {
        const std::string file = Path(name);
        std::ofstream out(file, std::ios::binary);
        out << bytes;
        return file;
    }

private:
    std::filesystem::path path_;
};

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A fixture file of the tests/fixtures folder.
inline std::string Fixture(const std::string& name)
{
    return TRAZO_TEST_SOURCE_DIR "/fixtures/" + name;
}

inline TDateTime At(unsigned y, unsigned mo, unsigned d, unsigned h = 0, unsigned mi = 0, unsigned s = 0)
{
    return ComposeDateTime(EncodeDate(y, mo, d), EncodeTime(h, mi, s, 0));
}

// The locales the date tests run under and the short names each gives, written out here rather than
// asked of the C library, so that a formatter that takes the wrong names is caught.
inline const std::map<std::string, DateNames>& LocaleNames()
{
    static const std::map<std::string, DateNames> names{
        {"C",
         {{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"},
          {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"}}},
        {"hu_HU.UTF-8",
         {{"v", "h", "k", "sze", "cs", "p", "szo"},
          {"jan", "febr", "márc", "ápr", "máj", "jún", "júl", "aug", "szept", "okt", "nov", "dec"}}},
        {"de_DE.UTF-8",
         {{"So", "Mo", "Di", "Mi", "Do", "Fr", "Sa"},
          {"Jan", "Feb", "Mär", "Apr", "Mai", "Jun", "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"}}},
    };
    return names;
}

// The process locale for one scope, "C" again at its end. A locale the machine lacks fails the test
// (./dev deps generates them): skipping it would leave the test checking nothing.
class ScopedLocale {
public:
    explicit ScopedLocale(const char* name)
    {
        if (!std::setlocale(LC_ALL, name))
            ADD_FAILURE() << "the locale " << name << " is missing; ./dev deps generates it";
    }
    ~ScopedLocale() { std::setlocale(LC_ALL, "C"); }
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;
};

}  // namespace feeds::test
