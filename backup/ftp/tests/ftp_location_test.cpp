/*
 * Checks ParseFtpLocation against tables of inputs. The first table covers a host alone, a host
 * with a folder, a host with a port, and both port and folder in either order, with 21 expected
 * whenever no port is written. The second table covers port texts that do not convert as a whole.
 * Each of these must raise EConvertError, and its message must quote exactly the text that was
 * taken as the port.
 */
#include "backup/ftp/ftp_location.h"

#include <gtest/gtest.h>

#include "platform/win/convert_error.h"

TEST(FtpLocation, HostPortAndFolderInEveryOrder)
{
    // One input and the host, port and folder it must split into. Leaving out the port means 21,
    // and leaving out the folder means an empty string.
    struct Case {
        const char* text;
        const char* host;
        int port;
        const char* folder;
    } cases[] = {
        {"ftp.example.hu", "ftp.example.hu", 21, ""},
        {"ftp.example.hu/mentes", "ftp.example.hu", 21, "mentes"},
        {"ftp.example.hu:2121", "ftp.example.hu", 2121, ""},
        {"ftp.example.hu/mentes:2121", "ftp.example.hu", 2121, "mentes"},
        {"ftp.example.hu:2121/mentes", "ftp.example.hu", 2121, "mentes"},
        {"ftp.example.hu/a/b", "ftp.example.hu", 21, "a/b"},
        {"ftp.example.hu/", "ftp.example.hu", 21, ""},
        {"ftp.example.hu: 2121", "ftp.example.hu", 2121, ""},  // the conversion skips leading blanks
        {"ftp.example.hu:$15", "ftp.example.hu", 21, ""},      // and reads "$" as hexadecimal
        {"", "", 21, ""},
    };
    for (const auto& c : cases) {
        // Names the failing input in the test output, so one bad row among many can be told apart.
        SCOPED_TRACE(c.text);
        FtpLocation location = ParseFtpLocation(c.text);
        EXPECT_EQ(location.host, c.host);
        EXPECT_EQ(location.port, c.port);
        EXPECT_EQ(location.folder, c.folder);
    }
}

// Trailing blanks, a leftover colon and a value too large for an int all fail here. A leading
// blank, by contrast, passes in the other test.
TEST(FtpLocation, PortThatIsNoWholeNumberIsAConversionError)
{
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"ftp.example.hu:abc", "'abc' is not a valid integer value"},
        {"ftp.example.hu:", "'' is not a valid integer value"},
        {"ftp.example.hu:21x", "'21x' is not a valid integer value"},
        {"ftp.example.hu:2121 ", "'2121 ' is not a valid integer value"},
        {"ftp.example.hu:99999999999", "'99999999999' is not a valid integer value"},
        // only the first colon separates: the rest, folder and all, must be the number
        {"ftp.example.hu/mentes:21/x", "'21/x' is not a valid integer value"},
        {"ftp.example.hu:21:22", "'21:22' is not a valid integer value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Reaching the next line means the parse returned normally, which counts as a failure. Any
        // exception other than EConvertError is left to reach gtest.
        try {
            ParseFtpLocation(c.text);
            ADD_FAILURE() << "no conversion error";
        } catch (const EConvertError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}
