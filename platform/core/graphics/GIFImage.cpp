#include "GIFImage.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "Consts.h"

namespace {

struct TByteSource {
    const GifByteType* Data;
    std::size_t Size;
    std::size_t Pos;
};

int ReadBytes(GifFileType* File, GifByteType* Buffer, int Count)
{
    auto* Source = static_cast<TByteSource*>(File->UserData);
    if (Count <= 0)
        return 0;
    const std::size_t N = std::min(static_cast<std::size_t>(Count), Source->Size - Source->Pos);
    std::memcpy(Buffer, Source->Data + Source->Pos, N);
    Source->Pos += N;
    return static_cast<int>(N);
}

struct TGifCloser {
    void operator()(GifFileType* File) const
    {
        int Error = 0;
        DGifCloseFile(File, &Error);
    }
};
using TGifFile = std::unique_ptr<GifFileType, TGifCloser>;

// Reading from memory fails only when the bytes run out, so a failed read of a source that still
// has bytes is giflib refusing what it read (such as an LZW code size above 8).
[[noreturn]] void Fail(int Error, const TByteSource& Source)
{
    switch (Error) {
    case D_GIF_ERR_NOT_GIF_FILE:
        throw EInvalidGraphic(Consts::SGIFInvalidSignature);
    // giflib reports a screen descriptor or global colour table cut short as a missing screen
    // descriptor.
    case D_GIF_ERR_READ_FAILED:
    case D_GIF_ERR_NO_SCRN_DSCR:
        if (Source.Pos < Source.Size)
            throw EInvalidGraphic(Consts::SGIFCorruptData);
        throw EInvalidGraphic(Consts::SGIFPrematureEnd);
    // Image data whose end code comes before its last pixel.
    case D_GIF_ERR_EOF_TOO_SOON:
        throw EInvalidGraphic(Consts::SGIFPrematureEnd);
    case D_GIF_ERR_NOT_ENOUGH_MEM:
        throw EOutOfResources(Consts::SOutOfMemory);
    default:
        throw EInvalidGraphic(Consts::SGIFCorruptData);
    }
}

// The signature and version are ours to check: giflib looks at "GIF" only.
void CheckHeader(const QByteArray& Data)
{
    const auto Have = std::min<qsizetype>(Data.size(), 3);
    if (std::memcmp(Data.constData(), "GIF", static_cast<std::size_t>(Have)) != 0)
        throw EInvalidGraphic(Consts::SGIFInvalidSignature);
    if (Data.size() < 6)
        throw EInvalidGraphic(Consts::SGIFPrematureEnd);
    const QByteArray Version = Data.mid(3, 3);
    if (Version != "87a" && Version != "89a")
        throw EInvalidGraphic(Consts::SGIFUnsupportedVersion);
}

} // namespace

