#include <gtest/gtest.h>

#include <QRgb>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <stdexcept>
#include <vector>

#include "Graphics.h"
#include "uCanvasPipe.h"
#include "uMonoRaster.h"
#include "uPictureScaler.h"

namespace {

// A picture of known pixels, handed to the canvas in one of the row formats, top down or bottom
// up, as whole rows or as rows cut at a column (as a frame inside a larger picture comes).
struct TTestPixel {
    std::uint8_t R, G, B, A;
};

class TTestPicture final : public TGraphic {
public:
    TTestPicture(int Width, int Height, std::vector<TTestPixel> Pixels, TPixelFormat Format)
        : FWidth(Width), FHeight(Height), FPixels(std::move(Pixels)), FFormat(Format)
    {
    }
    bool BottomUp = false;
    int Split = 0; // rows drawn in two runs, the second starting at this column, when above 0

    void LoadFromBytes(const QByteArray&) override {}
    int Width() const override { return FWidth; }
    int Height() const override { return FHeight; }

    void Draw(TPictureCanvas& Canvas) const override
    {
        for (int N = 0; N < FHeight; ++N) {
            const int Y = BottomUp ? FHeight - 1 - N : N;
            const std::vector<std::uint8_t> Row = RowBytes(Y);
            const int Size = static_cast<int>(Row.size()) / FWidth;
            if (Split > 0 && Split < FWidth) {
                Canvas.DrawRow(0, Y, Row.data(), Split, FFormat);
                Canvas.DrawRow(Split, Y, Row.data() + Size * Split, FWidth - Split, FFormat);
            } else {
                Canvas.DrawRow(0, Y, Row.data(), FWidth, FFormat);
            }
        }
    }

    const TTestPixel& At(int X, int Y) const { return FPixels[static_cast<size_t>(Y) * FWidth + X]; }

private:
    std::vector<std::uint8_t> RowBytes(int Y) const
    {
        std::vector<std::uint8_t> Row;
        for (int X = 0; X < FWidth; ++X) {
            const TTestPixel& P = At(X, Y);
            switch (FFormat) {
            case TPixelFormat::pfGray8: Row.push_back(P.R); break;
            case TPixelFormat::pfRGB24: Row.insert(Row.end(), {P.R, P.G, P.B}); break;
            case TPixelFormat::pfBGR24: Row.insert(Row.end(), {P.B, P.G, P.R}); break;
            case TPixelFormat::pfARGB32: {
                const QRgb C = qRgba(P.R, P.G, P.B, P.A);
                std::uint8_t Bytes[4];
                std::memcpy(Bytes, &C, 4);
                Row.insert(Row.end(), Bytes, Bytes + 4);
                break;
            }
            }
        }
        return Row;
    }

