// Metafiles that ask for far more than their size suggests: every one must end soon, in little
// memory, with its picture or with a clear error.
#include <gtest/gtest.h>

#include <QByteArray>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <limits>
#include <functional>
#include <string>
#include <vector>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "../../../fuzz/CraftedMetafiles.h"
#include "Consts.h"
#include "graphics/Metafile.h"
#include "graphics/MetafileDC.h"
#include "uMonoRaster.h"

namespace {

using namespace CraftedMetafiles;

QByteArray Bytes(const CraftedMetafiles::TBytes& B)
{
    return QByteArray(reinterpret_cast<const char*>(B.data()), static_cast<qsizetype>(B.size()));
}

// What drawing a metafile gave: its raster, or the error it failed with.
struct TPlayed {
    TMonoRaster Raster;
    std::string Error;
    long long Black = 0;
};

TPlayed Play(const QByteArray& Data)
{
    TPlayed Out;
    TMetafile Picture;
    try {
        Picture.LoadFromBytes(Data);
        Out.Raster.SetSize(Picture.Width(), Picture.Height());
        Out.Raster.FillRect(0, 0, Picture.Width(), Picture.Height());
        Out.Raster.Draw(Picture);
    } catch (const Exception& E) {
        Out.Error = E.Message();
    }
    for (int Y = 0; Y < Out.Raster.Height(); ++Y)
        for (int X = 0; X < Out.Raster.Width(); ++X)
            Out.Black += (Out.Raster.ScanLine(Y)[X / 8] & (0x80 >> (X % 8))) == 0;
    return Out;
}

// Runs Body in a child process whose address space may grow by no more than ExtraMiB, and gives
// its exit status: 0 when Body returned true, 1 when it returned false or threw, the signal's
// number plus 128 when it was killed. A child that takes 20 seconds of processor time, or runs
// for a minute, is stopped.
int RunBounded(const std::function<bool()>& Body, long ExtraMiB)
{
    const pid_t Child = ::fork();
    if (Child == 0) {
        long Pages = 0;
        if (FILE* Statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(Statm, "%ld", &Pages) != 1)
                Pages = 0;
            std::fclose(Statm);
        }
        const rlim_t Limit = static_cast<rlim_t>(Pages) * ::sysconf(_SC_PAGESIZE) + (static_cast<rlim_t>(ExtraMiB) << 20);
        const rlimit Bound{Limit, Limit};
        ::setrlimit(RLIMIT_AS, &Bound);
        const rlimit Cpu{20, 20};
        ::setrlimit(RLIMIT_CPU, &Cpu);
        ::alarm(60);
        bool Ok = false;
        try {
            Ok = Body();
        } catch (...) {
            Ok = false;
        }
        ::_exit(Ok ? 0 : 1);
    }
    int Status = 0;
    ::waitpid(Child, &Status, 0);
    return WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status);
}

TEST(MetafileHostile, BitmapsAreDecodedOnlyAsFarAsTheRecordCarriesThemAndWhereTheyLand)
{
    // Each bitmap's header claims 16384 x 16384 pixels (a gigabyte in colour) while its record
    // carries one row; the picture is 64 x 64.
    struct TCase {
        const char* Name;
        TEmf::TStretch Stretch;
        long long Black; // of the picture's 4096 pixels
    };
    TEmf::TStretch BottomRow;
    BottomRow.SrcH = 1; // the row the record carries: a bottom-up bitmap's rows count from its bottom
    TEmf::TStretch BottomRowAnd = BottomRow;
    BottomRowAnd.Rop = 0x008800C6; // AND: its white parts let the picture show through
    TEmf::TStretch Whole;          // all the claimed rows, of which only the bottom one is there
    TEmf::TStretch Small = BottomRow;
    Small.DestW = 16;
    Small.DestH = 8;
    const TCase Cases[] = {
        {"the carried row stretched over the picture", BottomRow, 4096},
        {"the same through an AND raster operation", BottomRowAnd, 4096},
        {"the same into a 16 x 8 corner", Small, 128},
        {"the whole claimed bitmap: its one row is less than a pixel", Whole, 0},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        const QByteArray Data = Bytes(TEmf(64, 64).StretchDib(Case.Stretch).Bytes());
        // Far less memory than the claimed bitmap would take.
        const int Status = RunBounded([&] {
            const TPlayed Played = Play(Data);
            return Played.Error.empty() && Played.Black == Case.Black;
        }, 300);
        EXPECT_EQ(Status, 0);
    }
}

