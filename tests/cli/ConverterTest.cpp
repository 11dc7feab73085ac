/*
 * Checks the converter both in process and through its command-line program. The in-process tests
 * build a TConverter from TConvertOptions, load a picture with LoadPictureFile, then read lines
 * through Translate's callback. The command-line tests start the program with QProcess or
 * RunCliRaw and check exit status, standard output and standard error. The status checks tell
 * apart a run where one picture failed (1) from a rejected argument (2).
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include "CliProcess.h"
#include "Graphics.h"
#include "support/CorpusSupport.h"
#include "uConverter.h"
#include "uPictureInput.h"

namespace {

QString Sample()
{
    return QStringLiteral(SCRIBLON_SOURCE_DIR "/samples/scriblon.bmp");
}

struct TRun {
    int Status;
    QString Out, Err;
};

TRun RunCli(const QStringList& Arguments)
{
    // RunCli points XDG_CACHE_HOME at TestCacheHome(), so every run started here reads and writes
    // that cache rather than the user's.
    QProcess P;
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    Env.insert(QStringLiteral("XDG_CACHE_HOME"), QFile::decodeName(TestCacheHome()));
    P.setProcessEnvironment(Env);
    P.start(QStringLiteral(SCRIBLON_CLI_PATH), Arguments);
    EXPECT_TRUE(P.waitForFinished(120000));
    return {P.exitCode(), QString::fromLocal8Bit(P.readAllStandardOutput()),
            QString::fromLocal8Bit(P.readAllStandardError())};
}

TEST(Converter, ScalingToColumnsGivesLinesOfThatWidth)
{
    TConvertOptions Options;
    Options.Columns = 40;
    TConverter C(Options);
    LoadPictureFile(C, Sample());
    // Scaling to 40 columns makes the picture exactly 40 cells wide, so every text line must be 40
    // characters.
    EXPECT_EQ(C.Picture().Width(), 40 * C.Cell().Width);
    std::vector<std::string> Lines;
    C.Translate([&](const std::string& L) { Lines.push_back(L); });
    ASSERT_FALSE(Lines.empty());
    for (const std::string& L : Lines)
        EXPECT_EQ(L.size(), 40u);
    // The picture has dark and light parts, so the text is neither all blank nor all one mark.
    std::string All;
    for (const std::string& L : Lines)
        All += L;
    EXPECT_NE(All.find(' '), std::string::npos);
    EXPECT_NE(All.find_first_not_of(' '), std::string::npos);
}

TEST(Converter, InvertSwapsBlankAndInk)
{
    TConvertOptions Options;
    TConverter Plain(Options);
    Options.Invert = true;
    TConverter Inverted(Options);
    QTemporaryDir Dir;
    // The picture is three cells wide and one cell tall, so each converter gives exactly one line
    // of three characters.
    QImage White(Plain.Cell().Width * 3, Plain.Cell().Height, QImage::Format_RGB888);
    White.fill(Qt::white);
    const QString File = Dir.filePath("white.bmp");
    ASSERT_TRUE(White.save(File, "BMP"));
    std::string A, B;
    LoadPictureFile(Plain, File);
    Plain.Translate([&](const std::string& L) { A = L; });
    LoadPictureFile(Inverted, File);
    Inverted.Translate([&](const std::string& L) { B = L; });
    // All white is blank when not inverted, and inverted must have no blank at all.
    EXPECT_EQ(A, "   ");
    EXPECT_EQ(B.size(), 3u);
    EXPECT_EQ(B.find(' '), std::string::npos);
}

TEST(Converter, PbmIsTheRasterWithOneForBlack)
{
    TMonoRaster R;
    R.SetSize(10, 2);
    R.SetPixel(0, 0, false);
    R.SetPixel(9, 1, false);
    // With a width of 10, each row packs into two bytes with the last six bits as padding. The
    // 8-byte header plus two rows gives the 12 bytes compared.
    EXPECT_EQ(PbmBytes(R), QByteArray("P4\n10 2\n\x80\x00\x00\x40", 12));
}

TEST(Converter, CommandLineConvertsTheRestWhenOnePictureFails)
{
    QTemporaryDir Dir;
    const TRun R = RunCli({QStringLiteral("--columns"), QStringLiteral("30"), Sample(),
                           Dir.filePath("missing.bmp"), Dir.filePath("picture.tif"), Sample(),
                           QStringLiteral("--raster-out"), Dir.filePath("r.pbm")});
    // The missing file and the unknown extension each fail, but the run goes on, and status 1
    // reports it.
    EXPECT_EQ(R.Status, 1);
    EXPECT_TRUE(R.Err.contains("No such file or directory")) << R.Err.toStdString();
    EXPECT_TRUE(R.Err.contains("Unknown picture file extension (.tif)")) << R.Err.toStdString();
    const QStringList Blocks = R.Out.split(QStringLiteral("\n\n"));
    ASSERT_EQ(Blocks.size(), 2) << R.Out.toStdString();
    // Both good pictures give the same text, split by a blank line; only the last block keeps the
    // final newline.
    EXPECT_EQ(Blocks[0] + QLatin1Char('\n'), Blocks[1]);
    // Raster files are numbered by each picture's place among the inputs, so the good first and
    // fourth pictures give r-1 and r-4.
    EXPECT_TRUE(QFile::exists(Dir.filePath("r-1.pbm")));
    EXPECT_TRUE(QFile::exists(Dir.filePath("r-4.pbm")));

    const TRun Good = RunCli({QStringLiteral("--size"), QStringLiteral("8"), Sample()});
    EXPECT_EQ(Good.Status, 0);
    EXPECT_TRUE(Good.Err.isEmpty()) << Good.Err.toStdString();
    // A size that is not a number is an argument error, exit status 2.
    EXPECT_EQ(RunCli({QStringLiteral("--size"), QStringLiteral("zero"), Sample()}).Status, 2);
    EXPECT_TRUE(RunCli({QStringLiteral("--list-fonts")}).Out.contains("DejaVu Sans Mono"));
}

// A JPEG at its own size is matched on a second thread while it is decoded; where no thread can
// be had (here: a stack size the address space cannot hold), it is converted all the same.
TEST(Converter, AJpegConvertsWhenNoSecondThreadCanBeHad)
{
    const QByteArray File = QFile::encodeName(CorpusPath(QStringLiteral("jpeg/good/wuffs-harvesters.jpeg")));
    const TCliResult Usual = RunCliRaw({File});
    ASSERT_EQ(Usual.Status, 0) << Usual.Err.toStdString();
    // The run without a second thread must produce byte for byte the same text as the usual run.
    const TCliResult Alone = RunCliRaw({File}, {}, {}, {}, 600, 2048);
    EXPECT_EQ(Alone.Status, 0) << Alone.Err.toStdString();
    EXPECT_EQ(Alone.Out, Usual.Out);
}

} // namespace
