#include "uMonoRaster.h"

#include <QRgb>

#include <algorithm>
#include <cstring>

#include "Consts.h"
#include "Graphics.h"

namespace {

int StrideFor(int Width)
{
    return ((Width + 63) / 64) * 8;
}

// Sets the bits of a row beyond Width to white, so that resizing can copy whole bytes.
void WhitenPadding(std::uint8_t* Row, int Width, int Stride)
{
    if (Stride == 0)
        return;
    const int FullBytes = Width / 8;
    if (Width % 8 != 0)
        Row[FullBytes] |= static_cast<std::uint8_t>(0xFF >> (Width % 8));
    const int First = (Width + 7) / 8;
    if (First < Stride)
        std::memset(Row + First, 0xFF, static_cast<size_t>(Stride - First));
}

} // namespace

TMonoRaster::TMonoRaster() : FFont(std::make_unique<TFont>())
{
    SetSize(1, 1);
}

TMonoRaster::TMonoRaster(const TMonoRaster& Other)
    : FWidth(Other.FWidth), FHeight(Other.FHeight), FStride(Other.FStride), FBits(Other.FBits),
      FFont(std::make_unique<TFont>())
{
    FFont->Assign(Other.FFont.get());
}

TMonoRaster& TMonoRaster::operator=(const TMonoRaster& Other)
{
    if (this != &Other) {
        FWidth = Other.FWidth;
        FHeight = Other.FHeight;
        FStride = Other.FStride;
        FBits = Other.FBits;
        FFont->Assign(Other.FFont.get());
    }
    return *this;
}

TMonoRaster& TMonoRaster::operator=(TMonoRaster&& Other) noexcept
{
    if (this != &Other) {
        FWidth = Other.FWidth;
        FHeight = Other.FHeight;
        FStride = Other.FStride;
        FBits = std::move(Other.FBits);
        FFont.swap(Other.FFont);
        Other.FWidth = Other.FHeight = Other.FStride = 0;
        Other.FBits.clear();
    }
    return *this;
}

TMonoRaster::~TMonoRaster() = default;

TFont& TMonoRaster::Font() { return *FFont; }
const TFont& TMonoRaster::Font() const { return *FFont; }

void TMonoRaster::SetWidth(int Value) { SetSize(Value, FHeight); }
void TMonoRaster::SetHeight(int Value) { SetSize(FWidth, Value); }

void TMonoRaster::SetSize(int NewWidth, int NewHeight)
{
    NewWidth = std::max(NewWidth, 0);
    NewHeight = std::max(NewHeight, 0);
    if (NewWidth == FWidth && NewHeight == FHeight)
        return;
    CheckPictureSize(NewWidth, NewHeight);
    const int NewStride = StrideFor(NewWidth);
    std::vector<std::uint8_t> NewBits(static_cast<size_t>(NewStride) * NewHeight, 0xFF);
    const int CopyBytes = std::min(FStride, NewStride);
    // A raster without columns has no bytes to keep (and no buffer to copy from).
    const int Rows = CopyBytes > 0 ? std::min(FHeight, NewHeight) : 0;
    for (int Y = 0; Y < Rows; ++Y) {
        std::uint8_t* Row = NewBits.data() + static_cast<size_t>(Y) * NewStride;
        std::memcpy(Row, FBits.data() + static_cast<size_t>(Y) * FStride, static_cast<size_t>(CopyBytes));
        WhitenPadding(Row, std::min(FWidth, NewWidth), NewStride);
    }
    FBits = std::move(NewBits);
    FWidth = NewWidth;
    FHeight = NewHeight;
    FStride = NewStride;
}

void TMonoRaster::FillRect(int Left, int Top, int Right, int Bottom)
{
    Left = std::max(Left, 0);
    Top = std::max(Top, 0);
    Right = std::min(Right, FWidth);
    Bottom = std::min(Bottom, FHeight);
    if (Left >= Right || Top >= Bottom)
        return;
    for (int Y = Top; Y < Bottom; ++Y) {
        std::uint8_t* Row = FBits.data() + static_cast<size_t>(Y) * FStride;
        int X = Left;
        for (; X < Right && (X & 7) != 0; ++X)
            Row[X >> 3] |= static_cast<std::uint8_t>(0x80 >> (X & 7));
        const int WholeEnd = Right & ~7;
        if (X < WholeEnd) {
            std::memset(Row + (X >> 3), 0xFF, static_cast<size_t>((WholeEnd - X) >> 3));
            X = WholeEnd;
        }
        for (; X < Right; ++X)
            Row[X >> 3] |= static_cast<std::uint8_t>(0x80 >> (X & 7));
    }
}

