#include "JPEG.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio> // jpeglib.h needs FILE
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

#include "Consts.h"

namespace {

// The library reports a fatal error by calling error_exit, which must not return. Ours jumps back
// into the one small function that made the library call (see Guarded), which hands the message
// number on; only there, outside every library frame, does it become a C++ exception.
struct TErrorManager {
    jpeg_error_mgr Pub; // first, so the library's pointer to it is a pointer to us
    std::jmp_buf Jump;
    // The first warning (data damaged but decodable): its message number and the library's text.
    int WarningCode = 0;
    char WarningText[JMSG_LENGTH_MAX];
    bool TooManyScans = false; // the jump came from the progress monitor, not from the library
};

[[noreturn]] void ErrorExit(j_common_ptr Info)
{
    std::longjmp(reinterpret_cast<TErrorManager*>(Info->err)->Jump, 1);
}

// Trace messages are nothing the user sees; the first warning is kept for whoever shows it.
void EmitMessage(j_common_ptr Info, int Level)
{
    auto* Err = reinterpret_cast<TErrorManager*>(Info->err);
    if (Level < 0 && Err->WarningCode == 0) {
        Err->WarningCode = Err->Pub.msg_code;
        Err->Pub.format_message(Info, Err->WarningText);
    }
}
void OutputMessage(j_common_ptr /*Info*/) {}

// The blocks of all components of the picture, which a scan may each have to visit.
long long PictureBlocks(const jpeg_decompress_struct& Info)
{
    long long Blocks = 0;
    for (int C = 0; C < Info.num_components && Info.comp_info != nullptr; ++C)
        Blocks += static_cast<long long>(Info.comp_info[C].width_in_blocks) * Info.comp_info[C].height_in_blocks;
    return Blocks;
}

// The library calls this between the passes and scans it reads; it is where a file with more
// scans than any encoder writes is stopped, the same way a failure of the library's own is.
void ProgressMonitor(j_common_ptr Info)
{
    if (!Info->is_decompressor)
        return;
    const auto* D = reinterpret_cast<j_decompress_ptr>(Info);
    if (D->input_scan_number > JPEGScanLimitFor(PictureBlocks(*D))) {
        auto* Err = reinterpret_cast<TErrorManager*>(Info->err);
        Err->TooManyScans = true;
        std::longjmp(Err->Jump, 1);
    }
}

// Runs Call, one library call, and returns 0, or the library's message number when the call
// failed (-1 when the progress monitor stopped it). The jump target lives in this frame and
// nothing between here and the library has a destructor, so the jump skips no C++ clean-up.
template <typename TCall>
int Guarded(TErrorManager& Err, const TCall& Call)
{
    if (setjmp(Err.Jump) != 0)
        return Err.TooManyScans ? -1 : Err.Pub.msg_code;
    Call();
    return 0;
}

// Rows asked of the library per call: enough to make the call overhead vanish, few enough to stay
// in the cache.
constexpr int RowsPerCall = 16;

// One decompressor; destroyed however its use ends.
class TDecompressor {
public:
    TDecompressor()
    {
        Info.err = jpeg_std_error(&Err.Pub);
        Err.Pub.error_exit = ErrorExit;
        Err.Pub.emit_message = EmitMessage;
        Err.Pub.output_message = OutputMessage;
        // A creation that fails halfway leaves what it made for jpeg_destroy to release.
        Check([this] { jpeg_create_decompress(&Info); });
        // Full-image buffers of progressive and multi-scan files are the library's only large
        // allocations; beyond the bound it fails with a message number instead of exhausting memory.
        Info.mem->max_memory_to_use = static_cast<long>(MaxDecoderMemory);
        Progress.progress_monitor = ProgressMonitor;
        Info.progress = &Progress;
    }
    ~TDecompressor() { jpeg_destroy_decompress(&Info); }

