#include "MetafileDC.h"

#include <QFontMetricsF>
#include <QHash>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Consts.h"
#include "GraphicsGui.h"

namespace MetafilePlay {

float TBytes::F32(std::size_t Offset) const
{
    const std::uint32_t Bits = U32(Offset);
    float Value;
    std::memcpy(&Value, &Bits, sizeof Value);
    return std::isfinite(Value) ? Value : 0.0f;
}

QColor ColorRef(std::uint32_t Value)
{
    return QColor(static_cast<int>(Value & 0xFF), static_cast<int>((Value >> 8) & 0xFF),
                  static_cast<int>((Value >> 16) & 0xFF));
}

// ---------------------------------------------------------------------------------------------
namespace {

int MaskShift(std::uint32_t Mask)
{
    int Shift = 0;
    while (Mask != 0 && (Mask & 1) == 0) {
        Mask >>= 1;
        ++Shift;
    }
    return Shift;
}

int MaskValue(std::uint32_t Pixel, std::uint32_t Mask)
{
    if (Mask == 0)
        return 0;
    const int Shift = MaskShift(Mask);
    const std::uint32_t Max = Mask >> Shift;
    return static_cast<int>(((Pixel & Mask) >> Shift) * 255 / Max);
}

// How a bitmap's pixels are stored, from its header.
struct TDibFormat {
    long long Width = 0;
    long long Height = 0;
    bool TopDown = false;
    int BitCount = 0;
    std::uint32_t Compression = 0;
    bool Rle = false;
    std::uint32_t Masks[3] = {0, 0, 0};
    std::vector<QRgb> Palette;
    std::size_t Stride = 0;
};

bool ReadDibFormat(TBytes Info, bool PaletteIndices, TDibFormat& F, bool WithPalette)
{
    const std::uint32_t HeaderSize = Info.U32(0);
    if (HeaderSize < 12 || !Info.Has(0, HeaderSize))
        return false;
    std::uint32_t ClrUsed = 0;
    std::size_t EntrySize = 4;
    if (HeaderSize == 12) {
        F.Width = Info.U16(4);
        F.Height = Info.U16(6);
        F.BitCount = Info.U16(10);
        EntrySize = 3;
    } else if (HeaderSize >= 40) {
        F.Width = Info.I32(4);
        F.Height = Info.I32(8);
        F.BitCount = Info.U16(14);
        F.Compression = Info.U32(16);
        ClrUsed = Info.U32(32);
    } else {
        return false;
    }
    F.TopDown = F.Height < 0;
    F.Height = std::llabs(F.Height);
    if (F.Width <= 0 || F.Height == 0 || F.Width > MaxPictureSide || F.Height > MaxPictureSide
        || F.Width * F.Height > MaxPicturePixels)
        return false;
    if (F.BitCount != 1 && F.BitCount != 4 && F.BitCount != 8 && F.BitCount != 16 && F.BitCount != 24
        && F.BitCount != 32)
        return false;
    F.Rle = F.Compression == 1 || F.Compression == 2;
    if (F.Compression != 0 && F.Compression != 3 && !F.Rle)
        return false;
    if (F.Rle && (F.TopDown || F.BitCount != (F.Compression == 1 ? 8 : 4)))
        return false;
    F.Stride = ((static_cast<std::size_t>(F.Width) * F.BitCount + 31) / 32) * 4;
    if (!WithPalette)
        return true;

    std::size_t Offset = HeaderSize;
    if (F.BitCount == 16) {
        F.Masks[0] = 0x7C00; F.Masks[1] = 0x03E0; F.Masks[2] = 0x001F;
    } else if (F.BitCount == 32) {
        F.Masks[0] = 0xFF0000; F.Masks[1] = 0xFF00; F.Masks[2] = 0xFF;
    }
    if (F.Compression == 3) {
        if (HeaderSize == 40) {
            for (int K = 0; K < 3; ++K)
                F.Masks[K] = Info.U32(Offset + 4 * K);
            Offset += 12;
        } else if (HeaderSize >= 52) {
            for (int K = 0; K < 3; ++K)
                F.Masks[K] = Info.U32(40 + 4 * K);
        }
    }
    if (F.BitCount <= 8) {
        const std::size_t Count = ClrUsed != 0 && ClrUsed < (1u << F.BitCount) ? ClrUsed : (1u << F.BitCount);
        F.Palette.assign(std::size_t{1} << F.BitCount, qRgb(0, 0, 0));
        for (std::size_t K = 0; K < Count; ++K) {
            if (PaletteIndices) {
                const int G = Count > 1 ? static_cast<int>(K * 255 / (Count - 1)) : 0;
                F.Palette[K] = qRgb(G, G, G);
            } else if (Info.Has(Offset + K * EntrySize, 3)) {
                const std::size_t E = Offset + K * EntrySize;
                F.Palette[K] = qRgb(Info.U8(E + 2), Info.U8(E + 1), Info.U8(E));
            }
        }
    }
    return true;
}

QRgb DibPixel(const TDibFormat& F, const std::uint8_t* Row, std::size_t X)
{
    switch (F.BitCount) {
    case 1: return F.Palette[(Row[X >> 3] >> (7 - (X & 7))) & 1];
    case 4: return F.Palette[(Row[X >> 1] >> ((X & 1) ? 0 : 4)) & 0x0F];
    case 8: return F.Palette[Row[X]];
    case 24: return qRgb(Row[3 * X + 2], Row[3 * X + 1], Row[3 * X]);
    case 16: {
        const std::uint32_t P = Row[2 * X] | (Row[2 * X + 1] << 8);
        return qRgb(MaskValue(P, F.Masks[0]), MaskValue(P, F.Masks[1]), MaskValue(P, F.Masks[2]));
    }
    default: {
        const std::uint32_t P = Row[4 * X] | (Row[4 * X + 1] << 8) | (Row[4 * X + 2] << 16)
            | (static_cast<std::uint32_t>(Row[4 * X + 3]) << 24);
        return qRgb(MaskValue(P, F.Masks[0]), MaskValue(P, F.Masks[1]), MaskValue(P, F.Masks[2]));
    }
    }
}

// The image pixel that bitmap pixel Source (counted from the region's start) lands on when
// Region pixels are sampled onto Out pixels; -1 when no image pixel takes it.
long long SampledAt(long long Source, long long Region, long long Out)
{
    const long long At = (Source * Out + Region - 1) / Region;
    return At < Out && At * Region / Out == Source ? At : -1;
}

} // namespace

TDib::TDib(TBytes AInfo, TBytes ABits, bool APaletteIndices)
    : Info(AInfo), Bits(ABits), PaletteIndices(APaletteIndices)
{
    TDibFormat F;
    if (ReadDibFormat(Info, PaletteIndices, F, false)) {
        Width = static_cast<int>(F.Width);
        Height = static_cast<int>(F.Height);
    }
}

TDibPart DecodeDib(const TDib& Dib, QRect Region, QSize OutSize)
{
    TDibFormat F;
    if (!Dib.Valid() || !ReadDibFormat(Dib.Info, Dib.PaletteIndices, F, true))
        return {};
    Region = Region.intersected(QRect(0, 0, Dib.Width, Dib.Height));
    if (!F.Rle) {
        // Rows that the data does not hold are left out rather than invented.
        const long long Stored = std::min<long long>(F.Height, static_cast<long long>(Dib.Bits.Size / F.Stride));
        const QRect Held = F.TopDown ? QRect(0, 0, Dib.Width, static_cast<int>(Stored))
                                     : QRect(0, static_cast<int>(F.Height - Stored), Dib.Width, static_cast<int>(Stored));
        const int FullRows = Region.height();
        Region = Region.intersected(Held);
        if (!Region.isEmpty() && FullRows > 0)
            OutSize.setHeight(static_cast<int>((static_cast<long long>(OutSize.height()) * Region.height() + FullRows - 1) / FullRows));
    }
    if (Region.isEmpty())
        return {};
    const int OutW = std::clamp(OutSize.width(), 1, Region.width());
    const int OutH = std::clamp(OutSize.height(), 1, Region.height());
    QImage Image(OutW, OutH, QImage::Format_ARGB32);
    if (Image.isNull())
        return {};

    if (F.Rle) {
        Image.fill(Qt::transparent);
        const bool Four = F.Compression == 2;
        const TBytes& Bits = Dib.Bits;
        long long X = 0, Stored = 0; // rows are stored bottom row first
        // Draws pixels K = 0 .. Count - 1 of a run starting at X, as far as they fall in the
        // region; runs beside the region cost nothing but their bytes.
        auto PutRun = [&](int Count, const auto& Index) {
            const long long Y = F.Height - 1 - Stored;
            if (Y >= Region.top() && Y <= Region.bottom()) {
                const long long Oy = SampledAt(Y - Region.top(), Region.height(), OutH);
                const long long First = std::max<long long>(0, Region.left() - X);
                const long long Last = std::min<long long>(Count, Region.right() + 1 - X);
                if (Oy >= 0) {
                    auto* Line = reinterpret_cast<QRgb*>(Image.scanLine(static_cast<int>(Oy)));
                    for (long long K = First; K < Last; ++K) {
                        const long long Ox = SampledAt(X + K - Region.left(), Region.width(), OutW);
                        if (Ox >= 0)
                            Line[Ox] = F.Palette[Index(static_cast<int>(K)) % F.Palette.size()];
                    }
                }
            }
            X += Count;
        };
        std::size_t I = 0;
        while (I + 1 < Bits.Size && Stored < F.Height) {
            const std::uint8_t Count = Bits.Data[I], Value = Bits.Data[I + 1];
            I += 2;
            if (Count > 0) {
                PutRun(Count, [&](int K) { return Four ? ((K & 1) ? (Value & 0x0F) : (Value >> 4)) : Value; });
            } else if (Value == 0) {
                X = 0;
                ++Stored;
            } else if (Value == 1) {
                break;
            } else if (Value == 2) {
                if (I + 1 >= Bits.Size)
                    break;
                X += Bits.Data[I];
                Stored += Bits.Data[I + 1];
                I += 2;
            } else {
                const int N = Value;
                const std::size_t Bytes = Four ? static_cast<std::size_t>((N + 1) / 2) : N;
                const std::size_t Start = I;
                const int Held = static_cast<int>(std::min<std::size_t>(N, Four ? (Bits.Size - Start) * 2 : Bits.Size - Start));
                PutRun(Held, [&](int K) {
                    const std::uint8_t B = Bits.Data[Start + static_cast<std::size_t>(Four ? K / 2 : K)];
                    return Four ? ((K & 1) ? (B & 0x0F) : (B >> 4)) : B;
                });
                I += (Bytes + 1) & ~static_cast<std::size_t>(1);
            }
        }
        return {Image, Region};
    }

    std::vector<std::size_t> Columns(static_cast<std::size_t>(OutW));
    for (int Ox = 0; Ox < OutW; ++Ox)
        Columns[static_cast<std::size_t>(Ox)] = static_cast<std::size_t>(
            Region.left() + static_cast<long long>(Ox) * Region.width() / OutW);
    for (int Oy = 0; Oy < OutH; ++Oy) {
        const long long Y = Region.top() + static_cast<long long>(Oy) * Region.height() / OutH;
        const long long Stored = F.TopDown ? Y : F.Height - 1 - Y;
        const std::uint8_t* Src = Dib.Bits.Data + static_cast<std::size_t>(Stored) * F.Stride;
        auto* Line = reinterpret_cast<QRgb*>(Image.scanLine(Oy));
        for (int Ox = 0; Ox < OutW; ++Ox)
            Line[Ox] = DibPixel(F, Src, Columns[static_cast<std::size_t>(Ox)]);
    }
    return {Image, Region};
}

QImage DecodePattern(const TDib& Dib)
{
    const QRect Corner(0, 0, std::min(Dib.Width, 256), std::min(Dib.Height, 256));
    TDibPart Part = DecodeDib(Dib, Corner, Corner.size());
    if (Part.Region != Corner)
        return {};
    return Part.Image;
}

void TPlayBudget::Spend(double Units)
{
    FLeft -= Units;
    if (FLeft < 0)
        throw EInvalidGraphic(Consts::SMetafileTooComplex);
}

// ---------------------------------------------------------------------------------------------
// What the budget counts, in pixels painted: a call into the painter costs about as much as
// painting a few hundred pixels, a point of a path or a clip some more, a character of text its
// shaping and its box.
namespace {
constexpr double RecordCost = 50;
constexpr double PaintCost = 400;
constexpr double PointCost = 20;
constexpr double CharCost = 200;
constexpr double RowCost = 128; // for each row that an edge of a filled shape crosses
constexpr double DashCost = 40;  // for each dash of a styled line, which the painter makes up to
                                 // some ten thousand of, however long the line
} // namespace

TMetafileDC::TMetafileDC(QPainter& Painter, const QTransform& DeviceToImage, QPointF DeviceDotsPerMm,
                         bool WindowsMetafile, QRectF ImageRect, TPlayBudget& Budget)
    : FPainter(Painter), FBudget(Budget), FDeviceToImage(DeviceToImage), FDotsPerMm(DeviceDotsPerMm),
      FWmf(WindowsMetafile), FImageRect(ImageRect)
{
    if (const QPaintDevice* Device = Painter.device())
        FBounds = QRectF(0, 0, Device->width(), Device->height());
    FPainter.setRenderHint(QPainter::Antialiasing, false);
    FPainter.setRenderHint(QPainter::TextAntialiasing, false);
    FPainter.setRenderHint(QPainter::SmoothPixmapTransform, false);
}

QTransform TMetafileDC::PageToDevice() const
{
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
        if (S.MapMode >= MM_LOMETRIC_ && S.MapMode <= MM_TWIPS_) {
            // Fixed units: millimetres times the reference device's dots per millimetre, y up.
            Sy = -Sx * FDotsPerMm.y();
            Sx = Sx * FDotsPerMm.x();
        }
    }
    return QTransform(Sx, 0, 0, Sy, VpOrg.x() - S.WinOrg.x() * Sx, VpOrg.y() - S.WinOrg.y() * Sy);
}

