#include "platform/qtui/application.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QSocketNotifier>
#include <QTextEdit>

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>

namespace {

// The signal handler only notes the request and writes a byte; the loop reads it and does the work.
int endPipe[2] = {-1, -1};
volatile std::sig_atomic_t endSignalled = 0;

void onEndSignal(int)
{
    const int saved = errno;
    endSignalled = 1;
    const char byte = 1;
    [[maybe_unused]] auto written = ::write(endPipe[1], &byte, 1);
    errno = saved;
}

// An Alt+letter that reaches a field was no enabled control's access key: its control is disabled, or no
// control has it. As on Windows it types nothing there, nor chooses in a drop-down list, where Qt would
// take the letter. Ctrl+Alt is how AltGr arrives from some keyboards: what it types is typed.
bool UntakenAccessKey(QObject* receiver, const QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<const QKeyEvent*>(event);
    const Qt::KeyboardModifiers modifiers = key->modifiers();
    if (!(modifiers & Qt::AltModifier) || (modifiers & Qt::ControlModifier) || key->text().isEmpty() ||
        !key->text().at(0).isPrint())
        return false;
    return qobject_cast<QLineEdit*>(receiver) || qobject_cast<QComboBox*>(receiver) ||
           qobject_cast<QTextEdit*>(receiver) || qobject_cast<QPlainTextEdit*>(receiver);
}

}  // namespace

TApplication::TApplication(int& argc, char** argv, const QString& title) : QApplication(argc, argv)
{
    if (!title.isEmpty())
        setApplicationName(title);
    // Without the translations installed Qt's texts stay English; the programs work all the same.
    if (qtTranslator_.load(QLocale(QLocale::Hungarian, QLocale::Hungary), QStringLiteral("qtbase"), QStringLiteral("_"),
                           QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        installTranslator(&qtTranslator_);
    // Ours comes after Qt's, so it is asked first: the few texts Qt's catalogue lacks.
    installTranslator(&hungarianTexts_);

    if (endPipe[0] < 0 && ::pipe2(endPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto* notifier = new QSocketNotifier(endPipe[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [] {
        char bytes[16];
        while (::read(endPipe[0], bytes, sizeof bytes) > 0) {
        }
        endRequested();
    });
    struct sigaction action = {};
    action.sa_handler = onEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}

int TApplication::exec()
{
    if (endRequested_) {
        closeAllWindows();
        return 0;
    }
    running_ = true;
    const int code = QApplication::exec();
    running_ = false;
    return code;
}

void TApplication::endRequested()
{
    endRequested_ = true;
    // A box waiting for an answer is answered as by Esc, so that the code behind it can go on.
    while (QWidget* modal = activeModalWidget()) {
        if (!modal->close())
            break;
    }
    // Before the loop runs the windows may not be shown yet; exec() closes them when it is reached.
    if (!running_)
        return;
    closeAllWindows();
    // A running operation stops at its next safe point (EndRequested), where the windows' kept
    // closes run; the last hold that goes asks again.
    if (endHolds_ == 0)
        exit(0);
}

bool TApplication::EndRequested()
{
    return endSignalled != 0 || endRequested_;
}

TApplication::EndHold::EndHold()
{
    ++endHolds_;
}

TApplication::EndHold::~EndHold()
{
    // Queued: the closes that the operation's end queued come first.
    if (--endHolds_ == 0 && endRequested_ && running_)
        QMetaObject::invokeMethod(instance(), &TApplication::endRequested, Qt::QueuedConnection);
}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    if (UntakenAccessKey(receiver, event))
        return true;
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        ShowException(error);
    } catch (...) {
        showError(QString());
    }
    return false;
}

void TApplication::ShowException(const std::exception& error)
{
    showError(QString::fromUtf8(error.what()));
}

void TApplication::showError(const QString& message)
{
    if (errorSink_) {
        errorSink_(message);
        return;
    }
    // Messages may quote outside text (a feed, a file): shown as plain text, never as markup.
    QMessageBox box(QMessageBox::Critical, applicationName(), message, QMessageBox::Ok, activeWindow());
    box.setTextFormat(Qt::PlainText);
    box.exec();
}