    // "JPEG warning #%d (text)" for the first warning so far, or empty.
    std::string Warning() const
    {
        return Err.WarningCode == 0 ? std::string() : Format(Consts::SJPEGWarning, Err.WarningCode, Err.WarningText);
    }
    TDecompressor(const TDecompressor&) = delete;
    TDecompressor& operator=(const TDecompressor&) = delete;

    // Runs one library call; a failure becomes "JPEG error #%d".
    template <typename TCall>
    void Check(const TCall& Call)
    {
        if (const int Code = Guarded(Err, Call); Code != 0) {
            if (Err.TooManyScans) {
                const int Limit = JPEGScanLimitFor(PictureBlocks(Info));
                jpeg_destroy_decompress(&Info);
                throw EJPEG(0, Format(Consts::SJPEGTooManyScans, Limit));
            }
            // The library's own words for the failure, for those who want more than the number.
            char Detail[JMSG_LENGTH_MAX] = {};
            Err.Pub.format_message(reinterpret_cast<j_common_ptr>(&Info), Detail);
            jpeg_destroy_decompress(&Info); // nothing of the failed state is needed any more
            throw EJPEG(Code, Format(Consts::SJPEGError, Code), Detail);
        }
    }

    void ReadHeader(const QByteArray& Data)
    {
        const auto* Bytes = reinterpret_cast<const unsigned char*>(Data.constData());
        const auto Size = static_cast<unsigned long>(Data.size());
        Check([&] { jpeg_mem_src(&Info, Bytes, Size); });
        Check([&] { jpeg_read_header(&Info, TRUE); });
    }

    jpeg_decompress_struct Info{};

private:
    TErrorManager Err{};
    jpeg_progress_mgr Progress{};
};

// Turns a row of CMYK into RGB in place. Files with an Adobe marker store their inks inverted
// (0 is full ink), the way Photoshop writes them; others store ink as it is.
void CmykToRgb(std::uint8_t* Row, int Count, bool Inverted)
{
    const unsigned Flip = Inverted ? 0 : 255;
    for (int I = 0; I < Count; ++I) {
        const std::uint8_t* In = Row + 4 * I;
        // What each ink leaves of the paper's light.
        const unsigned C = In[0] ^ Flip, M = In[1] ^ Flip, Y = In[2] ^ Flip, K = In[3] ^ Flip;
        std::uint8_t* Out = Row + 3 * I; // never ahead of what is still to be read
        Out[0] = static_cast<std::uint8_t>((C * K + 127) / 255);
        Out[1] = static_cast<std::uint8_t>((M * K + 127) / 255);
        Out[2] = static_cast<std::uint8_t>((Y * K + 127) / 255);
    }
}

} // namespace

int JPEGScanLimitFor(long long Blocks)
{
    if (Blocks <= 0)
        return JPEGScanLimit;
    return static_cast<int>(std::clamp<long long>(JPEGScanBlocks / Blocks, JPEGLeastScanLimit, JPEGScanLimit));
}

void TJPEGImage::LoadFromBytes(const QByteArray& Data)
{
    int NewWidth = 0;
    int NewHeight = 0;
    bool NewGrayscale = false;
    if (!Data.isEmpty()) {
        TDecompressor D;
        D.ReadHeader(Data);
        CheckPictureSize(D.Info.image_width, D.Info.image_height);
        NewWidth = static_cast<int>(D.Info.image_width);
        NewHeight = static_cast<int>(D.Info.image_height);
        NewGrayscale = D.Info.jpeg_color_space == JCS_GRAYSCALE;
    }
    FData = Data;
    FWidth = NewWidth;
    FHeight = NewHeight;
    FGrayscale = NewGrayscale;
    FLoaded = true;
}

void TJPEGImage::Draw(TPictureCanvas& Canvas) const
{
    DrawScaled(Canvas, 8);
}

