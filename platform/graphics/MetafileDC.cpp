/*
 * Plays Windows metafile drawing calls onto a QPainter and decodes the device-independent bitmaps
 * they carry. TMetafileDC keeps a GDI-like state S (map mode, window and viewport, world
 * transform, pen, brush, font, clip, current position), which SaveDC and RestoreDC stack. Every
 * drawing call maps its logical geometry through Xf (world, then page-to-device, then
 * device-to-image) and paints it under an identity painter transform, with the clip kept in image
 * coordinates. Between BeginPath and FillPath, StrokePath, StrokeAndFillPath or SelectClipPath,
 * geometry is collected into FPath in image coordinates instead of painted, and each of those
 * calls ends the bracket and empties FPath.
 */
#include "MetafileDC.h"

#include <QFontMetricsF>
#include <QHash>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "../Graphics.h"

namespace MetafilePlay {

// Reinterprets the four bytes as a float; NaN and infinities come back as 0 so later scaling stays
// finite.
float TBytes::F32(std::size_t Offset) const
{
    const std::uint32_t Bits = U32(Offset);
    float Value;
    std::memcpy(&Value, &Bits, sizeof Value);
    return std::isfinite(Value) ? Value : 0.0f;
}

// Red is the low byte, then green, then blue; the top byte is ignored, so 0x00FF8000 gives red 0,
// green 128, blue 255.
QColor ColorRef(std::uint32_t Value)
{
    return QColor(static_cast<int>(Value & 0xFF), static_cast<int>((Value >> 8) & 0xFF),
                  static_cast<int>((Value >> 16) & 0xFF));
}

// ---------------------------------------------------------------------------------------------
namespace {

// Counts the zero bits below the mask's lowest set bit: 0x03E0 gives 5; a zero mask gives 0.
int MaskShift(std::uint32_t Mask)
{
    int Shift = 0;
    while (Mask != 0 && (Mask & 1) == 0) {
        Mask >>= 1;
        ++Shift;
    }
    return Shift;
}

// Scales the masked field to 0..255 by its own maximum: mask 0x7C00 has shift 10 and Max 31, so a
// field of 31 gives 255 and 16 gives 131.
int MaskValue(std::uint32_t Pixel, std::uint32_t Mask)
{
    if (Mask == 0)
        return 0;
    const int Shift = MaskShift(Mask);
    const std::uint32_t Max = Mask >> Shift;
    return static_cast<int>(((Pixel & Mask) >> Shift) * 255 / Max);
}

// Expands run-length encoded rows (8 or 4 bits a pixel) into one index a pixel, bottom row first.
std::vector<std::uint8_t> ExpandRle(TBytes Bits, int Width, int Height, bool Four)
{
    // Starts at index 0 everywhere, so pixels skipped by a delta or an early end read as the first
    // palette entry.
    std::vector<std::uint8_t> Out(static_cast<std::size_t>(Width) * Height, 0);
    int X = 0, Y = 0;
    std::size_t I = 0;
    // Writes only inside the picture but always advances X, so a run that overshoots the row is
    // cut off rather than wrapped.
    auto Put = [&](std::uint8_t V) {
        if (X < Width && Y < Height)
            Out[static_cast<std::size_t>(Y) * Width + X] = V;
        ++X;
    };
    // Every record is a count byte and a value byte; the loop ends when data runs out or all rows
    // are filled.
    while (I + 1 < Bits.Size && Y < Height) {
        const std::uint8_t Count = Bits.Data[I], Value = Bits.Data[I + 1];
        I += 2;
        // An encoded run repeats Value Count times; in 4-bit mode its two nibbles alternate, high
        // first, so Count 5 and 0x12 give 1, 2, 1, 2, 1.
        if (Count > 0) {
            for (int K = 0; K < Count; ++K)
                Put(Four ? ((K & 1) ? (Value & 0x0F) : (Value >> 4)) : Value);
        } else if (Value == 0) {
            X = 0;
            ++Y;
        } else if (Value == 1) {
            break;
        } else if (Value == 2) {
            // A delta needs two further bytes, the right and down moves; without them decoding
            // stops.
            if (I + 1 >= Bits.Size)
                break;
            X += Bits.Data[I];
            Y += Bits.Data[I + 1];
            I += 2;
        } else {
            // Absolute mode: Value literal pixels follow, padded to an even byte count, so 5
            // pixels at 4 bits take 3 bytes and skip 4.
            const int N = Value;
            const std::size_t Bytes = Four ? static_cast<std::size_t>((N + 1) / 2) : N;
            // Stops early when the literal bytes run past the data instead of reading beyond it.
            for (int K = 0; K < N && I + (Four ? K / 2 : K) < Bits.Size; ++K) {
                const std::uint8_t B = Bits.Data[I + (Four ? K / 2 : K)];
                Put(Four ? ((K & 1) ? (B & 0x0F) : (B >> 4)) : B);
            }
            I += (Bytes + 1) & ~static_cast<std::size_t>(1);
        }
    }
    return Out;
}

} // namespace

// Info holds the header followed by masks and palette, Bits the pixel rows; any unsupported or
// inconsistent header yields a null image. PaletteIndices replaces the stored palette with a grey
// ramp of the indices.
QImage DecodeDib(TBytes Info, TBytes Bits, bool PaletteIndices)
{
    // A 12-byte header has 16-bit sizes and 3-byte palette entries; 40 bytes or more has signed
    // 32-bit sizes, compression and colours used; sizes in between are rejected.
    const std::uint32_t HeaderSize = Info.U32(0);
    if (HeaderSize < 12 || !Info.Has(0, HeaderSize))
        return {};
    long long Width, Height;
    int BitCount;
    std::uint32_t Compression = 0, ClrUsed = 0;
    std::size_t EntrySize = 4;
    if (HeaderSize == 12) {
        Width = Info.U16(4);
        Height = Info.U16(6);
        BitCount = Info.U16(10);
        EntrySize = 3;
    } else if (HeaderSize >= 40) {
        Width = Info.I32(4);
        Height = Info.I32(8);
        BitCount = Info.U16(14);
        Compression = Info.U32(16);
        ClrUsed = Info.U32(32);
    } else {
        return {};
    }
    // A negative height means rows are stored top-down; the long long keeps llabs defined even for
    // the most negative 32-bit height.
    const bool TopDown = Height < 0;
    Height = std::llabs(Height);
    if (Width <= 0 || Height == 0 || Width > MaxPictureSide || Height > MaxPictureSide
        || Width * Height > MaxPicturePixels)
        return {};
    if (BitCount != 1 && BitCount != 4 && BitCount != 8 && BitCount != 16 && BitCount != 24
        && BitCount != 32)
        return {};
    // Compression 1 is 8-bit run-length, 2 is 4-bit run-length, 3 is bitfields; run-length data
    // must match its bit count and be bottom-up.
    const bool Rle = Compression == 1 || Compression == 2;
    if (Compression != 0 && Compression != 3 && !Rle)
        return {};
    if (Rle && (TopDown || BitCount != (Compression == 1 ? 8 : 4)))
        return {};

    std::size_t Offset = HeaderSize;
    std::uint32_t Masks[3] = {0, 0, 0};
    // Defaults are 5-5-5 for 16 bits and 8-8-8 for 32 bits; bitfields replace them from after a
    // 40-byte header, moving the palette offset, or from inside a header of 52 bytes or more.
    if (BitCount == 16) {
        Masks[0] = 0x7C00; Masks[1] = 0x03E0; Masks[2] = 0x001F;
    } else if (BitCount == 32) {
        Masks[0] = 0xFF0000; Masks[1] = 0xFF00; Masks[2] = 0xFF;
    }
    if (Compression == 3) {
        if (HeaderSize == 40) {
            for (int K = 0; K < 3; ++K)
                Masks[K] = Info.U32(Offset + 4 * K);
            Offset += 12;
        } else if (HeaderSize >= 52) {
            for (int K = 0; K < 3; ++K)
                Masks[K] = Info.U32(40 + 4 * K);
        }
    }
    std::vector<QRgb> Palette;
    if (BitCount <= 8) {
        // The palette always gets all 2^BitCount entries, so any index in the data is in range;
        // entries past ClrUsed or past Info's end stay black.
        std::size_t Count = ClrUsed != 0 && ClrUsed < (1u << BitCount) ? ClrUsed : (1u << BitCount);
        Palette.resize(std::size_t{1} << BitCount, qRgb(0, 0, 0));
        for (std::size_t K = 0; K < Count; ++K) {
            if (PaletteIndices) {
                // Grey ramp over the used count: 4 colours give 0, 85, 170, 255.
                const int G = Count > 1 ? static_cast<int>(K * 255 / (Count - 1)) : 0;
                Palette[K] = qRgb(G, G, G);
            } else if (Info.Has(Offset + K * EntrySize, 3)) {
                const std::size_t E = Offset + K * EntrySize;
                // Stored entries are blue, green, red.
                Palette[K] = qRgb(Info.U8(E + 2), Info.U8(E + 1), Info.U8(E));
            }
        }
    }

    const int W = static_cast<int>(Width);
    int H = static_cast<int>(Height);
    // Rows are padded to whole 32-bit words: 10 pixels at 24 bits is 240 bits, 8 words, 32 bytes.
    const std::size_t Stride = ((static_cast<std::size_t>(W) * BitCount + 31) / 32) * 4;
    std::vector<std::uint8_t> Indices;
    if (Rle) {
        // Bound the expansion by what the data can describe: every two bytes paint at most 255.
        if (static_cast<long long>(W) * H > static_cast<long long>(Bits.Size) * 128 + W)
            H = static_cast<int>(std::min<long long>(H, (static_cast<long long>(Bits.Size) * 128) / W + 1));
        Indices = ExpandRle(Bits, W, H, Compression == 2);
    } else {
        // Rows that the data does not hold are left out rather than invented.
        const long long Rows = Stride > 0 ? static_cast<long long>(Bits.Size / Stride) : 0;
        if (Rows <= 0)
            return {};
    }
    // A failed allocation gives a null image, returned as failure.
    QImage Image(W, H, QImage::Format_ARGB32);
    if (Image.isNull())
        return {};
    Image.fill(Qt::transparent);
    for (int Row = 0; Row < H; ++Row) {
        // Bottom-up data puts its first stored row at the bottom of the image.
        const int Y = TopDown ? Row : H - 1 - Row;
        auto* Line = reinterpret_cast<QRgb*>(Image.scanLine(Y));
        if (Rle) {
            const std::uint8_t* Src = Indices.data() + static_cast<std::size_t>(Row) * W;
            for (int X = 0; X < W; ++X)
                Line[X] = Palette[Src[X] % Palette.size()];
            continue;
        }
        if (!Bits.Has(static_cast<std::size_t>(Row) * Stride, Stride))
            break;
        const std::uint8_t* Src = Bits.Data + static_cast<std::size_t>(Row) * Stride;
        for (int X = 0; X < W; ++X) {
            switch (BitCount) {
            // One bit a pixel reads the most significant bit first; four bits reads the high
            // nibble first.
            case 1: Line[X] = Palette[(Src[X >> 3] >> (7 - (X & 7))) & 1]; break;
            case 4: Line[X] = Palette[(Src[X >> 1] >> ((X & 1) ? 0 : 4)) & 0x0F]; break;
            case 8: Line[X] = Palette[Src[X]]; break;
            // 24-bit pixels are stored blue, green, red.
            case 24: Line[X] = qRgb(Src[3 * X + 2], Src[3 * X + 1], Src[3 * X]); break;
            case 16: {
                // Multi-byte pixels are little-endian before the masks pick their fields.
                const std::uint32_t P = Src[2 * X] | (Src[2 * X + 1] << 8);
                Line[X] = qRgb(MaskValue(P, Masks[0]), MaskValue(P, Masks[1]), MaskValue(P, Masks[2]));
                break;
            }
            default: {
                const std::uint32_t P = Src[4 * X] | (Src[4 * X + 1] << 8) | (Src[4 * X + 2] << 16)
                    | (static_cast<std::uint32_t>(Src[4 * X + 3]) << 24);
                Line[X] = qRgb(MaskValue(P, Masks[0]), MaskValue(P, Masks[1]), MaskValue(P, Masks[2]));
                break;
            }
            }
        }
    }
    return Image;
}

// ---------------------------------------------------------------------------------------------
TMetafileDC::TMetafileDC(QPainter& Painter, const QTransform& DeviceToImage, QPointF DeviceDotsPerMm,
                         bool WindowsMetafile, QRectF ImageRect)
    : FPainter(Painter), FDeviceToImage(DeviceToImage), FDotsPerMm(DeviceDotsPerMm),
      FWmf(WindowsMetafile), FImageRect(ImageRect)
{
    // Rendering hints are turned off so lines, text and scaled images come out pixel-exact,
    // without blended edges.
    FPainter.setRenderHint(QPainter::Antialiasing, false);
    FPainter.setRenderHint(QPainter::TextAntialiasing, false);
    FPainter.setRenderHint(QPainter::SmoothPixmapTransform, false);
}

// For a Windows metafile the window is stretched onto FImageRect and the viewport ignored: window
// extent (1000, 500) on a 200×100 rectangle gives 0.2 on both axes. Isotropic mapping takes the
// smaller magnitude on both axes and keeps each sign.
QTransform TMetafileDC::PageToDevice() const
{
    // Zero extents are treated as 1 so the division cannot blow up.
    auto Safe = [](double V) { return std::abs(V) < 1e-9 ? 1.0 : V; };
    double Sx = 1, Sy = 1;
    QPointF VpOrg = S.VpOrg;
    if (FWmf) {
        // The window is what the picture shows; it fills the picture's rectangle.
        Sx = FImageRect.width() / Safe(S.WinExt.x());
        Sy = FImageRect.height() / Safe(S.WinExt.y());
        if (S.MapMode == MM_ISOTROPIC_) {
            const double M = std::min(std::abs(Sx), std::abs(Sy));
            Sx = Sx < 0 ? -M : M;
            Sy = Sy < 0 ? -M : M;
        }
        VpOrg = FImageRect.topLeft();
    } else {
        switch (S.MapMode) {
        // Fixed modes set millimetres per logical unit: a tenth or hundredth of a millimetre, a
        // hundredth or thousandth of an inch, or a twip, 1/1440 inch.
        case MM_LOMETRIC_: Sx = 0.1; break;
        case MM_HIMETRIC_: Sx = 0.01; break;
        case MM_LOENGLISH_: Sx = 0.254; break;
        case MM_HIENGLISH_: Sx = 0.0254; break;
        case MM_TWIPS_: Sx = 25.4 / 1440; break;
        case MM_ISOTROPIC_:
        case MM_ANISOTROPIC_:
            Sx = S.VpExt.x() / Safe(S.WinExt.x());
            Sy = S.VpExt.y() / Safe(S.WinExt.y());
            if (S.MapMode == MM_ISOTROPIC_) {
                const double M = std::min(std::abs(Sx), std::abs(Sy));
                Sx = Sx < 0 ? -M : M;
                Sy = Sy < 0 ? -M : M;
            }
            break;
        default: break;
        }
        // With 4 dots per millimetre, HIMETRIC gives Sx 0.04 and Sy -0.04, so y grows upward; the
        // default text mode keeps 1 and 1.
        if (S.MapMode >= MM_LOMETRIC_ && S.MapMode <= MM_TWIPS_) {
            // Fixed units: millimetres times the reference device's dots per millimetre, y up.
            Sy = -Sx * FDotsPerMm.y();
            Sx = Sx * FDotsPerMm.x();
        }
    }
    // Places the window origin on the viewport origin: device x is VpOrg.x + (x - WinOrg.x) * Sx.
    return QTransform(Sx, 0, 0, Sy, VpOrg.x() - S.WinOrg.x() * Sx, VpOrg.y() - S.WinOrg.y() * Sy);
}

// QTransform products apply the left factor first, so world, then page-to-device, then
// device-to-image.
QTransform TMetafileDC::Xf() const { return S.World * PageToDevice() * FDeviceToImage; }

// The square root of the absolute determinant is the mean scale of both axes: scales 2 and 8 give
// 4. Pen widths are converted with it.
double TMetafileDC::LineScale() const
{
    const QTransform T = Xf();
    return std::sqrt(std::abs(T.m11() * T.m22() - T.m12() * T.m21()));
}

// The stack holds at most 4096 states; further saves are dropped, so a later relative restore
// reaches an older state.
void TMetafileDC::SaveDC() { if (FSaved.size() < 4096) FSaved.push_back(S); }

void TMetafileDC::RestoreDC(int Relative)
{
    // Negative: that many levels back; positive: that saved instance (1 is the first saved).
    long long Index = Relative < 0 ? static_cast<long long>(FSaved.size()) + Relative : Relative - 1;
    if (Index < 0 || Index >= static_cast<long long>(FSaved.size()))
        return;
    S = FSaved[static_cast<std::size_t>(Index)];
    FSaved.resize(static_cast<std::size_t>(Index));
}

// The clip is kept in image coordinates, so it is set under an identity transform; callers then
// paint already-mapped paths with that transform.
void TMetafileDC::ApplyClip()
{
    FPainter.setTransform(QTransform());
    if (S.Clipped)
        FPainter.setClipPath(S.Clip);
    else
        FPainter.setClipping(false);
}

// Takes a path already in image coordinates; a null brush paints nothing. Fill mode 2 is winding,
// anything else alternate.
void TMetafileDC::FillImage(const QPainterPath& P, const TGdiBrush& Brush)
{
    if (Brush.Kind == TGdiBrush::bkNull)
        return;
    ApplyClip();
    QPainterPath Path = P;
    Path.setFillRule(S.PolyFillMode == 2 ? Qt::WindingFill : Qt::OddEvenFill);
    switch (Brush.Kind) {
    case TGdiBrush::bkSolid: FPainter.fillPath(Path, Brush.Color); break;
    case TGdiBrush::bkHatch: {
        static const Qt::BrushStyle Styles[] = {Qt::HorPattern, Qt::VerPattern, Qt::FDiagPattern,
                                                Qt::BDiagPattern, Qt::CrossPattern, Qt::DiagCrossPattern};
        // An opaque background mode fills the hatch gaps with the background colour first; the
        // hatch index is clamped to the six patterns.
        if (S.BkMode == 2)
            FPainter.fillPath(Path, S.BkColor);
        FPainter.fillPath(Path, QBrush(Brush.Color, Styles[std::clamp(Brush.Hatch, 0, 5)]));
        break;
    }
    case TGdiBrush::bkPattern:
        // A pattern brush without an image falls back to its solid colour.
        if (!Brush.Pattern.isNull())
            FPainter.fillPath(Path, QBrush(Brush.Pattern));
        else
            FPainter.fillPath(Path, Brush.Color);
        break;
    default: break;
    }
}

// The low nibble of the pen style selects the dashes, and 5 draws nothing; bits 0x100 and 0x200
// pick square or flat caps, 0x1000 and 0x2000 bevel or miter joins, round otherwise.
void TMetafileDC::StrokeImage(const QPainterPath& P)
{
    const unsigned Style = S.Pen.Style & 0x0F;
    if (S.Pen.Null || Style == 5)
        return;
    ApplyClip();
    // The logical width is scaled by LineScale: width 3 at scale 0.4 is 1.2 pixels and so becomes
    // a zero-width cosmetic pen.
    double Width = S.Pen.Width * LineScale();
    QPen Pen(S.Pen.Color);
    Pen.setWidthF(Width <= 1.5 ? 0.0 : Width); // hairlines are one pixel, as the screen draws them
    switch (Style) {
    case 1: Pen.setStyle(Qt::DashLine); break;
    case 2: Pen.setStyle(Qt::DotLine); break;
    case 3: Pen.setStyle(Qt::DashDotLine); break;
    case 4: Pen.setStyle(Qt::DashDotDotLine); break;
    default: Pen.setStyle(Qt::SolidLine); break;
    }
    const unsigned Cap = S.Pen.Style & 0xF00, Join = S.Pen.Style & 0xF000;
    Pen.setCapStyle(Cap == 0x100 ? Qt::SquareCap : Cap == 0x200 ? Qt::FlatCap : Qt::RoundCap);
    Pen.setJoinStyle(Join == 0x1000 ? Qt::BevelJoin : Join == 0x2000 ? Qt::MiterJoin : Qt::RoundJoin);
    FPainter.strokePath(P, Pen);
}

void TMetafileDC::AddToPath(const QPainterPath& Image)
{
    FPath.addPath(Image);
}

// Inside a path bracket the mapped geometry is only collected; otherwise the fill goes first so
// the outline is drawn over it.
void TMetafileDC::Draw(const QPainterPath& Logical, bool Fill, bool Stroke)
{
    const QPainterPath Image = Xf().map(Logical);
    if (FInPath) {
        AddToPath(Image);
        return;
    }
    if (Fill)
        FillImage(Image, S.Brush);
    if (Stroke)
        StrokeImage(Image);
}

// In a path, starts a new figure at the mapped current position only when the path does not
// already end there, so consecutive LineTo calls join into one figure. The logical current
// position moves either way.
void TMetafileDC::LineTo(QPointF P)
{
    if (FInPath) {
        const QPointF From = Map(S.Current);
        if (FPath.elementCount() == 0 || FPath.currentPosition() != From)
            FPath.moveTo(From);
        FPath.lineTo(Map(P));
    } else {
        QPainterPath Line(S.Current);
        Line.lineTo(P);
        Draw(Line, false, true);
    }
    S.Current = P;
}

// The "to" form runs each point through LineTo so figures join and the current position follows;
// otherwise the polyline stands alone and the current position stays.
void TMetafileDC::Polyline(const std::vector<QPointF>& Points, bool FromCurrent)
{
    if (Points.empty())
        return;
    if (FromCurrent) {
        for (const QPointF& P : Points)
            LineTo(P);
        return;
    }
    QPainterPath Line(Points[0]);
    for (std::size_t K = 1; K < Points.size(); ++K)
        Line.lineTo(Points[K]);
    Draw(Line, false, true);
}

// Points come in groups of control, control, end; one or two leftover points are ignored. Without
// FromCurrent the first point is the start and the current position is untouched.
void TMetafileDC::PolyBezier(const std::vector<QPointF>& Points, bool FromCurrent)
{
    std::size_t K = 0;
    QPointF Start = S.Current;
    if (!FromCurrent) {
        if (Points.empty())
            return;
        Start = Points[0];
        K = 1;
    }
    QPainterPath Curve(Start);
    for (; K + 2 < Points.size(); K += 3)
        Curve.cubicTo(Points[K], Points[K + 1], Points[K + 2]);
    // The "to" form inside a path joins the curve onto the current figure instead of starting a
    // new one, as Draw would.
    if (FromCurrent && FInPath) {
        const QPainterPath Image = Xf().map(Curve);
        const QPointF From = Map(S.Current);
        if (FPath.elementCount() == 0 || FPath.currentPosition() != From)
            FPath.moveTo(From);
        FPath.connectPath(Image);
    } else {
        Draw(Curve, false, true);
    }
    // The current position moves only when at least one segment was added.
    if (FromCurrent && Curve.elementCount() > 1)
        S.Current = Curve.currentPosition();
}

// All polygons go into one path so the fill rule acts across them; empty point lists are skipped.
void TMetafileDC::Polygon(const std::vector<std::vector<QPointF>>& Polygons)
{
    QPainterPath Path;
    for (const auto& Points : Polygons) {
        if (Points.empty())
            continue;
        Path.moveTo(Points[0]);
        for (std::size_t K = 1; K < Points.size(); ++K)
            Path.lineTo(Points[K]);
        Path.closeSubpath();
    }
    Draw(Path, true, true);
}

void TMetafileDC::Rectangle(QRectF R)
{
    QPainterPath Path;
    Path.addRect(R.normalized());
    Draw(Path, true, true);
}

// Corner holds the full ellipse sizes, while Qt wants radii, hence the halving.
void TMetafileDC::RoundRect(QRectF R, QSizeF Corner)
{
    QPainterPath Path;
    Path.addRoundedRect(R.normalized(), std::abs(Corner.width()) / 2, std::abs(Corner.height()) / 2);
    Draw(Path, true, true);
}

void TMetafileDC::Ellipse(QRectF R)
{
    QPainterPath Path;
    Path.addEllipse(R.normalized());
    Draw(Path, true, true);
}

// Kind 1 closes a chord, 2 a pie through the centre, 3 is the "to" form joined to the current
// position, anything else a plain arc. Dividing by the radii makes the radial points give the
// right angles in an elliptical box: in box (0, 0, 100, 100), Start (100, 50) gives 0° and End
// (50, 0) gives 90°.
void TMetafileDC::Arc(QRectF Box, QPointF Start, QPointF End, int Kind)
{
    Box = Box.normalized();
    const QPointF C = Box.center();
    const double Rx = std::max(Box.width() / 2, 1e-9), Ry = std::max(Box.height() / 2, 1e-9);
    // Angles as Qt counts them: counter-clockwise on a y-down plane.
    const double A1 = std::atan2(-(Start.y() - C.y()) / Ry, (Start.x() - C.x()) / Rx) * 180 / M_PI;
    const double A2 = std::atan2(-(End.y() - C.y()) / Ry, (End.x() - C.x()) / Rx) * 180 / M_PI;
    double Sweep = A2 - A1;
    // The sweep is never zero, so equal start and end points draw the full ellipse; clockwise
    // turns the 90° example into -270°.
    if (S.Clockwise) {
        while (Sweep >= 0) Sweep -= 360;
    } else {
        while (Sweep <= 0) Sweep += 360;
    }
    QPainterPath Path;
    if (Kind == 2)
        Path.moveTo(C);
    else
        Path.arcMoveTo(Box, A1);
    // The "to" form first draws a line from the current position to the arc's start.
    if (Kind == 3 && !FInPath) {
        QPainterPath Join(S.Current);
        Join.lineTo(Path.currentPosition());
        Draw(Join, false, true);
    }
    Path.arcTo(Box, A1, Sweep);
    if (Kind == 1 || Kind == 2)
        Path.closeSubpath();
    if (Kind == 3 && FInPath) {
        const QPointF From = Map(S.Current);
        if (FPath.elementCount() == 0 || FPath.currentPosition() != From)
            FPath.moveTo(From);
        FPath.connectPath(Xf().map(Path));
    } else {
        Draw(Path, Kind == 1 || Kind == 2, true);
    }
    if (Kind == 3)
        S.Current = Path.currentPosition();
}

// Fills with the given brush, not S.Brush, and strokes nothing.
void TMetafileDC::FillRectWith(const QRectF& Logical, const TGdiBrush& Brush)
{
    QPainterPath Path;
    Path.addRect(Logical.normalized());
    FillImage(Xf().map(Path), Brush);
}

// Any unfinished path is discarded.
void TMetafileDC::BeginPath()
{
    FInPath = true;
    FPath = QPainterPath();
}

void TMetafileDC::CloseFigure()
{
    if (FInPath)
        FPath.closeSubpath();
}

// FPath is already in image coordinates, so it is painted without mapping.
void TMetafileDC::FillPath()
{
    FInPath = false;
    FillImage(FPath, S.Brush);
    FPath = QPainterPath();
}

void TMetafileDC::StrokePath()
{
    FInPath = false;
    StrokeImage(FPath);
    FPath = QPainterPath();
}

void TMetafileDC::StrokeAndFillPath()
{
    FInPath = false;
    FillImage(FPath, S.Brush);
    StrokeImage(FPath);
    FPath = QPainterPath();
}

// Modes 1 to 4 combine the path with the clip by and, or, xor and difference, anything else
// replaces it. With no clip set, the whole plane is stood in for by the picture rectangle grown by
// a million units on each side.
void TMetafileDC::SelectClipPath(int Mode)
{
    FInPath = false;
    QPainterPath P = FPath;
    P.setFillRule(S.PolyFillMode == 2 ? Qt::WindingFill : Qt::OddEvenFill);
    QPainterPath Whole;
    Whole.addRect(FImageRect.adjusted(-1e6, -1e6, 1e6, 1e6));
    const QPainterPath Current = S.Clipped ? S.Clip : Whole;
    switch (Mode) {
    case 1: S.Clip = Current.intersected(P); break;             // and
    case 2: S.Clip = Current.united(P); break;                  // or
    case 3: S.Clip = Current.united(P).subtracted(Current.intersected(P)); break; // xor
    case 4: S.Clip = Current.subtracted(P); break;              // diff
    default: S.Clip = P; break;                                 // copy
    }
    S.Clipped = true;
    FPath = QPainterPath();
}

// The first rectangle replaces the unlimited clip.
void TMetafileDC::IntersectClipRect(QRectF Logical)
{
    QPainterPath R;
    R.addRect(Logical.normalized());
    R = Xf().map(R);
    S.Clip = S.Clipped ? S.Clip.intersected(R) : R;
    S.Clipped = true;
}

// Without a clip, subtracts from the enlarged picture rectangle, so everything but the rectangle
// stays drawable.
void TMetafileDC::ExcludeClipRect(QRectF Logical)
{
    QPainterPath R;
    R.addRect(Logical.normalized());
    R = Xf().map(R);
    if (!S.Clipped) {
        S.Clip = QPainterPath();
        S.Clip.addRect(FImageRect.adjusted(-1e6, -1e6, 1e6, 1e6));
    }
    S.Clip = S.Clip.subtracted(R);
    S.Clipped = true;
}

// ---------------------------------------------------------------------------------------------
namespace {

// Caches the resolved family by face and the two pitch bits; after 1024 entries new results are
// resolved every time. An empty face resolves as Arial.
QString FamilyFor(const TGdiFont& Font)
{
    static QHash<QString, QString> Cache;
    const QString Key = Font.Face + QLatin1Char('/') + QString::number(Font.PitchAndFamily & 3);
    auto It = Cache.constFind(Key);
    if (It != Cache.constEnd())
        return *It;
    TFont F;
    F.SetName(Font.Face.isEmpty() ? QStringLiteral("Arial") : Font.Face);
    const int Pitch = Font.PitchAndFamily & 3;
    F.SetPitch(Pitch == 1 ? TFont::fpFixed : Pitch == 2 ? TFont::fpVariable : TFont::fpDefault);
    const QString Family = F.ResolvedFamily();
    if (Cache.size() < 1024)
        Cache.insert(Key, Family);
    return Family;
}

} // namespace

// Text is ignored in a path bracket. The opaque option fills Rect with the background colour even
// when there is no text; the clipped option limits drawing to Rect.
void TMetafileDC::TextOut(QPointF Reference, const QString& Text, const std::vector<double>& Dx,
                          unsigned Options, const QRectF* Rect)
{
    if (FInPath)
        return;
    const QTransform T = Xf();
    if ((Options & ETO_OPAQUE_) && Rect != nullptr) {
        TGdiBrush Bk;
        Bk.Color = S.BkColor;
        FillRectWith(*Rect, Bk);
    }
    if (Text.isEmpty())
        return;
    const bool UpdateCp = (S.TextAlign & TA_UPDATECP_) != 0;
    if (UpdateCp)
        Reference = S.Current;

    // The image-space steps of one logical unit along x and y give the scale of each axis; AxisX's
    // direction gives the rotation.
    const QPointF Origin = T.map(Reference);
    const QPointF AxisX = T.map(Reference + QPointF(1, 0)) - Origin;
    const QPointF AxisY = T.map(Reference + QPointF(0, 1)) - Origin;
    const double ScaleX = std::hypot(AxisX.x(), AxisX.y());
    const double ScaleY = std::hypot(AxisY.x(), AxisY.y());

    QFont Font(FamilyFor(S.Font));
    Font.setStyleStrategy(QFont::StyleStrategy(QFont::NoAntialias));
    Font.setKerning(false);
    Font.setBold(S.Font.Weight >= 600);
    Font.setItalic(S.Font.Italic);
    Font.setUnderline(S.Font.Underline);
    Font.setStrikeOut(S.Font.StrikeOut);
    double Em;
    // A negative height is the em size itself. Probing at 100 pixels turns a positive cell height
    // into an em: height 20 with ascent plus descent 115 gives 20 * 100 / 115, about 17 pixels. A
    // zero height uses 16 units.
    if (S.Font.Height < 0) {
        Em = -S.Font.Height * ScaleY;
    } else if (S.Font.Height > 0) {
        // A positive height is the whole cell: find the em that gives that cell.
        QFont Probe = Font;
        Probe.setPixelSize(100);
        const QFontMetricsF M(Probe);
        Em = S.Font.Height * ScaleY * 100 / std::max(1.0, M.ascent() + M.descent());
    } else {
        Em = 16 * ScaleY;
    }
    const int Pixels = static_cast<int>(std::lround(Em));
    // Sizes rounding below 1 or above 20000 pixels draw nothing.
    if (Pixels < 1 || Pixels > 20000)
        return;
    Font.setPixelSize(Pixels);
    // Stretches so the average character is Width units wide: width 10 at scale 1 against an
    // average of 8 pixels gives 125%.
    if (S.Font.Width > 0) {
        QFont Probe = Font;
        const double Avg = QFontMetricsF(Probe).averageCharWidth();
        if (Avg > 0)
            Font.setStretch(std::clamp(static_cast<int>(std::lround(S.Font.Width * ScaleX * 100 / Avg)), 1, 4000));
    }
    const QFontMetricsF M(Font);

    // Advances along the baseline, in image pixels.
    std::vector<double> Advance(static_cast<std::size_t>(Text.size()), 0.0);
    // With ETO_PDY, Dx holds x and y pairs and only the x values are used; a Dx too short for the
    // text falls back to the font's own advances.
    const bool PairDx = (Options & ETO_PDY_) != 0;
    const std::size_t Step = PairDx ? 2 : 1;
    double Total = 0;
    const bool UseDx = Dx.size() >= static_cast<std::size_t>(Text.size()) * Step;
    for (qsizetype K = 0; K < Text.size(); ++K) {
        Advance[static_cast<std::size_t>(K)] = UseDx ? Dx[static_cast<std::size_t>(K) * Step] * ScaleX
                                                     : M.horizontalAdvance(Text[K]);
        Total += Advance[static_cast<std::size_t>(K)];
    }

    double X = 0, Y = 0;
    // The horizontal alignment bits shift the start left by all or half the advance; top
    // alignment, the default, lowers the baseline by the ascent, and bottom alignment raises it by
    // the descent.
    const unsigned HAlign = S.TextAlign & 6;
    if (HAlign == TA_CENTER_)
        X -= Total / 2;
    else if (HAlign == TA_RIGHT_)
        X -= Total;
    const unsigned VAlign = S.TextAlign & 24;
    if (VAlign == TA_BASELINE_)
        Y = 0;
    else if (VAlign == TA_BOTTOM_)
        Y = -M.descent();
    else
        Y = M.ascent();

    ApplyClip();
    // Set under the identity transform left by ApplyClip, so the mapped rectangle lines up; it
    // intersects an existing clip or replaces the unlimited one.
    if ((Options & ETO_CLIPPED_) && Rect != nullptr) {
        QPainterPath R;
        R.addRect(Rect->normalized());
        FPainter.setClipPath(T.map(R), S.Clipped ? Qt::IntersectClip : Qt::ReplaceClip);
    }
    FPainter.save();
    FPainter.translate(Origin);
    // Escapement turns the baseline counter-clockwise as seen; a mirrored mapping keeps text upright.
    double Angle = -S.Font.Escapement / 10.0;
    const double AxisAngle = std::atan2(AxisX.y(), AxisX.x()) * 180 / M_PI;
    if (std::abs(AxisAngle) > 0.01 && std::abs(std::abs(AxisAngle) - 180) > 0.01)
        Angle += AxisAngle;
    if (Angle != 0)
        FPainter.rotate(Angle);
    FPainter.setFont(Font);
    // The opaque background box is skipped when the opaque option has already filled Rect.
    if (S.BkMode == 2 && !(Options & ETO_OPAQUE_))
        FPainter.fillRect(QRectF(X, Y - M.ascent(), Total, M.ascent() + M.descent()), S.BkColor);
    FPainter.setPen(S.TextColor);
    // With Dx every character goes to its own position; a surrogate pair is drawn together and
    // moves by both of its advances.
    if (UseDx) {
        double Pos = X;
        for (qsizetype K = 0; K < Text.size(); ++K) {
            if (Text[K].isHighSurrogate() && K + 1 < Text.size()) {
                FPainter.drawText(QPointF(Pos, Y), Text.mid(K, 2));
                Pos += Advance[static_cast<std::size_t>(K)] + Advance[static_cast<std::size_t>(K + 1)];
                ++K;
                continue;
            }
            FPainter.drawText(QPointF(Pos, Y), QString(Text[K]));
            Pos += Advance[static_cast<std::size_t>(K)];
        }
    } else {
        FPainter.drawText(QPointF(X, Y), Text);
    }
    FPainter.restore();

    // Image pixels are divided back by ScaleX: 50 pixels at scale 2 move 25 units; centred text
    // leaves the position where it was.
    if (UpdateCp) {
        // The current position moves by the advance, in logical units.
        const double Logical = ScaleX > 0 ? Total / ScaleX : 0;
        S.Current += QPointF(HAlign == TA_RIGHT_ ? -Logical : HAlign == TA_CENTER_ ? 0 : Logical, 0);
    }
}

// Src is in bitmap pixels and is placed on the logical Dest rectangle, then mapped through Xf. A
// zero-size source draws nothing. For the AND blit, white pixels become transparent; for the OR
// blit, black ones do. Other raster operations draw a plain copy.
void TMetafileDC::DrawBitmap(const QImage& Image, QRectF Src, QRectF Dest, std::uint32_t Rop)
{
    if (Image.isNull() || FInPath || Src.width() == 0 || Src.height() == 0)
        return;
    QImage Source = Image;
    // The two halves of a masked blit: AND draws the dark parts, OR the light parts.
    if (Rop == 0x008800C6 || Rop == 0x00EE0086) {
        const bool And = Rop == 0x008800C6;
        Source = Image.convertToFormat(QImage::Format_ARGB32);
        for (int Y = 0; Y < Source.height(); ++Y) {
            auto* Line = reinterpret_cast<QRgb*>(Source.scanLine(Y));
            for (int X = 0; X < Source.width(); ++X) {
                const QRgb C = Line[X];
                const bool White = qRed(C) == 255 && qGreen(C) == 255 && qBlue(C) == 255;
                const bool Black = qRed(C) == 0 && qGreen(C) == 0 && qBlue(C) == 0;
                if ((And && White) || (!And && Black))
                    Line[X] = 0;
            }
        }
    } else if (Rop == 0x00660046 || Rop == 0x00330008 || Rop == 0x00990066) {
        return; // inverting blits need the destination; leave it as it is
    }
    ApplyClip();
    // Src (0, 0, 10, 10) onto Dest (100, 100, 20, 20) scales by 2 and moves by 100.
    const QTransform Placement(Dest.width() / Src.width(), 0, 0, Dest.height() / Src.height(),
                               Dest.x() - Src.x() * Dest.width() / Src.width(),
                               Dest.y() - Src.y() * Dest.height() / Src.height());
    FPainter.setTransform(Placement * Xf());
    FPainter.drawImage(Src, Source, Src);
    // Resets the transform because the other drawing calls paint mapped paths under an identity
    // transform.
    FPainter.setTransform(QTransform());
}

// Only three raster operations paint: 0x42 fills black, 0x00FF0062 fills white, and 0x00F00021
// fills with the current brush; all others are ignored.
void TMetafileDC::PatBlt(QRectF Dest, std::uint32_t Rop)
{
    if (FInPath)
        return;
    TGdiBrush Brush = S.Brush;
    if (Rop == 0x00000042) {
        Brush = TGdiBrush{};
        Brush.Color = Qt::black;
    } else if (Rop == 0x00FF0062) {
        Brush = TGdiBrush{};
        Brush.Color = Qt::white;
    } else if (Rop != 0x00F00021) {
        return;
    }
    FillRectWith(Dest, Brush);
}

} // namespace MetafilePlay
