#include "Bitmap.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "Consts.h"

namespace {

using uchar = unsigned char;

// Compression values of the info header. The same numbers mean other things in OS/2 2.x headers:
// 3 is Huffman 1D there (not read) and 4 is RLE24 (read).
constexpr std::uint32_t BI_RGB = 0;
constexpr std::uint32_t BI_RLE8 = 1;
constexpr std::uint32_t BI_RLE4 = 2;
constexpr std::uint32_t BI_BITFIELDS = 3;
constexpr std::uint32_t BI_JPEG_OR_RLE24 = 4;
constexpr std::uint32_t BI_ALPHABITFIELDS = 6;

constexpr std::uint32_t OpaqueBlack = 0xFF000000u;
// Pixels converted per DrawRow call: small enough for the stack, large enough that
// the call costs nothing.
constexpr int Chunk = 2048;

std::uint32_t U16(const uchar* P) { return P[0] | (P[1] << 8); }
std::uint32_t U32(const uchar* P)
{
    return P[0] | (P[1] << 8) | (P[2] << 16) | (static_cast<std::uint32_t>(P[3]) << 24);
}

[[noreturn]] void Invalid() { throw EInvalidGraphic(Consts::SInvalidBitmap); }
[[noreturn]] void ReadError() { throw EReadError(Consts::SReadError); }

// One colour channel of a 16- or 32-bit pixel, scaled from its mask's width to 0..255, so that a
// 5-bit 31 and a 6-bit 63 both give full white.
class TChannel {
public:
    TChannel(std::uint32_t Mask, unsigned Absent)
    {
        if (Mask == 0) {
            FAbsent = Absent;
            return;
        }
        FShift = std::countr_zero(Mask);
        FMask = Mask;
        FMax = Mask >> FShift;
        if (FMax <= 0xFFFF) {
            FTable.resize(FMax + 1);
            for (std::uint32_t V = 0; V <= FMax; ++V)
                FTable[V] = Scale(V);
        }
    }
    unsigned operator()(std::uint32_t Pixel) const
    {
        if (FMask == 0)
            return FAbsent;
        const std::uint32_t V = (Pixel & FMask) >> FShift;
        return FTable.empty() ? Scale(V) : FTable[V];
    }

private:
    std::uint8_t Scale(std::uint32_t V) const
    {
        return static_cast<std::uint8_t>((V * 255ULL + FMax / 2) / FMax);
    }
    std::uint32_t FMask = 0;
    int FShift = 0;
    std::uint32_t FMax = 0;
    unsigned FAbsent = 0;
    std::vector<std::uint8_t> FTable;
};

// Writes pixels From..To-1 of a row, each given as 0xAARRGGBB by Pixel(I), into Out: as B, G, R
// bytes for opaque pictures (the canvas's fastest form), as 0xAARRGGBB where alpha counts.
template <bool WithAlpha, typename TPixel>
void PutPixels(std::uint8_t* Out, int From, int To, TPixel Pixel)
{
    for (int I = From; I < To; ++I) {
        const std::uint32_t C = Pixel(I);
        if constexpr (WithAlpha) {
            std::memcpy(Out + 4 * I, &C, 4);
        } else {
            Out[3 * I] = static_cast<std::uint8_t>(C);
            Out[3 * I + 1] = static_cast<std::uint8_t>(C >> 8);
            Out[3 * I + 2] = static_cast<std::uint8_t>(C >> 16);
        }
    }
}

// The decoder of RLE4, RLE8 and RLE24 data. Its state is small, so the drawing can note it at the
// start of some rows and come back to them. Rows are numbered in the order in which they are
// stored. Skipped pixels (by a delta, an early end of line or end of bitmap, or data that ends)
// keep the value 0, as do pixels of a run that goes past the end of its row, which are dropped.
struct TRleState {
    long long Pos = 0;
    long long X = 0;
    long long Y = 0;
    bool Done = false;
};

class TRleDecoder {
public:
    TRleDecoder(const uchar* Data, long long Size, int Width, int BitCount)
        : FData(Data), FSize(Size), FWidth(Width), FBitCount(BitCount)
    {
    }
    // Bytes per pixel of a decoded row: colour indices, or B, G, R for RLE24.
    int PixelBytes() const { return FBitCount == 24 ? 3 : 1; }

