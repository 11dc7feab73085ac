#include <gtest/gtest.h>

#include <cstdio> // jpeglib.h needs FILE
#include <jerror.h>
#include <jpeglib.h>

#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <string>
#include <vector>

#include "Consts.h"
#include "Graphics.h"
#include "SysUtils.h"
#include "graphics/JPEG.h"
#include "support/CorpusSupport.h"
#include "uMonoRaster.h"
#include "uPictureLoader.h"

namespace {

std::string JpegError(int Code)
{
    return Format("JPEG error #%d", Code);
}

// Loads a file into Raster; the error text, or empty when it loaded.
std::string Load(TMonoRaster& Raster, const QString& FileName)
{
    try {
        LoadPicture(Raster, FileName);
    } catch (const Exception& E) {
        return E.Message();
    }
    return {};
}

QByteArray ReadAll(const QString& Path)
{
    QFile File(Path);
    EXPECT_TRUE(File.open(QIODevice::ReadOnly)) << qPrintable(Path);
    return File.readAll();
}

QString WriteFile(const QTemporaryDir& Dir, const QString& Name, const QByteArray& Data)
{
    const QString Path = Dir.filePath(Name);
    QFile File(Path);
    EXPECT_TRUE(File.open(QIODevice::WriteOnly));
    File.write(Data);
    return Path;
}

// A raster that no picture load gives: 3 x 2, white but for a black top left pixel.
TMonoRaster MarkedRaster()
{
    TMonoRaster Raster;
    Raster.SetSize(3, 2);
    Raster.FillRect(0, 0, 3, 2);
    Raster.SetPixel(0, 0, false);
    return Raster;
}

bool IsMarkedRaster(const TMonoRaster& Raster)
{
    if (Raster.Width() != 3 || Raster.Height() != 2)
        return false;
    for (int Y = 0; Y < 2; ++Y)
        for (int X = 0; X < 3; ++X)
            if (Raster.Pixel(X, Y) != (X != 0 || Y != 0))
                return false;
    return true;
}

bool AllWhite(const TMonoRaster& Raster)
{
    for (int Y = 0; Y < Raster.Height(); ++Y)
        for (int X = 0; X < Raster.Width(); ++X)
            if (!Raster.Pixel(X, Y))
                return false;
    return true;
}

// The offset just past the start-of-scan segment of a JPEG file.
qsizetype ScanDataStart(const QByteArray& Data)
{
    const qsizetype Sos = Data.indexOf("\xFF\xDA");
    if (Sos < 0)
        return -1;
    const int Length = (static_cast<unsigned char>(Data[Sos + 2]) << 8) | static_cast<unsigned char>(Data[Sos + 3]);
    return Sos + 2 + Length;
}

const QString Plain = QStringLiteral("jpeg/good/ljt-testorig.jpg"); // baseline 227 x 149

} // namespace

TEST(JpegCorpus, GoodFilesMatchTheirReferences)
{
    const QStringList Files = CorpusFiles("jpeg", "good");
    ASSERT_FALSE(Files.isEmpty());
    for (const QString& Rel : Files) {
        SCOPED_TRACE(qPrintable(Rel));
        const QImage Reference = CorpusReference(Rel);
        ASSERT_FALSE(Reference.isNull());
        TMonoRaster Raster = MarkedRaster();
        ASSERT_EQ(Load(Raster, CorpusPath(Rel)), "");
        ASSERT_EQ(Raster.Width(), Reference.width());
        ASSERT_EQ(Raster.Height(), Reference.height());
        EXPECT_GE(Agreement(Raster, ReduceReference(Reference)), 0.995);
    }
}

