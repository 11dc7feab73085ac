#pragma once
// The converter's opt-in art paths, beside the exact matcher: a grey picture kept before the cut
// to black and white, a threshold chosen from its histogram, and cells matched by darkness and
// coarse shape against the glyphs' ink. Free of Qt.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "BigBuffers.h"
#include "uCharMatcher.h" // TCellRow

class TMonoRaster;

// The brightness of every pixel (luma, 0 to 255) and whether it is mostly opaque; what is not
// opaque shows the white behind it.
struct TGreyPicture {
    int Width = 0;
    int Height = 0;
    TBigVector<float> Luma;          // Width x Height, top row first
    TBigVector<std::uint8_t> Opaque; // 1 where the picture covers the pixel

    float At(int X, int Y) const
    {
        const size_t I = static_cast<size_t>(Y) * static_cast<size_t>(Width) + static_cast<size_t>(X);
        return Opaque[I] != 0 ? Luma[I] : 255.0f;
    }
};

// The largest standard deviation of brightness (0 to 255) of a cell that --tone matches by its
// tone; the default takes every cell (no cell's deviation exceeds half the scale).
inline constexpr int DefaultToneFlatness = 255;

// How many pixels show each brightness (0 to 255, what is not opaque counted as the white it
// shows): all that the threshold and the tone levels need of a picture, gathered row by row.
struct TGreyHistogram {
    double Count[256] = {};
    double Total = 0;
    void AddRow(const float* Luma, const std::uint8_t* Opaque, int Width);
};

// The threshold that best splits the pixels' brightness as shown (what is not opaque shows white)
// into two classes (Otsu's method): pixels from the returned value on are white. 128 for a
// picture of one brightness.
int OtsuThreshold(const TGreyPicture& Grey);
int OtsuThreshold(const TGreyHistogram& Histogram);

// Turns the opaque pixels black or white into Raster (same size as Grey): white from Threshold on;
// pixels that are not opaque keep their values.
void ThresholdGrey(const TGreyPicture& Grey, float Threshold, TMonoRaster& Raster);

// The share of black pixels (0..1) of each glyph cell in the strip: codes 0 to 254 of the
// window's strip, and every cell of a wider one.
std::vector<double> GlyphInk(const TMonoRaster& Strip, int CellWidth, int CellHeight);

// What the tone matcher sees of each candidate's glyph: its share of ink, whole and in each block
// of a coarse grid over the cell (the shape a reader makes out of a character at a glance).
inline constexpr int ToneBlockColumns = 2;
inline constexpr int ToneBlockRows = 7;
inline constexpr int ToneBlocks = ToneBlockColumns * ToneBlockRows;
struct TToneGlyphs {
    int CellWidth = 0;
    int CellHeight = 0;
    std::vector<int> Codes;                             // the candidates, lowest first
    std::vector<double> Ink;                            // each candidate's share of ink
    std::vector<std::array<double, ToneBlocks>> Blocks; // its share in each block, rows first
    double Most = 0;                                    // the darkest candidate's share
};
// For the window's candidates, or for the given strip cells.
TToneGlyphs ToneGlyphs(const TMonoRaster& Strip, int CellWidth, int CellHeight);
TToneGlyphs ToneGlyphs(const TMonoRaster& Strip, int CellWidth, int CellHeight, const std::vector<int>& Candidates);

struct TToneOptions {
    double Flatness = DefaultToneFlatness; // standard deviation at or below which a cell is flat
    bool Invert = false;                   // ink stands for light
    // The brightness that gets the darkest candidate's ink, and the one that gets no ink.
    double Black = 0;
    double White = 255;
    // Scores only the candidates whose ink could still win a cell; off, every candidate is scored
    // (the same choices, the plain way).
    bool Prune = true;
};

// The brightness levels below which and above which a picture's few extreme pixels lie (the
// first and the last percentile of its pixels as shown), for TToneOptions' Black and White: flat
// cells are then shaded on the same scale as the cells the threshold cuts into black and white.
void ToneLevels(const TGreyPicture& Grey, double& Black, double& White);
void ToneLevels(const TGreyHistogram& Histogram, double& Black, double& White);

// The part of the tone that cells could not show, owed to the next row of cells: carried from one
// band of a picture to the next.
struct TToneCarry {
    std::vector<double> Owed;
    TCellRow Above; // the last row's cells
};

// The size of the grey picture that ApplyTone takes for a text of Columns x Rows: one pixel a
// block.
inline int ToneWidth(int Columns) { return Columns * ToneBlockColumns; }
inline int ToneHeight(int Rows) { return Rows * ToneBlockRows; }

// Replaces, in Lines (the exact matcher's text, or blank lines of the text's size), the character
// of every cell whose brightness deviates over its blocks by at most the flatness by the candidate
// that best shows the cell's darkness (between White and Black, scaled to the darkest candidate's
// ink) block by block and as a whole; the lowest code among equals. Grey holds the picture at one
// pixel a block (ToneWidth x ToneHeight). What a character cannot show of a cell's tone is passed
// on to the cells to its right and below (error diffusion), so that a flat area keeps its tone on
// average; and a flat cell pays a little for repeating its left or upper neighbour's character, so
// that characters of nearly equal tone take turns rather than run as bands. Cells that deviate
// more keep their characters. Carry, when given, brings the error owed by the band above and takes
// what this band owes to the next.
void ApplyTone(const TGreyPicture& Grey, const TToneGlyphs& Glyphs, const TToneOptions& Options,
               std::vector<TCellRow>& Lines, TToneCarry* Carry = nullptr);
// The same for the window's strip, whose cell k holds code k: lines of text.
void ApplyTone(const TGreyPicture& Grey, const TToneGlyphs& Glyphs, const TToneOptions& Options,
               std::vector<std::string>& Lines, TToneCarry* Carry = nullptr);
