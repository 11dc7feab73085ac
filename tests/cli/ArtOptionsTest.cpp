#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Graphics.h"
#include "support/CorpusSupport.h"
#include "uCharMatcher.h"
#include "uConverter.h"
#include "uMonoRaster.h"
#include "uPictureInput.h"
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

// The tone matcher for the converter's font, and a grey picture of whole cells at one pixel a
// block, as the tone matcher takes it.
struct TToneFixture {
    TConverter Converter;
    TCellSize Cell;
    TToneGlyphs Glyphs;
    explicit TToneFixture(const TConvertOptions& Options = ToneOptions())
        : Converter(Options), Cell(Converter.Cell()), Glyphs(ToneGlyphs(Converter.Strip(), Cell.Width, Cell.Height))
    {
    }
    static TConvertOptions ToneOptions()
    {
        TConvertOptions Options;
        Options.FontName = QStringLiteral("DejaVu Sans Mono");
        Options.Tone = true;
        return Options;
    }
    static TGreyPicture Cells(int Columns, int Rows, float Luma) { return Grey(ToneWidth(Columns), ToneHeight(Rows), Luma); }
    std::vector<std::string> Apply(const TGreyPicture& G, const TToneOptions& Tone = TToneOptions(), char Fill = 'Z') const
    {
        std::vector<std::string> Lines(static_cast<size_t>(G.Height / ToneBlockRows), std::string(static_cast<size_t>(G.Width / ToneBlockColumns), Fill));
        ApplyTone(G, Glyphs, Tone, Lines);
        return Lines;
    }
    double InkOf(char C) const
    {
        for (size_t K = 0; K < Glyphs.Codes.size(); ++K)
            if (Glyphs.Codes[K] == static_cast<unsigned char>(C))
                return Glyphs.Ink[K];
        ADD_FAILURE() << "not a candidate: " << C;
        return 0;
    }
    double MeanInk(const std::vector<std::string>& Lines) const
    {
        double Sum = 0;
        size_t Count = 0;
        for (const std::string& L : Lines)
            for (char C : L) {
                Sum += InkOf(C);
                ++Count;
            }
        return Count == 0 ? 0 : Sum / static_cast<double>(Count);
    }
};

// A flat area keeps its tone on average, from blank white to the darkest ink, and never turns
// into rows of one repeated character: what one character cannot show is owed to its neighbours.
TEST(Tone, FlatAreasKeepTheirToneWithoutBands)
{
    const TToneFixture F;
    const int Columns = 24, Rows = 8;
    double Previous = -1;
    for (int Shade = 0; Shade <= 8; ++Shade) {
        const float Luma = 255.0f * static_cast<float>(8 - Shade) / 8;
        SCOPED_TRACE(Luma);
        const std::vector<std::string> Lines = F.Apply(F.Cells(Columns, Rows, Luma));
        const double Want = F.Glyphs.Most * (255.0 - Luma) / 255.0;
        EXPECT_NEAR(F.MeanInk(Lines), Want, 0.08 * F.Glyphs.Most) << Lines[0];
        EXPECT_GE(F.MeanInk(Lines), Previous);
        Previous = F.MeanInk(Lines);
        if (Shade == 0) {
            EXPECT_EQ(Lines[0], std::string(Columns, ' '));
        }
        if (Shade == 0 || Shade == 8)
            continue;
        // No row is one character over and over.
        for (const std::string& L : Lines)
            EXPECT_NE(L.find_first_not_of(L[0]), std::string::npos) << L;
    }
    // Inverted, ink stands for light.
    TToneOptions Inverted;
    Inverted.Invert = true;
    EXPECT_EQ(F.Apply(F.Cells(Columns, 1, 0), Inverted)[0], std::string(Columns, ' '));
    // Levels: the picture's own black and white span the whole range of ink.
    TToneOptions Levels;
    Levels.Black = 100;
    Levels.White = 200;
    EXPECT_EQ(F.Apply(F.Cells(Columns, 1, 200), Levels)[0], std::string(Columns, ' '));
    EXPECT_GT(F.MeanInk(F.Apply(F.Cells(Columns, 2, 100), Levels)), 0.9 * F.Glyphs.Most);
}

// Shape counts beside tone: a thin line gets a thin character where it runs, not a heavy one;
// a cell dark on one side gets its ink on that side.
TEST(Tone, ThinLinesStayThinAndEdgesKeepTheirSide)
{
    const TToneFixture F;
    const int Columns = 12;
    auto Ink = [&](const std::string& L, bool Left) {
        // The ink of the line's characters on one half of their cells.
        double Sum = 0;
        for (char C : L)
            for (size_t K = 0; K < F.Glyphs.Codes.size(); ++K)
                if (F.Glyphs.Codes[K] == static_cast<unsigned char>(C))
                    for (int B = 0; B < ToneBlocks; ++B)
                        if ((B % ToneBlockColumns < ToneBlockColumns / 2) == Left)
                            Sum += F.Glyphs.Blocks[K][static_cast<size_t>(B)];
        return Sum;
    };
    for (const int Row : {ToneBlockRows / 2, ToneBlockRows - 1}) {
        SCOPED_TRACE(Row);
        TGreyPicture G = F.Cells(Columns, 1, 255);
        for (int X = 0; X < G.Width; ++X)
            G.Luma[static_cast<size_t>(Row * G.Width + X)] = 0;
        // The picture's levels are its own: black lines on white.
        const std::string L = F.Apply(G)[0];
        for (char C : L)
            EXPECT_LT(F.InkOf(C), 0.5 * F.Glyphs.Most) << L;
        EXPECT_LE(std::count(L.begin(), L.end(), ' '), Columns / 2) << L;
    }
    TGreyPicture Half = F.Cells(Columns, 1, 255);
    for (int Y = 0; Y < Half.Height; ++Y)
        for (int X = 0; X < Half.Width; ++X)
            if (X % ToneBlockColumns < ToneBlockColumns / 2)
                Half.Luma[static_cast<size_t>(Y * Half.Width + X)] = 0;
    const std::string L = F.Apply(Half)[0];
    EXPECT_GT(Ink(L, true), 2 * Ink(L, false)) << L;
}

