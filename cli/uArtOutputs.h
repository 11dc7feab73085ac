#pragma once
// Sharing the art: a self-contained web page that shows the text in the font it was matched with,
// and a PNG of the text drawn with the very glyph cells of the strip.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

class TConverter;
class TMonoRaster;

struct TFontFace;

// The page: the face's file embedded, the text at the font's pixel size, one line a row of cells.
QByteArray HtmlPage(const TFontFace& Face, const TConverter& Converter,
                    const std::vector<std::string>& Lines, const QString& Title);

// The text as a one-bit raster: the glyph cell of every character copied from the strip.
TMonoRaster TextRaster(const TMonoRaster& Strip, int CellWidth, int CellHeight,
                       const std::vector<std::vector<std::uint16_t>>& Cells);

// A one-bit raster as a PNG file (greyscale, one bit a pixel; white is 1, as in the raster).
QByteArray PngBytes(const TMonoRaster& Raster);
