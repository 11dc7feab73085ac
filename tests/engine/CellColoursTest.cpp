#include <gtest/gtest.h>

#include <vector>

#include "uCellColours.h"
#include "uMonoRaster.h"

namespace {

// Three glyphs of 2 x 2 pixels: the first inked on its left column, the second all ink, the third
// none. A row of four cells on a picture of five pixels across: the last cell is cut to one column,
// and a glyph outside the strip counts as one without ink.
TEST(CellColours, MeansUnderTheInkAndUnderTheRestOfEachGlyph)
{
    TMonoRaster Strip;
    Strip.SetSize(6, 2);
    Strip.FillRect(0, 0, 6, 2);
    for (int Y = 0; Y < 2; ++Y) {
        Strip.SetPixel(0, Y, false);
        Strip.SetPixel(2, Y, false);
        Strip.SetPixel(3, Y, false);
    }
    const int Width = 5;
    // Red counts pixels across, green down, blue is constant.
    std::vector<float> Red, Green, Blue;
    for (int Y = 0; Y < 2; ++Y)
        for (int X = 0; X < Width; ++X) {
            Red.push_back(static_cast<float>(10 * X));
            Green.push_back(static_cast<float>(100 * Y));
            Blue.push_back(50);
        }
    const int Glyphs[] = {0, 1, 2, 7};
    TCellColour Out[4];
    TCellColourer Colourer(Strip, 2, 2);
    Colourer.ColourRow(Red.data(), Green.data(), Blue.data(), Width, Glyphs, 3, Out);
    Colourer.ColourRow(Red.data(), Green.data(), Blue.data(), Width, Glyphs + 3, 1, Out + 3);

    // Cell 0, left column inked: x = 0 under ink, x = 1 bare.
    EXPECT_TRUE(Out[0].HasInk && Out[0].HasRest);
    EXPECT_FLOAT_EQ(Out[0].Ink[0], 0);
    EXPECT_FLOAT_EQ(Out[0].Rest[0], 10);
    EXPECT_FLOAT_EQ(Out[0].Ink[1], 50);
    EXPECT_FLOAT_EQ(Out[0].Ink[2], 50);
    // Cell 1 (x = 2, 3), all ink: no rest.
    EXPECT_TRUE(Out[1].HasInk);
    EXPECT_FALSE(Out[1].HasRest);
    EXPECT_FLOAT_EQ(Out[1].Ink[0], 25);
    // Cell 2, cut to x = 4, its glyph without ink.
    EXPECT_FALSE(Out[2].HasInk);
    EXPECT_TRUE(Out[2].HasRest);
    EXPECT_FLOAT_EQ(Out[2].Rest[0], 40);
    EXPECT_FLOAT_EQ(Out[2].Rest[1], 50);
    // A glyph outside the strip, at x = 0, 1.
    EXPECT_FALSE(Out[3].HasInk);
    EXPECT_FLOAT_EQ(Out[3].Rest[0], 5);
}

} // namespace
