#pragma once
// The program's pictures, drawn rather than stored: the tool bar's four and the window icon.

#include <QIcon>
#include <QImage>

// 24 x 24 pictures for the tool bar, in the image list's order: open, translate, info, help.
QImage DrawOpenPicture();
QImage DrawTranslatePicture();
QImage DrawInfoPicture();
QImage DrawHelpPicture();
// The same size, for the commands beyond those four: stop a run.
QImage DrawStopPicture();
// And open the art settings.
QImage DrawSettingsPicture();
// The application's icon at the usual sizes.
QIcon ScriblonIcon();
// The application's icon drawn at Size x Size pixels; the window and the installed icons share it.
QImage DrawScriblonIcon(int Size);
