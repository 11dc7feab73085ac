#include "uPictureScaler.h"


#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <deque>
#include <memory>
#include <thread>
#include <vector>

#include "Graphics.h"
#include "uCanvasPipe.h"
#include "graphics/JPEG.h"

namespace {

// How the source pixels of one axis spread over the target pixels: for source pixel s, the spans
// First[s] to First[s + 1] give each target pixel it falls into and the part of it that does.
struct TSpan {
    int Target;
    float Weight;
};

struct TAxisMap {
    std::vector<int> First;
    std::vector<TSpan> Spans;
};

TAxisMap Coverage(int Source, int Target)
{
    TAxisMap Map;
    Map.First.reserve(static_cast<size_t>(Source) + 1);
    const double Scale = static_cast<double>(Target) / Source;
    for (int S = 0; S < Source; ++S) {
        Map.First.push_back(static_cast<int>(Map.Spans.size()));
        const double Begin = S * Scale;
        const double End = (S + 1) * Scale;
        for (int T = static_cast<int>(std::floor(Begin)); T < End && T < Target; ++T) {
            const double Overlap = std::min<double>(End, T + 1) - std::max<double>(Begin, T);
            if (Overlap > 1e-9)
                Map.Spans.push_back({T, static_cast<float>(Overlap)});
        }
    }
    Map.First.push_back(static_cast<int>(Map.Spans.size()));
    return Map;
}

// The hot loops of whole rows, written plainly for the compiler's vector code: brightness in
// thousandths as the colour rule weighs it, and a row added into another with a weight.
__attribute__((target_clones("avx2", "default"), optimize("O3")))
void BrightnessGray(const std::uint8_t* Pixels, int Count, std::int32_t* Value)
{
    for (int I = 0; I < Count; ++I)
        Value[I] = 1000 * Pixels[I];
}

template <int RedAt>
inline __attribute__((always_inline)) void Brightness3(const std::uint8_t* Pixels, int Count, std::int32_t* Value)
{
    for (int I = 0; I < Count; ++I) {
        const std::uint8_t* P = Pixels + 3 * I;
        Value[I] = 299 * P[RedAt] + 587 * P[1] + 114 * P[2 - RedAt];
    }
}

__attribute__((target_clones("avx2", "default"), optimize("O3")))
void BrightnessRGB(const std::uint8_t* Pixels, int Count, std::int32_t* Value)
{
    Brightness3<0>(Pixels, Count, Value);
}

__attribute__((target_clones("avx2", "default"), optimize("O3")))
void BrightnessBGR(const std::uint8_t* Pixels, int Count, std::int32_t* Value)
{
    Brightness3<2>(Pixels, Count, Value);
}

// A row's share of each target column, from the row's running sums: the whole source pixels
// between the column's edges, plus the part of the pixel at its right edge, less the part of the
// pixel at its left edge. Value has a zero after the row, for the last edge.
template <typename TSum>
inline __attribute__((always_inline)) void ColumnSumsOf(const std::int32_t* Value, int Count, TSum* Prefix,
                                                        const int* EdgeIndex, const float* EdgePart,
                                                        int Targets, float Scale, float* Out)
{
    TSum Sum = 0;
    for (int I = 0; I < Count; ++I) {
        Prefix[I] = Sum;
        Sum += static_cast<TSum>(Value[I]);
    }
    Prefix[Count] = Sum;
    for (int T = 0; T < Targets; ++T) {
        const int Left = EdgeIndex[T], Right = EdgeIndex[T + 1];
        const auto Whole = static_cast<float>(Prefix[Right] - Prefix[Left]);
        Out[T] = (Whole + EdgePart[T + 1] * static_cast<float>(Value[Right])
                  - EdgePart[T] * static_cast<float>(Value[Left])) * Scale;
    }
}

// Running sums in 32 bits, wrapping, while a column's brightness fits (columns up to 8,419
// pixels wide), else in 64.
__attribute__((target_clones("avx2", "default"), optimize("O3")))
void ColumnSums32(const std::int32_t* Value, int Count, std::uint32_t* Prefix, const int* EdgeIndex,
                  const float* EdgePart, int Targets, float Scale, float* Out)
{
    ColumnSumsOf(Value, Count, Prefix, EdgeIndex, EdgePart, Targets, Scale, Out);
}

// The same where every target column covers Per whole source pixels (no pixel is split at an
// edge): plain sums in the vector unit, the same values as the running sums give.
inline __attribute__((always_inline)) void EvenSumsOf(const std::int32_t* Value, int Per, int Targets, float Scale,
                                                      float* Out)
{
    for (int T = 0; T < Targets; ++T) {
        std::int32_t Sum = 0;
        for (int J = 0; J < Per; ++J)
            Sum += Value[T * Per + J];
        Out[T] = static_cast<float>(Sum) * Scale;
    }
}

// The common reductions with Per known to the compiler, so that their sums unroll.
__attribute__((target_clones("avx2", "default"), optimize("O3")))
void EvenColumnSums(const std::int32_t* Value, int Per, int Targets, float Scale, float* Out)
{
    switch (Per) {
    case 2: EvenSumsOf(Value, 2, Targets, Scale, Out); break;
    case 3: EvenSumsOf(Value, 3, Targets, Scale, Out); break;
    case 4: EvenSumsOf(Value, 4, Targets, Scale, Out); break;
    default: EvenSumsOf(Value, Per, Targets, Scale, Out); break;
    }
}

void ColumnSums64(const std::int32_t* Value, int Count, std::int64_t* Prefix, const int* EdgeIndex,
                  const float* EdgePart, int Targets, float Scale, float* Out)
{
    ColumnSumsOf(Value, Count, Prefix, EdgeIndex, EdgePart, Targets, Scale, Out);
}

__attribute__((target_clones("avx2", "default"), optimize("O3")))
void ScaleRow(const std::int32_t* Value, int Count, float Scale, float* Out)
{
    for (int I = 0; I < Count; ++I)
        Out[I] = static_cast<float>(Value[I]) * Scale;
}

// Brightness of 32-bit pixels, and whether a run of them is opaque all along.
void BrightnessARGB(const std::uint8_t* Pixels, int Count, std::int32_t* Value)
{
    for (int I = 0; I < Count; ++I) {
        TRgb C;
        std::memcpy(&C, Pixels + 4 * static_cast<size_t>(I), 4);
        Value[I] = 299 * RgbRed(C) + 587 * RgbGreen(C) + 114 * RgbBlue(C);
    }
}

bool AllShow(const std::uint8_t* Pixels, int Count)
{
    for (int I = 0; I < Count; ++I) {
        TRgb C;
        std::memcpy(&C, Pixels + 4 * static_cast<size_t>(I), 4);
        if (IsTransparentAlpha(static_cast<unsigned>(RgbAlpha(C))))
            return false;
    }
    return true;
}

__attribute__((target_clones("avx2", "default"), optimize("O3")))
void AddWeighted(float* Into, const float* From, int Count, float Weight)
{
    for (int I = 0; I < Count; ++I)
        Into[I] += From[I] * Weight;
}

// Sums of brightness over coverage: averages where the coverage is at least half a pixel, and
// nothing (not opaque) elsewhere. The coverage of a row's pixels is Whole, plus Parts when given.
__attribute__((target_clones("avx2", "default"), optimize("O3")))
void AverageRow(float* Luma, const float* Parts, float Whole, int Count, std::uint8_t* Opaque)
{
    for (int I = 0; I < Count; ++I) {
        const float Coverage = Whole + Parts[I];
        const bool Shows = Coverage >= 0.5f;
        Opaque[I] = Shows ? 1 : 0;
        Luma[I] = Shows ? Luma[I] / Coverage : 0.0f;
    }
}

__attribute__((target_clones("avx2", "default"), optimize("O3")))
void AverageRow(float* Luma, float Whole, int Count, std::uint8_t* Opaque)
{
    const bool Shows = Whole >= 0.5f;
    for (int I = 0; I < Count; ++I) {
        Opaque[I] = Shows ? 1 : 0;
        Luma[I] = Shows ? Luma[I] / Whole : 0.0f;
    }
}

// The horizontal half of scaling: each source row's brightness and opaque coverage spread over
// the target columns, handed to TakeRow with the source row it came from. Coverage is counted in
// target pixels: a target pixel fully covered by opaque source pixels holds 1.
class TRowScaler : public TPictureCanvas {
public:
    TRowScaler(int SourceWidth, int SourceHeight, int TargetWidth, int TargetHeight)
        : FSourceWidth(SourceWidth), FSourceHeight(SourceHeight), FTargetWidth(TargetWidth),
          FTargetHeight(TargetHeight), FColumns(Coverage(SourceWidth, TargetWidth)),
          FRows(Coverage(SourceHeight, TargetHeight)),
          FSourceLuma(static_cast<size_t>(SourceWidth)), FSourceOpaque(static_cast<size_t>(SourceWidth)),
          FRowLuma(static_cast<size_t>(TargetWidth), 0.0f), FRowOpaque(static_cast<size_t>(TargetWidth), 0.0f),
          FEdgeIndex(static_cast<size_t>(TargetWidth) + 1), FEdgePart(static_cast<size_t>(TargetWidth) + 1),
          FRowValue(static_cast<size_t>(SourceWidth) + 1, 0)
    {
        // Edge K lies at K * SourceWidth / TargetWidth source pixels, kept as a whole and a part.
        for (int K = 0; K <= TargetWidth; ++K) {
            const long long At = static_cast<long long>(K) * SourceWidth;
            FEdgeIndex[static_cast<size_t>(K)] = static_cast<int>(At / TargetWidth);
            FEdgePart[static_cast<size_t>(K)] = static_cast<float>(static_cast<double>(At % TargetWidth) / TargetWidth);
        }
        if (SumsFit32())
            FRowPrefix32.resize(static_cast<size_t>(SourceWidth) + 1);
        else
            FRowPrefix.resize(static_cast<size_t>(SourceWidth) + 1);
    }

