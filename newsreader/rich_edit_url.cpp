/*
 * Lines enter the read-only view only through AppendLine. Each call normalises its line breaks,
 * adds a block (joining a bullet list when numbering asks for it), inserts the text and marks the
 * addresses in that new range as anchors. A left click is hit-tested to a character. linkRangeAt
 * widens that character to the whole link, which is then selected and passed to OnURLClick.
 * hasLines_ records whether the document's first empty block is used yet; Clear resets it.
 */
#include "newsreader/rich_edit_url.h"

#include <QAbstractTextDocumentLayout>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextList>

namespace {

// What the rich edit takes for an address: a known scheme or "www." up to the next blank, angle
// bracket or double quote, less the punctuation that ends the sentence around it.
const QRegularExpression& AddressPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral(R"((?<![\w.@])(?:(?:https?|ftp|file)://|mailto:|news:|www\.)[^\s<>"]+)"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

int TrimmedAddressLength(const QString& address)
{
    int length = address.size();
    while (length > 0) {
        QChar last = address[length - 1];
        if (QStringLiteral(".,;:!?'").contains(last)) {
            --length;
        } else if (last == QLatin1Char(')') &&
                   address.left(length).count(QLatin1Char('(')) < address.left(length).count(QLatin1Char(')'))) {
            --length;
        } else {
            break;
        }
    }
    return length;
}

}  // namespace

TRichEditURL::TRichEditURL(QWidget* parent) : RenderedCopy<QTextEdit>(parent)
{
    setReadOnly(true);
    setAcceptRichText(false);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::LinksAccessibleByMouse);
    setContextMenuPolicy(Qt::NoContextMenu);
}

void TRichEditURL::Clear()
{
    clear();
    // The next AppendLine then writes into the emptied document's single block instead of leaving
    // a blank line before it.
    hasLines_ = false;
}

void TRichEditURL::AppendLine(const QString& text, const QTextCharFormat& format)
{
    QString lines = text;
    // \r\n is replaced first so it becomes one break, not two.
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));

    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    // The first line reuses the document's existing empty block; every later line starts a new
    // block in the given format.
    if (hasLines_)
        cursor.insertBlock(QTextBlockFormat(), format);
    else
        cursor.setBlockCharFormat(format);
    hasLines_ = true;

    QTextBlock block = cursor.block();
    // Consecutive bullet lines join the disc list of the block before and so form one list; a line
    // without numbering that landed inside a list is taken out and put back at indent 0.
    if (numbering_ == nsBullet) {
        QTextBlock previous = block.previous();
        QTextList* list = previous.isValid() ? previous.textList() : nullptr;
        if (list && list->format().style() == QTextListFormat::ListDisc)
            list->add(block);
        else
            cursor.createList(QTextListFormat::ListDisc);
    } else if (QTextList* list = block.textList()) {
        list->remove(block);
        QTextBlockFormat plain = block.blockFormat();
        plain.setIndent(0);
        cursor.setBlockFormat(plain);
    }

    int start = cursor.position();
    cursor.insertText(lines, format);
    // Only the text just inserted is scanned, so earlier lines are not marked twice.
    detectAddresses(start, cursor.position() - start);

    cursor.movePosition(QTextCursor::End);
    setTextCursor(cursor);
}

void TRichEditURL::detectAddresses(int position, int length)
{
    QTextBlock block = document()->findBlock(position);
    // Every block touching the range is scanned whole, including one that starts exactly at its
    // end.
    while (block.isValid() && block.position() <= position + length) {
        const QString text = block.text();
        auto matches = AddressPattern().globalMatch(text);
        while (matches.hasNext()) {
            auto match = matches.next();
            int size = TrimmedAddressLength(match.captured());
            // A match trimmed down to nothing gets no link.
            if (size == 0)
                continue;
            QTextCursor link(document());
            link.setPosition(block.position() + int(match.capturedStart()));
            link.setPosition(block.position() + int(match.capturedStart()) + size, QTextCursor::KeepAnchor);
            QTextCharFormat linkFormat;
            linkFormat.setAnchor(true);
            // The href is the trimmed text; merging keeps the line's font and size and only adds
            // the link's look.
            linkFormat.setAnchorHref(text.mid(match.capturedStart(), size));
            linkFormat.setFontUnderline(true);
            linkFormat.setForeground(QColor(Qt::blue));
            link.mergeCharFormat(linkFormat);
        }
        block = block.next();
    }
}

// Walks the block's fragments, extending a run while the next fragment follows on with the same
// href, and answers the run [start, end) holding position, or false when no link holds it.
bool TRichEditURL::linkRangeAt(int position, int& start, int& end) const
{
    // A link cut into several fragments (by a change of format) is still one link.
    QString href;
    start = end = -1;
    QTextBlock block = document()->findBlock(position);
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        QTextFragment fragment = it.fragment();
        QTextCharFormat format = fragment.charFormat();
        bool inLink = format.isAnchor() && !format.anchorHref().isEmpty();
        if (inLink && start >= 0 && fragment.position() == end && format.anchorHref() == href) {
            end = fragment.position() + fragment.length();
            continue;
        }
        if (start >= 0 && position >= start && position < end)
            break;
        start = end = -1;
        if (inLink) {
            href = format.anchorHref();
            start = fragment.position();
            end = fragment.position() + fragment.length();
        }
    }
    return start >= 0 && position >= start && position < end;
}

void TRichEditURL::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        // Adding the scroll offsets turns the viewport point into document coordinates; ExactHit
        // gives -1 beside the text, so a click next to a link is an ordinary click.
        QPoint contents =
            event->position().toPoint() + QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
        int position = document()->documentLayout()->hitTest(contents, Qt::ExactHit);
        int start = 0, end = 0;
        if (position >= 0 && linkRangeAt(position, start, end)) {
            // The link stays selected after the click; whatever goes wrong in opening it is not
            // the reader's concern.
            try {
                QTextCursor selection(document());
                selection.setPosition(start);
                selection.setPosition(end, QTextCursor::KeepAnchor);
                setTextCursor(selection);
                DoURLClick(selection.selectedText());
            } catch (...) {
            }
            event->accept();
            return;
        }
    }
    // Every other press goes to the text edit for ordinary selection.
    QTextEdit::mousePressEvent(event);
}

void TRichEditURL::DoURLClick(const QString& url)
{
    if (OnURLClick)
        OnURLClick(this, url);
}
