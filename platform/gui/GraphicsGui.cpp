#include "GraphicsGui.h"

#include <algorithm>
#include <iterator>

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

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "CodePages.h"
#include "Consts.h"

// ---------------------------------------------------------------------------------------------
namespace {
TPaletteSource GPaletteSource = nullptr;

QPalette SystemPalette(TPaletteKind Kind)
{
    if (GPaletteSource != nullptr)
        return GPaletteSource(Kind);
    return QGuiApplication::instance() != nullptr ? QGuiApplication::palette() : QPalette();
}
} // namespace

void SetSystemPaletteSource(TPaletteSource Source)
{
    GPaletteSource = Source;
}

std::uint32_t ColorToRGB(TColor Color)
{
    if ((Color & clSystemColor) == clSystemColor) {
        // Text boxes' colours from a text box's palette, buttons' from a button's, the rest
        // (forms, labels) from the window's: each as the widgets that show it draw it.
        QColor C;
        switch (Color & 0xFF) {
        case 5: C = SystemPalette(TPaletteKind::pkTextBox).color(QPalette::Base); break;
        case 8: C = SystemPalette(TPaletteKind::pkTextBox).color(QPalette::Text); break;
        case 13: C = SystemPalette(TPaletteKind::pkTextBox).color(QPalette::Highlight); break;
        case 14: C = SystemPalette(TPaletteKind::pkTextBox).color(QPalette::HighlightedText); break;
        case 15: C = SystemPalette(TPaletteKind::pkButton).color(QPalette::Button); break;
        case 18: C = SystemPalette(TPaletteKind::pkButton).color(QPalette::ButtonText); break;
        default: C = SystemPalette(TPaletteKind::pkWindow).color(QPalette::Window); break;
        }
        return static_cast<std::uint32_t>(C.red() | (C.green() << 8) | (C.blue() << 16));
    }
    return static_cast<std::uint32_t>(Color) & 0xFFFFFF;
}

QColor ColorToQColor(TColor Color)
{
    const std::uint32_t Rgb = ColorToRGB(Color);
    return QColor(Rgb & 0xFF, (Rgb >> 8) & 0xFF, (Rgb >> 16) & 0xFF);
}


