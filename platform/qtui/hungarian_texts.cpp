#include "platform/qtui/hungarian_texts.h"

#include <cstring>

namespace {

struct Text {
    const char* context;
    const char* source;
    const char* hungarian;
};

// The words as Qt's catalogue has them in the file dialog's own context, so the dialog stays uniform.
constexpr Text kTexts[] = {
    {"QAbstractFileIconProvider", "Drive", "Meghajtó"},
    {"QAbstractFileIconProvider", "Folder", "Mappa"},
    {"QAbstractFileIconProvider", "Unknown", "Ismeretlen"},
};

}  // namespace

QString HungarianQtTexts::translate(const char* context, const char* sourceText, const char*, int) const
{
    if (!context || !sourceText)
        return {};
    for (const Text& text : kTexts) {
        if (std::strcmp(text.context, context) == 0 && std::strcmp(text.source, sourceText) == 0)
            return QString::fromUtf8(text.hungarian);
    }
    return {};
}
