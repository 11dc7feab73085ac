#include <gtest/gtest.h>

#include "Graphics.h"
#include "uGlyphStrip.h"
#include "uMonoRaster.h"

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
    const QStringList Families = TFont::FixedPitchFamilies();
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
    EXPECT_TRUE(TFont::IsFixedPitchName(Strip.Font().ResolvedFamily()));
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

} // namespace