namespace {

// Fontconfig's generic names; the font database lists some of them as if they were families.
bool IsGenericAlias(const QString& Family)
{
    static const char* const Aliases[] = {"monospace", "mono", "sans serif", "sans-serif", "sans",
                                          "serif", "cursive", "fantasy", "system-ui", "emoji",
                                          "math", "fangsong"};
    const QString Lower = Family.trimmed().toLower();
    for (const char* Alias : Aliases)
        if (Lower == QLatin1String(Alias))
            return true;
    return false;
}

// The foundry tag of a database name ("urw" of "Nimbus Mono PS [urw]"), empty without one.
QString FoundryTag(const QString& Family)
{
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
    const QString Lower = Foundry.trimmed().toLower();
    return !Lower.isEmpty() && Lower != QLatin1String("ukwn") && Lower != QLatin1String("unknown");
}

bool IsInstalledFamily(const QString& Family)
{
    return !InstalledFamily(Family).isEmpty();
}

// Fixed-pitch faces by their names, for families that are not installed here.
bool LooksFixedPitch(const QString& Family)
{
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

// Whether the face itself (not a fallback) has a glyph for every printable ASCII character: a
// face without them (a CJK fallback face has the blank alone) draws one missing-glyph box for
// every code, whatever its advances or its flags say.
bool HasAsciiGlyphs(const QFont& Font)
{
    static const QString Ascii = PrintableAscii();
    const QFontMetrics Metrics(Font);
    for (const QChar C : Ascii)
        if (!Metrics.inFont(C))
            return false;
    return true;
}

// Whether a database family is fixed-pitch: it has the printable ASCII glyphs, and it is flagged
// so or they advance alike at a text size.
bool IsFixedPitchFamily(const QString& Family)
{
    QFont Font(Family);
    Font.setStyleStrategy(QFont::StyleStrategy(QFont::NoAntialias | QFont::NoFontMerging));
    Font.setHintingPreference(QFont::PreferFullHinting);
    Font.setKerning(false);
    Font.setPixelSize(16);
    if (PlainFamilyName(QFontInfo(Font).family()).compare(PlainFamilyName(Family), Qt::CaseInsensitive) != 0)
        return false;
    if (!HasAsciiGlyphs(Font))
        return false;
    if (QFontDatabase::isFixedPitch(Family))
        return true;
    static const QString Ascii = PrintableAscii();
    return AdvancesAlike(Font, Ascii);
}

QString PreferredFixedFamily()
{
    static const QString Chosen = [] {
        for (const char* Name : {"DejaVu Sans Mono", "Liberation Mono", "Noto Mono", "Noto Sans Mono"})
            if (IsInstalledFamily(QString::fromLatin1(Name)) && QFontDatabase::isFixedPitch(QString::fromLatin1(Name)))
                return QString::fromLatin1(Name);
        const QStringList Fixed = FixedPitchFamilies();
        if (!Fixed.isEmpty())
            return Fixed.first();
        return QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    }();
    return Chosen;
}

} // namespace

QString PlainFamilyName(const QString& Family)
{
    const QString Trimmed = Family.trimmed();
    if (FoundryTag(Trimmed).isEmpty())
        return Trimmed;
    return Trimmed.left(Trimmed.lastIndexOf(QLatin1String(" ["))).trimmed();
}

QString InstalledFamily(const QString& Family)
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

bool IsFixedPitchName(const QString& Family)
{
    const QString Installed = InstalledFamily(Family);
    if (!Installed.isEmpty())
        return IsFixedPitchFamily(Installed);
    return LooksFixedPitch(Family);
}

QStringList FixedPitchFamilies()
{
    QStringList Fixed;
    for (const QString& Family : QFontDatabase::families())
        if (!QFontDatabase::isPrivateFamily(Family) && !IsGenericAlias(Family) && IsFixedPitchFamily(Family))
            Fixed << Family;
    return ChooserFamilyNames(Fixed);
}

QStringList ChooserFamilyNames(const QStringList& Families)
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
    Result.sort(Qt::CaseInsensitive);
    return Result;
}

namespace {
// The first of Candidates that is installed; empty when none is.
QString FirstInstalled(std::initializer_list<const char*> Candidates)
{
    for (const char* Candidate : Candidates) {
        const QString Installed = InstalledFamily(QString::fromLatin1(Candidate));
        if (!Installed.isEmpty())
            return Installed;
    }
    return {};
}

bool NameIsOneOf(const QString& Family, std::initializer_list<const char*> Names)
{
    const QString Lower = Family.trimmed().toLower();
    return std::any_of(Names.begin(), Names.end(), [&](const char* Name) { return Lower == QLatin1String(Name); });
}

// Installed faces with the advances of Windows' own sans, serif and script faces.
QString SansOfWindowsWidth() { return FirstInstalled({"Liberation Sans", "Arimo", "Nimbus Sans", "Nimbus Sans L"}); }
QString SerifOfWindowsWidth()
{
    return FirstInstalled({"Liberation Serif", "Tinos", "Nimbus Roman", "Nimbus Roman No9 L"});
}
QString ScriptFace() { return FirstInstalled({"Z003", "URW Chancery L"}); }

// Windows' sans and serif faces, where they are not installed, are drawn by an installed face of
// their width, so that texts fit the widths the form descriptions and pictures were made for; the
// desktop's general face is often much wider, and is no serif face.
QString SameWidthFace(const QString& Family)
{
    if (NameIsOneOf(Family, {"ms sans serif", "microsoft sans serif", "ms shell dlg", "ms shell dlg 2", "tahoma",
                             "arial", "helvetica"}))
        return SansOfWindowsWidth();
    if (NameIsOneOf(Family, {"times new roman", "times", "tms rmn", "ms serif"}))
        return SerifOfWindowsWidth();
    return {};
}
} // namespace

