#include "Icon.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "Consts.h"

namespace {

[[noreturn]] void Invalid()
{
    throw EInvalidGraphic(Consts::SInvalidIcon);
}

// Little- and big-endian fields; callers have checked that the bytes are there.
std::uint32_t U16(const std::uint8_t* P)
{
    return P[0] | (P[1] << 8);
}
std::uint32_t U32(const std::uint8_t* P)
{
    return P[0] | (P[1] << 8) | (P[2] << 16) | (static_cast<std::uint32_t>(P[3]) << 24);
}
std::uint32_t BE32(const std::uint8_t* P)
{
    return (static_cast<std::uint32_t>(P[0]) << 24) | (P[1] << 16) | (P[2] << 8) | P[3];
}

constexpr std::uint8_t PngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::size_t DirectorySize = 6;
constexpr std::size_t EntrySize = 16;
constexpr std::uint32_t InfoHeaderSize = 40;

// One image of the file as its own header describes it. The directory's sizes and colour
// counts are often wrong (0 for 256, 0 colours, a stale length), so only its offset is used.
struct TImageInfo {
    std::size_t Offset = 0; // of the image in the file
    bool Png = false;
    long long Width = 0;
    long long Height = 0;
    int Bits = 0;           // bits per pixel
    // Bitmaps only:
    std::size_t ColorCount = 0;  // entries of the colour table
    std::size_t Pixels = 0;      // offset of the colour rows, relative to the image
    std::size_t Stride = 0;
    std::size_t Mask = 0;        // offset of the mask rows, relative to the image
    std::size_t MaskStride = 0;
};

// The image at Offset, or nothing when its header is damaged or its colour rows run past the end
// of the file. The mask is checked only where it is used.
std::optional<TImageInfo> Inspect(const std::uint8_t* File, std::size_t Size, std::size_t Offset)
{
    if (Offset >= Size)
        return {};
    const std::uint8_t* P = File + Offset;
    const std::size_t Avail = Size - Offset;
    TImageInfo Info;
    Info.Offset = Offset;
    if (Avail >= sizeof PngSignature && std::memcmp(P, PngSignature, sizeof PngSignature) == 0) {
        // The first chunk is IHDR: width, height, bit depth, colour type.
        if (Avail < 26 || std::memcmp(P + 12, "IHDR", 4) != 0)
            return {};
        static constexpr int Channels[7] = {1, 0, 3, 1, 2, 0, 4};
        const int ColorType = P[25];
        if (ColorType > 6 || Channels[ColorType] == 0)
            return {};
        Info.Png = true;
        Info.Width = BE32(P + 16);
        Info.Height = BE32(P + 20);
        Info.Bits = P[24] * Channels[ColorType];
        return Info;
    }
    if (Avail < InfoHeaderSize)
        return {};
    const std::uint32_t HeaderSize = U32(P);
    const auto Width = static_cast<std::int32_t>(U32(P + 4));
    const auto DoubleHeight = static_cast<std::int32_t>(U32(P + 8));
    const std::uint32_t Bits = U16(P + 14);
    const std::uint32_t Compression = U32(P + 16);
    const std::uint32_t ColorsUsed = U32(P + 32);
    // The height covers the colour image and the mask below it.
    if (HeaderSize < InfoHeaderSize || HeaderSize > Avail || Width <= 0 || DoubleHeight < 2
        || Compression != 0 || (Bits != 1 && Bits != 4 && Bits != 8 && Bits != 24 && Bits != 32))
        return {};
    const std::uint64_t Height = static_cast<std::uint64_t>(DoubleHeight) / 2;
    const std::uint64_t Colors = ColorsUsed != 0 ? ColorsUsed : (Bits <= 8 ? 1u << Bits : 0);
    if (Colors > (Avail - HeaderSize) / 4)
        return {};
    const std::uint64_t Pixels = HeaderSize + Colors * 4;
    const std::uint64_t Stride = (static_cast<std::uint64_t>(Width) * Bits + 31) / 32 * 4;
    if (Height > (Avail - Pixels) / Stride)
        return {};
    Info.Width = Width;
    Info.Height = static_cast<long long>(Height);
    Info.Bits = static_cast<int>(Bits);
    Info.ColorCount = static_cast<std::size_t>(Colors);
    Info.Pixels = static_cast<std::size_t>(Pixels);
    Info.Stride = static_cast<std::size_t>(Stride);
    Info.Mask = static_cast<std::size_t>(Pixels + Stride * Height);
    Info.MaskStride = (static_cast<std::size_t>(Width) + 31) / 32 * 4;
    return Info;
}

} // namespace

