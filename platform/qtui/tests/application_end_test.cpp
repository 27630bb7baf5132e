// A request to end (SIGTERM, SIGINT, SIGHUP) sent to a real process that runs the application object of every
// program: idle, with a modal box open, and while an operation that holds the end runs. Each case
// runs in a child process of its own, since a request to end stays for the process's life.
#include "platform/qtui/application.h"
#include "platform/qtui/tests/private_runtime.h"
#include "platform/win/tests/temp_dir.h"

#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

namespace {

// The program's window: writes each close it takes or refuses; refuses while its operation runs.
class Window : public QWidget {
public:
    explicit Window(std::string record) : record_(std::move(record)) {}
    void Note(const std::string& line) const { std::ofstream(record_, std::ios::app) << line << "\n"; }
    bool busy = false;
    bool refused = false;

protected:
    void closeEvent(QCloseEvent* event) override
    {
        if (busy) {
            refused = true;
            Note("close refused");
            event->ignore();
            return;
        }
        Note("closed");
        event->accept();
    }

private:
    std::string record_;
};

enum class Scene { Idle, ModalBox, Operation };

// The child: the application with its window; `ready` gets a byte when the scene is set for the signal.
[[noreturn]] void RunChild(Scene scene, int ready, const std::string& record)
{
    int argc = 1;
    char name[] = "qtui_end_tests";
    char* argv[] = {name, nullptr};
    TApplication app(argc, argv);
    Window window(record);
    window.show();
    auto signalReady = [ready] {
        const char byte = 1;
        [[maybe_unused]] auto written = ::write(ready, &byte, 1);
    };
    QTimer::singleShot(0, &window, [&] {
        switch (scene) {
            case Scene::Idle:
                signalReady();
                break;
            case Scene::ModalBox: {
                QMessageBox box(QMessageBox::Question, "Kérdés", "Folytatja?", QMessageBox::Yes | QMessageBox::No,
                                &window);
                QTimer::singleShot(0, &box, signalReady);
                const int answer = box.exec();
                window.Note(answer == QMessageBox::No ? "box answered no" : "box answered");
                break;
            }
            case Scene::Operation: {
                const TApplication::EndHold hold;
                window.busy = true;
                signalReady();
                // Works on, letting events run, until the close has come and been refused, and a bit more.
                while (!window.refused)
                    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
                for (int i = 0; i < 20; ++i) {
                    QCoreApplication::processEvents();
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
                window.Note("operation ended");
                window.busy = false;
                QMetaObject::invokeMethod(&window, &QWidget::close, Qt::QueuedConnection);
                break;
            }
        }
    });
    const int code = TApplication::exec();
    window.Note("exec " + std::to_string(code));
    ::_exit(code);
}

std::string Read(const std::string& file)
{
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(EndRequest, ClosesTheWindowsThenEnds)
{
    const TempDir temp("qtui-end");
    const PrivateRuntimeFolder runtime;  // the children's
    const struct {
        const char* name;
        Scene scene;
        const char* record;  // what the window took, in order
    } cases[] = {
        {"idle", Scene::Idle, "closed\nexec 0\n"},
        // The box is answered as by Esc, and the code behind it goes on.
        {"modal box", Scene::ModalBox, "closed\nbox answered no\nexec 0\n"},
        // The close waits for the operation's end, and the program for the close.
        {"operation", Scene::Operation, "close refused\noperation ended\nclosed\nexec 0\n"},
    };
    for (const auto& c : cases) {
        for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
            const std::string what = std::string(c.name) + " " + ::sigabbrev_np(signal);
            const std::string record = temp.file(what + ".txt");
            int ready[2];
            ASSERT_EQ(::pipe(ready), 0);
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                ::close(ready[0]);
                RunChild(c.scene, ready[1], record);
            }
            ::close(ready[1]);
            char byte = 0;
            const bool up = ::read(ready[0], &byte, 1) == 1;
            ::close(ready[0]);
            EXPECT_TRUE(up) << what;
            ::kill(child, signal);

            int status = 0;
            bool ended = false;
            for (int i = 0; i < 1000 && !ended; ++i) {
                ended = ::waitpid(child, &status, WNOHANG) == child;
                if (!ended)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            if (!ended) {
                ::kill(child, SIGKILL);
                ::waitpid(child, &status, 0);
            }
            EXPECT_TRUE(ended) << what << " did not end";
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << what << ": " << status;
            EXPECT_EQ(Read(record), c.record) << what;
        }
    }
}

}  // namespace
