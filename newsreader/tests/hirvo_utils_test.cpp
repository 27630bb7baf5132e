// The news reader's services: online test, registry defaults, download into a temporary file, and
// the feed links of a list page.
#include "newsreader/hirvo_utils.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include "newsreader/tests/hirvo_fixture.h"

using namespace hirvo;
using namespace hirvotest;

// The test builds a two-entry ifaddrs chain by hand. The head is an up loopback entry with an IPv4
// address, and the second entry is the case under test, so each expected result depends only on
// that second entry. The cases show that the result is true only for an entry that is up, is not
// loopback, and has an AF_INET or AF_INET6 address. A down interface, a null address or an
// AF_PACKET address gives false.
TEST(IsConnected, AnInterfaceOtherThanLoopbackThatIsUpWithAnAddress)
{
    // Only the family is set. The zeroed addresses still count as connected, so in these cases the
    // result turns on the family alone, not on the address bytes.
    sockaddr_in inet{};
    inet.sin_family = AF_INET;
    sockaddr_in6 inet6{};
    inet6.sin6_family = AF_INET6;
    sockaddr packet{};
    packet.sa_family = AF_PACKET;
    struct Case {
        const char* name;
        unsigned flags;
        sockaddr* address;
        bool connected;
    } cases[] = {
        {"lo", IFF_UP | IFF_LOOPBACK, reinterpret_cast<sockaddr*>(&inet), false},
        {"eth0", IFF_UP, reinterpret_cast<sockaddr*>(&inet), true},
        {"eth0", IFF_UP, reinterpret_cast<sockaddr*>(&inet6), true},
        {"eth0", 0, reinterpret_cast<sockaddr*>(&inet), false},
        {"eth0", IFF_UP, nullptr, false},
        {"eth0", IFF_UP, &packet, false},
    };
    for (const Case& c : cases) {
        // Both entries are rebuilt on every pass so that loopback.ifa_next points at this pass's
        // entry. The value-initialised entry leaves ifa_next null, which ends the chain after two
        // nodes.
        ifaddrs loopback{};
        // The const_cast is needed only because ifa_name is a non-const char*; the literal is only
        // read here.
        loopback.ifa_name = const_cast<char*>("lo");
        loopback.ifa_flags = IFF_UP | IFF_LOOPBACK;
        loopback.ifa_addr = reinterpret_cast<sockaddr*>(&inet);
        ifaddrs entry{};
        entry.ifa_name = const_cast<char*>(c.name);
        entry.ifa_flags = c.flags;
        entry.ifa_addr = c.address;
        loopback.ifa_next = &entry;
        // Several cases share the name eth0, so the streamed flags help identify which case
        // failed.
        EXPECT_EQ(HasConnectedInterface(&loopback), c.connected) << c.name << " flags " << c.flags;
    }
    // An empty list, given as a null head, has no interface and so gives false.
    EXPECT_FALSE(HasConnectedInterface(nullptr));
}

class RegistryValues : public HirvoFixture {};

// Values written directly through win::Registry and values written through the hirvo Write helpers
// must both read back through the Read helpers. A value of the other kind is treated like a
// missing one and gives the caller's default. The URL used as a value name shows that names may
// contain slashes, question marks and ampersands; feed seen times are stored under their URLs.
TEST_F(RegistryValues, ReadsGiveTheDefaultForMissingOrMistypedValues)
{
    win::Registry registry = Registry();
    registry.WriteInteger("int", 7);
    registry.WriteFloat("float", 45000.25);
    WriteRegInteger(registry, "written int", -3);
    WriteRegFloat(registry, "http://h/rss.xml?a=1&b=2", 1.5);

    EXPECT_EQ(ReadRegInteger(registry, "int", 0), 7);
    EXPECT_EQ(ReadRegInteger(registry, "written int", 0), -3);
    EXPECT_EQ(ReadRegInteger(registry, "missing", 42), 42);
    EXPECT_EQ(ReadRegInteger(registry, "float", 42), 42);  // binary, not a DWORD
    EXPECT_EQ(ReadRegFloat(registry, "float", 0), 45000.25);
    EXPECT_EQ(ReadRegFloat(registry, "http://h/rss.xml?a=1&b=2", 0), 1.5);
    EXPECT_EQ(ReadRegFloat(registry, "missing", -1), -1);
    // The reverse case of the check above: a float read only accepts a value of the float's own
    // kind, so the DWORD gives the default of -1.
    EXPECT_EQ(ReadRegFloat(registry, "int", -1), -1);  // a DWORD, not 8 bytes of data

    // A default-constructed Registry is not opened. Reads from it still return the default, while
    // a write throws, so a failed write does not pass silently.
    win::Registry closed;
    EXPECT_EQ(ReadRegInteger(closed, "int", 5), 5);
    EXPECT_ANY_THROW(WriteRegInteger(closed, "int", 1));
}

class Download : public HirvoFixture {};

