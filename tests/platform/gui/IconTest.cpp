#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <cstdint>
#include <string>
#include <vector>

#include "Graphics.h"
#include "graphics/Icon.h"
#include "support/CorpusSupport.h"
#include "uMonoRaster.h"
#include "uPictureLoader.h"

namespace {

void Put16(QByteArray& Out, unsigned Value)
{
    Out.append(static_cast<char>(Value & 0xFF));
    Out.append(static_cast<char>((Value >> 8) & 0xFF));
}

void Put32(QByteArray& Out, unsigned Value)
{
    Put16(Out, Value & 0xFFFF);
    Put16(Out, Value >> 16);
}

// One bitmap image of an icon: header, colour table, colour rows and mask rows, bottom row first.
struct TDib {
    int Width = 0;
    int Height = 0;
    int Bits = 0;
    std::vector<QRgb> Palette;       // 2^Bits entries for 1, 4 and 8 bits
    std::vector<unsigned> Pixels;    // top row first: indices, or 0xAARRGGBB for 24 and 32 bits
    std::string Mask;                // top row first, 'x' for a set bit; empty: no mask at all
};

QByteArray Bytes(const TDib& D)
{
    QByteArray Out;
    Put32(Out, 40);
    Put32(Out, static_cast<unsigned>(D.Width));
    Put32(Out, static_cast<unsigned>(2 * D.Height));
    Put16(Out, 1);
    Put16(Out, static_cast<unsigned>(D.Bits));
    for (int I = 0; I < 6; ++I)
        Put32(Out, 0);
    for (QRgb C : D.Palette)
        Put32(Out, C & 0xFFFFFF);
    const int Stride = (D.Width * D.Bits + 31) / 32 * 4;
    for (int Y = D.Height - 1; Y >= 0; --Y) {
        QByteArray Row(Stride, '\0');
        for (int X = 0; X < D.Width; ++X) {
            const unsigned P = D.Pixels[static_cast<size_t>(Y * D.Width + X)];
            auto* B = reinterpret_cast<unsigned char*>(Row.data());
            switch (D.Bits) {
            case 1: B[X / 8] |= static_cast<unsigned char>(P << (7 - X % 8)); break;
            case 4: B[X / 2] |= static_cast<unsigned char>(P << (X % 2 ? 0 : 4)); break;
            case 8: B[X] = static_cast<unsigned char>(P); break;
            default:
                for (int C = 0; C < D.Bits / 8; ++C)
                    B[X * D.Bits / 8 + C] = static_cast<unsigned char>(P >> (8 * C));
            }
        }
        Out += Row;
    }
    if (!D.Mask.empty()) {
        const int MaskStride = (D.Width + 31) / 32 * 4;
        for (int Y = D.Height - 1; Y >= 0; --Y) {
            QByteArray Row(MaskStride, '\0');
            for (int X = 0; X < D.Width; ++X)
                if (D.Mask[static_cast<size_t>(Y * D.Width + X)] == 'x')
                    Row[X / 8] = static_cast<char>(Row[X / 8] | (0x80 >> (X % 8)));
            Out += Row;
        }
    }
    return Out;
}

QByteArray Png(const QImage& Image)
{
    QByteArray Out;
    QBuffer Buffer(&Out);
    Buffer.open(QIODevice::WriteOnly);
    Image.save(&Buffer, "PNG");
    return Out;
}

// An icon file holding Images in this order; the directory's sizes and counts are left 0, as
// many writers do.
QByteArray IconFile(const std::vector<QByteArray>& Images)
{
    QByteArray Out;
    Put16(Out, 0);
    Put16(Out, 1);
    Put16(Out, static_cast<unsigned>(Images.size()));
    unsigned Offset = 6 + 16 * static_cast<unsigned>(Images.size());
    for (const QByteArray& Image : Images) {
        Put32(Out, 0);
        Put16(Out, 1);
        Put16(Out, 0);
        Put32(Out, static_cast<unsigned>(Image.size()));
        Put32(Out, Offset);
        Offset += static_cast<unsigned>(Image.size());
    }
    for (const QByteArray& Image : Images)
        Out += Image;
    return Out;
}

std::string LoadError(const QByteArray& Bytes)
{
    try {
        TIcon Icon;
        Icon.LoadFromBytes(Bytes);
        return {};
    } catch (const Exception& E) {
        return E.Message();
    }
}

std::vector<QRgb> Palette(int Bits, int WhiteIndex)
{
    std::vector<QRgb> Result(std::size_t{1} << Bits, qRgb(0, 0, 0));
    Result[static_cast<size_t>(WhiteIndex)] = qRgb(255, 255, 255);
    return Result;
}

TEST(IconImage, TransparentPartsStayWhiteAfterABlackPicture)
{
    // A 3 x 2 picture: white at (0, 0) and (1, 1), transparent at (2, 0) and (0, 1), black
    // elsewhere. Transparent pixels are black in the colour image, so only the mask or the alpha
    // channel can make them white.
    const std::vector<std::string> Expected = {".#.", "..#"};
    const std::string Mask = "..xx..";
    const unsigned W = 0xFFFFFFFF, B = 0xFF000000, Clear = 0x00000000;
    auto Indexed = [&](int Bits, unsigned White) {
        return TDib{3, 2, Bits, Palette(Bits, static_cast<int>(White)), {White, 0, 0, 0, White, 0}, Mask};
    };
    QImage WithAlpha(3, 2, QImage::Format_ARGB32);
    const QRgb AlphaPixels[] = {W, B, Clear, Clear, W, B};
    for (int I = 0; I < 6; ++I)
        WithAlpha.setPixel(I % 3, I / 3, AlphaPixels[I]);
    const std::vector<std::pair<const char*, QByteArray>> Cases = {
        {"1 bit", Bytes(Indexed(1, 1))},
        {"4 bits", Bytes(Indexed(4, 13))},
        {"8 bits", Bytes(Indexed(8, 200))},
        {"24 bits", Bytes({3, 2, 24, {}, {W, B, B, B, W, B}, Mask})},
        // Alpha rules over a mask that says otherwise.
        {"32 bits with alpha", Bytes({3, 2, 32, {}, {W, B, Clear, Clear, W, B}, "x.x.x."})},
        {"32 bits without alpha", Bytes({3, 2, 32, {}, {W & 0xFFFFFF, 0, 0, 0, W & 0xFFFFFF, 0}, Mask})},
        {"PNG", Png(WithAlpha)},
    };
    QTemporaryDir Dir;
    const QByteArray AllBlack = IconFile({Bytes({3, 2, 24, {}, std::vector<unsigned>(6, B), "......"})});
    for (const auto& [Name, Image] : Cases) {
        TMonoRaster Raster;
        LoadFixture(Raster, Dir, QStringLiteral("fixture.ico"), AllBlack);
        ASSERT_EQ(RasterRows(Raster), (std::vector<std::string>{"###", "###"}));
        LoadFixture(Raster, Dir, QStringLiteral("fixture.ico"), IconFile({Image}));
        EXPECT_EQ(RasterRows(Raster), Expected) << Name;
    }
}

TEST(IconImage, DrawsTheLargestImageWithTheMostBits)
{
    auto Solid = [](int Size, int Bits, bool White) {
        const unsigned Pixel = Bits > 8 ? (White ? 0xFFFFFF : 0) : (White ? 1 : 0);
        return Bytes({Size, Size, Bits, Bits > 8 ? std::vector<QRgb>{} : Palette(Bits, 1),
                      std::vector<unsigned>(static_cast<size_t>(Size * Size), Pixel),
                      std::string(static_cast<size_t>(Size * Size), '.')});
    };
    const QByteArray File = IconFile({Solid(2, 32, false), Solid(3, 4, false), Solid(3, 8, true),
                                      Solid(3, 1, false), Solid(3, 8, false)});
    QTemporaryDir Dir;
    TMonoRaster Raster;
    LoadFixture(Raster, Dir, QStringLiteral("fixture.ico"), File);
    EXPECT_EQ(RasterRows(Raster), (std::vector<std::string>{"...", "...", "..."}));
}

TEST(IconImage, DamagedFilesAreNotValid)
{
    const TDib Mono{9, 2, 1, Palette(1, 1), std::vector<unsigned>(18, 0), std::string(18, '.')};
    const QByteArray Good = IconFile({Bytes(Mono)});
    ASSERT_EQ(LoadError(Good), "");

    QByteArray Cursor = Good;
    Cursor[2] = 2;
    EXPECT_EQ(LoadError(Cursor), "") << "a cursor has the same layout";
    // A 32-bit image with alpha needs no mask.
    EXPECT_EQ(LoadError(IconFile({Bytes({1, 1, 32, {}, {0xFF000000}, ""})})), "");

    QByteArray WrongType = Good;
    WrongType[2] = 3;
    QByteArray OffsetBeyond = Good;
    OffsetBeyond[18] = static_cast<char>(Good.size());
    QByteArray Compressed = Good;
    Compressed[22 + 16] = 2;
    QByteArray SixteenBits = Good;
    SixteenBits[22 + 14] = 16;
    const std::vector<std::pair<const char*, QByteArray>> Cases = {
        {"empty", QByteArray()},
        {"directory cut short", Good.left(21)},
        {"no images", QByteArray("\0\0\1\0\0\0", 6)},
        {"wrong type", WrongType},
        {"offset beyond the file", OffsetBeyond},
        {"header cut short", Good.left(22 + 39)},
        {"colour rows cut short", Good.left(Good.size() - 8 - 1)},
        {"mask cut short", Good.left(Good.size() - 1)},
        {"compressed", Compressed},
        {"16 bits", SixteenBits},
        {"alpha all zero and no mask", IconFile({Bytes({1, 1, 32, {}, {0}, ""})})},
    };
    for (const auto& [Name, Bytes] : Cases)
        EXPECT_EQ(LoadError(Bytes), "Icon image is not valid") << Name;
}

// A sound PNG image that the PNG decoder will not take at its size is too large, not damaged,
// also when it is grey (the decoder reckons four bytes a pixel all the same).
TEST(IconImage, APngImageBeyondTheDecodersLimitIsTooLarge)
{
    QImage Image(8192, 8192, QImage::Format_Grayscale8);
    Image.fill(Qt::black);
    const QByteArray File = IconFile({Png(Image)});
    Image = QImage();
    EXPECT_EQ(LoadError(File), "Picture is too large (8192 x 8192 pixels)");
}

TMonoRaster DrawIcon(const QByteArray& Bytes)
{
    TIcon Icon;
    return DrawBytes(Icon, Bytes);
}

std::uint32_t Field32(const QByteArray& Bytes, qsizetype At)
{
    std::uint32_t Value = 0;
    for (int I = 3; I >= 0; --I)
        Value = Value << 8 | static_cast<std::uint8_t>(Bytes[At + I]);
    return Value;
}

TEST(IconCorpus, GoodFilesAgreeWithTheirReferences)
{
    const QString TwoEqualEntries = QStringLiteral("ico/good/imagers-two-entry-order-test.ico");
    const QString ProfileAsMask = QStringLiteral("ico/good/imagers-bmp_v5_with_icc.ico");
    const QStringList Files = CorpusFiles(QStringLiteral("ico"), QStringLiteral("good"));
    ASSERT_FALSE(Files.isEmpty());
    for (const QString& Rel : Files) {
        SCOPED_TRACE(Rel.toStdString());
        TMonoRaster Raster;
        try {
            LoadPicture(Raster, CorpusPath(Rel));
        } catch (const Exception& E) {
            ADD_FAILURE() << E.Message();
            continue;
        }
        const QImage Reference = CorpusReference(Rel);
        ASSERT_FALSE(Reference.isNull());
        TMonoRaster Expected = ReduceReference(Reference);
        const QByteArray Bytes = ReadFileBytes(CorpusPath(Rel));
        if (Rel == TwoEqualEntries) {
            // Two 48 x 48 images of 8 bits; the file's own text calls the first the right one, the
            // reference shows the second. With the entries swapped we must draw what it shows.
            std::printf("  %-60s %7.3f %% as loaded\n", qPrintable(Rel), 100 * Agreement(Raster, Expected));
            EXPECT_LT(Agreement(Raster, Expected), 0.99);
            const QByteArray Swapped = Bytes.left(6) + Bytes.mid(22, 16) + Bytes.mid(6, 16) + Bytes.mid(38);
            Raster = DrawIcon(Swapped);
        } else if (Rel == ProfileAsMask) {
            // A 24-bit image whose colour profile lies where its mask belongs, right after the
            // colour rows; the reference takes its mask from the end of the entry instead. Expect
            // the reference's colours through the mask where we read it.
            const qsizetype Image = Field32(Bytes, 18);
            const int Width = Reference.width(), Height = Reference.height();
            const qsizetype Stride = (Width * 24 + 31) / 32 * 4, MaskStride = (Width + 31) / 32 * 4;
            const qsizetype Mask = Image + Field32(Bytes, Image) + Stride * Height;
            Expected = ReduceReference(Reference.convertToFormat(QImage::Format_RGB32));
            for (int Y = 0; Y < Height; ++Y)
                for (int X = 0; X < Width; ++X)
                    if (Bytes[Mask + (Height - 1 - Y) * MaskStride + X / 8] & (0x80 >> (X % 8)))
                        Expected.SetPixel(X, Y, true);
        }
        const double Share = Agreement(Raster, Expected);
        std::printf("  %-60s %4dx%-4d %7.3f %%\n", qPrintable(Rel), Raster.Width(), Raster.Height(),
                    100 * Share);
        EXPECT_GE(Share, 0.995);
    }
}

TEST(IconCorpus, BadFilesFailOrLoadAsOtherDecodersDo)
{
    for (const QString& Rel : CorpusFiles(QStringLiteral("ico"), QStringLiteral("bad"))) {
        SCOPED_TRACE(Rel.toStdString());
        const bool Accepted = AcceptedByOtherDecoders(Rel);
        TMonoRaster Raster;
        const std::string Error = LoadFileError(Raster, CorpusPath(Rel));
        std::printf("  %-60s %s\n", qPrintable(Rel), Error.empty() ? "loads" : Error.c_str());
        // Refused files are refused as damaged icons, except one whose stated size is absurd.
        if (Rel == QStringLiteral("ico/bad/imagers-oom-0d0085eb.ico")) {
            EXPECT_EQ(Error, "Picture is too large (469762080 x 32 pixels)");
        } else if (!Accepted || !Error.empty()) {
            EXPECT_EQ(Error, "Icon image is not valid");
        }
    }
}

} // namespace
