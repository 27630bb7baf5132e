#pragma once
// Fixture files, temporary folders and locales for the feed tests.
#include "platform/win/tests/temp_dir.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <map>
#include <string>

#include "platform/win/date_time.h"

namespace feeds::test {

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
