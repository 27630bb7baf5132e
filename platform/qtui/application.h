#pragma once
// The application object of every program: an exception that escapes an event handler is shown in
// a critical message box with its message, and the program goes on. Qt's own dialogs and buttons
// speak Hungarian whatever the user's locale, as the programs' own texts do. A request to end
// (SIGTERM, SIGINT, SIGHUP: logout, Ctrl+C, a closed terminal) closes the windows as the user would,
// so what a window keeps at close is kept; the program ends once they have closed. An Alt+letter that no
// enabled control takes as its access key types nothing into the field that has the focus.
#include "platform/qtui/hungarian_texts.h"

#include <QApplication>
#include <QTranslator>

#include <functional>

class TApplication : public QApplication {
    Q_OBJECT
public:
    // `title` is the application's title: message boxes and the desktop show it, window titles never.
    TApplication(int& argc, char** argv, const QString& title = QString());

    bool notify(QObject* receiver, QEvent* event) override;

    // The message loop. A request to end that came before it ran closes the windows and ends at once.
    static int exec();

    // Shows the message of the exception being handled (call inside a catch block).
    void ShowException(const std::exception& error);

    // Tests replace the message box to see what would be shown.
    using ErrorSink = std::function<void(const QString& message)>;
    void SetErrorSink(ErrorSink sink) { errorSink_ = std::move(sink); }

    // Held by an operation that lets events run (a save, a check). A request to end that comes
    // meanwhile asks the windows to close at once (a window may keep its close for the operation's
    // end) and ends the program only when the last hold is gone, after those closes.
    class EndHold {
    public:
        EndHold();
        ~EndHold();
        EndHold(const EndHold&) = delete;
        EndHold& operator=(const EndHold&) = delete;
    };

    // True from the moment a request to end arrives, before the loop has handled it: work that runs
    // for long without letting events run asks this at its safe points and stops there.
    static bool EndRequested();

private:
    void showError(const QString& message);
    static void endRequested();

    ErrorSink errorSink_;
    QTranslator qtTranslator_;
    HungarianQtTexts hungarianTexts_;
    static inline bool running_ = false;
    static inline bool endRequested_ = false;
    static inline int endHolds_ = 0;
};
