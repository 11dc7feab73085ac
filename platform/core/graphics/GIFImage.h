#pragma once
// GIF pictures through giflib: the first image of the file (also of an animation), drawn at its
// place on the logical screen; its transparent colour and the screen outside it stay transparent.


#include <array>
#include <cstdint>
#include <vector>

#include "Graphics.h"

class TGIFImage : public TGraphic {
public:
    void LoadFromBytes(const QByteArray& Data) override;
    int Width() const override { return FWidth; }
    int Height() const override { return FHeight; }
    void Draw(TPictureCanvas& Canvas) const override;

private:
    int FWidth = 0;  // the logical screen
    int FHeight = 0;
    int FLeft = 0;   // the first image within the screen
    int FTop = 0;
    int FImageWidth = 0;
    int FImageHeight = 0;
    std::vector<std::uint8_t> FIndices; // colour indices of the first image, top row first
    std::array<TRgb, 256> FColors{};    // its colour table; the transparent colour has alpha 0
};
