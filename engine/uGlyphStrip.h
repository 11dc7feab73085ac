#pragma once
// The font side of the translation: the characters 0..254 of a font side by side in one raster,
// and after them, for the converter's symbol sets, any other characters each in a cell of its own.

#include <string>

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
inline constexpr const char* SGlyphStripTooWide = "A glyph strip of %lld cells is too wide (%d cells at most)";
inline constexpr const char* SGlyphCellTooLarge =
    "A character cell of %d x %d pixels is too large for the glyph strip (%d pixels at most)";

// Draws the strip of Font into Strip (black on white whatever the font's colour, underline and
// strikeout included) and returns the cell size. Strip ends FCellWidth x 255 by FCellHeight.
// A font whose height or cell exceeds MaxGlyphCellPixels is refused with an error; on any error
// Strip, its font included, is left as it was.
TCellSize BuildGlyphStrip(TMonoRaster& Strip, const TFont& Font);

// The same strip with the characters of Extra after the 255 cells, Extra[i] in cell 255 + i,
// each drawn alone at its cell's left edge. The strip ends FCellWidth x (255 + Extra's size) wide.
TCellSize BuildGlyphStrip(TMonoRaster& Strip, const TFont& Font, const std::u16string& Extra);

// The characters of Wanted, in their order, for which the face that Font is drawn with has a
// glyph of its own: neither another face's (text layout falls back on other faces for what a face
// lacks) nor its missing-glyph box.
std::u16string GlyphsOfFace(const TFont& Font, const std::u16string& Wanted);
