/*
 * Checks that the fast matcher of picture cells against glyph-strip cells always gives what its
 * plain reference loop gives, for every kernel the CPU supports, on random, built and real
 * pictures. The helpers run either path and collect each emitted line or cell row into a vector,
 * so whole results are compared. Other tests pin down the output shape, with partial cells
 * dropped, and which characters are produced. They also cover stopping through the progress
 * callback and the errors raised for zero cell sizes and empty candidate lists.
 */
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "Graphics.h"
#include "uCharMatcher.h"
#include "uGlyphStrip.h"
#include "uMonoRaster.h"
#include "uPictureLoader.h"
#include "support/CorpusSupport.h"

namespace {

using TLines = std::vector<std::string>;

// Runs the fast path; with the default kernel the path picks one itself, while tests pass each
// supported kernel explicitly.
TLines Fast(const TMonoRaster& P, const TMonoRaster& S, int W, int H, TMatchKernel K = TMatchKernel::mkAuto)
{
    TLines Lines;
    TranslatePicture(P, S, W, H, [&](const std::string& L) { Lines.push_back(L); }, K);
    return Lines;
}

// Runs the plain loop, which takes no kernel choice; its lines are what every other result must
// equal.
TLines Reference(const TMonoRaster& P, const TMonoRaster& S, int W, int H)
{
    TLines Lines;
    TranslatePictureReference(P, S, W, H, [&](const std::string& L) { Lines.push_back(L); });
    return Lines;
}

// SetPixel(true) leaves a pixel white, so each pixel is black with probability BlackPercent in a
// hundred: with 90, only draws of 90 to 99 stay white, 10 percent.
void Randomize(TMonoRaster& R, std::mt19937& Rng, int BlackPercent)
{
    std::uniform_int_distribution<int> D(0, 99);
    for (int Y = 0; Y < R.Height(); ++Y)
        for (int X = 0; X < R.Width(); ++X)
            R.SetPixel(X, Y, D(Rng) >= BlackPercent);
}

// Keeps only kernels this CPU can run, so the loops below test each available one and skip the
// rest without failing.
std::vector<TMatchKernel> Kernels()
{
    std::vector<TMatchKernel> Result;
    for (TMatchKernel K : {TMatchKernel::mkPortable, TMatchKernel::mkPopcnt, TMatchKernel::mkAVX2,
                           TMatchKernel::mkAVX512})
        if (MatchKernelSupported(K))
            Result.push_back(K);
    return Result;
}

// The fast path and every kernel this CPU runs agree with the plain loop cell for cell, for cells
// narrower and wider than a machine word, on random pictures and random strips (so ties happen).
TEST(CharMatcher, FastEqualsReferenceOnRandomRasters)
{
    // A fixed seed makes every run draw the same rasters, so a failure repeats.
    std::mt19937 Rng(20261215);
    struct Shape { int W, H, Cols, Rows, Black; };
    // Widths 1 to 129 put a cell row below, at, just above and past two machine words of 64 bits;
    // 90 and 30 percent black vary how often ties come up.
    for (const Shape& S : {Shape{1, 1, 40, 9, 50}, Shape{7, 11, 23, 5, 50}, Shape{3, 2, 31, 7, 90},
                           Shape{8, 16, 9, 3, 30}, Shape{13, 5, 11, 4, 50}, Shape{64, 3, 3, 2, 50},
                           Shape{70, 9, 4, 2, 50}, Shape{129, 2, 2, 2, 50}}) {
        SCOPED_TRACE(std::to_string(S.W) + "x" + std::to_string(S.H));
        TMonoRaster Strip;
        // 255 glyph cells side by side, the number of strip cells these tests give the matcher.
        Strip.SetSize(S.W * 255, S.H);
        Randomize(Strip, Rng, S.Black);
        TMonoRaster Picture;
        // Half a cell extra on each side gives a partial column and row that must be dropped,
        // hence exactly Rows lines below.
        Picture.SetSize(S.W * S.Cols + S.W / 2, S.H * S.Rows + S.H / 2);
        Randomize(Picture, Rng, S.Black);
        const TLines Expected = Reference(Picture, Strip, S.W, S.H);
        ASSERT_EQ(Expected.size(), static_cast<size_t>(S.Rows));
        for (TMatchKernel K : Kernels())
            EXPECT_EQ(Fast(Picture, Strip, S.W, S.H, K), Expected) << MatchKernelName(K);
    }
}

// Cells that agree in their first 64 bits and differ after them are told apart (a picture with
// white tops and varied bottoms, where remembered answers could be mixed up).
TEST(CharMatcher, CellsAlikeInTheirFirstWordAreToldApart)
{
    std::mt19937 Rng(7);
    const int W = 8, H = 12, Cols = 40, Rows = 6;
    TMonoRaster Strip;
    // W is 8, so the top 8 rows of a cell hold 64 pixels; those are all white below and agree in
    // every cell.
    Strip.SetSize(W * 255, H);
    Randomize(Strip, Rng, 50);
    TMonoRaster Picture;
    Picture.SetSize(W * Cols, H * Rows);
    std::uniform_int_distribution<int> Bit(0, 1);
    for (int Y = 0; Y < Picture.Height(); ++Y)
        for (int X = 0; X < Picture.Width(); ++X)
            Picture.SetPixel(X, Y, Y % H < 8 || Bit(Rng) == 1);
    const TLines Expected = Reference(Picture, Strip, W, H);
    for (TMatchKernel K : Kernels())
        EXPECT_EQ(Fast(Picture, Strip, W, H, K), Expected) << MatchKernelName(K);
}

TEST(CharMatcher, FastEqualsReferenceOnARealPicture)
{
    TMonoRaster Picture;
    LoadPicture(Picture, CorpusPath("bmp/good/bmpsuite-g-rgb24.bmp"));
    // Three font heights give three cell sizes from one picture, each strip built by
    // BuildGlyphStrip for that size.
    for (int Pixels : {6, 11, 23}) {
        TFont Font;
        Font.SetName("DejaVu Sans Mono");
        Font.SetHeight(-Pixels);
        TMonoRaster Strip;
        const TCellSize Cell = BuildGlyphStrip(Strip, Font);
        const TLines Expected = Reference(Picture, Strip, Cell.Width, Cell.Height);
        // One line per whole cell row; a remainder of the height gives none.
        EXPECT_EQ(Expected.size(), static_cast<size_t>(Picture.Height() / Cell.Height));
        for (TMatchKernel K : Kernels())
            EXPECT_EQ(Fast(Picture, Strip, Cell.Width, Cell.Height, K), Expected) << MatchKernelName(K);
    }
}

// Builds one real glyph strip before each test and stops the test when a cell is smaller than 2 x
// 2, which the cases below need.
class CharMatcherWithFont : public ::testing::Test {
protected:
    void SetUp() override
    {
        TFont Font;
        Font.SetName("DejaVu Sans Mono");
        Font.SetHeight(-11);
        Cell = BuildGlyphStrip(Strip, Font);
        ASSERT_GE(Cell.Width, 2);
        ASSERT_GE(Cell.Height, 2);
    }
    TMonoRaster Strip;
    TCellSize Cell;
};

TEST_F(CharMatcherWithFont, OutputShapeFollowsWholeCells)
{
    struct Case { int Width, Height; size_t Lines, Chars; };
    const int W = Cell.Width, H = Cell.Height;
    // Expected lines and characters follow from whole cells: for 2W + 1 by H + 1 that is 2 cells
    // across and 1 row. A picture narrower than a cell still gives its rows, as empty lines.
    for (const Case& C : {Case{1, 1, 0, 0},                 // the start-up picture
                          Case{5 * W, H - 1, 0, 0},          // less than one cell tall
                          Case{W - 1, 3 * H, 3, 0},          // less than one cell wide
                          Case{2 * W + 1, H + 1, 1, 2}}) {   // last column and row ignored
        TMonoRaster Picture;
        Picture.SetSize(C.Width, C.Height);
        const TLines Lines = Fast(Picture, Strip, W, H);
        ASSERT_EQ(Lines.size(), C.Lines) << C.Width << "x" << C.Height;
        for (const std::string& L : Lines)
            EXPECT_EQ(L.size(), C.Chars);
        EXPECT_EQ(Reference(Picture, Strip, W, H), Lines);
    }
}

TEST_F(CharMatcherWithFont, WhiteGivesSpacesBlackRepeatsOneCharacterAndGlyphsMatchThemselves)
{
    TMonoRaster Picture;
    Picture.SetSize(Cell.Width * 6, Cell.Height * 2);
    // A fresh picture is white, and white cells come out as spaces.
    EXPECT_EQ(Fast(Picture, Strip, Cell.Width, Cell.Height), TLines(2, std::string(6, ' ')));

    for (int Y = 0; Y < Picture.Height(); ++Y)
        for (int X = 0; X < Picture.Width(); ++X)
            Picture.SetPixel(X, Y, false);
    const TLines Black = Fast(Picture, Strip, Cell.Width, Cell.Height);
    // The character chosen for solid black is not fixed here, only that it repeats and is one of
    // the candidate codes.
    EXPECT_EQ(Black, TLines(2, std::string(6, Black[0][0])));
    EXPECT_TRUE(IsCandidateCode(static_cast<unsigned char>(Black[0][0])));

    // Copy the glyph cells of a few letters into the picture: each comes back as itself.
    const std::string Word = "Az@%#";
    Picture.SetSize(Cell.Width * static_cast<int>(Word.size()), Cell.Height);
    for (size_t I = 0; I < Word.size(); ++I)
        for (int Y = 0; Y < Cell.Height; ++Y)
            for (int X = 0; X < Cell.Width; ++X)
                Picture.SetPixel(static_cast<int>(I) * Cell.Width + X, Y,
                                 Strip.Pixel(static_cast<unsigned char>(Word[I]) * Cell.Width + X, Y));
    EXPECT_EQ(Fast(Picture, Strip, Cell.Width, Cell.Height), TLines{Word});
}

TEST_F(CharMatcherWithFont, ExcludedCharactersNeverOccur)
{
    std::mt19937 Rng(7);
    TMonoRaster Picture;
    Picture.SetSize(Cell.Width * 60, Cell.Height * 20);
    Randomize(Picture, Rng, 40);
    std::set<char> Seen;
    for (const std::string& L : Fast(Picture, Strip, Cell.Width, Cell.Height))
        Seen.insert(L.begin(), L.end());
    // None of these characters may be chosen, even across 1200 random cells; over ten distinct
    // characters show that the picture varied enough.
    for (char C : std::string("\"'{|}~"))
        EXPECT_EQ(Seen.count(C), 0u) << C;
    EXPECT_GT(Seen.size(), 10u);
}

TEST_F(CharMatcherWithFont, ZeroCellSizeIsAnError)
{
    TMonoRaster Picture;
    Picture.SetSize(50, 50);
    // Either dimension at zero, or both, must throw from both paths alike.
    for (auto [W, H] : {std::pair{0, Cell.Height}, std::pair{Cell.Width, 0}, std::pair{0, 0}}) {
        EXPECT_THROW(Fast(Picture, Strip, W, H), Exception) << W << "x" << H;
        EXPECT_THROW(Reference(Picture, Strip, W, H), Exception) << W << "x" << H;
    }
    // A zero width is harmless while there is no row of cells.
    Picture.SetSize(50, Cell.Height - 1);
    // With the height one pixel short of a cell there is no row, so no row is matched and nothing
    // throws.
    EXPECT_TRUE(Fast(Picture, Strip, 0, Cell.Height).empty());
}

TEST_F(CharMatcherWithFont, ProgressCanStopBetweenRows)
{
    TMonoRaster Picture;
    Picture.SetSize(Cell.Width * 3, Cell.Height * 10);
    TLines Lines;
    int Calls = 0;
    TranslatePicture(Picture, Strip, Cell.Width, Cell.Height,
                     [&](const std::string& L) { Lines.push_back(L); },
                     [&](int Done, int Total) { ++Calls; EXPECT_EQ(Total, 10); return Done < 4; });
    EXPECT_EQ(Lines.size(), 4u);
    EXPECT_EQ(Calls, 5);
}

// ---------------------------------------------------------------------------------------------
// Any list of strip cells: the fast path with every kernel equals the plain loop, for lists of
// every size the symbol sets give (a single cell up to hundreds), in any spacing, and on strips
// whose glyphs cover every ink (so the search outwards from a cell's ink is put to work).

using TRows = std::vector<TCellRow>;

// The {} leaves the argument before the kernel empty; each matched row of cell indices is
// collected in order.
TRows FastCells(const TMonoRaster& P, const TMonoRaster& S, int W, int H, const std::vector<int>& Candidates,
                TMatchKernel K = TMatchKernel::mkAuto)
{
    TRows Rows;
    MatchCells(P, S, W, H, Candidates, [&](const TCellRow& R) { Rows.push_back(R); }, {}, K);
    return Rows;
}

TRows ReferenceCells(const TMonoRaster& P, const TMonoRaster& S, int W, int H, const std::vector<int>& Candidates)
{
    TRows Rows;
    MatchCellsReference(P, S, W, H, Candidates, [&](const TCellRow& R) { Rows.push_back(R); });
    return Rows;
}

// Glyph cells of every darkness: cell I black in about I * 100 / Count percent of its pixels.
void GradedStrip(TMonoRaster& Strip, std::mt19937& Rng, int W, int H, int Cells)
{
    // With 300 cells, cell 150 draws black where D < 150 * 100 / 300 = 50, about half its pixels;
    // cell 0 is all white.
    Strip.SetSize(W * Cells, H);
    std::uniform_int_distribution<int> D(0, 99);
    for (int C = 0; C < Cells; ++C)
        for (int Y = 0; Y < H; ++Y)
            for (int X = 0; X < W; ++X)
                Strip.SetPixel(C * W + X, Y, D(Rng) >= C * 100 / Cells);
}

TEST(CharMatcher, AnyCandidateListEqualsTheReference)
{
    std::mt19937 Rng(2580);
    struct TSet { const char* Name; int Cells; std::vector<int> List; };
    // Sparse holds 3, 10, up to 696, which is 100 cells spread over the strip of 700.
    std::vector<int> Every700(700), Sparse, Window = WindowCandidates();
    for (int I = 0; I < 700; ++I)
        Every700[static_cast<size_t>(I)] = I;
    for (int I = 3; I < 700; I += 7)
        Sparse.push_back(I);
    // Each set's strip is built with Cells glyphs, enough for the highest index in its list. The
    // window set uses 255 cells and the window list, and the extended set adds cells 255 to 399
    // after it.
    const std::vector<TSet> Sets{{"one cell", 300, {123}},        {"two", 300, {0, 299}},
                                 {"seven", 300, {1, 2, 3, 5, 8, 13, 21}},
                                 {"window", 255, Window},          {"window and more", 400, [&] {
                                      std::vector<int> L = Window;
                                      for (int I = 255; I < 400; ++I)
                                          L.push_back(I);
                                      return L;
                                  }()},
                                 {"sparse", 700, Sparse},          {"every cell", 700, Every700}};
    struct TShape { int W, H, Cols, Rows; };
    for (const TShape& Shape : {TShape{7, 13, 23, 5}, TShape{1, 1, 30, 6}, TShape{8, 16, 9, 3}, TShape{13, 11, 7, 3},
                                TShape{70, 9, 3, 2}}) {
        for (const TSet& Set : Sets) {
            SCOPED_TRACE(std::string(Set.Name) + " " + std::to_string(Shape.W) + "x" + std::to_string(Shape.H));
            TMonoRaster Strip;
            GradedStrip(Strip, Rng, Shape.W, Shape.H, Set.Cells);
            for (int Black : {5, 50, 95}) {
                TMonoRaster Picture;
                Picture.SetSize(Shape.W * Shape.Cols, Shape.H * Shape.Rows);
                Randomize(Picture, Rng, Black);
                // Copies of strip cells too: exact matches and their ties.
                for (int C = 0; C < Shape.Cols; C += 3)
                    for (int Y = 0; Y < Shape.H; ++Y)
                        for (int X = 0; X < Shape.W; ++X)
                            Picture.SetPixel(C * Shape.W + X, Y, Strip.Pixel(Set.List[static_cast<size_t>(C) % Set.List.size()] * Shape.W + X, Y));
                const TRows Expected = ReferenceCells(Picture, Strip, Shape.W, Shape.H, Set.List);
                // A 5 percent, 50 percent and 95 percent picture for each set and shape; the
                // reference must give exactly one row per cell row.
                ASSERT_EQ(Expected.size(), static_cast<size_t>(Shape.Rows));
                for (TMatchKernel K : Kernels())
                    EXPECT_EQ(FastCells(Picture, Strip, Shape.W, Shape.H, Set.List, K), Expected) << MatchKernelName(K);
            }
        }
    }
}

// Strips with many equal glyphs: among equals the lowest cell wins, wherever the ink order puts it.
TEST(CharMatcher, TiesGoToTheLowestCellInAnyList)
{
    std::mt19937 Rng(11);
    const int W = 5, H = 7, Cells = 200;
    TMonoRaster Strip;
    Strip.SetSize(W * Cells, H);
    // Four distinct glyphs repeated along the strip.
    for (int C = 0; C < Cells; ++C)
        for (int Y = 0; Y < H; ++Y)
            for (int X = 0; X < W; ++X)
                Strip.SetPixel(C * W + X, Y, (X + Y) % 4 < 3 - C % 4 + 1);
    std::vector<int> List;
    // Odd cells from 17 carry only two of the four glyphs, those of 17 and 19, so any lowest-index
    // winner is one of them, below 21.
    for (int C = 17; C < Cells; C += 2)
        List.push_back(C);
    TMonoRaster Picture;
    Picture.SetSize(W * 40, H * 4);
    Randomize(Picture, Rng, 50);
    const TRows Expected = ReferenceCells(Picture, Strip, W, H, List);
    for (const TCellRow& Row : Expected)
        for (const std::uint16_t Cell : Row)
            EXPECT_LT(Cell, 17 + 4);
    for (TMatchKernel K : Kernels())
        EXPECT_EQ(FastCells(Picture, Strip, W, H, List, K), Expected) << MatchKernelName(K);
}

// The real glyphs of each Unicode set in an installed face, after the window's 255 cells.
TEST(CharMatcher, SymbolStripsOfARealFaceEqualTheReference)
{
    TMonoRaster Picture;
    LoadPicture(Picture, CorpusPath("bmp/good/bmpsuite-g-rgb24.bmp"));
    TFont Font;
    Font.SetName("DejaVu Sans Mono");
    Font.SetHeight(-11);
    struct TRange { const char* Name; char16_t First, Last; };
    for (const TRange& R : {TRange{"blocks", 0x2580, 0x259F}, TRange{"box", 0x2500, 0x257F},
                            TRange{"braille", 0x2800, 0x28FF}, TRange{"geometric", 0x25A0, 0x25FF}}) {
        SCOPED_TRACE(R.Name);
        std::u16string Wanted;
        for (char32_t C = R.First; C <= R.Last; ++C)
            Wanted.push_back(static_cast<char16_t>(C));
        // Keeps only the characters the installed face has; an empty result skips the set instead
        // of failing.
        const std::u16string Has = GlyphsOfFace(Font, Wanted);
        if (Has.empty())
            continue; // the installed face lacks this set
        TMonoRaster Strip;
        const TCellSize Cell = BuildGlyphStrip(Strip, Font, Has);
        // The strip holds the 255 window cells followed by one cell per character found.
        ASSERT_EQ(Strip.Width(), Cell.Width * static_cast<int>(255 + Has.size()));
        std::vector<int> List = WindowCandidates();
        for (size_t I = 0; I < Has.size(); ++I)
            List.push_back(static_cast<int>(255 + I));
        const TRows Expected = ReferenceCells(Picture, Strip, Cell.Width, Cell.Height, List);
        bool UsesTheSet = false;
        for (const TCellRow& Row : Expected)
            for (const std::uint16_t C : Row)
                UsesTheSet = UsesTheSet || C >= 255;
        EXPECT_TRUE(UsesTheSet);
        for (TMatchKernel K : Kernels())
            EXPECT_EQ(FastCells(Picture, Strip, Cell.Width, Cell.Height, List, K), Expected) << MatchKernelName(K);
    }
}

TEST(CharMatcher, AnEmptyCandidateListIsAnError)
{
    TMonoRaster Picture, Strip;
    Picture.SetSize(20, 20);
    Strip.SetSize(4 * 255, 5);
    // An empty list throws from both paths, even though the picture holds whole cells.
    EXPECT_THROW(FastCells(Picture, Strip, 4, 5, {}), Exception);
    EXPECT_THROW(ReferenceCells(Picture, Strip, 4, 5, {}), Exception);
}

} // namespace