QString ResolvedFamily(const TFont& Font) { return ResolvedFamily(Font, TFaceKind::fkAny); }

QString ResolvedFamily(const TFont& Font, TFaceKind Kind)
{
    const QString Installed = InstalledFamily(Font.Name());
    if (!Installed.isEmpty())
        return Installed;
    const bool WantFixed = Font.Pitch() == TFont::fpFixed
        || (Font.Pitch() == TFont::fpDefault && (LooksFixedPitch(Font.Name()) || Kind == TFaceKind::fkFixed));
    if (WantFixed)
        return PreferredFixedFamily();
    QString Face = SameWidthFace(Font.Name());
    // A name nobody has: the kind of face asked for, as the system's font mapper picks it.
    if (Face.isEmpty() && Kind == TFaceKind::fkSerif)
        Face = SerifOfWindowsWidth();
    else if (Face.isEmpty() && Kind == TFaceKind::fkSans)
        Face = SansOfWindowsWidth();
    else if (Face.isEmpty() && Kind == TFaceKind::fkScript)
        Face = ScriptFace();
    if (!Face.isEmpty())
        return Face;
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
}

QFont ToQFont(const TFont& Font, bool Raster)
{
    QFont F(ResolvedFamily(Font));
    const int Height = Font.Height();
    F.setStyleStrategy(Raster ? QFont::StyleStrategy(QFont::NoAntialias | QFont::NoFontMerging)
                              : QFont::PreferDefault);
    F.setHintingPreference(QFont::PreferFullHinting);
    F.setKerning(false);
    F.setBold(Font.Style().testFlag(TFont::fsBold));
    F.setItalic(Font.Style().testFlag(TFont::fsItalic));
    F.setUnderline(Font.Style().testFlag(TFont::fsUnderline));
    F.setStrikeOut(Font.Style().testFlag(TFont::fsStrikeOut));
    if (Font.Pitch() == TFont::fpFixed)
        F.setFixedPitch(true);
    if (Height < 0) {
        F.setPixelSize(-Height);
    } else if (Height > 0) {
        // A positive height is the whole cell: the largest size whose cell fits in it, found by
        // halving so that a huge stored height costs a few measurements, not one per pixel.
        auto CellAt = [&](int Px) {
            F.setPixelSize(Px);
            const QFontMetrics M(F);
            return M.ascent() + M.descent();
        };
        int Low = 1;       // the largest size known to fit (or 1)
        int High = Height; // the smallest size known not to fit, or Height itself
        if (CellAt(High) <= Height) {
            Low = High;
        } else {
            while (High - Low > 1) {
                const int Mid = Low + (High - Low) / 2;
                if (CellAt(Mid) <= Height)
                    Low = Mid;
                else
                    High = Mid;
            }
        }
        F.setPixelSize(Low);
    } else {
        F.setPixelSize(MulDiv(12, Font.PixelsPerInch(), 72));
    }
    return F;
}

TDrawnFace DrawnFace(const TFont& Of)
{
    const QFont Font = ToQFont(Of, true);
    const QFontInfo Info(Font);
    TDrawnFace Face;
    Face.Family = PlainFamilyName(Info.family());
    // Decided once per face, size, style and character set: every layout asks.
    static thread_local QHash<QString, bool> Known;
    const QString Key = Font.key() + QLatin1Char('/') + QString::number(Of.Charset());
    auto It = Known.constFind(Key);
    if (It == Known.constEnd()) {
        bool Fixed = HasAsciiGlyphs(Font) && (Info.fixedPitch() || QFontDatabase::isFixedPitch(Font.family()));
        if (!Fixed && HasAsciiGlyphs(Font)) {
            std::string Codes(224, '\0');
            for (int Code = 32; Code < 256; ++Code)
                Codes[static_cast<size_t>(Code - 32)] = static_cast<char>(Code);
            Fixed = AdvancesAlike(Font, CharsetDecode(Of.Charset(), Codes));
        }
        It = Known.insert(Key, Fixed);
    }
    Face.FixedPitch = *It;
    if (Face.FixedPitch)
        Face.Pitch = QFontMetrics(Font).horizontalAdvance(QLatin1Char('M'));
    return Face;
}

