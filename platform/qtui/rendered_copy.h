#pragma once
// Text views whose copy is rendered when it is made. Qt's own copy of a text view renders its HTML
// only when some program asks for it; at the end of the program the desktop's clipboard manager
// asks, when the fonts that rendering needs are gone, and the program aborts.
#include <QMimeData>
#include <QTextCursor>

// The selection as plain text and HTML.
QMimeData* RenderedSelection(const QTextCursor& selection);

// A QTextEdit or QPlainTextEdit whose copy (and drag) carries the selection rendered at once.
template <class TextView>
class RenderedCopy : public TextView {
public:
    using TextView::TextView;

protected:
    QMimeData* createMimeDataFromSelection() const override { return RenderedSelection(this->textCursor()); }
};
