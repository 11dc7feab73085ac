#include "uToneMatcher.h"

#include <algorithm>
#include <array>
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
    std::vector<double> Ink(255, 0.0);
    if (CellWidth <= 0 || CellHeight <= 0 || Strip.Height() < CellHeight)
        return Ink;
    const double Area = static_cast<double>(CellWidth) * CellHeight;
    for (int Code = 0; Code < 255; ++Code) {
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

// The block of the coarse grid that a pixel of a cell falls in.
int ToneBlockOf(int X, int Y, int CellWidth, int CellHeight)
{
    return (Y * ToneBlockRows / CellHeight) * ToneBlockColumns + X * ToneBlockColumns / CellWidth;
}

// How much a miss of the cell's whole tone weighs against misses block by block: tone first,
// then shape.
constexpr double ToneWeight = 4.0;
// What it costs a cell to repeat the character to its left or above: among characters of nearly
// the same tone and shape a flat area then takes turns, and the error diffusion keeps its tone,
// where it would otherwise show rows of one character as bands.
constexpr float RepeatCost = 2e-3f;
// The most that a flat cell's blocks differ in darkness, as a share of the darkest candidate's ink.
constexpr float FlatSpread = 0.15f;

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

// Each candidate's score for one cell: Base + Tone x Mean + the sum over blocks of Shape x the
// block's tone, candidates side by side (Count a multiple of eight) so that they go through the
// vector unit together; the same sums in the same order on every path.
__attribute__((target_clones("avx2", "default"), optimize("O3")))
void ScoreCandidates(const float* Base, const float* Tone, const float* Shape, const float* Blocks, float Mean,
                     size_t Count, float* Score)
{
    for (size_t K = 0; K < Count; ++K)
        Score[K] = 0.0f;
    for (size_t B = 0; B < ToneBlocks; ++B) {
        const float* Column = Shape + B * Count;
        const float Block = Blocks[B];
        for (size_t K = 0; K < Count; ++K)
            Score[K] += Column[K] * Block;
    }
    for (size_t K = 0; K < Count; ++K)
        Score[K] += Base[K] + Tone[K] * Mean;
}

} // namespace

