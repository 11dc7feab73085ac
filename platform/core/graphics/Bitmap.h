#pragma once
// Windows bitmap files (.bmp), read by our own reader. Reading checks the headers and keeps the
// file's bytes; drawing decodes one row at a time straight into the canvas, top row first, so a
// large picture never exists as a full-colour copy.

#include <array>
#include <cstdint>

#include "Graphics.h"

class TBitmap : public TGraphic {
public:
    // An empty file gives an empty picture. A file without the "BM" signature or with a header
    // this reader cannot take fails with "Bitmap image is not valid"; one that ends inside its
    // file header, info header or colour table fails with "Stream read error". Pixel data cut
    // short is no failure: the missing pixels take colour index 0.
    void LoadFromBytes(const QByteArray& Data) override;
    int Width() const override { return FWidth; }
    int Height() const override { return FHeight; }
    void Draw(TPictureCanvas& Canvas) const override;

private:
    enum class TEncoding { Rgb, BitFields, Rle4, Rle8, Rle24 };

    void DrawRows(TPictureCanvas& Canvas) const;
    void DrawRle(TPictureCanvas& Canvas) const;

    QByteArray FData; // the whole file, shared with the caller's copy
    int FWidth = 0;
    int FHeight = 0;
    int FBitCount = 0;
    bool FTopDown = false;
    TEncoding FEncoding = TEncoding::Rgb;
    long long FPixelOffset = 0;
    // Red, green, blue and alpha masks of 16- and 32-bit pixels; an alpha mask of 0 is opaque.
    std::array<std::uint32_t, 4> FMasks{};
    // The colour table as opaque 0xAARRGGBB; indices beyond the file's table take entry 0.
    std::array<std::uint32_t, 256> FPalette{};
};
