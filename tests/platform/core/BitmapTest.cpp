#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Consts.h"
#include "Graphics.h"
#include "SysUtils.h"
#include "graphics/Bitmap.h"
#include "support/CorpusSupport.h"
#include "uMonoRaster.h"
#include "uPictureLoader.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Small bitmap files built in memory.

void Put16(QByteArray& B, std::uint32_t V)
{
    B.append(char(V & 0xFF));
    B.append(char((V >> 8) & 0xFF));
}
void Put32(QByteArray& B, std::uint32_t V)
{
    Put16(B, V & 0xFFFF);
    Put16(B, V >> 16);
}

struct TBmpLayout {
    int HeaderSize = 40; // 40, 108 or 124
    std::int32_t Width = 1;
    std::int32_t Height = 1;
    int BitCount = 24;
    std::uint32_t Compression = 0;
    std::uint32_t ClrUsed = 0;
    int Planes = 1;
    std::array<std::uint32_t, 4> Masks{}; // in the V4/V5 header
    QByteArray Table;                      // what follows the header: colour table or masks
    QByteArray Pixels;
};

QByteArray MakeBmp(const TBmpLayout& S)
{
    QByteArray Info;
    Put32(Info, S.HeaderSize);
    Put32(Info, static_cast<std::uint32_t>(S.Width));
    Put32(Info, static_cast<std::uint32_t>(S.Height));
    Put16(Info, S.Planes);
    Put16(Info, S.BitCount);
    Put32(Info, S.Compression);
    Put32(Info, 0);    // image size
    Put32(Info, 2835); // pixels per metre
    Put32(Info, 2835);
    Put32(Info, S.ClrUsed);
    Put32(Info, 0); // important colours
    if (S.HeaderSize > 40) {
        for (std::uint32_t M : S.Masks)
            Put32(Info, M);
        Info.append(QByteArray(S.HeaderSize - Info.size(), '\0'));
    }
    const std::uint32_t Offset = 14 + S.HeaderSize + S.Table.size();
    QByteArray File("BM");
    Put32(File, Offset + S.Pixels.size());
    Put32(File, 0);
    Put32(File, Offset);
    return File + Info + S.Table + S.Pixels;
}

QByteArray Colours(std::initializer_list<std::uint32_t> Rgb)
{
    QByteArray B;
    for (std::uint32_t C : Rgb)
        Put32(B, C); // 0x00RRGGBB is stored as B, G, R, 0
    return B;
}

TMonoRaster DrawBmp(const QByteArray& Bytes)
{
    TBitmap Bitmap;
    return DrawBytes(Bitmap, Bytes);
}

std::string LoadError(const QByteArray& Bytes)
{
    try {
        TBitmap().LoadFromBytes(Bytes);
    } catch (const Exception& E) {
        return E.Message();
    }
    return "(loaded)";
}

std::string TestName(const std::string& Relative)
{
    QString Name = QFileInfo(QString::fromStdString(Relative)).completeBaseName();
    return Name.replace(QRegularExpression("[^A-Za-z0-9]"), "_").toStdString();
}

// ---------------------------------------------------------------------------------------------
// The corpus.

// Files this reader refuses on purpose: a PNG picture wrapped in a bitmap header.
const QStringList RefusedGood = {"bmp/good/bmpsuite-q-rgb24png.bmp"};

// Files whose reference decoder is known to get them wrong, with the agreement that we
// reach and keep. Ours follow the files' own descriptions.
const std::map<QString, double> WrongReferences = {
    // Pillow, which made this reference, decodes RLE4 wrongly.
    {"bmp/good/bmpsuite-q-pal4rlecut.bmp", 0.78},
    // ImageMagick widens channels of 1 to 4 bits by shifting (a 4-bit 15 becomes 240, not 255),
    // so its colours are darker near the black and white threshold.
    {"bmp/good/bmpsuite-q-rgb16-231.bmp", 0.88},
    {"bmp/good/bmpsuite-q-rgba16-1924.bmp", 0.93},
    {"bmp/good/bmpsuite-q-rgba16-4444.bmp", 0.977},
    {"bmp/good/bmpsuite-q-rgba32-61754.bmp", 0.993},
    // ImageMagick makes this 32-bit picture without an alpha mask transparent.
    {"bmp/good/bmpsuite-q-rgb32-111110.bmp", 0.46},
    // Pillow ignores the alpha mask of 16-bit pictures; this one is a checkerboard of alpha.
    {"bmp/good/imagers-V5_A1_R5_G5_B5.bmp", 0.70},
};

class BitmapGood : public ::testing::TestWithParam<std::string> {};

