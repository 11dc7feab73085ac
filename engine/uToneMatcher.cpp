#include "uToneMatcher.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <numeric>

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

namespace {

// How much a miss of the cell's whole tone weighs against misses block by block: tone first,
// then shape.
constexpr double ToneWeight = 4.0;
// What it costs a cell to repeat the character to its left or above: among characters of nearly
// the same tone and shape a flat area then takes turns, and the error diffusion keeps its tone,
// where it would otherwise show rows of one character as bands.
constexpr float RepeatCost = 5e-3f;
// The most that a flat cell's blocks differ in darkness, as a share of the darkest candidate's ink.
constexpr float FlatSpread = 0.15f;
// Sets this large are pruned by ink before they are scored; for smaller ones the pruning costs
// more than it saves.
constexpr size_t PruneFrom = 128;

// The darkness of a row of pixels, Gain x brightness + Offset within 0 and Most; what is not
// opaque shows white.
__attribute__((target_clones("avx2", "default"), optimize("O3")))
void RowDarkness(const float* Luma, const std::uint8_t* Opaque, int Width, float Gain, float Offset, float Most,
                 float* Dark)
{
    for (int X = 0; X < Width; ++X) {
        const float V = Opaque[X] != 0 ? Luma[X] : 255.0f;
        Dark[X] = std::min(std::max(Gain * V + Offset, 0.0f), Most);
    }
}

// The candidates as the tone matcher scores them, side by side (Count a multiple of eight, the
// spare ones never win) so that they go through the vector unit together: each one's score for a
// cell is Base + Tone x the cell's tone + the sum over blocks of Shape x the block's tone (the
// squared misses expanded) + Penalty.
struct TToneTable {
    size_t Count = 0;
    std::vector<float> Base, Tone, Shape, Penalty; // Shape: block after block, Count each
    std::vector<std::int32_t> Code;
};

// Eight floats or codes of eight candidates, in the vector unit's registers. They never cross a
// call between code built for different vector units (the helper below is always inlined), so the
// compiler's note on their calling convention does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"
typedef float TLaneScores __attribute__((vector_size(32)));
typedef std::int32_t TLaneCodes __attribute__((vector_size(32)));

template <typename T>
inline __attribute__((always_inline)) T LoadLanes(const void* From)
{
    T Lanes;
    std::memcpy(&Lanes, From, sizeof Lanes);
    return Lanes;
}

// The candidate of the least score among candidates First to First + Span (multiples of eight),
// the lowest code among equals, and that score: eight lanes each keep their best, so that the
// comparisons run in the vector unit too. The same sums in the same order on every path.
__attribute__((target_clones("avx2", "default"), optimize("O3")))
std::int32_t BestCandidate(const TToneTable& Table, size_t First, size_t Span, const float* Blocks, float Mean,
                           float& Least)
{
    constexpr size_t Lanes = 8;
    const float* Base = Table.Base.data();
    const float* Tone = Table.Tone.data();
    const float* Shape = Table.Shape.data();
    const float* Penalty = Table.Penalty.data();
    const std::int32_t* Code = Table.Code.data();
    const size_t Stride = Table.Count;
    TLaneScores Best = {3e38f, 3e38f, 3e38f, 3e38f, 3e38f, 3e38f, 3e38f, 3e38f};
    TLaneCodes BestCode = {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX};
    for (size_t K = First; K < First + Span; K += Lanes) {
        TLaneScores Score = {};
        for (size_t B = 0; B < ToneBlocks; ++B)
            Score += LoadLanes<TLaneScores>(Shape + B * Stride + K) * Blocks[B];
        Score = Score + (LoadLanes<TLaneScores>(Base + K) + LoadLanes<TLaneScores>(Tone + K) * Mean)
                + LoadLanes<TLaneScores>(Penalty + K);
        const TLaneCodes Codes = LoadLanes<TLaneCodes>(Code + K);
        const TLaneCodes Better = (Score < Best) | ((Score == Best) & (Codes < BestCode));
        Best = Better ? Score : Best;
        BestCode = Better ? Codes : BestCode;
    }
    size_t Lane = 0;
    for (size_t J = 1; J < Lanes; ++J)
        if (Best[J] < Best[Lane] || (Best[J] == Best[Lane] && BestCode[J] < BestCode[Lane]))
            Lane = J;
    Least = Best[Lane];
    return BestCode[Lane];
}

// The place of the ink nearest Tone among inks in ascending order.
size_t NearestInk(const std::vector<float>& Ink, float Tone)
{
    const size_t Above = static_cast<size_t>(std::lower_bound(Ink.begin(), Ink.end(), Tone) - Ink.begin());
    if (Above == Ink.size())
        return Above - 1;
    return Above > 0 && Tone - Ink[Above - 1] < Ink[Above] - Tone ? Above - 1 : Above;
}

// How much of the span [First, First + 1) lies in [Low, High).
double Overlap(int First, double Low, double High)
{
    return std::max(0.0, std::min<double>(First + 1, High) - std::max<double>(First, Low));
}

} // namespace

