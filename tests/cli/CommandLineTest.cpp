#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include "CliProcess.h"
#include "support/CorpusSupport.h"
#include "uArtOutputs.h"
#include "uCliOptions.h"
#include "uConverter.h"

namespace {

QByteArray Native(const QString& Path)
{
    return QFile::encodeName(Path);
}

std::vector<QByteArray> Args(std::initializer_list<QString> List)
{
    std::vector<QByteArray> Out;
    for (const QString& S : List)
        Out.push_back(Native(S));
    return Out;
}

// Wrong command lines exit 2 with one clear line and a pointer to --help, before any picture is
// read (the picture named here does not exist, so reading it would say so instead).
TEST(CommandLine, WrongCommandLinesExitTwoBeforeReadingAnything)
{
    struct TCase {
        std::vector<QByteArray> Arguments;
        const char* Says;
    };
    const TCase Cases[] = {
        {{"--bogus", "missing.bmp"}, "unknown option '--bogus'"},
        {{"-x", "missing.bmp"}, "unknown option '-x'"},
        {{"missing.bmp", "--columns"}, "option '--columns' needs a value (N)"},
        {{"missing.bmp", "-c"}, "option '-c' needs a value (N)"},
        {{"--columns=abc", "missing.bmp"}, "--columns must be a whole number from 1 to 100000, not 'abc'"},
        {{"-c0", "missing.bmp"}, "--columns must be a whole number"},
        {{"--size", "zero", "missing.bmp"}, "--size must be a whole number from 1 to 512"},
        {{"--size", "513", "missing.bmp"}, "--size must be a whole number from 1 to 512, not '513'"},
        {{"--threshold", "bright", "missing.bmp"}, "--threshold must be auto or a whole number"},
        {{"--format", "tif", "missing.bmp"}, "--format must be one of"},
        {{"--bold=yes", "missing.bmp"}, "option '--bold' takes no value"},
        {{"--invert"}, "no picture given"},
        {{"-o", "", "missing.bmp"}, "option '--output' needs a file name, not an empty one"},
        {{"--png=", "missing.bmp"}, "option '--png' needs a file name, not an empty one"},
        {{"--color", "8", "missing.bmp"}, "--color must be one of none 16 256 full, not '8'"},
        {{"--background", "missing.bmp"}, "--background needs --color 16, 256 or full"},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Says);
        const TCliResult R = RunCliRaw(C.Arguments);
        EXPECT_EQ(R.Status, 2);
        EXPECT_TRUE(R.Err.contains(QString::fromUtf8(C.Says))) << R.Err.toStdString();
        EXPECT_TRUE(R.Err.contains(QStringLiteral("--help"))) << R.Err.toStdString();
        EXPECT_FALSE(R.Err.contains(QStringLiteral("No such file"))) << R.Err.toStdString();
        EXPECT_TRUE(R.Out.isEmpty());
    }
}

// --help names every option with its short form and default, and so does the README's table.
TEST(CommandLine, HelpAndReadmeListEveryOptionWithItsDefault)
{
    const TCliResult R = RunCliRaw({"--help"});
    EXPECT_EQ(R.Status, 0);
    const QString Help = QString::fromUtf8(R.Out).simplified();
    const QString Readme = QString::fromUtf8(ReadBytes(QStringLiteral(SCRIBLON_SOURCE_DIR "/README.md")));
    for (const TOptionEntry& S : CliOptionTable()) {
        SCOPED_TRACE(S.Long);
        const QString Long = QStringLiteral("--") + QString::fromLatin1(S.Long);
        EXPECT_TRUE(Help.contains(Long));
        EXPECT_TRUE(Readme.contains(QLatin1Char('`') + Long)) << "README";
        if (S.Short != 0) {
            EXPECT_TRUE(Help.contains(QStringLiteral("-%1, %2").arg(QLatin1Char(S.Short)).arg(Long)));
            EXPECT_TRUE(Readme.contains(QStringLiteral("`-%1`").arg(QLatin1Char(S.Short)))) << "README";
        }
        if (S.Default != nullptr) {
            EXPECT_TRUE(Help.contains(QStringLiteral("(default: %1)").arg(QString::fromUtf8(S.Default)).simplified()));
        }
    }
    EXPECT_EQ(RunCliRaw({"-V"}).Status, 0);
}

