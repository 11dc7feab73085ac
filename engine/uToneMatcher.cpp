#include "uToneMatcher.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>

#include "uCharMatcher.h"
#include "uMonoRaster.h"

void TGreyHistogram::AddRow(const float* Luma, const std::uint8_t* Opaque, int Width)
{
    // Counted in whole numbers, four tables apart so that neighbours of one bin do not wait on
    // each other, and added in at the end of the row.
    std::uint32_t Bins[4][256] = {};
    int I = 0;
    auto BinOf = [&](int At) { return Opaque[At] == 0 ? 255 : std::clamp(static_cast<int>(Luma[At]), 0, 255); };
    for (; I + 4 <= Width; I += 4) {
        ++Bins[0][BinOf(I)];
        ++Bins[1][BinOf(I + 1)];
        ++Bins[2][BinOf(I + 2)];
        ++Bins[3][BinOf(I + 3)];
    }
    for (; I < Width; ++I)
        ++Bins[0][BinOf(I)];
    for (int B = 0; B < 256; ++B)
        Count[B] += static_cast<double>(Bins[0][B] + Bins[1][B] + Bins[2][B] + Bins[3][B]);
    Total += Width;
}

namespace {

TGreyHistogram HistogramOf(const TGreyPicture& Grey)
{
    TGreyHistogram Histogram;
    for (int Y = 0; Y < Grey.Height; ++Y) {
        const size_t Row = static_cast<size_t>(Y) * static_cast<size_t>(Grey.Width);
        Histogram.AddRow(Grey.Luma.data() + Row, Grey.Opaque.data() + Row, Grey.Width);
    }
    return Histogram;
}

} // namespace

int OtsuThreshold(const TGreyPicture& Grey)
{
    return OtsuThreshold(HistogramOf(Grey));
}

void ToneLevels(const TGreyPicture& Grey, double& Black, double& White)
{
    ToneLevels(HistogramOf(Grey), Black, White);
}

int OtsuThreshold(const TGreyHistogram& Shown)
{
    const double Total = Shown.Total;
    const double* Histogram = Shown.Count;
    if (Total == 0)
        return 128;
    double SumAll = 0;
    for (int B = 0; B < 256; ++B)
        SumAll += B * Histogram[B];
    // The cut after bin T that maximises the variance between the two classes.
    double WeightDark = 0, SumDark = 0, Best = -1;
    int BestCut = -1;
    for (int T = 0; T < 255; ++T) {
        WeightDark += Histogram[T];
        SumDark += T * Histogram[T];
        const double WeightLight = Total - WeightDark;
        if (WeightDark == 0 || WeightLight == 0)
            continue;
        const double MeanDark = SumDark / WeightDark;
        const double MeanLight = (SumAll - SumDark) / WeightLight;
        const double Between = WeightDark * WeightLight * (MeanDark - MeanLight) * (MeanDark - MeanLight);
        if (Between > Best) {
            Best = Between;
            BestCut = T;
        }
    }
    return BestCut < 0 ? 128 : BestCut + 1;
}

void ThresholdGrey(const TGreyPicture& Grey, float Threshold, TMonoRaster& Raster)
{
    const int Rows = std::min(Grey.Height, Raster.Height());
    const int Columns = std::min(Grey.Width, Raster.Width());
    // Eight pixels a byte at a time: the opaque ones are set, the others keep their bits.
    for (int Y = 0; Y < Rows; ++Y) {
        const size_t Row = static_cast<size_t>(Y) * static_cast<size_t>(Grey.Width);
        const float* Luma = Grey.Luma.data() + Row;
        const std::uint8_t* Opaque = Grey.Opaque.data() + Row;
        std::uint8_t* Bits = Raster.ScanLine(Y);
        for (int X0 = 0; X0 < Columns; X0 += 8) {
            const int Count = std::min(8, Columns - X0);
            unsigned Mask = 0, White = 0;
            for (int B = 0; B < Count; ++B) {
                const unsigned Bit = 0x80u >> B;
                const bool Shows = Opaque[X0 + B] != 0;
                Mask |= Shows ? Bit : 0;
                White |= Shows && Luma[X0 + B] >= Threshold ? Bit : 0;
            }
            std::uint8_t& Byte = Bits[X0 >> 3];
            Byte = static_cast<std::uint8_t>((Byte & ~Mask) | White);
        }
    }
}

std::vector<double> GlyphInk(const TMonoRaster& Strip, int CellWidth, int CellHeight)
{
    const int Cells = CellWidth > 0 ? std::max(255, Strip.Width() / CellWidth) : 255;
    std::vector<double> Ink(static_cast<size_t>(Cells), 0.0);
    if (CellWidth <= 0 || CellHeight <= 0 || Strip.Height() < CellHeight)
        return Ink;
    const double Area = static_cast<double>(CellWidth) * CellHeight;
    for (int Code = 0; Code < Cells; ++Code) {
        int Black = 0;
        for (int Y = 0; Y < CellHeight; ++Y)
            for (int X = Code * CellWidth; X < (Code + 1) * CellWidth && X < Strip.Width(); ++X)
                Black += Strip.Pixel(X, Y) ? 0 : 1;
        Ink[static_cast<size_t>(Code)] = Black / Area;
    }
    return Ink;
}

