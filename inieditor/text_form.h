#pragma once
// The file viewer: the text of one INI file, filled by the main window.
#include <QWidget>

class QPlainTextEdit;
class QPushButton;

class textform : public QWidget {
    Q_OBJECT
public:
    textform();

    void textexitbtnClick();

    QPlainTextEdit* filetext;
    QPushButton* textexitbtn;

protected:
    void showEvent(QShowEvent* e) override;
};
