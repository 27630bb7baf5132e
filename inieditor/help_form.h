#pragma once
// The help window: a worked example (a picture of the main window filled in) and the help file.
#include <QWidget>

class QLabel;
class QPushButton;

class HelpForm : public QWidget {
    Q_OBJECT
public:
    HelpForm();

    void helpbtnClick();
    void VisszabtnClick();

    // The main window drawn with the example filled in, 316 by 239 pixels.
    static QPixmap ExamplePicture();

    QLabel* Picture1;
    QLabel* Label1;
    QPushButton* Visszabtn;
    QPushButton* helpbtn;
};