TToneGlyphs ToneGlyphs(const TMonoRaster& Strip, int CellWidth, int CellHeight)
{
    return ToneGlyphs(Strip, CellWidth, CellHeight, WindowCandidates());
}

TToneGlyphs ToneGlyphs(const TMonoRaster& Strip, int CellWidth, int CellHeight, const std::vector<int>& Candidates)
{
    TToneGlyphs Glyphs;
    Glyphs.CellWidth = CellWidth;
    Glyphs.CellHeight = CellHeight;
    if (CellWidth <= 0 || CellHeight <= 0 || Strip.Height() < CellHeight)
        return Glyphs;
    // The blocks split the cell evenly; a pixel on a border counts in both by the share it has.
    const double BlockWidth = static_cast<double>(CellWidth) / ToneBlockColumns;
    const double BlockHeight = static_cast<double>(CellHeight) / ToneBlockRows;
    const double CellArea = static_cast<double>(CellWidth) * CellHeight;
    std::vector<int> Cells = Candidates;
    std::sort(Cells.begin(), Cells.end());
    for (const int Code : Cells) {
        if (Code < 0)
            continue;
        std::array<double, ToneBlocks> Blocks{};
        int Black = 0;
        for (int Y = 0; Y < CellHeight; ++Y)
            for (int X = 0; X < CellWidth; ++X) {
                const int At = Code * CellWidth + X;
                if (At >= Strip.Width() || Strip.Pixel(At, Y))
                    continue;
                ++Black;
                for (int BY = 0; BY < ToneBlockRows; ++BY)
                    for (int BX = 0; BX < ToneBlockColumns; ++BX)
                        Blocks[static_cast<size_t>(BY * ToneBlockColumns + BX)]
                            += Overlap(X, BX * BlockWidth, (BX + 1) * BlockWidth) * Overlap(Y, BY * BlockHeight, (BY + 1) * BlockHeight);
            }
        for (double& B : Blocks)
            B /= BlockWidth * BlockHeight;
        Glyphs.Codes.push_back(Code);
        Glyphs.Ink.push_back(Black / CellArea);
        Glyphs.Blocks.push_back(Blocks);
        Glyphs.Most = std::max(Glyphs.Most, Black / CellArea);
    }
    return Glyphs;
}

void ApplyTone(const TGreyPicture& Grey, const TToneGlyphs& Glyphs, const TToneOptions& Options,
               std::vector<std::string>& Lines, TToneCarry* Carry)
{
    // The window's strip holds code k in its cell k.
    std::vector<TCellRow> Rows;
    Rows.reserve(Lines.size());
    for (const std::string& Line : Lines) {
        TCellRow Row(Line.size());
        for (size_t C = 0; C < Line.size(); ++C)
            Row[C] = static_cast<unsigned char>(Line[C]);
        Rows.push_back(std::move(Row));
    }
    ApplyTone(Grey, Glyphs, Options, Rows, Carry);
    for (size_t R = 0; R < Rows.size(); ++R)
        for (size_t C = 0; C < Rows[R].size(); ++C)
            Lines[R][C] = static_cast<char>(Rows[R][C]);
}

