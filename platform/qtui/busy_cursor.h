#pragma once
// The hourglass while long work runs on the window's thread, and the pump that keeps the window
// painting meanwhile.
#include <QCoreApplication>
#include <QGuiApplication>

class BusyCursor {
public:
    BusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

// Lets waiting window messages run (paints, input), as the work goes on.
inline void ProcessPendingMessages()
{
    QCoreApplication::processEvents();
}
