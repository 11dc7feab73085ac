#pragma once
// Drawing a picture at another size: the colours are averaged over each target pixel (a box
// filter) before the colour rule turns them black or white, so a picture scaled down keeps its
// tones instead of its noise.

class TGraphic;
class TMonoRaster;

// Draws Graphic scaled to Width x Height at (0, 0) of Raster (clipped to it). Target pixels that
// the picture covers less than half with opaque pixels keep their values.
void DrawPictureScaled(TMonoRaster& Raster, const TGraphic& Graphic, int Width, int Height);
