#include <gtest/gtest.h>

#include <gif_lib.h>

#include <QByteArray>

#include <vector>

#include "graphics/GIFImage.h"
#include "uMonoRaster.h"

namespace {

// One black image of ImageWidth x ImageHeight at (Left, Top) on a logical screen of
// ScreenWidth x ScreenHeight, written by giflib's encoder.
QByteArray GifWithScreen(int ScreenWidth, int ScreenHeight, int Left, int Top, int ImageWidth,
                         int ImageHeight)
{
    QByteArray Out;
    auto Write = [](GifFileType* File, const GifByteType* Bytes, int Count) {
        static_cast<QByteArray*>(File->UserData)->append(reinterpret_cast<const char*>(Bytes), Count);
        return Count;
    };
    int Error = 0;
    GifFileType* File = EGifOpen(&Out, Write, &Error);
    const GifColorType Colors[2] = {{0, 0, 0}, {255, 255, 255}};
    ColorMapObject* Map = GifMakeMapObject(2, Colors);
    EXPECT_EQ(EGifPutScreenDesc(File, ScreenWidth, ScreenHeight, 1, 1, Map), GIF_OK);
    GifFreeMapObject(Map);
    EXPECT_EQ(EGifPutImageDesc(File, Left, Top, ImageWidth, ImageHeight, false, nullptr), GIF_OK);
    std::vector<GifPixelType> Row(static_cast<size_t>(ImageWidth), 0);
    for (int Y = 0; Y < ImageHeight; ++Y)
        EXPECT_EQ(EGifPutLine(File, Row.data(), ImageWidth), GIF_OK);
    EXPECT_EQ(EGifCloseFile(File, &Error), GIF_OK);
    return Out;
}

// A screen smaller than its first image, or of 0 x 0, must neither crop nor empty the picture:
// the picture spans the screen and the image's frame together.
TEST(GifScreen, PictureIsTheUnionOfScreenAndFirstImage)
{
    struct TCase {
        int ScreenWidth, ScreenHeight, Left, Top, ImageWidth, ImageHeight;
        int Width, Height;
    };
    const TCase Cases[] = {
        {10, 6, 2, 1, 3, 2, 10, 6},  // image inside the screen: the screen
        {4, 3, 0, 0, 9, 7, 9, 7},    // screen smaller than the image
        {0, 0, 0, 0, 5, 4, 5, 4},    // no screen at all
        {6, 6, 4, 5, 4, 3, 8, 8},    // image reaching beyond the screen's corner
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(testing::Message() << C.ScreenWidth << "x" << C.ScreenHeight << " image at "
                                        << C.Left << "," << C.Top);
        TGIFImage Image;
        Image.LoadFromBytes(GifWithScreen(C.ScreenWidth, C.ScreenHeight, C.Left, C.Top,
                                          C.ImageWidth, C.ImageHeight));
        ASSERT_EQ(Image.Width(), C.Width);
        ASSERT_EQ(Image.Height(), C.Height);
        TMonoRaster Raster;
        Raster.SetSize(Image.Width(), Image.Height());
        Raster.FillRect(0, 0, Raster.Width(), Raster.Height());
        Raster.Draw(Image);
        for (int Y = 0; Y < C.Height; ++Y)
            for (int X = 0; X < C.Width; ++X) {
                const bool InImage = X >= C.Left && X < C.Left + C.ImageWidth && Y >= C.Top
                    && Y < C.Top + C.ImageHeight;
                EXPECT_EQ(Raster.Pixel(X, Y), !InImage) << X << "," << Y;
            }
    }
}

} // namespace
