#pragma once
// Pelko's message boxes: an OK button, no icon and the program's title. Every window of the program
// reports through here, so tests can read the texts by replacing the hook.
#include <QString>

#include <functional>

class QWidget;

namespace pelko {

using MessageHook = std::function<void(const QString& text)>;

// An empty hook shows real message boxes again.
void SetMessageHook(MessageHook hook);
// After a request to end the program, the text goes to standard error instead of a box.
void ShowMessage(QWidget* parent, const QString& text);

}  // namespace pelko
