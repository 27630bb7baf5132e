#include "backup/ftp/ftp_client.h"

#include "platform/net/curl_init.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace {

std::int64_t NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// For FTP libcurl hands every reply line of the server to the header callback; the last one tells
// why an operation failed. Lines curl makes up itself for a query ("Content-Length: ...") have no
// reply code.
size_t KeepReply(char* data, size_t size, size_t count, void* userData)
{
    size_t length = size * count;
    std::string line(data, length);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    const auto digit = [&](size_t i) { return i < line.size() && line[i] >= '0' && line[i] <= '9'; };
    if (digit(0) && digit(1) && digit(2))
        *static_cast<std::string*>(userData) = std::move(line);
    return length;
}

size_t Discard(char*, size_t size, size_t count, void*)
{
    return size * count;
}

// curl asks this also from inside its own waits, such as the one for the reply after the data (at
// least once a second, and at once when a signal interrupts it).
int CheckStop(void* client, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const auto* self = static_cast<const FtpClient*>(client);
    return self->StopRequested && self->StopRequested() ? 1 : 0;
}

// Each folder and the file name are encoded on their own, so "#", "?" or "%" in a name stay part of
// it. Empty segments are kept: a remote name starting with "/" still means the server's root.
std::string UrlPath(CURL* easy, const std::string& remoteName)
{
    std::string path = "/";
    size_t start = 0;
    for (;;) {
        size_t slash = remoteName.find('/', start);
        std::string segment = remoteName.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        char* encoded = curl_easy_escape(easy, segment.data(), static_cast<int>(segment.size()));
        if (!encoded)
            throw EFtpError(curl_easy_strerror(CURLE_OUT_OF_MEMORY), CURLE_OUT_OF_MEMORY);
        path += encoded;
        curl_free(encoded);
        if (slash == std::string::npos)
            return path;
        path += '/';
        start = slash + 1;
    }
}

}  // namespace

struct FtpClient::Handles {
    CURLM* multi = nullptr;
    CURL* easy = nullptr;
    bool added = false;
    char error[CURL_ERROR_SIZE] = {};
    // The control connection that the multi handle keeps after a finished step; none when curl closed it.
    curl_socket_t control = CURL_SOCKET_BAD;
    int fd = -1;
    int readErrno = 0;

    Handles()
    {
        std::string error;
        if (!net::InitCurl(&error))
            throw EFtpError("libcurl cannot be initialised: " + error, CURLE_FAILED_INIT);
        multi = curl_multi_init();
        easy = curl_easy_init();
        if (!multi || !easy) {
            Release();
            throw EFtpError(curl_easy_strerror(CURLE_OUT_OF_MEMORY), CURLE_OUT_OF_MEMORY);
        }
    }
    ~Handles() { Release(); }

    // The connection lives in the multi handle's cache: cleaning that up sends QUIT.
    void Release()
    {
        if (added)
            curl_multi_remove_handle(multi, easy);
        added = false;
        if (easy)
            curl_easy_cleanup(easy);
        if (multi)
            curl_multi_cleanup(multi);
        easy = nullptr;
        multi = nullptr;
    }

    static size_t ReadFile(char* buffer, size_t size, size_t count, void* userData)
    {
        auto* self = static_cast<Handles*>(userData);
        for (;;) {
            ssize_t n = ::read(self->fd, buffer, size * count);
            if (n >= 0)
                return static_cast<size_t>(n);
            if (errno != EINTR) {
                self->readErrno = errno;
                return CURL_READFUNC_ABORT;
            }
        }
    }
};

namespace {

// Marks the client busy for one operation: a window that lets its messages run inside a work event
// could otherwise start a second operation on the same libcurl handles.
class BusyGuard {
public:
    explicit BusyGuard(bool& busy) : busy_(busy)
    {
        if (busy_)
            throw EFtpError("Another FTP operation is in progress.");
        busy_ = true;
    }
    ~BusyGuard() { busy_ = false; }
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;

private:
    bool& busy_;
};

class FileCloser {
public:
    explicit FileCloser(int& fd) : fd_(fd) {}
    ~FileCloser()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }
    FileCloser(const FileCloser&) = delete;
    FileCloser& operator=(const FileCloser&) = delete;

private:
    int& fd_;
};

}  // namespace

FtpClient::FtpClient() = default;

FtpClient::~FtpClient() = default;