TEST_F(Download, AWebPageOrALocalFileLandsInANewTemporaryFile)
{
    // The page mixes a CRLF, accented UTF-8 letters and the raw bytes 0x01 and 0xff. It checks
    // that the download copies bytes exactly, with no line-end or text conversion.
    const std::string page = "<html>\r\nárvíztűrő \x01\xff</html>";
    Serve("dir/page.html", page);
    // The same page is fetched over HTTP from the fixture server and as a file URL on the served
    // folder, and both routes must give the same file.
    for (const std::string& url : {Url("dir/page.html"), FileUrl(www + "/dir/page.html")}) {
        // Both outputs start as "old" to show that they are overwritten: on success errorText is
        // cleared and fileName names the new file.
        std::string fileName = "old", errorText = "old";
        ASSERT_TRUE(DownloadToTempFile(url, fileName, errorText)) << url;
        EXPECT_EQ(errorText, "");
        std::filesystem::path file(fileName);
        // The file must sit directly in the fixture's tmp folder, with a name starting with "rss"
        // and the extension .tmp.
        EXPECT_EQ(file.parent_path().string(), tmp);
        EXPECT_EQ(file.filename().string().substr(0, 3), "rss");
        EXPECT_EQ(file.extension().string(), ".tmp");
        EXPECT_EQ(ReadFile(fileName), page);
        // DownloadToTempFile leaves the file in place for the caller, so the caller must delete
        // it.
        std::filesystem::remove(file);
    }
}

TEST_F(Download, AFailedDownloadSaysWhichAddressAndLeavesNoFile)
{
    // The port comes from a server that is destroyed at the end of the block, so by the time of
    // the request nothing listens there any more.
    std::string closedPort;
    {
        HttpServer other(www, Path("other.log"));
        closedPort = "http://127.0.0.1:" + std::to_string(other.Port()) + "/index.html";
    }
    // Five kinds of failure are covered: an HTTP miss, a port with no listener, a missing local
    // file, the ftp scheme, and an empty URL. They all share one message naming the URL, and each
    // leaves fileName empty.
    for (const std::string& url : {Url("missing.xml"), closedPort, FileUrl(www + "/missing.xml"),
                                   std::string("ftp://127.0.0.1/x"), std::string()}) {
        std::string fileName = "old", errorText;
        EXPECT_FALSE(DownloadToTempFile(url, fileName, errorText)) << url;
        EXPECT_EQ(fileName, "");
        EXPECT_EQ(errorText, "Error downloading URL: " + url);
    }
    // A failure after the temporary file was created must delete it again; none of the five cases
    // may leave one.
    EXPECT_TRUE(TempFiles().empty());
}

TEST_F(Download, ADownloadLargerThanTheFeedLoaderTakesEndsWithItsErrorAndNoFile)
{
    // A sparse file one byte over the limit, served with its length; /dev/zero has no end at all.
    {
        // The temporary stream creates the empty file and is closed at the end of its statement.
        // resize_file then extends the file without writing any data.
        std::ofstream(www + "/huge.xml");
    }
    std::filesystem::resize_file(www + "/huge.xml", kMaxDownloadSize + 1);
    // Over HTTP the too-large length is served ahead of the body, while /dev/zero is read until
    // the limit is passed. Both must end with TooLargeError and delete the partial temporary file.
    for (const std::string& url : {Url("huge.xml"), std::string("file:///dev/zero")}) {
        std::string fileName = "old", errorText;
        EXPECT_FALSE(DownloadToTempFile(url, fileName, errorText)) << url;
        EXPECT_EQ(fileName, "");
        EXPECT_EQ(errorText, TooLargeError(url));
        EXPECT_TRUE(TempFiles().empty()) << url;
    }
    // The download limit equals the XML document limit, so no downloaded file is larger than what
    // the feed loader accepts.
    EXPECT_EQ(kMaxDownloadSize, feeds::XmlDocument::MaxDocumentSize);
}

// With LocalFiles::Refused every file URL fails with LocalFileRefusedError and creates no file.
// /dev/zero gets the refusal, not the size error, so the refusal comes before any reading.
TEST_F(Download, LocalFilesOnlyWhenAllowed)
{
    Serve("a.xml", "x");
    const std::string local = FileUrl(www + "/a.xml");
    // Replacing the "file" prefix with capitals shows that the scheme is compared without regard
    // to case.
    for (const std::string& url : {local, "FILE" + local.substr(4), std::string("file:///dev/zero")}) {
        std::string fileName = "old", errorText;
        EXPECT_FALSE(DownloadToTempFile(url, fileName, errorText, LocalFiles::Refused)) << url;
        EXPECT_EQ(fileName, "");
        EXPECT_EQ(errorText, LocalFileRefusedError(url));
    }
    EXPECT_TRUE(TempFiles().empty());
    std::string fileName, errorText;
    // The refusal affects only file URLs; an HTTP download still succeeds under
    // LocalFiles::Refused.
    ASSERT_TRUE(DownloadToTempFile(Url("a.xml"), fileName, errorText, LocalFiles::Refused));
    EXPECT_EQ(ReadFile(fileName), "x");
    std::filesystem::remove(fileName);
    EXPECT_FALSE(IsFileUrl(Url("a.xml")));
    // A scheme in mixed case counts as a file URL, while a string shorter than the scheme does
    // not.
    EXPECT_TRUE(IsFileUrl("File:/x"));
    EXPECT_FALSE(IsFileUrl("fil"));
}

