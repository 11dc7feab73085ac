/*
 * Tests TMonoRaster, a one-bit raster in which true is white and false is black. They cover its
 * one-pixel white start, resizing that keeps old pixels, the most-significant-bit-first byte
 * layout, clipping of FillRect and TextOut, and the range check on ScanLine. They also check that
 * a size too large to allocate is refused.
 */
#include <gtest/gtest.h>

#include "Graphics.h"
#include "uMonoRaster.h"

namespace {

TEST(MonoRaster, StartsAsOneWhitePixel)
{
    TMonoRaster R;
    EXPECT_EQ(R.Width(), 1);
    EXPECT_EQ(R.Height(), 1);
    EXPECT_TRUE(R.Pixel(0, 0));
}

TEST(MonoRaster, ResizingKeepsOldPixelsAndWhitensNewOnes)
{
    TMonoRaster R;
    R.SetSize(10, 5);
    for (int Y = 0; Y < 5; ++Y)
        for (int X = 0; X < 10; ++X)
            ASSERT_TRUE(R.Pixel(X, Y)) << X << "," << Y;
    R.SetPixel(3, 2, false);
    R.SetPixel(9, 4, false);
    R.SetWidth(10); // same value: nothing happens
    EXPECT_FALSE(R.Pixel(9, 4));
    R.SetSize(70, 9);
    EXPECT_FALSE(R.Pixel(3, 2));
    EXPECT_FALSE(R.Pixel(9, 4));
    // Pixels past the old width of 10 come in white, as do rows past the old height of 5.
    EXPECT_TRUE(R.Pixel(10, 4));
    EXPECT_TRUE(R.Pixel(69, 8));
    // Shrinking crops at the right and the bottom; growing again brings white, not the old black.
    R.SetSize(9, 4);
    R.SetSize(12, 6);
    EXPECT_FALSE(R.Pixel(3, 2));
    // (9,4) fell outside the 9 x 4 crop, so after growing again it is white.
    EXPECT_TRUE(R.Pixel(9, 4));
}

TEST(MonoRaster, PixelLayoutIsMostSignificantBitFirst)
{
    TMonoRaster R;
    R.SetSize(9, 1);
    R.SetPixel(8, 0, false);
    // Pixel 8 is the top bit (0x80) of byte 1; a cleared bit is black, and byte 0 keeps all eight
    // white bits.
    EXPECT_EQ(R.ScanLine(0)[1] & 0x80, 0);
    EXPECT_EQ(R.ScanLine(0)[0], 0xFF);
    R.SetPixel(7, 0, false);
    // Pixel 7 is the lowest bit of byte 0: 0xFF with that bit cleared is 0xFE.
    EXPECT_EQ(R.ScanLine(0)[0], 0xFE);
}

TEST(MonoRaster, FillRectIsClippedAndScanLineChecksRange)
{
    TMonoRaster R;
    R.SetSize(20, 3);
    for (int X = 0; X < 20; ++X)
        R.SetPixel(X, 1, false);
    // The arguments act as left, top, right and bottom with the right edge exclusive: X from -5 to
    // 10 clips to 0 to 10, and rows 1 to 98 clip to 1 and 2, all whitened. Pixel 11 stays black.
    R.FillRect(-5, 1, 11, 99);
    EXPECT_TRUE(R.Pixel(10, 1));
    EXPECT_FALSE(R.Pixel(11, 1));
    // Rows -1 and 3 lie just outside the valid range 0 to 2.
    for (int Row : {-1, 3}) {
        try {
            R.ScanLine(Row);
            FAIL() << Row;
        } catch (const Exception& E) {
            EXPECT_EQ(E.Message(), "Scan line index out of range");
        }
    }
    R.SetSize(0, 0);
    EXPECT_THROW(R.ScanLine(0), Exception);
}

TEST(MonoRaster, AbsurdSizeFailsWithoutAllocating)
{
    TMonoRaster R;
    // Three million by two million pixels must throw, and the raster keeps its 1 x 1 size.
    EXPECT_THROW(R.SetSize(3000000, 2000000), Exception);
    EXPECT_EQ(R.Width(), 1);
}

// Text drawn partly outside the raster is the same text, cut at the edges: compared with the run
// drawn whole, at offsets on every side.
TEST(MonoRaster, TextOutIsClippedAtEveryEdge)
{
    TFont Font;
    Font.SetName("DejaVu Sans Mono");
    Font.SetHeight(-20);
    Font.SetStyle(TFont::fsUnderline);
    const std::string Text = "Wg@\t_";
    TMonoRaster Whole;
    Whole.Font().Assign(&Font);
    const TTextExtent E = Whole.TextExtent(Text);
    Whole.SetSize(E.cx, E.cy);
    Whole.FillRect(0, 0, E.cx, E.cy);
    Whole.TextOut(0, 0, Text);
    struct Case { int X, Y; };
    // The offsets push the text off the left, the top, both of these, nowhere, and past the
    // bottom-right corner.
    for (const Case& C : {Case{-7, 0}, Case{0, -5}, Case{-13, -9}, Case{9, 4}, Case{E.cx - 3, E.cy - 2}}) {
        TMonoRaster Part;
        Part.Font().Assign(&Font);
        Part.SetSize(E.cx, E.cy);
        Part.FillRect(0, 0, E.cx, E.cy);
        Part.TextOut(C.X, C.Y, Text);
        for (int Y = 0; Y < E.cy; ++Y)
            for (int X = 0; X < E.cx; ++X) {
                // WX and WY map a pixel of Part back to Whole; pixels that map outside Whole must
                // stay white.
                const int WX = X - C.X, WY = Y - C.Y;
                const bool Inside = WX >= 0 && WY >= 0 && WX < E.cx && WY < E.cy;
                ASSERT_EQ(Part.Pixel(X, Y), Inside ? Whole.Pixel(WX, WY) : true)
                    << "offset " << C.X << "," << C.Y << " at " << X << "," << Y;
            }
    }
}

} // namespace
