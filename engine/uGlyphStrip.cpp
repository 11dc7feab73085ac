#include "uGlyphStrip.h"

#include <string>

#include "Graphics.h"
#include "uMonoRaster.h"

TCellSize BuildGlyphStrip(TMonoRaster& Strip, const TFont& Font)
{
    // All 256 codes in one counted run, code 0 included.
    std::string Text(256, '\0');
    for (int Code = 0; Code < 256; ++Code)
        Text[static_cast<size_t>(Code)] = static_cast<char>(Code);

    // The strip is always black on white, whatever colour the text box shows.
    Strip.Font().Assign(&Font);
    Strip.Font().SetColor(clBlack);

    const TTextExtent Extent = Strip.TextExtent("gM");
    TCellSize Cell;
    Cell.Width = Extent.cx / 2;
    // 255 cells: the glyph of code 255 falls beyond the right edge.
    Strip.SetWidth(Cell.Width * 255);
    Strip.SetHeight(Extent.cy);
    Cell.Height = Extent.cy;
    Strip.FillRect(0, 0, Strip.Width(), Strip.Height());
    Strip.TextOut(0, 0, Text);
    return Cell;
}