    int Width() const override { return FSourceWidth; }
    int Height() const override { return FSourceHeight; }

    void DrawRow(int X, int Y, const std::uint8_t* Pixels, int Count, TPixelFormat Format) override
    {
        if (Y < 0 || Y >= FSourceHeight)
            return;
        if (X == 0 && Count == FSourceWidth && (Format != TPixelFormat::pfARGB32 || AllShow(Pixels, Count))) {
            DrawWholeOpaqueRow(Y, Pixels, Format);
            return;
        }
        const int From = std::max(0, -X);
        const int To = std::min(Count, FSourceWidth - X);
        if (From >= To)
            return;
        // The row's brightness first, one format at a time, so the spreading loop below is plain.
        float* Luma = FSourceLuma.data() + X;
        bool AllOpaque = true;
        switch (Format) {
        case TPixelFormat::pfGray8:
            for (int I = From; I < To; ++I)
                Luma[I] = Pixels[I];
            break;
        case TPixelFormat::pfRGB24:
            for (int I = From; I < To; ++I)
                Luma[I] = LumaOf(Pixels[3 * I], Pixels[3 * I + 1], Pixels[3 * I + 2]);
            break;
        case TPixelFormat::pfBGR24:
            for (int I = From; I < To; ++I)
                Luma[I] = LumaOf(Pixels[3 * I + 2], Pixels[3 * I + 1], Pixels[3 * I]);
            break;
        case TPixelFormat::pfARGB32:
        default: {
            std::uint8_t* Opaque = FSourceOpaque.data() + X;
            for (int I = From; I < To; ++I) {
                TRgb C;
                std::memcpy(&C, Pixels + 4 * static_cast<size_t>(I), 4);
                const bool Shows = !IsTransparentAlpha(static_cast<unsigned>(RgbAlpha(C)));
                Opaque[I] = Shows ? 1 : 0;
                AllOpaque = AllOpaque && Shows;
                Luma[I] = Shows ? LumaOf(RgbRed(C), RgbGreen(C), RgbBlue(C)) : 0.0f;
            }
            break;
        }
        }

        // Spread over the target columns; only the targets this run reaches are touched.
        const int SourceFirst = X + From, SourceLast = X + To - 1;
        const TSpan* Spans = FColumns.Spans.data();
        const int SpanFirst = FColumns.First[static_cast<size_t>(SourceFirst)];
        const int SpanEnd = FColumns.First[static_cast<size_t>(SourceLast) + 1];
        if (SpanFirst >= SpanEnd)
            return;
        const int TargetFirst = Spans[SpanFirst].Target;
        const int TargetLast = Spans[SpanEnd - 1].Target;
        float* RowLuma = FRowLuma.data();
        float* RowOpaque = FRowOpaque.data();
        for (int S = SourceFirst; S <= SourceLast; ++S) {
            const float V = FSourceLuma[static_cast<size_t>(S)];
            const bool Shows = AllOpaque || FSourceOpaque[static_cast<size_t>(S)] != 0;
            if (!Shows)
                continue;
            for (int K = FColumns.First[static_cast<size_t>(S)]; K < FColumns.First[static_cast<size_t>(S) + 1]; ++K) {
                RowLuma[Spans[K].Target] += V * Spans[K].Weight;
                RowOpaque[Spans[K].Target] += Spans[K].Weight;
            }
        }
        TakeRow(Y, TargetFirst, TargetLast, false);
    }

