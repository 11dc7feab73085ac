#pragma once
// The desktop shell's services: files dropped on a window, and opening an address with the
// desktop's default program.

#include <QString>
#include <QStringList>

#include "Controls.h"

// One drop: the local file names in the order the desktop gave them. Released once.
struct TDropHandle {
    explicit TDropHandle(QStringList ANames) : Names(std::move(ANames)) {}
    QStringList Names;
    bool Released = false;
};

// Lets Control (a window) take files dropped on it or on its children.
void DragAcceptFiles(TWinControl* Control, bool Accept);
// The number of files in the drop.
int DragQueryFileCount(HDROP Drop);
// The name of file Index of the drop; fails with "List index out of bounds (%d)" beyond the ends.
QString DragQueryFile(HDROP Drop, int Index);
// Releases the drop; later queries find no files.
void DragFinish(HDROP Drop);

// Opens Address with the desktop's default program: only http, https and mailto addresses are
// handed over. Returns whether the desktop took it.
bool ShellExecute(const QString& Address);