TEST(MetafileHostile, DecodingABitmapGivesNoMoreThanItsRecordHoldsAndTheCallerAsks)
{
    // A one-bit bottom-up bitmap claiming Width x Height whose data holds Rows rows, all black.
    auto Dib = [](int Width, int Height, int Rows, CraftedMetafiles::TBytes& Info, CraftedMetafiles::TBytes& Bits) {
        Info.clear();
        Put32(Info, 40);
        Put32(Info, static_cast<std::uint32_t>(Width));
        Put32(Info, static_cast<std::uint32_t>(Height));
        Put16(Info, 1);
        Put16(Info, 1);
        for (int K = 0; K < 6; ++K)
            Put32(Info, 0);
        Put32(Info, 0x000000);
        Put32(Info, 0xFFFFFF);
        Bits.assign(static_cast<std::size_t>((Width + 31) / 32 * 4) * static_cast<std::size_t>(Rows), 0);
    };
    struct TCase {
        const char* Name;
        int Width, Height, Rows;
        QRect Region;
        QSize Out;
        QRect Covered;     // what the decoded image covers
        QSize ImageSize;
    };
    const TCase Cases[] = {
        {"whole and all there", 100, 100, 100, {0, 0, 100, 100}, {100, 100}, {0, 0, 100, 100}, {100, 100}},
        {"ten of a hundred rows: the bottom ten", 100, 100, 10, {0, 0, 100, 100}, {100, 100}, {0, 90, 100, 10}, {100, 10}},
        {"a gigabyte claimed, one row there, 64 x 64 asked", 16384, 16384, 1, {0, 0, 16384, 16384}, {64, 64},
         {0, 16383, 16384, 1}, {64, 1}},
        {"shrunk to what is asked", 1000, 1000, 1000, {0, 0, 1000, 1000}, {10, 20}, {0, 0, 1000, 1000}, {10, 20}},
        {"never enlarged", 10, 10, 10, {0, 0, 10, 10}, {500, 500}, {0, 0, 10, 10}, {10, 10}},
        {"a region beside the bitmap", 10, 10, 10, {20, 20, 5, 5}, {5, 5}, {}, {0, 0}},
    };
    // Run-length data (8 bits a pixel) of a 4 x 3 bitmap: its bottom row black, then a row
    // skipped by a delta, then its top row white.
    {
        CraftedMetafiles::TBytes Info, Bits;
        Put32(Info, 40);
        Put32(Info, 4);
        Put32(Info, 3);
        Put16(Info, 1);
        Put16(Info, 8);
        Put32(Info, 1); // RLE8
        for (int K = 0; K < 3; ++K)
            Put32(Info, 0);
        Put32(Info, 2); // two colours
        Put32(Info, 0);
        Put32(Info, 0x000000);
        Put32(Info, 0xFFFFFF);
        Bits = {4, 0, 0, 0, 0, 2, 0, 1, 4, 1, 0, 1};
        const MetafilePlay::TDib D({Info.data(), Info.size()}, {Bits.data(), Bits.size()}, false);
        const MetafilePlay::TDibPart Whole = MetafilePlay::DecodeDib(D, QRect(0, 0, 4, 3), QSize(4, 3));
        ASSERT_EQ(Whole.Image.size(), QSize(4, 3));
        EXPECT_EQ(Whole.Image.pixel(3, 0), qRgb(255, 255, 255));
        EXPECT_EQ(qAlpha(Whole.Image.pixel(3, 1)), 0); // skipped: transparent
        EXPECT_EQ(Whole.Image.pixel(3, 2), qRgb(0, 0, 0));
        const MetafilePlay::TDibPart Top = MetafilePlay::DecodeDib(D, QRect(2, 0, 2, 1), QSize(1, 1));
        ASSERT_EQ(Top.Image.size(), QSize(1, 1));
        EXPECT_EQ(Top.Image.pixel(0, 0), qRgb(255, 255, 255));
    }
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        CraftedMetafiles::TBytes Info, Bits;
        Dib(Case.Width, Case.Height, Case.Rows, Info, Bits);
        const MetafilePlay::TDib D({Info.data(), Info.size()}, {Bits.data(), Bits.size()}, false);
        ASSERT_EQ(D.Width, Case.Width);
        ASSERT_EQ(D.Height, Case.Height);
        const MetafilePlay::TDibPart Part = MetafilePlay::DecodeDib(D, Case.Region, Case.Out);
        EXPECT_EQ(Part.Image.size(), Case.ImageSize);
        if (Case.ImageSize.isEmpty())
            continue;
        EXPECT_EQ(Part.Region, Case.Covered);
        EXPECT_EQ(Part.Image.pixel(0, 0), qRgb(0, 0, 0));
    }
}

