#include "uCellColours.h"

#include <algorithm>

#include "uMonoRaster.h"

TCellColourer::TCellColourer(const TMonoRaster& Strip, int CellWidth, int CellHeight)
    : FStrip(Strip), FCellWidth(std::max(0, CellWidth)), FCellHeight(std::max(0, CellHeight)),
      FNoInk(static_cast<size_t>(FCellWidth) * static_cast<size_t>(FCellHeight), 0)
{
}

const std::vector<std::uint8_t>& TCellColourer::Mask(int Glyph)
{
    const long long Left = static_cast<long long>(Glyph) * FCellWidth;
    if (Glyph < 0 || FCellWidth == 0 || Left + FCellWidth > FStrip.Width())
        return FNoInk;
    if (static_cast<size_t>(Glyph) >= FMasks.size())
        FMasks.resize(static_cast<size_t>(Glyph) + 1);
    std::vector<std::uint8_t>& M = FMasks[static_cast<size_t>(Glyph)];
    if (M.empty()) {
        M.assign(FNoInk.size(), 0);
        for (int Y = 0; Y < FCellHeight && Y < FStrip.Height(); ++Y)
            for (int X = 0; X < FCellWidth; ++X)
                M[static_cast<size_t>(Y * FCellWidth + X)] = FStrip.Pixel(static_cast<int>(Left) + X, Y) ? 0 : 1;
    }
    return M;
}

void TCellColourer::ColourRow(const float* Rgb, int Width, const int* Glyphs, int Columns, TCellColour* Out)
{
    for (int C = 0; C < Columns; ++C) {
        const std::vector<std::uint8_t>& M = Mask(Glyphs[C]);
        double Sum[2][3] = {};
        long long Count[2] = {};
        const long long Left = static_cast<long long>(C) * FCellWidth;
        const int Across = static_cast<int>(std::clamp<long long>(Width - Left, 0, FCellWidth));
        for (int Y = 0; Y < FCellHeight; ++Y) {
            const float* P = Rgb + (static_cast<size_t>(Y) * static_cast<size_t>(Width) + static_cast<size_t>(Left)) * 3;
            const std::uint8_t* Ink = M.data() + static_cast<size_t>(Y) * static_cast<size_t>(FCellWidth);
            for (int X = 0; X < Across; ++X) {
                const int Side = Ink[X] != 0 ? 0 : 1;
                Sum[Side][0] += P[3 * X];
                Sum[Side][1] += P[3 * X + 1];
                Sum[Side][2] += P[3 * X + 2];
                ++Count[Side];
            }
        }
        TCellColour& Cell = Out[C];
        Cell = TCellColour();
        Cell.HasInk = Count[0] > 0;
        Cell.HasRest = Count[1] > 0;
        for (int K = 0; K < 3; ++K) {
            Cell.Ink[K] = Cell.HasInk ? static_cast<float>(Sum[0][K] / static_cast<double>(Count[0])) : 0.0f;
            Cell.Rest[K] = Cell.HasRest ? static_cast<float>(Sum[1][K] / static_cast<double>(Count[1])) : 0.0f;
        }
    }
}