TEST(JpegCorpus, BadFilesFailCleanlyOrLoad)
{
    enum TStage { Loads, HeaderFails, DrawFails };
    struct TCase {
        const char* File;
        TStage Stage;
        std::string Error;
        int Width, Height; // the picture's size (where the raster takes it)
    };
    const TCase Cases[] = {
        // An empty file reads as 0 x 0 and fails when decoded; the number is the library's.
        {"empty.jpg", DrawFails, JpegError(42), 0, 0},
        {"gdkpixbuf-CVE-2017-2862.jpg", DrawFails, JpegError(JERR_CONVERSION_NOTIMPL), 47, 1},
        {"gdkpixbuf-bug775218.jpg", DrawFails, JpegError(JERR_NO_QUANT_TABLE), 400, 385},
        {"gdkpixbuf-bug775697.jpg", DrawFails, JpegError(JERR_NO_QUANT_TABLE), 400, 385},
        {"gdkpixbuf-issue205.jpg", HeaderFails, "Picture is too large (64250 x 64250 pixels)", 0, 0},
        // Damage the decoder gets over with a warning.
        {"gdkpixbuf-premature-end.jpg", Loads, "", 256, 256},
        {"pillow-junk_jpeg_header.jpg", Loads, "", 1024, 768},
        {"pillow-truncated_app14.jpg", Loads, "", 100, 100},
        {"pillow-truncated_jpeg.jpg", Loads, "", 100, 100},
        {"wuffs-hippopotamus-bad-comment-length.jpeg", Loads, "", 36, 28},
        {"wuffs-peacock.progressive.truncated.jpeg", Loads, "", 100, 75},
    };
    QStringList Covered;
    for (const TCase& C : Cases) {
        const QString Rel = QStringLiteral("jpeg/bad/") + QString::fromLatin1(C.File);
        Covered << Rel;
        SCOPED_TRACE(qPrintable(Rel));
        TMonoRaster Raster = MarkedRaster();
        EXPECT_EQ(Load(Raster, CorpusPath(Rel)), C.Error);
        if (C.Stage == HeaderFails) {
            EXPECT_TRUE(IsMarkedRaster(Raster));
        } else {
            EXPECT_EQ(Raster.Width(), C.Width);
            EXPECT_EQ(Raster.Height(), C.Height);
            if (C.Stage == DrawFails) {
                EXPECT_TRUE(AllWhite(Raster));
            }
        }
    }
    // Every bad file of the corpus has its row here.
    EXPECT_EQ(Covered, CorpusFiles("jpeg", "bad"));
}

TEST(JpegFixtures, DamagedHeaderLeavesTheRasterUnchanged)
{
    const QByteArray Good = ReadAll(CorpusPath(Plain));
    const qsizetype Sof = Good.indexOf("\xFF\xC0");
    ASSERT_GT(Sof, 0);
    QByteArray NoSoi = Good;
    NoSoi[1] = 'X';
    QByteArray Precision = Good;
    Precision[Sof + 4] = 12; // a sample precision this build does not decode
    struct TCase {
        const char* Name;
        QByteArray Data;
        int Code;
    };
    const TCase Cases[] = {
        {"no-soi.jpg", NoSoi, JERR_NO_SOI},
        {"precision.jpg", Precision, JERR_BAD_PRECISION},
        {"cut-before-scan.jpg", Good.left(Good.indexOf("\xFF\xDA")), JERR_SOF_NO_SOS},
        {"not-a-jpeg.jpeg", QByteArray("GIF89a, not a JPEG at all"), JERR_NO_SOI},
    };
    QTemporaryDir Dir;
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        TMonoRaster Raster = MarkedRaster();
        EXPECT_EQ(Load(Raster, WriteFile(Dir, C.Name, C.Data)), JpegError(C.Code));
        EXPECT_TRUE(IsMarkedRaster(Raster));
    }
}

TEST(JpegFixtures, FileCutShortDrawsWhatWasDecoded)
{
    const QByteArray Good = ReadAll(CorpusPath(Plain));
    TMonoRaster Full;
    ASSERT_EQ(Load(Full, CorpusPath(Plain)), "");
    const qsizetype Scan = ScanDataStart(Good);
    ASSERT_GT(Scan, 0);
    QTemporaryDir Dir;

    // Cut right after the header: no error, a picture of the stated size.
    TMonoRaster Raster = MarkedRaster();
    EXPECT_EQ(Load(Raster, WriteFile(Dir, "header-only.jpg", Good.left(Scan))), "");
    EXPECT_EQ(Raster.Width(), 227);
    EXPECT_EQ(Raster.Height(), 149);

    // Cut halfway through the data: the top rows are the picture's own.
    EXPECT_EQ(Load(Raster, WriteFile(Dir, "half.jpg", Good.left(Scan + (Good.size() - Scan) / 2))), "");
    ASSERT_EQ(Raster.Height(), 149);
    const int Top = 32;
    int Differ = 0;
    for (int Y = 0; Y < Top; ++Y)
        for (int X = 0; X < Raster.Width(); ++X)
            Differ += Raster.Pixel(X, Y) != Full.Pixel(X, Y);
    EXPECT_EQ(Differ, 0);
    EXPECT_LT(Agreement(Raster, Full), 0.99) << "the cut must show at the bottom";
}