TEST(MetafileHostile, PlayingAPictureHasAWorkLimit)
{
    struct TCase {
        const char* Name;
        QByteArray Data;
        bool TooComplex;
    };
    // Each of these paints billions of pixels: minutes of work before there was a limit.
    TWmf Rectangles(1000, 1000);
    Rectangles.SolidBrush(0x000000).Select(0);
    for (int K = 0; K < 5000; ++K)
        Rectangles.Rectangle(0, 0, 1000, 1000);
    TEmf Holes(1000, 1000);
    Holes.SolidBrush(1, 0x000000);
    for (int K = 0; K < 2000; ++K) {
        CraftedMetafiles::TBytes Rect;
        const int X = (K * 7) % 990, Y = (K * 13) % 990;
        for (int V : {X, Y, X + 5, Y + 5})
            Put32(Rect, static_cast<std::uint32_t>(V));
        Holes.Record(29, Rect); // exclude the rectangle from the clip
    }
    Holes.Polygon16(FullTriangle(1000));
    // Shapes whose edges criss-cross the picture: their area says little of their work.
    TEmf Stars(1000, 1000);
    Stars.SolidBrush(1, 0x000000);
    std::vector<std::pair<int, int>> Points;
    for (int K = 0; K < 32000; ++K)
        Points.emplace_back((K * 37) % 1000, (K * 91) % 1000);
    for (int K = 0; K < 30; ++K)
        Stars.Polygon16(Points);
    // Dashed lines billions of pixels long.
    TEmf Dashes(1000, 1000);
    {
        CraftedMetafiles::TBytes Pen;
        for (std::uint32_t V : {1u, 1u, 1u, 0u, 0u}) // object 1, dashed, one pixel wide, black
            Put32(Pen, V);
        Dashes.Record(38, Pen).Select(1);
    }
    for (int K = 0; K < 20000; ++K) {
        CraftedMetafiles::TBytes From, To;
        Put32(From, static_cast<std::uint32_t>(-2000000000));
        Put32(From, static_cast<std::uint32_t>(K % 1000));
        Put32(To, 2000000000);
        Put32(To, static_cast<std::uint32_t>(K % 1000));
        Dashes.Record(27, From).Record(54, To); // move, line
    }
    const TCase Cases[] = {
        {"thirty shapes of 32 000 criss-crossing edges", Bytes(Stars.Bytes()), true},
        {"twenty thousand dashed lines four billion pixels long", Bytes(Dashes.Bytes()), true},
        {"five thousand triangles over a 1000 x 1000 picture", Bytes(Triangles(1000, 5000).Bytes()), true},
        {"two thousand small holes cut one by one into the clip", Bytes(Holes.Bytes()), true},
        {"three thousand glyphs of 1000 pixels piled on one place",
         Bytes(TEmf(1000, 1000).Font(1, 1000).PiledText(-100, -300, 3000).Bytes()), true},
        {"five thousand rectangles over a 1000 x 1000 Windows metafile", Bytes(Rectangles.Bytes()), true},
        {"a hundred triangles: a heavy but fair picture", Bytes(Triangles(1000, 100).Bytes()), false},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        const TPlayed Played = Play(Case.Data);
        if (Case.TooComplex) {
            EXPECT_EQ(Played.Error, Consts::SMetafileTooComplex);
            // Nothing half drawn is left behind.
            EXPECT_EQ(Played.Black, 0);
        } else {
            EXPECT_EQ(Played.Error, "");
            EXPECT_GT(Played.Black, 1000LL * 1000 / 3);
        }
    }
}

