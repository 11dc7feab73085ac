#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <cstdio> // jpeglib.h needs FILE
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

#include "CliProcess.h"
#include "support/CorpusSupport.h"

namespace {

QByteArray Native(const QString& Path)
{
    return QFile::encodeName(Path);
}

// A JPEG of soft diagonal stripes, encoded a row at a time so that a large one costs the test
// little memory.
QByteArray StripedJpeg(int Width, int Height, int Components, bool Progressive)
{
    jpeg_compress_struct Info{};
    jpeg_error_mgr Err{};
    Info.err = jpeg_std_error(&Err);
    jpeg_create_compress(&Info);
    unsigned char* Buffer = nullptr;
    unsigned long Size = 0;
    jpeg_mem_dest(&Info, &Buffer, &Size);
    Info.image_width = static_cast<JDIMENSION>(Width);
    Info.image_height = static_cast<JDIMENSION>(Height);
    Info.input_components = Components;
    Info.in_color_space = Components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&Info);
    jpeg_set_quality(&Info, 60, TRUE);
    if (Progressive)
        jpeg_simple_progression(&Info);
    jpeg_start_compress(&Info, TRUE);
    std::vector<JSAMPLE> Row(static_cast<size_t>(Width) * Components);
    while (Info.next_scanline < Info.image_height) {
        const int Y = static_cast<int>(Info.next_scanline);
        for (int X = 0; X < Width; ++X)
            for (int C = 0; C < Components; ++C)
                Row[static_cast<size_t>(X) * Components + C] = static_cast<JSAMPLE>(((X + Y) / 64 % 2 == 0) ? 40 + (X % 64) : 220 - (Y % 64));
        JSAMPROW Rows[1] = {Row.data()};
        jpeg_write_scanlines(&Info, Rows, 1);
    }
    jpeg_finish_compress(&Info);
    QByteArray Out(reinterpret_cast<const char*>(Buffer), static_cast<qsizetype>(Size));
    std::free(Buffer);
    jpeg_destroy_compress(&Info);
    return Out;
}

// A small JPEG whose frame header claims Width x Height: only the header's bytes, no such data.
QByteArray JpegClaiming(int Width, int Height, int Components)
{
    QByteArray Jpeg = StripedJpeg(16, 16, Components, true);
    const qsizetype Frame = Jpeg.indexOf("\xff\xc2");
    EXPECT_GT(Frame, 0);
    Jpeg[Frame + 5] = static_cast<char>(Height >> 8);
    Jpeg[Frame + 6] = static_cast<char>(Height & 0xFF);
    Jpeg[Frame + 7] = static_cast<char>(Width >> 8);
    Jpeg[Frame + 8] = static_cast<char>(Width & 0xFF);
    return Jpeg;
}

void PutLE(QByteArray& Data, int Bytes, long long Value)
{
    for (int I = 0; I < Bytes; ++I)
        Data += static_cast<char>((Value >> (8 * I)) & 0xFF);
}

// A 62-byte one-bit bitmap header of Width x Height with no pixel data at all.
QByteArray BitmapHeaderOnly(int Width, int Height)
{
    QByteArray B("BM");
    PutLE(B, 4, 62);
    PutLE(B, 4, 0);
    PutLE(B, 4, 62);
    PutLE(B, 4, 40);
    PutLE(B, 4, Width);
    PutLE(B, 4, Height);
    PutLE(B, 2, 1);
    PutLE(B, 2, 1);
    PutLE(B, 4, 0);
    PutLE(B, 4, 0);
    PutLE(B, 4, 2835);
    PutLE(B, 4, 2835);
    PutLE(B, 4, 2);
    PutLE(B, 4, 0);
    B += QByteArray("\x00\x00\x00\x00\xff\xff\xff\x00", 8);
    return B;
}

// A GIF whose screen is Width x Height, with one transparent pixel as its only image.
QByteArray GifScreenOnly(int Width, int Height)
{
    QByteArray G("GIF89a");
    PutLE(G, 2, Width);
    PutLE(G, 2, Height);
    G += QByteArray("\x80\x00\x00" "\x00\x00\x00" "\xff\xff\xff", 9);           // two colours
    G += QByteArray("\x21\xf9\x04\x01\x00\x00\x00\x00", 8);                   // colour 0 transparent
    G += QByteArray("\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00", 10);          // a 1 x 1 image
    G += QByteArray("\x02\x02\x44\x01\x00\x3b", 6);
    return G;
}

long TextKiB(const QByteArray& Text)
{
    return static_cast<long>(Text.size() / 1024);
}