    // A whole row of opaque pixels, the common case: each target column's share of the row is
    // read off the row's running sums of brightness at the column's two edges, so the cost is a
    // few steps per source and per target pixel whatever the ratio. Whole pixels' brightness is
    // summed exactly, in thousandths, as the colour rule weighs it.
    void DrawWholeOpaqueRow(int Y, const std::uint8_t* Pixels, TPixelFormat Format)
    {
        std::int32_t* Value = FRowValue.data();
        switch (Format) {
        case TPixelFormat::pfGray8: BrightnessGray(Pixels, FSourceWidth, Value); break;
        case TPixelFormat::pfRGB24: BrightnessRGB(Pixels, FSourceWidth, Value); break;
        case TPixelFormat::pfBGR24: BrightnessBGR(Pixels, FSourceWidth, Value); break;
        case TPixelFormat::pfARGB32: BrightnessARGB(Pixels, FSourceWidth, Value); break;
        }
        const auto Scale = static_cast<float>(static_cast<double>(FTargetWidth) / FSourceWidth / 1000.0);
        if (FTargetWidth == FSourceWidth)
            // At the picture's own width each column is its one pixel: the same value as the
            // running sums give, without them.
            ScaleRow(Value, FSourceWidth, Scale, FRowLuma.data());
        else if (FSourceWidth % FTargetWidth == 0 && SumsFit32())
            EvenColumnSums(Value, FSourceWidth / FTargetWidth, FTargetWidth, Scale, FRowLuma.data());
        else if (SumsFit32())
            ColumnSums32(Value, FSourceWidth, FRowPrefix32.data(), FEdgeIndex.data(), FEdgePart.data(),
                         FTargetWidth, Scale, FRowLuma.data());
        else
            ColumnSums64(Value, FSourceWidth, FRowPrefix.data(), FEdgeIndex.data(), FEdgePart.data(),
                         FTargetWidth, Scale, FRowLuma.data());
        TakeRow(Y, 0, FTargetWidth - 1, true);
    }

protected:
    // Takes the row sums of targets TargetFirst to TargetLast (FRowLuma, and FRowOpaque unless the
    // row is whole and opaque) from source row Y, and clears them for the next row.
    virtual void TakeRow(int Y, int TargetFirst, int TargetLast, bool WholeRow) = 0;