// Standard input: "-" takes the picture from there, its format named or told by its first bytes.
TEST(CommandLine, StandardInputGivesTheSameTextAsTheFile)
{
    const TCliResult FromFile = RunCliRaw(Args({SamplePicture()}));
    ASSERT_EQ(FromFile.Status, 0);
    ASSERT_FALSE(FromFile.Out.isEmpty());
    const QByteArray Sample = Native(SamplePicture());
    EXPECT_EQ(RunCliRaw({"--format", "bmp", "-"}, Sample).Out, FromFile.Out);
    EXPECT_EQ(RunCliRaw({"-"}, Sample).Out, FromFile.Out);

    QTemporaryDir Dir;
    WriteBytes(Dir.filePath(QStringLiteral("junk")), QByteArray("not a picture at all"));
    const TCliResult Junk = RunCliRaw({"-"}, Native(Dir.filePath(QStringLiteral("junk"))));
    EXPECT_EQ(Junk.Status, 1);
    EXPECT_TRUE(Junk.Err.contains(QStringLiteral("standard input: cannot tell the picture's format"))) << Junk.Err.toStdString();
    // A format named for data of another kind fails as that format's reader says.
    const TCliResult Wrong = RunCliRaw({"--format", "gif", "-"}, Sample);
    EXPECT_EQ(Wrong.Status, 1);
    EXPECT_TRUE(Wrong.Err.contains(QStringLiteral("standard input: Invalid GIF signature"))) << Wrong.Err.toStdString();
}

// PNG is known by its extension, by --format and by its first bytes on standard input; a
// damaged one fails with libpng's reason.
TEST(CommandLine, PngIsKnownByNameFormatAndFirstBytes)
{
    const QString Png = CorpusPath(QStringLiteral("png/good/pillow-hopper.png"));
    const TCliResult ByName = RunCliRaw(Args({Png}));
    ASSERT_EQ(ByName.Status, 0) << ByName.Err.toStdString();
    EXPECT_GT(ByName.Out.count('\n'), 5);
    EXPECT_EQ(RunCliRaw({"-"}, Native(Png)).Out, ByName.Out);
    EXPECT_EQ(RunCliRaw({"--format", "png", "-"}, Native(Png)).Out, ByName.Out);
    EXPECT_EQ(RunCliRaw({"--format", ".PNG", "-"}, Native(Png)).Out, ByName.Out);

    const TCliResult Cut = RunCliRaw(Args({CorpusPath(QStringLiteral("png/bad/pillow-truncated_image.png"))}));
    EXPECT_EQ(Cut.Status, 1);
    EXPECT_TRUE(Cut.Err.contains(QStringLiteral("pillow-truncated_image.png: PNG image is not valid: the file ends before the picture does")))
        << Cut.Err.toStdString();
    EXPECT_FALSE(Cut.Err.contains(QStringLiteral("libpng"))) << Cut.Err.toStdString();
    // Other extensions stay unknown.
    QTemporaryDir Dir;
    WriteBytes(Dir.filePath(QStringLiteral("picture.tif")), ReadBytes(Png));
    const TCliResult Tif = RunCliRaw(Args({Dir.filePath(QStringLiteral("picture.tif"))}));
    EXPECT_EQ(Tif.Status, 1);
    EXPECT_TRUE(Tif.Err.contains(QStringLiteral("Unknown picture file extension (.tif)"))) << Tif.Err.toStdString();
}

// A name that is not UTF-8 reaches the file system as the bytes it is.
TEST(CommandLine, NamesThatAreNotUtf8AreOpenedByTheirBytes)
{
    QTemporaryDir Dir;
    const QByteArray Name = Native(Dir.path()) + "/pic\xff\xfe.bmp";
    {
        FILE* F = std::fopen(Name.constData(), "wb");
        ASSERT_NE(F, nullptr);
        const QByteArray Data = ReadBytes(SamplePicture());
        std::fwrite(Data.constData(), 1, static_cast<size_t>(Data.size()), F);
        std::fclose(F);
    }
    const TCliResult R = RunCliRaw({Name});
    EXPECT_EQ(R.Status, 0) << R.Err.toStdString();
    EXPECT_EQ(R.Out, RunCliRaw(Args({SamplePicture()})).Out);
    // Messages show such a name readably.
    const TCliResult Missing = RunCliRaw({Native(Dir.path()) + "/gone\xff.bmp"});
    EXPECT_EQ(Missing.Status, 1);
    EXPECT_TRUE(Missing.Err.contains(QStringLiteral("gone\\xff.bmp"))) << Missing.Err.toStdString();
}

