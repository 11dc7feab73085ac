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

struct TTextPaint;

struct TFontFace;

// The page: the face's file embedded, the text at the font's pixel size, one line a row of cells;
// in the colours of Paint when given.
QByteArray HtmlPage(const TFontFace& Face, const TConverter& Converter,
                    const std::vector<std::string>& Lines, const QString& Title,
                    const TTextPaint* Paint = nullptr);

// The text as a one-bit raster: the glyph cell of every character copied from the strip.
TMonoRaster TextRaster(const TMonoRaster& Strip, int CellWidth, int CellHeight,
                       const std::vector<std::vector<std::uint16_t>>& Cells);

// A one-bit raster as a PNG file (greyscale, one bit a pixel; white is 1, as in the raster).
QByteArray PngBytes(const TMonoRaster& Raster);

// The text raster in colour as a PNG file (8-bit RGB): the ink of each cell in its foreground
// colour, the rest in its background colour or white; written a row at a time.
QByteArray ColourPngBytes(const TMonoRaster& Text, const TTextPaint& Paint, int CellWidth, int CellHeight);
