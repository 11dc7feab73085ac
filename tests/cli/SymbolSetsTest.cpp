#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QString>
#include <QTemporaryDir>

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <memory>
#include <set>

#include "CliProcess.h"
#include "Graphics.h"
#include "GraphicsGui.h"
#include "uArtOutputs.h"
#include "uConverter.h"
#include "uGuiModule.h"
#include "uFontFace.h"
#include "uPictureInput.h"
#include "uSymbolSets.h"
#include "support/CorpusSupport.h"

namespace {

struct TSetRange {
    const char* Name;
    unsigned Set;
    char32_t First, Last;
};
const TSetRange SetRanges[] = {
    {"blocks", ssBlocks, 0x2580, 0x259F},
    {"box", ssBox, 0x2500, 0x257F},
    {"braille", ssBraille, 0x2800, 0x28FF},
    {"geometric", ssGeometric, 0x25A0, 0x25FF},
};

// The characters of UTF-8 text; false when it is not valid UTF-8 (overlong forms, surrogates and
// stray continuation bytes included).
bool DecodeUtf8(const std::string& Text, std::u32string& Out)
{
    Out.clear();
    for (size_t I = 0; I < Text.size();) {
        const auto B = static_cast<unsigned char>(Text[I]);
        const int Length = B < 0x80 ? 1 : (B >> 5) == 6 ? 2 : (B >> 4) == 14 ? 3 : (B >> 3) == 30 ? 4 : 0;
        if (Length == 0 || I + Length > Text.size())
            return false;
        char32_t C = Length == 1 ? B : B & (0x7F >> Length);
        for (int K = 1; K < Length; ++K) {
            const auto Next = static_cast<unsigned char>(Text[I + K]);
            if ((Next & 0xC0) != 0x80)
                return false;
            C = (C << 6) | (Next & 0x3F);
        }
        static const char32_t Least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (C < Least[Length] || C > 0x10FFFF || (C >= 0xD800 && C <= 0xDFFF))
            return false;
        Out.push_back(C);
        I += static_cast<size_t>(Length);
    }
    return true;
}

// What the face file really holds, read by fontconfig apart from the converter's own check.
class TFaceCharset {
public:
    explicit TFaceCharset(const QByteArray& File)
    {
        int Count = 0;
        FPattern = FcFreeTypeQuery(reinterpret_cast<const FcChar8*>(File.constData()), 0, nullptr, &Count);
        if (FPattern != nullptr)
            FcPatternGetCharSet(FPattern, FC_CHARSET, 0, &FSet);
    }
    ~TFaceCharset()
    {
        if (FPattern != nullptr)
            FcPatternDestroy(FPattern);
    }
    bool Valid() const { return FSet != nullptr; }
    bool Has(char32_t C) const { return FSet != nullptr && FcCharSetHasChar(FSet, C) != 0; }

private:
    FcPattern* FPattern = nullptr;
    FcCharSet* FSet = nullptr;
};

// A picture with every shade and sharp edges of every direction: a ramp, a disc, diagonals and
// fine stripes; written as a bitmap into Dir.
QString TestPicture(const QTemporaryDir& Dir)
{
    QImage Image(480, 300, QImage::Format_RGB32);
    for (int Y = 0; Y < Image.height(); ++Y)
        for (int X = 0; X < Image.width(); ++X) {
            int V = X * 255 / (Image.width() - 1);
            if ((X - 330) * (X - 330) + (Y - 150) * (Y - 150) < 90 * 90)
                V = 255 - V;
            if (Y > 220)
                V = ((X + Y) / 6) % 2 != 0 ? 0 : 255;
            if (X < 90 && Y < 200)
                V = (X / 3 + Y / 5) % 2 != 0 ? 30 : 230;
            Image.setPixel(X, Y, qRgb(V, V, V));
        }
    const QString File = Dir.filePath(QStringLiteral("shades.bmp"));
    EXPECT_TRUE(Image.save(File, "BMP"));
    return File;
}

TConvertOptions OptionsFor(const QString& Family, unsigned Sets, int Columns = 70)
{
    TConvertOptions O;
    O.FontName = Family;
    O.CharacterHeight = 11;
    O.Symbols = Sets;
    O.Columns = Columns;
    O.AutoThreshold = true;
    O.Tone = true;
    return O;
}

unsigned Hex(char32_t C)
{
    return static_cast<unsigned>(C);
}

bool InSet(char32_t C, unsigned Sets)
{
    if (C == U' ')
        return true; // the blank of every set
    if ((Sets & ssAscii) != 0 && C >= 32 && C <= 122 && C != '"' && C != '\'')
        return true;
    if ((Sets & ssLatin) != 0)
        for (int Code = 32; Code <= 255; ++Code)
            if (CharsetToUnicode(RUSSIAN_CHARSET, static_cast<unsigned char>(Code)) == C)
                return true;
    for (const TSetRange& R : SetRanges)
        if ((Sets & R.Set) != 0 && C >= R.First && C <= R.Last)
            return true;
    return false;
}

// ---------------------------------------------------------------------------------------------

// The plan takes exactly what the face has: a face without the block elements gets none of them,
// the window's candidates stay as they are, and every candidate is a cell with its character.
TEST(SymbolSets, ThePlanTakesOnlyWhatTheFaceHas)
{
    auto WithoutBlocks = [](const std::u16string& Wanted) {
        std::u16string Has;
        for (const char16_t C : Wanted)
            if (C < 0x2580 || C > 0x259F)
                Has.push_back(C);
        return Has;
    };
    const TSymbolPlan Ascii = PlanSymbols(ssAscii, RUSSIAN_CHARSET, WithoutBlocks);
    EXPECT_EQ(Ascii.Candidates, WindowCandidates());
    EXPECT_TRUE(Ascii.Extra.empty());
    ASSERT_EQ(Ascii.Codes.size(), 255u);
    for (int Code = 0; Code < 128; ++Code)
        EXPECT_EQ(Ascii.Codes[static_cast<size_t>(Code)], static_cast<char32_t>(Code));

    for (const unsigned Sets : {unsigned(ssBlocks), unsigned(ssBlocks | ssBox), unsigned(ssAll)}) {
        const TSymbolPlan Plan = PlanSymbols(Sets, RUSSIAN_CHARSET, WithoutBlocks);
        EXPECT_TRUE(std::is_sorted(Plan.Candidates.begin(), Plan.Candidates.end()));
        EXPECT_EQ(std::set<int>(Plan.Candidates.begin(), Plan.Candidates.end()).size(), Plan.Candidates.size());
        EXPECT_EQ(Plan.Codes.size(), 255 + Plan.Extra.size());
        std::set<char32_t> Chosen;
        for (const int Cell : Plan.Candidates) {
            ASSERT_LT(static_cast<size_t>(Cell), Plan.Codes.size());
            const char32_t C = Plan.Codes[static_cast<size_t>(Cell)];
            EXPECT_FALSE(C >= 0x2580 && C <= 0x259F) << std::hex << Hex(C);
            EXPECT_TRUE(Chosen.insert(C).second) << "twice: " << std::hex << Hex(C);
            EXPECT_TRUE(InSet(C, Sets)) << std::hex << Hex(C);
        }
        // The blank is always there, and it is the first candidate.
        ASSERT_FALSE(Plan.Candidates.empty());
        EXPECT_EQ(Plan.Candidates.front(), 32);
        if (Sets == ssBlocks) {
            EXPECT_EQ(Plan.Candidates.size(), 1u);
        }
    }
    // The code page's characters keep their own cells; its last code has a cell after them.
    const TSymbolPlan Latin = PlanSymbols(ssLatin, RUSSIAN_CHARSET, [](const std::u16string& W) { return W; });
    EXPECT_EQ(Latin.Candidates.front(), 32);
    EXPECT_EQ(Latin.Extra, std::u16string(1, CharsetToUnicode(RUSSIAN_CHARSET, 255)));
    EXPECT_EQ(Latin.Candidates.back(), 255);
    for (const int Cell : Latin.Candidates)
        EXPECT_NE(Latin.Codes[static_cast<size_t>(Cell)], 0x7Fu);
}

TEST(SymbolSets, NamesParseAndListInOneOrder)
{
    struct TCase { const char* Text; bool Ok; unsigned Sets; };
    for (const TCase& C : {TCase{"ascii", true, ssAscii}, TCase{"Blocks,box", true, ssBlocks | ssBox},
                           TCase{"all", true, ssAll}, TCase{"braille, geometric", true, ssBraille | ssGeometric},
                           TCase{"", false, 0}, TCase{"blocks,", false, 0}, TCase{"block", false, 0},
                           TCase{"ascii,unicode", false, 0}}) {
        unsigned Sets = 0;
        EXPECT_EQ(ParseSymbolSets(C.Text, Sets), C.Ok) << C.Text;
        if (C.Ok) {
            EXPECT_EQ(Sets, C.Sets) << C.Text;
        }
    }
    EXPECT_EQ(SymbolSetsText(ssBox | ssAscii), QByteArray("ascii,box"));
    EXPECT_EQ(SymbolSetsText(ssAll), QByteArray("ascii,latin,blocks,box,braille,geometric"));
}

// Every installed fixed-pitch face and every set: the text is valid UTF-8, and each of its
// characters belongs to the sets asked for and is one the face file itself has (fontconfig's
// reading of it), never one drawn from another face or as the missing-glyph box. A face without
// a set's glyphs gives none of its characters.
TEST(SymbolSets, EveryInstalledFaceGivesOnlyItsOwnGlyphs)
{
    QTemporaryDir Dir;
    const QString Picture = TestPicture(Dir);
    int FacesWithoutBlocks = 0, Walked = 0;
    for (const QString& Family : FixedPitchFamilies()) {
        SCOPED_TRACE(Family.toStdString());
        const TFontFace Face = FontFaceOf(OptionsFor(Family, ssAscii));
        const TFaceCharset Charset(Face.File);
        if (Face.File.isEmpty() || !Charset.Valid() || Face.Family.compare(Family, Qt::CaseInsensitive) != 0)
            continue; // drawn with another family: that one is walked under its own name
        FacesWithoutBlocks += Charset.Has(0x2588) ? 0 : 1;
        ++Walked;
        std::printf("face %s (%s): block elements %s\n", qPrintable(Family), Face.File.constData(),
                    Charset.Has(0x2588) ? "yes" : "no");
        for (const TSymbolSetInfo& Set : SymbolSetNames()) {
            SCOPED_TRACE(Set.Name);
            TConverter Converter(OptionsFor(Family, Set.Set));
            if (Converter.Candidates().size() <= 1) {
                for (const TSetRange& R : SetRanges) {
                    if (R.Set != Set.Set)
                        continue;
                    for (char32_t C = R.First; C <= R.Last; ++C)
                        EXPECT_FALSE(Charset.Has(C)) << "left out though the face has " << std::hex << Hex(C);
                }
                continue;
            }
            LoadPictureFile(Converter, Picture);
            for (const std::string& Line : Converter.Translate()) {
                std::u32string Chars;
                ASSERT_TRUE(DecodeUtf8(Line, Chars));
                for (const char32_t C : Chars) {
                    EXPECT_TRUE(InSet(C, Set.Set)) << std::hex << Hex(C);
                    if (Set.Set != ssAscii) {
                        EXPECT_TRUE(Charset.Has(C)) << "not in the face: " << std::hex << Hex(C);
                    }
                }
            }
        }
    }
    EXPECT_GT(Walked, 0);
    if (FacesWithoutBlocks == 0)
        std::printf("note: every installed fixed-pitch face has block elements\n");
}

// With a face that has the sets, each set's characters are used, and the text is the strip
// cells' characters: the PNG of the text is the cells copied from the strip.
TEST(SymbolSets, EachSetIsUsedAndThePngShowsItsCells)
{
    const TFontFace Face = FontFaceOf(OptionsFor(QStringLiteral("DejaVu Sans Mono"), ssAscii));
    if (Face.Family != QLatin1String("DejaVu Sans Mono"))
        GTEST_SKIP() << "DejaVu Sans Mono is not installed";
    QTemporaryDir Dir;
    const QString Picture = TestPicture(Dir);
    for (const TSetRange& R : SetRanges) {
        SCOPED_TRACE(R.Name);
        TConverter Converter(OptionsFor(QStringLiteral("DejaVu Sans Mono"), R.Set));
        if (Converter.Candidates().size() <= 1)
            continue; // this face lacks the set: the walk above checks that it truly does
        LoadPictureFile(Converter, Picture);
        const std::vector<TCellRow> Cells = Converter.MatchCells();
        const std::vector<std::string> Lines = Converter.Text(Cells);
        int Used = 0;
        for (const std::string& Line : Lines) {
            std::u32string Chars;
            ASSERT_TRUE(DecodeUtf8(Line, Chars));
            for (const char32_t C : Chars)
                Used += C >= R.First && C <= R.Last ? 1 : 0;
        }
        EXPECT_GT(Used, 0);
        const TCellSize Cell = Converter.Cell();
        const TMonoRaster Text = TextRaster(Converter.Strip(), Cell.Width, Cell.Height, Cells);
        ASSERT_EQ(Text.Width(), Cell.Width * static_cast<int>(Cells[0].size()));
        for (size_t Row = 0; Row < Cells.size(); Row += 5)
            for (size_t Col = 0; Col < Cells[Row].size(); Col += 3)
                for (int Y = 0; Y < Cell.Height; ++Y)
                    for (int X = 0; X < Cell.Width; ++X)
                        ASSERT_EQ(Text.Pixel(static_cast<int>(Col) * Cell.Width + X, static_cast<int>(Row) * Cell.Height + Y),
                                  Converter.Strip().Pixel(Cells[Row][Col] * Cell.Width + X, Y));
    }
}

// The default is the window's set: the same bytes with and without --symbols ascii, and the
// strip cache keeps each set apart (a warm run of one set never reads another's strip).
TEST(SymbolSets, AsciiIsTheDefaultAndTheCacheKeepsSetsApart)
{
    QTemporaryDir Home;
    const std::vector<QByteArray> Env{"XDG_CACHE_HOME=" + QFile::encodeName(Home.path())};
    const QByteArray Sample = QFile::encodeName(SamplePicture());
    const std::vector<QByteArray> Font{"--font", "DejaVu Sans Mono", "--columns", "50"};
    auto Run = [&](std::vector<QByteArray> Extra) {
        std::vector<QByteArray> Args = Font;
        Args.insert(Args.end(), Extra.begin(), Extra.end());
        Args.push_back(Sample);
        return RunCliRaw(Args, {}, {}, Env);
    };
    const TCliResult Default = Run({});
    const TCliResult Ascii = Run({"--symbols", "ascii"});
    ASSERT_EQ(Default.Status, 0) << Default.Err.toStdString();
    EXPECT_EQ(Ascii.Out, Default.Out);
    const TCliResult Blocks = Run({"--symbols", "blocks,box"});
    ASSERT_EQ(Blocks.Status, 0) << Blocks.Err.toStdString();
    EXPECT_NE(Blocks.Out, Default.Out);
    EXPECT_EQ(Run({"--symbols", "box,blocks"}).Out, Blocks.Out);
    EXPECT_EQ(Run({}).Out, Default.Out);
    EXPECT_EQ(Run({"--symbols", "blocks,box", "--no-cache"}).Out, Blocks.Out);

    const TCliResult Bad = Run({"--symbols", "runes"});
    EXPECT_EQ(Bad.Status, 2);
    EXPECT_TRUE(Bad.Err.contains(QLatin1String("--symbols"))) << Bad.Err.toStdString();
}

// A set of which the face has nothing leaves nothing to match: one line says so, nothing is written.
TEST(SymbolSets, ASetTheFaceLacksWhollyIsRefusedByName)
{
    for (const QString& Family : FixedPitchFamilies()) {
        const TFontFace Face = FontFaceOf(OptionsFor(Family, ssAscii));
        const TFaceCharset Charset(Face.File);
        bool Any = false;
        for (char32_t C = 0x2800; C <= 0x28FF && !Any; ++C)
            Any = Charset.Has(C);
        if (!Charset.Valid() || Any)
            continue;
        const TCliResult R = RunCliRaw({"--font", Family.toUtf8(), "--symbols", "braille", "--columns", "20",
                                        QFile::encodeName(SamplePicture())});
        EXPECT_EQ(R.Status, 1);
        EXPECT_TRUE(R.Out.isEmpty());
        EXPECT_EQ(R.Err.trimmed().count(QLatin1Char('\n')), 0) << R.Err.toStdString();
        EXPECT_TRUE(R.Err.contains(QStringLiteral("has none of the characters of --symbols braille"))) << R.Err.toStdString();
        return;
    }
    GTEST_SKIP() << "every installed fixed-pitch face has braille patterns";
}

} // namespace
