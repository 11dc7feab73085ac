#pragma once
// Loading a picture file into the picture raster, and the drop of several files.

#include <QByteArray>
#include <QString>
#include <QStringList>

class TMonoRaster;

// Decodes FileName by its extension, sizes Raster to the picture, fills it white and draws the
// picture into it. Failures are raised; one raised while reading the file leaves Raster as it was.
void LoadPicture(TMonoRaster& Raster, const QString& FileName);

// A file name given as the file system's bytes (a command-line argument, say) as the name that
// LoadPicture takes: bytes that are not UTF-8 are kept, so the same file is opened. QString and
// QFile::decodeName would replace them. FileNameToBytes gives the bytes back.
QString FileNameFromBytes(const QByteArray& Native);
QByteArray FileNameToBytes(const QString& FileName);