    static float LumaOf(unsigned R, unsigned G, unsigned B)
    {
        return 0.299f * static_cast<float>(R) + 0.587f * static_cast<float>(G) + 0.114f * static_cast<float>(B);
    }

    int FSourceWidth, FSourceHeight, FTargetWidth, FTargetHeight;
    TAxisMap FColumns, FRows;
    std::vector<float> FSourceLuma;
    std::vector<std::uint8_t> FSourceOpaque;
    std::vector<float> FRowLuma, FRowOpaque;
    // Whole opaque rows: source pixel and part of it at each target column's edge, and the row's
    // brightness and its running sums.
    std::vector<int> FEdgeIndex;
    std::vector<float> FEdgePart;
    std::vector<std::int32_t> FRowValue; // one more than the row, always 0, for the right edge
    std::vector<std::int64_t> FRowPrefix;
    std::vector<std::uint32_t> FRowPrefix32;

    // Whether a target column's sum of brightness (in thousandths) fits in 32 bits: the running
    // sums may then wrap around, as only their differences over a column are read.
    bool SumsFit32() const { return (static_cast<long long>(FSourceWidth) / FTargetWidth + 2) * 255000 <= INT32_MAX; }
};

// Accumulates luma and opaque coverage per target pixel of the whole picture; rows may come in
// any order.
class TScalingCanvas final : public TRowScaler {
public:
    TScalingCanvas(int SourceWidth, int SourceHeight, int TargetWidth, int TargetHeight)
        : TRowScaler(SourceWidth, SourceHeight, TargetWidth, TargetHeight),
          FLuma(static_cast<size_t>(TargetWidth) * TargetHeight, 0.0f),
          FRowCoverage(static_cast<size_t>(TargetHeight), 0.0f)
    {
    }

    // Hands the averages over; the canvas is spent afterwards.
    TGreyPicture Finish();

protected:
    // Adds the row sums down into the target rows source row Y falls into.
    void TakeRow(int Y, int TargetFirst, int TargetLast, bool WholeRow) override
    {
        if (!WholeRow && FOpaque.empty())
            FOpaque.assign(FLuma.size(), 0.0f);
        float* RowLuma = FRowLuma.data();
        float* RowOpaque = FRowOpaque.data();
        const int RowFirst = FRows.First[static_cast<size_t>(Y)];
        const int RowEnd = FRows.First[static_cast<size_t>(Y) + 1];
        for (int K = RowFirst; K < RowEnd; ++K) {
            const TSpan& Row = FRows.Spans[static_cast<size_t>(K)];
            float* Into = FLuma.data() + static_cast<size_t>(Row.Target) * FTargetWidth;
            AddWeighted(Into + TargetFirst, RowLuma + TargetFirst, TargetLast - TargetFirst + 1, Row.Weight);
            if (WholeRow) {
                FRowCoverage[static_cast<size_t>(Row.Target)] += Row.Weight;
            } else {
                float* IntoOpaque = FOpaque.data() + static_cast<size_t>(Row.Target) * FTargetWidth;
                for (int T = TargetFirst; T <= TargetLast; ++T)
                    IntoOpaque[T] += RowOpaque[T] * Row.Weight;
            }
        }
        std::fill(RowLuma + TargetFirst, RowLuma + TargetLast + 1, 0.0f);
        if (!WholeRow)
            std::fill(RowOpaque + TargetFirst, RowOpaque + TargetLast + 1, 0.0f);
    }

private:
    TBigVector<float> FLuma;
    TBigVector<float> FOpaque;      // per pixel, for rows that are not whole and opaque; made when first needed
    std::vector<float> FRowCoverage; // per target row, from whole opaque rows
};


TGreyPicture TScalingCanvas::Finish()
{
    TGreyPicture Grey;
    Grey.Width = FTargetWidth;
    Grey.Height = FTargetHeight;
    Grey.Opaque.assign(FLuma.size(), 0);
    for (int Y = 0; Y < FTargetHeight; ++Y) {
        const size_t Row = static_cast<size_t>(Y) * static_cast<size_t>(FTargetWidth);
        const float Whole = FRowCoverage[static_cast<size_t>(Y)];
        if (FOpaque.empty())
            AverageRow(FLuma.data() + Row, Whole, FTargetWidth, Grey.Opaque.data() + Row);
        else
            AverageRow(FLuma.data() + Row, FOpaque.data() + Row, Whole, FTargetWidth, Grey.Opaque.data() + Row);
    }
    Grey.Luma = std::move(FLuma);
    return Grey;
}

// Hands the scaled picture over a row at a time, top first, keeping only the rows still being
// summed: a source row is kept until the next one starts, a target row until the last source row
// that covers it is in. Source rows must come top first, as every decoder draws them; a row
// above one already taken is ignored (only a decoder's clean-up after a failure draws one).
class TStreamingCanvas final : public TRowScaler {
public:
    TStreamingCanvas(int SourceWidth, int SourceHeight, int TargetWidth, int TargetHeight, const TGreyRowSink& Sink)
        : TRowScaler(SourceWidth, SourceHeight, TargetWidth, TargetHeight), FSink(Sink),
          FSourceRow(static_cast<size_t>(TargetWidth), 0.0f), FSourceRowOpaque(static_cast<size_t>(TargetWidth), 0.0f),
          FOutLuma(static_cast<size_t>(TargetWidth)), FOutOpaque(static_cast<size_t>(TargetWidth))
    {
    }

