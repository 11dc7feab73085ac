#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "CliProcess.h"
#include "Graphics.h"
#include "uColourArt.h"
#include "uConverter.h"
#include "uMonoRaster.h"
#include "uPictureInput.h"
#include "uSymbolSets.h"

namespace {

// What a terminal shows of the converter's text: each character with the colours in force, and
// whether an escape just before it set them. Colours as the escapes name them: an index for
// 30-37, 90-97 (0 to 15) and 38;5;n, 0xRRGGBB for 38;2;r;g;b, -1 for the terminal's own.
struct TShownCell {
    std::string Text;
    int Fore = -1, Back = -1;
    bool ForeSet = false, BackSet = false;
};

struct TShownText {
    std::vector<std::vector<TShownCell>> Lines;
    bool ResetAtEveryLineEnd = true; // no colour in force when a line ends
    bool Unknown = false;            // an escape the decoder does not know
};

TShownText DecodeAnsi(const std::string& Out)
{
    TShownText Shown;
    int Fore = -1, Back = -1;
    bool ForeSet = false, BackSet = false;
    std::vector<TShownCell> Line;
    size_t I = 0;
    while (I < Out.size()) {
        const unsigned char C = static_cast<unsigned char>(Out[I]);
        if (C == '\n') {
            Shown.ResetAtEveryLineEnd = Shown.ResetAtEveryLineEnd && Fore < 0 && Back < 0;
            Shown.Lines.push_back(std::move(Line));
            Line.clear();
            ++I;
            continue;
        }
        if (C == 0x1b) {
            const size_t End = Out.find('m', I);
            if (Out.compare(I, 2, "\x1b[") != 0 || End == std::string::npos) {
                Shown.Unknown = true;
                return Shown;
            }
            std::vector<int> Codes;
            for (const QByteArray& Part : QByteArray::fromStdString(Out.substr(I + 2, End - I - 2)).split(';'))
                Codes.push_back(Part.isEmpty() ? 0 : Part.toInt());
            for (size_t K = 0; K < Codes.size(); ++K) {
                const int Code = Codes[K];
                if (Code == 0) {
                    Fore = Back = -1;
                } else if (Code >= 30 && Code <= 37) {
                    Fore = Code - 30, ForeSet = true;
                } else if (Code >= 90 && Code <= 97) {
                    Fore = Code - 90 + 8, ForeSet = true;
                } else if (Code >= 40 && Code <= 47) {
                    Back = Code - 40, BackSet = true;
                } else if (Code >= 100 && Code <= 107) {
                    Back = Code - 100 + 8, BackSet = true;
                } else if ((Code == 38 || Code == 48) && K + 2 < Codes.size() && Codes[K + 1] == 5) {
                    (Code == 38 ? Fore : Back) = Codes[K + 2];
                    (Code == 38 ? ForeSet : BackSet) = true;
                    K += 2;
                } else if ((Code == 38 || Code == 48) && K + 4 < Codes.size() && Codes[K + 1] == 2) {
                    (Code == 38 ? Fore : Back) = Codes[K + 2] << 16 | Codes[K + 3] << 8 | Codes[K + 4];
                    (Code == 38 ? ForeSet : BackSet) = true;
                    K += 4;
                } else {
                    Shown.Unknown = true;
                }
            }
            I = End + 1;
            continue;
        }
        size_t End = I + 1;
        while (End < Out.size() && (static_cast<unsigned char>(Out[End]) & 0xC0) == 0x80)
            ++End;
        Line.push_back({Out.substr(I, End - I), Fore, Back, ForeSet, BackSet});
        ForeSet = BackSet = false;
        I = End;
    }
    if (!Line.empty())
        Shown.Lines.push_back(std::move(Line));
    return Shown;
}

TConvertOptions Dejavu()
{
    TConvertOptions Options;
    Options.FontName = QStringLiteral("DejaVu Sans Mono");
    return Options;
}

std::unique_ptr<TGraphic> LoadFile(const QString& File)
{
    QFile F(File);
    EXPECT_TRUE(F.open(QIODevice::ReadOnly));
    const QString Extension = File.section(QLatin1Char('.'), -1).toLower();
    return LoadPictureData(F.readAll(), Extension, Extension);
}

// A mean colour as the test computes it: red, green, blue.
struct TMean {
    double C[3] = {};
    bool Any = false;
};

// Xterm's default colours as a user's terminal shows them, written out again here.
TEST(ColourPalette, XtermColoursAndTheNearestOneInCielab)
{
    struct TEntry {
        int Index;
        TPaletteRgb Rgb;
    };
    const TEntry Palette[] = {
        {0, {0, 0, 0}},        {1, {205, 0, 0}},       {4, {0, 0, 238}},      {7, {229, 229, 229}},
        {8, {127, 127, 127}},  {12, {92, 92, 255}},    {15, {255, 255, 255}}, {16, {0, 0, 0}},
        {17, {0, 0, 95}},      {67, {95, 135, 175}},   {196, {255, 0, 0}},    {231, {255, 255, 255}},
        {232, {8, 8, 8}},      {244, {128, 128, 128}}, {255, {238, 238, 238}},
    };
    for (const TEntry& E : Palette)
        EXPECT_EQ(PaletteColour(E.Index), E.Rgb) << E.Index;

    // Where the nearest by red, green and blue and the nearest as seen part: dim colours keep
    // their hue instead of turning grey or black.
    struct TCase {
        TColourMode Mode;
        TPaletteRgb Colour;
        int Lab; // the pick
        int Rgb; // what the distance in RGB would pick
    };
    const TCase Cases[] = {
        {TColourMode::cm16, {0, 100, 0}, 2, 0},
        {TColourMode::cm16, {120, 30, 120}, 5, 8},
        {TColourMode::cm16, {180, 180, 100}, 3, 8},
        {TColourMode::cm16, {40, 40, 120}, 12, 8},
        {TColourMode::cm256, {60, 90, 60}, 65, 238},
        {TColourMode::cm256, {45, 1, 53}, 53, 234},
        {TColourMode::cm256, {150, 75, 0}, 130, 94},
        {TColourMode::cm256, {120, 30, 120}, 53, 90},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(std::to_string(C.Colour.R) + "," + std::to_string(C.Colour.G) + "," + std::to_string(C.Colour.B));
        EXPECT_EQ(NearestPaletteValue(C.Mode, C.Colour.R, C.Colour.G, C.Colour.B), C.Lab);
        // The case is one where RGB would choose otherwise.
        auto Rgb2 = [&](int I) {
            const TPaletteRgb P = PaletteColour(I);
            return std::pow(P.R - C.Colour.R, 2) + std::pow(P.G - C.Colour.G, 2) + std::pow(P.B - C.Colour.B, 2);
        };
        EXPECT_LT(Rgb2(C.Rgb), Rgb2(C.Lab));
    }
    // Every palette colour is its own nearest; 256 colours leave the first sixteen alone, which
    // users change; full colour is the colour itself, rounded.
    for (int I = 0; I < 256; ++I) {
        const TPaletteRgb P = PaletteColour(I);
        if (I < 16)
            EXPECT_EQ(NearestPaletteValue(TColourMode::cm16, P.R, P.G, P.B), I);
        else
            EXPECT_EQ(NearestPaletteValue(TColourMode::cm256, P.R, P.G, P.B), I);
    }
    EXPECT_EQ(NearestPaletteValue(TColourMode::cm256, 205, 0, 0), 160);
    EXPECT_EQ(NearestPaletteValue(TColourMode::cmFull, 12.4f, 200.5f, 255.9f), 0x0CC9FF);
}

// The search that starts at a colour's lightness picks what comparing every palette colour picks,
// ties included, over a lattice of colours and colours between whole levels.
TEST(ColourText, TheNearestPaletteColourIsTheOneAScanOfThePaletteFinds)
{
    std::mt19937 Random(7);
    std::uniform_real_distribution<float> Level(0.0f, 255.0f);
    for (TColourMode Mode : {TColourMode::cm16, TColourMode::cm256}) {
        int Wrong = 0;
        auto Check = [&](float R, float G, float B) {
            if (NearestPaletteValue(Mode, R, G, B) != NearestPaletteValueByScan(Mode, R, G, B) && ++Wrong <= 5)
                ADD_FAILURE() << R << "," << G << "," << B << " in mode " << static_cast<int>(Mode);
        };
        for (int R = 0; R <= 255; R += 5)
            for (int G = 0; G <= 255; G += 5)
                for (int B = 0; B <= 255; B += 5)
                    Check(static_cast<float>(R), static_cast<float>(G), static_cast<float>(B));
        for (int I = 0; I < 256; ++I) {
            const TPaletteRgb P = PaletteColour(I);
            Check(P.R, P.G, P.B);
        }
        for (int I = 0; I < 100000; ++I)
            Check(Level(Random), Level(Random), Level(Random));
        EXPECT_EQ(Wrong, 0);
    }
}

// A picture of two colours in every cell, each cell its own pair, cut in shapes that give a mix
// of glyphs; one cell all light (a space) and one all dark. Its size is not whole cells.
QImage TwoColourCells(TCellSize Cell, int Columns, int Rows)
{
    QImage Picture(Columns * Cell.Width + 3, Rows * Cell.Height + 2, QImage::Format_RGB888);
    for (int Y = 0; Y < Picture.height(); ++Y)
        for (int X = 0; X < Picture.width(); ++X) {
            const int C = X / Cell.Width, R = Y / Cell.Height;
            const QColor Dark(20 + 37 * C % 100, 10 + 29 * R % 120, std::max(0, 90 - 11 * C));
            const QColor Light(230, std::max(128, 250 - 19 * C), 150 + 31 * R % 100);
            bool IsDark = (3 * X + 2 * Y + 7 * C + 5 * R) % 7 < 3 || (X % Cell.Width) < Cell.Width / 3;
            if (C == 1 && R == 0)
                IsDark = false;
            if (C == 2 && R == 1)
                IsDark = true;
            Picture.setPixelColor(X, Y, IsDark ? Dark : Light);
        }
    return Picture;
}

// Each cell's colours, written as escapes, read back as the mean colours of the picture under its
// glyph's ink and under the rest of its cell, as worked out here pixel by pixel from the strip;
// a glyph without ink sets no foreground, and every line ends with no colour in force.
TEST(ColourText, EscapesParseBackToTheMeanColoursUnderTheInkAndTheRest)
{
    TConverter Converter(Dejavu());
    const TCellSize Cell = Converter.Cell();
    const int Columns = 6, Rows = 3;
    const QImage Picture = TwoColourCells(Cell, Columns, Rows);
    QTemporaryDir Dir;
    const QString File = Dir.filePath(QStringLiteral("cells.bmp"));
    ASSERT_TRUE(Picture.save(File, "BMP"));
    const std::unique_ptr<TGraphic> Graphic = LoadFile(File);
    Converter.Load(*Graphic);
    const std::vector<std::string> Lines = Converter.Translate();
    ASSERT_EQ(Lines.size(), static_cast<size_t>(Rows));

    // The means, from the picture and the strip.
    std::vector<std::vector<TMean>> Ink(Rows, std::vector<TMean>(Columns)), Rest = Ink;
    bool SawSpace = false, SawBoth = false;
    for (int R = 0; R < Rows; ++R)
        for (int C = 0; C < Columns; ++C) {
            const int Code = static_cast<unsigned char>(Lines[static_cast<size_t>(R)][static_cast<size_t>(C)]);
            double Sum[2][3] = {};
            int Count[2] = {};
            for (int Y = 0; Y < Cell.Height; ++Y)
                for (int X = 0; X < Cell.Width; ++X) {
                    const int Side = Converter.Strip().Pixel(Code * Cell.Width + X, Y) ? 1 : 0;
                    const QColor P = Picture.pixelColor(C * Cell.Width + X, R * Cell.Height + Y);
                    Sum[Side][0] += P.red();
                    Sum[Side][1] += P.green();
                    Sum[Side][2] += P.blue();
                    ++Count[Side];
                }
            for (int K = 0; K < 3; ++K) {
                Ink[R][C].C[K] = Count[0] > 0 ? Sum[0][K] / Count[0] : 0;
                Rest[R][C].C[K] = Count[1] > 0 ? Sum[1][K] / Count[1] : 0;
            }
            Ink[R][C].Any = Count[0] > 0;
            Rest[R][C].Any = Count[1] > 0;
            SawSpace = SawSpace || Count[0] == 0;
            SawBoth = SawBoth || (Count[0] > 0 && Count[1] > 0);
        }
    EXPECT_TRUE(SawSpace);
    EXPECT_TRUE(SawBoth);

    for (const TColourMode Mode : {TColourMode::cm16, TColourMode::cm256, TColourMode::cmFull})
        for (const bool Background : {false, true}) {
            SCOPED_TRACE(std::to_string(static_cast<int>(Mode)) + (Background ? " with background" : ""));
            const TTextPaint Paint = PaintText(Converter, *Graphic, Converter.MatchCells(), Mode, Background);
            std::string Out;
            for (size_t R = 0; R < Lines.size(); ++R)
                Out += AnsiLine(Lines[R], Paint.Rows[R], Mode) + '\n';
            const TShownText Shown = DecodeAnsi(Out);
            EXPECT_FALSE(Shown.Unknown);
            EXPECT_TRUE(Shown.ResetAtEveryLineEnd);
            ASSERT_EQ(Shown.Lines.size(), Lines.size());
            auto Expect = [&](const TMean& Mean, int Got, bool Set, const char* What) {
                SCOPED_TRACE(What);
                if (!Mean.Any) {
                    EXPECT_FALSE(Set); // nothing shows it: no escape for it
                    return;
                }
                if (Mode == TColourMode::cmFull) {
                    const int Channels[3] = {(Got >> 16) & 0xFF, (Got >> 8) & 0xFF, Got & 0xFF};
                    for (int K = 0; K < 3; ++K)
                        EXPECT_NEAR(Channels[K], Mean.C[K], 0.501) << K;
                } else {
                    EXPECT_EQ(Got, NearestPaletteValue(Mode, static_cast<float>(Mean.C[0]), static_cast<float>(Mean.C[1]),
                                                       static_cast<float>(Mean.C[2])));
                }
            };
            for (int R = 0; R < Rows; ++R) {
                ASSERT_EQ(Shown.Lines[static_cast<size_t>(R)].size(), static_cast<size_t>(Columns));
                for (int C = 0; C < Columns; ++C) {
                    SCOPED_TRACE("cell " + std::to_string(R) + "," + std::to_string(C));
                    const TShownCell& S = Shown.Lines[static_cast<size_t>(R)][static_cast<size_t>(C)];
                    EXPECT_EQ(S.Text, Lines[static_cast<size_t>(R)].substr(static_cast<size_t>(C), 1));
                    Expect(Ink[R][C], S.Fore, S.ForeSet, "ink");
                    if (Background)
                        Expect(Rest[R][C], S.Back, S.BackSet, "rest");
                    else
                        EXPECT_EQ(S.Back, -1);
                }
            }
        }
    // No colour: the text as it is.
    const TTextPaint None = PaintText(Converter, *Graphic, Converter.MatchCells(), TColourMode::cmNone, false);
    EXPECT_EQ(AnsiLine(Lines[0], None.Rows[0], TColourMode::cmNone), Lines[0]);
}

// With backgrounds, every cell sets one: a glyph that inks its whole cell (the full block) takes
// its ink's colour as its background too, so that no gap of its cell shows the background of the
// cell before it.
TEST(ColourText, AGlyphThatInksItsWholeCellTakesItsInkAsBackground)
{
    TConvertOptions Options = Dejavu();
    Options.Symbols = ssBlocks;
    Options.Tone = true;
    Options.Columns = 12;
    TConverter Converter(Options);
    const TCellSize Cell = Converter.Cell();
    // Light cells and black ones in turn, a cell each: the black ones get the full block.
    QImage Picture(12 * Cell.Width, 3 * Cell.Height, QImage::Format_RGB888);
    for (int Y = 0; Y < Picture.height(); ++Y)
        for (int X = 0; X < Picture.width(); ++X)
            Picture.setPixelColor(X, Y, (X / Cell.Width) % 2 == 0 ? QColor(200, 230, 250) : QColor(0, 0, 40));
    QTemporaryDir Dir;
    const QString File = Dir.filePath(QStringLiteral("turns.bmp"));
    ASSERT_TRUE(Picture.save(File, "BMP"));
    const std::unique_ptr<TGraphic> Graphic = LoadFile(File);
    Converter.Load(*Graphic);
    const std::vector<TCellRow> Cells = Converter.MatchCells();
    const TTextPaint Paint = PaintText(Converter, *Graphic, Cells, TColourMode::cmFull, true);
    int Full = 0;
    for (size_t R = 0; R < Cells.size(); ++R)
        for (size_t C = 0; C < Cells[R].size(); ++C) {
            const TCellPaint& P = Paint.Rows[R][C];
            EXPECT_GE(P.Back, 0) << R << "," << C;
            if (Converter.Codes()[Cells[R][C]] == U'\u2588') {
                ++Full;
                EXPECT_EQ(P.Back, P.Fore) << R << "," << C;
            }
        }
    EXPECT_GT(Full, 0);
}

// Upright stripes of four colours, two dark and two light: every cell within a stripe has that
// stripe's colour under its ink and under the rest, however the converter got there.
QImage Stripes(int Width, int Height)
{
    const QColor Colours[4] = {QColor(150, 20, 30), QColor(240, 220, 120), QColor(20, 60, 160), QColor(170, 240, 250)};
    QImage Picture(Width, Height, QImage::Format_RGB888);
    for (int X = 0; X < Width; ++X) {
        const QColor C = Colours[X * 4 / Width];
        for (int Y = 0; Y < Height; ++Y)
            Picture.setPixelColor(X, Y, C);
    }
    return Picture;
}

TEST(ColourText, EveryPathOfTheConverterGivesTheStripesTheirColours)
{
    QTemporaryDir Dir;
    const QString Bmp = Dir.filePath(QStringLiteral("stripes.bmp"));
    const QString Jpeg = Dir.filePath(QStringLiteral("stripes.jpg"));
    ASSERT_TRUE(Stripes(1200, 500).save(Bmp, "BMP"));
    ASSERT_TRUE(Stripes(1200, 500).save(Jpeg, "JPG", 100));
    struct TCase {
        const char* Name;
        QString File;
        int Columns;
        bool Art;
        long long WholePicturePixels;
        double Tolerance; // of each channel; JPEG's are approximate
    };
    const TCase Cases[] = {
        {"own size", Bmp, 0, false, 1LL << 22, 2},
        {"own size, art options", Bmp, 0, true, 1LL << 22, 2},
        {"own size, matched while decoding", Jpeg, 0, false, 1LL << 22, 12},
        {"scaled", Bmp, 40, true, 1LL << 22, 2},
        {"scaled, decoded reduced", Jpeg, 40, true, 1LL << 22, 12},
        {"in bands", Bmp, 80, true, 5000, 2},
        {"own size in bands", Bmp, 0, true, 5000, 2},
    };
    for (const TCase& T : Cases) {
        SCOPED_TRACE(T.Name);
        TConvertOptions Options = Dejavu();
        Options.Columns = T.Columns;
        Options.Tone = Options.AutoThreshold = T.Art;
        Options.WholePicturePixels = T.WholePicturePixels;
        TConverter Converter(Options);
        const std::unique_ptr<TGraphic> Graphic = LoadFile(T.File);
        Converter.Load(*Graphic);
        const std::vector<std::string> Lines = Converter.Translate();
        ASSERT_FALSE(Lines.empty());
        const TTextPaint Paint = PaintText(Converter, *Graphic, Converter.MatchCells(), TColourMode::cmFull, true);
        ASSERT_EQ(Paint.Rows.size(), Lines.size());
        const QImage Source = Stripes(1200, 500);
        int Checked = 0;
        for (size_t R = 0; R < Lines.size(); ++R) {
            ASSERT_EQ(Paint.Rows[R].size(), Lines[R].size());
            const int Count = static_cast<int>(Lines[R].size());
            for (int C = 0; C < Count; ++C) {
                // Only cells well inside a stripe: the box filter blends the edges.
                const int Stripe = C * 4 / Count;
                if ((C - 1) * 4 / Count != Stripe || (C + 2) * 4 / Count != Stripe)
                    continue;
                const QColor Want = Source.pixelColor(Stripe * 300 + 1, 1);
                for (const int Value : {Paint.Rows[R][static_cast<size_t>(C)].Fore, Paint.Rows[R][static_cast<size_t>(C)].Back}) {
                    if (Value < 0)
                        continue;
                    const TPaletteRgb Got = ShownColour(TColourMode::cmFull, Value);
                    const double Near = T.Tolerance;
                    EXPECT_NEAR(Got.R, Want.red(), Near) << R << "," << C;
                    EXPECT_NEAR(Got.G, Want.green(), Near) << R << "," << C;
                    EXPECT_NEAR(Got.B, Want.blue(), Near) << R << "," << C;
                    ++Checked;
                }
            }
        }
        EXPECT_GT(Checked, static_cast<int>(Lines.size()));
    }
}

QColor Shown16Or256(int Value, const QColor& Otherwise)
{
    if (Value < 0)
        return Otherwise;
    const TPaletteRgb P = PaletteColour(Value);
    return QColor(P.R, P.G, P.B);
}

// Colours in a page: each character of the text with its colour and background, white and black
// where the page's own hold.
std::vector<std::vector<std::pair<QColor, QColor>>> PageColours(const QString& Page)
{
    const qsizetype From = Page.indexOf(QStringLiteral("<pre>")) + 5;
    const QString Pre = Page.mid(From, Page.indexOf(QStringLiteral("</pre>")) - From);
    std::vector<std::vector<std::pair<QColor, QColor>>> Out(1);
    QColor Fore(Qt::black), Back(Qt::white);
    static const QRegularExpression Token(QStringLiteral("<span style=\"([^\"]*)\">|</span>|&[a-z]+;|[^<&]"));
    static const QRegularExpression Colour(QStringLiteral("(color|background):(#[0-9a-f]{6})"));
    for (auto It = Token.globalMatch(Pre); It.hasNext();) {
        const QRegularExpressionMatch M = It.next();
        const QString T = M.captured(0);
        if (T.startsWith(QStringLiteral("<span"))) {
            for (auto C = Colour.globalMatch(M.captured(1)); C.hasNext();) {
                const QRegularExpressionMatch K = C.next();
                (K.captured(1) == QStringLiteral("color") ? Fore : Back) = QColor(K.captured(2));
            }
        } else if (T == QStringLiteral("</span>")) {
            Fore = Qt::black;
            Back = Qt::white;
        } else if (T == QStringLiteral("\n")) {
            Out.emplace_back();
        } else {
            Out.back().emplace_back(Fore, Back);
        }
    }
    if (Out.back().empty())
        Out.pop_back();
    return Out;
}

// The converter itself: --color none changes not a byte; a colour run's text, page and PNG show
// the same colours; pictures converted side by side get each its own.
TEST(ColourCli, NoneChangesNothingAndTextPageAndPngCarryTheSameColours)
{
    const TCellSize Cell = TConverter(Dejavu()).Cell();
    QTemporaryDir Dir;
    const QString A = Dir.filePath(QStringLiteral("a.bmp")), B = Dir.filePath(QStringLiteral("b.bmp"));
    ASSERT_TRUE(TwoColourCells(Cell, 9, 4).save(A, "BMP"));
    ASSERT_TRUE(Stripes(300, 120).save(B, "BMP"));
    auto Run = [&](std::vector<QString> Extra, const QString& Picture) {
        std::vector<QByteArray> Arguments{"--font", "DejaVu Sans Mono"};
        for (const QString& E : Extra)
            Arguments.push_back(QFile::encodeName(E));
        Arguments.push_back(QFile::encodeName(Picture));
        const TCliResult R = RunCliRaw(Arguments);
        EXPECT_EQ(R.Status, 0) << R.Err.toStdString();
        return R.Out;
    };
    const QByteArray Plain = Run({}, A);
    EXPECT_EQ(Run({QStringLiteral("--color"), QStringLiteral("none")}, A), Plain);
    EXPECT_FALSE(Plain.contains('\x1b'));
    EXPECT_EQ(Run({QStringLiteral("--columns"), QStringLiteral("20"), QStringLiteral("--color=none")}, B),
              Run({QStringLiteral("--columns"), QStringLiteral("20")}, B));

    const QString Png = Dir.filePath(QStringLiteral("c.png")), Mono = Dir.filePath(QStringLiteral("m.png"));
    const QString Html = Dir.filePath(QStringLiteral("c.html"));
    Run({QStringLiteral("--png"), Mono}, A);
    const QByteArray Coloured = Run({QStringLiteral("--color"), QStringLiteral("256"), QStringLiteral("--background"),
                                     QStringLiteral("--png"), Png, QStringLiteral("--html"), Html}, A);
    const TShownText Shown = DecodeAnsi(Coloured.toStdString());
    EXPECT_FALSE(Shown.Unknown);
    EXPECT_TRUE(Shown.ResetAtEveryLineEnd);
    const QList<QByteArray> PlainLines = Plain.split('\n');
    ASSERT_EQ(Shown.Lines.size(), 4u);
    int Inked = 0, Bare = 0;
    for (size_t R = 0; R < Shown.Lines.size(); ++R) {
        std::string Text;
        for (const TShownCell& S : Shown.Lines[R]) {
            Text += S.Text;
            Inked += S.Fore >= 0 ? 1 : 0;
            Bare += S.Back >= 0 ? 1 : 0;
        }
        EXPECT_EQ(Text, PlainLines[static_cast<qsizetype>(R)].toStdString());
    }
    EXPECT_GT(Inked, 18);
    EXPECT_GT(Bare, 18);

    // The PNG: ink in the cell's colour, the rest in its background.
    const QImage Picture(Png), Ink(Mono);
    ASSERT_EQ(Picture.size(), Ink.size());
    ASSERT_EQ(Picture.size(), QSize(9 * Cell.Width, 4 * Cell.Height));
    for (int Y = 0; Y < Picture.height(); ++Y)
        for (int X = 0; X < Picture.width(); ++X) {
            const TShownCell& S = Shown.Lines[static_cast<size_t>(Y / Cell.Height)][static_cast<size_t>(X / Cell.Width)];
            const bool IsInk = qGray(Ink.pixel(X, Y)) < 128;
            const QColor Want = IsInk ? Shown16Or256(S.Fore, Qt::black) : Shown16Or256(S.Back, Qt::white);
            ASSERT_EQ(Picture.pixelColor(X, Y).name(), Want.name()) << X << "," << Y << (IsInk ? " ink" : " rest");
        }

    // The page: every character in the colours the terminal shows it in (a space's foreground
    // and a full cell's background show nowhere).
    const auto Page = PageColours(QString::fromUtf8(ReadBytes(Html)));
    ASSERT_EQ(Page.size(), Shown.Lines.size());
    for (size_t R = 0; R < Page.size(); ++R) {
        ASSERT_EQ(Page[R].size(), Shown.Lines[R].size());
        for (size_t C = 0; C < Page[R].size(); ++C) {
            const TShownCell& S = Shown.Lines[R][C];
            if (S.Text != " ") {
                EXPECT_EQ(Page[R][C].first.name(), Shown16Or256(S.Fore, Qt::black).name()) << R << "," << C;
            }
            if (S.Back >= 0) {
                EXPECT_EQ(Page[R][C].second.name(), Shown16Or256(S.Back, Qt::white).name()) << R << "," << C;
            }
        }
    }

    // Side by side on several cores, each picture in its own colours.
    const std::vector<QString> Full{QStringLiteral("--columns"), QStringLiteral("30"), QStringLiteral("--color"),
                                    QStringLiteral("full"), QStringLiteral("--background")};
    std::vector<QByteArray> Both{"--font", "DejaVu Sans Mono"};
    for (const QString& F : Full)
        Both.push_back(QFile::encodeName(F));
    Both.push_back(QFile::encodeName(A));
    Both.push_back(QFile::encodeName(B));
    const TCliResult Batch = RunCliRaw(Both);
    EXPECT_EQ(Batch.Status, 0);
    EXPECT_EQ(Batch.Out, Run(Full, A) + "\n" + Run(Full, B));
    EXPECT_TRUE(Batch.Out.contains("\x1b[38;2;"));
}

} // namespace
