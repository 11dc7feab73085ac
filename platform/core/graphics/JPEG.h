#pragma once
// JPEG pictures through libjpeg. Loading keeps the compressed file and reads its header only;
// the picture is decompressed when it is drawn, a few rows at a time straight into the canvas,
// so a large photograph never needs a full-colour copy in memory.

#include "Graphics.h"

// A failure reported by libjpeg: "JPEG error #%d" with the library's own message number; its
// detail is the library's text for it. Code 0: a file the decoder stopped reading before the
// library failed (more scans than JPEGScanLimit), with a text of its own.
class EJPEG : public EInvalidGraphic {
public:
    EJPEG(int Code, std::string Message, std::string Detail = {})
        : EInvalidGraphic(std::move(Message), std::move(Detail)), FCode(Code)
    {
    }
    int Code() const { return FCode; }

private:
    int FCode;
};

// The most scans a file may have. Each scan makes the decoder walk the blocks of the picture
// again; encoders write about ten, tuned progressive files a few dozen. A large picture may have
// fewer: as many as JPEGScanBlocks block visits allow, and never fewer than JPEGLeastScanLimit.
inline constexpr int JPEGScanLimit = 300;
inline constexpr int JPEGLeastScanLimit = 64;
inline constexpr long long JPEGScanBlocks = 200'000'000;
// The limit for a picture of Blocks blocks (8 x 8 pixels of each component).
int JPEGScanLimitFor(long long Blocks);

class TJPEGImage : public TGraphic {
public:
    // Takes in the file and reads its header (size and colour space). Fails with "JPEG error #%d"
    // on a damaged header and with the too-large error on absurd dimensions. An empty file reads
    // as a 0 x 0 picture; whether its data is sound only shows when it is drawn.
    void LoadFromBytes(const QByteArray& Data) override;
    int Width() const override { return FWidth; }
    int Height() const override { return FHeight; }
    // A loaded picture is always drawn, even at 0 x 0: drawing is where the data gets decoded,
    // and where an empty file reports its error.
    bool Empty() const override { return !FLoaded; }
    // Decompresses the whole picture at full size, 24-bit colour (8-bit grey for a greyscale
    // file). Warnings of the decoder do not stop it: data that ends early is drawn as far as it
    // goes and the rest as the decoder fills it; the first warning is kept in Warning(). On an
    // error the rows already drawn are drawn white again, so the canvas is left as white as it
    // was handed over.
    void Draw(TPictureCanvas& Canvas) const override;

    // Decompresses at Eighths / 8 of the picture's size (1, 2, 4 or 8), which libjpeg does far
    // faster than a full decode; the canvas receives ScaledSize(Width(), Eighths) pixels a row.
    // Luma: a colour picture is handed over as its luma channel alone (8-bit grey), which spares
    // the decoder its chroma and colour conversion.
    void DrawScaled(TPictureCanvas& Canvas, int Eighths, bool Luma = false) const;
    // The smallest of those scales that still gives one and a half times Width x Height pixels.
    int ReducedScale(int Width, int Height) const;
    static int ScaledSize(int Size, int Eighths) { return static_cast<int>((static_cast<long long>(Size) * Eighths + 7) / 8); }

    // Whether the file holds a greyscale picture.
    bool Grayscale() const { return FGrayscale; }

private:
    QByteArray FData; // the compressed file, shared with the caller's copy
    bool FLoaded = false;
    bool FGrayscale = false;
    int FWidth = 0;
    int FHeight = 0;
};