    // Decodes stored row Row, the one after the previous call's, into Out (Width pixels, already
    // zero), or only steps over it when Out is null.
    void Row(TRleState& S, long long Row, uchar* Out) const
    {
        while (!S.Done && S.Y == Row) {
            if (S.Pos >= FSize) {
                S.Done = true;
                return;
            }
            const unsigned N = FData[S.Pos++];
            if (N != 0) {
                // Encoded mode: N pixels of one value (two alternating values for RLE4).
                const int ValueBytes = PixelBytes();
                if (S.Pos + ValueBytes > FSize) {
                    S.Done = true;
                    return;
                }
                const uchar* V = FData + S.Pos;
                S.Pos += ValueBytes;
                if (Out != nullptr)
                    Put(Out, S.X, N, [&](long long I, uchar* P) {
                        if (FBitCount == 24)
                            std::memcpy(P, V, 3);
                        else if (FBitCount == 4)
                            *P = (I & 1) != 0 ? (V[0] & 0x0F) : (V[0] >> 4);
                        else
                            *P = V[0];
                    });
                S.X += N;
                continue;
            }
            if (S.Pos >= FSize) {
                S.Done = true;
                return;
            }
            const unsigned Escape = FData[S.Pos++];
            if (Escape == 0) { // end of line
                S.X = 0;
                ++S.Y;
            } else if (Escape == 1) { // end of bitmap
                S.Done = true;
            } else if (Escape == 2) { // delta: right and up (in stored order)
                if (S.Pos + 2 > FSize) {
                    S.Done = true;
                    return;
                }
                S.X += FData[S.Pos];
                S.Y += FData[S.Pos + 1];
                S.Pos += 2;
            } else {
                // Absolute mode: Escape pixels stored one by one, padded to a 16-bit boundary.
                const long long Bytes = FBitCount == 4
                    ? (Escape + 1) / 2
                    : static_cast<long long>(Escape) * PixelBytes();
                const long long Have = std::min(Bytes, FSize - S.Pos);
                const uchar* V = FData + S.Pos;
                if (Out != nullptr) {
                    const long long Present = FBitCount == 4 ? Have * 2 : Have / PixelBytes();
                    Put(Out, S.X, std::min<long long>(Escape, Present), [&](long long I, uchar* P) {
                        if (FBitCount == 24)
                            std::memcpy(P, V + 3 * I, 3);
                        else if (FBitCount == 4)
                            *P = (I & 1) != 0 ? (V[I / 2] & 0x0F) : (V[I / 2] >> 4);
                        else
                            *P = V[I];
                    });
                }
                S.X += Escape;
                S.Pos += Bytes + (Bytes & 1);
                if (Have < Bytes)
                    S.Done = true;
            }
        }
    }

private:
    // Writes pixels I = 0..Count-1 at X + I, dropping those beyond the row's end.
    template <typename TValue>
    void Put(uchar* Out, long long X, long long Count, TValue Value) const
    {
        const long long End = std::min<long long>(X + Count, FWidth);
        const int Step = PixelBytes();
        for (long long Px = X; Px < End; ++Px)
            Value(Px - X, Out + Px * Step);
    }

    const uchar* FData;
    long long FSize;
    int FWidth;
    int FBitCount;
};

} // namespace

