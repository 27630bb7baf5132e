#pragma once
// A window without a caption shows none on the desktop. On X11 Qt gives a window with an empty title
// the application's name; this takes it off again.
#include <QWidget>

// For a created window whose title is empty: its title on the X server is made empty too. Qt sets it
// when it creates the window, so a window calls this when it is shown. Elsewhere than on X11 it does
// nothing.
void ClearDesktopTitle(QWidget* window);