// Outputs never destroy inputs, never leave partial files and say why they fail.
TEST(CommandLine, OutputsAreWholeOrAbsentAndNeverAnInput)
{
    QTemporaryDir Dir;
    const QString Copy = Dir.filePath(QStringLiteral("copy.bmp"));
    const QByteArray Picture = ReadBytes(SamplePicture());
    WriteBytes(Copy, Picture);
    ASSERT_TRUE(QFile::link(Copy, Dir.filePath(QStringLiteral("link.txt"))));
    for (const auto& Option : {"--output", "--raster-out", "--png", "--html", "--strip-out"}) {
        for (const QString& Target : {Copy, Dir.filePath(QStringLiteral("link.txt"))}) {
            SCOPED_TRACE(std::string(Option) + " " + Target.toStdString());
            const TCliResult R = RunCliRaw({Option, Native(Target), Native(Copy)});
            EXPECT_EQ(R.Status, 2);
            EXPECT_TRUE(R.Err.contains(QStringLiteral("is one of the input pictures"))) << R.Err.toStdString();
            EXPECT_EQ(ReadBytes(Copy), Picture);
        }
    }

    // A folder that does not exist: the reason is given, and nothing is left anywhere.
    const QString Missing = Dir.filePath(QStringLiteral("no/such/folder/out.txt"));
    const TCliResult NoFolder = RunCliRaw(Args({QStringLiteral("-o"), Missing, Copy}));
    EXPECT_EQ(NoFolder.Status, 1);
    EXPECT_TRUE(NoFolder.Err.contains(QStringLiteral("Unable to write to %1. No such file or directory").arg(Missing)))
        << NoFolder.Err.toStdString();

    // A run whose every picture fails leaves the old text as it was, and no temporary file.
    const QString Out = Dir.filePath(QStringLiteral("out.txt"));
    WriteBytes(Out, "old text\n");
    const TCliResult Failed = RunCliRaw(Args({QStringLiteral("-o"), Out, Dir.filePath(QStringLiteral("missing.bmp"))}));
    EXPECT_EQ(Failed.Status, 1);
    EXPECT_EQ(ReadBytes(Out), QByteArray("old text\n"));
    // A good run replaces it whole, through a link it keeps the link, and leaves nothing else.
    ASSERT_TRUE(QFile::link(Out, Dir.filePath(QStringLiteral("out-link.txt"))));
    const TCliResult Good = RunCliRaw(Args({QStringLiteral("-o"), Dir.filePath(QStringLiteral("out-link.txt")), Copy}));
    EXPECT_EQ(Good.Status, 0) << Good.Err.toStdString();
    EXPECT_TRUE(Good.Out.isEmpty());
    EXPECT_EQ(ReadBytes(Out), RunCliRaw(Args({Copy})).Out);
    EXPECT_TRUE(QFileInfo(Dir.filePath(QStringLiteral("out-link.txt"))).isSymLink());
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 4)
        << QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).join(' ').toStdString();
}

// An output or an input that cannot be used says what is wrong with it, in the program's words.
TEST(CommandLine, WhatCannotBeUsedSaysWhy)
{
    QTemporaryDir Dir;
    const QByteArray Empty = Native(Dir.filePath(QStringLiteral("empty")));
    WriteBytes(QFile::decodeName(Empty), {});
    struct TCase {
        std::vector<QByteArray> Arguments;
        QString Says;
    };
    const TCase Cases[] = {
        {{"-o", Native(Dir.path() + QStringLiteral("/.")), Native(SamplePicture())},
         QStringLiteral("Unable to write to %1. Is a directory\n").arg(Dir.path())},
        {{"-o", "/proc/version", Native(SamplePicture())},
         QStringLiteral("Unable to write to /proc/version. Its folder takes no new files\n")},
        {{"-"}, QStringLiteral("standard input: it is empty: there is no picture to read\n")},
        {{"--format", "bmp", "-"}, QStringLiteral("standard input: it is empty: there is no picture to read\n")},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Says.toStdString());
        const TCliResult R = RunCliRaw(C.Arguments, Empty);
        EXPECT_EQ(R.Status, 1);
        EXPECT_EQ(R.Err, QStringLiteral("scriblon-cli: ") + C.Says);
    }
}

