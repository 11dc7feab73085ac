#pragma once
// The device context that enhanced and Windows metafiles are played into: the drawing state that
// both record formats share (mapping, pens, brushes, fonts, text, paths, clipping, bitmaps),
// painted with QPainter onto an image in image pixels.

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>
#include <QTransform>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace MetafilePlay {

// Little-endian reads that never go past the end: an out-of-range read gives 0.
struct TBytes {
    const std::uint8_t* Data = nullptr;
    std::size_t Size = 0;

    bool Has(std::size_t Offset, std::size_t Count) const
    {
        return Offset <= Size && Count <= Size - Offset;
    }
    std::uint8_t U8(std::size_t Offset) const { return Has(Offset, 1) ? Data[Offset] : 0; }
    std::uint16_t U16(std::size_t Offset) const
    {
        return Has(Offset, 2) ? static_cast<std::uint16_t>(Data[Offset] | (Data[Offset + 1] << 8)) : 0;
    }
    std::int16_t I16(std::size_t Offset) const { return static_cast<std::int16_t>(U16(Offset)); }
    std::uint32_t U32(std::size_t Offset) const
    {
        if (!Has(Offset, 4))
            return 0;
        return static_cast<std::uint32_t>(Data[Offset]) | (static_cast<std::uint32_t>(Data[Offset + 1]) << 8)
            | (static_cast<std::uint32_t>(Data[Offset + 2]) << 16)
            | (static_cast<std::uint32_t>(Data[Offset + 3]) << 24);
    }
    std::int32_t I32(std::size_t Offset) const { return static_cast<std::int32_t>(U32(Offset)); }
    float F32(std::size_t Offset) const;
    TBytes Sub(std::size_t Offset, std::size_t Count) const
    {
        if (!Has(Offset, Count))
            return {};
        return {Data + Offset, Count};
    }
};

// A COLORREF (0x00BBGGRR) as an opaque colour.
QColor ColorRef(std::uint32_t Value);

// A device-independent bitmap as a record carries it: its BITMAPINFO and its pixel bits. Palette
// indices (as opposed to RGB colour tables) are taken as grey levels.
struct TDib {
    TBytes Info;
    TBytes Bits;
    bool PaletteIndices = false;
    // The size its header states; 0 x 0 when the header is not one we can read.
    int Width = 0;
    int Height = 0;

    TDib() = default;
    TDib(TBytes AInfo, TBytes ABits, bool APaletteIndices);
    bool Valid() const { return Width > 0 && Height > 0; }
};

// A part of a bitmap as an image.
struct TDibPart {
    QImage Image;
    QRect Region; // the bitmap's pixels (top row 0) that the image covers
};

// Decodes the pixels of Region (top row 0) into an image of at most OutSize, each image pixel
// taking the nearest bitmap pixel. Nothing is decoded that the record does not hold: the region
// shrinks to the rows that the data carries, and pixels that run-length data skips stay
// transparent. A null image when none of the region can be read.
TDibPart DecodeDib(const TDib& Dib, QRect Region, QSize OutSize);
// A brush pattern: the bitmap at its own size, cut to its top left 256 x 256 pixels; a null
// image when those are not all there.
QImage DecodePattern(const TDib& Dib);

// The work that playing one picture may take: every record played and every pixel painted
// spends from it, so that a small file cannot keep the player busy for minutes. Running out
// fails with "Metafile is too complex to draw".
class TPlayBudget {
public:
    explicit TPlayBudget(double Units) : FLeft(Units) {}
    // An amount that is not a finite, non-negative number spends all that is left.
    void Spend(double Units);
    double Left() const { return FLeft; }

private:
    double FLeft;
};

// Units a file sets are taken only while they stay numbers: a world transform whose entries
// exceed this (far beyond any real drawing, far within a double's range even after the mapping
// to image pixels is multiplied in) is refused, and an extent must stay a non-zero 32-bit value,
// as the records store them. What is refused leaves the units as they were.
inline constexpr double MaxUnitScale = 1e12;
bool UsableTransform(const QTransform& T);
bool UsableExtent(double V);

struct TGdiPen {
    bool Null = false;
    QColor Color = Qt::black;
    double Width = 0; // logical units; 0 is one pixel whatever the mapping
    unsigned Style = 0;
};

struct TGdiBrush {
    enum TKind { bkSolid, bkNull, bkHatch, bkPattern } Kind = bkSolid;
    QColor Color = Qt::white;
    int Hatch = 0;
    QImage Pattern;
};

struct TGdiFont {
    int Height = 0;
    int Width = 0;
    int Escapement = 0;
    int Weight = 400;
    bool Italic = false;
    bool Underline = false;
    bool StrikeOut = false;
    int Charset = 1;
    int PitchAndFamily = 0;
    QString Face;
};

struct TGdiObject {
    enum TKind { okNone, okPen, okBrush, okFont, okOther } Kind = okNone;
    TGdiPen Pen;
    TGdiBrush Brush;
    TGdiFont Font;
};

enum TMapMode {
    MM_TEXT_ = 1, MM_LOMETRIC_, MM_HIMETRIC_, MM_LOENGLISH_, MM_HIENGLISH_, MM_TWIPS_,
    MM_ISOTROPIC_, MM_ANISOTROPIC_
};

struct TDCState {
    TGdiPen Pen;
    TGdiBrush Brush;
    TGdiFont Font;
    QColor TextColor = Qt::black;
    QColor BkColor = Qt::white;
    int BkMode = 2; // opaque
    int PolyFillMode = 1; // alternate
    unsigned TextAlign = 0;
    int MapMode = MM_TEXT_;
    QPointF WinOrg{0, 0}, WinExt{1, 1}, VpOrg{0, 0}, VpExt{1, 1};
    QTransform World;
    QPointF Current; // logical
    bool Clockwise = false;
    bool Clipped = false;
    QPainterPath Clip; // image pixels
};

