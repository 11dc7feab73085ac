#pragma once
// Drawing a picture at another size: the colours are averaged over each target pixel (a box
// filter) before the colour rule turns them black or white, so a picture scaled down keeps its
// tones instead of its noise.

#include <cstdint>
#include <functional>

#include "uToneMatcher.h"

class TGraphic;

// The picture scaled to Width x Height as brightness, averaged over each target pixel; a target
// pixel is opaque when opaque source pixels cover at least half of it. A picture with no pixels
// is still decoded, so that damaged data fails here as it does at the picture's own size.
// ReducedDecode lets a JPEG picture be decoded at the smallest of libjpeg's reduced scales that
// gives half as many pixels again as Width x Height: much faster, and nearly the same averages.
// A JPEG in colour is read as its luma channel, the brightness it stores.
TGreyPicture ScalePictureGrey(const TGraphic& Graphic, int Width, int Height,
                              bool ReducedDecode = false);

// Receives one row of the scaled picture: Width brightness values and opaque flags, as in
// TGreyPicture; Y counts from the top.
using TGreyRowSink = std::function<void(const float* Luma, const std::uint8_t* Opaque, int Y)>;

// The same scaling as ScalePictureGrey, handed over a row at a time, top first, as soon as each
// row is complete: memory stays a few rows of the target and of the picture whatever the sizes.
// Every one of the Height rows is handed over once.
void StreamPictureGrey(const TGraphic& Graphic, int Width, int Height, bool ReducedDecode,
                       const TGreyRowSink& Row);

// Receives one row of the scaled picture in colour: Width values (0 to 255) of each of red, green
// and blue, what is not opaque already shown as the white behind it; Y counts from the top.
using TColourRowSink = std::function<void(const float* Red, const float* Green, const float* Blue, int Y)>;

// The same scaling as StreamPictureGrey, of each colour channel: every one of the Height rows is
// handed over once, top first, and memory stays a few rows whatever the sizes. At the picture's
// own size the decoder's rows are handed on as they are.
void StreamPictureColour(const TGraphic& Graphic, int Width, int Height, bool ReducedDecode,
                         const TColourRowSink& Row);
