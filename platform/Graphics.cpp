/*
 * Implements the platform graphics layer. It covers colour conversion with system colours resolved
 * through the application palette, single-byte charset decoding and rounding MulDiv. It also holds
 * the TFont model, which maps stored names to installed Qt families and detects fixed pitch by
 * flags or by measurement, and a bounds-checked reader of the OpenType cmap table for glyph
 * lookup. Files are read through ReadFileBytes, which accepts regular files only and caps their
 * size. TPicture picks a format from the registry by extension or class name and lets a fresh
 * TGraphic parse the bytes. Only after that parse succeeds does TPicture replace its graphic,
 * class name and raw bytes, which Data and SetData serialise.
 */
#include "Graphics.h"

#include <QColor>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPalette>
#include <QRawFont>
#include <QHash>
#include <QMap>
#include <QScreen>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "CodePages.h"
#include "Consts.h"
#include "graphics/Bitmap.h"
#include "graphics/GIFImage.h"
#include "graphics/Icon.h"
#include "graphics/JPEG.h"
#include "graphics/Metafile.h"

// ---------------------------------------------------------------------------------------------
std::uint32_t ColorToRGB(TColor Color)
{
    // A colour is a system colour when all clSystemColor bits are set. Its low byte picks a
    // palette role, and unlisted indexes fall back to Window. Without an application a default
    // QPalette is used.
    if ((Color & clSystemColor) == clSystemColor) {
        const QPalette Palette = QGuiApplication::instance() != nullptr ? QGuiApplication::palette()
                                                                        : QPalette();
        QColor C;
        switch (Color & 0xFF) {
        case 5: C = Palette.color(QPalette::Base); break;
        case 8: C = Palette.color(QPalette::Text); break;
        case 13: C = Palette.color(QPalette::Highlight); break;
        case 14: C = Palette.color(QPalette::HighlightedText); break;
        case 15: C = Palette.color(QPalette::Button); break;
        case 18: C = Palette.color(QPalette::ButtonText); break;
        default: C = Palette.color(QPalette::Window); break;
        }
        // The result is packed with red in the low byte, green in the middle and blue in the high
        // byte.
        return static_cast<std::uint32_t>(C.red() | (C.green() << 8) | (C.blue() << 16));
    }
    // For a plain colour the top byte is dropped; for example, 0x120000FF becomes 0x0000FF.
    return static_cast<std::uint32_t>(Color) & 0xFFFFFF;
}

QColor ColorToQColor(TColor Color)
{
    // Unpacks the low-red layout; for example, 0x0080FF gives red 255, green 128 and blue 0.
    const std::uint32_t Rgb = ColorToRGB(Color);
    return QColor(Rgb & 0xFF, (Rgb >> 8) & 0xFF, (Rgb >> 16) & 0xFF);
}

// ---------------------------------------------------------------------------------------------
char16_t CharsetToUnicode(int Charset, unsigned char Code)
{
    // ASCII passes through unchanged. Codes 128–255 index the charset's upper-half table at Code −
    // 128; for example, 0xE9 reads entry 105.
    if (Code < 128)
        return Code;
    return CodePageHigh(Charset)[Code - 128];
}

QString CharsetDecode(int Charset, const std::string& Text)
{
    // Each byte becomes exactly one UTF-16 unit, so the result is allocated at the input's length
    // and filled in place.
    QString Result(static_cast<qsizetype>(Text.size()), Qt::Uninitialized);
    QChar* Out = Result.data();
    const char16_t* High = CodePageHigh(Charset);
    for (unsigned char C : Text)
        *Out++ = QChar(C < 128 ? char16_t(C) : High[C - 128]);
    return Result;
}

// Built once on first call and returned by reference; Default is the last entry.
const std::vector<TCharsetName>& CharsetNames()
{
    // The sets with a code page of their own, and the default one.
    static const std::vector<TCharsetName> Names = {
        {ANSI_CHARSET, "Western"},       {EASTEUROPE_CHARSET, "Central European"},
        {RUSSIAN_CHARSET, "Cyrillic"},   {GREEK_CHARSET, "Greek"},
        {TURKISH_CHARSET, "Turkish"},    {BALTIC_CHARSET, "Baltic"},
        {HEBREW_CHARSET, "Hebrew"},      {ARABIC_CHARSET, "Arabic"},
        {VIETNAMESE_CHARSET, "Vietnamese"}, {THAI_CHARSET, "Thai"},
        {MAC_CHARSET, "Mac"},            {OEM_CHARSET, "OEM/DOS"},
        {DEFAULT_CHARSET, "Default"},
    };
    return Names;
}

// ---------------------------------------------------------------------------------------------
int MulDiv(int Number, int Numerator, int Denominator)
{
    // A zero denominator returns -1 instead of dividing. The 64-bit product keeps an int × int
    // product from overflowing.
    if (Denominator == 0)
        return -1;
    const long long Product = static_cast<long long>(Number) * Numerator;
    const long long Half = std::llabs(static_cast<long long>(Denominator)) / 2;
    // Round half away from zero, on the sign of the true quotient.
    const bool Negative = (Product < 0) != (Denominator < 0);
    // Rounds the magnitude and then applies the sign. For example, MulDiv(-10, 72, 96) has product
    // -720 and half 48, and (720 + 48) / 96 = 8, so it gives -8 for the true value -7.5.
    const long long Abs = (std::llabs(Product) + Half) / std::llabs(static_cast<long long>(Denominator));
    return static_cast<int>(Negative ? -Abs : Abs);
}