TToneGlyphs ToneGlyphs(const TMonoRaster& Strip, int CellWidth, int CellHeight)
{
    TToneGlyphs Glyphs;
    Glyphs.CellWidth = CellWidth;
    Glyphs.CellHeight = CellHeight;
    if (CellWidth <= 0 || CellHeight <= 0 || Strip.Height() < CellHeight)
        return Glyphs;
    std::array<int, ToneBlocks> Area{};
    for (int Y = 0; Y < CellHeight; ++Y)
        for (int X = 0; X < CellWidth; ++X)
            ++Area[static_cast<size_t>(ToneBlockOf(X, Y, CellWidth, CellHeight))];
    const double CellArea = static_cast<double>(CellWidth) * CellHeight;
    for (int Code = 32; Code <= 122; ++Code) {
        if (!IsCandidateCode(Code))
            continue;
        std::array<double, ToneBlocks> Blocks{};
        int Black = 0;
        for (int Y = 0; Y < CellHeight; ++Y)
            for (int X = 0; X < CellWidth; ++X) {
                const int At = Code * CellWidth + X;
                if (At < Strip.Width() && !Strip.Pixel(At, Y)) {
                    ++Black;
                    Blocks[static_cast<size_t>(ToneBlockOf(X, Y, CellWidth, CellHeight))] += 1;
                }
            }
        for (size_t B = 0; B < Blocks.size(); ++B)
            Blocks[B] = Area[B] > 0 ? Blocks[B] / Area[B] : 0;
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
    const int CellWidth = Glyphs.CellWidth, CellHeight = Glyphs.CellHeight;
    if (CellWidth <= 0 || CellHeight <= 0 || Glyphs.Codes.empty())
        return;
    const size_t Rows = std::min(Lines.size(), static_cast<size_t>(Grey.Height / CellHeight));
    const size_t Columns = static_cast<size_t>(Grey.Width / CellWidth);
    const size_t Candidates = Glyphs.Codes.size();
    const size_t Count = (Candidates + 7) / 8 * 8; // room for whole vectors; the spare ones never win
    // Every cell's choice is the least of Base + Tone x (the cell's tone) + the sum over blocks
    // of Shape x (the block's tone): the squared misses, weighted by the blocks' areas, expanded
    // so that the candidates are scored side by side.
    std::array<int, ToneBlocks> Area{};
    for (int Y = 0; Y < CellHeight; ++Y)
        for (int X = 0; X < CellWidth; ++X)
            ++Area[static_cast<size_t>(ToneBlockOf(X, Y, CellWidth, CellHeight))];
    const double CellArea = static_cast<double>(CellWidth) * CellHeight;
    std::vector<float> Base(Count, 1e30f), Tone(Count), Shape(Count * ToneBlocks);
    for (size_t K = 0; K < Candidates; ++K) {
        double Q = ToneWeight * Glyphs.Ink[K] * Glyphs.Ink[K];
        for (size_t B = 0; B < ToneBlocks; ++B) {
            const double Weight = Area[B] / CellArea;
            Q += Weight * Glyphs.Blocks[K][B] * Glyphs.Blocks[K][B];
            Shape[B * Count + K] = static_cast<float>(-2 * Weight * Glyphs.Blocks[K][B]);
        }
        Base[K] = static_cast<float>(Q);
        Tone[K] = static_cast<float>(-2 * ToneWeight * Glyphs.Ink[K]);
    }
    // Where each column of blocks starts in a cell (the first X with X x columns / width = B).
    std::array<int, ToneBlockColumns + 1> BlockStart{};
    for (int B = 0; B <= ToneBlockColumns; ++B)
        BlockStart[static_cast<size_t>(B)] = (B * CellWidth + ToneBlockColumns - 1) / ToneBlockColumns;

    const bool Every = Options.Flatness * 2 >= 255; // no cell deviates by more than half the scale
    const double Flat2 = Options.Flatness * Options.Flatness;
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
    std::vector<std::array<float, ToneBlocks>> Sums(Columns);
    std::vector<double> Sum(Columns), Sum2(Columns);
    std::vector<float> Dark(static_cast<size_t>(Grey.Width));
    std::vector<float> Score(Count);
    std::vector<int> Index(256, -1); // each candidate code's place
    for (size_t K = 0; K < Candidates; ++K)
        Index[static_cast<size_t>(Glyphs.Codes[K])] = static_cast<int>(K);
    std::string Above = Carry != nullptr ? Carry->Above : std::string();
    for (size_t R = 0; R < Rows; ++R) {
        std::fill(Sums.begin(), Sums.end(), std::array<float, ToneBlocks>{});
        std::fill(Sum.begin(), Sum.end(), 0.0);
        std::fill(Sum2.begin(), Sum2.end(), 0.0);
        for (int Y = 0; Y < CellHeight; ++Y) {
            const size_t At = (R * static_cast<size_t>(CellHeight) + static_cast<size_t>(Y)) * static_cast<size_t>(Grey.Width);
            const float* Luma = Grey.Luma.data() + At;
            const std::uint8_t* Opaque = Grey.Opaque.data() + At;
            RowDarkness(Luma, Opaque, Grey.Width, Gain, Offset, Most, Dark.data());
            const size_t BlockRow = static_cast<size_t>(Y * ToneBlockRows / CellHeight) * ToneBlockColumns;
            for (size_t C = 0; C < Columns; ++C) {
                float* Blocks = Sums[C].data() + BlockRow;
                const size_t First = C * static_cast<size_t>(CellWidth);
                for (size_t B = 0; B < ToneBlockColumns; ++B) {
                    float Part = 0;
                    for (int X = BlockStart[B]; X < BlockStart[B + 1]; ++X)
                        Part += Dark[First + static_cast<size_t>(X)];
                    Blocks[B] += Part;
                }
                if (Every)
                    continue;
                double S = 0, S2 = 0;
                for (int X = 0; X < CellWidth; ++X) {
                    const size_t I = First + static_cast<size_t>(X);
                    const double V = Opaque[I] != 0 ? Luma[I] : 255.0;
                    S += V;
                    S2 += V * V;
                }
                Sum[C] += S;
                Sum2[C] += S2;
            }
        }
        std::string& Line = Lines[R];
        std::fill(Next.begin(), Next.end(), 0.0);
        for (size_t C = 0; C < Columns && C < Line.size(); ++C) {
            if (!Every) {
                const double Mean = Sum[C] / CellArea;
                if (std::max(0.0, Sum2[C] / CellArea - Mean * Mean) > Flat2)
                    continue;
            }
            const float Debt = static_cast<float>(Owed[C + 1]);
            float Whole = 0;
            std::array<float, ToneBlocks> Blocks{};
            for (size_t B = 0; B < ToneBlocks; ++B)
                if (Area[B] > 0) {
                    Whole += Sums[C][B];
                    Blocks[B] = Sums[C][B] / static_cast<float>(Area[B]) + Debt;
                }
            const float Mean = Whole / static_cast<float>(CellArea) + Debt;
            ScoreCandidates(Base.data(), Tone.data(), Shape.data(), Blocks.data(), Mean, Count, Score.data());
            // Only a flat cell takes turns: a line or an edge repeats its character on purpose.
            const auto [Lightest, Darkest] = std::minmax_element(Blocks.begin(), Blocks.end());
            if (*Darkest - *Lightest <= FlatSpread * Most)
                for (const int Neighbour : {C > 0 ? Index[static_cast<unsigned char>(Line[C - 1])] : -1,
                                            C < Above.size() ? Index[static_cast<unsigned char>(Above[C])] : -1})
                    if (Neighbour >= 0)
                        Score[static_cast<size_t>(Neighbour)] += RepeatCost;
            const size_t Best = static_cast<size_t>(std::min_element(Score.begin(), Score.end()) - Score.begin());
            Line[C] = static_cast<char>(Glyphs.Codes[Best]);
            // Floyd and Steinberg's shares of what the character missed.
            const double Miss = Mean - Glyphs.Ink[Best];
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
