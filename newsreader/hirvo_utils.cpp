/*
 * Implements the reader's small services over POSIX and libcurl. The online test walks the
 * getifaddrs list, and the registry reads turn any exception into the given default.
 * DownloadToTempFile checks the scheme rule, creates the file with mkstemps and hands a
 * DownloadTarget to Download. Download's write callback caps the byte count and its progress
 * callback polls the stop request; on any failure the file is removed. ExtractFeedLinks then scans
 * the saved page line by line for RSS link tags, and TempFile removes the file when it leaves
 * scope.
 */
#include "newsreader/hirvo_utils.h"

#include "platform/net/curl_init.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <system_error>

#include <curl/curl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/win/atomic_file.h"
#include "platform/win/paths.h"
#include "platform/win/text.h"

namespace hirvo {

bool HasConnectedInterface(const ifaddrs* list)
{
    for (const ifaddrs* i = list; i; i = i->ifa_next) {
        // Skips loopback interfaces, interfaces that are down and entries with a null address,
        // which getifaddrs may list. One IPv4 or IPv6 address on any other interface is enough.
        if ((i->ifa_flags & IFF_LOOPBACK) || !(i->ifa_flags & IFF_UP) || !i->ifa_addr)
            continue;
        if (i->ifa_addr->sa_family == AF_INET || i->ifa_addr->sa_family == AF_INET6)
            return true;
    }
    return false;
}

bool IsConnected()
{
    ifaddrs* list = nullptr;
    // A failing getifaddrs counts as offline; the list is freed only when it was obtained.
    if (::getifaddrs(&list) != 0)
        return false;
    bool connected = HasConnectedInterface(list);
    ::freeifaddrs(list);
    return connected;
}

int ReadRegInteger(const win::Registry& registry, const std::string& name, int defaultValue)
{
    // Any exception of any kind gives the default, so a missing value and an unreadable one look
    // the same to the caller.
    try {
        return registry.ReadInteger(name);
    } catch (...) {
        return defaultValue;
    }
}

double ReadRegFloat(const win::Registry& registry, const std::string& name, double defaultValue)
{
    try {
        return registry.ReadFloat(name);
    } catch (...) {
        return defaultValue;
    }
}

void WriteRegInteger(win::Registry& registry, const std::string& name, int value)
{
    registry.WriteInteger(name, value);
}

void WriteRegFloat(win::Registry& registry, const std::string& name, double value)
{
    registry.WriteFloat(name, value);
}

namespace {

// A server that accepts the connection but stops sending for this long ends the download.
constexpr long kConnectTimeoutSeconds = 30;
// Paired below with a low-speed limit of 1, so curl aborts when less than one byte per second
// arrives for this many seconds in a row.
constexpr long kStallSeconds = 60;

// Where a download goes and how much of it has come.
struct DownloadTarget {
    // Borrowed stream: DownloadToTempFile opens it and closes it, and Download only writes to it.
    FILE* file;
    // Bytes accepted so far; the check in WriteToFile keeps this at or below kMaxDownloadSize.
    std::size_t written = 0;
    // Set by the write callback or by curl's announced-size check, so the caller can choose the
    // size error text.
    bool tooLarge = false;
};

// curl write callback: returning fewer bytes than offered makes curl abort with a write error.
// Subtracting written from the cap cannot underflow, because written never passes the cap. For
// example, with 100 bytes left, a 200-byte chunk is refused whole and nothing of it is written.
size_t WriteToFile(char* data, size_t size, size_t count, void* target)
{
    auto* out = static_cast<DownloadTarget*>(target);
    const size_t bytes = size * count;
    // A source without end (file:///dev/zero) or a server that sends without measure stops here.
    if (bytes > kMaxDownloadSize - out->written) {
        out->tooLarge = true;
        return 0;
    }
    out->written += bytes;
    // A short fwrite, for example on a full disk, also returns less than bytes, and curl treats
    // that as a failure too.
    return std::fwrite(data, 1, bytes, out->file);
}

// Progress callback: the pointer is the caller's StopRequest, which must outlive
// curl_easy_perform. A non-zero return aborts the transfer.
int CheckStop(void* stopRequested, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const auto& stop = *static_cast<const StopRequest*>(stopRequested);
    return stop() ? 1 : 0;
}

// Runs one blocking transfer into out with a handle made and cleaned up in this call; true only
// when curl reports success.
bool Download(const std::string& url, DownloadTarget& out, LocalFiles localFiles, const StopRequest& stopRequested)
{
    CURL* curl = curl_easy_init();
    if (!curl)
        return false;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // file: is offered only when local files are allowed, so curl itself also refuses the scheme
    // otherwise.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, localFiles == LocalFiles::Allowed ? "http,https,file" : "http,https");
    // A web page may redirect to another web page, never into the local file system.
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    // With FAILONERROR, an HTTP status of 400 or above fails the transfer instead of saving the
    // error page as a feed.
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    // NOSIGNAL keeps curl from using signals for its timeouts.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
    // A server that announces a larger body is refused before it sends it.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxDownloadSize));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteToFile);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &out);
    // The callback is installed only for a non-empty request, because CheckStop calls it without
    // checking.
    if (stopRequested) {
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, CheckStop);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &stopRequested);
    }
    CURLcode code = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    // A body larger than MAXFILESIZE is reported as this code, so it gets the same size error as
    // the callback's refusal.
    if (code == CURLE_FILESIZE_EXCEEDED)
        out.tooLarge = true;
    return code == CURLE_OK;
}

}  // namespace

