#pragma once
// Icons (.ico, and cursors, which share the layout): the largest image of the file, drawn through
// its mask or its alpha channel so that its transparent part keeps what lies beneath.

#include <QImage>

#include <array>
#include <cstddef>

#include "GraphicsGui.h"

class TIcon : public TGraphic {
public:
    void LoadFromBytes(const QByteArray& Data) override;
    int Width() const override { return FWidth; }
    int Height() const override { return FHeight; }
    void Draw(TPictureCanvas& Canvas) const override;

private:
    int FWidth = 0;
    int FHeight = 0;
    // A PNG-compressed image, decoded whole.
    QImage FPng;
    // A device-independent bitmap, drawn row by row from the file's bytes.
    QByteArray FData;
    std::size_t FPixels = 0;    // offset of the bottom row of the colour image
    std::size_t FStride = 0;    // bytes per colour row
    std::size_t FMask = 0;      // offset of the bottom row of the mask
    std::size_t FMaskStride = 0;
    int FBits = 0;
    bool FUseMask = false;      // otherwise the alpha channel of a 32-bit image
    std::array<QRgb, 256> FColors{};
};