// The screen is asked only when the application is a QGuiApplication. A plain QCoreApplication, a
// missing screen or a non-positive DPI gives 96.
int ScreenPixelsPerInch()
{
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
        if (const QScreen* Screen = QGuiApplication::primaryScreen()) {
            const int Dpi = qRound(Screen->logicalDotsPerInch());
            if (Dpi > 0)
                return Dpi;
        }
    }
    return 96;
}

// Pixels per inch is captured at construction, and Size and SetSize convert through it. At 96 the
// height -16 is 12 points, and SetSize(12) stores -16.
TFont::TFont(QObject* Parent) : TPersistent(Parent), FPixelsPerInch(ScreenPixelsPerInch()) {}

// Every setter calls this only when its value actually changes.
void TFont::DoChange() { emit Changed(); }

void TFont::SetCharset(int Value)
{
    // Only the low byte is kept; for example, 0x1FF is stored as 0xFF.
    Value &= 0xFF;
    if (FCharset != Value) { FCharset = Value; DoChange(); }
}
void TFont::SetColor(TColor Value)
{
    if (FColor != Value) { FColor = Value; DoChange(); }
}
void TFont::SetHeight(int Value)
{
    if (FHeight != Value) { FHeight = Value; DoChange(); }
}
void TFont::SetName(const QString& Value)
{
    // An empty name is ignored, so a font always keeps some name once it has had one.
    if (!Value.isEmpty() && FName != Value) { FName = Value; DoChange(); }
}
void TFont::SetPitch(TFontPitch Value)
{
    if (FPitch != Value) { FPitch = Value; DoChange(); }
}
// The minus sign makes a negative (character) height read as a positive point size; a positive
// height gives a negative size.
int TFont::Size() const { return -MulDiv(FHeight, 72, FPixelsPerInch); }
void TFont::SetSize(int Value) { SetHeight(-MulDiv(Value, FPixelsPerInch, 72)); }
void TFont::SetStyle(TFontStyles Value)
{
    if (FStyle != Value) { FStyle = Value; DoChange(); }
}

// Copies every field, including pixels per inch, and emits Changed once and only if something
// differed. Sources other than TFont go to TPersistent::Assign, which throws unless the source's
// AssignTo accepts.
void TFont::Assign(const TPersistent* Source)
{
    if (const auto* Other = qobject_cast<const TFont*>(Source)) {
        const bool Same = FCharset == Other->FCharset && FColor == Other->FColor
            && FHeight == Other->FHeight && FName == Other->FName && FPitch == Other->FPitch
            && FStyle == Other->FStyle && FPixelsPerInch == Other->FPixelsPerInch;
        FCharset = Other->FCharset;
        FColor = Other->FColor;
        FHeight = Other->FHeight;
        FName = Other->FName;
        FPitch = Other->FPitch;
        FStyle = Other->FStyle;
        FPixelsPerInch = Other->FPixelsPerInch;
        if (!Same)
            DoChange();
        return;
    }
    TPersistent::Assign(Source);
}