// Whatever the width asked and whatever a header claims, the converter's memory stays within
// 64 MiB beside the text it prints: the scaled picture is made and matched a band at a time, and
// what a decoder would have to hold whole is bounded before it is allocated.
TEST(BoundedMemory, PeakStaysSmallAtAnyWidthAndForAnyHeader)
{
    QTemporaryDir Dir;
    auto Write = [&](const char* Name, const QByteArray& Bytes) {
        const QString File = Dir.filePath(QString::fromLatin1(Name));
        WriteBytes(File, Bytes);
        return Native(File);
    };
    QImage Portrait(312, 442, QImage::Format_RGB888);
    Portrait.fill(QColor(90, 90, 90));
    for (int Y = 100; Y < 300; ++Y)
        for (int X = 80; X < 230; ++X)
            Portrait.setPixel(X, Y, qRgb(230, 200, 180));
    const QString PortraitFile = Dir.filePath(QStringLiteral("portrait.bmp"));
    ASSERT_TRUE(Portrait.save(PortraitFile, "BMP"));
    QImage Strip(8, 600, QImage::Format_RGB888);
    Strip.fill(Qt::darkGray);
    const QString StripFile = Dir.filePath(QStringLiteral("strip.bmp"));
    ASSERT_TRUE(Strip.save(StripFile, "BMP"));
    const QByteArray Large = Write("large.jpg", StripedJpeg(12000, 9000, 1, false));

    struct TCase {
        const char* Name;
        std::vector<QByteArray> Arguments;
        int Status;
        const char* Says; // on standard error, when it must say something
    };
    const TCase Cases[] = {
        {"2000 columns", {"--columns", "2000", Native(PortraitFile)}, 0, nullptr},
        {"2300 columns", {"--columns", "2300", Native(SamplePicture())}, 0, nullptr},
        {"a thin strip, 300 columns", {"--columns", "300", Native(StripFile)}, 0, nullptr},
        {"12000 x 9000 at 2000 columns", {"--columns", "2000", Large}, 0, nullptr},
        {"12000 x 9000 art at its own size", {"--threshold", "auto", "--tone", Large}, 0, nullptr},
        {"bitmap header of 16384 x 16384, threshold", {"--threshold", "128", Write("b.bmp", BitmapHeaderOnly(16384, 16384))}, 0, nullptr},
        {"bitmap header of 16384 x 16384, tone", {"--tone", Write("t.bmp", BitmapHeaderOnly(16384, 16384))}, 0, nullptr},
        {"GIF screen of 16384 x 16384", {"--threshold", "auto", Write("s.gif", GifScreenOnly(16384, 16384))}, 0, nullptr},
        {"progressive JPEG header of 16384 x 16384, grey", {Write("g.jpg", JpegClaiming(16384, 16384, 1))}, 1,
         "Picture is too large (16384 x 16384 pixels)"},
        {"progressive JPEG header of 16384 x 16384, colour, 80 columns", {"--columns", "80", Write("c.jpg", JpegClaiming(16384, 16384, 3))}, 1,
         "Picture is too large (16384 x 16384 pixels)"},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        const TCliResult R = RunCliRaw(C.Arguments);
        EXPECT_EQ(R.Status, C.Status) << R.Err.toStdString();
        if (C.Says != nullptr) {
            EXPECT_TRUE(R.Err.contains(QString::fromLatin1(C.Says))) << R.Err.toStdString();
        }
        if (C.Status == 0) {
            EXPECT_FALSE(R.Out.isEmpty());
        }
        std::printf("%s: peak %ld KiB, text %ld KiB, %.2f s\n", C.Name, R.PeakKiB, TextKiB(R.Out), R.CpuSeconds);
        EXPECT_LE(R.PeakKiB, 64 * 1024 + TextKiB(R.Out));
    }
}

// Standard input without end is refused after its first bytes when they are not the named
// format's, in the words of that format's reader, instead of being taken in up to its limit.
TEST(BoundedMemory, EndlessStandardInputOfTheWrongKindIsRefusedAtOnce)
{
    struct TCase {
        const char* Format;
        const char* Says;
    };
    const TCase Cases[] = {
        {"bmp", "standard input: Bitmap image is not valid"},
        {"gif", "standard input: Invalid GIF signature"},
        {"jpg", "standard input: JPEG error #"},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Format);
        const TCliResult R = RunCliRaw({"--format", C.Format, "-"}, "/dev/zero");
        EXPECT_EQ(R.Status, 1);
        EXPECT_TRUE(R.Err.contains(QString::fromLatin1(C.Says))) << R.Err.toStdString();
        EXPECT_LE(R.PeakKiB, 64 * 1024);
    }
    // The named format's own header still reads whole.
    EXPECT_EQ(RunCliRaw({"--format", "bmp", "-"}, Native(SamplePicture())).Out, RunCliRaw({Native(SamplePicture())}).Out);
}

// Standard input of unknown length is taken in as it comes, never copied to a buffer twice its
// size: a picture followed by 240 MB of zeros (a sparse file, so nothing big is written) costs
// little more than those bytes.
TEST(BoundedMemory, StandardInputCostsItsOwnSizeOnly)
{
    QTemporaryDir Dir;
    const QString File = Dir.filePath(QStringLiteral("long.bmp"));
    QFile Out(File);
    ASSERT_TRUE(Out.open(QIODevice::WriteOnly));
    Out.write(ReadBytes(SamplePicture()));
    constexpr qint64 Size = 240LL << 20;
    ASSERT_TRUE(Out.resize(Size));
    Out.close();
    const TCliResult R = RunCliRaw({"--format", "bmp", "-"}, Native(File));
    EXPECT_EQ(R.Status, 0) << R.Err.toStdString();
    EXPECT_EQ(R.Out, RunCliRaw({Native(SamplePicture())}).Out);
    EXPECT_LE(R.PeakKiB, Size / 1024 * 5 / 4) << "peak KiB";
}

} // namespace