void TGIFImage::LoadFromBytes(const QByteArray& Data)
{
    CheckHeader(Data);
    TByteSource Source{reinterpret_cast<const GifByteType*>(Data.constData()),
                       static_cast<std::size_t>(Data.size()), 0};
    int Error = D_GIF_SUCCEEDED;
    const TGifFile File(DGifOpen(&Source, ReadBytes, &Error));
    if (!File)
        Fail(Error, Source);
    CheckPictureSize(File->SWidth, File->SHeight);

    // Records up to the first image; what follows it (further frames of an animation) is never
    // read, so a long animation costs no more than its first frame.
    int Transparent = NO_TRANSPARENT_COLOR;
    for (;;) {
        GifRecordType Record = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(File.get(), &Record) == GIF_ERROR)
            Fail(File->Error, Source);
        if (Record == TERMINATE_RECORD_TYPE)
            throw EInvalidGraphic(Consts::SGIFNoImage);
        if (Record == IMAGE_DESC_RECORD_TYPE)
            break;
        int Code = 0;
        GifByteType* Block = nullptr;
        if (DGifGetExtension(File.get(), &Code, &Block) == GIF_ERROR)
            Fail(File->Error, Source);
        // A control block governs the next graphic only, and plain text is one.
        if (Code == PLAINTEXT_EXT_FUNC_CODE)
            Transparent = NO_TRANSPARENT_COLOR;
        if (Code == GRAPHICS_EXT_FUNC_CODE && Block != nullptr) {
            GraphicsControlBlock Control{};
            if (DGifExtensionToGCB(Block[0], Block + 1, &Control) == GIF_OK)
                Transparent = Control.TransparentColor;
        }
        while (Block != nullptr)
            if (DGifGetExtensionNext(File.get(), &Block) == GIF_ERROR)
                Fail(File->Error, Source);
    }

    if (DGifGetImageDesc(File.get()) == GIF_ERROR)
        Fail(File->Error, Source);
    const GifImageDesc& Desc = File->Image;
    CheckPictureSize(Desc.Width, Desc.Height);
    if (Desc.Width == 0 || Desc.Height == 0)
        throw EInvalidGraphic(Consts::SGIFCorruptData);
    // Writers disagree on the logical screen (some leave it 0 x 0 or smaller than the image),
    // so the picture spans both the screen and the first image's frame.
    const long long Right = std::max<long long>(File->SWidth, static_cast<long long>(Desc.Left) + Desc.Width);
    const long long Bottom = std::max<long long>(File->SHeight, static_cast<long long>(Desc.Top) + Desc.Height);
    CheckPictureSize(Right, Bottom);

    // Indices beyond the colour table (or without any table) draw black.
    std::array<TRgb, 256> Colors;
    Colors.fill(RgbOf(0, 0, 0));
    if (const ColorMapObject* Map = Desc.ColorMap != nullptr ? Desc.ColorMap : File->SColorMap) {
        for (int I = 0; I < std::min(Map->ColorCount, 256); ++I)
            Colors[I] = RgbOf(Map->Colors[I].Red, Map->Colors[I].Green, Map->Colors[I].Blue);
    }
    if (Transparent >= 0 && Transparent < 256)
        Colors[Transparent] = RgbOf(255, 255, 255, 0);

    std::vector<std::uint8_t> Indices;
    const auto Width = static_cast<std::size_t>(Desc.Width);
    try {
        Indices.resize(Width * static_cast<std::size_t>(Desc.Height));
    } catch (const std::bad_alloc&) {
        throw EOutOfResources(Consts::SOutOfMemory);
    }
    auto ReadRow = [&](int Y) {
        if (DGifGetLine(File.get(), Indices.data() + static_cast<std::size_t>(Y) * Width, Desc.Width)
            == GIF_ERROR)
            Fail(File->Error, Source);
    };
    if (Desc.Interlace) {
        // Four passes: every 8th row from 0, every 8th from 4, every 4th from 2, every 2nd from 1.
        static constexpr int Start[] = {0, 4, 2, 1};
        static constexpr int Step[] = {8, 8, 4, 2};
        for (int Pass = 0; Pass < 4; ++Pass)
            for (int Y = Start[Pass]; Y < Desc.Height; Y += Step[Pass])
                ReadRow(Y);
    } else {
        for (int Y = 0; Y < Desc.Height; ++Y)
            ReadRow(Y);
    }

    FWidth = static_cast<int>(Right);
    FHeight = static_cast<int>(Bottom);
    FLeft = Desc.Left;
    FTop = Desc.Top;
    FImageWidth = Desc.Width;
    FImageHeight = Desc.Height;
    FIndices = std::move(Indices);
    FColors = Colors;
}

void TGIFImage::Draw(TPictureCanvas& Canvas) const
{
    std::vector<TRgb> Row(static_cast<std::size_t>(FImageWidth));
    for (int Y = 0; Y < FImageHeight && FTop + Y < Canvas.Height(); ++Y) {
        const std::uint8_t* Source = FIndices.data() + static_cast<std::size_t>(Y) * Row.size();
        for (std::size_t X = 0; X < Row.size(); ++X)
            Row[X] = FColors[Source[X]];
        Canvas.DrawRow(FLeft, FTop + Y, reinterpret_cast<const std::uint8_t*>(Row.data()),
                       FImageWidth, TPixelFormat::pfARGB32);
    }
}