namespace {

// Fontconfig's generic names; the font database lists some of them as if they were families.
bool IsGenericAlias(const QString& Family)
{
    static const char* const Aliases[] = {"monospace", "mono", "sans serif", "sans-serif", "sans",
                                          "serif", "cursive", "fantasy", "system-ui", "emoji",
                                          "math", "fangsong"};
    // The family name is trimmed and compared in lower case against the whole alias list, so "Sans
    // Serif " matches but "Sans Serif Pro" does not.
    const QString Lower = Family.trimmed().toLower();
    for (const char* Alias : Aliases)
        if (Lower == QLatin1String(Alias))
            return true;
    return false;
}

// The foundry tag of a database name ("urw" of "Nimbus Mono PS [urw]"), empty without one.
QString FoundryTag(const QString& Family)
{
    // For "Nimbus Mono PS [urw]", mid skips the two characters " [" and drops the closing "]",
    // giving "urw". A name without " [" before a final "]" gives an empty tag.
    const QString Trimmed = Family.trimmed();
    if (!Trimmed.endsWith(QLatin1Char(']')))
        return {};
    const qsizetype Open = Trimmed.lastIndexOf(QLatin1String(" ["));
    if (Open <= 0)
        return {};
    return Trimmed.mid(Open + 2, Trimmed.size() - Open - 3).trimmed();
}

// A foundry that says who made the face; "UKWN" and an empty tag say nothing.
bool IsRealFoundry(const QString& Foundry)
{
    // The tag is trimmed and compared in lower case against "ukwn" and "unknown".
    const QString Lower = Foundry.trimmed().toLower();
    return !Lower.isEmpty() && Lower != QLatin1String("ukwn") && Lower != QLatin1String("unknown");
}

bool IsInstalledFamily(const QString& Family)
{
    // Installed means InstalledFamily finds it exactly or by its plain name.
    return !TFont::InstalledFamily(Family).isEmpty();
}

// Fixed-pitch faces by their names, for families that are not installed here.
bool LooksFixedPitch(const QString& Family)
{
    // Checks exact known names first and then substrings. For example, "Source Code Pro" matches
    // on "code", and so does any other name containing one of these parts.
    static const char* const Known[] = {"lucida console", "courier new", "courier", "consolas",
                                        "fixedsys", "terminal", "lucida sans typewriter",
                                        "andale mono", "monaco", "menlo", "system monospace"};
    const QString Lower = Family.toLower();
    for (const char* Name : Known)
        if (Lower == QLatin1String(Name))
            return true;
    for (const char* Part : {"mono", "courier", "console", "typewriter", "fixed", "code"})
        if (Lower.contains(QLatin1String(Part)))
            return true;
    return false;
}

// One advance for every printable character that the face has: a fixed-pitch face, whatever its
// flags say. Characters the face lacks are left out, as are controls and format characters.
bool AdvancesAlike(const QFont& Font, const QString& Characters)
{
    // A zero or negative advance fails at once. When no character could be measured the result is
    // false, so a face without printable characters never counts as fixed.
    const QFontMetrics Metrics(Font);
    int Common = 0;
    for (const QChar C : Characters) {
        if (!C.isPrint() || !Metrics.inFont(C))
            continue;
        const int Advance = Metrics.horizontalAdvance(C);
        if (Advance <= 0)
            return false;
        if (Common == 0)
            Common = Advance;
        else if (Advance != Common)
            return false;
    }
    return Common > 0;
}

QString PrintableAscii()
{
    QString Text;
    for (char16_t Code = 32; Code < 127; ++Code)
        Text += QChar(Code);
    return Text;
}

// Whether a database family is fixed-pitch: flagged so, or measured so at a text size.
bool IsFixedPitchFamily(const QString& Family)
{
    // Trusts the database flag first. Otherwise it measures an unhinted-free, unmerged raster font
    // at 16 px. If Qt substitutes another family, the measurement would describe a different face,
    // so the answer is false.
    if (QFontDatabase::isFixedPitch(Family))
        return true;
    QFont Font(Family);
    Font.setStyleStrategy(QFont::StyleStrategy(QFont::NoAntialias | QFont::NoFontMerging));
    Font.setHintingPreference(QFont::PreferFullHinting);
    Font.setKerning(false);
    Font.setPixelSize(16);
    if (TFont::PlainFamilyName(QFontInfo(Font).family()).compare(TFont::PlainFamilyName(Family), Qt::CaseInsensitive) != 0)
        return false;
    static const QString Ascii = PrintableAscii();
    return AdvancesAlike(Font, Ascii);
}

QString PreferredFixedFamily()
{
    // Computed once per process. It tries the preferred names that are installed and flagged
    // fixed, then the first fixed chooser family, then the system's fixed font.
    static const QString Chosen = [] {
        for (const char* Name : {"DejaVu Sans Mono", "Liberation Mono", "Noto Mono", "Noto Sans Mono"})
            if (IsInstalledFamily(QString::fromLatin1(Name)) && QFontDatabase::isFixedPitch(QString::fromLatin1(Name)))
                return QString::fromLatin1(Name);
        const QStringList Fixed = TFont::FixedPitchFamilies();
        if (!Fixed.isEmpty())
            return Fixed.first();
        return QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    }();
    return Chosen;
}

} // namespace

// For example, "Nimbus Mono PS [urw]" becomes "Nimbus Mono PS", while a name without a foundry tag
// is only trimmed.
QString TFont::PlainFamilyName(const QString& Family)
{
    const QString Trimmed = Family.trimmed();
    if (FoundryTag(Trimmed).isEmpty())
        return Trimmed;
    return Trimmed.left(Trimmed.lastIndexOf(QLatin1String(" ["))).trimmed();
}

// Returns the database's own spelling. An exact case-insensitive match is tried first, then a
// match by plain name, which returns the plain name for a tagged listing. For example, a request
// for "nimbus mono ps" with "Nimbus Mono PS [urw]" listed returns "Nimbus Mono PS". A blank
// request or no match gives an empty string.
QString TFont::InstalledFamily(const QString& Family)
{
    const QString Wanted = Family.trimmed();
    if (Wanted.isEmpty())
        return {};
    const QStringList Families = QFontDatabase::families();
    for (const QString& Name : Families)
        if (Name.compare(Wanted, Qt::CaseInsensitive) == 0)
            return Name;
    // Listed with a foundry tag while asked without one, or the other way round (a name written
    // on a machine where two foundries shared it): the plain name reaches every foundry's faces.
    const QString Plain = PlainFamilyName(Wanted);
    for (const QString& Name : Families)
        if (PlainFamilyName(Name).compare(Plain, Qt::CaseInsensitive) == 0)
            return FoundryTag(Name).isEmpty() ? Name : PlainFamilyName(Name);
    return {};
}

