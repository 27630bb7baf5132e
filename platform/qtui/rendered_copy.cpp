/*
 * Builds a selection's clipboard data at once: its plain text, and its HTML when asked.
 */
#include "platform/qtui/rendered_copy.h"

#include <QTextDocumentFragment>

QMimeData* RenderedSelection(const QTextCursor& selection, bool withHtml)
{
    const QTextDocumentFragment fragment(selection);
    auto* data = new QMimeData;
    data->setText(fragment.toPlainText());
    if (withHtml)
        data->setHtml(fragment.toHtml());
    return data;
}
