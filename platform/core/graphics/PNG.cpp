#include "PNG.h"

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <png.h>

#include "Consts.h"

namespace {

// libpng reports a fatal error by calling the error function, which must not return. Ours keeps
// the library's text and jumps back into the one small function that made the library call (see
// Guarded); only there, outside every library frame, does it become a C++ exception.
struct TErrorState {
    std::jmp_buf Jump;
    char Message[200];
};

[[noreturn]] void OnError(png_structp Png, png_const_charp Message)
{
    auto* State = static_cast<TErrorState*>(png_get_error_ptr(Png));
    std::strncpy(State->Message, Message != nullptr ? Message : "", sizeof State->Message - 1);
    State->Message[sizeof State->Message - 1] = '\0';
    std::longjmp(State->Jump, 1);
}

// Warnings (a damaged ancillary chunk, an odd but readable value) are nothing the user sees.
void OnWarning(png_structp /*Png*/, png_const_charp /*Message*/) {}

// Runs Call, one library call, and says whether it returned. The jump target lives in this frame
// and nothing between here and the library has a destructor, so the jump skips no C++ clean-up.
template <typename TCall>
bool Guarded(TErrorState& State, const TCall& Call)
{
    if (setjmp(State.Jump) != 0)
        return false;
    Call();
    return true;
}

struct TByteSource {
    const png_byte* Data;
    std::size_t Size;
    std::size_t Pos;
};

void ReadData(png_structp Png, png_bytep Out, png_size_t Count)
{
    auto* Source = static_cast<TByteSource*>(png_get_io_ptr(Png));
    if (Count > Source->Size - Source->Pos)
        png_error(Png, Consts::SPNGEndOfData);
    std::memcpy(Out, Source->Data + Source->Pos, Count);
    Source->Pos += Count;
}

// The library's two structures, released however their use ends (also when the reader's
// constructor fails halfway).
struct TPngHandles {
    png_structp Png = nullptr;
    png_infop Info = nullptr;
    TPngHandles() = default;
    TPngHandles(const TPngHandles&) = delete;
    TPngHandles& operator=(const TPngHandles&) = delete;
    ~TPngHandles()
    {
        if (Png != nullptr)
            png_destroy_read_struct(&Png, Info != nullptr ? &Info : nullptr, nullptr);
    }
};

// One reader of one file.
class TPngReader {
public:
    explicit TPngReader(const QByteArray& Data)
        : FSource{reinterpret_cast<const png_byte*>(Data.constData()), static_cast<std::size_t>(Data.size()), 0}
    {
        Check([this] { FPng = png_create_read_struct(PNG_LIBPNG_VER_STRING, &FState, OnError, OnWarning); });
        if (FPng == nullptr)
            throw EOutOfResources(Consts::SOutOfMemory);
        Check([this] { FInfo = png_create_info_struct(FPng); });
        if (FInfo == nullptr)
            throw EOutOfResources(Consts::SOutOfMemory);
        png_set_read_fn(FPng, &FSource, ReadData);
        // The picture's size is checked against our own limits below, with our own text.
        png_set_user_limits(FPng, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
        // Only the chunks that make the picture are read; text, colour profiles and the like
        // (compressed ones could expand far beyond their size) are skipped unread.
        png_set_keep_unknown_chunks(FPng, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
        Check([this] { png_read_info(FPng, FInfo); });
        FWidth = png_get_image_width(FPng, FInfo);
        FHeight = png_get_image_height(FPng, FInfo);
        CheckPictureSize(FWidth, FHeight);
    }

    // Runs one library call; a failure becomes "PNG image is not valid: <libpng's reason>".
    template <typename TCall>
    void Check(const TCall& Call)
    {
        if (!Guarded(FState, Call))
            throw EInvalidGraphic(Format(Consts::SPNGError, FState.Message));
    }

    // Asks libpng for rows of 8-bit grey, RGB, or 0xAARRGGBB pixels in native order whenever
    // there is transparency; says which, and how many passes an interlaced picture takes.
    TPixelFormat SetUpRows(int& Passes)
    {
        TPixelFormat Format = TPixelFormat::pfRGB24;
        Check([&] {
            const int ColorType = png_get_color_type(FPng, FInfo);
            const int BitDepth = png_get_bit_depth(FPng, FInfo);
            const bool Trns = png_get_valid(FPng, FInfo, PNG_INFO_tRNS) != 0;
            const bool Alpha = (ColorType & PNG_COLOR_MASK_ALPHA) != 0 || Trns;
            const bool Gray = (ColorType & PNG_COLOR_MASK_COLOR) == 0;
            if (BitDepth == 16)
                png_set_scale_16(FPng);
            if (ColorType == PNG_COLOR_TYPE_PALETTE)
                png_set_palette_to_rgb(FPng);
            else if (Gray && BitDepth < 8)
                png_set_expand_gray_1_2_4_to_8(FPng);
            if (Trns)
                png_set_tRNS_to_alpha(FPng);
            if (Alpha) {
                if (Gray)
                    png_set_gray_to_rgb(FPng);
                if constexpr (Q_BYTE_ORDER == Q_LITTLE_ENDIAN)
                    png_set_bgr(FPng);        // B, G, R, A in memory
                else
                    png_set_swap_alpha(FPng); // A, R, G, B in memory
                Format = TPixelFormat::pfARGB32;
            } else if (Gray) {
                Format = TPixelFormat::pfGray8;
            }
            Passes = png_set_interlace_handling(FPng);
            png_read_update_info(FPng, FInfo);
        });
        return Format;
    }

    int Width() const { return static_cast<int>(FWidth); }
    int Height() const { return static_cast<int>(FHeight); }
    png_structp Png() const { return FPng; }

private:
    TErrorState FState{};
    TByteSource FSource;
    TPngHandles FHandles;
    png_structp& FPng = FHandles.Png;
    png_infop& FInfo = FHandles.Info;
    png_uint_32 FWidth = 0;
    png_uint_32 FHeight = 0;
};

} // namespace

void TPNGImage::LoadFromBytes(const QByteArray& Data)
{
    const TPngReader Reader(Data);
    FData = Data;
    FWidth = Reader.Width();
    FHeight = Reader.Height();
}

void TPNGImage::Draw(TPictureCanvas& Canvas) const
{
    TPngReader Reader(FData);
    int Passes = 1;
    const TPixelFormat Format = Reader.SetUpRows(Passes);
    const int Width = Reader.Width();
    const int Height = Reader.Height();
    const std::size_t RowBytes = static_cast<std::size_t>(Width) * BytesPerPixel(Format);
    png_structp Png = Reader.Png();

    if (Passes > 1) {
        // An interlaced picture is whole only after its last pass: it is read into a buffer of
        // its own, no larger than the decoders' bound, and then drawn row by row.
        if (static_cast<double>(RowBytes) * Height > static_cast<double>(MaxDecoderMemory))
            throw EOutOfResources(Consts::SOutOfMemory);
        TBigVector<std::uint8_t> Image;
        std::vector<png_bytep> Rows;
        try {
            Image.resize(RowBytes * static_cast<std::size_t>(Height));
            Rows.resize(static_cast<std::size_t>(Height));
        } catch (const std::bad_alloc&) {
            throw EOutOfResources(Consts::SOutOfMemory);
        }
        for (int Y = 0; Y < Height; ++Y)
            Rows[static_cast<std::size_t>(Y)] = Image.data() + RowBytes * static_cast<std::size_t>(Y);
        Reader.Check([&] { png_read_image(Png, Rows.data()); });
        for (int Y = 0; Y < Height; ++Y)
            Canvas.DrawRow(0, Y, Rows[static_cast<std::size_t>(Y)], Width, Format);
        return;
    }

    std::vector<std::uint8_t> Row(std::max<std::size_t>(RowBytes, 1));
    int Drawn = 0;
    try {
        for (; Drawn < Height; ++Drawn) {
            Reader.Check([&] { png_read_row(Png, Row.data(), nullptr); });
            Canvas.DrawRow(0, Drawn, Row.data(), Width, Format);
        }
    } catch (const EInvalidGraphic&) {
        // Leave no half picture behind: the canvas was white before the picture was drawn.
        std::fill_n(Row.begin(), Width, std::uint8_t{255});
        for (int Y = 0; Y < Drawn; ++Y)
            Canvas.DrawRow(0, Y, Row.data(), Width, TPixelFormat::pfGray8);
        throw;
    }
    // What follows the last row (text, the end chunk, even stray data) adds nothing to a picture
    // that is complete, so it is not read.
}
