/*
 * Mask builds a float weight grid once per glyph from the strip, giving 1 where the strip pixel is
 * unset and 0 elsewhere. ColourRow sums each colour plane over a cell, both plainly and weighted
 * by that grid, and takes the rest as the difference of the two sums.
 */
#include "uCellColours.h"

#include <algorithm>

#include "uMonoRaster.h"

TCellColourer::TCellColourer(const TMonoRaster& Strip, int CellWidth, int CellHeight)
    : FStrip(Strip), FCellWidth(std::max(0, CellWidth)), FCellHeight(std::max(0, CellHeight)),
      FNoInk(static_cast<size_t>(FCellWidth) * static_cast<size_t>(FCellHeight), 0.0f)
{
}

const std::vector<float>& TCellColourer::Mask(int Glyph)
{
    const long long Left = static_cast<long long>(Glyph) * FCellWidth;
    // With CellWidth 8 and a strip 800 wide, glyph 99 spans pixels 792 to 799 and is built, while
    // glyph 100 would start at 800 and gets FNoInk.
    if (Glyph < 0 || FCellWidth == 0 || Left + FCellWidth > FStrip.Width())
        return FNoInk;
    if (static_cast<size_t>(Glyph) >= FMasks.size())
        FMasks.resize(static_cast<size_t>(Glyph) + 1);
    std::vector<float>& M = FMasks[static_cast<size_t>(Glyph)];
    // An empty vector marks a mask not yet built. A later call may resize FMasks, so the returned
    // reference holds only until then.
    if (M.empty()) {
        M.assign(FNoInk.size(), 0.0f);
        for (int Y = 0; Y < FCellHeight && Y < FStrip.Height(); ++Y)
            for (int X = 0; X < FCellWidth; ++X)
                M[static_cast<size_t>(Y * FCellWidth + X)] = FStrip.Pixel(static_cast<int>(Left) + X, Y) ? 0.0f : 1.0f;
    }
    return M;
}

void TCellColourer::ColourRow(const float* Red, const float* Green, const float* Blue, int Width, const int* Glyphs,
                              int Columns, TCellColour* Out)
{
    const float* Planes[3] = {Red, Green, Blue};
    for (int C = 0; C < Columns; ++C) {
        const std::vector<float>& M = Mask(Glyphs[C]);
        // Sums over the whole cell and under the ink; the rest is their difference.
        double All[3] = {}, Ink[3] = {};
        double InkCount = 0;
        const long long Left = static_cast<long long>(C) * FCellWidth;
        // With Width 20 and cell width 8, column 2 starts at 16 and takes 4 pixels, and column 3
        // takes 0.
        const int Across = static_cast<int>(std::clamp<long long>(Width - Left, 0, FCellWidth));
        for (int Y = 0; Y < FCellHeight; ++Y) {
            const float* Weight = M.data() + static_cast<size_t>(Y) * static_cast<size_t>(FCellWidth);
            const size_t At = static_cast<size_t>(Y) * static_cast<size_t>(Width) + static_cast<size_t>(Left);
            float Count = 0;
            for (int X = 0; X < Across; ++X)
                Count += Weight[X];
            InkCount += Count;
            for (int K = 0; K < 3; ++K) {
                const float* P = Planes[K] + At;
                float Sum = 0, Under = 0;
                for (int X = 0; X < Across; ++X) {
                    Sum += P[X];
                    Under += Weight[X] * P[X];
                }
                All[K] += Sum;
                Ink[K] += Under;
            }
        }
        // Area and InkCount count only the pixels taken, so a glyph whose ink lies wholly beyond
        // Width gives HasInk false.
        const double Area = static_cast<double>(Across) * FCellHeight;
        TCellColour& Cell = Out[C];
        Cell = TCellColour();
        Cell.HasInk = InkCount > 0;
        Cell.HasRest = Area - InkCount > 0;
        for (int K = 0; K < 3; ++K) {
            Cell.Ink[K] = Cell.HasInk ? static_cast<float>(Ink[K] / InkCount) : 0.0f;
            Cell.Rest[K] = Cell.HasRest ? static_cast<float>((All[K] - Ink[K]) / (Area - InkCount)) : 0.0f;
        }
    }
}
