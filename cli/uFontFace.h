#pragma once
// The face the converter's font is drawn with; needs a GUI application.

#include <QString>

#include "uConverter.h"
#include "uGuiModule.h"

// The file of the face the options' font is drawn with (through fontconfig); empty if unknown.
QString FontFileOf(const TConvertOptions& Options);
// One line when the face drawn is not the family named, or is not fixed-pitch; the default
// family's usual fixed-pitch stand-in needs no word. Empty otherwise.
QString FontNotice(const TConvertOptions& Options);
// The face the options' font is drawn with, as a web page names it.
TFontFace FontFaceOf(const TConvertOptions& Options);
