// The converter's work that needs Qt's GUI library: its font drawn and measured into a strip.
// In the engine's GUI part, so the converter's executable never links it.
#include "uConverter.h"

#include <QFont>
#include <QFontMetricsF>

#include "GraphicsGui.h"
#include "uGlyphStrip.h"

namespace {

TStripData BuildStripData(const TFont& Font, unsigned Symbols)
{
    TStripData Data;
    TSymbolPlan Plan = PlanSymbols(Symbols, Font.Charset(),
                                   [&](const std::u16string& Wanted) { return GlyphsOfFace(Font, Wanted); });
    Data.Cell = BuildGlyphStrip(Data.Strip, Font, Plan.Extra);
    Data.Codes = std::move(Plan.Codes);
    Data.Candidates = std::move(Plan.Candidates);
    // The text is shown at the font's own advance and height, which the cell rounds; rows are
    // counted from these so that the picture keeps its proportions on screen.
    QFont Shown = ToQFont(Font, false);
    Shown.setHintingPreference(QFont::PreferNoHinting);
    const QFontMetricsF Metrics(Shown);
    Data.RealAdvance = Metrics.horizontalAdvance(QStringLiteral("gM")) / 2.0;
    Data.RealHeight = Metrics.ascent() + Metrics.descent();
    if (!(Data.RealAdvance > 0) || !(Data.RealHeight > 0)) {
        Data.RealAdvance = Data.Cell.Width;
        Data.RealHeight = Data.Cell.Height;
    }
    return Data;
}

} // namespace

void SetUpFont(TFont& Font, const TConvertOptions& Options)
{
    Font.SetName(Options.FontName);
    Font.SetHeight(-Options.CharacterHeight);
    Font.SetCharset(RUSSIAN_CHARSET);
    TFont::TFontStyles Style;
    Style.setFlag(TFont::fsBold, Options.Bold);
    Style.setFlag(TFont::fsItalic, Options.Italic);
    Style.setFlag(TFont::fsUnderline, Options.Underline);
    Style.setFlag(TFont::fsStrikeOut, Options.StrikeOut);
    Font.SetStyle(Style);
}

TStripData BuildStripData(const TConvertOptions& Options)
{
    TFont Font;
    SetUpFont(Font, Options);
    return BuildStripData(Font, Options.Symbols);
}

TStripData BuildStripData(const TFont& Font)
{
    return BuildStripData(Font, ssAscii);
}

TConverter::TConverter(const TConvertOptions& Options) : TConverter(Options, BuildStripData(Options)) {}