// An installed family is measured; an uninstalled one can only be judged by its name.
bool TFont::IsFixedPitchName(const QString& Family)
{
    const QString Installed = InstalledFamily(Family);
    if (!Installed.isEmpty())
        return IsFixedPitchFamily(Installed);
    return LooksFixedPitch(Family);
}

// Private families and generic aliases are skipped before measuring, and the survivors are
// collapsed into chooser names.
QStringList TFont::FixedPitchFamilies()
{
    QStringList Fixed;
    for (const QString& Family : QFontDatabase::families())
        if (!QFontDatabase::isPrivateFamily(Family) && !IsGenericAlias(Family) && IsFixedPitchFamily(Family))
            Fixed << Family;
    return ChooserFamilyNames(Fixed);
}

// Groups names by their lower-case plain name. A group whose real foundries number more than one
// lists one tagged entry per foundry; any other group lists its plain name once. For example,
// "Nimbus Mono PS [urw]" and "Nimbus Mono PS [ukwn]" have one real foundry and give just "Nimbus
// Mono PS".
QStringList TFont::ChooserFamilyNames(const QStringList& Families)
{
    // Database names grouped by their plain name, with the foundries that really differ.
    struct TGroup {
        QString Plain;
        QStringList Tagged; // entries with a foundry that says who made them
        QStringList Foundries;
    };
    QMap<QString, TGroup> Groups; // keyed by the plain name in lower case
    for (const QString& Family : Families) {
        if (IsGenericAlias(Family))
            continue;
        const QString Name = PlainFamilyName(Family);
        TGroup& Group = Groups[Name.toLower()];
        // The first spelling met becomes the group's display name.
        if (Group.Plain.isEmpty())
            Group.Plain = Name;
        const QString Foundry = FoundryTag(Family);
        if (IsRealFoundry(Foundry)) {
            Group.Tagged << Family.trimmed();
            if (!Group.Foundries.contains(Foundry, Qt::CaseInsensitive))
                Group.Foundries << Foundry;
        }
    }
    QStringList Result;
    for (const TGroup& Group : std::as_const(Groups)) {
        if (Group.Foundries.size() > 1) {
            // One entry per foundry, however many entries each had.
            QStringList Seen;
            for (const QString& Tagged : Group.Tagged)
                if (!Seen.contains(FoundryTag(Tagged), Qt::CaseInsensitive)) {
                    Seen << FoundryTag(Tagged);
                    Result << Tagged;
                }
        } else {
            Result << Group.Plain;
        }
    }
    // QMap orders groups by lower-case key, but tagged entries can follow their own spelling, so
    // the final list is sorted again.
    Result.sort(Qt::CaseInsensitive);
    return Result;
}

// An installed name wins. Otherwise the fixed fallback is used for fpFixed, or for fpDefault with
// a fixed-looking name; the rest get the system's general font. A variable-pitch font is never
// given the fixed fallback.
QString TFont::ResolvedFamily() const
{
    const QString Installed = InstalledFamily(FName);
    if (!Installed.isEmpty())
        return Installed;
    const bool WantFixed = FPitch == fpFixed || (FPitch == fpDefault && LooksFixedPitch(FName));
    if (WantFixed)
        return PreferredFixedFamily();
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
}

QFont TFont::ToQFont(bool Raster) const
{
    QFont F(ResolvedFamily());
    // For raster drawing, antialiasing is off and font merging is disabled, so glyphs come only
    // from the resolved face.
    F.setStyleStrategy(Raster ? QFont::StyleStrategy(QFont::NoAntialias | QFont::NoFontMerging)
                              : QFont::PreferDefault);
    F.setHintingPreference(QFont::PreferFullHinting);
    F.setKerning(false);
    F.setBold(FStyle.testFlag(fsBold));
    F.setItalic(FStyle.testFlag(fsItalic));
    F.setUnderline(FStyle.testFlag(fsUnderline));
    F.setStrikeOut(FStyle.testFlag(fsStrikeOut));
    if (FPitch == fpFixed)
        F.setFixedPitch(true);
    // A negative height is the pixel size of the characters, while a zero height means 12 points
    // at the font's DPI, which is 16 px at 96.
    if (FHeight < 0) {
        F.setPixelSize(-FHeight);
    } else if (FHeight > 0) {
        // A positive height is the whole cell: the largest size whose cell fits in it, found by
        // halving so that a huge stored height costs a few measurements, not one per pixel.
        auto CellAt = [&](int Px) {
            F.setPixelSize(Px);
            const QFontMetrics M(F);
            return M.ascent() + M.descent();
        };
        // Assuming the cell grows with the size, the search keeps Low fitting and High not fitting
        // until they are adjacent. A height of 1,000,000 takes about 20 measurements. Low never
        // goes below 1, even when size 1 does not fit.
        int Low = 1;       // the largest size known to fit (or 1)
        int High = FHeight; // the smallest size known not to fit, or FHeight itself
        if (CellAt(High) <= FHeight) {
            Low = High;
        } else {
            while (High - Low > 1) {
                const int Mid = Low + (High - Low) / 2;
                if (CellAt(Mid) <= FHeight)
                    Low = Mid;
                else
                    High = Mid;
            }
        }
        F.setPixelSize(Low);
    } else {
        F.setPixelSize(MulDiv(12, FPixelsPerInch, 72));
    }
    return F;
}