TEST(MetafileHostile, UnitsPastEveryNumberNeitherReachThePainterNorSwitchOffTheWorkLimit)
{
    // Units multiplied past every finite number, a rectangle drawn in them, the units set right
    // again, then Count full-picture rectangles: minutes of painting once the work limit had been
    // spent with a NaN.
    struct TCase {
        const char* Name;
        std::function<QByteArray(int Side, int Count)> Make;
    };
    const TCase Cases[] = {
        {"a world transform scaled by 3e38 twelve times",
         [](int Side, int Count) { return Bytes(WorldToInfinity(Side, Count).Bytes()); }},
        {"a viewport extent scaled by 2147483647 forty times, then by 0",
         [](int Side, int Count) { return Bytes(ViewportToInfinity(Side, Count).Bytes()); }},
        {"a Windows metafile's window extent scaled by 32767 eighty times, then by 0",
         [](int Side, int Count) { return Bytes(WindowToInfinity(Side, Count).Bytes()); }},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        const QByteArray Flood = Case.Make(1000, 30000);
        EXPECT_EQ(RunBounded([&] {
                      const TPlayed Played = Play(Flood);
                      return Played.Error == Consts::SMetafileTooComplex && Played.Black == 0;
                  }, 300), 0);
        // Units that would leave the numbers are refused where they are set: what is drawn in
        // them is drawn in the units before, and the picture is whole. (Played in a child too:
        // a parent that has painted may hold helper threads that a forked child lacks.)
        const QByteArray Fair = Case.Make(100, 1);
        EXPECT_EQ(RunBounded([&] {
                      const TPlayed Played = Play(Fair);
                      return Played.Error.empty() && Played.Black == 100 * 100;
                  }, 300), 0);
    }
}

TEST(MetafileHostile, AnAmountThatIsNoNumberUsesUpTheWholeWorkLimit)
{
    const double Amounts[] = {std::nan(""), -1.0, -std::numeric_limits<double>::infinity(),
                              std::numeric_limits<double>::infinity()};
    for (double Amount : Amounts) {
        SCOPED_TRACE(Amount);
        MetafilePlay::TPlayBudget Budget(1e9);
        EXPECT_THROW(Budget.Spend(Amount), EInvalidGraphic);
        // Spent for good: nothing more may be done.
        EXPECT_THROW(Budget.Spend(0), EInvalidGraphic);
        EXPECT_LT(Budget.Left(), 0);
    }
    MetafilePlay::TPlayBudget Budget(100);
    EXPECT_NO_THROW(Budget.Spend(60));
    EXPECT_NO_THROW(Budget.Spend(40));
    EXPECT_THROW(Budget.Spend(1), EInvalidGraphic);
}

// Records that the record library has no check for (escapes, colour profiles, GL records, types
// beyond the format's) are passed over without a word of the library's own on standard error.
TEST(MetafileHostile, RecordsTheLibraryCannotCheckAreSkippedQuietly)
{
    TEmf E(20, 20);
    E.Select(0x80000004);
    for (std::uint32_t Type : {96u, 106u, 110u, 121u, 200u})
        E.Record(Type, CraftedMetafiles::TBytes(40, 0));
    E.Rectangle(0, 0, 20, 20);
    const QByteArray Data = Bytes(E.Bytes());
    std::fflush(stderr);
    FILE* Capture = std::tmpfile();
    ASSERT_NE(Capture, nullptr);
    const int Saved = ::dup(STDERR_FILENO);
    ::dup2(::fileno(Capture), STDERR_FILENO);
    const TPlayed Played = Play(Data);
    std::fflush(stderr);
    ::dup2(Saved, STDERR_FILENO);
    ::close(Saved);
    std::string Said(4096, '\0');
    std::rewind(Capture);
    Said.resize(std::fread(Said.data(), 1, Said.size(), Capture));
    std::fclose(Capture);
    EXPECT_EQ(Said, "");
    EXPECT_EQ(Played.Error, "");
    EXPECT_EQ(Played.Black, 20 * 20);
}

