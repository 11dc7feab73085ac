/*
 * Checks how the GIF loader turns GIF data into a one-bit raster: which pixels come out black,
 * that only the first image counts, and which error text each kind of damaged file gets. WriteGif
 * writes the test files with giflib's encoder from a screen size, a global colour table and a list
 * of TFrame images. LoadError and LoadFixture feed those bytes to the loader. The corpus tests
 * walk the good and bad files, compare each raster with a reference reduced to one bit, and use
 * Deviations to mask out or expect the differences the loader has by design.
 */
#include <gtest/gtest.h>

#include <gif_lib.h>

#include <QFile>
#include <QRect>
#include <QTemporaryDir>

#include <map>
#include <vector>

#include "Graphics.h"
#include "graphics/GIFImage.h"
#include "support/CorpusSupport.h"
#include "uMonoRaster.h"
#include "uPictureLoader.h"

namespace {

// Fixtures are written with giflib's own encoder.
struct TFrame {
    // Place and size of the image on the logical screen, in pixels.
    int Left = 0, Top = 0, Width = 0, Height = 0;
    std::vector<GifPixelType> Pixels;   // Width x Height, top row first
    std::vector<GifColorType> Local;    // a local colour table (2 or 4 entries) or none
    // NO_TRANSPARENT_COLOR leaves out the graphics control block for this frame.
    int Transparent = NO_TRANSPARENT_COLOR;
};

// Writes the screen, then for each frame an optional graphics control extension, its image
// descriptor and its rows. Encoder failures are reported through EXPECT and writing goes on.
QByteArray WriteGif(int Width, int Height, const std::vector<GifColorType>& Global,
                    const std::vector<TFrame>& Frames)
{
    QByteArray Out;
    // giflib's output callback: UserData is the QByteArray given to EGifOpen, and returning Count
    // tells the encoder that every byte was taken.
    auto Write = [](GifFileType* File, const GifByteType* Bytes, int Count) {
        static_cast<QByteArray*>(File->UserData)->append(reinterpret_cast<const char*>(Bytes), Count);
        return Count;
    };
    int Error = 0;
    GifFileType* File = EGifOpen(&Out, Write, &Error);
    // The 89a version is set because the graphics control extensions written below belong to it.
    EGifSetGifVersion(File, true);
    ColorMapObject* Map = GifMakeMapObject(static_cast<int>(Global.size()), Global.data());
    // Colour resolution 8, background index 0.
    EXPECT_EQ(EGifPutScreenDesc(File, Width, Height, 8, 0, Map), GIF_OK);
    GifFreeMapObject(Map);
    for (const TFrame& F : Frames) {
        if (F.Transparent != NO_TRANSPARENT_COLOR) {
            // Only the transparent index carries information: no disposal, no user input, no
            // delay.
            const GraphicsControlBlock Control{DISPOSAL_UNSPECIFIED, false, 0, F.Transparent};
            GifByteType Block[4];
            // EGifGCBToExtension fills the four-byte block and returns how many bytes it used.
            const size_t Length = EGifGCBToExtension(&Control, Block);
            EGifPutExtension(File, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(Length), Block);
        }
        // A frame without a local table uses the global one.
        ColorMapObject* Local = F.Local.empty()
            ? nullptr : GifMakeMapObject(static_cast<int>(F.Local.size()), F.Local.data());
        EXPECT_EQ(EGifPutImageDesc(File, F.Left, F.Top, F.Width, F.Height, false, Local), GIF_OK);
        GifFreeMapObject(Local);
        std::vector<GifPixelType> Row(static_cast<size_t>(F.Width));
        for (int Y = 0; Y < F.Height; ++Y) {
            // Row Y starts at Y * Width in Pixels; in a 3 x 2 frame, for example, row 1 is
            // elements 3 to 5.
            std::copy_n(F.Pixels.begin() + Y * F.Width, F.Width, Row.begin());
            EXPECT_EQ(EGifPutLine(File, Row.data(), F.Width), GIF_OK);
        }
    }
    EXPECT_EQ(EGifCloseFile(File, &Error), GIF_OK);
    return Out;
}

const GifColorType Black{0, 0, 0};
const GifColorType White{255, 255, 255};

// Empty when the bytes load, otherwise the loader's message.
std::string LoadError(const QByteArray& Bytes)
{
    try {
        TGIFImage Image;
        Image.LoadFromBytes(Bytes);
        return {};
    } catch (const Exception& E) {
        return E.Message();
    }
}

TEST(GifImage, TransparentColourAndScreenBesideTheImageStayWhite)
{
    QTemporaryDir Dir;
    TMonoRaster Raster;
    // One 4 x 3 frame of index 0, black in the global table, covers the whole screen, so every
    // pixel is '#'.
    LoadFixture(Raster, Dir, QStringLiteral("fixture.gif"), WriteGif(4, 3, {Black, White}, {{0, 0, 4, 3, std::vector<GifPixelType>(12, 0), {}, -1}}));
    EXPECT_EQ(RasterRows(Raster), (std::vector<std::string>{"####", "####", "####"}));

    // A 2 x 2 image at (1, 1) on a 4 x 3 screen; its transparent colour is black in the table.
    LoadFixture(Raster, Dir, QStringLiteral("fixture.gif"), WriteGif(4, 3, {Black, Black}, {{1, 1, 2, 2, {0, 1, 1, 0}, {}, 1}}));
    // Pixels {0, 1, 1, 0} land at (1,1), (2,1), (1,2) and (2,2). Index 1 is transparent, so (2,1)
    // and (1,2) stay white. Index 0 is black at (1,1) and (2,2). The screen outside the image
    // stays white too.
    EXPECT_EQ(RasterRows(Raster), (std::vector<std::string>{"....", ".#..", "..#."}));
}

TEST(GifImage, AnimationDrawsItsFirstImageOnly)
{
    // The first image has its own colour table, in which index 0 is black, unlike the global
    // one; the second image, all black, must not show. (Both carry a table: giflib's encoder
    // loses a local table that is followed by an image without one.)
    const QByteArray Bytes = WriteGif(3, 2, {White, Black},
                                      {{0, 0, 3, 2, {0, 0, 1, 1, 1, 0}, {Black, White}, -1},
                                       {0, 0, 3, 2, std::vector<GifPixelType>(6, 0), {Black, White}, -1}});
    QTemporaryDir Dir;
    TMonoRaster Raster;
    LoadFixture(Raster, Dir, QStringLiteral("fixture.gif"), Bytes);
    // Under the local table {Black, White}, pixels {0,0,1,1,1,0} give "##." and "..#". The global
    // table {White, Black} would have given the reverse.
    EXPECT_EQ(RasterRows(Raster), (std::vector<std::string>{"##.", "..#"}));

    // Nothing after the first image is read: a second image cut short does not matter.
    LoadFixture(Raster, Dir, QStringLiteral("fixture.gif"), Bytes.left(Bytes.size() - 6));
    EXPECT_EQ(RasterRows(Raster), (std::vector<std::string>{"##.", "..#"}));
}

TEST(GifImage, DamagedHeadersAndDataFailWithTheirTexts)
{
    // An intact 8 x 8 all-white file, damaged below in several ways.
    const QByteArray Good = WriteGif(8, 8, {Black, White}, {{0, 0, 8, 8, std::vector<GifPixelType>(64, 1), {}, -1}});
    ASSERT_EQ(LoadError(Good), "");
    QByteArray Version = Good;
    // Bytes 3 to 5 hold the version that follows the three-byte signature, and "90a" is not a
    // version the loader takes.
    Version.replace(3, 3, "90a");
    // 13 bytes of header and screen descriptor (6 + 7) and 6 bytes of two-entry global table (2 x
    // 3); the trailer follows at once, so the file ends before any image.
    QByteArray NoImage = Good.left(13 + 6);
    NoImage.append(';');
    const std::map<std::string, QByteArray> Cases = {
        {"not a GIF", QByteArray("BM\x3e\0\0\0\0\0\0\0", 10)},
        {"empty", QByteArray()},
        {"signature only", Good.left(5)},
        {"version", Version},
        {"inside the colour table", Good.left(15)},
        {"inside the image data", Good.left(Good.size() - 4)},
        {"no image", NoImage},
    };
    const std::map<std::string, std::string> Expected = {
        {"not a GIF", "Invalid GIF signature"},
        {"empty", "Premature end of data"},
        {"signature only", "Premature end of data"},
        {"version", "Unsupported GIF version"},
        {"inside the colour table", "Premature end of data"},
        {"inside the image data", "Premature end of data"},
        {"no image", "GIF file contains no image"},
    };
    // Both maps share their keys; at() would throw for a case that has no expected text.
    for (const auto& [Name, Bytes] : Cases)
        EXPECT_EQ(LoadError(Bytes), Expected.at(Name)) << Name;
}

// Where our picture differs from the reference by design: the first image alone is compared, and
// the screen beside it must stay white; or the file is refused.
struct TDeviation {
    // Pixels outside this rectangle are made white in the reference before the comparison.
    QRect FirstImage;
    // When not empty, the file must fail with exactly this text.
    std::string Error;
};
const std::map<QString, TDeviation> Deviations = {
    // The reference fills the screen beside a small first image with the background colour.
    {QStringLiteral("gif/good/giftestsuite-high-color.gif"), {QRect(0, 0, 16, 16), {}}},
    {QStringLiteral("gif/good/wuffs-small-frame-interlaced.gif"), {QRect(3, 2, 1, 1), {}}},
    // An LZW code size of 11, which giflib refuses.
    {QStringLiteral("gif/good/giftestsuite-max-codes.gif"), {{}, "GIF image data is corrupt"}},
};

// Every good corpus file must load through the general picture loader and match its reference on
// at least 99.5% of its pixels, after the deviations are applied.
TEST(GifCorpus, GoodFilesAgreeWithTheirReferences)
{
    const QStringList Files = CorpusFiles(QStringLiteral("gif"), QStringLiteral("good"));
    ASSERT_FALSE(Files.isEmpty());
    for (const QString& Rel : Files) {
        SCOPED_TRACE(Rel.toStdString());
        const auto Deviation = Deviations.find(Rel);
        TMonoRaster Raster;
        try {
            LoadPicture(Raster, CorpusPath(Rel));
        } catch (const Exception& E) {
            // A failure passes only when a deviation names its expected text.
            if (Deviation == Deviations.end() || Deviation->second.Error.empty()) {
                ADD_FAILURE() << E.Message();
            } else {
                EXPECT_EQ(E.Message(), Deviation->second.Error);
            }
            std::printf("  %-50s %s\n", qPrintable(Rel), E.what());
            continue;
        }
        if (Deviation != Deviations.end()) {
            // A file whose deviation expects an error must not load.
            EXPECT_EQ(Deviation->second.Error, "") << "loads";
        }
        const QImage Reference = CorpusReference(Rel);
        ASSERT_FALSE(Reference.isNull());
        // The reference is reduced to one bit, the same form as the loaded raster.
        TMonoRaster Expected = ReduceReference(Reference);
        if (Deviation != Deviations.end()) {
            // Everything outside the first image's frame is set white (true) in the expected
            // raster, since the loader leaves the screen beside that image white.
            for (int Y = 0; Y < Expected.Height(); ++Y)
                for (int X = 0; X < Expected.Width(); ++X)
                    if (!Deviation->second.FirstImage.contains(X, Y))
                        Expected.SetPixel(X, Y, true);
        }
        // Share of pixels on which the two rasters agree, between 0 and 1.
        const double Share = Agreement(Raster, Expected);
        std::printf("  %-50s %4dx%-4d %7.3f %%\n", qPrintable(Rel), Raster.Width(), Raster.Height(),
                    100 * Share);
        EXPECT_GE(Share, 0.995);
    }
}

// Bad files with a known fault must give exactly their text. Any other bad file must fail, unless
// other decoders accept it, in which case loading or failing both pass.
TEST(GifCorpus, BadFilesFailOrLoadAsOtherDecodersDo)
{
    // The texts of files whose fault is known: the wrong signature, data that ends early.
    const std::map<QString, std::string> Texts = {
        {QStringLiteral("gif/bad/gdkpixbuf-bug778584.gif"), "Invalid GIF signature"},
        {QStringLiteral("gif/bad/wuffs-hippopotamus.interlaced.truncated.gif"), "Premature end of data"},
        {QStringLiteral("gif/bad/wuffs-pixel-data-none.gif"), "Premature end of data"},
        {QStringLiteral("gif/bad/wuffs-pixel-data-not-enough.gif"), "Premature end of data"},
        {QStringLiteral("gif/bad/pillow-decompression_bomb.gif"), "Premature end of data"},
        {QStringLiteral("gif/bad/wuffs-no-frames.gif"), "GIF file contains no image"},
        {QStringLiteral("gif/bad/wuffs-zero-width-frame.gif"), "GIF image data is corrupt"},
    };
    for (const QString& Rel : CorpusFiles(QStringLiteral("gif"), QStringLiteral("bad"))) {
        SCOPED_TRACE(Rel.toStdString());
        // Tells whether other decoders take the file; this only loosens the check for files not
        // listed in Texts.
        const bool Accepted = AcceptedByOtherDecoders(Rel);
        TMonoRaster Raster;
        // An empty string means the file loaded, as the printout on the next line treats it.
        const std::string Error = LoadFileError(Raster, CorpusPath(Rel));
        std::printf("  %-50s %s\n", qPrintable(Rel), Error.empty() ? "loads" : Error.c_str());
        if (const auto Text = Texts.find(Rel); Text != Texts.end()) {
            EXPECT_EQ(Error, Text->second);
        } else if (!Accepted) {
            EXPECT_NE(Error, "");
        }
    }
}

} // namespace