TEST(JpegFixtures, UpperCaseExtensionLoads)
{
    QTemporaryDir Dir;
    const QString Path = WriteFile(Dir, "photo.JPG", ReadAll(CorpusPath(Plain)));
    TMonoRaster Raster = MarkedRaster();
    ASSERT_EQ(Load(Raster, Path), "");
    TMonoRaster Lower;
    ASSERT_EQ(Load(Lower, CorpusPath(Plain)), "");
    EXPECT_EQ(Agreement(Raster, Lower), 1.0);
}

// CMYK pictures written by libjpeg's own encoder: six patches of ink, each of which must come out
// black or white by the colour of the paper it leaves.
TEST(JpegFixtures, CmykAndYcckComeOutRight)
{
    struct TInk {
        std::uint8_t C, M, Y, K;
        bool White;
    };
    const TInk Patches[2][3] = {
        {{0, 0, 0, 0, true}, {0, 0, 0, 255, false}, {255, 255, 255, 0, false}},
        // Yellow leaves (255, 255, 0), magenta (255, 0, 255), cyan (0, 255, 255).
        {{0, 0, 255, 0, true}, {0, 255, 0, 0, false}, {255, 0, 0, 0, true}},
    };
    constexpr int Patch = 16;
    constexpr int W = 3 * Patch, H = 2 * Patch;

    struct TCase {
        const char* Name;
        J_COLOR_SPACE Space;
        bool Adobe; // with the marker, inks are stored inverted
    };
    const TCase Cases[] = {
        {"cmyk-adobe.jpg", JCS_CMYK, true},
        {"cmyk-plain.jpg", JCS_CMYK, false},
        {"ycck-adobe.jpg", JCS_YCCK, true},
    };
    QTemporaryDir Dir;
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        jpeg_compress_struct Info{};
        jpeg_error_mgr Err{};
        Info.err = jpeg_std_error(&Err);
        jpeg_create_compress(&Info);
        unsigned char* Out = nullptr;
        unsigned long OutSize = 0;
        jpeg_mem_dest(&Info, &Out, &OutSize);
        Info.image_width = W;
        Info.image_height = H;
        Info.input_components = 4;
        Info.in_color_space = JCS_CMYK;
        jpeg_set_defaults(&Info);
        jpeg_set_colorspace(&Info, Case.Space);
        Info.write_Adobe_marker = Case.Adobe;
        jpeg_set_quality(&Info, 100, TRUE);
        jpeg_start_compress(&Info, TRUE);
        std::vector<std::uint8_t> Row(4 * W);
        for (int Y = 0; Y < H; ++Y) {
            for (int X = 0; X < W; ++X) {
                const TInk& Ink = Patches[Y / Patch][X / Patch];
                const std::uint8_t Flip = Case.Adobe ? 255 : 0;
                const std::uint8_t Px[4] = {Ink.C, Ink.M, Ink.Y, Ink.K};
                for (int I = 0; I < 4; ++I)
                    Row[4 * X + I] = Px[I] ^ Flip;
            }
            JSAMPROW Rows[1] = {Row.data()};
            jpeg_write_scanlines(&Info, Rows, 1);
        }
        jpeg_finish_compress(&Info);
        jpeg_destroy_compress(&Info);
        const QByteArray Data(reinterpret_cast<const char*>(Out), static_cast<qsizetype>(OutSize));
        std::free(Out);

        TMonoRaster Raster;
        ASSERT_EQ(Load(Raster, WriteFile(Dir, Case.Name, Data)), "");
        ASSERT_EQ(Raster.Width(), W);
        ASSERT_EQ(Raster.Height(), H);
        // Patch interiors only: subsampled YCCK blurs the chroma across patch edges.
        for (int Py = 0; Py < 2; ++Py)
            for (int Px = 0; Px < 3; ++Px)
                for (int Y = Py * Patch + 3; Y < (Py + 1) * Patch - 3; ++Y)
                    for (int X = Px * Patch + 3; X < (Px + 1) * Patch - 3; ++X)
                        ASSERT_EQ(Raster.Pixel(X, Y), Patches[Py][Px].White)
                            << "patch " << Px << "," << Py;
    }
}

