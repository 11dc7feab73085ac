#pragma once
// The text box's text as a plain-text file: one byte per character in the code page of the
// font's character set, each line ended by a line feed.

#include <QByteArray>
#include <QString>
#include <QStringList>

// The lines in Charset's code page. Raises an error naming the first character that the code
// page cannot hold, rather than writing something else in its place.
QByteArray EncodeTextLines(const QStringList& Lines, int Charset);

// Writes the encoded lines to FileName through a temporary file renamed into place, so a failed
// write leaves an earlier file of that name as it was.
void SaveTextFile(const QString& FileName, const QStringList& Lines, int Charset);
