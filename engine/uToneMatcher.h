#pragma once
// The converter's opt-in art paths, beside the exact matcher: a grey picture kept before the cut
// to black and white, a threshold chosen from its histogram, and flat cells matched by darkness
// against the glyphs' ink. Free of Qt.

#include <cstdint>
#include <string>
#include <vector>

#include "BigBuffers.h"
#include "uCharMatcher.h"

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

// The largest standard deviation of brightness (0 to 255) of a cell that --tone treats as flat.
inline constexpr int DefaultToneFlatness = 20;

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

struct TToneOptions {
    double Flatness = DefaultToneFlatness; // standard deviation at or below which a cell is flat
    bool Invert = false;                   // ink stands for light
    // The brightness that gets the darkest candidate's ink, and the one that gets no ink.
    double Black = 0;
    double White = 255;
};

// The brightness levels below which and above which a picture's few extreme pixels lie (the
// first and the last percentile of its pixels as shown), for TToneOptions' Black and White: flat
// cells are then shaded on the same scale as the cells the threshold cuts into black and white.
void ToneLevels(const TGreyPicture& Grey, double& Black, double& White);
void ToneLevels(const TGreyHistogram& Histogram, double& Black, double& White);

// Replaces, in Lines (the exact matcher's text for the cells of Grey), the character of every flat
// cell by the candidate whose ink share is nearest to the cell's darkness (between White and
// Black) scaled to the darkest candidate's ink; the lowest code among equals. Cells that are not
// flat keep their characters.
void ApplyTone(const TGreyPicture& Grey, const std::vector<double>& Ink, int CellWidth,
               int CellHeight, const TToneOptions& Options, std::vector<std::string>& Lines);

// The same for rows of strip cells matched against Candidates (ascending strip cells): flat
// cells get the candidate nearest in ink, the lowest cell among equals.
void ApplyTone(const TGreyPicture& Grey, const std::vector<double>& Ink, int CellWidth,
               int CellHeight, const TToneOptions& Options, const std::vector<int>& Candidates,
               std::vector<TCellRow>& Rows);