void TBitmap::LoadFromBytes(const QByteArray& Data)
{
    if (Data.isEmpty()) { // an empty picture, as the system's own reader gives
        FData.clear();
        FWidth = 0;
        FHeight = 0;
        return;
    }
    const auto* D = reinterpret_cast<const uchar*>(Data.constData());
    const long long Size = Data.size();

    // File header: signature, file size, two reserved words (a hot spot in some OS/2 files),
    // offset of the pixels. Only the signature and the offset matter.
    if (Size < 14)
        ReadError();
    if (D[0] != 'B' || D[1] != 'M')
        Invalid();
    const std::uint32_t OffBits = U32(D + 10);

    if (Size < 18)
        ReadError();
    const std::uint32_t HeaderSize = U32(D + 14);
    switch (HeaderSize) {
    case 12:  // OS/2 1.x BITMAPCOREHEADER
    case 16:  // OS/2 2.x, shortest form
    case 40:  // BITMAPINFOHEADER
    case 52:  // with red, green and blue masks
    case 56:  // with an alpha mask too
    case 64:  // OS/2 2.x, full form
    case 108: // BITMAPV4HEADER
    case 124: // BITMAPV5HEADER
        break;
    default:
        Invalid();
    }
    if (Size < 14 + static_cast<long long>(HeaderSize))
        ReadError();
    const uchar* H = D + 14;
    const bool Core = HeaderSize == 12;
    const bool Os2 = Core || HeaderSize == 16 || HeaderSize == 64;

    long long W = 0;
    long long Ht = 0;
    unsigned Planes = 0;
    unsigned BitCount = 0;
    std::uint32_t Compression = BI_RGB;
    std::uint32_t ClrUsed = 0;
    if (Core) {
        W = U16(H + 4);
        Ht = U16(H + 6);
        Planes = U16(H + 8);
        BitCount = U16(H + 10);
    } else {
        W = static_cast<std::int32_t>(U32(H + 4));
        Ht = static_cast<std::int32_t>(U32(H + 8));
        Planes = U16(H + 12);
        BitCount = U16(H + 14);
        if (HeaderSize >= 40) {
            Compression = U32(H + 16);
            ClrUsed = U32(H + 32);
        }
    }
    if (Planes != 1 || W < 0)
        Invalid();
    // Top-down files are allowed for every encoding, RLE included: Windows itself refuses top-down
    // RLE, but the rows come out unambiguously and other readers show such files.
    const bool TopDown = Ht < 0;
    Ht = TopDown ? -Ht : Ht;

    TEncoding Encoding = TEncoding::Rgb;
    std::array<std::uint32_t, 4> Masks{};
    long long MaskBytes = 0;
    switch (Compression) {
    case BI_RGB:
        if (BitCount != 1 && BitCount != 2 && BitCount != 4 && BitCount != 8 && BitCount != 16
            && BitCount != 24 && BitCount != 32)
            Invalid();
        break;
    case BI_RLE8:
        if (BitCount != 8)
            Invalid();
        Encoding = TEncoding::Rle8;
        break;
    case BI_RLE4:
        if (BitCount != 4)
            Invalid();
        Encoding = TEncoding::Rle4;
        break;
    case BI_JPEG_OR_RLE24:
        if (!Os2 || BitCount != 24)
            Invalid(); // embedded JPEG pictures are not read
        Encoding = TEncoding::Rle24;
        break;
    case BI_BITFIELDS:
    case BI_ALPHABITFIELDS:
        if (Os2 || (BitCount != 16 && BitCount != 32))
            Invalid();
        Encoding = TEncoding::BitFields;
        if (HeaderSize == 40) {
            // The masks follow the header: red, green, blue, and alpha for BI_ALPHABITFIELDS.
            MaskBytes = Compression == BI_ALPHABITFIELDS ? 16 : 12;
            if (Size < 54 + MaskBytes)
                ReadError();
            for (int I = 0; I < MaskBytes / 4; ++I)
                Masks[I] = U32(D + 54 + 4 * I);
        } else {
            for (int I = 0; I < (HeaderSize >= 56 ? 4 : 3); ++I)
                Masks[I] = U32(H + 40 + 4 * I);
        }
        break;
    default:
        Invalid(); // BI_PNG, CMYK and unknown values
    }
    if (Encoding != TEncoding::BitFields || (Masks[0] | Masks[1] | Masks[2]) == 0) {
        // The fixed layouts: 5-5-5 and 8-8-8, the spare bits not being alpha.
        if (BitCount == 16)
            Masks = {0x7C00, 0x03E0, 0x001F, 0};
        else
            Masks = {0xFF0000, 0x00FF00, 0x0000FF, 0};
    }

    CheckPictureSize(W, Ht);

    // The colour table: ClrUsed entries (0 meaning all that the bit count allows); OS/2 1.x files
    // have no count, and some of them carry a shorter table, which the pixel offset gives away.
    const bool Paletted = BitCount <= 8;
    const long long TableStart = 14 + static_cast<long long>(HeaderSize) + MaskBytes;
    const long long EntrySize = Core ? 3 : 4;
    long long Entries = Paletted ? (1LL << BitCount) : 0;
    if (HeaderSize >= 40 && ClrUsed != 0)
        Entries = ClrUsed;
    if (HeaderSize < 40 && OffBits >= TableStart && OffBits < TableStart + Entries * EntrySize)
        Entries = (OffBits - TableStart) / EntrySize;
    const long long TableEnd = TableStart + Entries * EntrySize;
    if (Paletted && TableEnd > Size)
        ReadError();

    std::array<std::uint32_t, 256> Palette{};
    if (Paletted) {
        const long long Count = std::min(Entries, 1LL << BitCount);
        for (long long I = 0; I < Count; ++I) {
            const uchar* E = D + TableStart + I * EntrySize;
            Palette[I] = OpaqueBlack | (E[2] << 16) | (E[1] << 8) | E[0];
        }
        // Indices beyond the table take its first entry (black when there is none).
        const std::uint32_t First = Count > 0 ? Palette[0] : OpaqueBlack;
        std::fill(Palette.begin() + Count, Palette.end(), First);
    }

    FData = Data;
    FWidth = static_cast<int>(W);
    FHeight = static_cast<int>(Ht);
    FBitCount = static_cast<int>(BitCount);
    FTopDown = TopDown;
    FEncoding = Encoding;
    FPixelOffset = OffBits >= TableStart ? OffBits : TableEnd;
    FMasks = Masks;
    FPalette = Palette;
}