    int FWidth, FHeight;
    std::vector<TTestPixel> FPixels;
    TPixelFormat FFormat;
};

TTestPicture RandomPicture(int Width, int Height, TPixelFormat Format, unsigned Seed, bool SomeTransparent = false)
{
    std::mt19937 Random(Seed);
    std::vector<TTestPixel> Pixels;
    for (int I = 0; I < Width * Height; ++I) {
        auto Byte = [&] { return static_cast<std::uint8_t>(Random() & 0xFF); };
        TTestPixel P{Byte(), Byte(), Byte(), 255};
        if (Format == TPixelFormat::pfGray8)
            P.G = P.B = P.R;
        if (SomeTransparent && Random() % 3 == 0)
            P.A = static_cast<std::uint8_t>(Random() % 128);
        Pixels.push_back(P);
    }
    return TTestPicture(Width, Height, std::move(Pixels), Format);
}

// The box filter written out plainly: every source pixel's overlap with every target pixel.
// Channel: 0, 1 or 2 for red, green or blue alone instead of the brightness.
void ReferenceScale(const TTestPicture& Picture, int Width, int Height, std::vector<double>& Luma,
                    std::vector<bool>& Opaque, int Channel = -1)
{
    Luma.assign(static_cast<size_t>(Width) * Height, 0.0);
    Opaque.assign(Luma.size(), false);
    std::vector<double> Coverage(Luma.size(), 0.0);
    const double SX = static_cast<double>(Width) / Picture.Width();
    const double SY = static_cast<double>(Height) / Picture.Height();
    for (int Y = 0; Y < Picture.Height(); ++Y)
        for (int X = 0; X < Picture.Width(); ++X) {
            const TTestPixel& P = Picture.At(X, Y);
            if (P.A < 128)
                continue;
            const double L = Channel == 0 ? P.R : Channel == 1 ? P.G : Channel == 2 ? P.B
                                                                   : 0.299 * P.R + 0.587 * P.G + 0.114 * P.B;
            for (int TY = 0; TY < Height; ++TY) {
                const double OY = std::min((Y + 1) * SY, TY + 1.0) - std::max(Y * SY, static_cast<double>(TY));
                if (OY <= 0)
                    continue;
                for (int TX = 0; TX < Width; ++TX) {
                    const double OX = std::min((X + 1) * SX, TX + 1.0) - std::max(X * SX, static_cast<double>(TX));
                    if (OX <= 0)
                        continue;
                    Luma[static_cast<size_t>(TY) * Width + TX] += L * OX * OY;
                    Coverage[static_cast<size_t>(TY) * Width + TX] += OX * OY;
                }
            }
        }
    for (size_t I = 0; I < Luma.size(); ++I) {
        Opaque[I] = Coverage[I] >= 0.5;
        Luma[I] = Opaque[I] ? Luma[I] / Coverage[I] : 0.0;
    }
}

// Averages agree with the plain box filter for every row format, shrinking and growing, rows in
// any order and in pieces, transparency included.
TEST(PictureScaler, AveragesMatchThePlainBoxFilter)
{
    struct TCase {
        int SourceWidth, SourceHeight, Width, Height;
        TPixelFormat Format;
        bool BottomUp;
        int Split;
        bool Transparent;
    };
    const TCase Cases[] = {
        {64, 48, 56, 42, TPixelFormat::pfGray8, false, 0, false},   // a little smaller
        {101, 37, 13, 5, TPixelFormat::pfRGB24, false, 0, false},   // a strong reduction
        {40, 30, 40, 30, TPixelFormat::pfBGR24, true, 0, false},    // own size, bottom up
        {7, 5, 23, 17, TPixelFormat::pfRGB24, false, 0, false},     // grown
        {50, 20, 17, 9, TPixelFormat::pfGray8, false, 21, false},   // rows in two runs
        {33, 27, 10, 8, TPixelFormat::pfARGB32, false, 0, false},   // opaque colour with alpha
        {33, 27, 10, 8, TPixelFormat::pfARGB32, true, 11, true},    // partly transparent
        {9000, 3, 7, 2, TPixelFormat::pfGray8, false, 0, false},    // a row too long for 32-bit sums
    };
    unsigned Seed = 1;
    for (const TCase& C : Cases) {
        SCOPED_TRACE(testing::Message() << C.SourceWidth << "x" << C.SourceHeight << " to " << C.Width << "x"
                                        << C.Height << " format " << static_cast<int>(C.Format));
        TTestPicture Picture = RandomPicture(C.SourceWidth, C.SourceHeight, C.Format, Seed++, C.Transparent);
        Picture.BottomUp = C.BottomUp;
        Picture.Split = C.Split;
        std::vector<double> Luma;
        std::vector<bool> Opaque;
        ReferenceScale(Picture, C.Width, C.Height, Luma, Opaque);
        const TGreyPicture Grey = ScalePictureGrey(Picture, C.Width, C.Height);
        ASSERT_EQ(Grey.Width, C.Width);
        ASSERT_EQ(Grey.Height, C.Height);
        ASSERT_EQ(Grey.Luma.size(), Luma.size());
        int Mismatches = 0;
        for (size_t I = 0; I < Luma.size() && Mismatches < 5; ++I) {
            const bool Same = (Grey.Opaque[I] != 0) == Opaque[I] && (!Opaque[I] || std::abs(Grey.Luma[I] - Luma[I]) < 1e-2);
            if (!Same) {
                ++Mismatches;
                ADD_FAILURE() << "pixel " << I << ": " << Grey.Luma[I] << " / " << int(Grey.Opaque[I]) << ", expected "
                              << Luma[I] << " / " << Opaque[I];
            }
        }
        // Streamed, every row comes once, top first, with the same averages (rows must come in
        // order for that).
        if (C.BottomUp)
            continue;
        int Next = 0;
        Mismatches = 0;
        StreamPictureGrey(Picture, C.Width, C.Height, false, [&](const float* RowLuma, const std::uint8_t* RowOpaque, int Y) {
            EXPECT_EQ(Y, Next++);
            for (int X = 0; X < C.Width && Mismatches < 5; ++X) {
                const size_t I = static_cast<size_t>(Y) * C.Width + X;
                if ((RowOpaque[X] != 0) != (Grey.Opaque[I] != 0) || std::abs(RowLuma[X] - Grey.Luma[I]) > 1e-3f) {
                    ++Mismatches;
                    ADD_FAILURE() << "streamed pixel " << X << "," << Y << ": " << RowLuma[X] << " / " << int(RowOpaque[X])
                                  << ", whole " << Grey.Luma[I] << " / " << int(Grey.Opaque[I]);
                }
            }
        });
        EXPECT_EQ(Next, C.Height);
    }
}

// Streaming hands every row over once, in order, whatever the scale: a single pixel grown to
// many thousands of rows (which it does without holding them), a few rows grown, many shrunk.
TEST(PictureScaler, StreamingHandsOverEveryRowOnce)
{
    struct TCase {
        int SourceWidth, SourceHeight, Width, Height;
    };
    for (const TCase C : {TCase{1, 1, 3000, 20000}, TCase{5, 2, 7, 5000}, TCase{300, 4000, 11, 3}}) {
        TTestPicture Picture = RandomPicture(C.SourceWidth, C.SourceHeight, TPixelFormat::pfRGB24, 7, false);
        int Next = 0;
        StreamPictureGrey(Picture, C.Width, C.Height, false, [&](const float*, const std::uint8_t* Opaque, int Y) {
            ASSERT_EQ(Y, Next++);
            ASSERT_EQ(Opaque[0], 1);
        });
        EXPECT_EQ(Next, C.Height);
    }
}

// Drawing at the own size applies the colour rule to every pixel of every format, for rows of
// any length drawn in two runs (the second mostly starting inside a byte).
TEST(PictureScaler, OwnSizeDrawingAppliesTheColourRuleToEveryPixel)
{
    const TPixelFormat Formats[] = {TPixelFormat::pfGray8, TPixelFormat::pfRGB24, TPixelFormat::pfBGR24,
                                    TPixelFormat::pfARGB32};
    unsigned Seed = 100;
    for (TPixelFormat Format : Formats)
        for (int Width : {1, 7, 8, 13, 64, 1500, 2100, 2400}) {
            SCOPED_TRACE(testing::Message() << "format " << static_cast<int>(Format) << ", width " << Width);
            TTestPicture Picture = RandomPicture(Width, 3, Format, Seed++, Format == TPixelFormat::pfARGB32);
            Picture.Split = Width / 3;
            TMonoRaster Raster;
            Raster.SetSize(Width, 3);
            for (int Y = 0; Y < 3; ++Y)
                for (int X = 0; X < Width; ++X)
                    Raster.SetPixel(X, Y, (X + Y) % 2 == 0);
            Raster.Draw(Picture);
            int Mismatches = 0;
            for (int Y = 0; Y < 3; ++Y)
                for (int X = 0; X < Width && Mismatches < 5; ++X) {
                    const TTestPixel& P = Picture.At(X, Y);
                    const bool Expected = P.A < 128 ? (X + Y) % 2 == 0 : IsWhiteRGB(P.R, P.G, P.B);
                    if (Raster.Pixel(X, Y) != Expected) {
                        ++Mismatches;
                        ADD_FAILURE() << "pixel " << X << ", " << Y;
                    }
                }
        }
}

// Colour: each channel is the plain box filter's average of that channel, what is not opaque is
// white, for every row format, at the picture's own size and scaled either way, rows whole or in
// pieces.
TEST(PictureScaler, ColourChannelsMatchThePlainBoxFilter)
{
    struct TCase {
        int SourceWidth, SourceHeight, Width, Height;
        TPixelFormat Format;
        bool Transparent;
        int Split;
    };
    const TCase Cases[] = {
        {13, 9, 13, 9, TPixelFormat::pfRGB24, false, 0},  {13, 9, 13, 9, TPixelFormat::pfARGB32, true, 5},
        {40, 30, 7, 5, TPixelFormat::pfBGR24, false, 0},  {40, 30, 7, 5, TPixelFormat::pfARGB32, true, 11},
        {6, 4, 17, 13, TPixelFormat::pfRGB24, false, 2},  {9, 7, 9, 21, TPixelFormat::pfGray8, false, 0},
        {25, 3, 4, 2, TPixelFormat::pfARGB32, false, 0},
    };
    unsigned Seed = 7;
    for (const TCase& C : Cases) {
        SCOPED_TRACE(std::to_string(C.SourceWidth) + "x" + std::to_string(C.SourceHeight) + " to " + std::to_string(C.Width)
                     + "x" + std::to_string(C.Height) + " format " + std::to_string(static_cast<int>(C.Format)));
        TTestPicture Picture = RandomPicture(C.SourceWidth, C.SourceHeight, C.Format, Seed++, C.Transparent);
        Picture.Split = C.Split;
        std::vector<double> Want[3];
        std::vector<bool> Opaque;
        for (int K = 0; K < 3; ++K)
            ReferenceScale(Picture, C.Width, C.Height, Want[K], Opaque, K);
        int Rows = 0;
        StreamPictureColour(Picture, C.Width, C.Height, false, [&](const float* Red, const float* Green, const float* Blue, int Y) {
            ASSERT_EQ(Y, Rows++);
            const float* Got[3] = {Red, Green, Blue};
            for (int X = 0; X < C.Width; ++X) {
                const size_t I = static_cast<size_t>(Y) * C.Width + X;
                for (int K = 0; K < 3; ++K)
                    ASSERT_NEAR(Got[K][X], Opaque[I] ? Want[K][I] : 255.0, 0.02) << X << "," << Y << " channel " << K;
            }
        });
        EXPECT_EQ(Rows, C.Height);
    }
}

} // namespace