    // Hands over the rows still held and every target row that no source row reached.
    void Finish()
    {
        CommitSourceRow();
        EmitUpTo(FTargetHeight);
    }

protected:
    void TakeRow(int Y, int TargetFirst, int TargetLast, bool WholeRow) override
    {
        if (Y < FRow) {
            ClearRow(TargetFirst, TargetLast, WholeRow);
            return;
        }
        if (Y > FRow) {
            CommitSourceRow();
            FRow = Y;
            // Target rows that end above this source row are complete.
            EmitUpTo(static_cast<int>(static_cast<long long>(Y) * FTargetHeight / FSourceHeight));
        }
        FRowTaken = true;
        AddWeighted(FSourceRow.data() + TargetFirst, FRowLuma.data() + TargetFirst, TargetLast - TargetFirst + 1, 1.0f);
        if (WholeRow) {
            FRowWhole = true;
        } else {
            FRowParts = true;
            AddWeighted(FSourceRowOpaque.data() + TargetFirst, FRowOpaque.data() + TargetFirst,
                        TargetLast - TargetFirst + 1, 1.0f);
        }
        ClearRow(TargetFirst, TargetLast, WholeRow);
    }

private:
    struct TPending {
        int Target = 0;
        std::vector<float> Luma, Opaque;
        float Whole = 0;
        bool Parts = false;
    };

    void ClearRow(int TargetFirst, int TargetLast, bool WholeRow)
    {
        std::fill(FRowLuma.begin() + TargetFirst, FRowLuma.begin() + TargetLast + 1, 0.0f);
        if (!WholeRow)
            std::fill(FRowOpaque.begin() + TargetFirst, FRowOpaque.begin() + TargetLast + 1, 0.0f);
    }

    TPending& PendingRow(int Target)
    {
        for (TPending& P : FPending)
            if (P.Target == Target)
                return P;
        TPending P;
        if (!FSpare.empty()) {
            P = std::move(FSpare.back());
            FSpare.pop_back();
        } else {
            P.Luma.assign(static_cast<size_t>(FTargetWidth), 0.0f);
            P.Opaque.assign(static_cast<size_t>(FTargetWidth), 0.0f);
        }
        P.Target = Target;
        FPending.push_back(std::move(P));
        return FPending.back();
    }

    // Adds the source row held down into the target rows it falls into; each of those that it
    // completes is handed over at once, so a row scaled up to many never needs them all at once.
    void CommitSourceRow()
    {
        if (!FRowTaken)
            return;
        const int Y = FRow;
        const long long Next = static_cast<long long>(Y) + 1;
        for (int K = FRows.First[static_cast<size_t>(Y)]; K < FRows.First[static_cast<size_t>(Y) + 1]; ++K) {
            const TSpan& Row = FRows.Spans[static_cast<size_t>(K)];
            if (Row.Target < FNextTarget)
                continue;
            EmitUpTo(Row.Target);
            TPending& P = PendingRow(Row.Target);
            AddWeighted(P.Luma.data(), FSourceRow.data(), FTargetWidth, Row.Weight);
            if (FRowWhole)
                P.Whole += Row.Weight;
            if (FRowParts) {
                AddWeighted(P.Opaque.data(), FSourceRowOpaque.data(), FTargetWidth, Row.Weight);
                P.Parts = true;
            }
            // The target row ends within this source row: nothing more can reach it.
            if (static_cast<long long>(Row.Target + 1) * FSourceHeight <= Next * FTargetHeight)
                EmitUpTo(Row.Target + 1);
        }
        std::fill(FSourceRow.begin(), FSourceRow.end(), 0.0f);
        if (FRowParts)
            std::fill(FSourceRowOpaque.begin(), FSourceRowOpaque.end(), 0.0f);
        FRowTaken = FRowWhole = FRowParts = false;
    }