void TMetafileDC::SpendRecord() { FBudget.Spend(RecordCost); }

double TMetafileDC::EdgeRows(const QPainterPath& P) const
{
    // Filling visits every row that every edge crosses: a shape of many edges criss-crossing
    // the picture costs far more than its area says.
    double Rows = 0;
    const double Top = FBounds.top(), Bottom = FBounds.bottom();
    double Last = 0;
    for (int K = 0; K < P.elementCount(); ++K) {
        const QPainterPath::Element E = P.elementAt(K);
        const double Y = std::clamp(E.y, Top, Bottom);
        if (!E.isMoveTo())
            Rows += std::abs(Y - Last);
        Last = Y;
    }
    return Rows;
}

void TMetafileDC::SpendCombine(const QPainterPath& A, const QPainterPath& B)
{
    // Combining two paths takes time that grows with the square of their points, far more than
    // painting them: clips that pile up record after record are what this counts.
    const double Points = static_cast<double>(A.elementCount()) + B.elementCount();
    FBudget.Spend(PaintCost + 8 * Points * Points);
}

double TMetafileDC::VisibleArea(const QRectF& Box) const
{
    const QRectF Visible = Box.normalized().intersected(FBounds);
    return Visible.isValid() ? Visible.width() * Visible.height() : 0.0;
}

