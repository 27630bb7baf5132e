#pragma once
// What the news reader's tests share: a private home, temporary folder and settings file per test,
// a web server on 127.0.0.1 serving a folder the test fills, and small feed and page builders.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QTimer>
#include <QUrl>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "feeds/rfc822_date_time.h"
#include "newsreader/main_form.h"
#include "platform/qtui/application.h"
#include "platform/win/date_time.h"
#include "platform/win/ini_file.h"
#include "platform/win/registry.h"
#include "platform/win/tests/scoped_env.h"
#include "platform/win/tests/temp_dir.h"

namespace hirvotest {

inline void WriteFile(const std::string& path, const std::string& content)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

// The file: address of a local file, encoded so that any path makes one (a blank in TMPDIR).
inline std::string FileUrl(const std::string& path)
{
    return QUrl::fromLocalFile(QString::fromStdString(path)).toString(QUrl::FullyEncoded).toStdString();
}

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Python's http.server on 127.0.0.1 and a port of the system's choice, serving `root`; its
// request log goes to `log`.
class HttpServer {
public:
    HttpServer(const std::string& root, const std::string& log) : log_(log)
    {
        int out[2];
        if (::pipe(out) != 0)
            throw std::runtime_error("pipe");
        pid_ = ::fork();
        if (pid_ == 0) {
            int err = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(out[1], 1);
            ::dup2(err, 2);
            ::close(out[0]);
            ::execl("/usr/bin/python3", "python3", "-u", "-m", "http.server", "--bind", "127.0.0.1", "--directory",
                    root.c_str(), "0", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(out[1]);
        // "Serving HTTP on 127.0.0.1 port 41234 (http://127.0.0.1:41234/) ..." Python's start takes seconds on
        // a busy machine; the bound only catches a server that hangs.
        constexpr int kFirstLineMs = 5 * 60 * 1000;
        std::string line;
        pollfd p{out[0], POLLIN, 0};
        while (line.find('\n') == std::string::npos && ::poll(&p, 1, kFirstLineMs) > 0) {
            char buffer[256];
            ssize_t n = ::read(out[0], buffer, sizeof buffer);
            if (n <= 0)
                break;
            line.append(buffer, size_t(n));
        }
        ::close(out[0]);
        std::smatch m;
        if (!std::regex_search(line, m, std::regex("port (\\d+)"))) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            throw std::runtime_error("the test web server did not start: " + line);
        }
        port_ = std::stoi(m[1]);
    }
    ~HttpServer()
    {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    int Port() const { return port_; }

    // The paths asked for so far, in order.
    std::vector<std::string> Requests() const
    {
        std::vector<std::string> paths;
        std::istringstream log(ReadFile(log_));
        std::string line;
        std::regex request("\"GET ([^ ]+) HTTP");
        for (std::smatch m; std::getline(log, line);)
            if (std::regex_search(line, m, request))
                paths.push_back(m[1]);
        return paths;
    }

private:
    std::string log_;
    pid_t pid_ = -1;
    int port_ = 0;
};

struct Item {
    std::string title;
    std::string description;
    std::string link;
    std::optional<std::string> pubDate;  // the element's text; none: no pubDate element
};

inline std::string Escape(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '&':
                out += "&amp;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

inline std::string Rss(const std::string& title, const std::vector<Item>& items)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\"><channel>\n<title>" +
                      Escape(title) + "</title><link>http://example.com/</link><description>d</description>\n";
    // An empty element is an error to the reader, so an empty field is left out.
    auto element = [](const char* name, const std::string& text) {
        return text.empty() ? std::string() : "<" + std::string(name) + ">" + Escape(text) + "</" + name + ">";
    };
    for (const Item& item : items) {
        xml += "<item>" + element("title", item.title) + element("description", item.description) +
               element("link", item.link);
        if (item.pubDate)
            xml += element("pubDate", *item.pubDate);
        xml += "</item>\n";
    }
    return xml + "</channel></rss>\n";
}

inline std::string Rfc822(TDateTime value)
{
    feeds::TRFC822DateTime date;
    date.SetDateTime(value);
    return date.GetText();
}

// A list page announcing the given feed addresses, one link element per line.
inline std::string ListPage(const std::vector<std::string>& feeds)
{
    std::string html = "<html>\n<head>\n<title>Hírek</title>\n";
    for (const std::string& feed : feeds)
        html += "<link rel=\"alternate\" type=\"application/rss+xml\" title=\"f\" href=\"" + feed + "\" />\n";
    return html + "</head>\n<body>news</body>\n</html>\n";
}

// Errors that reach the application's error box; outside such a scope an error box fails the test.
class ErrorBoxes {
public:
    ErrorBoxes()
    {
        App()->SetErrorSink([this](const QString& message) { messages.push_back(message.toStdString()); });
    }
    ~ErrorBoxes() { FailOnErrorBox(); }
    static void FailOnErrorBox()
    {
        App()->SetErrorSink([](const QString& message) { ADD_FAILURE() << "error box: " << message.toStdString(); });
    }
    std::vector<std::string> messages;

private:
    static TApplication* App() { return qobject_cast<TApplication*>(QCoreApplication::instance()); }
};

constexpr double kHour = 1.0 / 24;
constexpr double kMSec = 1.0 / 86400000;

// One test's world: its own config home (the registry), temporary folder, settings file and web
// server. Message boxes that come up are answered with OK and kept in `messages`; a test that
// expects one takes it out, any other fails the test.
class HirvoFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        config = Path("config");
        tmp = Path("tmp");
        www = Path("www");
        settingsFile = Path("Hirvo.ini");
        std::filesystem::create_directories(config);
        std::filesystem::create_directories(tmp);
        std::filesystem::create_directories(www);
        configEnv_.emplace("XDG_CONFIG_HOME", config);
        tmpEnv_.emplace("TMPDIR", tmp);
        server = std::make_unique<HttpServer>(www, Path("server.log"));
        // Whole seconds, an hour behind the wall clock: an item without a date (dated when read)
        // is always later than this.
        now = std::floor((Now() - kHour) * 86400) / 86400;

        watcher_.setInterval(20);
        QObject::connect(&watcher_, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                messages.push_back({box->windowTitle(), box->text()});
                box->accept();
            }
        });
        watcher_.start();
    }

    void TearDown() override
    {
        watcher_.stop();
        for (auto& [title, text] : messages)
            ADD_FAILURE() << "unexpected message box: " << text.toStdString();
        server.reset();
    }

    std::string Path(const std::string& name) const { return root_.file(name); }
    std::string Url(const std::string& path) const
    {
        return "http://127.0.0.1:" + std::to_string(server->Port()) + "/" + path;
    }
    void Serve(const std::string& path, const std::string& content) const { WriteFile(www + "/" + path, content); }
    void Unserve(const std::string& path) const { std::filesystem::remove(www + "/" + path); }
    void SetSetting(const std::string& key, const std::string& value) const
    {
        win::IniFile(settingsFile).WriteString("Settings", key, value);
    }

    THirvoContext Context(const QStringList& arguments = {}) const
    {
        return {arguments, settingsFile, [this] { return now; }};
    }

    win::Registry Registry() const
    {
        win::Registry registry;
        registry.OpenKey("\\software\\hirvo", true);
        return registry;
    }

    // The temporary files a download left behind.
    std::vector<std::string> TempFiles() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(tmp))
            names.push_back(entry.path().filename().string());
        return names;
    }

    std::string config, tmp, www, settingsFile;
    std::unique_ptr<HttpServer> server;
    TDateTime now = 0;
    std::vector<std::pair<QString, QString>> messages;

private:
    const TempDir root_{"hirvo"};
    std::optional<ScopedEnv> configEnv_, tmpEnv_;
    QTimer watcher_;
};

}  // namespace hirvotest
