#pragma once
// The font side of the translation: the characters 0..254 of a font side by side in one raster.

class TFont;
class TMonoRaster;

struct TCellSize {
    int Width = 0;  // half the measured width of "gM"
    int Height = 0; // the measured height of the text's extent
};

// Draws the strip of Font into Strip (black on white whatever the font's colour, underline and
// strikeout included) and returns the cell size. Strip ends FCellWidth x 255 by FCellHeight.
TCellSize BuildGlyphStrip(TMonoRaster& Strip, const TFont& Font);