// What cannot be a picture file fails at once with the usual form, also a pipe that would block.
TEST(CommandLine, NonRegularInputsFailAtOnce)
{
    QTemporaryDir Dir;
    const QString Fifo = Dir.filePath(QStringLiteral("f.bmp"));
    ASSERT_EQ(::mkfifo(Native(Fifo).constData(), 0600), 0);
    ASSERT_TRUE(QDir(Dir.path()).mkdir(QStringLiteral("d.bmp")));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), Dir.filePath(QStringLiteral("zero.bmp"))));
    struct TCase {
        QString Path;
        QString Reason;
    };
    const TCase Cases[] = {
        {Fifo, QStringLiteral("Not a regular file")},
        {Dir.filePath(QStringLiteral("d.bmp")), QStringLiteral("Is a directory")},
        {Dir.filePath(QStringLiteral("zero.bmp")), QStringLiteral("Not a regular file")},
        {Dir.filePath(QStringLiteral("gone.bmp")), QStringLiteral("No such file or directory")},
    };
    for (const TCase& C : Cases) {
        const TCliResult R = RunCliRaw(Args({C.Path}));
        EXPECT_EQ(R.Status, 1);
        EXPECT_TRUE(R.Err.contains(QStringLiteral("Cannot open file \"%1\". %2").arg(C.Path, C.Reason))) << R.Err.toStdString();
    }
}

// A picture that is damaged but can be drawn converts, and the decoder's warning is said in one
// line; a folder is said to be a folder, whatever its name.
TEST(CommandLine, DamagedPicturesAndFoldersAreNamedAsSuch)
{
    QTemporaryDir Dir;
    const QByteArray Jpeg = ReadBytes(CorpusPath(QStringLiteral("jpeg/good/wuffs-harvesters.jpeg")));
    // Where the first scan begins: after the header's segments, each with its length.
    qsizetype Scan = 2;
    while (Scan + 4 <= Jpeg.size() && static_cast<unsigned char>(Jpeg[Scan + 1]) != 0xDA)
        Scan += 2 + ((static_cast<unsigned char>(Jpeg[Scan + 2]) << 8) | static_cast<unsigned char>(Jpeg[Scan + 3]));
    ASSERT_LT(Scan + 4, Jpeg.size());
    struct TCase {
        const char* Name;
        QByteArray Bytes;
        const char* Says;
    };
    const TCase Cases[] = {
        {"cut.jpg", Jpeg.left(Jpeg.size() / 2), "Premature end of JPEG file"},
        {"extra.jpg", Jpeg.left(Scan) + "junk" + Jpeg.mid(Scan), "Corrupt JPEG data: 4 extraneous bytes before marker 0xda"},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        const QString File = Dir.filePath(QString::fromLatin1(C.Name));
        WriteBytes(File, C.Bytes);
        for (const char* Columns : {"0", "40"}) {
            std::vector<QByteArray> Arguments{Native(File)};
            if (QByteArray(Columns) != "0")
                Arguments.insert(Arguments.begin(), {"--columns", Columns});
            const TCliResult R = RunCliRaw(Arguments);
            EXPECT_EQ(R.Status, 0);
            EXPECT_FALSE(R.Out.isEmpty());
            EXPECT_EQ(R.Err.count(QLatin1Char('\n')), 1) << R.Err.toStdString();
            EXPECT_TRUE(R.Err.startsWith(QStringLiteral("scriblon-cli: %1: JPEG warning #").arg(File))) << R.Err.toStdString();
            EXPECT_TRUE(R.Err.contains(QString::fromLatin1(C.Says))) << R.Err.toStdString();
        }
    }
    EXPECT_TRUE(RunCliRaw({Native(CorpusPath(QStringLiteral("jpeg/good/wuffs-harvesters.jpeg")))}).Err.isEmpty());

    for (const QString& Name : {QStringLiteral("folder"), QStringLiteral("folder.d"), QStringLiteral("folder.jpg")}) {
        const QString Folder = Dir.filePath(Name);
        ASSERT_TRUE(QDir(Dir.path()).mkdir(Name));
        const TCliResult R = RunCliRaw(Args({Folder}));
        EXPECT_EQ(R.Status, 1);
        EXPECT_TRUE(R.Err.contains(QStringLiteral("Cannot open file \"%1\". Is a directory").arg(Folder))) << R.Err.toStdString();
    }
}