void TBitmap::Draw(TPictureCanvas& Canvas) const
{
    if (FWidth <= 0 || FHeight <= 0)
        return;
    if (FEncoding == TEncoding::Rgb || FEncoding == TEncoding::BitFields)
        DrawRows(Canvas);
    else
        DrawRle(Canvas);
}

void TBitmap::DrawRows(TPictureCanvas& Canvas) const
{
    const auto* D = reinterpret_cast<const uchar*>(FData.constData());
    const long long Size = FData.size();
    const int DrawWidth = std::min(FWidth, Canvas.Width());
    const int DrawHeight = std::min(FHeight, Canvas.Height());
    if (DrawWidth <= 0 || DrawHeight <= 0)
        return;
    const long long Bits = static_cast<long long>(FWidth) * FBitCount;
    const long long RowBytes = (Bits + 7) / 8;
    const long long Stride = (Bits + 31) / 32 * 4;
    // Pixels that the file does not hold: colour index 0, or black.
    const std::uint32_t Missing = FBitCount <= 8 ? FPalette[0] : OpaqueBlack;

    const TChannel Red(FMasks[0], 0);
    const TChannel Green(FMasks[1], 0);
    const TChannel Blue(FMasks[2], 0);
    const TChannel Alpha(FMasks[3], 255);
    const bool WithAlpha = FMasks[3] != 0;
    const bool Plain32 = FBitCount == 32 && FMasks[0] == 0xFF0000 && FMasks[1] == 0xFF00
        && FMasks[2] == 0xFF && (FMasks[3] == 0 || FMasks[3] == 0xFF000000u);
    const TPixelFormat Format = WithAlpha ? TPixelFormat::pfARGB32 : TPixelFormat::pfBGR24;

    alignas(4) std::uint8_t Buf[Chunk * 4];
    for (int Y = 0; Y < DrawHeight; ++Y) {
        const long long FileRow = FTopDown ? Y : FHeight - 1 - Y;
        const long long Start = FPixelOffset + FileRow * Stride;
        const long long Have = Start < Size ? std::min(RowBytes, Size - Start) : 0;
        const uchar* Row = Have > 0 ? D + Start : nullptr;
        const int Present = static_cast<int>(std::min<long long>(DrawWidth, Have * 8 / FBitCount));

        // 24-bit rows are already in the canvas's B, G, R order: no copy at all.
        int Done = 0;
        if (FBitCount == 24 && Present > 0) {
            Canvas.DrawRow(0, Y, Row, Present, TPixelFormat::pfBGR24);
            Done = Present;
        }
        for (int X0 = Done; X0 < DrawWidth; X0 += Chunk) {
            const int N = std::min(Chunk, DrawWidth - X0);
            const int P = FBitCount == 24 ? 0 : std::clamp(Present - X0, 0, N);
            auto Put = [&](auto Pixel) {
                if (WithAlpha)
                    PutPixels<true>(Buf, 0, P, Pixel);
                else
                    PutPixels<false>(Buf, 0, P, Pixel);
            };
            switch (FBitCount) {
            case 1:
            case 2:
            case 4: {
                const int Bpp = FBitCount;
                const unsigned Mask = (1u << Bpp) - 1;
                Put([&](int I) {
                    const long long Bit = static_cast<long long>(X0 + I) * Bpp;
                    return FPalette[(Row[Bit >> 3] >> (8 - Bpp - (Bit & 7))) & Mask];
                });
                break;
            }
            case 8:
                Put([&](int I) { return FPalette[Row[X0 + I]]; });
                break;
            case 16:
                Put([&](int I) {
                    const std::uint32_t Px = U16(Row + 2LL * (X0 + I));
                    return (Alpha(Px) << 24) | (Red(Px) << 16) | (Green(Px) << 8) | Blue(Px);
                });
                break;
            case 32:
                if (Plain32)
                    Put([&](int I) { return U32(Row + 4LL * (X0 + I)); });
                else
                    Put([&](int I) {
                        const std::uint32_t Px = U32(Row + 4LL * (X0 + I));
                        return (Alpha(Px) << 24) | (Red(Px) << 16) | (Green(Px) << 8) | Blue(Px);
                    });
                break;
            }
            auto Blank = [&](int) { return Missing; };
            if (WithAlpha)
                PutPixels<true>(Buf, P, N, Blank);
            else
                PutPixels<false>(Buf, P, N, Blank);
            Canvas.DrawRow(X0, Y, Buf, N, Format);
        }
    }
}

