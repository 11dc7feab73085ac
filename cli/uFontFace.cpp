// The face the converter's font is drawn with, looked up through fontconfig: its file (for web
// pages and the strip cache) and a word when it is not the family asked for. Needs a GUI
// application; in the converter's GUI module.
#include "uFontFace.h"

#include <QFile>
#include <QFont>
#include <QFontInfo>

#include <fontconfig/fontconfig.h>

#include "GraphicsGui.h"

namespace {

// Takes the requested name, the family drawn, and either SNotFixedPitch or nothing.
const char* const SDrawnWith = "font \"%1\" is drawn with \"%2\"%3";
const char* const SNotFixedPitch = ", which is not fixed-pitch";

} // namespace

// Asks fontconfig for the file of the face Qt resolved, by its family, weight, slant and pixel
// size. It returns an empty string when FcInit fails or the match has no file.
QString FontFileOf(const TConvertOptions& Options)
{
    TFont Font;
    SetUpFont(Font, Options);
    const QFont Qf = ToQFont(Font);
    const QFontInfo Info(Qf);
    if (!FcInit())
        return {};
    FcPattern* Pattern = FcPatternCreate();
    const QByteArray Family = Info.family().toUtf8();
    FcPatternAddString(Pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(Family.constData()));
    FcPatternAddInteger(Pattern, FC_WEIGHT, Info.bold() ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(Pattern, FC_SLANT, Info.italic() ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddDouble(Pattern, FC_PIXEL_SIZE, Info.pixelSize());
    // Configuration and default substitutions are applied to the pattern before FcFontMatch, as
    // fontconfig's matching expects.
    FcConfigSubstitute(nullptr, Pattern, FcMatchPattern);
    FcDefaultSubstitute(Pattern);
    FcResult Result = FcResultNoMatch;
    FcPattern* Match = FcFontMatch(nullptr, Pattern, &Result);
    QString File;
    FcChar8* Path = nullptr;
    if (Match != nullptr && FcPatternGetString(Match, FC_FILE, 0, &Path) == FcResultMatch)
        File = QFile::decodeName(reinterpret_cast<const char*>(Path));
    // Path belongs to Match, so it is decoded before Match is destroyed.
    if (Match != nullptr)
        FcPatternDestroy(Match);
    FcPatternDestroy(Pattern);
    return File;
}

// Returns empty when the face is fixed-pitch and either the named family is drawn or the default
// name was asked for, compared case-insensitively. Otherwise the family drawn is reported.
QString FontNotice(const TConvertOptions& Options)
{
    TFont Used;
    SetUpFont(Used, Options);
    const TDrawnFace Face = DrawnFace(Used);
    const bool Default = Options.FontName.compare(TConvertOptions().FontName, Qt::CaseInsensitive) == 0;
    if ((DrawsNamedFamily(Used) || Default) && Face.FixedPitch)
        return {};
    return QString::fromUtf8(SDrawnWith).arg(Options.FontName, Face.Family,
        Face.FixedPitch ? QString() : QString::fromUtf8(SNotFixedPitch));
}

// The family and style come from Qt's resolved font, and the file comes from FontFileOf, which may
// be empty.
TFontFace FontFaceOf(const TConvertOptions& Options)
{
    TFont Font;
    SetUpFont(Font, Options);
    const QFontInfo Info(ToQFont(Font));
    return {Info.family(), QFile::encodeName(FontFileOf(Options)), Info.bold(), Info.italic()};
}
