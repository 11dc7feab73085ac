#include <gtest/gtest.h>

#include <cstring>

#include "GraphicsGui.h"
#include "uGlyphStrip.h"
#include "uMonoRaster.h"
#include "support/FontSupport.h"

namespace {

bool CellHasInk(const TMonoRaster& R, int Left, int Width)
{
    for (int Y = 0; Y < R.Height(); ++Y)
        for (int X = Left; X < Left + Width; ++X)
            if (!R.Pixel(X, Y))
                return true;
    return false;
}

// Every installed fixed-pitch face at every size from 6 to 40 pixels: the cell is half of "gM",
// and the glyph of each candidate code drawn alone at k x cell width lands inside cell k of the
// strip, so the strip's glyphs and the matcher's cells line up.
TEST(GlyphStrip, GlyphsLineUpWithCellsForEveryFixedPitchFont)
{
    // Whatever the machine has installed, a face without Latin glyphs among them (as desktops
    // install for CJK text) included.
    const FontSupport::THanOnlyFace Han;
    const QStringList Families = FixedPitchFamilies();
    ASSERT_FALSE(Families.isEmpty());
    for (const QString& Family : Families) {
        for (int Pixels = 6; Pixels <= 40; ++Pixels) {
            SCOPED_TRACE(Family.toStdString() + " " + std::to_string(Pixels));
            TFont Font;
            Font.SetName(Family);
            Font.SetHeight(-Pixels);
            TMonoRaster Strip;
            const TCellSize Cell = BuildGlyphStrip(Strip, Font);
            ASSERT_GT(Cell.Width, 0);
            EXPECT_EQ(Cell.Width, Strip.TextExtent("gM").cx / 2);
            EXPECT_EQ(Strip.TextExtent(std::string(1, 'W')).cx, Cell.Width);
            ASSERT_EQ(Strip.Width(), Cell.Width * 255);
            ASSERT_EQ(Strip.Height(), Cell.Height);

            TMonoRaster Single;
            Single.Font().Assign(&Strip.Font());
            Single.SetSize(Strip.Width(), Strip.Height());
            for (int Code : {33, 35, 48, 64, 65, 77, 87, 95, 109, 119, 122}) {
                Single.FillRect(0, 0, Single.Width(), Single.Height());
                Single.TextOut(Code * Cell.Width, 0, std::string(1, static_cast<char>(Code)));
                ASSERT_TRUE(CellHasInk(Single, Code * Cell.Width, Cell.Width)) << Code;
                for (int Y = 0; Y < Cell.Height; ++Y) {
                    for (int X = Code * Cell.Width; X < (Code + 1) * Cell.Width; ++X) {
                        if (!Single.Pixel(X, Y)) {
                            ASSERT_FALSE(Strip.Pixel(X, Y)) << "code " << Code << " at " << X << "," << Y;
                        }
                    }
                }
            }
        }
    }
}

TEST(GlyphStrip, DesignFontGivesOneRowOfCells)
{
    TFont Font;
    Font.SetName("Lucida Console");
    Font.SetHeight(-11);
    Font.SetCharset(RUSSIAN_CHARSET);
    TMonoRaster Strip;
    const TCellSize Cell = BuildGlyphStrip(Strip, Font);
    EXPECT_EQ(Strip.Font().Name(), "Lucida Console");
    EXPECT_TRUE(IsFixedPitchName(ResolvedFamily(Strip.Font())));
    EXPECT_GE(Cell.Width, 5);
    EXPECT_GE(Cell.Height, 10);
    EXPECT_EQ(Strip.Width(), 255 * Cell.Width);
    EXPECT_FALSE(CellHasInk(Strip, 32 * Cell.Width, Cell.Width)) << "space is blank";
    EXPECT_TRUE(CellHasInk(Strip, 0xC0 * Cell.Width, Cell.Width)) << "Cyrillic capital A is drawn";
}

TEST(GlyphStrip, StripIsBlackOnWhiteWithUnderlineAndStrikeoutInEveryCell)
{
    TFont Black;
    Black.SetName("DejaVu Sans Mono");
    Black.SetHeight(-14);
    TFont Red;
    Red.Assign(&Black);
    Red.SetColor(clRed);
    TMonoRaster A, B;
    BuildGlyphStrip(A, Black);
    BuildGlyphStrip(B, Red);
    ASSERT_EQ(A.Width(), B.Width());
    for (int Y = 0; Y < A.Height(); ++Y)
        for (int X = 0; X < A.Width(); ++X)
            ASSERT_EQ(A.Pixel(X, Y), B.Pixel(X, Y));
    EXPECT_EQ(Red.Color(), clRed) << "the caller's font keeps its colour";

    for (auto Style : {TFont::fsUnderline, TFont::fsStrikeOut}) {
        TFont Styled;
        Styled.Assign(&Black);
        Styled.SetStyle(Style);
        TMonoRaster S;
        const TCellSize Cell = BuildGlyphStrip(S, Styled);
        for (int Code : {32, 65, 122})
            EXPECT_TRUE(CellHasInk(S, Code * Cell.Width, Cell.Width)) << Code;
    }
}

TEST(GlyphStrip, RebuildWithSameCellSizeReplacesEveryGlyph)
{
    TFont Font;
    Font.SetName("DejaVu Sans Mono");
    Font.SetHeight(-12);
    TMonoRaster Strip;
    const TCellSize First = BuildGlyphStrip(Strip, Font);
    for (int Y = 0; Y < Strip.Height(); ++Y)
        for (int X = 0; X < Strip.Width(); ++X)
            Strip.SetPixel(X, Y, false);
    const TCellSize Second = BuildGlyphStrip(Strip, Font);
    EXPECT_EQ(First.Width, Second.Width);
    EXPECT_FALSE(CellHasInk(Strip, 32 * Second.Width, Second.Width));
}

// A monospaced face that does not flag itself fixed-pitch: code 0 advances like every other
// code, so glyph k still lands in cell k.
TEST(GlyphStrip, MonospacedFaceWithoutTheFlagIsLaidOutByItsPitch)
{
    for (int Pixels : {9, 11, 16}) {
        SCOPED_TRACE(Pixels);
        TFont Font;
        Font.SetName("Noto Sans Mono");
        Font.SetHeight(-Pixels);
        Font.SetCharset(RUSSIAN_CHARSET);
        TMonoRaster Strip;
        const TCellSize Cell = BuildGlyphStrip(Strip, Font);
        ASSERT_GT(Cell.Width, 0);
        EXPECT_EQ(Strip.TextExtent(std::string("\0\t\r", 3)).cx, 3 * Cell.Width);
        for (int Code : {48, 65, 77, 109}) {
            TMonoRaster Single;
            Single.Font().Assign(&Strip.Font());
            Single.SetSize(Strip.Width(), Strip.Height());
            Single.FillRect(0, 0, Single.Width(), Single.Height());
            Single.TextOut(Code * Cell.Width, 0, std::string(1, static_cast<char>(Code)));
            ASSERT_TRUE(CellHasInk(Single, Code * Cell.Width, Cell.Width)) << Code;
            for (int Y = 0; Y < Cell.Height; ++Y)
                for (int X = Code * Cell.Width; X < (Code + 1) * Cell.Width; ++X)
                    ASSERT_EQ(Single.Pixel(X, Y), Strip.Pixel(X, Y)) << "code " << Code << " at " << X << "," << Y;
        }
    }
}

// Controls and format characters are drawn in their cells like every other code: the face's
// glyph or its missing-glyph box, and the underline and strikeout that every cell carries.
TEST(GlyphStrip, EveryCodeIsDrawnInItsCellWithTheSameEffects)
{
    const int Invisible[] = {0, 9, 10, 12, 13, 173};
    for (const char* Family : {"DejaVu Sans Mono", "Noto Sans Mono", "Liberation Mono"}) {
        TFont Plain;
        Plain.SetName(Family);
        Plain.SetHeight(-14);
        Plain.SetCharset(ANSI_CHARSET);
        TMonoRaster S;
        const TCellSize P = BuildGlyphStrip(S, Plain);
        for (int Code : {9, 10, 12, 173})
            EXPECT_TRUE(CellHasInk(S, Code * P.Width, P.Width)) << Family << " code " << Code;

        for (auto Style : {TFont::fsUnderline, TFont::fsStrikeOut}) {
            SCOPED_TRACE(std::string(Family) + (Style == TFont::fsUnderline ? " underline" : " strikeout"));
            TFont Styled;
            Styled.Assign(&Plain);
            Styled.SetStyle(Style);
            TMonoRaster Strip;
            const TCellSize Cell = BuildGlyphStrip(Strip, Styled);
            // The space's cell holds the line alone; every cell has it at the same place.
            int Lines = 0;
            for (int Y = 0; Y < Cell.Height; ++Y)
                for (int X = 0; X < Cell.Width; ++X) {
                    if (Strip.Pixel(32 * Cell.Width + X, Y))
                        continue;
                    ++Lines;
                    for (int Code = 0; Code < 255; ++Code)
                        ASSERT_FALSE(Strip.Pixel(Code * Cell.Width + X, Y)) << "code " << Code << " at " << X << "," << Y;
                }
            EXPECT_GE(Lines, Cell.Width);
            for (int Code : Invisible)
                EXPECT_TRUE(CellHasInk(Strip, Code * Cell.Width, Cell.Width)) << Code;
        }
    }
}

// A font too large for a strip is refused with its size named, and the strip, its font included,
// stays as it was; so does any other failed build.
TEST(GlyphStrip, OversizedFontIsRefusedAndTheOldStripKept)
{
    TFont Normal;
    Normal.SetName("DejaVu Sans Mono");
    Normal.SetHeight(-12);
    TMonoRaster Strip;
    const TCellSize Cell = BuildGlyphStrip(Strip, Normal);
    const TMonoRaster Before = Strip;

    struct Case { int Height; const char* Named; };
    for (const Case& C : {Case{-(MaxGlyphCellPixels + 1), "513 pixels"}, Case{-1000, "1000 pixels"},
                          Case{1000000, "1000000 pixels"}, Case{-2147483647, "2147483647 pixels"},
                          Case{-500, "x 582 pixels"}}) {
        SCOPED_TRACE(C.Height);
        TFont Huge;
        Huge.Assign(&Normal);
        Huge.SetName("DejaVu Sans Mono");
        Huge.SetHeight(C.Height);
        try {
            BuildGlyphStrip(Strip, Huge);
            FAIL() << "built";
        } catch (const Exception& E) {
            EXPECT_NE(E.Message().find(C.Named), std::string::npos) << E.Message();
            EXPECT_NE(E.Message().find("512"), std::string::npos) << E.Message();
        }
        ASSERT_EQ(Strip.Width(), Cell.Width * 255);
        ASSERT_EQ(Strip.Height(), Cell.Height);
        EXPECT_EQ(Strip.Font().Height(), -12);
        for (int Y = 0; Y < Strip.Height(); ++Y)
            ASSERT_EQ(std::memcmp(Strip.ScanLine(Y), Before.ScanLine(Y), static_cast<size_t>(Strip.Stride())), 0);
    }
    // The largest height allowed still builds when its cell fits.
    TFont Large;
    Large.Assign(&Normal);
    Large.SetHeight(-400);
    const TCellSize Big = BuildGlyphStrip(Strip, Large);
    EXPECT_LE(Big.Height, MaxGlyphCellPixels);
    EXPECT_EQ(Strip.Height(), Big.Height);
}

// Large text is drawn one band of rows at a time; the bands join without a seam: a run drawn in
// a raster wide enough to need many bands equals the same run drawn in one band.
TEST(GlyphStrip, BandedTextEqualsTextDrawnInOneBand)
{
    TFont Font;
    Font.SetName("DejaVu Sans Mono");
    Font.SetHeight(-300);
    Font.SetStyle(TFont::fsItalic | TFont::fsUnderline | TFont::fsStrikeOut);
    const std::string Text = "gM@W\t_";
    TMonoRaster Narrow;
    Narrow.Font().Assign(&Font);
    const TTextExtent Extent = Narrow.TextExtent(Text);
    Narrow.SetSize(Extent.cx, Extent.cy);
    Narrow.FillRect(0, 0, Narrow.Width(), Narrow.Height());
    Narrow.TextOut(0, 0, Text);
    TMonoRaster Wide;
    Wide.Font().Assign(&Font);
    Wide.SetSize(60000, Extent.cy); // a band of a few dozen rows
    Wide.FillRect(0, 0, Wide.Width(), Wide.Height());
    Wide.TextOut(0, 0, Text);
    int Ink = 0;
    for (int Y = 0; Y < Extent.cy; ++Y)
        for (int X = 0; X < Extent.cx; ++X) {
            ASSERT_EQ(Narrow.Pixel(X, Y), Wide.Pixel(X, Y)) << X << "," << Y;
            Ink += Narrow.Pixel(X, Y) ? 0 : 1;
        }
    EXPECT_GT(Ink, 1000);
    for (int Y = 0; Y < Extent.cy; ++Y)
        ASSERT_TRUE(Wide.Pixel(Extent.cx + 5, Y)) << "nothing beyond the run";
}

} // namespace