void TMetafileDC::SpendArea(const QRectF& Box, double Extra)
{
    FBudget.Spend(PaintCost + Extra + VisibleArea(Box));
}

QTransform TMetafileDC::Xf() const { return S.World * PageToDevice() * FDeviceToImage; }

double TMetafileDC::LineScale() const
{
    const QTransform T = Xf();
    return std::sqrt(std::abs(T.m11() * T.m22() - T.m12() * T.m21()));
}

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

void TMetafileDC::ApplyClip()
{
    FPainter.setTransform(QTransform());
    if (S.Clipped)
        FBudget.Spend(PointCost * S.Clip.elementCount());
    if (S.Clipped)
        FPainter.setClipPath(S.Clip);
    else
        FPainter.setClipping(false);
}

void TMetafileDC::FillImage(const QPainterPath& P, const TGdiBrush& Brush)
{
    if (Brush.Kind == TGdiBrush::bkNull)
        return;
    SpendArea(P.controlPointRect(), PointCost * P.elementCount() + RowCost * EdgeRows(P));
    ApplyClip();
    QPainterPath Path = P;
    Path.setFillRule(S.PolyFillMode == 2 ? Qt::WindingFill : Qt::OddEvenFill);
    switch (Brush.Kind) {
    case TGdiBrush::bkSolid: FPainter.fillPath(Path, Brush.Color); break;
    case TGdiBrush::bkHatch: {
        static const Qt::BrushStyle Styles[] = {Qt::HorPattern, Qt::VerPattern, Qt::FDiagPattern,
                                                Qt::BDiagPattern, Qt::CrossPattern, Qt::DiagCrossPattern};
        if (S.BkMode == 2) {
            SpendArea(P.controlPointRect(), PointCost * P.elementCount());
            FPainter.fillPath(Path, S.BkColor);
        }
        FPainter.fillPath(Path, QBrush(Brush.Color, Styles[std::clamp(Brush.Hatch, 0, 5)]));
        break;
    }
    case TGdiBrush::bkPattern:
        if (!Brush.Pattern.isNull())
            FPainter.fillPath(Path, QBrush(Brush.Pattern));
        else
            FPainter.fillPath(Path, Brush.Color);
        break;
    default: break;
    }
}