// A picture matched in bands, the tone owed carried from each band to the next, gives the text of
// the picture matched whole; a flatness below the default leaves cells that are not flat alone.
TEST(Tone, BandsCarryTheirToneAndFlatnessKeepsEdges)
{
    const TToneFixture F;
    TGreyPicture G = F.Cells(20, 6, 0);
    for (int Y = 0; Y < G.Height; ++Y)
        for (int X = 0; X < G.Width; ++X)
            G.Luma[static_cast<size_t>(Y * G.Width + X)] = static_cast<float>((X * 7 + Y * 3) % 256);
    const std::vector<std::string> Whole = F.Apply(G);
    std::vector<std::string> Banded;
    TToneCarry Carry;
    for (int Top = 0; Top < 6; Top += 2) {
        TGreyPicture Band = F.Cells(20, 2, 0);
        std::copy(G.Luma.begin() + static_cast<std::ptrdiff_t>(Top) * ToneBlockRows * G.Width,
                  G.Luma.begin() + static_cast<std::ptrdiff_t>(Top + 2) * ToneBlockRows * G.Width, Band.Luma.begin());
        std::vector<std::string> Lines(2, std::string(20, 'Z'));
        ApplyTone(Band, F.Glyphs, TToneOptions(), Lines, &Carry);
        Banded.insert(Banded.end(), Lines.begin(), Lines.end());
    }
    EXPECT_EQ(Banded, Whole);

    TGreyPicture Edge = F.Cells(2, 1, 128);
    for (int Y = 0; Y < Edge.Height; ++Y)
        for (int X = 0; X < ToneBlockColumns / 2; ++X)
            Edge.Luma[static_cast<size_t>(Y * Edge.Width + X)] = 0;
    TToneOptions Flat;
    Flat.Flatness = 20;
    const std::string L = F.Apply(Edge, Flat)[0];
    EXPECT_EQ(L[0], 'Z');
    EXPECT_NE(L[1], 'Z');
}

// Candidates whose ink alone rules them out are not scored, for symbol sets of every size: the
// choices are those of scoring every candidate, cell for cell, on pictures of every tone and
// texture, with and without the tone owed and the repeats.
TEST(Tone, PrunedScoringChoosesAsScoringEveryCandidate)
{
    for (const unsigned Symbols : {unsigned{ssAscii}, unsigned{ssLatin}, unsigned{ssAll}}) {
        SCOPED_TRACE(Symbols);
        TConvertOptions Options = TToneFixture::ToneOptions();
        Options.Symbols = Symbols;
        TConverter Converter(Options);
        const TCellSize Cell = Converter.Cell();
        const TToneGlyphs Glyphs = ToneGlyphs(Converter.Strip(), Cell.Width, Cell.Height, Converter.Candidates());
        ASSERT_GT(Glyphs.Codes.size(), 64u);
        TGreyPicture G = TToneFixture::Cells(40, 12, 0);
        std::uint32_t Seed = 12345;
        for (int Y = 0; Y < G.Height; ++Y)
            for (int X = 0; X < G.Width; ++X) {
                Seed = Seed * 1664525u + 1013904223u;
                // A ramp, a disc and noise: flat, edged and busy cells.
                const double Ramp = 255.0 * X / G.Width;
                const bool Disc = (X - 40) * (X - 40) + (Y - 40) * (Y - 40) < 900;
                const double Noise = Y >= G.Height / 2 ? static_cast<double>(Seed >> 24) - 128 : 0;
                G.Luma[static_cast<size_t>(Y * G.Width + X)] = static_cast<float>(std::clamp(Disc ? 30.0 : Ramp + Noise, 0.0, 255.0));
            }
        for (const bool Invert : {false, true}) {
            TToneOptions Tone;
            Tone.Invert = Invert;
            std::vector<TCellRow> Pruned(12, TCellRow(40, 0)), Every = Pruned;
            ApplyTone(G, Glyphs, Tone, Pruned);
            Tone.Prune = false;
            ApplyTone(G, Glyphs, Tone, Every);
            EXPECT_EQ(Pruned, Every) << Invert;
        }
    }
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
    LoadPictureFile(Converter, File);
    return Converter.Translate();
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
        LoadPictureFile(Converter, File);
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
            LoadPictureFile(Converter, File);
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