bool IsFileUrl(const std::string& url)
{
    return win::StartsWithAscii(url, "file:");
}

std::string NoListPageAddressError(const std::string& settingsFile)
{
    return "Nincs beállítva a hírcsatorna-lista címe. Adja meg a " + settingsFile +
           " fájl [Settings] szakaszának Url kulcsában.";
}

std::string TooLargeError(const std::string& url)
{
    // The limit is shown in whole MiB, rounded down by integer division.
    return "A letöltés nagyobb " + std::to_string(kMaxDownloadSize / (1024 * 1024)) +
           " MiB-nál, ezért félbeszakadt: " + url;
}

std::string LocalFileRefusedError(const std::string& url)
{
    return "Helyi fájlt csak helyi fájlból olvasott hírcsatorna-lista nevezhet meg: " + url;
}

bool DownloadToTempFile(const std::string& url, std::string& fileName, std::string& errorText, LocalFiles localFiles,
                        const StopRequest& stopRequested)
{
    fileName.clear();
    errorText.clear();
    // The scheme rule is checked before anything is created, so a refused address leaves no file.
    if (localFiles == LocalFiles::Refused && IsFileUrl(url)) {
        errorText = LocalFileRefusedError(url);
        return false;
    }
    std::string curlError;
    // A failure of curl's set-up is reported with its own text in parentheses.
    if (!net::InitCurl(&curlError)) {
        errorText = "Error downloading URL: " + url + " (" + curlError + ")";
        return false;
    }
    // mkstemps replaces the six X's, keeps the 4-character ".tmp" suffix and creates the file
    // exclusively, so two downloads never share a name.
    std::string path = win::JoinPath(win::TempFolder(), "rssXXXXXX.tmp");
    int fd = ::mkstemps(path.data(), 4);
    if (fd < 0) {
        errorText = kTempFileError;
        return false;
    }
    FILE* out = ::fdopen(fd, "wb");
    // If fdopen fails, the descriptor and the file that was already created are released by hand.
    if (!out) {
        ::close(fd);
        ::unlink(path.c_str());
        errorText = kTempFileError;
        return false;
    }
    DownloadTarget target{out};
    bool ok = Download(url, target, localFiles, stopRequested);
    // fclose is called before the && so short-circuiting never skips it. A failed close, which can
    // lose buffered data, also fails the download.
    ok = std::fclose(out) == 0 && ok;
    if (!ok) {
        ::unlink(path.c_str());
        // tooLarge picks the text. Any other failure, including a stop, gets the generic text
        // without curl's reason.
        if (target.tooLarge)
            errorText = TooLargeError(url);
        else
            errorText = "Error downloading URL: " + url;
        return false;
    }
    fileName = path;
    return true;
}

// The result of unlink is ignored, so a file that is already gone causes no error.
TempFile::~TempFile()
{
    ::unlink(name_.c_str());
}

// Each line is examined on its own, so a tag split across lines yields no link.
bool ExtractFeedLinks(const std::string& baseUrl, const std::string& fileName, std::vector<std::string>& links,
                      std::string& errorText)
{
    static const std::string kLink = "<link";
    static const std::string kType = "type=\"application/rss+xml\"";
    static const std::string kHref = "href=\"";

    links.clear();
    errorText.clear();
    // The page is a download of ours, so it is never larger than a download may be.
    errno = 0;
    // errno was cleared just before, so a read failure that sets none is reported as EIO rather
    // than as a stale code.
    const std::optional<std::string> page = win::ReadRegularFile(fileName, kMaxDownloadSize);
    if (!page)
        throw std::system_error(errno != 0 ? errno : EIO, std::generic_category(), fileName);
    // Splits on \n and strips one trailing \r, so both line-end styles work. A final line without
    // \n still counts, and next then passes the end and stops the loop.
    for (std::size_t next = 0; next < page->size();) {
        std::size_t lf = page->find('\n', next);
        if (lf == std::string::npos)
            lf = page->size();
        std::string_view line(page->data() + next, lf - next);
        next = lf + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // The tag start and the exact double-quoted type attribute must both be on the line. The
        // first href=" on that line is the one used.
        if (line.find(kLink) == std::string::npos || line.find(kType) == std::string::npos)
            continue;
        size_t start = line.find(kHref);
        if (start == std::string::npos)
            continue;
        start += kHref.size();
        // A value without its closing quote on this line is not taken.
        size_t end = line.find('"', start);
        // An empty value is skipped as well.
        if (end == std::string::npos || end == start)
            continue;
        const std::string value(line.substr(start, end - start));
        // Only a root-relative value is joined to baseUrl; e.g. base "B" and "/a.xml" give
        // "B/a.xml". Any other value is kept as it stands.
        links.push_back(value.front() == '/' ? baseUrl + value : value);
    }
    return true;
}

}  // namespace hirvo
