#include "uMonoRaster.h"


#include <algorithm>
#include <array>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define SCRIBLON_X86 1
#endif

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
    TBigVector<std::uint8_t> NewBits(static_cast<size_t>(NewStride) * NewHeight, 0xFF);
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

// The colour rule over a run of pixels, one flag (0 or 1) a pixel, and eight flags packed into a
// byte, leftmost in the top bit. Plain loops the compiler turns into vector code; a photograph of
// twelve million pixels passes through here.
template <int RedAt>
inline __attribute__((always_inline)) void WhiteFlags3(const std::uint8_t* Pixels, int Count, std::uint8_t* Flags)
{
    for (int I = 0; I < Count; ++I) {
        const std::uint8_t* P = Pixels + 3 * I;
        Flags[I] = 299u * P[RedAt] + 587u * P[1] + 114u * P[2 - RedAt] >= 127500u ? 1 : 0;
    }
}

__attribute__((target_clones("avx2", "default"), optimize("O3")))
void WhiteFlagsRGB(const std::uint8_t* Pixels, int Count, std::uint8_t* Flags)
{
    WhiteFlags3<0>(Pixels, Count, Flags);
}

__attribute__((target_clones("avx2", "default"), optimize("O3")))
void WhiteFlagsBGR(const std::uint8_t* Pixels, int Count, std::uint8_t* Flags)
{
    WhiteFlags3<2>(Pixels, Count, Flags);
}

__attribute__((target_clones("avx2", "default"), optimize("O3")))
void WhiteFlagsGray(const std::uint8_t* Pixels, int Count, std::uint8_t* Flags)
{
    for (int I = 0; I < Count; ++I)
        Flags[I] = Pixels[I] >= 128 ? 1 : 0;
}

__attribute__((target_clones("avx2", "default"), optimize("O3")))
void PackFlags(const std::uint8_t* Flags, int Bytes, std::uint8_t* Out)
{
    for (int I = 0; I < Bytes; ++I) {
        const std::uint8_t* F = Flags + 8 * I;
        Out[I] = static_cast<std::uint8_t>((F[0] << 7) | (F[1] << 6) | (F[2] << 5) | (F[3] << 4) | (F[4] << 3)
                                           | (F[5] << 2) | (F[6] << 1) | F[7]);
    }
}

// The colour rule of 3-byte pixels straight into packed bytes, eight pixels a step: returns how
// many pixels it did (a multiple of eight, leaving the last few for the plain loops, since each
// step reads 32 bytes). Null where the processor cannot.
using TPackWhite3 = int (*)(const std::uint8_t* Pixels, int Count, bool Bgr, std::uint8_t* Out);

#ifdef SCRIBLON_X86
__attribute__((target("avx2"))) int PackWhite3AVX2(const std::uint8_t* Pixels, int Count, bool Bgr, std::uint8_t* Out)
{
    // The 32-bit lanes take one pixel each as [first, G, third, 0]: the first and third bytes as
    // 16-bit words meet their weights in one multiply-add, G in another.
    const __m256i Spread = _mm256_setr_epi32(0, 1, 2, 3, 3, 4, 5, 6);
    const __m256i Expand = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1,
                                            0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m256i LowBytes = _mm256_set1_epi32(0x00FF00FF);
    const __m256i OuterWeights = Bgr ? _mm256_set1_epi32(114 | (299 << 16)) : _mm256_set1_epi32(299 | (114 << 16));
    const __m256i GreenWeight = _mm256_set1_epi32(587);
    const __m256i Below = _mm256_set1_epi32(127499);
    // Lane i's bit in the mask is pixel i; in the raster the first pixel is the top bit.
    static const auto Reversed = [] {
        std::array<std::uint8_t, 256> R{};
        for (int V = 0; V < 256; ++V)
            for (int B = 0; B < 8; ++B)
                if ((V >> B) & 1)
                    R[static_cast<size_t>(V)] |= static_cast<std::uint8_t>(0x80 >> B);
        return R;
    }();
    int I = 0;
    for (; I + 11 <= Count; I += 8) {
        const __m256i Bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Pixels + 3 * static_cast<size_t>(I)));
        const __m256i Lanes = _mm256_shuffle_epi8(_mm256_permutevar8x32_epi32(Bytes, Spread), Expand);
        const __m256i Outer = _mm256_madd_epi16(_mm256_and_si256(Lanes, LowBytes), OuterWeights);
        const __m256i Green = _mm256_madd_epi16(_mm256_srli_epi16(Lanes, 8), GreenWeight);
        const __m256i White = _mm256_cmpgt_epi32(_mm256_add_epi32(Outer, Green), Below);
        const int Mask = _mm256_movemask_ps(_mm256_castsi256_ps(White));
        Out[I / 8] = Reversed[static_cast<size_t>(Mask)];
    }
    return I;
}
#endif