// Describes the face Qt actually picks for the raster font. Fixed pitch is decided from Qt's flags
// or by measuring codes 32–255 decoded through the font's charset, so a face that is uniform only
// in ASCII can still count as proportional. Pitch is set to the width of 'M' only for a fixed
// face.
TFont::TDrawnFace TFont::DrawnFace() const
{
    const QFont Font = ToQFont(true);
    const QFontInfo Info(Font);
    TDrawnFace Face;
    Face.Family = PlainFamilyName(Info.family());
    // Decided once per face, size, style and character set: every layout asks.
    static thread_local QHash<QString, bool> Known;
    // The cache is per thread and keyed by the font key plus the charset, because the measured
    // characters depend on the charset.
    const QString Key = Font.key() + QLatin1Char('/') + QString::number(FCharset);
    auto It = Known.constFind(Key);
    if (It == Known.constEnd()) {
        bool Fixed = Info.fixedPitch() || QFontDatabase::isFixedPitch(Font.family());
        if (!Fixed) {
            // 224 bytes hold the codes 32 to 255, one per byte.
            std::string Codes(224, '\0');
            for (int Code = 32; Code < 256; ++Code)
                Codes[static_cast<size_t>(Code - 32)] = static_cast<char>(Code);
            Fixed = AdvancesAlike(Font, CharsetDecode(FCharset, Codes));
        }
        It = Known.insert(Key, Fixed);
    }
    Face.FixedPitch = *It;
    if (Face.FixedPitch)
        Face.Pitch = QFontMetrics(Font).horizontalAdvance(QLatin1Char('M'));
    return Face;
}

// True when Qt draws the named family itself rather than a substitute, compared case-insensitively
// on plain names.
bool TFont::DrawsNamedFamily() const
{
    return DrawnFace().Family.compare(PlainFamilyName(FName), Qt::CaseInsensitive) == 0;
}

// ---------------------------------------------------------------------------------------------
// Character maps. Offsets and formats as the OpenType 'cmap' table lays them out (big-endian).

struct TFaceCharMap::TData {
    QRawFont Face;
    // Empty when the face has no cmap table. Every read through U16 and U32 then yields 0, and no
    // subtable is chosen.
    QByteArray Table;
    int Offset = -1; // of the chosen subtable, -1 when there is none
    int Format = 0;
    bool Symbol = false; // a symbol subtable, whose codes sit at U+F000 and up
};

namespace {

// Big-endian; for example, bytes 0x01 0x02 give 258. An offset outside the array reads as 0, so a
// malformed table yields zeros instead of reading past the end.
std::uint32_t U16(const QByteArray& B, qsizetype At)
{
    if (At < 0 || At + 2 > B.size())
        return 0;
    return (std::uint32_t(std::uint8_t(B[At])) << 8) | std::uint8_t(B[At + 1]);
}

std::uint32_t U32(const QByteArray& B, qsizetype At)
{
    // Two big-endian halves; a half lying outside the table reads as 0.
    return (U16(B, At) << 16) | U16(B, At + 2);
}

// Returns 0 for an unmapped code or an unknown format; 0 is the missing-glyph index.
std::uint32_t LookUp(const QByteArray& T, qsizetype Sub, int Format, char32_t Code)
{
    switch (Format) {
    case 0:
        // Format 0 is a 256-byte glyph array starting 6 bytes into the subtable. A byte beyond the
        // table's end reads as 0.
        return Code < 256 ? std::uint8_t(Sub + 6 + Code < T.size() ? T[Sub + 6 + Code] : 0) : 0;
    case 4: {
        if (Code > 0xFFFF)
            return 0;
        const std::uint32_t SegX2 = U16(T, Sub + 6);
        const qsizetype Ends = Sub + 14;
        const qsizetype Starts = Ends + SegX2 + 2;
        const qsizetype Deltas = Starts + SegX2;
        const qsizetype RangeOffsets = Deltas + SegX2;
        for (std::uint32_t I = 0; I < SegX2; I += 2) {
            if (Code > U16(T, Ends + I))
                continue;
            const std::uint32_t Start = U16(T, Starts + I);
            // The first segment whose end reaches Code decides. A start above Code means the code
            // falls in a gap and is unmapped.
            if (Code < Start)
                return 0;
            const std::uint32_t Delta = U16(T, Deltas + I);
            const std::uint32_t RangeOffset = U16(T, RangeOffsets + I);
            if (RangeOffset == 0)
                return (Code + Delta) & 0xFFFF;
            // A range offset counts from the position of its own word, so the glyph id sits that
            // many bytes on, plus two bytes per code past the segment start.
            const qsizetype At = RangeOffsets + I + RangeOffset + 2 * (Code - Start);
            const std::uint32_t Glyph = U16(T, At);
            return Glyph == 0 ? 0 : (Glyph + Delta) & 0xFFFF;
        }
        return 0;
    }
    case 6: {
        const std::uint32_t First = U16(T, Sub + 6);
        const std::uint32_t Count = U16(T, Sub + 8);
        // Format 6 holds a first code at +6, an entry count at +8 and glyph ids from +10. Codes
        // below First or past the count give 0.
        return Code >= First && Code - First < Count ? U16(T, Sub + 10 + 2 * (Code - First)) : 0;
    }
    case 12: {
        // Format 12 holds a group count at +12, then 12-byte groups of start, end and first glyph
        // from +16. For example, a group 0x4E00–0x9FFF starting at glyph 500 maps 0x4E02 to 502.
        // The loop stops at the table's end even if the stated count is larger.
        const std::uint32_t Groups = U32(T, Sub + 12);
        for (std::uint32_t I = 0; I < Groups; ++I) {
            const qsizetype G = Sub + 16 + qsizetype(I) * 12;
            if (G + 12 > T.size())
                break;
            const std::uint32_t Start = U32(T, G);
            const std::uint32_t End = U32(T, G + 4);
            if (Code >= Start && Code <= End)
                return U32(T, G + 8) + (Code - Start);
        }
        return 0;
    }
    default:
        return 0;
    }
}

} // namespace