TEST_F(Download, NoTemporaryFolderMeansNoTemporaryFile)
{
    // TMPDIR points at a folder that does not exist, so the temporary file cannot be created.
    const ScopedEnv noTmp("TMPDIR", Path("no such folder"));
    Serve("a.xml", "x");
    std::string fileName, errorText;
    EXPECT_FALSE(DownloadToTempFile(Url("a.xml"), fileName, errorText));
    // Unlike the download errors, this message does not name the URL.
    EXPECT_EQ(errorText, "Nem sikerült a ideiglenes fájl létrehozása.");
    // The temporary file is created before any request, so a failure to create it sends nothing to
    // the server.
    EXPECT_TRUE(server->Requests().empty());
}

class FeedLinks : public HirvoFixture {
protected:
    // The page is written to a file and passed to ExtractFeedLinks. links and errorText start as
    // "stale" so the test sees that both are replaced rather than appended to; the "nothing" case
    // expects an empty vector.
    std::vector<std::string> Extract(const std::string& base, const std::string& page)
    {
        WriteFile(Path("page.html"), page);
        std::vector<std::string> links = {"stale"};
        std::string errorText = "stale";
        EXPECT_TRUE(ExtractFeedLinks(base, Path("page.html"), links, errorText));
        EXPECT_EQ(errorText, "");
        return links;
    }
};

// The cases describe the matcher. It works line by line and needs a lowercase `<link` and a
// double-quoted type of application/rss+xml. It then takes the first double-quoted href anywhere
// on that line, even one belonging to another element, and finds at most one address per line. An
// href starting with a slash gets the base in front of it, other hrefs are kept as they are, an
// empty href is skipped, and duplicates are kept.
TEST_F(FeedLinks, OneAddressPerQualifyingLine)
{
    const std::string base = "http://h/news";
    using V = std::vector<std::string>;
    struct Case {
        const char* what;
        std::string page;
        V links;
    } cases[] = {
        {"relative to the base",
         R"(<link rel="alternate" type="application/rss+xml" href="/rss.xml" />)",
         {"http://h/news/rss.xml"}},
        {"absolute and relative without a slash, unchanged",
         "<link type=\"application/rss+xml\" href=\"http://x/f.xml\">\n"
         "<link href=\"f2.xml\" type=\"application/rss+xml\">",
         {"http://x/f.xml", "f2.xml"}},
        {"element in capitals", R"(<LINK rel="alternate" type="application/rss+xml" href="/rss.xml" />)", {}},
        {"type in single quotes", R"(<link rel="alternate" type='application/rss+xml' href="/rss.xml" />)", {}},
        {"href in single quotes", R"(<link rel="alternate" type="application/rss+xml" href='/rss.xml' />)", {}},
        {"not a link element", R"(<a type="application/rss+xml" href="/rss.xml">)", {}},
        {"the stylesheet's href comes first on the line",
         R"(<link rel="stylesheet" href="/s.css"><link rel="alternate" type="application/rss+xml" href="/rss.xml">)",
         {"http://h/news/s.css"}},
        {"two feed links on a line: the first",
         R"(<link type="application/rss+xml" href="/a.xml"><link type="application/rss+xml" href="/b.xml">)",
         {"http://h/news/a.xml"}},
        {"empty href",
         "<link type=\"application/rss+xml\" href=\"\">\n<link type=\"application/rss+xml\" href=\"/x\">",
         {"http://h/news/x"}},
        {"a missing closing quote reads nothing beyond its line",
         "<link type=\"application/rss+xml\" href=\"/a.xml\n\" title=\"t\">\n"
         "<link type=\"application/rss+xml\" href=\"/b.xml\">",
         {"http://h/news/b.xml"}},
        {"CRLF line ends",
         "<link type=\"application/rss+xml\" href=\"/a.xml\">\r\n<link type=\"application/rss+xml\" href=\"/b.xml\r\n",
         {"http://h/news/a.xml"}},
        {"the same address twice",
         "<link type=\"application/rss+xml\" href=\"/a\">\n<link type=\"application/rss+xml\" href=\"/a\">",
         {"http://h/news/a", "http://h/news/a"}},
        {"no final line feed", "x\n<link type=\"application/rss+xml\" href=\"/last\">", {"http://h/news/last"}},
        {"nothing", "", {}},
    };
    // In the CRLF case the second href has no closing quote before its line ends, so only the
    // first line yields an address.
    for (const Case& c : cases)
        EXPECT_EQ(Extract(base, c.page), c.links) << c.what;
}

// A page file that cannot be opened raises std::system_error instead of returning false.
TEST_F(FeedLinks, AnUnreadablePageRaises)
{
    std::vector<std::string> links;
    std::string errorText;
    EXPECT_THROW(ExtractFeedLinks("http://h", Path("missing.html"), links, errorText), std::system_error);
}
