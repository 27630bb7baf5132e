#pragma once
// Hungarian for the texts of Qt's own dialogs that Qt's Hungarian catalogue lacks: the type column of
// the file dialog ("Folder", "Drive"). The application installs it after Qt's catalogue, so that where
// both have a text, this one is shown.
#include <QTranslator>

class HungarianQtTexts : public QTranslator {
public:
    QString translate(const char* context, const char* sourceText, const char* disambiguation = nullptr,
                      int n = -1) const override;
    bool isEmpty() const override { return false; }
};