void FtpClient::Fail(int code, const std::string& detail)
{
    std::string message = curl_easy_strerror(static_cast<CURLcode>(code));
    if (!detail.empty() && detail != message)
        message += ": " + detail;
    if (!lastReply_.empty())
        message += " (last reply: " + lastReply_ + ")";
    throw EFtpError(message, code, lastReply_);
}

void FtpClient::Connect()
{
    BusyGuard busy(busy_);
    if (connected_)
        throw EFtpError("Already connected.");
    if (port_ < 1 || port_ > 65535)
        throw EFtpError("Invalid port number: " + std::to_string(port_), CURLE_URL_MALFORMAT);

    handles_ = std::make_unique<Handles>();
    CURL* easy = handles_->easy;
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, handles_->error);
    curl_easy_setopt(easy, CURLOPT_USERNAME, user_.c_str());
    curl_easy_setopt(easy, CURLOPT_PASSWORD, password_.c_str());
    // Passive: EPSV, then PASV. Active: PORT/EPRT on the address of the control connection.
    curl_easy_setopt(easy, CURLOPT_FTPPORT, passive_ ? nullptr : "-");
    curl_easy_setopt(easy, CURLOPT_TRANSFERTEXT, binary_ ? 0L : 1L);
    // "STOR folder/name" as one command, without walking the folders with CWD.
    curl_easy_setopt(easy, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, timeouts_.connectSeconds);
    curl_easy_setopt(easy, CURLOPT_SERVER_RESPONSE_TIMEOUT, timeouts_.responseSeconds);
    curl_easy_setopt(easy, CURLOPT_ACCEPTTIMEOUT_MS, timeouts_.acceptSeconds * 1000);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, timeouts_.lowSpeedBytes);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, timeouts_.lowSpeedSeconds);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, KeepReply);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &lastReply_);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, Discard);
    curl_easy_setopt(easy, CURLOPT_READFUNCTION, Handles::ReadFile);
    curl_easy_setopt(easy, CURLOPT_READDATA, handles_.get());
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, CheckStop);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);

    try {
        // No file and no body: connect, log in and stop; the logged-in connection stays cached.
        Perform("/", false);
    } catch (...) {
        handles_.reset();
        throw;
    }
    connected_ = true;
}

void FtpClient::Put(const std::string& localFile, const std::string& remoteName)
{
    BusyGuard busy(busy_);
    if (!connected_ || !handles_)
        throw EFtpError("Not connected.");

    int& fd = handles_->fd;
    FileCloser closer(fd);
    fd = ::open(localFile.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0)
        throw EFtpError("Cannot open file \"" + localFile + "\". " + std::strerror(errno));
    std::int64_t size = info.st_size;
    handles_->readErrno = 0;

    CURL* easy = handles_->easy;
    curl_easy_setopt(easy, CURLOPT_NOBODY, 0L);
    curl_easy_setopt(easy, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(easy, CURLOPT_APPEND, 0L);
    curl_easy_setopt(easy, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(size));

    lastWork_ = -1;
    if (OnWorkBegin)
        OnWorkBegin(size);
    try {
        const std::string path = UrlPath(easy, remoteName);
        Perform(path, true);
        // A server that lost part of the data can still answer 226; its own size of the file tells.
        // In ASCII mode the sizes may differ by line ends, and a server without SIZE gives none.
        if (binary_) {
            curl_off_t stored = -1;
            try {
                Perform(path, false);
                curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &stored);
            } catch (const EFtpError&) {
                // The server has taken the whole file by its own word (226); only a size it names can
                // tell of lost data. curl takes most refusals of SIZE, a transient 4xx too, for a server
                // without SIZE, and so does this: a 550 (an account that may store but not list), a 421
                // (curl calls it a timeout), a control connection the server closed.
            }
            if (stored >= 0 && stored != size)
                throw EFtpError("The server holds " + std::to_string(stored) + " bytes of the " + std::to_string(size) +
                                " sent.");
        }
    } catch (...) {
        if (OnWorkEnd)
            OnWorkEnd();
        throw;
    }
    if (OnWorkEnd)
        OnWorkEnd();
}

void FtpClient::Quit()
{
    // Inside a work event of a running operation the handles belong to that operation.
    if (busy_)
        return;
    // The program is to end: the QUIT that the clean-up sends must not wait for a slow server's answer.
    if (handles_ && handles_->control != CURL_SOCKET_BAD && StopRequested && StopRequested())
        ::shutdown(handles_->control, SHUT_RDWR);
    handles_.reset();
    connected_ = false;
}