bool DrawsNamedFamily(const TFont& Font)
{
    return DrawnFace(Font).Family.compare(PlainFamilyName(Font.Name()), Qt::CaseInsensitive) == 0;
}

// ---------------------------------------------------------------------------------------------
// Character maps. Offsets and formats as the OpenType 'cmap' table lays them out (big-endian).

struct TFaceCharMap::TData {
    QRawFont Face;
    QByteArray Table;
    int Offset = -1; // of the chosen subtable, -1 when there is none
    int Format = 0;
    bool Symbol = false; // a symbol subtable, whose codes sit at U+F000 and up
};

namespace {

std::uint32_t U16(const QByteArray& B, qsizetype At)
{
    if (At < 0 || At + 2 > B.size())
        return 0;
    return (std::uint32_t(std::uint8_t(B[At])) << 8) | std::uint8_t(B[At + 1]);
}

std::uint32_t U32(const QByteArray& B, qsizetype At)
{
    return (U16(B, At) << 16) | U16(B, At + 2);
}

std::uint32_t LookUp(const QByteArray& T, qsizetype Sub, int Format, char32_t Code)
{
    switch (Format) {
    case 0:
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
            if (Code < Start)
                return 0;
            const std::uint32_t Delta = U16(T, Deltas + I);
            const std::uint32_t RangeOffset = U16(T, RangeOffsets + I);
            if (RangeOffset == 0)
                return (Code + Delta) & 0xFFFF;
            const qsizetype At = RangeOffsets + I + RangeOffset + 2 * (Code - Start);
            const std::uint32_t Glyph = U16(T, At);
            return Glyph == 0 ? 0 : (Glyph + Delta) & 0xFFFF;
        }
        return 0;
    }
    case 6: {
        const std::uint32_t First = U16(T, Sub + 6);
        const std::uint32_t Count = U16(T, Sub + 8);
        return Code >= First && Code - First < Count ? U16(T, Sub + 10 + 2 * (Code - First)) : 0;
    }
    case 12: {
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
    if (FData->Offset < 0) {
        const QChar C(static_cast<char16_t>(Code));
        quint32 Glyph = 0;
        int Count = 1;
        if (Code > 0xFFFF || !FData->Face.glyphIndexesForChars(&C, 1, &Glyph, &Count))
            return 0;
        return Glyph;
    }
    std::uint32_t Glyph = LookUp(FData->Table, FData->Offset, FData->Format, Code);
    if (Glyph == 0 && FData->Symbol && Code < 256)
        Glyph = LookUp(FData->Table, FData->Offset, FData->Format, 0xF000 + Code);
    return Glyph;
}

// ---------------------------------------------------------------------------------------------
void DrawImage(TPictureCanvas& Canvas, const QImage& Image, int X, int Y)
{
    if (Image.isNull())
        return;
    const QImage Argb = Image.format() == QImage::Format_ARGB32 ? Image
                                                               : Image.convertToFormat(QImage::Format_ARGB32);
    for (int Row = 0; Row < Argb.height(); ++Row) {
        if (Y + Row < 0)
            continue;
        if (Y + Row >= Canvas.Height())
            break;
        Canvas.DrawRow(X, Y + Row, Argb.constScanLine(Row), Argb.width(), TPixelFormat::pfARGB32);
    }
}
