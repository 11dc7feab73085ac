#pragma once
// The Graphics unit's GUI part: colours and fonts mapped to Qt's GUI types, fonts looked up in
// the font database and drawn, pictures handed over as QImages. Graphics.h holds the values.

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

#include "Graphics.h"

class QImage;
class QPalette;
class QRawFont;

// The RGB value of a colour, with system colours resolved to this desktop's palette.
std::uint32_t ColorToRGB(TColor Color);
QColor ColorToQColor(TColor Color);

// Where system colours come from: the palette of the kind of widget that draws with each (a desktop
// theme may give text boxes and buttons palettes of their own). Without one, the application's.
enum class TPaletteKind { pkWindow, pkTextBox, pkButton };
using TPaletteSource = QPalette (*)(TPaletteKind Kind);
void SetSystemPaletteSource(TPaletteSource Source);

// ---------------------------------------------------------------------------------------------
// Fonts as drawn.

// The installed family Font is drawn with: its Name when installed (with or without a foundry
// tag such as " [urw]"), otherwise a face of the same pitch (and for Windows' own faces, of the
// same widths).
QString ResolvedFamily(const TFont& Font);
// The kinds of face a font may ask for beside its name (a metafile's font does, by its family
// bits): where the name is not installed and says nothing itself, a face of that kind is drawn.
// Decorative faces have no common stand-in and are drawn with the general face.
enum class TFaceKind { fkAny, fkSerif, fkSans, fkFixed, fkScript, fkDecorative };
QString ResolvedFamily(const TFont& Font, TFaceKind Kind);
// The font as Qt draws it. Raster fonts are drawn without anti-aliasing.
QFont ToQFont(const TFont& Font, bool Raster = true);

// What is really drawn for a font in one-bit rasters.
struct TDrawnFace {
    QString Family;          // the family of the face drawn, without a foundry tag
    bool FixedPitch = false; // flagged so, or every printable code advances alike
    int Pitch = 0;           // the advance of every code when FixedPitch, in pixels
};
TDrawnFace DrawnFace(const TFont& Font);
// Whether the face drawn is the family named by Font's Name (foundry tags and case aside).
bool DrawsNamedFamily(const TFont& Font);

// Whether the named family is fixed-pitch, by what the font database says or, for a family that
// is not installed, by its well-known name.
bool IsFixedPitchName(const QString& Family);
// The installed fixed-pitch families, sorted, each once by its plain name; a foundry tag only
// where two foundries offer faces of the same name. Aliases such as "Monospace" are not families
// and are left out.
QStringList FixedPitchFamilies();
// The names a family chooser shows for the font database's names, by the rule above.
QStringList ChooserFamilyNames(const QStringList& Families);
// The font database's name for an installed family, found with or without a foundry tag; empty
// when the family is not installed.
QString InstalledFamily(const QString& Family);
// A family name without its foundry tag: "Nimbus Mono PS [urw]" -> "Nimbus Mono PS".
QString PlainFamilyName(const QString& Family);

// A face's own character map: the glyph it has for a character, read from its character-map
// table, so that control and format characters get the face's glyph for them (or glyph 0, its
// missing-glyph box) and not what text layout puts in their place. Faces without that table
// (Type 1) are asked through the font engine instead.
class TFaceCharMap {
public:
    explicit TFaceCharMap(const QRawFont& Face);
    ~TFaceCharMap();
    std::uint32_t GlyphIndex(char32_t Code) const;

private:
    struct TData;
    std::unique_ptr<TData> FData;
};

// ---------------------------------------------------------------------------------------------
// Draws a QImage at (X, Y) row by row.
void DrawImage(TPictureCanvas& Canvas, const QImage& Image, int X = 0, int Y = 0);
