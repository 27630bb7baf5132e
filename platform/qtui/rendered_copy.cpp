#include "platform/qtui/rendered_copy.h"

#include <QTextDocumentFragment>

QMimeData* RenderedSelection(const QTextCursor& selection)
{
    const QTextDocumentFragment fragment(selection);
    auto* data = new QMimeData;
    data->setText(fragment.toPlainText());
    data->setHtml(fragment.toHtml());
    return data;
}