namespace {

// Keeps what it is given, row by row, and fails at a chosen row.
class TRecordingCanvas final : public TPictureCanvas {
public:
    explicit TRecordingCanvas(int FailAt = -1) : FFailAt(FailAt) {}
    int Width() const override { return 1000; }
    int Height() const override { return 1000; }
    void DrawRow(int X, int Y, const std::uint8_t* Pixels, int Count, TPixelFormat Format) override
    {
        if (Y == FFailAt)
            throw std::runtime_error("target failed");
        Rows.push_back({X, Y, std::vector<std::uint8_t>(Pixels, Pixels + static_cast<size_t>(Count) * BytesPerPixel(Format))});
    }
    struct TRow {
        int X, Y;
        std::vector<std::uint8_t> Pixels;
        bool operator==(const TRow&) const = default;
    };
    std::vector<TRow> Rows;

private:
    int FFailAt;
};

} // namespace

// The pipe that lets a large picture be scaled on a second thread while it is decoded: the target
// gets every row as drawn, in order, in every format and across many blocks; its failure is
// thrown again on the drawing side and stops the rows after it; a failure on the drawing side
// leaves the pipe to wind down cleanly.
TEST(CanvasPipe, HandsOverEveryRowInOrderAndBringsBackFailures)
{
    TRecordingCanvas Direct, Target;
    {
        TCanvasPipe Pipe(Target);
        const TPixelFormat Formats[] = {TPixelFormat::pfGray8, TPixelFormat::pfRGB24, TPixelFormat::pfBGR24, TPixelFormat::pfARGB32};
        std::vector<std::uint8_t> Pixels(4 * 5000);
        for (int Y = 0; Y < 700; ++Y) {
            for (size_t I = 0; I < Pixels.size(); ++I)
                Pixels[I] = static_cast<std::uint8_t>(I * 7 + static_cast<size_t>(Y) * 13);
            const int X = Y % 3, Count = 1 + (Y * 977) % 5000;
            Pipe.DrawRow(X, Y, Pixels.data(), Count, Formats[Y % 4]);
            Direct.DrawRow(X, Y, Pixels.data(), Count, Formats[Y % 4]);
        }
        Pipe.Finish();
    }
    EXPECT_EQ(Target.Rows, Direct.Rows);

    TRecordingCanvas Failing(300);
    std::vector<std::uint8_t> Row(20000, 128);
    auto DrawAll = [&] {
        TCanvasPipe Pipe(Failing);
        for (int Y = 0; Y < 1000; ++Y)
            Pipe.DrawRow(0, Y, Row.data(), 20000, TPixelFormat::pfGray8);
        Pipe.Finish();
    };
    EXPECT_THROW(DrawAll(), std::runtime_error);
    ASSERT_EQ(Failing.Rows.size(), 300u);
    EXPECT_EQ(Failing.Rows.back().Y, 299);

    TRecordingCanvas Quiet;
    EXPECT_THROW(
        {
            TCanvasPipe Pipe(Quiet);
            for (int Y = 0; Y < 50; ++Y)
                Pipe.DrawRow(0, Y, Row.data(), 20000, TPixelFormat::pfGray8);
            throw std::logic_error("decoder failed");
        },
        std::logic_error);
    EXPECT_EQ(Quiet.Rows.size(), 50u); // the rows drawn before are all there
}
