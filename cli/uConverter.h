#pragma once
// The command-line converter's work, apart from its argument handling: one picture file in, lines
// of text out, on the same engine as the window.

#include <QString>

#include <string>
#include <vector>

#include "uCharMatcher.h"
#include "uGlyphStrip.h"
#include "uMonoRaster.h"

struct TConvertOptions {
    QString FontName = QStringLiteral("Lucida Console");
    int CharacterHeight = 11; // pixels
    bool Bold = false, Italic = false, Underline = false, StrikeOut = false;
    int Columns = 0; // 0: the picture at its own size
    bool Invert = false;
};

class TConverter {
public:
    explicit TConverter(const TConvertOptions& Options);

    const TConvertOptions& Options() const { return FOptions; }
    const TMonoRaster& Strip() const { return FStrip; }
    TCellSize Cell() const { return FCell; }
    const TMonoRaster& Picture() const { return FPicture; }

    // Loads a picture into the picture raster (scaled to the requested columns, inverted if asked).
    void Load(const QString& FileName);
    // Translates the picture raster; each line without its line break.
    void Translate(const TLineSink& AppendLine) const;

private:
    TConvertOptions FOptions;
    TMonoRaster FStrip;
    TCellSize FCell;
    TMonoRaster FPicture;
};

// A one-bit raster as a binary PBM (P4), in which 1 is black.
void WritePbm(const TMonoRaster& Raster, const QString& FileName);
