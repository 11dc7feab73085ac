#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>

#include "CliProcess.h"
#include "support/CorpusSupport.h"
#include "uCharMatcher.h"
#include "uConverter.h"
#include "uMonoRaster.h"
#include "uPictureLoader.h"

namespace {

QByteArray Native(const QString& Path)
{
    return QFile::encodeName(Path);
}

struct TShape {
    int Columns = 0; // of the widest line
    int Rows = 0;
};

TShape ShapeOf(const QByteArray& Text)
{
    TShape S;
    for (const QByteArray& Line : Text.split('\n')) {
        if (Line.isEmpty())
            continue;
        ++S.Rows;
        S.Columns = std::max(S.Columns, static_cast<int>(Line.size()));
    }
    return S;
}

QString WritePicture(const QTemporaryDir& Dir, const QString& Name, int Width, int Height)
{
    QImage Image(Width, Height, QImage::Format_RGB888);
    Image.fill(Qt::white);
    for (int Y = 0; Y < Height; ++Y)
        for (int X = 0; X < Width; ++X)
            if ((X / 3 + Y / 2) % 3 == 0)
                Image.setPixel(X, Y, qRgb(20, 20, 20));
    const QString File = Dir.filePath(Name);
    EXPECT_TRUE(Image.save(File, "BMP"));
    return File;
}

// At a terminal the text fits it: at most its columns and its lines less one, as large as fits,
// its size read from the terminal, else from COLUMNS and LINES. A size asked for wins.
TEST(TextSize, TextForATerminalFitsIt)
{
    const QByteArray Sample = Native(SamplePicture());
    struct TCase {
        int Columns, Lines;                   // the terminal's own size
        std::vector<QByteArray> Environment;
        std::vector<QByteArray> Arguments;    // before the picture
        int MostColumns, MostRows;
    };
    const TCase Cases[] = {
        {80, 24, {}, {}, 80, 23},
        {200, 20, {}, {}, 200, 19},   // wide and low: the lines decide
        {30, 60, {}, {}, 30, 59},     // narrow and high: the columns decide
        {0, 0, {"COLUMNS=50", "LINES=12"}, {}, 50, 11},
        {0, 0, {}, {}, 80, 23},       // nothing known: 80 x 24
        {80, 24, {}, {"--columns", "40"}, 40, 1000},
        {80, 24, {}, {"--rows", "5"}, 1000, 5},
        {80, 24, {}, {"--rows", "5", "--columns", "4"}, 4, 5},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(testing::Message() << C.Columns << "x" << C.Lines << " " << (C.Arguments.empty() ? "" : C.Arguments[1].constData()));
        std::vector<QByteArray> Arguments = C.Arguments;
        Arguments.push_back(Sample);
        const TCliResult R = RunCliOnTerminal(Arguments, C.Columns, C.Lines, C.Environment);
        ASSERT_EQ(R.Status, 0) << R.Err.toStdString();
        EXPECT_TRUE(R.Err.isEmpty()) << R.Err.toStdString();
        const TShape S = ShapeOf(R.Out);
        EXPECT_LE(S.Columns, C.MostColumns);
        EXPECT_LE(S.Rows, C.MostRows);
        EXPECT_TRUE(S.Columns == C.MostColumns || S.Rows == C.MostRows) << S.Columns << " x " << S.Rows;
        EXPECT_GT(S.Columns, 0);
    }
}

// The text of a picture at its own size is the window's, at a terminal when asked for, and
// wherever the output is not a terminal.
TEST(TextSize, OwnSizeIsTheWindowsText)
{
    TMonoRaster Picture;
    LoadPicture(Picture, SamplePicture());
    TConvertOptions Options;
    TConverter Converter(Options);
    QByteArray Window;
    TranslatePicture(Picture, Converter.Strip(), Converter.Cell().Width, Converter.Cell().Height,
                     [&](const std::string& L) { Window += QByteArray::fromStdString(L) + '\n'; });
    ASSERT_FALSE(Window.isEmpty());
    const QByteArray Sample = Native(SamplePicture());
    EXPECT_EQ(RunCliRaw({Sample}).Out, Window);
    EXPECT_EQ(RunCliRaw({"--own-size", Sample}).Out, Window);
    EXPECT_EQ(RunCliOnTerminal({"--own-size", Sample}, 20, 5).Out, Window);
    const TCliResult Both = RunCliRaw({"--own-size", "--columns", "20", Sample});
    EXPECT_EQ(Both.Status, 2);
    EXPECT_TRUE(Both.Err.contains(QStringLiteral("--own-size cannot be used with --columns or --rows"))) << Both.Err.toStdString();
}

// Scaled text is art by default (the threshold per picture and every cell by tone); --plain gives
// the window's rule on the scaled picture, and options named still count.
TEST(TextSize, ScaledTextIsArtUnlessPlainIsAsked)
{
    const QByteArray Photo = Native(CorpusPath(QStringLiteral("jpeg/good/wuffs-harvesters.jpeg")));
    const QByteArray Art = RunCliRaw({"--columns", "60", Photo}).Out;
    ASSERT_FALSE(Art.isEmpty());
    EXPECT_EQ(RunCliRaw({"--columns", "60", "--threshold", "auto", "--tone", Photo}).Out, Art);
    EXPECT_EQ(RunCliOnTerminal({"--columns", "60", Photo}, 100, 100).Out, Art);
    const QByteArray Plain = RunCliRaw({"--columns", "60", "--plain", Photo}).Out;
    EXPECT_NE(Plain, Art);
    EXPECT_EQ(ShapeOf(Plain).Rows, ShapeOf(Art).Rows);
    EXPECT_EQ(RunCliRaw({"--columns", "60", "--plain", "--threshold", "auto", "--tone", Photo}).Out, Art);
    // Tone picks every cell by default; the threshold decides the cells it leaves to the exact
    // matcher.
    EXPECT_NE(RunCliRaw({"--columns", "60", "--flatness", "20", "--threshold", "100", Photo}).Out,
              RunCliRaw({"--columns", "60", "--flatness", "20", Photo}).Out);
}

// A picture with pixels never gives an empty text when scaled, however thin it is or however few
// columns or rows are asked for; the note on a picture smaller than a cell is only for the
// picture at its own size.
TEST(TextSize, ScaledTextIsNeverEmpty)
{
    QTemporaryDir Dir;
    const QString Strip = WritePicture(Dir, QStringLiteral("strip.bmp"), 900, 4);
    const QString Tall = WritePicture(Dir, QStringLiteral("tall.bmp"), 4, 900);
    const QString Tiny = WritePicture(Dir, QStringLiteral("tiny.bmp"), 2, 2);
    struct TCase {
        QString File;
        std::vector<QByteArray> Arguments;
        int Columns, Rows; // 0: any
    };
    const TCase Cases[] = {
        {Strip, {"--columns", "40"}, 40, 1},
        {Strip, {"--columns", "1"}, 1, 1},
        {Tall, {"--rows", "1"}, 1, 1},
        {Tall, {"--columns", "1"}, 1, 0},
        {Tiny, {"--columns", "3"}, 3, 0},
        {SamplePicture(), {"--columns", "1"}, 1, 1},
        {SamplePicture(), {"--rows", "1", "--plain"}, 0, 1},
    };
    for (const TCase& C : Cases) {
        std::vector<QByteArray> Arguments = C.Arguments;
        Arguments.push_back(Native(C.File));
        SCOPED_TRACE(C.File.toStdString() + " " + C.Arguments[1].toStdString());
        const TCliResult R = RunCliRaw(Arguments);
        EXPECT_EQ(R.Status, 0);
        EXPECT_TRUE(R.Err.isEmpty()) << R.Err.toStdString();
        const TShape S = ShapeOf(R.Out);
        EXPECT_GE(S.Rows, 1);
        EXPECT_GE(S.Columns, 1);
        if (C.Columns > 0) {
            EXPECT_EQ(S.Columns, C.Columns);
        }
        if (C.Rows > 0) {
            EXPECT_EQ(S.Rows, C.Rows);
        }
    }
    // At its own size the tiny picture has no cell, and says so with its own size.
    const TCliResult Own = RunCliRaw({Native(Tiny)});
    EXPECT_EQ(Own.Status, 0);
    EXPECT_TRUE(Own.Out.isEmpty());
    EXPECT_TRUE(Own.Err.contains(QStringLiteral("the picture (2 x 2 pixels) is smaller than one character cell"))) << Own.Err.toStdString();
}

} // namespace