TFaceCharMap::TFaceCharMap(const QRawFont& Face) : FData(std::make_unique<TData>())
{
    FData->Face = Face;
    FData->Table = Face.fontTable("cmap");
    const QByteArray& T = FData->Table;
    // Preference: full Unicode, then the Basic Multilingual Plane, then symbol.
    int BestRank = 0;
    // The encoding-record count is at offset 2, followed by 8-byte records of platform, encoding
    // and subtable offset. A record whose Offset + 4 exceeds the table, or whose format is not 0,
    // 4, 6 or 12, is skipped.
    const std::uint32_t Count = U16(T, 2);
    for (std::uint32_t I = 0; I < Count; ++I) {
        const qsizetype Record = 4 + qsizetype(I) * 8;
        const std::uint32_t Platform = U16(T, Record);
        const std::uint32_t Encoding = U16(T, Record + 2);
        const std::uint32_t Offset = U32(T, Record + 4);
        if (Offset + 4 > std::uint32_t(T.size()))
            continue;
        const int Format = int(U16(T, Offset));
        if (Format != 0 && Format != 4 && Format != 6 && Format != 12)
            continue;
        int Rank = 0;
        // Rank 4 is full Unicode (3/10, 0/4, 0/6), rank 3 is the BMP (3/1 or another platform-0
        // encoding) and rank 2 is symbol (3/0). Rank 0 is never chosen. Ties keep the earlier
        // record, since only a higher rank replaces it.
        if ((Platform == 3 && Encoding == 10) || (Platform == 0 && (Encoding == 4 || Encoding == 6)))
            Rank = 4;
        else if ((Platform == 3 && Encoding == 1) || Platform == 0)
            Rank = 3;
        else if (Platform == 3 && Encoding == 0)
            Rank = 2;
        if (Rank > BestRank) {
            BestRank = Rank;
            FData->Offset = int(Offset);
            FData->Format = Format;
            FData->Symbol = Rank == 2;
        }
    }
}

TFaceCharMap::~TFaceCharMap() = default;

std::uint32_t TFaceCharMap::GlyphIndex(char32_t Code) const
{
    // Without a usable subtable, QRawFont's own mapping is used for one UTF-16 unit. Codes above
    // 0xFFFF and failed lookups give 0.
    if (FData->Offset < 0) {
        const QChar C(static_cast<char16_t>(Code));
        quint32 Glyph = 0;
        int Count = 1;
        if (Code > 0xFFFF || !FData->Face.glyphIndexesForChars(&C, 1, &Glyph, &Count))
            return 0;
        return Glyph;
    }
    std::uint32_t Glyph = LookUp(FData->Table, FData->Offset, FData->Format, Code);
    // In a symbol subtable, a code under 256 that is unmapped is retried at 0xF000 plus the code;
    // for example, 0x41 is retried as U+F041.
    if (Glyph == 0 && FData->Symbol && Code < 256)
        Glyph = LookUp(FData->Table, FData->Offset, FData->Format, 0xF000 + Code);
    return Glyph;
}

// ---------------------------------------------------------------------------------------------
void DrawImage(TPictureCanvas& Canvas, const QImage& Image, int X, int Y)
{
    if (Image.isNull())
        return;
    // Converts to ARGB32 at most once, so every row can be sent as pfARGB32.
    const QImage Argb = Image.format() == QImage::Format_ARGB32 ? Image
                                                               : Image.convertToFormat(QImage::Format_ARGB32);
    // Rows above the canvas are skipped and drawing stops at its bottom edge. Horizontal clipping
    // is left to the canvas's DrawRow.
    for (int Row = 0; Row < Argb.height(); ++Row) {
        if (Y + Row < 0)
            continue;
        if (Y + Row >= Canvas.Height())
            break;
        Canvas.DrawRow(X, Y + Row, Argb.constScanLine(Row), Argb.width(), TPixelFormat::pfARGB32);
    }
}