// Several pictures in one call are converted side by side, yet the texts and the messages come
// in the order the pictures were given, each as when it is converted alone.
TEST(CommandLine, BatchesKeepTheOrderOfThePictures)
{
    QTemporaryDir Dir;
    const QByteArray Jpeg = ReadBytes(CorpusPath(QStringLiteral("jpeg/good/wuffs-harvesters.jpeg")));
    WriteBytes(Dir.filePath(QStringLiteral("cut.jpg")), Jpeg.left(Jpeg.size() / 3));
    const QStringList Pictures{CorpusPath(QStringLiteral("jpeg/good/wuffs-harvesters.jpeg")), SamplePicture(),
                               Dir.filePath(QStringLiteral("cut.jpg")), Dir.filePath(QStringLiteral("missing.jpg")),
                               CorpusPath(QStringLiteral("gif/good/giflib-x-trans.gif")),
                               CorpusPath(QStringLiteral("jpeg/good/pillow-hopper_gray.jpg")),
                               CorpusPath(QStringLiteral("bmp/good/bmpsuite-g-pal8rle.bmp"))};
    for (const std::vector<QByteArray>& Options : {std::vector<QByteArray>{}, std::vector<QByteArray>{"--columns", "50"}}) {
        SCOPED_TRACE(Options.empty() ? "own size" : "50 columns");
        QByteArray Text;
        QString Messages;
        std::vector<QByteArray> All = Options;
        for (const QString& Picture : Pictures) {
            std::vector<QByteArray> One = Options;
            One.push_back(Native(Picture));
            All.push_back(Native(Picture));
            const TCliResult Alone = RunCliRaw(One);
            if (!Alone.Out.isEmpty())
                Text += (Text.isEmpty() ? "" : "\n") + Alone.Out;
            Messages += Alone.Err;
        }
        const TCliResult Batch = RunCliRaw(All);
        EXPECT_EQ(Batch.Status, 1);
        EXPECT_EQ(Batch.Out, Text);
        EXPECT_EQ(Batch.Err, Messages);
        EXPECT_EQ(Batch.Err.count(QLatin1Char('\n')), 2) << Batch.Err.toStdString();
    }
}

// A picture smaller than a cell gives no text and exit 0, and says so in one line.
TEST(CommandLine, NoCellIsSaidOnStandardError)
{
    QTemporaryDir Dir;
    QImage Tiny(3, 3, QImage::Format_RGB888);
    Tiny.fill(Qt::black);
    const QString File = Dir.filePath(QStringLiteral("tiny.bmp"));
    ASSERT_TRUE(Tiny.save(File, "BMP"));
    const TCliResult R = RunCliRaw(Args({File}));
    EXPECT_EQ(R.Status, 0);
    EXPECT_TRUE(R.Out.isEmpty());
    EXPECT_EQ(R.Err.count(QLatin1Char('\n')), 1) << R.Err.toStdString();
    EXPECT_TRUE(R.Err.contains(QStringLiteral("tiny.bmp: no text: the picture (3 x 3 pixels) is smaller than one character cell")))
        << R.Err.toStdString();

    // Scaled to a width, a picture with pixels always has a cell: a 62-byte header of a one-bit
    // bitmap 16 M pixels wide and 16 high, at 80 columns less than a pixel high, gives one row.
    QByteArray Wide("BM");
    for (std::uint32_t V : {62u, 0u, 62u, 40u, 16777216u, 16u, 0x00010001u, 0u, 0u, 0u, 0u, 2u, 0u, 0u, 0x00FFFFFFu})
        Wide.append(reinterpret_cast<const char*>(&V), 4);
    const QString WideFile = Dir.filePath(QStringLiteral("wide.bmp"));
    WriteBytes(WideFile, Wide);
    const TCliResult Scaled = RunCliRaw(Args({QStringLiteral("--columns"), QStringLiteral("80"), WideFile}));
    EXPECT_FALSE(Scaled.Err.contains(QStringLiteral("no text"))) << Scaled.Err.toStdString();
    EXPECT_EQ(Scaled.Out.count('\n'), 1) << Scaled.Out.toStdString();
}

