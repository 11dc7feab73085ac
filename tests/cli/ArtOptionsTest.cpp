#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>

#include <cmath>
#include <string>
#include <vector>

#include "Graphics.h"
#include "support/CorpusSupport.h"
#include "uCharMatcher.h"
#include "uConverter.h"
#include "uMonoRaster.h"
#include "uPictureLoader.h"
#include "uToneMatcher.h"

namespace {

TGreyPicture Grey(int Width, int Height, float Luma)
{
    TGreyPicture G;
    G.Width = Width;
    G.Height = Height;
    G.Luma.assign(static_cast<size_t>(Width) * Height, Luma);
    G.Opaque.assign(G.Luma.size(), 1);
    return G;
}

TEST(Threshold, OtsuSplitsTwoToneHistogramsBetweenTheirPeaks)
{
    struct TCase {
        float Dark, Light;
        int DarkShare; // of 10
    };
    for (const TCase C : {TCase{40, 200, 5}, TCase{10, 90, 8}, TCase{150, 250, 2}}) {
        TGreyPicture G = Grey(10, 10, C.Light);
        for (int I = 0; I < C.DarkShare * 10; ++I)
            G.Luma[static_cast<size_t>(I)] = C.Dark;
        const int T = OtsuThreshold(G);
        EXPECT_GT(T, C.Dark) << C.Dark << "/" << C.Light;
        EXPECT_LE(T, C.Light) << C.Dark << "/" << C.Light;
    }
    EXPECT_EQ(OtsuThreshold(Grey(4, 4, 77)), 128); // one brightness: nothing to split
    // Pixels that are not opaque count as the white they show: a mid-grey drawing on a
    // transparent ground is cut from that white, not within its own greys.
    TGreyPicture G = Grey(10, 10, 0);
    for (int I = 0; I < 20; ++I)
        G.Luma[static_cast<size_t>(I)] = I < 10 ? 70 : 20;
    for (size_t I = 20; I < G.Opaque.size(); ++I)
        G.Opaque[I] = 0;
    const int T = OtsuThreshold(G);
    EXPECT_GT(T, 70);
    double Black = 0, White = 0;
    ToneLevels(G, Black, White);
    EXPECT_EQ(Black, 20);
    EXPECT_EQ(White, 255);
}

// Flat cells are matched by darkness: white gives a space, black the darkest candidate, and the
// shades between more ink the darker they are; cells that are not flat keep their characters.
TEST(Tone, FlatCellsFollowDarknessAndEdgesKeepTheirShape)
{
    TConvertOptions Options;
    Options.FontName = QStringLiteral("DejaVu Sans Mono");
    Options.Tone = true;
    TConverter Converter(Options);
    const TCellSize Cell = Converter.Cell();
    const std::vector<double> Ink = GlyphInk(Converter.Strip(), Cell.Width, Cell.Height);

    const int Shades = 6;
    TGreyPicture G = Grey(Cell.Width * (Shades + 1), Cell.Height, 255);
    for (int S = 0; S < Shades; ++S)
        for (int Y = 0; Y < Cell.Height; ++Y)
            for (int X = 0; X < Cell.Width; ++X)
                G.Luma[static_cast<size_t>(Y * G.Width + S * Cell.Width + X)] = 255.0f * static_cast<float>(Shades - 1 - S) / (Shades - 1);
    // The last cell: half black, half white, far from flat.
    for (int Y = 0; Y < Cell.Height; ++Y)
        for (int X = 0; X < Cell.Width / 2; ++X)
            G.Luma[static_cast<size_t>(Y * G.Width + Shades * Cell.Width + X)] = 0;
    std::vector<std::string> Lines{std::string(static_cast<size_t>(Shades + 1), 'Z')};
    TToneOptions Tone;
    ApplyTone(G, Ink, Cell.Width, Cell.Height, Tone, Lines);
    ASSERT_EQ(Lines.size(), 1u);
    const std::string& L = Lines[0];
    EXPECT_EQ(L[0], ' ');
    double Darkest = 0;
    for (int Code = 32; Code <= 122; ++Code)
        if (IsCandidateCode(Code))
            Darkest = std::max(Darkest, Ink[static_cast<size_t>(Code)]);
    EXPECT_DOUBLE_EQ(Ink[static_cast<unsigned char>(L[Shades - 1])], Darkest);
    for (int S = 1; S < Shades; ++S)
        EXPECT_GE(Ink[static_cast<unsigned char>(L[S])], Ink[static_cast<unsigned char>(L[S - 1])]) << L;
    EXPECT_EQ(L[Shades], 'Z');
    // Inverted, ink stands for light.
    std::vector<std::string> Inverted{std::string(static_cast<size_t>(Shades + 1), 'Z')};
    Tone.Invert = true;
    ApplyTone(G, Ink, Cell.Width, Cell.Height, Tone, Inverted);
    EXPECT_EQ(Inverted[0][Shades - 1], ' ');
    // Levels: the picture's own black and white span the whole range of ink.
    TGreyPicture Two = Grey(Cell.Width * 2, Cell.Height, 100);
    for (int Y = 0; Y < Cell.Height; ++Y)
        for (int X = Cell.Width; X < 2 * Cell.Width; ++X)
            Two.Luma[static_cast<size_t>(Y * Two.Width + X)] = 200;
    std::vector<std::string> Levelled{"ZZ"};
    TToneOptions Levels;
    Levels.Black = 100;
    Levels.White = 200;
    ApplyTone(Two, Ink, Cell.Width, Cell.Height, Levels, Levelled);
    EXPECT_DOUBLE_EQ(Ink[static_cast<unsigned char>(Levelled[0][0])], Darkest);
    EXPECT_EQ(Levelled[0][1], ' ');
}

QString WriteGreyBmp(const QTemporaryDir& Dir, int Width, int Height, int Luma)
{
    QImage Image(Width, Height, QImage::Format_RGB888);
    Image.fill(QColor(Luma, Luma, Luma));
    const QString File = Dir.filePath(QStringLiteral("grey%1.bmp").arg(Luma));
    EXPECT_TRUE(Image.save(File, "BMP"));
    return File;
}

std::vector<std::string> Convert(const TConvertOptions& Options, const QString& File)
{
    TConverter Converter(Options);
    Converter.Load(File);
    return Converter.Translate();
}

// A run with tone can be ended between rows, as the window's Stop does: the rows matched so far
// come out with their tone, exactly as the same rows of the whole run.
TEST(Tone, AStoppedRunGivesItsRowsWithTone)
{
    TConvertOptions Options;
    Options.Columns = 60;
    Options.AutoThreshold = true;
    Options.Tone = true;
    TConverter Converter(Options);
    Converter.Load(CorpusPath(QStringLiteral("jpeg/good/wuffs-harvesters.jpeg")));
    const std::vector<std::string> Whole = Converter.Translate();
    ASSERT_GT(Whole.size(), 6u);
    std::vector<std::string> Part;
    int Asked = 0;
    Converter.Translate([&](const std::string& L) { Part.push_back(L); }, [&](int, int) { return ++Asked < 5; });
    ASSERT_FALSE(Part.empty());
    ASSERT_LT(Part.size(), Whole.size());
    EXPECT_EQ(Part, std::vector<std::string>(Whole.begin(), Whole.begin() + static_cast<std::ptrdiff_t>(Part.size())));
    // Tone changed some of them: the rows are not the plain matcher's.
    TConvertOptions Plain = Options;
    Plain.Tone = false;
    EXPECT_NE(Convert(Plain, CorpusPath(QStringLiteral("jpeg/good/wuffs-harvesters.jpeg"))), Whole);
}

TEST(Threshold, FixedThresholdDecidesBlackAndWhite)
{
    QTemporaryDir Dir;
    const QString File = WriteGreyBmp(Dir, 40, 30, 100);
    TConvertOptions Options;
    Options.Threshold = 90;
    const std::vector<std::string> Light = Convert(Options, File);
    Options.Threshold = 110;
    const std::vector<std::string> Dark = Convert(Options, File);
    ASSERT_FALSE(Light.empty());
    ASSERT_EQ(Light.size(), Dark.size());
    EXPECT_EQ(Light[0].find_first_not_of(' '), std::string::npos);
    EXPECT_EQ(Dark[0].find(' '), std::string::npos);
    // The window's rule cuts at half brightness.
    EXPECT_EQ(Convert(TConvertOptions(), File), Dark);
}

// With --columns the rows follow the font's real advance and height: a square picture gives
// columns x advance / height rows, and the raster is a whole number of cells.
TEST(Columns, RowsKeepThePictureProportionsInTheFont)
{
    QTemporaryDir Dir;
    for (const auto& [Width, Height] : {std::pair{300, 300}, std::pair{640, 480}, std::pair{200, 600}}) {
        QImage Image(Width, Height, QImage::Format_RGB888);
        Image.fill(Qt::gray);
        const QString File = Dir.filePath(QStringLiteral("p%1x%2.bmp").arg(Width).arg(Height));
        ASSERT_TRUE(Image.save(File, "BMP"));
        TConvertOptions Options;
        Options.FontName = QStringLiteral("DejaVu Sans Mono");
        Options.Columns = 80;
        TConverter Converter(Options);
        Converter.Load(File);
        const double Rows = 80.0 * Converter.RealAdvance() * Height / (Width * Converter.RealHeight());
        EXPECT_EQ(Converter.Translate().size(), static_cast<size_t>(std::llround(Rows))) << Width << "x" << Height;
        EXPECT_EQ(Converter.Picture().Height() % Converter.Cell().Height, 0);
        EXPECT_NEAR(Converter.RealAdvance(), Converter.Cell().Width, 1.0);
    }
}

// Without the new options the text is the window's text: the picture at its own size through
// the window's loader, translated by the exact matcher. Every JPEG of the corpus too, good and
// damaged, as the converter matches a JPEG's cells while decoding it: a picture that fails fails
// with the window's message.
TEST(Converter, PlainTextIsTheWindowsText)
{
    QStringList Files{QStringLiteral(SCRIBLON_SOURCE_DIR "/samples/scriblon.bmp"),
                      CorpusPath(QStringLiteral("gif/good/giflib-x-trans.gif")),
                      CorpusPath(QStringLiteral("ico/good/pillow-python.ico")),
                      CorpusPath(QStringLiteral("wmf/good/libwmf-ant.wmf"))};
    for (const QString& Kind : {QStringLiteral("good"), QStringLiteral("bad")})
        for (const QString& Relative : CorpusFiles(QStringLiteral("jpeg"), Kind))
            Files << CorpusPath(Relative);
    TConvertOptions Options;
    TConverter Converter(Options);
    int Failures = 0;
    for (const QString& File : Files) {
        SCOPED_TRACE(File.toStdString());
        std::vector<std::string> Window;
        std::string WindowError;
        try {
            TMonoRaster Raster;
            LoadPicture(Raster, File);
            TranslatePicture(Raster, Converter.Strip(), Converter.Cell().Width, Converter.Cell().Height,
                             [&](const std::string& L) { Window.push_back(L); });
        } catch (const Exception& E) {
            WindowError = E.Message();
        }
        try {
            Converter.Load(File);
            EXPECT_EQ(WindowError, "");
            EXPECT_EQ(Converter.Translate(), Window);
        } catch (const Exception& E) {
            EXPECT_EQ(E.Message(), WindowError);
            ++Failures;
        }
    }
    EXPECT_GT(Failures, 0); // damaged files are among them
}

} // namespace
