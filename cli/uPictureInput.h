#pragma once
// Reading the converter's pictures: a file named on the command line, opened by the very bytes
// given there, or standard input ("-"); and telling the format from the first bytes when no name
// or option says it.

#include <QByteArray>
#include <QString>

#include <memory>

#include "Graphics.h"

class TConverter;
class TGraphic;

// The whole file, or standard input for "-". Fails with "Cannot open file "<full path>". <reason>"
// (also for what is not a regular file, such as a pipe or a device named as a picture, which
// could block or never end).
// The bytes are in a buffer of their own (see TFileBytes): pictures made from them must be gone
// before it.
// Standard input read for a named Format is refused after its first bytes when they are plainly
// not that format's (with the format's own error), before the rest is read.
TFileBytes ReadPictureInput(const QByteArray& Native, const QString& Format = {});

// The format of a picture from its first bytes (lower-case extension), or empty when unknown.
QString SniffPictureFormat(const QByteArray& Data);

// The extension of a name in the file system's bytes, as the window takes it from a name.
QString NativeFileExtension(const QByteArray& Native);

// Reads a picture of the given format (lower-case extension, no dot) from Data. Fails with
// "Unknown picture file extension (.%s)" for a format that is not registered (Written: the
// extension as the user wrote it).
std::unique_ptr<TGraphic> LoadPictureData(const QByteArray& Data, const QString& Extension,
                                          const QString& Written);

// Loads a picture file by name into the converter (the format by its extension, as the window
// does).
void LoadPictureFile(TConverter& Converter, const QString& FileName);
