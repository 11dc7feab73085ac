#pragma once
// A picture of one bit per pixel: bit 1 white, bit 0 black, row 0 on top, the leftmost pixel of
// a byte in its most significant bit. The matcher reads it through ScanLine alone, so this header
// stays free of Qt; text and picture drawing live in the implementation.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BigBuffers.h"

class QString;
class TFont;
class TGraphic;

struct TTextExtent {
    int cx = 0;
    int cy = 0;
};

class TMonoRaster {
public:
    // A new raster is 1 x 1 and white.
    TMonoRaster();
    TMonoRaster(const TMonoRaster& Other);
    TMonoRaster& operator=(const TMonoRaster& Other);
    // Takes the other raster's pixels and font; the other is left 0 x 0 with this one's old font.
    TMonoRaster& operator=(TMonoRaster&& Other) noexcept;
    ~TMonoRaster();

    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    // Bytes from one row to the next; rows are padded to whole 64-bit words so that word-wise
    // readers never run past the end of a row.
    int Stride() const { return FStride; }

    // Resizing keeps the pixels inside both the old and the new extent; new pixels are white.
    void SetWidth(int Value);
    void SetHeight(int Value);
    void SetSize(int NewWidth, int NewHeight);

    // Every pixel inside the rectangle, clipped to the raster, becomes white.
    void FillRect(int Left, int Top, int Right, int Bottom);

    // The font of the text operations; its colour is ignored, glyphs are always black.
    TFont& Font();
    const TFont& Font() const;

    // Width (the sum of the characters' integer advances) and height (ascent plus descent) of a
    // single-byte text in the raster's font and character set.
    TTextExtent TextExtent(const std::string& Text) const;
    // Draws the whole text, code 0 included, as one run at (X, Y): black glyphs on an opaque white
    // background, each character at the same integer advance that TextExtent sums, clipped. Every
    // code is drawn in its place, controls too (the face's glyph for it or its missing-glyph box),
    // with the font's underline and strikeout. Drawing needs at most a few MiB beside the raster.
    void TextOut(int X, int Y, const std::string& Text);
    // The same for characters of Unicode's basic plane, taken as they are.
    void TextOut(int X, int Y, const std::u16string& Text);

    // Draws a loaded picture at its own size at (0, 0), reduced to black and white; transparent
    // pixels keep their values.
    void Draw(const TGraphic& Graphic);
    // The same, calling RowDrawn(Y) after each run of pixels drawn into row Y.
    void Draw(const TGraphic& Graphic, const std::function<void(int Y)>& RowDrawn);

    // The bytes of row Y; fails with "Scan line index out of range" outside 0 <= Y < Height.
    std::uint8_t* ScanLine(int Y);
    const std::uint8_t* ScanLine(int Y) const;

    bool Pixel(int X, int Y) const
    {
        return (FBits[static_cast<size_t>(Y) * FStride + (X >> 3)] & (0x80 >> (X & 7))) != 0;
    }
    void SetPixel(int X, int Y, bool White);

private:
    int FWidth = 0;
    int FHeight = 0;
    int FStride = 0;
    TBigVector<std::uint8_t> FBits;
    std::unique_ptr<TFont> FFont;

    void DrawText(int X, int Y, const QString& Text);
};