void TIcon::LoadFromBytes(const QByteArray& Data)
{
    const auto* File = reinterpret_cast<const std::uint8_t*>(Data.constData());
    const auto Size = static_cast<std::size_t>(Data.size());
    // Type 1 is an icon, 2 a cursor (hot spot where an icon keeps planes and bit count).
    if (Size < DirectorySize || U16(File) != 0 || (U16(File + 2) != 1 && U16(File + 2) != 2))
        Invalid();
    const std::size_t Count = U16(File + 4);
    if (Count == 0 || Size < DirectorySize + Count * EntrySize)
        Invalid();

    // The largest image by area; of equal ones the one with the most bits per pixel, and of
    // those the first. Damaged entries are passed over while a sound one remains.
    std::optional<TImageInfo> Best;
    for (std::size_t I = 0; I < Count; ++I) {
        const auto Info = Inspect(File, Size, U32(File + DirectorySize + I * EntrySize + 12));
        if (!Info)
            continue;
        if (!Best || Info->Width * Info->Height > Best->Width * Best->Height
            || (Info->Width * Info->Height == Best->Width * Best->Height && Info->Bits > Best->Bits))
            Best = Info;
    }
    if (!Best)
        Invalid();
    CheckPictureSize(Best->Width, Best->Height);

    if (Best->Png) {
        QByteArray Bytes = Data.mid(static_cast<qsizetype>(Best->Offset));
        QBuffer Buffer(&Bytes);
        Buffer.open(QIODevice::ReadOnly);
        QImageReader Reader(&Buffer, "PNG");
        // The decoder refuses images beyond its allocation limit; such an image is sound but too
        // large, and says so like every other reader. The decoder reckons four bytes a pixel
        // whatever the image's own format (a grey image included), and so is it reckoned here.
        const QSize Stated = Reader.size();
        const long long RowBytes = static_cast<long long>(Stated.width()) * 4;
        if (Stated.isValid() && Reader.allocationLimit() > 0
            && RowBytes * Stated.height() > (static_cast<long long>(Reader.allocationLimit()) << 20))
            throw EOutOfResources(Format(Consts::SPictureTooLarge, Best->Width, Best->Height));
        QImage Png;
        if (!Reader.read(&Png))
            Invalid();
        // Kept as decoded, and turned into colour a band at a time when drawn.
        FPng = Png;
        FWidth = FPng.width();
        FHeight = FPng.height();
        return;
    }

    const std::uint8_t* Image = File + Best->Offset;
    const std::size_t Avail = Size - Best->Offset;
    const auto Width = static_cast<std::size_t>(Best->Width);
    const auto Height = static_cast<std::size_t>(Best->Height);
    // A 32-bit image carries its own alpha; one whose alpha is zero throughout was written for
    // the mask instead.
    bool UseMask = Best->Bits != 32;
    if (!UseMask) {
        UseMask = true;
        for (std::size_t Y = 0; Y < Height && UseMask; ++Y) {
            const std::uint8_t* Row = Image + Best->Pixels + Y * Best->Stride;
            for (std::size_t X = 0; X < Width; ++X)
                if (Row[4 * X + 3] != 0) {
                    UseMask = false;
                    break;
                }
        }
    }
    if (UseMask && (Best->Mask > Avail || Height > (Avail - Best->Mask) / Best->MaskStride))
        Invalid();

    std::array<QRgb, 256> Colors;
    Colors.fill(qRgb(0, 0, 0)); // indices beyond the table draw black
    if (Best->Bits <= 8) {
        const std::size_t Used = std::min<std::size_t>(Best->ColorCount, std::size_t{1} << Best->Bits);
        for (std::size_t I = 0; I < Used; ++I) {
            const std::uint8_t* Entry = Image + U32(Image) + 4 * I;
            Colors[I] = qRgb(Entry[2], Entry[1], Entry[0]);
        }
    }

    FData = Data; // shared, not copied
    FPixels = Best->Offset + Best->Pixels;
    FStride = Best->Stride;
    FMask = Best->Offset + Best->Mask;
    FMaskStride = Best->MaskStride;
    FBits = Best->Bits;
    FUseMask = UseMask;
    FColors = Colors;
    FWidth = static_cast<int>(Width);
    FHeight = static_cast<int>(Height);
}

void TIcon::Draw(TPictureCanvas& Canvas) const
{
    if (!FPng.isNull()) {
        constexpr int Band = 256;
        for (int Y = 0; Y < FHeight && Y < Canvas.Height(); Y += Band)
            DrawImage(Canvas, FPng.copy(0, Y, FWidth, std::min(Band, FHeight - Y)), 0, Y);
        return;
    }
    const auto* File = reinterpret_cast<const std::uint8_t*>(FData.constData());
    std::vector<QRgb> Row(static_cast<std::size_t>(FWidth));
    for (int Y = 0; Y < FHeight && Y < Canvas.Height(); ++Y) {
        // Rows are stored bottom row first.
        const std::size_t Stored = static_cast<std::size_t>(FHeight - 1 - Y);
        const std::uint8_t* Source = File + FPixels + Stored * FStride;
        for (std::size_t X = 0; X < Row.size(); ++X) {
            switch (FBits) {
            case 1:
                Row[X] = FColors[(Source[X >> 3] >> (7 - (X & 7))) & 1];
                break;
            case 4:
                Row[X] = FColors[(Source[X >> 1] >> ((X & 1) != 0 ? 0 : 4)) & 15];
                break;
            case 8:
                Row[X] = FColors[Source[X]];
                break;
            case 24:
                Row[X] = qRgb(Source[3 * X + 2], Source[3 * X + 1], Source[3 * X]);
                break;
            default:
                Row[X] = qRgba(Source[4 * X + 2], Source[4 * X + 1], Source[4 * X],
                               FUseMask ? 255 : Source[4 * X + 3]);
                break;
            }
        }
        if (FUseMask) {
            // A set mask bit lets the background show through.
            const std::uint8_t* Mask = File + FMask + Stored * FMaskStride;
            for (std::size_t X = 0; X < Row.size(); ++X)
                if ((Mask[X >> 3] & (0x80 >> (X & 7))) != 0)
                    Row[X] = qRgba(255, 255, 255, 0);
        }
        Canvas.DrawRow(0, Y, reinterpret_cast<const std::uint8_t*>(Row.data()), FWidth,
                       TPixelFormat::pfARGB32);
    }
}