void ToneLevels(const TGreyHistogram& Shown, double& Black, double& White)
{
    const double Total = Shown.Total;
    const double* Histogram = Shown.Count;
    Black = 0;
    White = 255;
    if (Total == 0)
        return;
    double Seen = 0;
    int Low = 0, High = 255;
    for (int B = 0; B < 256; ++B) {
        Seen += Histogram[B];
        if (Seen >= 0.01 * Total) {
            Low = B;
            break;
        }
    }
    Seen = 0;
    for (int B = 255; B >= 0; --B) {
        Seen += Histogram[B];
        if (Seen >= 0.01 * Total) {
            High = B;
            break;
        }
    }
    // A picture of nearly one brightness keeps the full scale: nothing to stretch.
    if (High - Low >= 32) {
        Black = Low;
        White = High;
    }
}

void ApplyTone(const TGreyPicture& Grey, const std::vector<double>& Ink, int CellWidth,
               int CellHeight, const TToneOptions& Options, std::vector<std::string>& Lines)
{
    std::vector<TCellRow> Rows;
    for (const std::string& Line : Lines)
        Rows.emplace_back(Line.begin(), Line.end());
    for (TCellRow& Row : Rows)
        for (std::uint16_t& Cell : Row)
            Cell = static_cast<unsigned char>(Cell);
    ApplyTone(Grey, Ink, CellWidth, CellHeight, Options, WindowCandidates(), Rows);
    for (size_t R = 0; R < Rows.size(); ++R)
        for (size_t C = 0; C < Rows[R].size(); ++C)
            Lines[R][C] = static_cast<char>(Rows[R][C]);
}

void ApplyTone(const TGreyPicture& Grey, const std::vector<double>& Ink, int CellWidth,
               int CellHeight, const TToneOptions& Options, const std::vector<int>& Candidates,
               std::vector<TCellRow>& Rows)
{
    if (CellWidth <= 0 || CellHeight <= 0 || Candidates.empty())
        return;
    for (const int Cell : Candidates)
        if (Cell < 0 || static_cast<size_t>(Cell) >= Ink.size())
            return;
    // The darkest candidate sets the scale, so the darkest cell gets the darkest character and
    // the shades between spread over the range.
    double Least = 1, Most = 0;
    for (const int Cell : Candidates) {
        Least = std::min(Least, Ink[static_cast<size_t>(Cell)]);
        Most = std::max(Most, Ink[static_cast<size_t>(Cell)]);
    }
    // The candidates by ink, for a nearest-ink search in a few steps.
    std::vector<std::pair<double, int>> ByInk;
    for (const int Cell : Candidates)
        ByInk.emplace_back(Ink[static_cast<size_t>(Cell)], Cell);
    std::sort(ByInk.begin(), ByInk.end());
    // The candidate nearest to Want; the lowest cell among those equally near.
    auto Nearest = [&](double Want) {
        const auto Above = std::lower_bound(ByInk.begin(), ByInk.end(), std::make_pair(Want, -1));
        double Gap = 2;
        if (Above != ByInk.end())
            Gap = Above->first - Want;
        if (Above != ByInk.begin())
            Gap = std::min(Gap, Want - std::prev(Above)->first);
        int Best = INT_MAX;
        for (auto It = Above; It != ByInk.end() && It->first - Want <= Gap + 1e-12; ++It)
            Best = std::min(Best, It->second);
        for (auto It = Above; It != ByInk.begin() && Want - std::prev(It)->first <= Gap + 1e-12; --It)
            Best = std::min(Best, std::prev(It)->second);
        return Best;
    };
    const double Area = static_cast<double>(CellWidth) * CellHeight;
    const double Flat2 = Options.Flatness * Options.Flatness;
    for (size_t R = 0; R < Rows.size() && static_cast<long long>(R + 1) * CellHeight <= Grey.Height; ++R) {
        TCellRow& Line = Rows[R];
        for (size_t C = 0; C < Line.size() && static_cast<long long>(C + 1) * CellWidth <= Grey.Width; ++C) {
            double Sum = 0, Sum2 = 0;
            for (int Y = 0; Y < CellHeight; ++Y) {
                const size_t At = (R * static_cast<size_t>(CellHeight) + static_cast<size_t>(Y)) * static_cast<size_t>(Grey.Width)
                                  + C * static_cast<size_t>(CellWidth);
                const float* Luma = Grey.Luma.data() + At;
                const std::uint8_t* Opaque = Grey.Opaque.data() + At;
                for (int X = 0; X < CellWidth; ++X) {
                    const double V = Opaque[X] != 0 ? Luma[X] : 255.0f;
                    Sum += V;
                    Sum2 += V * V;
                }
            }
            const double Mean = Sum / Area;
            const double Variance = std::max(0.0, Sum2 / Area - Mean * Mean);
            if (Variance > Flat2)
                continue;
            double Dark = std::clamp((Options.White - Mean) / std::max(1.0, Options.White - Options.Black), 0.0, 1.0);
            if (Options.Invert)
                Dark = 1.0 - Dark;
            Line[C] = static_cast<std::uint16_t>(Nearest(Least + Dark * (Most - Least)));
        }
    }
}