TEST_P(BitmapGood, AgreesWithItsReference)
{
    const QString Rel = QString::fromStdString(GetParam());
    TMonoRaster Raster;
    if (RefusedGood.contains(Rel)) {
        try {
            LoadPicture(Raster, CorpusPath(Rel));
            FAIL() << "loaded";
        } catch (const Exception& E) {
            EXPECT_EQ(E.Message(), Consts::SInvalidBitmap);
        }
        return;
    }
    try {
        LoadPicture(Raster, CorpusPath(Rel));
    } catch (const Exception& E) {
        FAIL() << E.what();
    }
    const QImage Reference = CorpusReference(Rel);
    ASSERT_FALSE(Reference.isNull());
    ASSERT_EQ(Raster.Width(), Reference.width());
    ASSERT_EQ(Raster.Height(), Reference.height());
    const double Share = Agreement(Raster, ReduceReference(Reference));
    const auto Wrong = WrongReferences.find(Rel);
    const double Needed = Wrong != WrongReferences.end() ? Wrong->second : 0.995;
    if (Share < Needed) {
        const QString Saved = QDir::temp().filePath(QFileInfo(Rel).fileName() + ".got.png");
        RasterToImage(Raster).save(Saved);
        ADD_FAILURE() << "agreement " << Share << "; ours saved as " << Saved.toStdString();
    }
}

std::vector<std::string> CorpusNames(const char* Group)
{
    std::vector<std::string> Result;
    for (const QString& Rel : CorpusFiles("bmp", Group))
        Result.push_back(Rel.toStdString());
    return Result;
}

INSTANTIATE_TEST_SUITE_P(Bitmap, BitmapGood, ::testing::ValuesIn(CorpusNames("good")),
                         [](const auto& Info) { return TestName(Info.param); });

// Damaged files that the system's rule loads though neither reference decoder does: pixel data
// cut short (or running past its rows) is no error, the missing pixels take colour index 0.
const QStringList LoadedByOurRule = {
    "bmp/bad/bmpsuite-b-shortfile.bmp",
    "bmp/bad/imagers-Bad_unusual_extend_buffer_usage.bmp",
    "bmp/bad/imagers-rle_overflow.bmp",
};

class BitmapBad : public ::testing::TestWithParam<std::string> {};

TEST_P(BitmapBad, FailsWithOurTextOrLoadsWhereDecodersDo)
{
    const QString Rel = QString::fromStdString(GetParam());
    TMonoRaster Raster;
    try {
        LoadPicture(Raster, CorpusPath(Rel));
    } catch (const Exception& E) {
        const std::string& M = E.Message();
        EXPECT_TRUE(M == Consts::SInvalidBitmap || M == Consts::SReadError
                    || M.rfind("Picture is too large", 0) == 0)
            << M;
        return;
    }
    EXPECT_TRUE(AcceptedByOtherDecoders(Rel) || LoadedByOurRule.contains(Rel)) << "loaded a file no decoder accepts";
}

INSTANTIATE_TEST_SUITE_P(Bitmap, BitmapBad, ::testing::ValuesIn(CorpusNames("bad")),
                         [](const auto& Info) { return TestName(Info.param); });

// ---------------------------------------------------------------------------------------------
// The failures, their texts and what they leave behind.

