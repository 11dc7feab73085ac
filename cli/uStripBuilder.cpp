// The converter's work that needs Qt's GUI library: fonts drawn and measured. Built into the
// converter's GUI module (and the tests' library), never into the converter's executable.
#include "uStripBuilder.h"

#include <QFile>
#include <QFont>
#include <QFontInfo>
#include <QFontMetricsF>

#include <fontconfig/fontconfig.h>

#include "GraphicsGui.h"
#include "uGlyphStrip.h"

namespace {

// %1 is the requested name, %2 the family actually drawn, %3 either empty or SNotFixedPitch.
const char* const SDrawnWith = "font \"%1\" is drawn with \"%2\"%3";
const char* const SNotFixedPitch = ", which is not fixed-pitch";

TStripData BuildStripData(const TFont& Font, unsigned Symbols)
{
    TStripData Data;
    // The callback asks the font's face which of the wanted characters it has, and the plan keeps
    // codes and candidates accordingly.
    TSymbolPlan Plan = PlanSymbols(Symbols, Font.Charset(),
                                   [&](const std::u16string& Wanted) { return GlyphsOfFace(Font, Wanted); });
    // Plan.Extra is used here before the plan's codes and candidates are moved out below.
    Data.Cell = BuildGlyphStrip(Data.Strip, Font, Plan.Extra);
    Data.Codes = std::move(Plan.Codes);
    Data.Candidates = std::move(Plan.Candidates);
    // The text is shown at the font's own advance and height, which the cell rounds; rows are
    // counted from these so that the picture keeps its proportions on screen.
    QFont Shown = ToQFont(Font, false);
    // Without hinting the metrics stay fractional instead of being rounded to the pixel grid.
    Shown.setHintingPreference(QFont::PreferNoHinting);
    const QFontMetricsF Metrics(Shown);
    // Two characters measured together and halved: a 15.2-pixel run gives an advance of 7.6.
    Data.RealAdvance = Metrics.horizontalAdvance(QStringLiteral("gM")) / 2.0;
    Data.RealHeight = Metrics.ascent() + Metrics.descent();
    // The negated tests also catch NaN; the cell's whole-pixel size is then used instead.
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
    // The charset is fixed here, whatever the options say.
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
    // The font-only overload plans just the ssAscii set.
    return BuildStripData(Font, ssAscii);
}

// The strip is built from the options before the delegated constructor runs.
TConverter::TConverter(const TConvertOptions& Options) : TConverter(Options, BuildStripData(Options)) {}

QString FontFileOf(const TConvertOptions& Options)
{
    TFont Font;
    SetUpFont(Font, Options);
    const QFont Qf = ToQFont(Font);
    const QFontInfo Info(Qf);
    // An empty result is what WriteCachedStrip takes as nothing to check against, so no cache
    // entry is written.
    if (!FcInit())
        return {};
    FcPattern* Pattern = FcPatternCreate();
    const QByteArray Family = Info.family().toUtf8();
    FcPatternAddString(Pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(Family.constData()));
    FcPatternAddInteger(Pattern, FC_WEIGHT, Info.bold() ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(Pattern, FC_SLANT, Info.italic() ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddDouble(Pattern, FC_PIXEL_SIZE, Info.pixelSize());
    // Configuration and default substitutions are applied before matching, as FcFontMatch expects.
    FcConfigSubstitute(nullptr, Pattern, FcMatchPattern);
    FcDefaultSubstitute(Pattern);
    FcResult Result = FcResultNoMatch;
    FcPattern* Match = FcFontMatch(nullptr, Pattern, &Result);
    QString File;
    FcChar8* Path = nullptr;
    // Path belongs to Match, so it is decoded before Match is destroyed.
    if (Match != nullptr && FcPatternGetString(Match, FC_FILE, 0, &Path) == FcResultMatch)
        File = QFile::decodeName(reinterpret_cast<const char*>(Path));
    if (Match != nullptr)
        FcPatternDestroy(Match);
    FcPatternDestroy(Pattern);
    return File;
}

QString FontNotice(const TConvertOptions& Options)
{
    TFont Used;
    SetUpFont(Used, Options);
    const TDrawnFace Face = DrawnFace(Used);
    // The default is the font name of a default-constructed TConvertOptions, compared ignoring
    // case.
    const bool Default = Options.FontName.compare(TConvertOptions().FontName, Qt::CaseInsensitive) == 0;
    // Silent only for a fixed-pitch face that is the requested family or the default; asking for X
    // but drawing a fixed-pitch Y gives "font "X" is drawn with "Y"".
    if ((DrawsNamedFamily(Used) || Default) && Face.FixedPitch)
        return {};
    return QString::fromUtf8(SDrawnWith).arg(Options.FontName, Face.Family,
        Face.FixedPitch ? QString() : QString::fromUtf8(SNotFixedPitch));
}

TFontFace FontFaceOf(const TConvertOptions& Options)
{
    TFont Font;
    SetUpFont(Font, Options);
    const QFontInfo Info(ToQFont(Font));
    // The path goes back to file-system bytes; it is empty when fontconfig found no file.
    return {Info.family(), QFile::encodeName(FontFileOf(Options)), Info.bold(), Info.italic()};
}
