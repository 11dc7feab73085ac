#pragma once
// Colour beside the one-bit art: each cell keeps the character the matcher chose, and takes the
// picture's mean colour under that glyph's ink and under the rest of its cell. Glyphs are named
// by their cell in the strip, whatever characters the strip holds. Free of Qt.

#include <cstdint>
#include <vector>

class TMonoRaster;

struct TCellColour {
    float Ink[3] = {};  // mean red, green and blue (0 to 255) under the glyph's ink
    float Rest[3] = {}; // mean under the rest of the cell
    bool HasInk = false;  // the glyph has ink in the cell
    bool HasRest = false; // and leaves some of it bare
};

class TCellColourer {
public:
    // The strip and its cell; the strip must outlive the colourer.
    TCellColourer(const TMonoRaster& Strip, int CellWidth, int CellHeight);

    // The colours of one row of cells. Red, Green and Blue each hold CellHeight rows of Width
    // values (0 to 255), row after row; Glyphs the strip cell of each of the row's Columns
    // characters (one outside the strip counts as a glyph without ink). Cells that reach beyond
    // Width take only the pixels within it.
    void ColourRow(const float* Red, const float* Green, const float* Blue, int Width, const int* Glyphs,
                   int Columns, TCellColour* Out);

private:
    // Where the glyph has ink: 1 or 0 a pixel of its cell; made the first time it is needed.
    const std::vector<float>& Mask(int Glyph);

    const TMonoRaster& FStrip;
    int FCellWidth, FCellHeight;
    std::vector<std::vector<float>> FMasks;
    std::vector<float> FNoInk;
};