void TMetafileDC::StrokeImage(const QPainterPath& P)
{
    const unsigned Style = S.Pen.Style & 0x0F;
    if (S.Pen.Null || Style == 5)
        return;
    double Width = S.Pen.Width * LineScale();
    {
        // A stroke paints about its length times its width, and never more than its box.
        const double Half = std::max(1.0, Width) / 2;
        const QRectF Box = P.controlPointRect().adjusted(-Half, -Half, Half, Half);
        const double Length = std::min(P.length(), 1e12);
        const double Dashes = Style >= 1 && Style <= 4 ? std::min(Length / 4, 10000.0) : 0;
        FBudget.Spend(PaintCost + PointCost * P.elementCount() + RowCost * EdgeRows(P) + DashCost * Dashes
                      + std::min(VisibleArea(Box), Length * std::max(1.0, Width)));
    }
    ApplyClip();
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
    if (FromCurrent && FInPath) {
        const QPainterPath Image = Xf().map(Curve);
        const QPointF From = Map(S.Current);
        if (FPath.elementCount() == 0 || FPath.currentPosition() != From)
            FPath.moveTo(From);
        FPath.connectPath(Image);
    } else {
        Draw(Curve, false, true);
    }
    if (FromCurrent && Curve.elementCount() > 1)
        S.Current = Curve.currentPosition();
}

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