namespace {

// A progressive JPEG of a black W x H grey picture whose last scan (with the tables before it)
// is repeated Extra times: scans that add nothing, and that a decoder still walks through every
// block for.
QByteArray RepeatedScans(int W, int H, int Extra, bool Arithmetic)
{
    jpeg_compress_struct Info{};
    jpeg_error_mgr Err{};
    Info.err = jpeg_std_error(&Err);
    jpeg_create_compress(&Info);
    unsigned char* Out = nullptr;
    unsigned long OutSize = 0;
    jpeg_mem_dest(&Info, &Out, &OutSize);
    Info.image_width = static_cast<JDIMENSION>(W);
    Info.image_height = static_cast<JDIMENSION>(H);
    Info.input_components = 1;
    Info.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&Info);
    jpeg_simple_progression(&Info);
    Info.arith_code = Arithmetic ? TRUE : FALSE;
    jpeg_start_compress(&Info, TRUE);
    std::vector<std::uint8_t> Row(static_cast<std::size_t>(W), 0);
    for (int Y = 0; Y < H; ++Y) {
        JSAMPROW Rows[1] = {Row.data()};
        jpeg_write_scanlines(&Info, Rows, 1);
    }
    jpeg_finish_compress(&Info);
    jpeg_destroy_compress(&Info);
    const QByteArray Data(reinterpret_cast<const char*>(Out), static_cast<qsizetype>(OutSize));
    std::free(Out);

    // Where each scan's entropy-coded data ends: at the next marker that is not a restart.
    std::vector<qsizetype> Ends;
    qsizetype At = 2;
    while (At + 4 <= Data.size() && static_cast<unsigned char>(Data[At + 1]) != 0xD9) {
        const auto Byte = [&](qsizetype I) { return static_cast<unsigned char>(Data[I]); };
        qsizetype Next = At + 2 + ((Byte(At + 2) << 8) | Byte(At + 3));
        if (Byte(At + 1) == 0xDA) {
            while (Next + 1 < Data.size()
                   && !(Byte(Next) == 0xFF && Byte(Next + 1) != 0 && (Byte(Next + 1) & 0xF8) != 0xD0))
                ++Next;
            Ends.push_back(Next);
        }
        At = Next;
    }
    EXPECT_GE(Ends.size(), 2u);
    const QByteArray Last = Data.mid(Ends[Ends.size() - 2], At - Ends[Ends.size() - 2]);
    return Data.left(At) + Last.repeated(Extra) + Data.mid(At);
}

} // namespace

// A file may hold any number of scans, each of which the decoder walks through every block of the
// picture for: thousands of empty ones in a small file took minutes. Beyond what any encoder
// writes, the file is refused.
TEST(JpegFixtures, ScansBeyondAnyEncoderAreRefused)
{
    struct TCase {
        const char* Name;
        int Extra;
        bool Arithmetic;
        bool Refused;
    };
    const TCase Cases[] = {
        {"as the encoder wrote it", 0, false, false},
        {"two hundred more", 200, false, false},
        {"two thousand more", 2000, false, true},
        {"two thousand more, arithmetic coding", 2000, true, true},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TJPEGImage Picture;
        Picture.LoadFromBytes(RepeatedScans(64, 32, Case.Extra, Case.Arithmetic));
        TMonoRaster Raster;
        Raster.SetSize(64, 32);
        Raster.FillRect(0, 0, 64, 32);
        std::string Error;
        try {
            Raster.Draw(Picture);
        } catch (const EInvalidGraphic& E) {
            Error = E.Message();
        }
        if (Case.Refused) {
            EXPECT_EQ(Error, Format(Consts::SJPEGTooManyScans, 300));
            EXPECT_TRUE(AllWhite(Raster));
        } else {
            EXPECT_EQ(Error, "");
            EXPECT_FALSE(Raster.Pixel(10, 10));
        }
    }
    // A large picture, each of whose scans takes long, may have fewer, but always some dozens.
    struct TLimit {
        long long Blocks;
        int Scans;
    };
    const TLimit Limits[] = {{512, 300}, {512LL * 512, 300}, {2048LL * 1024, 95}, {3LL * 2048 * 1024, 64}};
    for (const TLimit& L : Limits)
        EXPECT_EQ(JPEGScanLimitFor(L.Blocks), L.Scans) << L.Blocks << " blocks";
}
