#pragma once
// The news reader's small services: the online test, the registry reads and writes with defaults,
// the download of an address into a temporary file and the feed links of a list page.
#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "feeds/xml_document.h"
#include "platform/win/registry.h"

struct ifaddrs;

namespace hirvo {

// The news reader's key under the current user's registry.
inline constexpr const char* kRegistryKey = "\\software\\hirvo";

// The registry's UpdateMode: how often a scheduled start refreshes. The values are stored.
enum UpdateMode : int { umAtEveryStart = 0, umDaily = 1, umWeekly = 2, umMonthly = 3, umNever = 4 };

// True when an interface other than loopback is up and has an address.
bool IsConnected();
// The same decision over a list as getifaddrs gives it.
bool HasConnectedInterface(const ifaddrs* list);

// The stored value, or the default when it cannot be read (missing, wrong type or size, key closed).
int ReadRegInteger(const win::Registry& registry, const std::string& name, int defaultValue);
double ReadRegFloat(const win::Registry& registry, const std::string& name, double defaultValue);
// Errors pass to the caller.
void WriteRegInteger(win::Registry& registry, const std::string& name, int value);
void WriteRegFloat(win::Registry& registry, const std::string& name, double value);

inline constexpr const char* kTempFileError = "Nem sikerült a ideiglenes fájl létrehozása.";
// The error texts of a download that is too large and of a file: address named by a web page.
std::string TooLargeError(const std::string& url);
std::string LocalFileRefusedError(const std::string& url);

// The text shown when neither the settings file's Url nor the installation gives the list page.
std::string NoListPageAddressError(const std::string& settingsFile);

// Whether a download may read a file: address. Only a list page that was itself read from a file
// may name local files; a web page may not reach into this machine's files.
enum class LocalFiles { Allowed, Refused };

// A download larger than this ends with an error: the feed loader reads no larger file either.
inline constexpr std::size_t kMaxDownloadSize = feeds::XmlDocument::MaxDocumentSize;

// Whether the address is a file: address (scheme compared without regard to case).
bool IsFileUrl(const std::string& url);

// Asked while a download runs, about once a second also while nothing comes (in connect, or from a
// server that took the request and does not answer); true breaks the download off, which then fails.
// Once true it stays true, so a caller asks it again to tell a broken-off download from a failed one.
using StopRequest = std::function<bool()>;

// Downloads an http, https or (when allowed) file address into a new file "rss*.tmp" of the
// temporary folder, at most kMaxDownloadSize bytes. True with the file's name; false with the error
// text, and no file left behind.
bool DownloadToTempFile(const std::string& url, std::string& fileName, std::string& errorText,
                        LocalFiles localFiles = LocalFiles::Allowed, const StopRequest& stopRequested = nullptr);

// The feed addresses that a downloaded list page announces, one per line at most, in page order;
// an address starting with "/" gets baseUrl in front. errorText is left empty and the result is
// always true; a page file that cannot be read raises std::system_error.
// A downloaded file is removed once it has been read, also when reading it fails.
class TempFile {
public:
    explicit TempFile(std::string name) : name_(std::move(name)) {}
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

private:
    std::string name_;
};

bool ExtractFeedLinks(const std::string& baseUrl, const std::string& fileName, std::vector<std::string>& links,
                      std::string& errorText);

}  // namespace hirvo