void TBitmap::DrawRle(TPictureCanvas& Canvas) const
{
    const int DrawWidth = std::min(FWidth, Canvas.Width());
    const int DrawHeight = std::min(FHeight, Canvas.Height());
    if (DrawWidth <= 0 || DrawHeight <= 0)
        return;
    const long long Size = FData.size();
    const TRleDecoder Decoder(reinterpret_cast<const uchar*>(FData.constData()), Size, FWidth,
                              FBitCount);
    const long long RowSize = static_cast<long long>(FWidth) * Decoder.PixelBytes();
    TRleState Start;
    Start.Pos = FPixelOffset;
    Start.Done = FPixelOffset >= Size;

    auto Emit = [&](long long StoredRow, const uchar* Row) {
        const int Y = static_cast<int>(FTopDown ? StoredRow : FHeight - 1 - StoredRow);
        if (Y >= DrawHeight)
            return;
        if (FBitCount == 24) {
            Canvas.DrawRow(0, Y, Row, DrawWidth, TPixelFormat::pfBGR24);
            return;
        }
        std::uint8_t Buf[Chunk * 3];
        for (int X0 = 0; X0 < DrawWidth; X0 += Chunk) {
            const int N = std::min(Chunk, DrawWidth - X0);
            PutPixels<false>(Buf, 0, N, [&](int I) { return FPalette[Row[X0 + I]]; });
            Canvas.DrawRow(X0, Y, Buf, N, TPixelFormat::pfBGR24);
        }
    };

    if (FTopDown) {
        std::vector<uchar> Row(static_cast<size_t>(RowSize));
        TRleState S = Start;
        for (long long R = 0; R < DrawHeight; ++R) {
            std::fill(Row.begin(), Row.end(), 0);
            Decoder.Row(S, R, Row.data());
            Emit(R, Row.data());
        }
        return;
    }

    // Bottom-up data stores the top row last. A first pass notes the decoder's state at the start
    // of every block of rows; the second decodes the blocks from the top one down, each into a
    // buffer of about a megabyte, and hands its rows over top first.
    const long long BlockRows = std::clamp<long long>((1LL << 20) / RowSize, 1, FHeight);
    std::vector<TRleState> Marks;
    {
        TRleState S = Start;
        for (long long R = 0; R < FHeight; ++R) {
            if (R % BlockRows == 0)
                Marks.push_back(S);
            Decoder.Row(S, R, nullptr);
        }
    }
    std::vector<uchar> Block(static_cast<size_t>(BlockRows * RowSize));
    const long long FirstNeeded = FHeight - DrawHeight; // stored rows below the canvas are skipped
    for (long long B = static_cast<long long>(Marks.size()) - 1; B >= 0; --B) {
        const long long First = B * BlockRows;
        const long long End = std::min<long long>(First + BlockRows, FHeight);
        if (End <= FirstNeeded)
            break;
        std::fill(Block.begin(), Block.end(), 0);
        TRleState S = Marks[static_cast<size_t>(B)];
        for (long long R = First; R < End; ++R)
            Decoder.Row(S, R, Block.data() + (R - First) * RowSize);
        for (long long R = End - 1; R >= First; --R)
            Emit(R, Block.data() + (R - First) * RowSize);
    }
}
