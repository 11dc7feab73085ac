#pragma once
// Glyph strips kept between runs in the user's cache folder, so that a warm run neither starts
// Qt's GUI nor asks fontconfig nor draws a glyph. An entry is keyed by everything that decides the
// strip (the requested font, the Qt version and the platform settings that set pixels per inch),
// records the face file it was drawn from with its size and time, the times of the font and
// font-cache folders and the converter's own file (another build may draw differently), and ends
// with a checksum. Anything that does not match exactly makes the
// entry stale: it is rebuilt silently.

#include <QByteArray>
#include <QString>

#include "uConverter.h"

// $XDG_CACHE_HOME/scriblon/strips, or ~/.cache/scriblon/strips.
QString StripCacheDir();

// The key of a strip: the options that decide it and the environment that can change it.
QByteArray StripCacheKey(const TConvertOptions& Options);

// Reads the entry for Options; false when there is none, or it is damaged or stale.
bool ReadCachedStrip(const TConvertOptions& Options, TStripData& Data);

// Writes the entry atomically (a temporary file renamed into place). FaceFile is the font file the
// strip was drawn from. Failures are not the user's concern: the next run simply builds again.
void WriteCachedStrip(const TConvertOptions& Options, const TStripData& Data, const QString& FaceFile);