void CheckPictureSize(long long Width, long long Height)
{
    // Negative sizes, a side over MaxPictureSide or an area over MaxPicturePixels throw
    // EOutOfResources with both dimensions in the message.
    if (Width < 0 || Height < 0 || Width > MaxPictureSide || Height > MaxPictureSide
        || Width * Height > MaxPicturePixels)
        throw EOutOfResources(Format(Consts::SPictureTooLarge, Width, Height));
}

// ---------------------------------------------------------------------------------------------
QByteArray ReadFileBytes(const QString& FileName)
{
    // The name's own bytes, also when they are not UTF-8.
    const std::string Native = EncodeFileName(FileName.toStdU16String());
    // The message shows the absolute path as UTF-8 together with the given reason; Fail supplies
    // the system's text for an errno value.
    auto FailWith = [&](const char* Reason) {
        const QString Full = QFileInfo(FileName).absoluteFilePath();
        throw EFOpenError(Format(Consts::SFOpenErrorEx, Full.toUtf8().constData(), Reason));
    };
    auto Fail = [&](int Error) { FailWith(std::strerror(Error)); };
    // Opened without waiting, so that a pipe without a writer cannot block; only regular files
    // are read at all, so that a device cannot feed data without end.
    const int Fd = ::open(Native.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (Fd < 0)
        Fail(errno);
    // Closes the descriptor on every exit from here on, including the throws.
    struct Closer { int Fd; ~Closer() { ::close(Fd); } } Close{Fd};
    struct stat St {};
    if (::fstat(Fd, &St) != 0)
        Fail(errno);
    // A directory is reported with the system's EISDIR text. FIFOs, devices, sockets and other
    // non-regular files get SNotRegularFile.
    if (S_ISDIR(St.st_mode))
        Fail(EISDIR);
    if (!S_ISREG(St.st_mode))
        FailWith(Consts::SNotRegularFile);
    QByteArray Data;
    // A stated size over 2,147,483,647 bytes is refused before any reservation.
    if (St.st_size > (1LL << 31) - 1)
        throw EOutOfResources(Consts::SOutOfMemory);
    Data.reserve(static_cast<qsizetype>(St.st_size));
    char Buffer[1 << 16];
    for (;;) {
        // Reads in 64 KiB chunks and retries on EINTR; any other read error throws EReadError.
        const ssize_t N = ::read(Fd, Buffer, sizeof Buffer);
        if (N < 0) {
            if (errno == EINTR)
                continue;
            throw EReadError(Consts::SReadError);
        }
        if (N == 0)
            break;
        // The cap is checked again per chunk because the file can grow past its stated size while
        // it is read.
        if (Data.size() + N > (1LL << 31) - 1)
            throw EOutOfResources(Consts::SOutOfMemory);
        Data.append(Buffer, static_cast<qsizetype>(N));
    }
    return Data;
}

// Takes the text after the last dot, but only when that dot follows the last slash. For example,
// "a.tar.gz" gives "gz", "dir.v2/file" gives "", "file." gives "" and ".bashrc" gives "bashrc".
QString ExtractFileExtension(const QString& FileName)
{
    const qsizetype Dot = FileName.lastIndexOf(QLatin1Char('.'));
    const qsizetype Slash = FileName.lastIndexOf(QLatin1Char('/'));
    if (Dot < 0 || Dot < Slash)
        return {};
    return FileName.mid(Dot + 1);
}

void TGraphic::LoadFromFile(const QString& FileName)
{
    // The extension plays no part here; the bytes are parsed by this graphic's own class.
    LoadFromBytes(ReadFileBytes(FileName));
}

// ---------------------------------------------------------------------------------------------
TPictureFormats& TPictureFormats::Instance()
{
    // Built on first use, held through a pointer that is never deleted, and filled in a fixed
    // order. Register lower-cases each extension, so "GIF" is stored as "gif".
    static TPictureFormats* Formats = [] {
        auto* F = new TPictureFormats;
        // The platform's own formats first, then the GIF and JPEG decoders' modules, in the order
        // in which they start.
        F->Register("wmf", "Metafiles", "TMetafile", [] { return std::make_unique<TMetafile>(); });
        F->Register("emf", "Enhanced Metafiles", "TMetafile", [] { return std::make_unique<TMetafile>(); });
        F->Register("ico", "Icons", "TIcon", [] { return std::make_unique<TIcon>(); });
        F->Register("bmp", "Bitmaps", "TBitmap", [] { return std::make_unique<TBitmap>(); });
        F->Register("GIF", "GIF Image", "TGIFImage", [] { return std::make_unique<TGIFImage>(); });
        F->Register("jpeg", "JPEG Image File", "TJPEGImage", [] { return std::make_unique<TJPEGImage>(); });
        F->Register("jpg", "JPEG Image File", "TJPEGImage", [] { return std::make_unique<TJPEGImage>(); });
        return F;
    }();
    return *Formats;
}

void TPictureFormats::Register(const QString& Extension, const QString& Description,
                               const QString& ClassName,
                               std::function<std::unique_ptr<TGraphic>()> Create)
{
    FFormats.push_back({Extension.toLower(), Description, ClassName, std::move(Create)});
}

const TPictureFormat* TPictureFormats::Find(const QString& Extension) const
{
    const QString Lower = Extension.toLower();
    // Searches the newest registration first, so a later entry for the same extension overrides an
    // earlier one. The comparison ignores case, and an unknown extension gives null.
    for (auto It = FFormats.rbegin(); It != FFormats.rend(); ++It)
        if (It->Extension == Lower)
            return &*It;
    return nullptr;
}

// Lists formats newest first, each as "Description (*.ext)|*.ext". With more than one format, an
// "All" entry joining every pattern with ';' goes in front. FilterToNameFilters later turns "All
// (*.jpg;*.jpeg)" into "All (*.jpg *.jpeg)".
QString TPictureFormats::GraphicFilter() const
{
    QStringList Patterns;
    QStringList Entries;
    for (auto It = FFormats.rbegin(); It != FFormats.rend(); ++It) {
        const QString Pattern = QStringLiteral("*.") + It->Extension;
        Patterns << Pattern;
        Entries << QStringLiteral("%1 (%2)|%2").arg(It->Description, Pattern);
    }
    if (Entries.size() > 1) {
        const QString All = Patterns.join(QLatin1Char(';'));
        Entries.prepend(QStringLiteral("All (%1)|%1").arg(All));
    }
    return Entries.join(QLatin1Char('|'));
}

void TPicture::LoadFromFile(const QString& FileName)
{
    const QString Extension = ExtractFileExtension(FileName);
    const TPictureFormat* Entry = TPictureFormats::Instance().Find(Extension);
    // An unknown extension throws before the file is opened.
    if (Entry == nullptr)
        throw EInvalidGraphic(Format(Consts::SUnknownExtension, Extension.toUtf8().constData()));
    std::unique_ptr<TGraphic> Graphic = Entry->Create();
    const QByteArray Bytes = ReadFileBytes(FileName);
    // The new graphic parses the bytes before any state changes, so a failed load leaves the
    // previous picture and emits nothing.
    Graphic->LoadFromBytes(Bytes);
    FGraphic = std::move(Graphic);
    FClassName = Entry->ClassName;
    FBytes = Bytes;
    emit Changed();
}

void TPicture::LoadFromBytes(const QString& ClassName, const QByteArray& Bytes)
{
    const TPictureFormat* Entry = nullptr;
    // The loop does not stop at a match, so the last entry with that class name, compared
    // case-insensitively, is used. An unknown name throws EClassNotFound.
    for (const TPictureFormat& F : TPictureFormats::Instance().Formats())
        if (F.ClassName.compare(ClassName, Qt::CaseInsensitive) == 0)
            Entry = &F;
    if (Entry == nullptr)
        throw EClassNotFound(Format(Consts::SClassNotFound, ClassName.toUtf8().constData()));
    std::unique_ptr<TGraphic> Graphic = Entry->Create();
    Graphic->LoadFromBytes(Bytes);
    FGraphic = std::move(Graphic);
    FClassName = Entry->ClassName;
    FBytes = Bytes;
    emit Changed();
}

void TPicture::Clear()
{
    FGraphic.reset();
    FClassName.clear();
    FBytes.clear();
    emit Changed();
}

// The serialised form is one length byte, up to 255 Latin-1 characters of class name, then the raw
// file bytes; for example, "TBitmap" starts with 0x07. A picture without a graphic gives an empty
// array.
QByteArray TPicture::Data() const
{
    if (!FGraphic)
        return {};
    const QByteArray Name = FClassName.toLatin1().left(255);
    QByteArray D;
    D.append(static_cast<char>(Name.size()));
    D.append(Name);
    D.append(FBytes);
    return D;
}

// Reverses Data. An empty value clears the picture, while a zero length byte or a value shorter
// than its stated name throws EInvalidGraphic.
void TPicture::SetData(const QByteArray& Value)
{
    if (Value.isEmpty()) {
        Clear();
        return;
    }
    const int Length = static_cast<unsigned char>(Value.at(0));
    if (Length == 0 || Value.size() < 1 + Length)
        throw EInvalidGraphic(Consts::SInvalidPictureData);
    LoadFromBytes(QString::fromLatin1(Value.mid(1, Length)), Value.mid(1 + Length));
}

// A null source clears the picture instead of throwing, and assigning a picture to itself does
// nothing. Another picture is reloaded from its stored bytes, so each picture holds its own
// freshly parsed graphic.
void TPicture::Assign(const TPersistent* Source)
{
    if (Source == nullptr) {
        Clear();
        return;
    }
    if (const auto* Other = qobject_cast<const TPicture*>(Source)) {
        if (Other == this)
            return;
        if (!Other->FGraphic)
            Clear();
        else
            LoadFromBytes(Other->FClassName, Other->FBytes);
        return;
    }
    TPersistent::Assign(Source);
}

bool TPicture::ReadDefinedProperty(const QString& Name, const QVariant& Value)
{
    // Only a property named "Data" (case-insensitive) that holds a QByteArray is taken here.
    // Anything else goes to TPersistent.
    if (Name.compare(QLatin1String("Data"), Qt::CaseInsensitive) != 0 ||
        Value.metaType().id() != QMetaType::QByteArray)
        return TPersistent::ReadDefinedProperty(Name, Value);
    SetData(Value.toByteArray());
    return true;
}