void TMetafileDC::Arc(QRectF Box, QPointF Start, QPointF End, int Kind)
{
    Box = Box.normalized();
    const QPointF C = Box.center();
    const double Rx = std::max(Box.width() / 2, 1e-9), Ry = std::max(Box.height() / 2, 1e-9);
    // Angles as Qt counts them: counter-clockwise on a y-down plane.
    const double A1 = std::atan2(-(Start.y() - C.y()) / Ry, (Start.x() - C.x()) / Rx) * 180 / M_PI;
    const double A2 = std::atan2(-(End.y() - C.y()) / Ry, (End.x() - C.x()) / Rx) * 180 / M_PI;
    double Sweep = A2 - A1;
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

void TMetafileDC::FillRectWith(const QRectF& Logical, const TGdiBrush& Brush)
{
    QPainterPath Path;
    Path.addRect(Logical.normalized());
    FillImage(Xf().map(Path), Brush);
}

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

void TMetafileDC::SelectClipPath(int Mode)
{
    FInPath = false;
    QPainterPath P = FPath;
    P.setFillRule(S.PolyFillMode == 2 ? Qt::WindingFill : Qt::OddEvenFill);
    QPainterPath Whole;
    Whole.addRect(FImageRect.adjusted(-1e6, -1e6, 1e6, 1e6));
    const QPainterPath Current = S.Clipped ? S.Clip : Whole;
    SpendCombine(Current, P);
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

void TMetafileDC::IntersectClipRect(QRectF Logical)
{
    QPainterPath R;
    R.addRect(Logical.normalized());
    R = Xf().map(R);
    SpendCombine(S.Clip, R);
    S.Clip = S.Clipped ? S.Clip.intersected(R) : R;
    S.Clipped = true;
}

void TMetafileDC::ExcludeClipRect(QRectF Logical)
{
    QPainterPath R;
    R.addRect(Logical.normalized());
    R = Xf().map(R);
    if (!S.Clipped) {
        S.Clip = QPainterPath();
        S.Clip.addRect(FImageRect.adjusted(-1e6, -1e6, 1e6, 1e6));
    }
    SpendCombine(S.Clip, R);
    S.Clip = S.Clip.subtracted(R);
    S.Clipped = true;
}

// ---------------------------------------------------------------------------------------------
namespace {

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
    const QString Family = ResolvedFamily(F);
    if (Cache.size() < 1024)
        Cache.insert(Key, Family);
    return Family;
}

} // namespace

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
    if (Pixels < 1 || Pixels > 20000)
        return;
    Font.setPixelSize(Pixels);
    if (S.Font.Width > 0) {
        QFont Probe = Font;
        const double Avg = QFontMetricsF(Probe).averageCharWidth();
        if (Avg > 0)
            Font.setStretch(std::clamp(static_cast<int>(std::lround(S.Font.Width * ScaleX * 100 / Avg)), 1, 4000));
    }
    const QFontMetricsF M(Font);

    // Advances along the baseline, in image pixels.
    std::vector<double> Advance(static_cast<std::size_t>(Text.size()), 0.0);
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
    if ((Options & ETO_CLIPPED_) && Rect != nullptr) {
        QPainterPath R;
        R.addRect(Rect->normalized());
        FPainter.setClipPath(T.map(R), S.Clipped ? Qt::IntersectClip : Qt::ReplaceClip);
    }
    FPainter.save();
    struct TRestore {
        QPainter& Painter;
        ~TRestore() { Painter.restore(); } // also when the budget runs out halfway
    } Restore{FPainter};
    FPainter.translate(Origin);
    // Escapement turns the baseline counter-clockwise as seen; a mirrored mapping keeps text upright.
    double Angle = -S.Font.Escapement / 10.0;
    const double AxisAngle = std::atan2(AxisX.y(), AxisX.x()) * 180 / M_PI;
    if (std::abs(AxisAngle) > 0.01 && std::abs(std::abs(AxisAngle) - 180) > 0.01)
        Angle += AxisAngle;
    if (Angle != 0)
        FPainter.rotate(Angle);
    FPainter.setFont(Font);
    // Characters cost their shaping and the box they are drawn in, as far as it is on the image.
    const double Cell = M.ascent() + M.descent();
    auto SpendText = [&](double Left, double Width, qsizetype Chars) {
        const QRectF Local(Left, Y - M.ascent(), std::max(std::abs(Width), Cell), Cell);
        // Glyphs are filled outlines: a pixel of them costs about two of a plain fill.
        FBudget.Spend(PaintCost + CharCost * static_cast<double>(Chars)
                      + 2 * VisibleArea(FPainter.transform().mapRect(Local.normalized())));
    };
    if (S.BkMode == 2 && !(Options & ETO_OPAQUE_)) {
        SpendText(X, Total, 0);
        FPainter.fillRect(QRectF(X, Y - M.ascent(), Total, M.ascent() + M.descent()), S.BkColor);
    }
    FPainter.setPen(S.TextColor);
    if (UseDx) {
        double Pos = X;
        for (qsizetype K = 0; K < Text.size(); ++K) {
            SpendText(Pos, Advance[static_cast<std::size_t>(K)], 1);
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
        SpendText(X, Total, Text.size());
        FPainter.drawText(QPointF(X, Y), Text);
    }

    if (UpdateCp) {
        // The current position moves by the advance, in logical units.
        const double Logical = ScaleX > 0 ? Total / ScaleX : 0;
        S.Current += QPointF(HAlign == TA_RIGHT_ ? -Logical : HAlign == TA_CENTER_ ? 0 : Logical, 0);
    }
}

void TMetafileDC::DrawBitmap(const TDib& Dib, QRectF Src, QRectF Dest, std::uint32_t Rop)
{
    FBudget.Spend(PaintCost);
    if (!Dib.Valid() || FInPath || Src.width() == 0 || Src.height() == 0 || Dest.width() == 0
        || Dest.height() == 0)
        return;
    if (Rop == 0x00660046 || Rop == 0x00330008 || Rop == 0x00990066)
        return; // inverting blits need the destination; leave it as it is
    // Source pixels to image pixels.
    const QTransform Placement(Dest.width() / Src.width(), 0, 0, Dest.height() / Src.height(),
                               Dest.x() - Src.x() * Dest.width() / Src.width(),
                               Dest.y() - Src.y() * Dest.height() / Src.height());
    const QTransform ToImage = Placement * Xf();
    const QRectF Wanted = Src.normalized().intersected(QRectF(0, 0, Dib.Width, Dib.Height));
    if (Wanted.isEmpty())
        return;
    QRect Region = Wanted.toAlignedRect();
    const QRectF Visible = ToImage.mapRect(QRectF(Region)).intersected(FBounds);
    if (Visible.isEmpty() || !ToImage.isInvertible())
        return;
    // Decode only what lands on the image, and no more finely than the image shows it.
    QSize Out;
    if (ToImage.type() <= QTransform::TxScale) {
        Region = ToImage.inverted().mapRect(Visible).toAlignedRect().intersected(Region);
        Out = QSize(static_cast<int>(std::ceil(Visible.width())), static_cast<int>(std::ceil(Visible.height())));
    } else {
        // Turned or sheared: keep the whole region, at no more pixels than its box on the image.
        const double Room = Visible.width() * Visible.height();
        const double Pixels = static_cast<double>(Region.width()) * Region.height();
        const double Shrink = Pixels > Room ? std::sqrt(Room / Pixels) : 1.0;
        Out = QSize(static_cast<int>(std::ceil(Region.width() * Shrink)),
                    static_cast<int>(std::ceil(Region.height() * Shrink)));
    }
    if (Region.isEmpty())
        return;
    Out = Out.boundedTo(Region.size()).expandedTo(QSize(1, 1));
    FBudget.Spend(2.0 * Out.width() * Out.height() + VisibleArea(Visible));
    TDibPart Part = DecodeDib(Dib, Region, Out);
    if (Part.Image.isNull())
        return;
    QImage& Source = Part.Image;
    // The two halves of a masked blit: AND draws the dark parts, OR the light parts.
    if (Rop == 0x008800C6 || Rop == 0x00EE0086) {
        const bool And = Rop == 0x008800C6;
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
    }
    ApplyClip();
    // The image covers Part.Region of the bitmap; draw the part of it inside the source rectangle.
    const QRectF Covered(Part.Region);
    const QRectF Target = Covered.intersected(Src.normalized());
    if (Target.isEmpty())
        return;
    const double Kx = Source.width() / Covered.width(), Ky = Source.height() / Covered.height();
    const QRectF From((Target.x() - Covered.x()) * Kx, (Target.y() - Covered.y()) * Ky, Target.width() * Kx,
                      Target.height() * Ky);
    FPainter.setTransform(ToImage);
    FPainter.drawImage(Target, Source, From);
    FPainter.setTransform(QTransform());
}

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