    // Hands over every target row above End, in order.
    void EmitUpTo(int End)
    {
        for (; FNextTarget < std::min(End, FTargetHeight); ++FNextTarget) {
            auto It = std::find_if(FPending.begin(), FPending.end(), [&](const TPending& P) { return P.Target == FNextTarget; });
            if (It == FPending.end()) {
                // No opaque pixel reached it: all of it shows the white behind.
                std::fill(FOutLuma.begin(), FOutLuma.end(), 0.0f);
                std::fill(FOutOpaque.begin(), FOutOpaque.end(), std::uint8_t{0});
                FSink(FOutLuma.data(), FOutOpaque.data(), FNextTarget);
                continue;
            }
            if (It->Parts)
                AverageRow(It->Luma.data(), It->Opaque.data(), It->Whole, FTargetWidth, FOutOpaque.data());
            else
                AverageRow(It->Luma.data(), It->Whole, FTargetWidth, FOutOpaque.data());
            FSink(It->Luma.data(), FOutOpaque.data(), FNextTarget);
            std::fill(It->Luma.begin(), It->Luma.end(), 0.0f);
            if (It->Parts)
                std::fill(It->Opaque.begin(), It->Opaque.end(), 0.0f);
            It->Whole = 0;
            It->Parts = false;
            FSpare.push_back(std::move(*It));
            FPending.erase(It);
        }
    }

    const TGreyRowSink& FSink;
    int FRow = -1;            // the source row being taken
    bool FRowTaken = false, FRowWhole = false, FRowParts = false;
    std::vector<float> FSourceRow, FSourceRowOpaque; // its sums per target column
    int FNextTarget = 0;      // the first target row not handed over yet
    std::vector<TPending> FPending, FSpare;
    std::vector<float> FOutLuma;
    std::vector<std::uint8_t> FOutOpaque;
};

// A decoder's row as three channels (0 to 255) from pixel From to To of a run, and whether each
// pixel shows (alpha at least half).
void SplitChannels(const std::uint8_t* Pixels, int From, int To, TPixelFormat Format, float* Red, float* Green,
                   float* Blue, std::uint8_t* Shows)
{
    switch (Format) {
    case TPixelFormat::pfGray8:
        for (int I = From; I < To; ++I) {
            Red[I] = Green[I] = Blue[I] = Pixels[I];
            Shows[I] = 1;
        }
        break;
    case TPixelFormat::pfRGB24:
    case TPixelFormat::pfBGR24: {
        const int R = Format == TPixelFormat::pfRGB24 ? 0 : 2;
        for (int I = From; I < To; ++I) {
            Red[I] = Pixels[3 * I + R];
            Green[I] = Pixels[3 * I + 1];
            Blue[I] = Pixels[3 * I + 2 - R];
            Shows[I] = 1;
        }
        break;
    }
    case TPixelFormat::pfARGB32:
        for (int I = From; I < To; ++I) {
            TRgb C;
            std::memcpy(&C, Pixels + 4 * static_cast<size_t>(I), 4);
            Red[I] = static_cast<float>(RgbRed(C));
            Green[I] = static_cast<float>(RgbGreen(C));
            Blue[I] = static_cast<float>(RgbBlue(C));
            Shows[I] = IsTransparentAlpha(static_cast<unsigned>(RgbAlpha(C))) ? 0 : 1;
        }
        break;
    }
}

// Joins the rows of three channels that arrive apart, each in order, and hands each row on once
// all three have it; what is not opaque is made white in every channel.
class TChannelJoiner {
public:
    TChannelJoiner(int Width, const TColourRowSink& Sink) : FWidth(Width), FSink(Sink) {}

    void Take(int K, const float* Values, const std::uint8_t* Opaque)
    {
        std::vector<float> Row;
        if (!FSpare.empty()) {
            Row = std::move(FSpare.back());
            FSpare.pop_back();
        }
        Row.assign(Values, Values + FWidth);
        if (std::find(Opaque, Opaque + FWidth, std::uint8_t{0}) != Opaque + FWidth)
            for (int I = 0; I < FWidth; ++I)
                if (Opaque[I] == 0)
                    Row[static_cast<size_t>(I)] = 255.0f;
        FQueue[K].push_back(std::move(Row));
        while (!FQueue[0].empty() && !FQueue[1].empty() && !FQueue[2].empty()) {
            FSink(FQueue[0].front().data(), FQueue[1].front().data(), FQueue[2].front().data(), FNext++);
            for (auto& Q : FQueue) {
                FSpare.push_back(std::move(Q.front()));
                Q.pop_front();
            }
        }
    }

private:
    int FWidth;
    const TColourRowSink& FSink;
    std::deque<std::vector<float>> FQueue[3];
    std::vector<std::vector<float>> FSpare;
    int FNext = 0;
};

// Scales each channel on its own streaming canvas, as the brightness of a grey picture (a grey
// pixel's brightness is its value); transparency stays with every channel.
class TColourSplitter final : public TPictureCanvas {
public:
    TColourSplitter(int SourceWidth, int SourceHeight, int TargetWidth, int TargetHeight, const TColourRowSink& Sink)
        : FSourceWidth(SourceWidth), FSourceHeight(SourceHeight), FJoiner(TargetWidth, Sink)
    {
        for (int K = 0; K < 3; ++K) {
            FTake[K] = [this, K](const float* Values, const std::uint8_t* Opaque, int) { FJoiner.Take(K, Values, Opaque); };
            FCanvas[K] = std::make_unique<TStreamingCanvas>(SourceWidth, SourceHeight, TargetWidth, TargetHeight, FTake[K]);
        }
    }

    int Width() const override { return FSourceWidth; }
    int Height() const override { return FSourceHeight; }