void TMonoRaster::SetPixel(int X, int Y, bool White)
{
    if (X < 0 || Y < 0 || X >= FWidth || Y >= FHeight)
        return;
    std::uint8_t& Byte = FBits[static_cast<size_t>(Y) * FStride + (X >> 3)];
    const auto Mask = static_cast<std::uint8_t>(0x80 >> (X & 7));
    Byte = White ? (Byte | Mask) : (Byte & ~Mask);
}

std::uint8_t* TMonoRaster::ScanLine(int Y)
{
    if (Y < 0 || Y >= FHeight)
        throw EInvalidGraphicOperation(Consts::SScanLineOutOfRange);
    return FBits.data() + static_cast<size_t>(Y) * FStride;
}

const std::uint8_t* TMonoRaster::ScanLine(int Y) const
{
    return const_cast<TMonoRaster*>(this)->ScanLine(Y);
}


// ---------------------------------------------------------------------------------------------
// Pictures. The picture hands over rows of colour; each pixel becomes black or white here.

namespace {

class TRasterCanvas final : public TPictureCanvas {
public:
    explicit TRasterCanvas(TMonoRaster& Raster) : FRaster(Raster) {}
    int Width() const override { return FRaster.Width(); }
    int Height() const override { return FRaster.Height(); }

    void DrawRow(int X, int Y, const std::uint8_t* Pixels, int Count, TPixelFormat Format) override
    {
        if (Y < 0 || Y >= FRaster.Height() || Count <= 0)
            return;
        int First = 0;
        if (X < 0) {
            First = -X;
            if (First >= Count)
                return;
        }
        const int Last = std::min(Count, FRaster.Width() - X); // exclusive
        if (Last <= First)
            return;
        std::uint8_t* Row = FRaster.ScanLine(Y);
        switch (Format) {
        case TPixelFormat::pfGray8:
            Put(Row, X, First, Last, [&](int I) { return Pixels[I] >= 128 ? 1 : 0; });
            break;
        case TPixelFormat::pfRGB24:
            Put(Row, X, First, Last, [&](int I) {
                const std::uint8_t* P = Pixels + 3 * I;
                return IsWhiteRGB(P[0], P[1], P[2]) ? 1 : 0;
            });
            break;
        case TPixelFormat::pfBGR24:
            Put(Row, X, First, Last, [&](int I) {
                const std::uint8_t* P = Pixels + 3 * I;
                return IsWhiteRGB(P[2], P[1], P[0]) ? 1 : 0;
            });
            break;
        case TPixelFormat::pfARGB32: {
            const auto* P = reinterpret_cast<const QRgb*>(Pixels);
            for (int I = First; I < Last; ++I) {
                const QRgb C = P[I];
                if (IsTransparentAlpha(static_cast<unsigned>(qAlpha(C))))
                    continue;
                const int Px = X + I;
                const auto Mask = static_cast<std::uint8_t>(0x80 >> (Px & 7));
                if (IsWhiteRGB(qRed(C), qGreen(C), qBlue(C)))
                    Row[Px >> 3] |= Mask;
                else
                    Row[Px >> 3] &= static_cast<std::uint8_t>(~Mask);
            }
            break;
        }
        }
    }

private:
    // Writes opaque pixels; whole bytes at a time where the row is byte-aligned.
    template <typename TWhite>
    static void Put(std::uint8_t* Row, int X, int First, int Last, TWhite White)
    {
        int I = First;
        auto PutOne = [&](int J) {
            const int Px = X + J;
            const auto Mask = static_cast<std::uint8_t>(0x80 >> (Px & 7));
            if (White(J))
                Row[Px >> 3] |= Mask;
            else
                Row[Px >> 3] &= static_cast<std::uint8_t>(~Mask);
        };
        for (; I < Last && ((X + I) & 7) != 0; ++I)
            PutOne(I);
        for (; I + 8 <= Last; I += 8) {
            unsigned Byte = 0;
            for (int B = 0; B < 8; ++B)
                Byte = (Byte << 1) | static_cast<unsigned>(White(I + B));
            Row[(X + I) >> 3] = static_cast<std::uint8_t>(Byte);
        }
        for (; I < Last; ++I)
            PutOne(I);
    }

    TMonoRaster& FRaster;
};

} // namespace

void TMonoRaster::Draw(const TGraphic& Graphic)
{
    if (Graphic.Empty())
        return;
    TRasterCanvas Canvas(*this);
    Graphic.Draw(Canvas);
}