void ApplyTone(const TGreyPicture& Grey, const TToneGlyphs& Glyphs, const TToneOptions& Options,
               std::vector<TCellRow>& Lines, TToneCarry* Carry)
{
    if (Glyphs.Codes.empty())
        return;
    const size_t Rows = std::min(Lines.size(), static_cast<size_t>(Grey.Height / ToneBlockRows));
    const size_t Columns = static_cast<size_t>(Grey.Width / ToneBlockColumns);
    const size_t Candidates = Glyphs.Codes.size();
    const size_t Count = (Candidates + 7) / 8 * 8; // room for whole vectors; the spare ones never win
    // The candidates from the least ink to the most, so that those whose ink alone is too far
    // from a cell's tone to win lie outside one span and are never scored.
    std::vector<size_t> Order(Candidates);
    std::iota(Order.begin(), Order.end(), size_t{0});
    std::stable_sort(Order.begin(), Order.end(), [&](size_t A, size_t B) { return Glyphs.Ink[A] < Glyphs.Ink[B]; });
    std::vector<float> Ink(Candidates);
    TToneTable Table;
    Table.Count = Count;
    Table.Base.assign(Count, 1e30f);
    Table.Tone.assign(Count, 0.0f);
    Table.Shape.assign(Count * ToneBlocks, 0.0f);
    Table.Penalty.assign(Count, 0.0f);
    Table.Code.assign(Count, INT32_MAX);
    for (size_t I = 0; I < Candidates; ++I) {
        const size_t K = Order[I];
        double Q = ToneWeight * Glyphs.Ink[K] * Glyphs.Ink[K];
        for (size_t B = 0; B < ToneBlocks; ++B) {
            Q += Glyphs.Blocks[K][B] * Glyphs.Blocks[K][B] / ToneBlocks;
            Table.Shape[B * Count + I] = static_cast<float>(-2 * Glyphs.Blocks[K][B] / ToneBlocks);
        }
        Table.Base[I] = static_cast<float>(Q);
        Table.Tone[I] = static_cast<float>(-2 * ToneWeight * Glyphs.Ink[K]);
        Ink[I] = static_cast<float>(Glyphs.Ink[K]);
        Table.Code[I] = Glyphs.Codes[K];
    }

    const bool Every = Options.Flatness * 2 >= 255; // no cell deviates by more than half the scale
    const float Most = static_cast<float>(Glyphs.Most);
    // Darkness from brightness: White gives no ink, Black the darkest candidate's; inverted, the
    // other way round.
    const float Scale = static_cast<float>(Glyphs.Most / std::max(1.0, Options.White - Options.Black));
    const float White = static_cast<float>(Options.White);
    const float Gain = Options.Invert ? Scale : -Scale;
    const float Offset = Options.Invert ? Most - White * Scale : White * Scale;
    // The tone owed to each cell of this row and of the next, one spare cell either side.
    std::vector<double> Owed(Columns + 2, 0.0), Next(Columns + 2, 0.0);
    if (Carry != nullptr && Carry->Owed.size() == Owed.size())
        Owed = Carry->Owed;
    // A row of cells: each block's darkness, cell after cell.
    std::vector<float> Dark(Columns * ToneBlocks);
    std::vector<float> Row(static_cast<size_t>(Grey.Width));
    std::vector<int> Index(static_cast<size_t>(*std::max_element(Glyphs.Codes.begin(), Glyphs.Codes.end())) + 1, -1); // each candidate cell's place
    for (size_t I = 0; I < Candidates; ++I)
        Index[static_cast<size_t>(Table.Code[I])] = static_cast<int>(I);
    TCellRow Above = Carry != nullptr ? Carry->Above : TCellRow();
    auto PlaceOf = [&](std::uint16_t Cell) { return Cell < Index.size() ? Index[Cell] : -1; };
    for (size_t R = 0; R < Rows; ++R) {
        for (int BY = 0; BY < ToneBlockRows; ++BY) {
            const size_t At = (R * ToneBlockRows + static_cast<size_t>(BY)) * static_cast<size_t>(Grey.Width);
            RowDarkness(Grey.Luma.data() + At, Grey.Opaque.data() + At, Grey.Width, Gain, Offset, Most, Row.data());
            for (size_t C = 0; C < Columns; ++C)
                for (size_t BX = 0; BX < ToneBlockColumns; ++BX)
                    Dark[C * ToneBlocks + static_cast<size_t>(BY) * ToneBlockColumns + BX] = Row[C * ToneBlockColumns + BX];
        }
        TCellRow& Line = Lines[R];
        std::fill(Next.begin(), Next.end(), 0.0);
        for (size_t C = 0; C < Columns && C < Line.size(); ++C) {
            if (!Every) {
                // The spread of the cell's brightness, over its blocks.
                double Sum = 0, Sum2 = 0;
                for (int BY = 0; BY < ToneBlockRows; ++BY)
                    for (size_t BX = 0; BX < ToneBlockColumns; ++BX)
                        Sum += Grey.At(static_cast<int>(C * ToneBlockColumns + BX), static_cast<int>(R * ToneBlockRows) + BY);
                const double Mean = Sum / ToneBlocks;
                for (int BY = 0; BY < ToneBlockRows; ++BY)
                    for (size_t BX = 0; BX < ToneBlockColumns; ++BX) {
                        const double D = Grey.At(static_cast<int>(C * ToneBlockColumns + BX), static_cast<int>(R * ToneBlockRows) + BY) - Mean;
                        Sum2 += D * D;
                    }
                if (Sum2 / ToneBlocks > static_cast<double>(Options.Flatness) * Options.Flatness)
                    continue;
            }
            const float Debt = static_cast<float>(Owed[C + 1]);
            std::array<float, ToneBlocks> Blocks{};
            float Whole = 0;
            float Lightest = Dark[C * ToneBlocks] + Debt, Darkest = Lightest;
            for (size_t B = 0; B < ToneBlocks; ++B) {
                Whole += Dark[C * ToneBlocks + B];
                Blocks[B] = Dark[C * ToneBlocks + B] + Debt;
                Lightest = std::min(Lightest, Blocks[B]);
                Darkest = std::max(Darkest, Blocks[B]);
            }
            const float Mean = Whole / ToneBlocks + Debt;
            // A candidate misses the cell by at least (ToneWeight + 1) x (its ink - the cell's
            // tone)², as its blocks average to its ink and the cell's to its tone. The eight
            // candidates around the nearest ink bound the least miss, and only the span of inks
            // that could still do better is scored, with room for rounding so that none that
            // could win is left out.
            size_t First = 0, Last = Candidates;
            float Least = 0;
            if (Options.Prune && Candidates >= PruneFrom) {
                const size_t Near = NearestInk(Ink, Mean) / 8 * 8;
                BestCandidate(Table, Near, 8, Blocks.data(), Mean, Least);
                float Own = ToneWeight * Mean * Mean; // what the expanded scores leave out
                for (size_t B = 0; B < ToneBlocks; ++B)
                    Own += Blocks[B] * Blocks[B] / ToneBlocks;
                const float Miss = std::max(0.0f, Least + Own);
                const float Reach = std::sqrt((Miss + RepeatCost) / (ToneWeight + 1) + 1e-3f);
                First = static_cast<size_t>(std::lower_bound(Ink.begin(), Ink.end(), Mean - Reach) - Ink.begin());
                Last = static_cast<size_t>(std::upper_bound(Ink.begin(), Ink.end(), Mean + Reach) - Ink.begin());
                First = std::min(First, Near) / 8 * 8;
                Last = std::max(Last, Near + 1);
            }
            const size_t Span = (Last - First + 7) / 8 * 8;
            // Only a flat cell takes turns: a line or an edge repeats its character on purpose.
            int Repeated[2] = {-1, -1};
            if (Darkest - Lightest <= FlatSpread * Most) {
                Repeated[0] = C > 0 ? PlaceOf(Line[C - 1]) : -1;
                Repeated[1] = C < Above.size() ? PlaceOf(Above[C]) : -1;
                for (const int Neighbour : Repeated)
                    if (Neighbour >= 0 && Ink[static_cast<size_t>(Neighbour)] > 0) // blank is no band
                        Table.Penalty[static_cast<size_t>(Neighbour)] += RepeatCost;
            }
            const std::int32_t Chosen = BestCandidate(Table, First, Span, Blocks.data(), Mean, Least);
            for (const int Neighbour : Repeated)
                if (Neighbour >= 0)
                    Table.Penalty[static_cast<size_t>(Neighbour)] = 0.0f;
            const size_t Best = static_cast<size_t>(PlaceOf(static_cast<std::uint16_t>(Chosen)));
            Line[C] = static_cast<std::uint16_t>(Chosen);
            // Floyd and Steinberg's shares of what the character missed.
            const double Miss = Mean - Glyphs.Ink[Order[Best]];
            Owed[C + 2] += Miss * 7 / 16;
            Next[C] += Miss * 3 / 16;
            Next[C + 1] += Miss * 5 / 16;
            Next[C + 2] += Miss * 1 / 16;
        }
        std::swap(Owed, Next);
        Above = Line;
    }
    if (Carry != nullptr) {
        Carry->Owed = Owed;
        Carry->Above = Above;
    }
}