int TJPEGImage::ReducedScale(int Width, int Height) const
{
    // Half as many pixels again as the target, so that every target pixel still averages over
    // more than one decoded pixel and the averages stay close to a full decode's.
    for (int Eighths : {1, 2, 4})
        if (2LL * ScaledSize(FWidth, Eighths) >= 3LL * Width && 2LL * ScaledSize(FHeight, Eighths) >= 3LL * Height)
            return Eighths;
    return 8;
}

void TJPEGImage::DrawScaled(TPictureCanvas& Canvas, int Eighths, bool Luma) const
{
    FWarning.clear();
    TDecompressor D;
    jpeg_decompress_struct& Info = D.Info;
    D.ReadHeader(FData);

    TPixelFormat Format = TPixelFormat::pfRGB24;
    bool Cmyk = false;
    switch (Info.jpeg_color_space) {
    case JCS_GRAYSCALE:
        Info.out_color_space = JCS_GRAYSCALE;
        Format = TPixelFormat::pfGray8;
        break;
    case JCS_CMYK:
    case JCS_YCCK: // the library turns YCCK into CMYK; the rest is ours
        Info.out_color_space = JCS_CMYK;
        Cmyk = true;
        break;
    case JCS_YCbCr:
        Info.out_color_space = Luma ? JCS_GRAYSCALE : JCS_RGB;
        Format = Luma ? TPixelFormat::pfGray8 : TPixelFormat::pfRGB24;
        break;
    default:
        Info.out_color_space = JCS_RGB;
        break;
    }
    // The accurate integer transform and smooth chroma upsampling: what other decoders give, at
    // the speed of the library's vector code.
    Info.dct_method = JDCT_ISLOW;
    Info.do_fancy_upsampling = TRUE;
    const bool Reduced = Eighths == 1 || Eighths == 2 || Eighths == 4;
    Info.scale_num = Reduced ? static_cast<unsigned>(Eighths) : 1;
    Info.scale_denom = Reduced ? 8 : 1;

    try {
        D.Check([&] { jpeg_start_decompress(&Info); });
    } catch (const EJPEG& E) {
        // The whole-picture buffers would pass the decoder's bound: too large for it.
        if (E.Code() == JERR_NO_BACKING_STORE)
            throw EOutOfResources(::Format(Consts::SPictureTooLarge, static_cast<long long>(FWidth), static_cast<long long>(FHeight)));
        throw;
    }

    const int Width = static_cast<int>(Info.output_width);
    const size_t RowBytes = static_cast<size_t>(Width) * static_cast<size_t>(Info.output_components);
    std::vector<std::uint8_t> Buffer(RowBytes * RowsPerCall);
    JSAMPROW Rows[RowsPerCall];
    for (int I = 0; I < RowsPerCall; ++I)
        Rows[I] = Buffer.data() + RowBytes * static_cast<size_t>(I);
    const bool Inverted = Info.saw_Adobe_marker != 0;

    int Drawn = 0;
    try {
        while (Info.output_scanline < Info.output_height) {
            JDIMENSION Got = 0;
            D.Check([&] { Got = jpeg_read_scanlines(&Info, Rows, RowsPerCall); });
            if (Got == 0)
                break; // an in-memory source never suspends; this only guards the loop
            for (JDIMENSION I = 0; I < Got; ++I) {
                if (Cmyk)
                    CmykToRgb(Rows[I], Width, Inverted);
                Canvas.DrawRow(0, Drawn, Rows[I], Width, Format);
                ++Drawn;
            }
        }
    } catch (const EJPEG&) {
        // Leave no half picture behind: the canvas was white before the picture was drawn.
        std::fill(Buffer.begin(), Buffer.begin() + Width, std::uint8_t{255});
        for (int Y = 0; Y < Drawn; ++Y)
            Canvas.DrawRow(0, Y, Buffer.data(), Width, TPixelFormat::pfGray8);
        throw;
    }
    FWarning = D.Warning();
    // The rest of the file (trailing markers) adds nothing to a picture that is complete, so the
    // decompressor is simply released instead of finished.
}
