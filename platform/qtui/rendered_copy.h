#pragma once
// Text views whose copy is rendered when it is made. Qt's own copy of a text view renders its HTML
// only when some program asks for it; at the end of the program the desktop's clipboard manager
// asks, when the fonts that rendering needs are gone, and the program aborts.
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextCursor>

#include <type_traits>

// The selection as plain text, and as HTML too when asked.
QMimeData* RenderedSelection(const QTextCursor& selection, bool withHtml);

// A QTextEdit or QPlainTextEdit whose copy (and drag) carries the selection rendered at once. On X11
// every change of the selection is copied, so a plain text view renders no HTML nobody needs.
template <class TextView>
class RenderedCopy : public TextView {
public:
    using TextView::TextView;

protected:
    QMimeData* createMimeDataFromSelection() const override
    {
        return RenderedSelection(this->textCursor(), !std::is_base_of_v<QPlainTextEdit, TextView>);
    }
};