void FtpClient::ReportWork(std::int64_t done)
{
    std::int64_t now = NowMs();
    if (done == lastWork_ && now - lastWorkTime_ < timeouts_.workIntervalMs)
        return;
    lastWork_ = done;
    lastWorkTime_ = now;
    if (OnWork)
        OnWork(done);
}

void FtpClient::Perform(const std::string& path, bool transfer)
{
    Handles& h = *handles_;
    lastReply_.clear();
    h.error[0] = '\0';

    // The URL is assembled part by part, so nothing typed as host or name can turn into another part.
    CURLU* url = curl_url();
    if (!url)
        Fail(CURLE_OUT_OF_MEMORY, "");
    std::string port = std::to_string(port_);
    char* full = nullptr;
    CURLUcode urc = curl_url_set(url, CURLUPART_SCHEME, "ftp", 0);
    if (urc == CURLUE_OK)
        urc = curl_url_set(url, CURLUPART_HOST, host_.c_str(), 0);
    if (urc == CURLUE_OK)
        urc = curl_url_set(url, CURLUPART_PORT, port.c_str(), 0);
    if (urc == CURLUE_OK)
        urc = curl_url_set(url, CURLUPART_PATH, path.c_str(), 0);
    if (urc == CURLUE_OK)
        urc = curl_url_get(url, CURLUPART_URL, &full, 0);
    curl_url_cleanup(url);
    if (urc != CURLUE_OK)
        Fail(CURLE_URL_MALFORMAT, std::string(curl_url_strerror(urc)) + " \"" + host_ + "\"");
    curl_easy_setopt(h.easy, CURLOPT_URL, full);
    curl_free(full);
    if (!transfer) {
        curl_easy_setopt(h.easy, CURLOPT_UPLOAD, 0L);
        curl_easy_setopt(h.easy, CURLOPT_NOBODY, 1L);
    }

    h.control = CURL_SOCKET_BAD;
    CURLMcode mc = curl_multi_add_handle(h.multi, h.easy);
    if (mc != CURLM_OK)
        Fail(CURLE_FAILED_INIT, curl_multi_strerror(mc));
    h.added = true;
    struct Detach {
        Handles& h;
        ~Detach()
        {
            if (h.added)
                curl_multi_remove_handle(h.multi, h.easy);
            h.added = false;
        }
    } detach{h};

    // Our own loop instead of curl_easy_perform: it wakes at least every work interval, so the work
    // event keeps coming while a stalled server lets no byte through.
    // curl keeps only the first error text of a transfer. A text that was there while the transfer
    // still went on (in active mode curl 7.88 writes one while it sets up PORT) did not end it.
    bool errorTextStale = false;
    int running = 0;
    for (;;) {
        mc = curl_multi_perform(h.multi, &running);
        if (mc != CURLM_OK || running == 0)
            break;
        // Between curl's steps: taken out of the multi handle unfinished (Detach), the transfer's
        // connection is closed as a dead one, with no QUIT that a stalled server would leave unanswered.
        if (StopRequested && StopRequested())
            Fail(CURLE_ABORTED_BY_CALLBACK, "");
        errorTextStale = errorTextStale || h.error[0] != '\0';
        if (transfer) {
            curl_off_t sent = 0;
            curl_easy_getinfo(h.easy, CURLINFO_SIZE_UPLOAD_T, &sent);
            ReportWork(sent);
        }
        mc = curl_multi_poll(h.multi, nullptr, 0, static_cast<int>(timeouts_.workIntervalMs), nullptr);
        if (mc != CURLM_OK)
            break;
    }
    if (mc != CURLM_OK)
        Fail(CURLE_FAILED_INIT, curl_multi_strerror(mc));

    CURLcode result = CURLE_OK;
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(h.multi, &queued)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == h.easy)
            result = message->data.result;
    }
    // Only while the handle is in the multi handle can curl name the connection it keeps.
    if (curl_easy_getinfo(h.easy, CURLINFO_ACTIVESOCKET, &h.control) != CURLE_OK)
        h.control = CURL_SOCKET_BAD;
    if (result == CURLE_ABORTED_BY_CALLBACK && h.readErrno != 0)
        throw EFtpError(std::string("Cannot read the local file. ") + std::strerror(h.readErrno), result);
    // The error buffer only means something when the code is not 0, and only when it was written at the end.
    if (result != CURLE_OK)
        Fail(result, errorTextStale ? "" : h.error);
    if (transfer) {
        curl_off_t sent = 0;
        curl_easy_getinfo(h.easy, CURLINFO_SIZE_UPLOAD_T, &sent);
        ReportWork(sent);
    }
}
