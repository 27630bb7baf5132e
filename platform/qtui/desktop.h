#pragma once
// What the desktop opens for the programs: web addresses, folders and help files.
#include <QString>
#include <QWidget>

// Opens an address or a local path with the desktop's handler. False when nothing could open it.
bool ShellOpen(const QString& urlOrPath);

// Opens the help file `fileName` when it lies beside the program or in the current folder;
// otherwise says in a message box that it was not found.
void ShowHelpFile(QWidget* parent, const QString& fileName);
