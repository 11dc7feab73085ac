#pragma once
// Colour for the converter's text: the characters stay the ones the matcher chose; each takes the
// picture's mean colour under its glyph's ink (and, asked for, under the rest of its cell as the
// background), brought to the nearest colour of the terminal's palette in CIELAB and written as
// ANSI escapes. Free of Qt's GUI.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "uCharMatcher.h" // TCellRow

class TConverter;
class TGraphic;

enum class TColourMode { cmNone, cm16, cm256, cmFull };

struct TPaletteRgb {
    std::uint8_t R = 0, G = 0, B = 0;
    bool operator==(const TPaletteRgb&) const = default;
};

// A cell's colours as written: an index of the palette (16 and 256 colours) or 0xRRGGBB (full
// colour); -1 for none, when the glyph has no ink or leaves none of its cell bare, or no
// background is asked for.
struct TCellPaint {
    int Fore = -1;
    int Back = -1;
    bool operator==(const TCellPaint&) const = default;
};

struct TTextPaint {
    TColourMode Mode = TColourMode::cmNone;
    std::vector<std::vector<TCellPaint>> Rows; // one per line, one per character
};

// The colours of every cell of Cells, the strip cells the converter matched for Graphic (loaded
// last), from a second pass over the picture at the size it was matched at, a row of cells at a time.
TTextPaint PaintText(const TConverter& Converter, const TGraphic& Graphic,
                     const std::vector<TCellRow>& Cells, TColourMode Mode, bool Background);
// The same a row of cells at a time, top first, none of them kept: Row(R, Paint) for every row the
// picture reaches (with colour).
using TPaintRowSink = std::function<void(size_t Row, const std::vector<TCellPaint>& Paint)>;
void PaintRows(const TConverter& Converter, const TGraphic& Graphic, const std::vector<TCellRow>& Cells,
               TColourMode Mode, bool Background, const TPaintRowSink& Row);

// xterm's default colours: 0 to 15 the sixteen named ones, 16 to 231 the 6 x 6 x 6 cube of levels
// 0, 95, 135, 175, 215, 255, and 232 to 255 the greys 8, 18, ... 238.
TPaletteRgb PaletteColour(int Index);
// The colour a painted value stands for in the mode.
TPaletteRgb ShownColour(TColourMode Mode, int Value);
// The value for a colour (0 to 255 a channel): in 16 colours the nearest of 0 to 15, in 256 the
// nearest of 16 to 255 (the cube and the greys; the first sixteen are often changed by users),
// nearest by the distance in CIELAB (D65); in full colour 0xRRGGBB.
int NearestPaletteValue(TColourMode Mode, float R, float G, float B);
// The same by comparing every colour of the palette: what the search above must give.
int NearestPaletteValueByScan(TColourMode Mode, float R, float G, float B);

// The characters of a line: its UTF-8 sequences.
std::vector<std::string_view> LineCharacters(const std::string& Line);

// The line with SGR escapes before every character whose colours differ from the ones in force,
// and a reset at its end when it set any; the line itself without paint.
std::string AnsiLine(const std::string& Line, const std::vector<TCellPaint>& Paint, TColourMode Mode);
