#include "uPictureScaler.h"

#include <QColor>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Graphics.h"
#include "uMonoRaster.h"

namespace {

// How the source pixels of one axis spread over the target pixels: the part of source pixel s
// that falls into target pixel t, for every overlapping pair.
struct TSpan {
    int Target;
    float Weight;
};

std::vector<std::vector<TSpan>> Coverage(int Source, int Target)
{
    std::vector<std::vector<TSpan>> Result(static_cast<size_t>(Source));
    const double Scale = static_cast<double>(Target) / Source;
    for (int S = 0; S < Source; ++S) {
        const double Begin = S * Scale;
        const double End = (S + 1) * Scale;
        for (int T = static_cast<int>(std::floor(Begin)); T < End && T < Target; ++T) {
            const double Overlap = std::min<double>(End, T + 1) - std::max<double>(Begin, T);
            if (Overlap > 1e-9)
                Result[static_cast<size_t>(S)].push_back({T, static_cast<float>(Overlap)});
        }
    }
    return Result;
}

// Accumulates luma and opaque coverage per target pixel; rows may come in any order.
class TScalingCanvas final : public TPictureCanvas {
public:
    TScalingCanvas(int SourceWidth, int SourceHeight, int TargetWidth, int TargetHeight)
        : FSourceWidth(SourceWidth), FSourceHeight(SourceHeight), FTargetWidth(TargetWidth),
          FTargetHeight(TargetHeight), FColumns(Coverage(SourceWidth, TargetWidth)),
          FRows(Coverage(SourceHeight, TargetHeight)),
          FLuma(static_cast<size_t>(TargetWidth) * TargetHeight, 0.0f),
          FOpaque(static_cast<size_t>(TargetWidth) * TargetHeight, 0.0f),
          FRowLuma(static_cast<size_t>(TargetWidth)), FRowOpaque(static_cast<size_t>(TargetWidth))
    {
    }

    int Width() const override { return FSourceWidth; }
    int Height() const override { return FSourceHeight; }

    void DrawRow(int X, int Y, const std::uint8_t* Pixels, int Count, TPixelFormat Format) override
    {
        if (Y < 0 || Y >= FSourceHeight)
            return;
        std::fill(FRowLuma.begin(), FRowLuma.end(), 0.0f);
        std::fill(FRowOpaque.begin(), FRowOpaque.end(), 0.0f);
        for (int I = std::max(0, -X); I < Count && X + I < FSourceWidth; ++I) {
            float Luma;
            switch (Format) {
            case TPixelFormat::pfGray8: Luma = Pixels[I]; break;
            case TPixelFormat::pfRGB24: Luma = LumaOf(Pixels[3 * I], Pixels[3 * I + 1], Pixels[3 * I + 2]); break;
            case TPixelFormat::pfBGR24: Luma = LumaOf(Pixels[3 * I + 2], Pixels[3 * I + 1], Pixels[3 * I]); break;
            case TPixelFormat::pfARGB32:
            default: {
                QRgb C;
                std::memcpy(&C, Pixels + 4 * static_cast<size_t>(I), 4);
                if (IsTransparentAlpha(static_cast<unsigned>(qAlpha(C))))
                    continue;
                Luma = LumaOf(qRed(C), qGreen(C), qBlue(C));
                break;
            }
            }
            for (const TSpan& Span : FColumns[static_cast<size_t>(X + I)]) {
                FRowLuma[static_cast<size_t>(Span.Target)] += Luma * Span.Weight;
                FRowOpaque[static_cast<size_t>(Span.Target)] += Span.Weight;
            }
        }
        for (const TSpan& Row : FRows[static_cast<size_t>(Y)]) {
            float* Luma = FLuma.data() + static_cast<size_t>(Row.Target) * FTargetWidth;
            float* Opaque = FOpaque.data() + static_cast<size_t>(Row.Target) * FTargetWidth;
            for (int T = 0; T < FTargetWidth; ++T) {
                Luma[T] += FRowLuma[static_cast<size_t>(T)] * Row.Weight;
                Opaque[T] += FRowOpaque[static_cast<size_t>(T)] * Row.Weight;
            }
        }
    }

    void Finish(TMonoRaster& Raster) const
    {
        const int Rows = std::min(FTargetHeight, Raster.Height());
        const int Columns = std::min(FTargetWidth, Raster.Width());
        for (int Y = 0; Y < Rows; ++Y)
            for (int X = 0; X < Columns; ++X) {
                const size_t I = static_cast<size_t>(Y) * FTargetWidth + X;
                // Coverage is counted in target pixels: a target pixel fully covered by opaque
                // source pixels holds 1, whatever the scale.
                if (FOpaque[I] < 0.5f)
                    continue; // mostly transparent
                Raster.SetPixel(X, Y, FLuma[I] / FOpaque[I] >= 127.5f);
            }
    }

private:
    static float LumaOf(unsigned R, unsigned G, unsigned B)
    {
        return 0.299f * static_cast<float>(R) + 0.587f * static_cast<float>(G) + 0.114f * static_cast<float>(B);
    }

    int FSourceWidth, FSourceHeight, FTargetWidth, FTargetHeight;
    std::vector<std::vector<TSpan>> FColumns, FRows;
    std::vector<float> FLuma, FOpaque, FRowLuma, FRowOpaque;
};

} // namespace

namespace {

// Takes the rows of a picture that has no pixels to show: drawing still decodes it, so damaged
// data fails here exactly as it does at the picture's own size.
class TDiscardingCanvas final : public TPictureCanvas {
public:
    int Width() const override { return 0; }
    int Height() const override { return 0; }
    void DrawRow(int, int, const std::uint8_t*, int, TPixelFormat) override {}
};

} // namespace

void DrawPictureScaled(TMonoRaster& Raster, const TGraphic& Graphic, int Width, int Height)
{
    if (Graphic.Empty())
        return;
    if (Width <= 0 || Height <= 0 || Graphic.Width() <= 0 || Graphic.Height() <= 0) {
        TDiscardingCanvas Nothing;
        Graphic.Draw(Nothing);
        return;
    }
    CheckPictureSize(Width, Height);
    TScalingCanvas Canvas(Graphic.Width(), Graphic.Height(), Width, Height);
    Graphic.Draw(Canvas);
    Canvas.Finish(Raster);
}
