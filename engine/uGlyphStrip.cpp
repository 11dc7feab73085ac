#include "uGlyphStrip.h"

#include <cstdlib>
#include <string>

#include <QRawFont>

#include "Graphics.h"
#include "GraphicsGui.h"
#include "uCharMatcher.h"
#include "uMonoRaster.h"

TCellSize BuildGlyphStrip(TMonoRaster& Strip, const TFont& Font)
{
    return BuildGlyphStrip(Strip, Font, std::u16string());
}

TCellSize BuildGlyphStrip(TMonoRaster& Strip, const TFont& Font, const std::u16string& Extra)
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
    const long long Cells = 255 + static_cast<long long>(Extra.size());
    if (Cells > MaxStripCells)
        throw EOutOfResources(Format(SGlyphStripTooWide, Cells, MaxStripCells));
    Built.SetWidth(static_cast<int>(Cell.Width * Cells));
    Built.SetHeight(Extent.cy);
    Built.FillRect(0, 0, Built.Width(), Built.Height());
    Built.TextOut(0, 0, Text);
    // One at a time, so that a glyph of another advance cannot push the next out of its cell; a
    // glyph wider than the cell is cut at its edge, as the run above cuts code 254's.
    for (size_t I = 0; I < Extra.size(); ++I) {
        TMonoRaster One;
        One.Font().Assign(&Built.Font());
        One.SetSize(Cell.Width, Extent.cy);
        One.FillRect(0, 0, One.Width(), One.Height());
        One.TextOut(0, 0, std::u16string(1, Extra[I]));
        const int Left = static_cast<int>((255 + I) * static_cast<size_t>(Cell.Width));
        for (int Y = 0; Y < One.Height(); ++Y)
            for (int X = 0; X < One.Width(); ++X)
                if (!One.Pixel(X, Y))
                    Built.SetPixel(Left + X, Y, false);
    }
    Strip = std::move(Built);
    return Cell;
}

std::u16string GlyphsOfFace(const TFont& Font, const std::u16string& Wanted)
{
    // The face text layout picks first for the font: the one whose glyphs it draws where it has them.
    const QRawFont Face = QRawFont::fromFont(ToQFont(Font, true));
    std::u16string Has;
    if (!Face.isValid())
        return Has;
    const TFaceCharMap Map(Face);
    for (const char16_t C : Wanted)
        if (Map.GlyphIndex(C) != 0)
            Has.push_back(C);
    return Has;
}