    void DrawRow(int X, int Y, const std::uint8_t* Pixels, int Count, TPixelFormat Format) override
    {
        if (Count <= 0)
            return;
        const bool Alpha = Format == TPixelFormat::pfARGB32;
        FChannel.resize(static_cast<size_t>(Count) * (Alpha ? 4 : 1));
        for (int K = 0; K < 3; ++K) {
            if (Alpha) {
                for (int I = 0; I < Count; ++I) {
                    TRgb C;
                    std::memcpy(&C, Pixels + 4 * static_cast<size_t>(I), 4);
                    const unsigned Value = K == 0 ? RgbRed(C) : K == 1 ? RgbGreen(C) : RgbBlue(C);
                    const TRgb Grey = RgbOf(Value, Value, Value, RgbAlpha(C));
                    std::memcpy(FChannel.data() + 4 * static_cast<size_t>(I), &Grey, 4);
                }
            } else if (Format == TPixelFormat::pfGray8) {
                std::memcpy(FChannel.data(), Pixels, static_cast<size_t>(Count));
            } else {
                const int At = Format == TPixelFormat::pfRGB24 ? K : 2 - K;
                for (int I = 0; I < Count; ++I)
                    FChannel[static_cast<size_t>(I)] = Pixels[3 * I + At];
            }
            FCanvas[K]->DrawRow(X, Y, FChannel.data(), Count, Alpha ? TPixelFormat::pfARGB32 : TPixelFormat::pfGray8);
        }
    }

    void Finish()
    {
        for (auto& Canvas : FCanvas)
            Canvas->Finish();
    }

private:
    int FSourceWidth, FSourceHeight;
    TChannelJoiner FJoiner;
    TGreyRowSink FTake[3];
    std::unique_ptr<TStreamingCanvas> FCanvas[3];
    std::vector<std::uint8_t> FChannel;
};

// At the picture's own size: each row as the decoder draws it, on white where it draws nothing or
// what does not show; rows come top first, and a row is handed on when a lower one starts.
class TColourRows final : public TPictureCanvas {
public:
    TColourRows(int Width, int Height, const TColourRowSink& Sink)
        : FWidth(Width), FHeight(Height), FSink(Sink), FRed(static_cast<size_t>(Width), 255.0f), FGreen(FRed),
          FBlue(FRed)
    {
    }

    int Width() const override { return FWidth; }
    int Height() const override { return FHeight; }

    void DrawRow(int X, int Y, const std::uint8_t* Pixels, int Count, TPixelFormat Format) override
    {
        if (Y < FRow || Y >= FHeight)
            return;
        EmitUpTo(Y);
        const int From = std::max(0, -X);
        const int To = std::min(Count, FWidth - X);
        if (From >= To)
            return;
        FSplit.resize(static_cast<size_t>(Count) * 3);
        FShows.resize(static_cast<size_t>(Count));
        float* Red = FSplit.data();
        float* Green = Red + Count;
        float* Blue = Green + Count;
        SplitChannels(Pixels, From, To, Format, Red, Green, Blue, FShows.data());
        // Pixel I of the run lands at X + I of the row.
        for (int I = From; I < To; ++I)
            if (FShows[static_cast<size_t>(I)] != 0) {
                const auto At = static_cast<size_t>(X + I);
                FRed[At] = Red[I];
                FGreen[At] = Green[I];
                FBlue[At] = Blue[I];
            }
    }

    void Finish() { EmitUpTo(FHeight); }

private:
    // Hands on the row held and the white rows that no run reached, up to row End.
    void EmitUpTo(int End)
    {
        for (; FRow < End; ++FRow) {
            FSink(FRed.data(), FGreen.data(), FBlue.data(), FRow);
            std::fill(FRed.begin(), FRed.end(), 255.0f);
            std::fill(FGreen.begin(), FGreen.end(), 255.0f);
            std::fill(FBlue.begin(), FBlue.end(), 255.0f);
        }
    }

    int FWidth, FHeight;
    const TColourRowSink& FSink;
    int FRow = 0; // the row being drawn
    std::vector<float> FRed, FGreen, FBlue, FSplit;
    std::vector<std::uint8_t> FShows;
};

// Takes the rows of a picture that has no pixels to show: drawing still decodes it, so damaged
// data fails here exactly as it does at the picture's own size.
class TDiscardingCanvas final : public TPictureCanvas {
public:
    int Width() const override { return 0; }
    int Height() const override { return 0; }
    void DrawRow(int, int, const std::uint8_t*, int, TPixelFormat) override {}
};

// Decodes a picture that gives no pixels, so that damaged data fails as it does at its own size.
void DecodeOnly(const TGraphic& Graphic)
{
    if (!Graphic.Empty()) {
        TDiscardingCanvas Nothing;
        Graphic.Draw(Nothing);
    }
}

// Pictures of at least this many pixels as decoded are scaled on a second thread while they
// are decoded, where the machine has one to spare; below it the hand-over costs more than it saves.
constexpr long long PipedPixels = 1LL << 22;

bool Piped(long long Width, long long Height)
{
    static const bool Spare = std::thread::hardware_concurrency() > 1;
    return Spare && Width * Height >= PipedPixels;
}

// Draws the picture on Canvas, through a pipe when it is large.
template <typename TDraw>
void DrawPossiblyPiped(TPictureCanvas& Canvas, const TDraw& Draw)
{
    if (!Piped(Canvas.Width(), Canvas.Height())) {
        Draw(Canvas);
        return;
    }
    TCanvasPipe Pipe(Canvas);
    Draw(Pipe);
    Pipe.Finish();
}

} // namespace

