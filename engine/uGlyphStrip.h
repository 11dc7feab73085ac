#pragma once
// The font side of the translation: the characters 0..254 of a font side by side in one raster.

class TFont;
class TMonoRaster;

struct TCellSize {
    int Width = 0;  // half the measured width of "gM"
    int Height = 0; // the measured height of the text's extent
};

// The largest character cell, either way, that a glyph strip is built for: 255 cells of it stay a
// few megabytes. The same bound holds for the character height asked for.
inline constexpr int MaxGlyphCellPixels = 512;

inline constexpr const char* SGlyphHeightTooLarge =
    "A character height of %lld pixels is too large for the glyph strip (%d pixels at most)";
inline constexpr const char* SGlyphCellTooLarge =
    "A character cell of %d x %d pixels is too large for the glyph strip (%d pixels at most)";

// Draws the strip of Font into Strip (black on white whatever the font's colour, underline and
// strikeout included) and returns the cell size. Strip ends FCellWidth x 255 by FCellHeight.
// A font whose height or cell exceeds MaxGlyphCellPixels is refused with an error; on any error
// Strip, its font included, is left as it was.
TCellSize BuildGlyphStrip(TMonoRaster& Strip, const TFont& Font);