TPackWhite3 PackWhite3()
{
#ifdef SCRIBLON_X86
    static const TPackWhite3 Chosen = __builtin_cpu_supports("avx2") ? PackWhite3AVX2 : nullptr;
    return Chosen;
#else
    return nullptr;
#endif
}

class TRasterCanvas final : public TPictureCanvas {
public:
    TRasterCanvas(TMonoRaster& Raster, const std::function<void(int Y)>* RowDrawn)
        : FRaster(Raster), FRowDrawn(RowDrawn)
    {
    }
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
        Put(Row, X, First, Last, Pixels, Format);
        if (FRowDrawn != nullptr)
            (*FRowDrawn)(Y);
    }

private:
    // Pixels First to Last (exclusive) of a run that starts at pixel X of the row.
    static void Put(std::uint8_t* Row, int X, int First, int Last, const std::uint8_t* Pixels, TPixelFormat Format)
    {
        switch (Format) {
        case TPixelFormat::pfGray8:
        case TPixelFormat::pfRGB24:
        case TPixelFormat::pfBGR24: {
            const TPackWhite3 Packer = Format == TPixelFormat::pfGray8 ? nullptr : PackWhite3();
            if (Packer != nullptr && ((X + First) & 7) == 0)
                First += Packer(Pixels + 3 * static_cast<size_t>(First), Last - First,
                                Format == TPixelFormat::pfBGR24, Row + ((X + First) >> 3));
            // The rest in runs of flags that start on a byte of the row wherever the row starts.
            constexpr int Run = 1024;
            std::uint8_t Flags[Run];
            for (int I = First; I < Last;) {
                const int N = I == First ? std::min(Last - I, Run - ((X + I) & 7)) : std::min(Last - I, Run);
                if (Format == TPixelFormat::pfGray8)
                    WhiteFlagsGray(Pixels + I, N, Flags);
                else if (Format == TPixelFormat::pfRGB24)
                    WhiteFlagsRGB(Pixels + 3 * static_cast<size_t>(I), N, Flags);
                else
                    WhiteFlagsBGR(Pixels + 3 * static_cast<size_t>(I), N, Flags);
                PutFlags(Row, X + I, N, Flags);
                I += N;
            }
            break;
        }
        case TPixelFormat::pfARGB32: {
            const auto* P = reinterpret_cast<const TRgb*>(Pixels);
            for (int I = First; I < Last; ++I) {
                const TRgb C = P[I];
                if (IsTransparentAlpha(static_cast<unsigned>(RgbAlpha(C))))
                    continue;
                const int Px = X + I;
                const auto Mask = static_cast<std::uint8_t>(0x80 >> (Px & 7));
                if (IsWhiteRGB(RgbRed(C), RgbGreen(C), RgbBlue(C)))
                    Row[Px >> 3] |= Mask;
                else
                    Row[Px >> 3] &= static_cast<std::uint8_t>(~Mask);
            }
            break;
        }
        }
    }

    // Writes Count pixels from their flags, starting at pixel Px of the row; whole bytes at a time
    // from the first byte boundary on.
    static void PutFlags(std::uint8_t* Row, int Px, int Count, const std::uint8_t* Flags)
    {
        auto PutOne = [&](int I) {
            const int At = Px + I;
            const auto Mask = static_cast<std::uint8_t>(0x80 >> (At & 7));
            if (Flags[I] != 0)
                Row[At >> 3] |= Mask;
            else
                Row[At >> 3] &= static_cast<std::uint8_t>(~Mask);
        };
        int I = 0;
        for (; I < Count && ((Px + I) & 7) != 0; ++I)
            PutOne(I);
        const int Bytes = (Count - I) / 8;
        PackFlags(Flags + I, Bytes, Row + ((Px + I) >> 3));
        for (I += 8 * Bytes; I < Count; ++I)
            PutOne(I);
    }

    TMonoRaster& FRaster;
    const std::function<void(int Y)>* FRowDrawn;
};

} // namespace

void TMonoRaster::Draw(const TGraphic& Graphic)
{
    if (Graphic.Empty())
        return;
    TRasterCanvas Canvas(*this, nullptr);
    Graphic.Draw(Canvas);
}

void TMonoRaster::Draw(const TGraphic& Graphic, const std::function<void(int Y)>& RowDrawn)
{
    if (Graphic.Empty())
        return;
    TRasterCanvas Canvas(*this, &RowDrawn);
    Graphic.Draw(Canvas);
}
