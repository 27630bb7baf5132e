#pragma once
// The application object of every program: an exception that escapes an event handler is shown in
// a critical message box with its message, and the program goes on.
#include <QApplication>

#include <functional>

class TApplication : public QApplication {
    Q_OBJECT
public:
    TApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // Shows the message of the exception being handled (call inside a catch block).
    void ShowException(const std::exception& error);

    // Tests replace the message box to see what would be shown.
    using ErrorSink = std::function<void(const QString& message)>;
    void SetErrorSink(ErrorSink sink) { errorSink_ = std::move(sink); }

private:
    void showError(const QString& message);
    ErrorSink errorSink_;
};