TGreyPicture ScalePictureGrey(const TGraphic& Graphic, int Width, int Height, bool ReducedDecode)
{
    TGreyPicture Empty;
    Empty.Width = std::max(0, Width);
    Empty.Height = std::max(0, Height);
    if (Graphic.Empty())
        return Empty;
    if (Width <= 0 || Height <= 0 || Graphic.Width() <= 0 || Graphic.Height() <= 0) {
        DecodeOnly(Graphic);
        return Empty;
    }
    CheckPictureSize(Width, Height);
    // Only brightness is wanted here: the luma channel of a JPEG file is it, at any scale.
    const auto* Jpeg = dynamic_cast<const TJPEGImage*>(&Graphic);
    if (Jpeg != nullptr) {
        const int Eighths = ReducedDecode ? Jpeg->ReducedScale(Width, Height) : 8;
        const int SourceWidth = TJPEGImage::ScaledSize(Graphic.Width(), Eighths);
        const int SourceHeight = TJPEGImage::ScaledSize(Graphic.Height(), Eighths);
        TScalingCanvas Canvas(SourceWidth, SourceHeight, Width, Height);
        DrawPossiblyPiped(Canvas, [&](TPictureCanvas& On) { Jpeg->DrawScaled(On, Eighths, true); });
        return Canvas.Finish();
    }
    TScalingCanvas Canvas(Graphic.Width(), Graphic.Height(), Width, Height);
    DrawPossiblyPiped(Canvas, [&](TPictureCanvas& On) { Graphic.Draw(On); });
    return Canvas.Finish();
}

void StreamPictureGrey(const TGraphic& Graphic, int Width, int Height, bool ReducedDecode, const TGreyRowSink& Row)
{
    if (Width <= 0 || Height <= 0)
        return;
    if (Graphic.Empty() || Graphic.Width() <= 0 || Graphic.Height() <= 0) {
        DecodeOnly(Graphic);
        std::vector<float> Luma(static_cast<size_t>(Width), 0.0f);
        std::vector<std::uint8_t> Opaque(static_cast<size_t>(Width), 0);
        for (int Y = 0; Y < Height; ++Y)
            Row(Luma.data(), Opaque.data(), Y);
        return;
    }
    const auto* Jpeg = dynamic_cast<const TJPEGImage*>(&Graphic);
    if (Jpeg != nullptr) {
        const int Eighths = ReducedDecode ? Jpeg->ReducedScale(Width, Height) : 8;
        TStreamingCanvas Canvas(TJPEGImage::ScaledSize(Graphic.Width(), Eighths),
                                TJPEGImage::ScaledSize(Graphic.Height(), Eighths), Width, Height, Row);
        DrawPossiblyPiped(Canvas, [&](TPictureCanvas& On) { Jpeg->DrawScaled(On, Eighths, true); });
        Canvas.Finish();
        return;
    }
    TStreamingCanvas Canvas(Graphic.Width(), Graphic.Height(), Width, Height, Row);
    DrawPossiblyPiped(Canvas, [&](TPictureCanvas& On) { Graphic.Draw(On); });
    Canvas.Finish();
}

void StreamPictureColour(const TGraphic& Graphic, int Width, int Height, bool ReducedDecode, const TColourRowSink& Row)
{
    if (Width <= 0 || Height <= 0)
        return;
    if (Graphic.Empty() || Graphic.Width() <= 0 || Graphic.Height() <= 0) {
        DecodeOnly(Graphic);
        const std::vector<float> White(static_cast<size_t>(Width), 255.0f);
        for (int Y = 0; Y < Height; ++Y)
            Row(White.data(), White.data(), White.data(), Y);
        return;
    }
    const auto* Jpeg = dynamic_cast<const TJPEGImage*>(&Graphic);
    const int Eighths = Jpeg != nullptr && ReducedDecode ? Jpeg->ReducedScale(Width, Height) : 8;
    const int SourceWidth = TJPEGImage::ScaledSize(Graphic.Width(), Eighths);
    const int SourceHeight = TJPEGImage::ScaledSize(Graphic.Height(), Eighths);
    auto Draw = [&](TPictureCanvas& Canvas) {
        if (Jpeg != nullptr)
            Jpeg->DrawScaled(Canvas, Eighths);
        else
            Graphic.Draw(Canvas);
    };
    if (SourceWidth == Width && SourceHeight == Height) {
        TColourRows Canvas(Width, Height, Row);
        Draw(Canvas);
        Canvas.Finish();
        return;
    }
    TColourSplitter Canvas(SourceWidth, SourceHeight, Width, Height, Row);
    Draw(Canvas);
    Canvas.Finish();
}
