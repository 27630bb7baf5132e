#include "newsreader/hirvo_utils.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <system_error>

#include <curl/curl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/win/paths.h"

namespace hirvo {

bool HasConnectedInterface(const ifaddrs* list)
{
    for (const ifaddrs* i = list; i; i = i->ifa_next) {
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
    if (::getifaddrs(&list) != 0)
        return false;
    bool connected = HasConnectedInterface(list);
    ::freeifaddrs(list);
    return connected;
}

int ReadRegInteger(const win::Registry& registry, const std::string& name, int defaultValue)
{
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
constexpr long kStallSeconds = 60;

size_t WriteToFile(char* data, size_t size, size_t count, void* file)
{
    return std::fwrite(data, size, count, static_cast<FILE*>(file)) * size;
}

bool Download(const std::string& url, FILE* out)
{
    CURL* curl = curl_easy_init();
    if (!curl)
        return false;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https,file");
    // A web page may redirect to another web page, never into the local file system.
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteToFile);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, out);
    CURLcode code = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    return code == CURLE_OK;
}

}  // namespace

bool DownloadToTempFile(const std::string& url, std::string& fileName, std::string& errorText)
{
    fileName.clear();
    errorText.clear();
    std::string path = win::JoinPath(win::TempFolder(), "rssXXXXXX.tmp");
    int fd = ::mkstemps(path.data(), 4);
    if (fd < 0) {
        errorText = kTempFileError;
        return false;
    }
    FILE* out = ::fdopen(fd, "wb");
    if (!out) {
        ::close(fd);
        ::unlink(path.c_str());
        errorText = kTempFileError;
        return false;
    }
    bool ok = Download(url, out);
    ok = std::fclose(out) == 0 && ok;
    if (!ok) {
        ::unlink(path.c_str());
        errorText = "Error downloading URL: " + url;
        return false;
    }
    fileName = path;
    return true;
}

bool ExtractFeedLinks(const std::string& baseUrl, const std::string& fileName, std::vector<std::string>& links,
                      std::string& errorText)
{
    static const std::string kLink = "<link";
    static const std::string kType = "type=\"application/rss+xml\"";
    static const std::string kHref = "href=\"";

    links.clear();
    errorText.clear();
    std::ifstream page(fileName, std::ios::binary);
    if (!page)
        throw std::system_error(errno, std::generic_category(), fileName);
    std::string line;
    while (std::getline(page, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.find(kLink) == std::string::npos || line.find(kType) == std::string::npos)
            continue;
        size_t start = line.find(kHref);
        if (start == std::string::npos)
            continue;
        start += kHref.size();
        // A value without its closing quote on this line is not taken.
        size_t end = line.find('"', start);
        if (end == std::string::npos || end == start)
            continue;
        std::string value = line.substr(start, end - start);
        links.push_back(value.front() == '/' ? baseUrl + value : value);
    }
    if (page.bad())
        throw std::system_error(EIO, std::generic_category(), fileName);
    return true;
}

}  // namespace hirvo
