#include <gtest/gtest.h>

#include <png.h>
#include <zlib.h>

#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

#include "Graphics.h"
#include "SysUtils.h"
#include "graphics/PNG.h"
#include "support/CorpusSupport.h"
#include "uMonoRaster.h"
#include "uPictureLoader.h"

namespace {

// Fixtures are written with libpng's own encoder. A pixel of the fixtures is black ('#'), white
// ('.') or transparent (' '); each colour type says how it stores them.
struct TPngLayout {
    int ColorType;
    int BitDepth;
    bool Interlaced = false;
    bool Trns = false; // a tRNS chunk names the transparent colour or palette entries
};

void PutSample(std::vector<png_byte>& Row, int Depth, std::size_t Index, unsigned Value)
{
    if (Depth == 16) {
        Row[2 * Index] = static_cast<png_byte>(Value >> 8);
        Row[2 * Index + 1] = static_cast<png_byte>(Value);
    } else if (Depth == 8) {
        Row[Index] = static_cast<png_byte>(Value);
    } else {
        const std::size_t Bit = Index * static_cast<std::size_t>(Depth);
        Row[Bit / 8] |= static_cast<png_byte>(Value << (8 - Depth - Bit % 8));
    }
}

QByteArray WritePng(const TPngLayout& Layout, const std::vector<std::string>& Pixels)
{
    const int Width = static_cast<int>(Pixels[0].size());
    const int Height = static_cast<int>(Pixels.size());
    const int Depth = Layout.BitDepth;
    const unsigned Max = (1u << Depth) - 1;
    QByteArray Out;
    png_structp Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop Info = png_create_info_struct(Png);
    png_set_write_fn(Png, &Out, [](png_structp P, png_bytep Data, png_size_t Size) {
        static_cast<QByteArray*>(png_get_io_ptr(P))->append(reinterpret_cast<const char*>(Data), static_cast<qsizetype>(Size));
    }, nullptr);
    png_set_IHDR(Png, Info, static_cast<png_uint_32>(Width), static_cast<png_uint_32>(Height), Depth,
                 Layout.ColorType, Layout.Interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Palette: 0 white, 1 black, 2 a black that the tRNS chunk makes transparent.
    png_color Palette[3] = {{255, 255, 255}, {0, 0, 0}, {0, 0, 0}};
    png_byte PaletteAlpha[3] = {255, 255, 0};
    // Grey and colour pictures with tRNS: a mid grey (dark by the colour rule) is the
    // transparent colour.
    const unsigned Mid = Max / 3;
    png_color_16 TransparentColour{};
    TransparentColour.gray = TransparentColour.red = TransparentColour.green = TransparentColour.blue = static_cast<png_uint_16>(Mid);
    if (Layout.ColorType == PNG_COLOR_TYPE_PALETTE) {
        png_set_PLTE(Png, Info, Palette, 3);
        if (Layout.Trns)
            png_set_tRNS(Png, Info, PaletteAlpha, 3, nullptr);
    } else if (Layout.Trns) {
        png_set_tRNS(Png, Info, nullptr, 0, &TransparentColour);
    }
    png_write_info(Png, Info);
    const int Channels = png_get_channels(Png, Info);
    png_set_interlace_handling(Png);
    std::vector<std::vector<png_byte>> Rows;
    for (const std::string& Line : Pixels) {
        std::vector<png_byte> Row(png_get_rowbytes(Png, Info), 0);
        for (std::size_t X = 0; X < Line.size(); ++X) {
            const char P = Line[X];
            std::vector<unsigned> S;
            if (Layout.ColorType == PNG_COLOR_TYPE_PALETTE) {
                S = {P == '.' ? 0u : P == '#' ? 1u : Layout.Trns ? 2u : 0u};
            } else {
                // Without alpha or tRNS a transparent pixel cannot be stored: it becomes white.
                const unsigned Level = P == '#' ? 0 : P == '.' || !Layout.Trns ? Max : Mid;
                const unsigned Alpha = P == ' ' ? 0 : Max;
                const bool HasAlpha = (Layout.ColorType & PNG_COLOR_MASK_ALPHA) != 0;
                const unsigned Shown = HasAlpha && P == ' ' ? 0 : Level; // black under alpha 0
                const int Colours = (Layout.ColorType & PNG_COLOR_MASK_COLOR) ? 3 : 1;
                S.assign(static_cast<std::size_t>(Colours), Shown);
                if (HasAlpha)
                    S.push_back(Alpha);
            }
            for (std::size_t C = 0; C < S.size(); ++C)
                PutSample(Row, Depth, X * static_cast<std::size_t>(Channels) + C, S[C]);
        }
        Rows.push_back(Row);
    }
    std::vector<png_bytep> Pointers;
    for (auto& R : Rows)
        Pointers.push_back(R.data());
    png_write_image(Png, Pointers.data());
    png_write_end(Png, nullptr);
    png_destroy_write_struct(&Png, &Info);
    return Out;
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

QString WriteFile(const QTemporaryDir& Dir, const QString& Name, const QByteArray& Data)
{
    const QString Path = Dir.filePath(Name);
    QFile File(Path);
    EXPECT_TRUE(File.open(QIODevice::WriteOnly));
    File.write(Data);
    return Path;
}

QByteArray ReadAll(const QString& Path)
{
    QFile File(Path);
    EXPECT_TRUE(File.open(QIODevice::ReadOnly)) << qPrintable(Path);
    return File.readAll();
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
    return RasterRows(Raster) == std::vector<std::string>{"#..", "..."};
}

// The picture drawn on an all-black raster, so that what it leaves transparent shows black.
std::vector<std::string> DrawnOnBlack(const QByteArray& Bytes)
{
    TPNGImage Image;
    Image.LoadFromBytes(Bytes);
    TMonoRaster Raster;
    Raster.SetSize(Image.Width(), Image.Height());
    for (int Y = 0; Y < Raster.Height(); ++Y)
        for (int X = 0; X < Raster.Width(); ++X)
            Raster.SetPixel(X, Y, false);
    Raster.Draw(Image);
    return RasterRows(Raster);
}

// Writes the CRC of the first chunk of the given type anew, right or (Spoil) wrong, after its
// contents were changed.
QByteArray SetCrc(QByteArray Png, const char* Type, bool Spoil = false)
{
    const qsizetype At = Png.indexOf(Type);
    const auto Length = static_cast<qsizetype>(png_get_uint_32(reinterpret_cast<png_const_bytep>(Png.constData() + At - 4)));
    quint32 Crc = static_cast<quint32>(crc32(0, reinterpret_cast<const Bytef*>(Png.constData() + At), static_cast<uInt>(4 + Length)));
    if (Spoil)
        Crc ^= 0x55;
    for (int K = 0; K < 4; ++K)
        Png[At + 4 + Length + K] = static_cast<char>(Crc >> (24 - 8 * K));
    return Png;
}

const std::vector<std::string> Pattern = {
    "#.# .#.#.",
    ".#  #.#.#",
    "# .#..##.",
    "..##  #..",
    "#.......#",
    ".##. .##.",
    "#########",
    "..... ...",
    ". . . . .",
};

} // namespace

TEST(PngImage, EveryColourTypeAndDepthInterlacedOrNot)
{
    struct TType {
        const char* Name;
        int ColorType;
        std::vector<int> Depths;
        bool Transparency; // alpha channel, or tRNS when asked
    };
    const TType Types[] = {
        {"grey", PNG_COLOR_TYPE_GRAY, {1, 2, 4, 8, 16}, false},
        {"grey+alpha", PNG_COLOR_TYPE_GRAY_ALPHA, {8, 16}, true},
        {"rgb", PNG_COLOR_TYPE_RGB, {8, 16}, false},
        {"rgba", PNG_COLOR_TYPE_RGB_ALPHA, {8, 16}, true},
        {"palette", PNG_COLOR_TYPE_PALETTE, {2, 4, 8}, false},
    };
    for (const TType& T : Types)
        for (int Depth : T.Depths)
            for (bool Interlaced : {false, true})
                for (bool Trns : {false, true}) {
                    if (Trns && (T.Transparency || (T.ColorType == PNG_COLOR_TYPE_GRAY && Depth == 1)))
                        continue; // alpha needs no tRNS; a 1-bit grey has no spare level for one
                    const bool Transparent = T.Transparency || Trns;
                    SCOPED_TRACE(std::string(T.Name) + " " + std::to_string(Depth) + (Interlaced ? " interlaced" : "")
                                 + (Trns ? " tRNS" : ""));
                    const QByteArray Bytes = WritePng({T.ColorType, Depth, Interlaced, Trns}, Pattern);
                    std::vector<std::string> Expected = Pattern;
                    for (std::string& Row : Expected)
                        for (char& C : Row)
                            if (C == ' ')
                                C = Transparent ? '#' : '.'; // on black: transparency shows black
                    EXPECT_EQ(DrawnOnBlack(Bytes), Expected);
                }
    // The palette's 1-bit form holds two entries only: white and black.
    std::vector<std::string> TwoColours = Pattern;
    for (std::string& Row : TwoColours)
        for (char& C : Row)
            if (C == ' ')
                C = '.';
    QByteArray OneBit = WritePng({PNG_COLOR_TYPE_GRAY, 1}, TwoColours);
    EXPECT_EQ(DrawnOnBlack(OneBit), TwoColours);
}

TEST(PngImage, TransparentPartsLoadWhiteAndTheExtensionIsFoundInAnyCase)
{
    QTemporaryDir Dir;
    TMonoRaster Raster = MarkedRaster();
    for (const char* Name : {"picture.png", "PICTURE.PNG"}) {
        SCOPED_TRACE(Name);
        ASSERT_EQ(Load(Raster, WriteFile(Dir, Name, WritePng({PNG_COLOR_TYPE_PALETTE, 8, true, true}, {"# ", " #"}))), "");
        EXPECT_EQ(RasterRows(Raster), (std::vector<std::string>{"#.", ".#"}));
    }
    ASSERT_NE(TPictureFormats::Instance().Find(QStringLiteral("png")), nullptr);
    EXPECT_EQ(TPictureFormats::Instance().Find(QStringLiteral("png"))->Description, QStringLiteral("PNG Image"));
    EXPECT_EQ(TPictureFormats::Instance().Find(QStringLiteral("tif")), nullptr);
}

TEST(PngImage, DamageFailsNamingLibpngsReason)
{
    const QByteArray Good = WritePng({PNG_COLOR_TYPE_RGB, 8}, Pattern);
    const QByteArray GoodInterlaced = WritePng({PNG_COLOR_TYPE_RGB, 8, true}, Pattern);
    QByteArray Depth = Good;
    Depth[8 + 8 + 8] = 3; // a bit depth that RGB does not have
    QByteArray Data = Good;
    Data[Data.indexOf("IDAT") + 4 + 2] = static_cast<char>(0xFF); // the first deflate block type: reserved
    struct TCase {
        const char* Name;
        QByteArray Bytes;
        std::string Error;
        bool HeaderFails; // the raster keeps what it had; otherwise it has the size and is white
    };
    const TCase Cases[] = {
        {"empty", QByteArray(), "PNG image is not valid: the file ends before the picture does", true},
        {"not a PNG", QByteArray("GIF89a, not a PNG at all"), "PNG image is not valid: Not a PNG file", true},
        {"header cut", Good.left(20), "PNG image is not valid: the file ends before the picture does", true},
        {"header CRC", SetCrc(Good, "IHDR", true), "PNG image is not valid: IHDR: CRC error", true},
        {"bit depth", SetCrc(Depth, "IHDR"), "", true},
        {"data cut", Good.left(Good.indexOf("IDAT") + 12), "PNG image is not valid: the file ends before the picture does", false},
        {"interlaced data cut", GoodInterlaced.left(GoodInterlaced.indexOf("IDAT") + 12),
         "PNG image is not valid: the file ends before the picture does", false},
        {"data damaged", Data, "", false},
    };
    QTemporaryDir Dir;
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        TMonoRaster Raster = MarkedRaster();
        const std::string Error = Load(Raster, WriteFile(Dir, QStringLiteral("damaged.png"), C.Bytes));
        if (C.Error.empty()) {
            EXPECT_EQ(Error.rfind("PNG image is not valid: ", 0), 0u) << Error;
        } else {
            EXPECT_EQ(Error, C.Error);
        }
        EXPECT_GT(Error.size(), std::string("PNG image is not valid: ").size());
        if (C.HeaderFails) {
            EXPECT_TRUE(IsMarkedRaster(Raster));
        } else {
            EXPECT_EQ(Raster.Width(), 9);
            EXPECT_EQ(Raster.Height(), 9);
            EXPECT_EQ(RasterRows(Raster), std::vector<std::string>(9, "........."));
        }
    }
}

TEST(PngImage, AbsurdSizeFailsBeforeAnythingIsAllocated)
{
    // A header that states 20000 x 20000 pixels, followed by almost nothing.
    QByteArray Bytes = WritePng({PNG_COLOR_TYPE_GRAY, 8}, {"#"});
    Bytes.replace(16, 8, QByteArray("\0\0\x4E\x20\0\0\x4E\x20", 8));
    const QByteArray Fixed = SetCrc(Bytes, "IHDR");
    QTemporaryDir Dir;
    TMonoRaster Raster = MarkedRaster();
    EXPECT_EQ(Load(Raster, WriteFile(Dir, QStringLiteral("huge.png"), Fixed)), "Picture is too large (20000 x 20000 pixels)");
    EXPECT_TRUE(IsMarkedRaster(Raster));
}

TEST(PngImage, LibpngWarningsDoNotReachStandardError)
{
    // A text chunk with a wrong CRC: libpng warns about it and skips it; the picture loads.
    const QByteArray Plain = WritePng({PNG_COLOR_TYPE_GRAY, 8}, {"#.", ".#"});
    QByteArray Text = Plain;
    const QByteArray TextChunk = QByteArray("\0\0\0\x07tEXtKey\0abc\0\0\0\0", 4 + 4 + 7 + 4);
    Text.insert(8 + 25, SetCrc(TextChunk, "tEXt", true)); // after the signature and IHDR
    QTemporaryDir Dir;
    const QString ErrPath = Dir.filePath(QStringLiteral("stderr.txt"));
    std::fflush(stderr);
    const int Saved = ::dup(2);
    std::FILE* Capture = std::fopen(QFile::encodeName(ErrPath).constData(), "w");
    ASSERT_NE(Capture, nullptr);
    ::dup2(::fileno(Capture), 2);
    TMonoRaster Raster;
    const std::string Error = Load(Raster, WriteFile(Dir, QStringLiteral("warns.png"), Text));
    std::fflush(stderr);
    ::dup2(Saved, 2);
    ::close(Saved);
    std::fclose(Capture);
    EXPECT_EQ(Error, "");
    EXPECT_EQ(RasterRows(Raster), (std::vector<std::string>{"#.", ".#"}));
    EXPECT_EQ(ReadAll(ErrPath), QByteArray());
}

TEST(PngCorpus, GoodFilesMatchTheirReferences)
{
    const QStringList Files = CorpusFiles("png", "good");
    ASSERT_FALSE(Files.isEmpty());
    for (const QString& Rel : Files) {
        SCOPED_TRACE(qPrintable(Rel));
        const QImage Reference = CorpusReference(Rel);
        ASSERT_FALSE(Reference.isNull());
        TMonoRaster Raster = MarkedRaster();
        ASSERT_EQ(Load(Raster, CorpusPath(Rel)), "");
        ASSERT_EQ(Raster.Width(), Reference.width());
        ASSERT_EQ(Raster.Height(), Reference.height());
        QImage Expected = Reference;
        if (Rel.endsWith(QLatin1String("pillow-i_trns.png"))) {
            // 16-bit grey samples of 0 to 255: near black by the standard (ImageMagick agrees);
            // the reference took them for 8-bit ones. Only its transparency is compared.
            Expected = Reference.convertToFormat(QImage::Format_ARGB32);
            for (int Y = 0; Y < Expected.height(); ++Y)
                for (int X = 0; X < Expected.width(); ++X)
                    Expected.setPixel(X, Y, qRgba(0, 0, 0, qAlpha(Expected.pixel(X, Y))));
        }
        EXPECT_GE(Agreement(Raster, ReduceReference(Expected)), 0.995);
    }
}

TEST(PngCorpus, BadFilesFailNamingTheirFault)
{
    struct TCase {
        const char* File;
        std::string Error;
        bool HeaderFails;
    };
    const TCase Cases[] = {
        // A sound signature followed by bytes that are no chunk.
        {"pillow-broken.png", "", true},
        {"pillow-broken_data_stream.png", "", false},
        // Its image data is whole; what is cut off after it is never read.
        {"pillow-truncated_end_chunk.png", "loads", false},
        {"pillow-truncated_image.png", "PNG image is not valid: the file ends before the picture does", false},
    };
    QStringList Covered;
    for (const TCase& C : Cases) {
        const QString Rel = QStringLiteral("png/bad/") + QString::fromLatin1(C.File);
        Covered << Rel;
        SCOPED_TRACE(qPrintable(Rel));
        TMonoRaster Raster = MarkedRaster();
        const std::string Error = Load(Raster, CorpusPath(Rel));
        if (C.Error == "loads") {
            EXPECT_EQ(Error, "");
            EXPECT_GT(Raster.Width(), 3);
        } else if (!C.Error.empty()) {
            EXPECT_EQ(Error, C.Error);
        } else {
            EXPECT_EQ(Error.rfind("PNG image is not valid: ", 0), 0u) << Error;
        }
        if (C.HeaderFails) {
            EXPECT_TRUE(IsMarkedRaster(Raster));
        }
    }
    // Every bad file of the corpus has its row here.
    EXPECT_EQ(Covered, CorpusFiles("png", "bad"));
}