TEST(Bitmap, RefusedFilesNameTheirFault)
{
    TBmpLayout Pal1;
    Pal1.BitCount = 1;
    Pal1.Table = Colours({0x000000, 0xFFFFFF});
    Pal1.Pixels = QByteArray(4, '\0');
    const QByteArray Good = MakeBmp(Pal1);
    ASSERT_EQ(LoadError(Good), "(loaded)");

    auto With = [&](auto Change) {
        TBmpLayout S = Pal1;
        Change(S);
        return MakeBmp(S);
    };
    QByteArray WrongSignature = Good;
    WrongSignature[1] = 'X';
    QByteArray HeaderSize66 = Good;
    HeaderSize66[14] = 66;

    const struct {
        const char* Name;
        QByteArray Bytes;
        std::string Expected;
    } Cases[] = {
        {"ends inside the file header", Good.left(10), Consts::SReadError},
        {"ends inside the info header", Good.left(30), Consts::SReadError},
        {"ends inside the colour table", Good.left(14 + 40 + 5), Consts::SReadError},
        {"wrong signature", WrongSignature, Consts::SInvalidBitmap},
        {"header size 66", HeaderSize66, Consts::SInvalidBitmap},
        {"3 bits per pixel", With([](TBmpLayout& S) { S.BitCount = 3; }), Consts::SInvalidBitmap},
        {"compression 7", With([](TBmpLayout& S) { S.Compression = 7; }), Consts::SInvalidBitmap},
        {"RLE8 at 1 bit", With([](TBmpLayout& S) { S.Compression = 1; }), Consts::SInvalidBitmap},
        {"two planes", With([](TBmpLayout& S) { S.Planes = 2; }), Consts::SInvalidBitmap},
        {"negative width", With([](TBmpLayout& S) { S.Width = -1; }), Consts::SInvalidBitmap},
        {"2^30+1 x 2^31-1",
         With([](TBmpLayout& S) { S.Width = (1 << 30) + 1; S.Height = 0x7FFFFFFF; }),
         Format(Consts::SPictureTooLarge, (1LL << 30) + 1, 0x7FFFFFFFLL)},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(LoadError(C.Bytes), C.Expected) << C.Name;
}

TEST(Bitmap, EmptyFileLoadsAsEmptyPictureAndFailureKeepsTheRaster)
{
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    auto Write = [&](const QString& Name, const QByteArray& Bytes) {
        QFile F(Dir.filePath(Name));
        EXPECT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(Bytes);
        return F.fileName();
    };
    TMonoRaster Raster;
    Raster.SetSize(5, 3);
    Raster.SetPixel(2, 1, false);
    const std::vector<std::string> Before = RasterRows(Raster);
    try {
        LoadPicture(Raster, Write("wrong.bmp", QByteArray("XM") + QByteArray(60, '\0')));
        ADD_FAILURE() << "loaded";
    } catch (const Exception& E) {
        EXPECT_EQ(E.Message(), Consts::SInvalidBitmap);
    }
    EXPECT_EQ(RasterRows(Raster), Before);

    LoadPicture(Raster, Write("empty.bmp", {}));
    EXPECT_EQ(Raster.Width(), 0);
    EXPECT_EQ(Raster.Height(), 0);
}

// ---------------------------------------------------------------------------------------------
// Pixels.

TEST(Bitmap, MissingPixelsTakeColourIndexZero)
{
    // Index 0 is white, 1 black; every stored pixel is 1. Rows are stored bottom first, and the
    // file ends one pixel into the third stored row.
    TBmpLayout S;
    S.Width = 3;
    S.Height = 4;
    S.BitCount = 8;
    S.ClrUsed = 2;
    S.Table = Colours({0xFFFFFF, 0x000000});
    S.Pixels = QByteArray(2 * 4 + 1, '\1');
    EXPECT_EQ(RasterRows(DrawBmp(MakeBmp(S))), (std::vector<std::string>{"...", "#..", "###", "###"}));
}

TEST(Bitmap, RowZeroIsTheTopRowWhicheverOrderTheFileStores)
{
    // 24 bits, 2 x 3, rows padded to 8 bytes: black-white, white-white, white-black from the top.
    const QByteArray K(3, '\0'), W(3, '\xFF'), Pad(2, '\0');
    TBmpLayout S;
    S.Width = 2;
    S.Height = 3;
    S.Pixels = W + K + Pad + W + W + Pad + K + W + Pad; // bottom row first
    const std::vector<std::string> Expected{"#.", "..", ".#"};
    EXPECT_EQ(RasterRows(DrawBmp(MakeBmp(S))), Expected);
    S.Height = -3;
    S.Pixels = K + W + Pad + W + W + Pad + W + K + Pad; // top row first
    EXPECT_EQ(RasterRows(DrawBmp(MakeBmp(S))), Expected);
}

TEST(Bitmap, RleEscapesSkipPixelsToIndexZero)
{
    // RLE8, 4 x 3, index 0 white and 1 black. Stored rows: a run of 4, end of line; a delta of
    // 2 right and 1 up skips the whole second row and half the third; a run of 2, end of bitmap.
    // A run of 5 in the first row would spill over; the extra pixel is dropped.
    TBmpLayout S;
    S.Width = 4;
    S.Height = 3;
    S.BitCount = 8;
    S.Compression = 1;
    S.ClrUsed = 2;
    S.Table = Colours({0xFFFFFF, 0x000000});
    S.Pixels = QByteArray::fromHex("0501 0000 0002 0201 0201 0001");
    EXPECT_EQ(RasterRows(DrawBmp(MakeBmp(S))), (std::vector<std::string>{"..##", "....", "####"}));
    // Top-down RLE, which Windows refuses, is read in the order stored.
    S.Height = -3;
    EXPECT_EQ(RasterRows(DrawBmp(MakeBmp(S))), (std::vector<std::string>{"####", "....", "..##"}));
}

TEST(Bitmap, SpareByteIsAlphaOnlyUnderAnAlphaMask)
{
    // Two black pixels, the first with alpha 0, the second with alpha 255.
    TBmpLayout S;
    S.Width = 2;
    S.BitCount = 32;
    S.Pixels = QByteArray::fromHex("00000000 000000FF");
    EXPECT_EQ(RasterRows(DrawBmp(MakeBmp(S))), std::vector<std::string>{"##"});
    S.HeaderSize = 124;
    S.Compression = 3;
    S.Masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000};
    EXPECT_EQ(RasterRows(DrawBmp(MakeBmp(S))), std::vector<std::string>{".#"});
}

} // namespace