// What libpng says when it cannot write a picture reaches the user only as the reason in the
// converter's one line: a text raster wider than libpng's million-pixel limit.
TEST(CommandLine, PngWriterTroubleIsSaidInOneLine)
{
    QTemporaryDir Dir;
    const std::uint32_t Width = 600000, Height = 4, RowBytes = Width / 8;
    QByteArray Wide("BM");
    for (std::uint32_t V : {62u + RowBytes * Height, 0u, 62u, 40u, Width, Height, 0x00010001u, 0u, RowBytes * Height, 0u, 0u,
                            2u, 0u, 0u, 0x00FFFFFFu})
        Wide.append(reinterpret_cast<const char*>(&V), 4);
    Wide.append(QByteArray(static_cast<qsizetype>(RowBytes * Height), '\xff'));
    const QString WideFile = Dir.filePath(QStringLiteral("wide.bmp"));
    WriteBytes(WideFile, Wide);
    const QString Png = Dir.filePath(QStringLiteral("art.png"));
    const TCliResult R = RunCliRaw(Args({QStringLiteral("--size"), QStringLiteral("20"), QStringLiteral("--columns"),
                                         QStringLiteral("100000"), QStringLiteral("--png"), Png, QStringLiteral("-o"),
                                         Dir.filePath(QStringLiteral("art.txt")), WideFile}));
    EXPECT_EQ(R.Status, 1);
    EXPECT_EQ(R.Err.count(QLatin1Char('\n')), 1) << R.Err.toStdString();
    EXPECT_TRUE(R.Err.contains(QStringLiteral("wide.bmp: Cannot encode the PNG picture: ")) && R.Err.contains(QStringLiteral("limit")))
        << R.Err.toStdString();
    EXPECT_FALSE(R.Err.contains(QStringLiteral("libpng"))) << R.Err.toStdString();
    EXPECT_FALSE(QFile::exists(Png));
}

// The PNG is the text drawn with the strip's own cells; the page carries its font and the text.
TEST(CommandLine, PngAndHtmlShowTheText)
{
    QTemporaryDir Dir;
    const QString Png = Dir.filePath(QStringLiteral("art.png"));
    const QString Html = Dir.filePath(QStringLiteral("art.html"));
    const TCliResult R = RunCliRaw(Args({QStringLiteral("-c"), QStringLiteral("30"), QStringLiteral("--png"), Png,
                                         QStringLiteral("--html"), Html, SamplePicture()}));
    ASSERT_EQ(R.Status, 0) << R.Err.toStdString();
    const QList<QByteArray> Lines = R.Out.split('\n');
    ASSERT_GT(Lines.size(), 2);

    TConvertOptions Options;
    TConverter Converter(Options);
    const TCellSize Cell = Converter.Cell();
    const QImage Image(Png);
    ASSERT_FALSE(Image.isNull());
    ASSERT_EQ(Image.width(), 30 * Cell.Width);
    ASSERT_EQ(Image.height(), (Lines.size() - 1) * Cell.Height);
    for (int Row = 0; Row + 1 < Lines.size(); ++Row)
        for (int Column = 0; Column < 30; ++Column) {
            const int Code = static_cast<unsigned char>(Lines[Row][Column]);
            for (int Y = 0; Y < Cell.Height; ++Y)
                for (int X = 0; X < Cell.Width; ++X)
                    ASSERT_EQ(qGray(Image.pixel(Column * Cell.Width + X, Row * Cell.Height + Y)) > 127,
                              Converter.Strip().Pixel(Code * Cell.Width + X, Y))
                        << Row << "," << Column;
        }

    const QString Page = QString::fromUtf8(ReadBytes(Html));
    EXPECT_TRUE(Page.contains(QStringLiteral("@font-face")));
    EXPECT_TRUE(Page.contains(QStringLiteral("base64,")));
    EXPECT_TRUE(Page.contains(QStringLiteral("font-size: 11px")));
    const qsizetype Begin = Page.indexOf(QStringLiteral("<pre>")) + 5;
    const qsizetype End = Page.indexOf(QStringLiteral("</pre>"));
    QString Text = Page.mid(Begin, End - Begin);
    Text.replace(QStringLiteral("&lt;"), QStringLiteral("<")).replace(QStringLiteral("&gt;"), QStringLiteral(">"))
        .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    EXPECT_EQ(Text.toUtf8(), R.Out);
}

} // namespace
