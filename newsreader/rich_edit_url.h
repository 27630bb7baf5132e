#pragma once
// A read-only rich-text view that turns the web and mail addresses in its text into links, as the
// rich edit's address detection does, and reports a left click on one through OnURLClick.
#include "platform/qtui/rendered_copy.h"

#include <QString>
#include <QTextCharFormat>
#include <QTextEdit>

#include <functional>

enum TNumberingStyle { nsNone, nsBullet };

class TRichEditURL : public RenderedCopy<QTextEdit> {
    Q_OBJECT
public:
    explicit TRichEditURL(QWidget* parent = nullptr);

    using TURLClickEvent = std::function<void(TRichEditURL* sender, const QString& url)>;
    TURLClickEvent OnURLClick;

    // The paragraph numbering that lines added from now on get.
    void SetNumbering(TNumberingStyle style) { numbering_ = style; }

    // Appends the text as a new line (a line break inside it starts further lines) in the given
    // format, taken as plain text; the caret goes to the end with nothing selected.
    void AppendLine(const QString& text, const QTextCharFormat& format);
    void Clear();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void DoURLClick(const QString& url);

private:
    void detectAddresses(int position, int length);
    bool linkRangeAt(int position, int& start, int& end) const;

    TNumberingStyle numbering_ = nsNone;
    bool hasLines_ = false;
    bool detecting_ = false;
};
