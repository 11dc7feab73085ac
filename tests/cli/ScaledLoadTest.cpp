/*
 * Checks that the converter loads and converts pictures the same way whatever the width, bands or
 * statistics pass. Convert and LoadError each run LoadPictureFile on a TConverter built from
 * TConvertOptions, then read either the translated lines or the exception text. Each test compares
 * several converters fed the same file. In the band test each converter copies the options changed
 * for the ones before it, so a later converter has every earlier setting.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "SysUtils.h"
#include "support/CorpusSupport.h"
#include "uConverter.h"
#include "uPictureInput.h"

namespace {

// Loads File into Converter and collects the lines that the callback form of Translate hands over,
// in the order they come.
std::vector<std::string> Convert(TConverter& Converter, const QString& File)
{
    LoadPictureFile(Converter, File);
    std::vector<std::string> Lines;
    Converter.Translate([&](const std::string& L) { Lines.push_back(L); });
    return Lines;
}

// True when any line has a character other than a blank, so an all-space picture counts as having
// no ink.
bool HasInk(const std::vector<std::string>& Lines)
{
    for (const std::string& L : Lines)
        if (L.find_first_not_of(' ') != std::string::npos)
            return true;
    return false;
}

// Shrinking a picture well below its width (to a fifth or less of its area) must keep its ink.
TEST(ScaledLoad, StrongReductionsKeepThePicture)
{
    struct TCase {
        QString File;
        int Columns;
    };
    // Widths chosen far below each picture's own width, down to 5 columns for the GIF.
    const TCase Cases[] = {
        {QStringLiteral(SCRIBLON_SOURCE_DIR "/samples/scriblon.bmp"), 20},
        {CorpusPath(QStringLiteral("jpeg/good/wuffs-harvesters.jpeg")), 80},
        {CorpusPath(QStringLiteral("gif/good/wuffs-hat.gif")), 5},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.File.toStdString());
        TConvertOptions Options;
        Options.Columns = C.Columns;
        TConverter Converter(Options);
        const std::vector<std::string> Lines = Convert(Converter, C.File);
        ASSERT_FALSE(Lines.empty());
        // The first line's length must equal the asked column count exactly.
        EXPECT_EQ(Lines[0].size(), static_cast<size_t>(C.Columns));
        EXPECT_TRUE(HasInk(Lines));
    }
}

// Empty string on success, otherwise the Exception's message; an error that is not an Exception is
// not caught here.
std::string LoadError(TConverter& Converter, const QString& File)
{
    try {
        LoadPictureFile(Converter, File);
        return {};
    } catch (const Exception& E) {
        return E.Message();
    }
}

// A picture that fails at its own size fails with the same text at any width.
TEST(ScaledLoad, FailuresAreTheSameAtEveryWidth)
{
    QTemporaryDir Dir;
    const QString Empty = Dir.filePath(QStringLiteral("empty.jpg"));
    {
        QFile F(Empty);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    }
    // A zero-byte JPEG, a path that does not exist, and every corpus file in the bad folders of
    // three formats.
    QStringList Files{Empty, Dir.filePath(QStringLiteral("missing.gif"))};
    for (const QString& Kind : {QStringLiteral("jpeg"), QStringLiteral("gif"), QStringLiteral("bmp")})
        for (const QString& Relative : CorpusFiles(Kind, QStringLiteral("bad")))
            Files << CorpusPath(Relative);
    // Index 0 is the 0-column converter, whose message is the one every other width must repeat.
    std::vector<std::unique_ptr<TConverter>> Converters;
    for (int Columns : {0, 1, 10, 300}) {
        TConvertOptions Options;
        Options.Columns = Columns;
        Converters.push_back(std::make_unique<TConverter>(Options));
    }
    int Failing = 0;
    for (const QString& File : Files) {
        SCOPED_TRACE(File.toStdString());
        const std::string Own = LoadError(*Converters[0], File);
        Failing += Own.empty() ? 0 : 1;
        for (size_t I = 1; I < Converters.size(); ++I)
            EXPECT_EQ(LoadError(*Converters[I], File), Own) << Converters[I]->Options().Columns << " columns";
    }
    // Index 2 is the 10-column converter.
    EXPECT_EQ(LoadError(*Converters[2], Empty), "JPEG error #42");
    // Makes sure the bad corpus really fails, so the equality checks above are not passing on
    // empty strings alone.
    EXPECT_GT(Failing, 10);
}

// A large picture is scaled and matched in bands, never whole; forced here on small pictures,
// bands give the very text of the whole picture, for every kind of file and option. Statistics
// from a smaller first pass move only a few characters (the share is printed).
TEST(ScaledLoad, BandsGiveTheTextOfTheWholePicture)
{
    const QStringList Files{QStringLiteral(SCRIBLON_SOURCE_DIR "/samples/scriblon.bmp"),
                            CorpusPath(QStringLiteral("jpeg/good/wuffs-harvesters.jpeg")),
                            CorpusPath(QStringLiteral("gif/good/giflib-x-trans.gif")),
                            CorpusPath(QStringLiteral("ico/good/pillow-python.ico")),
                            CorpusPath(QStringLiteral("bmp/good/bmpsuite-g-pal8rle.bmp")),
                            CorpusPath(QStringLiteral("bmp/good/bmpsuite-q-rgba32-61754.bmp"))};
    struct TCase {
        int Columns;
        int Threshold;
        bool Auto, Tone, Invert;
    };
    const TCase Cases[] = {
        {0, -1, true, true, false}, {1, -1, false, false, false}, {37, -1, true, true, false},
        {160, 100, false, true, true}, {160, -1, false, false, false},
    };
    long long Cells = 0, Moved = 0;
    for (const QString& File : Files) {
        for (const TCase& C : Cases) {
            SCOPED_TRACE(testing::Message() << File.toStdString() << " at " << C.Columns << " columns");
            TConvertOptions Options;
            Options.Columns = C.Columns;
            Options.Threshold = C.Threshold;
            Options.AutoThreshold = C.Auto;
            Options.Tone = C.Tone;
            Options.Invert = C.Invert;
            // Whole keeps the default options; each following converter adds one more change on
            // top of the ones before it.
            TConverter Whole(Options);
            Options.WholePicturePixels = 0;
            TConverter Bands(Options);
            Options.HeldTonePixels = 0; // read twice
            TConverter Twice(Options);
            Options.StatisticsPixels = 20000;
            TConverter Rough(Options);
            const std::vector<std::string> Expected = Convert(Whole, File);
            EXPECT_EQ(Convert(Bands, File), Expected);
            EXPECT_EQ(Convert(Twice, File), Expected);
            // The one-bit pictures of bands and whole must agree on every pixel, not just nearly.
            EXPECT_EQ(Agreement(Bands.Picture(), Whole.Picture()), 1.0);
            const std::vector<std::string> Approximate = Convert(Rough, File);
            ASSERT_EQ(Approximate.size(), Expected.size());
            for (size_t R = 0; R < Expected.size(); ++R)
                for (size_t I = 0; I < Expected[R].size(); ++I) {
                    ++Cells;
                    Moved += Approximate[R][I] != Expected[R][I] ? 1 : 0;
                }
        }
    }
    // Dividing by at least 1 keeps the share finite if no cells were counted.
    const double Share = static_cast<double>(Moved) / static_cast<double>(std::max(1LL, Cells));
    std::printf("statistics from a first pass of 20000 pixels: %.2f %% of %lld characters differ\n", 100 * Share, Cells);
    EXPECT_LT(Share, 0.10);
}

} // namespace