TEST(MetafileHostile, WindowsMetafileObjectsTakeTheLowestFreeSlot)
{
    struct TCase {
        const char* Name;
        std::function<void(TWmf&)> Records;
        bool Black;
    };
    const TCase Cases[] = {
        {"a deleted slot is taken again",
         [](TWmf& W) { W.SolidBrush(0xFFFFFF).SolidBrush(0xFFFFFF).Delete(0).SolidBrush(0x000000).Select(0); }, true},
        {"a slot deleted twice is handed out once",
         [](TWmf& W) { W.SolidBrush(0xFFFFFF).Delete(0).Delete(0).SolidBrush(0x000000).SolidBrush(0xFFFFFF).Select(0); },
         true},
        {"beyond the stated table the table grows",
         [](TWmf& W) { W.SolidBrush(0xFFFFFF).SolidBrush(0xFFFFFF).SolidBrush(0x000000).Select(2); }, true},
        {"the lowest of several free slots comes first",
         [](TWmf& W) {
             W.SolidBrush(0xFFFFFF).SolidBrush(0xFFFFFF).SolidBrush(0xFFFFFF).Delete(2).Delete(1).SolidBrush(0x000000).Select(1);
         },
         true},
        {"a slot never filled selects nothing", [](TWmf& W) { W.SolidBrush(0x000000).Delete(0).Select(0); }, false},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TWmf W(20, 20, 1);
        Case.Records(W);
        W.Rectangle(-10, -10, 30, 30); // past the picture, so that only its fill shows
        const TPlayed Played = Play(Bytes(W.Bytes()));
        ASSERT_EQ(Played.Error, "");
        EXPECT_EQ(Played.Black, Case.Black ? 400 : 0);
    }
}

TEST(MetafileHostile, AFrameStoredBackwardsIsTheSameFrame)
{
    const int W = TEmf::FrameUnits(100), H = TEmf::FrameUnits(50);
    // A placeable Windows metafile's bounding box (left, top, right, bottom at bytes 6 to 13),
    // with the header's check word made again.
    auto Placeable = [](std::int16_t L, std::int16_t T, std::int16_t R, std::int16_t B) {
        TWmf Wmf(100, 50, 1);
        Wmf.SolidBrush(0).Select(0).Rectangle(0, 0, 50, 25);
        CraftedMetafiles::TBytes Data = Wmf.Bytes();
        const std::int16_t Box[4] = {L, T, R, B};
        for (int K = 0; K < 4; ++K) {
            Data[6 + 2 * K] = static_cast<std::uint8_t>(Box[K] & 0xFF);
            Data[7 + 2 * K] = static_cast<std::uint8_t>((Box[K] >> 8) & 0xFF);
        }
        std::uint16_t Sum = 0;
        for (int K = 0; K < 20; K += 2)
            Sum ^= static_cast<std::uint16_t>(Data[K] | (Data[K + 1] << 8));
        Data[20] = static_cast<std::uint8_t>(Sum & 0xFF);
        Data[21] = static_cast<std::uint8_t>(Sum >> 8);
        return Bytes(Data);
    };
    auto Enhanced = [](std::int32_t L, std::int32_t T, std::int32_t R, std::int32_t B) {
        return Bytes(TEmf(L, T, R, B, 2).SolidBrush(1, 0).Polygon16(FullTriangle(50)).Bytes());
    };
    struct TCase {
        const char* Name;
        QByteArray Data;
        std::string Error;
    };
    const TCase Cases[] = {
        {"as it should be", Enhanced(0, 0, W, H), ""},
        {"right before left", Enhanced(W, 0, 0, H), ""},
        {"bottom above top", Enhanced(0, H, W, 0), ""},
        {"both", Enhanced(W, H, 0, 0), ""},
        {"no width: nothing to show", Enhanced(0, 0, 0, H), Consts::SInvalidMetafile},
        {"Windows metafile, as it should be", Placeable(0, 0, 100, 50), ""},
        {"Windows metafile, right before left", Placeable(100, 0, 0, 50), ""},
        {"Windows metafile, bottom above top", Placeable(0, 50, 100, 0), ""},
        {"Windows metafile without height", Placeable(0, 0, 100, 0), Consts::SInvalidMetafile},
    };
    long long Expected[2] = {-1, -1}; // enhanced, Windows
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        const TPlayed Played = Play(Case.Data);
        ASSERT_EQ(Played.Error, Case.Error);
        if (!Case.Error.empty())
            continue;
        EXPECT_EQ(Played.Raster.Width(), 100);
        EXPECT_EQ(Played.Raster.Height(), 50);
        EXPECT_GT(Played.Black, 1000);
        long long& Same = Expected[std::string(Case.Name).rfind("Windows", 0) == 0 ? 1 : 0];
        if (Same < 0)
            Same = Played.Black;
        EXPECT_EQ(Played.Black, Same);
    }
}

} // namespace