// Text alignment and output option flags shared by both formats.
inline constexpr unsigned TA_UPDATECP_ = 1, TA_RIGHT_ = 2, TA_CENTER_ = 6, TA_BOTTOM_ = 8,
                          TA_BASELINE_ = 24;
inline constexpr unsigned ETO_OPAQUE_ = 2, ETO_CLIPPED_ = 4, ETO_PDY_ = 0x2000;

class TMetafileDC {
public:
    // DeviceToImage maps the metafile's device units onto image pixels. DeviceDotsPerMm is the
    // reference device's resolution, for the map modes with fixed units. A Windows metafile is
    // played with its window mapped straight onto ImageRect.
    TMetafileDC(QPainter& Painter, const QTransform& DeviceToImage, QPointF DeviceDotsPerMm,
                bool WindowsMetafile, QRectF ImageRect, TPlayBudget& Budget);

    // What playing one record costs beside the pixels it paints.
    void SpendRecord();

    TDCState S;

    // Logical units to image pixels.
    QTransform Xf() const;
    QPointF Map(QPointF P) const { return Xf().map(P); }

    void SaveDC();
    void RestoreDC(int Relative);
    void SetMapMode(int Mode) { S.MapMode = Mode; }

    // Geometry in logical units: recorded into the open path, or filled and/or stroked.
    void Draw(const QPainterPath& Logical, bool Fill, bool Stroke);
    void MoveTo(QPointF P) { S.Current = P; }
    void LineTo(QPointF P);
    void Polyline(const std::vector<QPointF>& Points, bool FromCurrent);
    void PolyBezier(const std::vector<QPointF>& Points, bool FromCurrent);
    void Polygon(const std::vector<std::vector<QPointF>>& Polygons);
    void Rectangle(QRectF R);
    void RoundRect(QRectF R, QSizeF Corner);
    void Ellipse(QRectF R);
    // Arc kinds: 0 arc, 1 chord, 2 pie, 3 arc-to (joins the current position).
    void Arc(QRectF Box, QPointF Start, QPointF End, int Kind);
    void FillRectWith(const QRectF& Logical, const TGdiBrush& Brush);

    void BeginPath();
    void EndPath() { FInPath = false; }
    void AbortPath() { FInPath = false; FPath = QPainterPath(); }
    void CloseFigure();
    void FillPath();
    void StrokePath();
    void StrokeAndFillPath();
    void SelectClipPath(int Mode);

    void IntersectClipRect(QRectF Logical);
    void ExcludeClipRect(QRectF Logical);
    void ResetClip() { S.Clipped = false; S.Clip = QPainterPath(); }

    // Text at a logical reference point; Dx, when given, holds per-character advances in logical
    // units (pairs of x and y with ETO_PDY).
    void TextOut(QPointF Reference, const QString& Text, const std::vector<double>& Dx,
                 unsigned Options, const QRectF* Rect);

    // A bitmap drawn from its source rectangle (pixels) into a logical destination rectangle.
    // Only the part of the bitmap that lands on the image is decoded, at no more pixels than
    // it covers there.
    void DrawBitmap(const TDib& Dib, QRectF Src, QRectF Dest, std::uint32_t Rop);
    // A raster operation without a source bitmap: the brush, black or white.
    void PatBlt(QRectF Dest, std::uint32_t Rop);

private:
    QTransform PageToDevice() const;
    void ApplyClip();
    void FillImage(const QPainterPath& P, const TGdiBrush& Brush);
    void StrokeImage(const QPainterPath& P);
    double LineScale() const;
    void AddToPath(const QPainterPath& Image);
    // Spends for painting into Box (image pixels), as far as it lies on the image.
    void SpendArea(const QRectF& Box, double Extra = 0);
    void SpendCombine(const QPainterPath& A, const QPainterPath& B);
    double EdgeRows(const QPainterPath& P) const;
    double VisibleArea(const QRectF& Box) const;

    QPainter& FPainter;
    TPlayBudget& FBudget;
    QRectF FBounds; // the image painted into
    QTransform FDeviceToImage;
    QPointF FDotsPerMm;
    bool FWmf;
    QRectF FImageRect;
    std::vector<TDCState> FSaved;
    bool FInPath = false;
    QPainterPath FPath; // image pixels
};

// Players: every record is checked against its own size before it is read; records that are
// not played are skipped.
// The reference device's dots per millimetre from an enhanced metafile's header.
QPointF EmfDotsPerMm(TBytes Header);
void PlayEmf(TBytes Data, QPainter& Painter, const QTransform& DeviceToImage, TPlayBudget& Budget);
void PlayWmf(TBytes Data, QPainter& Painter, QRectF ImageRect, QRectF Window, TPlayBudget& Budget);

// What the budget counts, in pixels painted: a call into the painter costs about as much as
// painting a few hundred pixels, a point of a path or a clip some more, a character of text its
// shaping and its box.
namespace Costs {
inline constexpr double RecordCost = 50;
inline constexpr double PaintCost = 400;
inline constexpr double PointCost = 20;
inline constexpr double CharCost = 200;
inline constexpr double RowCost = 128; // for each row that an edge of a filled shape crosses
inline constexpr double DashCost = 40;  // for each dash of a styled line, which the painter makes
                                        // up to some ten thousand of, however long the line
} // namespace Costs

} // namespace MetafilePlay
