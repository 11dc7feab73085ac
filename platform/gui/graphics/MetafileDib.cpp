// Bitmaps inside metafiles: device-independent bitmaps decoded into images, a region at a time.
#include "MetafileDC.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Consts.h"
#include "GraphicsGui.h"

namespace MetafilePlay {

namespace {

// Counts the zero bits below a mask's lowest set bit, so 0x03E0 gives 5; a zero mask gives 0
// rather than looping forever.
int MaskShift(std::uint32_t Mask)
{
    int Shift = 0;
    while (Mask != 0 && (Mask & 1) == 0) {
        Mask >>= 1;
        ++Shift;
    }
    return Shift;
}

// Takes the field a mask selects and scales it from 0 to the field's maximum onto 0..255. For
// example, with the 5-bit green mask 0x03E0, Max is 31, so a field of 31 gives 255 and 16 gives 16
// * 255 / 31 = 131.
int MaskValue(std::uint32_t Pixel, std::uint32_t Mask)
{
    if (Mask == 0)
        return 0;
    const int Shift = MaskShift(Mask);
    const std::uint32_t Max = Mask >> Shift;
    return static_cast<int>(((Pixel & Mask) >> Shift) * 255 / Max);
}

// How a bitmap's pixels are stored, from its header.
struct TDibFormat {
    long long Width = 0;
    long long Height = 0;
    // Set from a negative header height: rows are stored top row first.
    bool TopDown = false;
    int BitCount = 0;
    std::uint32_t Compression = 0;
    bool Rle = false;
    // Red, green and blue masks, used only for 16- and 32-bit pixels.
    std::uint32_t Masks[3] = {0, 0, 0};
    std::vector<QRgb> Palette;
    // Bytes per stored row, padded to a multiple of four.
    std::size_t Stride = 0;
};

// Accepts the 12-byte core header and headers of 40 bytes or more; anything between 12 and 40 is
// rejected. With WithPalette false it stops once the size and stride are known. With
// PaletteIndices set, the colour table is replaced by a grey ramp instead of being read.
bool ReadDibFormat(TBytes Info, bool PaletteIndices, TDibFormat& F, bool WithPalette)
{
    const std::uint32_t HeaderSize = Info.U32(0);
    if (HeaderSize < 12 || !Info.Has(0, HeaderSize))
        return false;
    std::uint32_t ClrUsed = 0;
    std::size_t EntrySize = 4;
    // The core header has 16-bit unsigned sizes and three-byte colour entries.
    if (HeaderSize == 12) {
        F.Width = Info.U16(4);
        F.Height = Info.U16(6);
        F.BitCount = Info.U16(10);
        EntrySize = 3;
    } else if (HeaderSize >= 40) {
        F.Width = Info.I32(4);
        F.Height = Info.I32(8);
        F.BitCount = Info.U16(14);
        F.Compression = Info.U32(16);
        ClrUsed = Info.U32(32);
    } else {
        return false;
    }
    F.TopDown = F.Height < 0;
    F.Height = std::llabs(F.Height);
    if (F.Width <= 0 || F.Height == 0 || F.Width > MaxPictureSide || F.Height > MaxPictureSide
        || F.Width * F.Height > MaxPicturePixels)
        return false;
    if (F.BitCount != 1 && F.BitCount != 4 && F.BitCount != 8 && F.BitCount != 16 && F.BitCount != 24
        && F.BitCount != 32)
        return false;
    F.Rle = F.Compression == 1 || F.Compression == 2;
    if (F.Compression != 0 && F.Compression != 3 && !F.Rle)
        return false;
    // A run-length bitmap is accepted only bottom-up, with 8 bits for compression 1 and 4 bits for
    // compression 2.
    if (F.Rle && (F.TopDown || F.BitCount != (F.Compression == 1 ? 8 : 4)))
        return false;
    // A 10-pixel 24-bit row holds 240 bits, so (240 + 31) / 32 * 4 = 32 bytes.
    F.Stride = ((static_cast<std::size_t>(F.Width) * F.BitCount + 31) / 32) * 4;
    if (!WithPalette)
        return true;

    std::size_t Offset = HeaderSize;
    // These are the default 5-5-5 and 8-8-8 masks for uncompressed 16- and 32-bit pixels; bitfield
    // compression replaces them below.
    if (F.BitCount == 16) {
        F.Masks[0] = 0x7C00; F.Masks[1] = 0x03E0; F.Masks[2] = 0x001F;
    } else if (F.BitCount == 32) {
        F.Masks[0] = 0xFF0000; F.Masks[1] = 0xFF00; F.Masks[2] = 0xFF;
    }
    if (F.Compression == 3) {
        // With a 40-byte header the three masks follow it, so the colour table starts 12 bytes
        // later. Larger headers hold the masks at offset 40 and the table still starts at
        // HeaderSize.
        if (HeaderSize == 40) {
            for (int K = 0; K < 3; ++K)
                F.Masks[K] = Info.U32(Offset + 4 * K);
            Offset += 12;
        } else if (HeaderSize >= 52) {
            for (int K = 0; K < 3; ++K)
                F.Masks[K] = Info.U32(40 + 4 * K);
        }
    }
    if (F.BitCount <= 8) {
        // ClrUsed is used only when it is nonzero and below the full count. The palette is still
        // sized 2^BitCount so that any pixel index is in range, and unread entries stay black.
        const std::size_t Count = ClrUsed != 0 && ClrUsed < (1u << F.BitCount) ? ClrUsed : (1u << F.BitCount);
        F.Palette.assign(std::size_t{1} << F.BitCount, qRgb(0, 0, 0));
        for (std::size_t K = 0; K < Count; ++K) {
            if (PaletteIndices) {
                // A 16-entry table gives greys K * 255 / 15, that is 0, 17, 34 … 255.
                const int G = Count > 1 ? static_cast<int>(K * 255 / (Count - 1)) : 0;
                F.Palette[K] = qRgb(G, G, G);
            } else if (Info.Has(Offset + K * EntrySize, 3)) {
                const std::size_t E = Offset + K * EntrySize;
                // Entries are stored blue, green, red.
                F.Palette[K] = qRgb(Info.U8(E + 2), Info.U8(E + 1), Info.U8(E));
            }
        }
    }
    return true;
}

QRgb DibPixel(const TDibFormat& F, const std::uint8_t* Row, std::size_t X)
{
    switch (F.BitCount) {
    // Pixels are packed most significant bit first, so X = 5 reads bit 2 of byte 0; 4-bit pixels
    // take the high nibble first.
    case 1: return F.Palette[(Row[X >> 3] >> (7 - (X & 7))) & 1];
    case 4: return F.Palette[(Row[X >> 1] >> ((X & 1) ? 0 : 4)) & 0x0F];
    case 8: return F.Palette[Row[X]];
    case 24: return qRgb(Row[3 * X + 2], Row[3 * X + 1], Row[3 * X]);
    case 16: {
        // Multi-byte pixels are little-endian.
        const std::uint32_t P = Row[2 * X] | (Row[2 * X + 1] << 8);
        return qRgb(MaskValue(P, F.Masks[0]), MaskValue(P, F.Masks[1]), MaskValue(P, F.Masks[2]));
    }
    // Only 32 bits reaches here, since ReadDibFormat admits no other count.
    default: {
        const std::uint32_t P = Row[4 * X] | (Row[4 * X + 1] << 8) | (Row[4 * X + 2] << 16)
            | (static_cast<std::uint32_t>(Row[4 * X + 3]) << 24);
        return qRgb(MaskValue(P, F.Masks[0]), MaskValue(P, F.Masks[1]), MaskValue(P, F.Masks[2]));
    }
    }
}

// The image pixel that bitmap pixel Source (counted from the region's start) lands on when
// Region pixels are sampled onto Out pixels; -1 when no image pixel takes it.
long long SampledAt(long long Source, long long Region, long long Out)
{
    // This inverts the floor mapping used by DecodeDib, where image pixel At shows source At *
    // Region / Out. At is the first pixel at or past Source, and it counts only if it maps back
    // exactly. For Region 4 and Out 2, sources 0 and 2 land on 0 and 1, while 1 and 3 give -1.
    const long long At = (Source * Out + Region - 1) / Region;
    return At < Out && At * Region / Out == Source ? At : -1;
}

} // namespace

// Reads only the header's size; when the header is rejected, Width and Height keep their initial
// values.
TDib::TDib(TBytes AInfo, TBytes ABits, bool APaletteIndices)
    : Info(AInfo), Bits(ABits), PaletteIndices(APaletteIndices)
{
    TDibFormat F;
    if (ReadDibFormat(Info, PaletteIndices, F, false)) {
        Width = static_cast<int>(F.Width);
        Height = static_cast<int>(F.Height);
    }
}

// Decodes Region, clipped to the bitmap, at no more than its own size in OutSize pixels. It
// returns the image with the region it actually covers, or an empty part when the header or data
// fail.
TDibPart DecodeDib(const TDib& Dib, QRect Region, QSize OutSize)
{
    TDibFormat F;
    if (!Dib.Valid() || !ReadDibFormat(Dib.Info, Dib.PaletteIndices, F, true))
        return {};
    Region = Region.intersected(QRect(0, 0, Dib.Width, Dib.Height));
    if (!F.Rle) {
        // Rows that the data does not hold are left out rather than invented.
        const long long Stored = std::min<long long>(F.Height, static_cast<long long>(Dib.Bits.Size / F.Stride));
        const QRect Held = F.TopDown ? QRect(0, 0, Dib.Width, static_cast<int>(Stored))
                                     : QRect(0, static_cast<int>(F.Height - Stored), Dib.Width, static_cast<int>(Stored));
        // The output height shrinks with the region and is rounded up. A 50-pixel output for 100
        // rows, of which 40 are held, becomes (50 * 40 + 99) / 100 = 20.
        const int FullRows = Region.height();
        Region = Region.intersected(Held);
        if (!Region.isEmpty() && FullRows > 0)
            OutSize.setHeight(static_cast<int>((static_cast<long long>(OutSize.height()) * Region.height() + FullRows - 1) / FullRows));
    }
    if (Region.isEmpty())
        return {};
    // The image is never larger than the region and never empty.
    const int OutW = std::clamp(OutSize.width(), 1, Region.width());
    const int OutH = std::clamp(OutSize.height(), 1, Region.height());
    QImage Image(OutW, OutH, QImage::Format_ARGB32);
    if (Image.isNull())
        return {};

    if (F.Rle) {
        // Pixels that runs skip by a delta or an early end of line stay transparent.
        Image.fill(Qt::transparent);
        const bool Four = F.Compression == 2;
        const TBytes& Bits = Dib.Bits;
        long long X = 0, Stored = 0; // rows are stored bottom row first
        // Draws pixels K = 0 .. Count - 1 of a run starting at X, as far as they fall in the
        // region; runs beside the region cost nothing but their bytes.
        auto PutRun = [&](int Count, const auto& Index) {
            // Stored counts rows from the bottom, so this turns it into a top-down row.
            const long long Y = F.Height - 1 - Stored;
            if (Y >= Region.top() && Y <= Region.bottom()) {
                const long long Oy = SampledAt(Y - Region.top(), Region.height(), OutH);
                // First and Last trim the run to the region's columns, relative to X.
                const long long First = std::max<long long>(0, Region.left() - X);
                const long long Last = std::min<long long>(Count, Region.right() + 1 - X);
                if (Oy >= 0) {
                    auto* Line = reinterpret_cast<QRgb*>(Image.scanLine(static_cast<int>(Oy)));
                    for (long long K = First; K < Last; ++K) {
                        const long long Ox = SampledAt(X + K - Region.left(), Region.width(), OutW);
                        if (Ox >= 0)
                            Line[Ox] = F.Palette[Index(static_cast<int>(K)) % F.Palette.size()];
                    }
                }
            }
            X += Count;
        };
        std::size_t I = 0;
        // Each code is a byte pair; decoding stops at the end of the data or once every row has
        // been passed.
        while (I + 1 < Bits.Size && Stored < F.Height) {
            const std::uint8_t Count = Bits.Data[I], Value = Bits.Data[I + 1];
            I += 2;
            if (Count > 0) {
                // In RLE4, pixels of an encoded run alternate between the high and low nibble of
                // Value.
                PutRun(Count, [&](int K) { return Four ? ((K & 1) ? (Value & 0x0F) : (Value >> 4)) : Value; });
            } else if (Value == 0) {
                X = 0;
                ++Stored;
            } else if (Value == 1) {
                break;
            } else if (Value == 2) {
                if (I + 1 >= Bits.Size)
                    break;
                X += Bits.Data[I];
                Stored += Bits.Data[I + 1];
                I += 2;
            } else {
                const int N = Value;
                // RLE4 packs two pixels per byte, so 5 pixels take 3 bytes.
                const std::size_t Bytes = Four ? static_cast<std::size_t>((N + 1) / 2) : N;
                const std::size_t Start = I;
                // Held clips the run to the pixels the remaining data holds.
                const int Held = static_cast<int>(std::min<std::size_t>(N, Four ? (Bits.Size - Start) * 2 : Bits.Size - Start));
                PutRun(Held, [&](int K) {
                    const std::uint8_t B = Bits.Data[Start + static_cast<std::size_t>(Four ? K / 2 : K)];
                    return Four ? ((K & 1) ? (B & 0x0F) : (B >> 4)) : B;
                });
                I += (Bytes + 1) & ~static_cast<std::size_t>(1);
            }
        }
        return {Image, Region};
    }

    std::vector<std::size_t> Columns(static_cast<std::size_t>(OutW));
    // Each output column shows the source column at or below its share. For left 10, width 100 and
    // OutW 40, column 1 reads 10 + 100 / 40 = 12.
    for (int Ox = 0; Ox < OutW; ++Ox)
        Columns[static_cast<std::size_t>(Ox)] = static_cast<std::size_t>(
            Region.left() + static_cast<long long>(Ox) * Region.width() / OutW);
    for (int Oy = 0; Oy < OutH; ++Oy) {
        const long long Y = Region.top() + static_cast<long long>(Oy) * Region.height() / OutH;
        const long long Stored = F.TopDown ? Y : F.Height - 1 - Y;
        // Y lies in the held rows, so this row is inside Bits.
        const std::uint8_t* Src = Dib.Bits.Data + static_cast<std::size_t>(Stored) * F.Stride;
        auto* Line = reinterpret_cast<QRgb*>(Image.scanLine(Oy));
        for (int Ox = 0; Ox < OutW; ++Ox)
            Line[Ox] = DibPixel(F, Src, Columns[static_cast<std::size_t>(Ox)]);
    }
    return {Image, Region};
}

// Decodes the top-left corner, up to 256 by 256, at full size. A null image is returned unless
// that whole corner was decoded.
QImage DecodePattern(const TDib& Dib)
{
    const QRect Corner(0, 0, std::min(Dib.Width, 256), std::min(Dib.Height, 256));
    TDibPart Part = DecodeDib(Dib, Corner, Corner.size());
    if (Part.Region != Corner)
        return {};
    return Part.Image;
}

} // namespace MetafilePlay
