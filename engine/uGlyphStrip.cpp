#include "uGlyphStrip.h"

#include <cstdlib>
#include <string>

#include "Graphics.h"
#include "uMonoRaster.h"

TCellSize BuildGlyphStrip(TMonoRaster& Strip, const TFont& Font)
{
    // Refused before the font is even measured: a huge size costs the font engine dearly.
    const long long Asked = std::llabs(static_cast<long long>(Font.Height()));
    if (Asked > MaxGlyphCellPixels)
        throw EOutOfResources(Format(SGlyphHeightTooLarge, Asked, MaxGlyphCellPixels));

    // All 256 codes in one counted run, code 0 included.
    std::string Text(256, '\0');
    for (int Code = 0; Code < 256; ++Code)
        Text[static_cast<size_t>(Code)] = static_cast<char>(Code);

    // Built aside and swapped in at the end, so that a failure leaves the old strip whole.
    TMonoRaster Built;
    // The strip is always black on white, whatever colour the text box shows.
    Built.Font().Assign(&Font);
    Built.Font().SetColor(clBlack);

    const TTextExtent Extent = Built.TextExtent("gM");
    TCellSize Cell;
    Cell.Width = Extent.cx / 2;
    Cell.Height = Extent.cy;
    if (Cell.Width > MaxGlyphCellPixels || Cell.Height > MaxGlyphCellPixels)
        throw EOutOfResources(Format(SGlyphCellTooLarge, Cell.Width, Cell.Height, MaxGlyphCellPixels));
    // 255 cells: the glyph of code 255 falls beyond the right edge.
    Built.SetWidth(Cell.Width * 255);
    Built.SetHeight(Extent.cy);
    Built.FillRect(0, 0, Built.Width(), Built.Height());
    Built.TextOut(0, 0, Text);
    Strip = std::move(Built);
    return Cell;
}
