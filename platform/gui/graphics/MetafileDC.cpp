/*
 * Implements the device context that metafile records are played into. Geometry arrives in logical
 * units and is mapped by Xf (world transform, then page mapping, then device to image). It is then
 * either appended to the open path in image pixels or filled and stroked with QPainter. The clip
 * in S is also kept in image pixels, so it is set on the painter under an identity transform
 * before each paint. Each fill, stroke, clip combination and bitmap decode spends from the shared
 * TPlayBudget first, and its exception ends playback once the work runs out.
 */
#include "MetafileDC.h"

#include <QFontMetricsF>
#include <QHash>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Consts.h"
#include "GraphicsGui.h"

namespace MetafilePlay {

using namespace Costs;

float TBytes::F32(std::size_t Offset) const
{
    const std::uint32_t Bits = U32(Offset);
    float Value;
    std::memcpy(&Value, &Bits, sizeof Value);
    // A NaN or infinite value in the file reads as 0, so it never reaches a transform or an
    // extent.
    return std::isfinite(Value) ? Value : 0.0f;
}

QColor ColorRef(std::uint32_t Value)
{
    // QColor's alpha defaults to 255, so the high byte of the value is ignored and the colour is
    // opaque.
    return QColor(static_cast<int>(Value & 0xFF), static_cast<int>((Value >> 8) & 0xFF),
                  static_cast<int>((Value >> 16) & 0xFF));
}

void TPlayBudget::Spend(double Units)
{
    // Whatever the units came to, spending only ever goes one way: an amount that is not a
    // number, or is negative or endless, uses up everything there was.
    if (!(Units >= 0 && Units <= FLeft)) {
        FLeft = -1;
        throw EInvalidGraphic(Consts::SMetafileTooComplex);
    }
    FLeft -= Units;
}

bool UsableTransform(const QTransform& T)
{
    // An entry that is NaN fails the test because the comparison is false, so the transform is
    // refused.
    for (double V : {T.m11(), T.m12(), T.m13(), T.m21(), T.m22(), T.m23(), T.m31(), T.m32(), T.m33()})
        if (!(std::abs(V) <= MaxUnitScale))
            return false;
    return true;
}

bool UsableExtent(double V)
{
    // NaN passes the first test but fails the second, so it is refused.
    return V != 0 && std::abs(V) <= 2147483647.0;
}


TMetafileDC::TMetafileDC(QPainter& Painter, const QTransform& DeviceToImage, QPointF DeviceDotsPerMm,
                         bool WindowsMetafile, QRectF ImageRect, TPlayBudget& Budget)
    : FPainter(Painter), FBudget(Budget), FDeviceToImage(DeviceToImage), FDotsPerMm(DeviceDotsPerMm),
      FWmf(WindowsMetafile), FImageRect(ImageRect)
{
    // FBounds limits what the budget counts to the pixels actually on the image. With no device it
    // stays empty, and every visible area is then 0.
    if (const QPaintDevice* Device = Painter.device())
        FBounds = QRectF(0, 0, Device->width(), Device->height());
    // Hard edges everywhere; StrokeImage switches antialiasing on only for pens thinner than a
    // pixel.
    FPainter.setRenderHint(QPainter::Antialiasing, false);
    FPainter.setRenderHint(QPainter::TextAntialiasing, false);
    FPainter.setRenderHint(QPainter::SmoothPixmapTransform, false);
}

QTransform TMetafileDC::PageToDevice() const
{
    // An extent that is zero, or within 1e-9 of it, divides as 1 instead of blowing the scale up
    // to infinity.
    auto Safe = [](double V) { return std::abs(V) < 1e-9 ? 1.0 : V; };
    double Sx = 1, Sy = 1;
    QPointF VpOrg = S.VpOrg;
    if (FWmf) {
        // The window is what the picture shows; it fills the picture's rectangle.
        Sx = FImageRect.width() / Safe(S.WinExt.x());
        Sy = FImageRect.height() / Safe(S.WinExt.y());
        // Isotropic keeps both signs but uses the smaller magnitude. For example, with Sx 0.2 and
        // Sy -0.5 the result is 0.2 and -0.2, so circles stay round.
        if (S.MapMode == MM_ISOTROPIC_) {
            const double M = std::min(std::abs(Sx), std::abs(Sy));
            Sx = Sx < 0 ? -M : M;
            Sy = Sy < 0 ? -M : M;
        }
        // The viewport origin recorded in the file is not used here: the window's origin lands on
        // the picture's top left.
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
        // For example, MM_LOMETRIC with 4 dots per millimetre gives Sx 0.4 and Sy -0.4. MM_TEXT
        // keeps 1 and 1.
        if (S.MapMode >= MM_LOMETRIC_ && S.MapMode <= MM_TWIPS_) {
            // Fixed units: millimetres times the reference device's dots per millimetre, y up.
            Sy = -Sx * FDotsPerMm.y();
            Sx = Sx * FDotsPerMm.x();
        }
    }
    // The translation makes WinOrg land on VpOrg. For example, with WinOrg (100, 0) and Sx 0.2,
    // the window's left edge maps to VpOrg.x.
    return QTransform(Sx, 0, 0, Sy, VpOrg.x() - S.WinOrg.x() * Sx, VpOrg.y() - S.WinOrg.y() * Sy);
}

void TMetafileDC::SpendRecord() { FBudget.Spend(RecordCost); }

double TMetafileDC::EdgeRows(const QPainterPath& P) const
{
    // Filling visits every row that every edge crosses: a shape of many edges criss-crossing
    // the picture costs far more than its area says.
    double Rows = 0;
    // Points above or below the image are clamped, so only rows on the image count. A segment from
    // y -50 to y 30 on an image spanning 0 to 100 counts 30 rows.
    const double Top = FBounds.top(), Bottom = FBounds.bottom();
    double Last = 0;
    for (int K = 0; K < P.elementCount(); ++K) {
        const QPainterPath::Element E = P.elementAt(K);
        const double Y = std::clamp(E.y, Top, Bottom);
        // A move starts a new subpath without crossing any rows. The first element of a path is a
        // move, so the starting value of Last does not matter there.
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
    // For example, two paths of 100 points each come to 200 points, and cost 400 + 8 × 40000 =
    // 320400.
    FBudget.Spend(PaintCost + 8 * Points * Points);
}

double TMetafileDC::VisibleArea(const QRectF& Box) const
{
    // The box is normalized first, so a box given with a negative width or height still counts its
    // area. A box off the image counts 0.
    const QRectF Visible = Box.normalized().intersected(FBounds);
    return Visible.isValid() ? Visible.width() * Visible.height() : 0.0;
}

void TMetafileDC::SpendArea(const QRectF& Box, double Extra)
{
    FBudget.Spend(PaintCost + Extra + VisibleArea(Box));
}

// Qt applies the left factor first: world transform, then page mapping, then device to image.
QTransform TMetafileDC::Xf() const { return S.World * PageToDevice() * FDeviceToImage; }

double TMetafileDC::LineScale() const
{
    const QTransform T = Xf();
    // This is the square root of the area scale. A mapping that stretches by 4 one way and 1 the
    // other widens pens by 2.
    return std::sqrt(std::abs(T.m11() * T.m22() - T.m12() * T.m21()));
}

// At most 4096 states are kept; saves beyond that are dropped, and their restores then find an
// earlier state or nothing.
void TMetafileDC::SaveDC() { if (FSaved.size() < 4096) FSaved.push_back(S); }

void TMetafileDC::RestoreDC(int Relative)
{
    // Negative: that many levels back; positive: that saved instance (1 is the first saved).
    long long Index = Relative < 0 ? static_cast<long long>(FSaved.size()) + Relative : Relative - 1;
    if (Index < 0 || Index >= static_cast<long long>(FSaved.size()))
        return;
    S = FSaved[static_cast<std::size_t>(Index)];
    // The restored state is removed together with every state saved after it.
    FSaved.resize(static_cast<std::size_t>(Index));
}

void TMetafileDC::ApplyClip()
{
    // The clip is in image pixels, so it is set under an identity transform; otherwise it would be
    // mapped a second time.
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
    // Filling costs the shape's visible box, its points and the rows its edges cross, all spent
    // before anything is painted.
    SpendArea(P.controlPointRect(), PointCost * P.elementCount() + RowCost * EdgeRows(P));
    ApplyClip();
    QPainterPath Path = P;
    // PolyFillMode 2 selects winding; any other value fills odd-even.
    Path.setFillRule(S.PolyFillMode == 2 ? Qt::WindingFill : Qt::OddEvenFill);
    switch (Brush.Kind) {
    case TGdiBrush::bkSolid: FPainter.fillPath(Path, Brush.Color); break;
    case TGdiBrush::bkHatch: {
        static const Qt::BrushStyle Styles[] = {Qt::HorPattern, Qt::VerPattern, Qt::FDiagPattern,
                                                Qt::BDiagPattern, Qt::CrossPattern, Qt::DiagCrossPattern};
        // An opaque background mode paints the background colour under the hatch first, and that
        // pass is paid for separately.
        if (S.BkMode == 2) {
            SpendArea(P.controlPointRect(), PointCost * P.elementCount());
            FPainter.fillPath(Path, S.BkColor);
        }
        // A hatch index outside 0 to 5 is clamped to the nearest style rather than dropping the
        // fill.
        FPainter.fillPath(Path, QBrush(Brush.Color, Styles[std::clamp(Brush.Hatch, 0, 5)]));
        break;
    }
    case TGdiBrush::bkPattern:
        // A pattern brush with no decoded image falls back to its solid colour.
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
    // A style of 5 in the low four bits, like a null pen, draws nothing and spends nothing.
    if (S.Pen.Null || Style == 5)
        return;
    double Width = S.Pen.Width * LineScale();
    {
        // A stroke paints about its length times its width, and never more than its box.
        const double Half = std::max(1.0, Width) / 2;
        const QRectF Box = P.controlPointRect().adjusted(-Half, -Half, Half, Half);
        // Length is capped so that a huge path cannot make the cost infinite. Dashes are counted
        // at one per four pixels, up to 10000.
        const double Length = std::min(P.length(), 1e12);
        const double Dashes = Style >= 1 && Style <= 4 ? std::min(Length / 4, 10000.0) : 0;
        FBudget.Spend(PaintCost + PointCost * P.elementCount() + RowCost * EdgeRows(P) + DashCost * Dashes
                      + std::min(VisibleArea(Box), Length * std::max(1.0, Width)));
    }
    ApplyClip();
    QPen Pen(S.Pen.Color);
    // A pen of some width is as wide as the mapping makes it. Narrower than a pixel, it covers only
    // part of each pixel it crosses and is painted with that coverage: the one-bit picture shows it
    // where it covers at least half a pixel, as renderers that draw it to scale do, and a fine
    // outline does not spread a shape by a pixel all round.
    const bool Partial = S.Pen.Width > 0 && Width < 1;
    // For example, a width of 0.3 pixels is stroked antialiased at 0.3, while anything below 1/256
    // is skipped.
    if (Partial && !(Width >= 1.0 / 256))
        return; // leaves no trace (and a width of 0 would be drawn a pixel wide)
    // A pen of 1.2 pixels becomes Qt's cosmetic width 0, and a pen of logical width 0 is cosmetic
    // whatever the scale.
    Pen.setWidthF(Partial ? Width : Width <= 1.5 ? 0.0 : Width); // hairlines are one pixel, as the screen draws them
    FPainter.setRenderHint(QPainter::Antialiasing, Partial);
    switch (Style) {
    case 1: Pen.setStyle(Qt::DashLine); break;
    case 2: Pen.setStyle(Qt::DotLine); break;
    case 3: Pen.setStyle(Qt::DashDotLine); break;
    case 4: Pen.setStyle(Qt::DashDotDotLine); break;
    default: Pen.setStyle(Qt::SolidLine); break;
    }
    if (Partial && Style >= 1 && Style <= 4) {
        // Dashes are counted in pen widths: keep them as long as a one-pixel pen's.
        QList<qreal> Dashes = Pen.dashPattern();
        // Qt measures dashes in pen widths. Dividing by a width of 0.25 stretches each dash
        // fourfold, back to its one-pixel length.
        for (qreal& Dash : Dashes)
            Dash /= Width;
        Pen.setDashPattern(Dashes);
    }
    const unsigned Cap = S.Pen.Style & 0xF00, Join = S.Pen.Style & 0xF000;
    // The cap is read from bits 8 to 11 and the join from bits 12 to 15; any other value gives
    // round caps and joins.
    Pen.setCapStyle(Cap == 0x100 ? Qt::SquareCap : Cap == 0x200 ? Qt::FlatCap : Qt::RoundCap);
    Pen.setJoinStyle(Join == 0x1000 ? Qt::BevelJoin : Join == 0x2000 ? Qt::MiterJoin : Qt::RoundJoin);
    FPainter.strokePath(P, Pen);
    // Antialiasing goes back off so that fills that follow keep hard edges.
    FPainter.setRenderHint(QPainter::Antialiasing, false);
}

void TMetafileDC::AddToPath(const QPainterPath& Image)
{
    FPath.addPath(Image);
}

void TMetafileDC::Draw(const QPainterPath& Logical, bool Fill, bool Stroke)
{
    // Inside a path the geometry is stored already mapped, so mapping changes made before the path
    // is used do not move it.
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
        // A move is added only when the path is empty or ends elsewhere, so consecutive LineTo
        // calls build one connected subpath.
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
        // Going through LineTo updates the current position and keeps an open path connected. The
        // other branch leaves the current position unchanged.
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
    // Points are taken in threes after the start. For example, seven points not from the current
    // position make two curves, and one or two points left over are ignored.
    for (; K + 2 < Points.size(); K += 3)
        Curve.cubicTo(Points[K], Points[K + 1], Points[K + 2]);
    if (FromCurrent && FInPath) {
        const QPainterPath Image = Xf().map(Curve);
        const QPointF From = Map(S.Current);
        if (FPath.elementCount() == 0 || FPath.currentPosition() != From)
            FPath.moveTo(From);
        // connectPath joins the curve's start to the path's end with a line, so the figure stays
        // one subpath.
        FPath.connectPath(Image);
    } else {
        Draw(Curve, false, true);
    }
    // The current position moves only if at least one curve was added.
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
    // All polygons go into one path, so the fill rule applies across them and an inner polygon can
    // make a hole.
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
    // The corner size holds ellipse diameters while Qt takes radii, hence the halving.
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
    // The floor of 1e-9 keeps a flat box from dividing by zero.
    const double Rx = std::max(Box.width() / 2, 1e-9), Ry = std::max(Box.height() / 2, 1e-9);
    // Angles as Qt counts them: counter-clockwise on a y-down plane.
    const double A1 = std::atan2(-(Start.y() - C.y()) / Ry, (Start.x() - C.x()) / Rx) * 180 / M_PI;
    const double A2 = std::atan2(-(End.y() - C.y()) / Ry, (End.x() - C.x()) / Rx) * 180 / M_PI;
    double Sweep = A2 - A1;
    // Equal angles give a full turn. In the example above, counter-clockwise sweeps 90 degrees and
    // clockwise sweeps -270.
    if (S.Clockwise) {
        while (Sweep >= 0) Sweep -= 360;
    } else {
        while (Sweep <= 0) Sweep += 360;
    }
    QPainterPath Path;
    // A pie starts at the centre, so arcTo adds the line out to the arc, and closing draws the
    // line back to the centre.
    if (Kind == 2)
        Path.moveTo(C);
    else
        Path.arcMoveTo(Box, A1);
    // Outside a path, an arc-to first strokes the line from the current position to where the arc
    // starts.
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
    // Anything recorded before BeginPath, even a path that was never used, is discarded.
    FPath = QPainterPath();
}

void TMetafileDC::CloseFigure()
{
    if (FInPath)
        FPath.closeSubpath();
}

// Each of the path operations below leaves path mode and empties the path, even when nothing is
// painted.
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
    // A rectangle a million pixels beyond the picture on every side stands for no clip, so that
    // the combinations below have something to work on.
    Whole.addRect(FImageRect.adjusted(-1e6, -1e6, 1e6, 1e6));
    const QPainterPath Current = S.Clipped ? S.Clip : Whole;
    SpendCombine(Current, P);
    switch (Mode) {
    case 1: S.Clip = Current.intersected(P); break;             // and
    case 2: S.Clip = Current.united(P); break;                  // or
    // Exclusive or is computed as the union minus the intersection.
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
    // The rectangle is mapped to image pixels now, so later mapping changes leave this clip where
    // it is.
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
    // Excluding from no clip starts from the same oversized rectangle that SelectClipPath uses.
    if (!S.Clipped) {
        S.Clip = QPainterPath();
        S.Clip.addRect(FImageRect.adjusted(-1e6, -1e6, 1e6, 1e6));
    }
    SpendCombine(S.Clip, R);
    S.Clip = S.Clip.subtracted(R);
    S.Clipped = true;
}

void TMetafileDC::DrawBitmap(const TDib& Dib, QRectF Src, QRectF Dest, std::uint32_t Rop)
{
    // The record is paid for even when it draws nothing.
    FBudget.Spend(PaintCost);
    if (!Dib.Valid() || FInPath || Src.width() == 0 || Src.height() == 0 || Dest.width() == 0
        || Dest.height() == 0)
        return;
    // These three raster operations are skipped and leave the image as it is.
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
        // Without rotation, only the bitmap pixels behind the visible part are kept. The output is
        // the visible size, so a 4000 × 4000 bitmap shown at 100 × 100 decodes only 100 × 100
        // pixels.
        Region = ToImage.inverted().mapRect(Visible).toAlignedRect().intersected(Region);
        Out = QSize(static_cast<int>(std::ceil(Visible.width())), static_cast<int>(std::ceil(Visible.height())));
    } else {
        // Turned or sheared: keep the whole region, at no more pixels than its box on the image.
        const double Room = Visible.width() * Visible.height();
        const double Pixels = static_cast<double>(Region.width()) * Region.height();
        // For example, a 1000 × 1000 region whose box on the image is 200 × 200 shrinks by 0.2, to
        // 200 × 200 pixels.
        const double Shrink = Pixels > Room ? std::sqrt(Room / Pixels) : 1.0;
        Out = QSize(static_cast<int>(std::ceil(Region.width() * Shrink)),
                    static_cast<int>(std::ceil(Region.height() * Shrink)));
    }
    if (Region.isEmpty())
        return;
    // The output never has more pixels than the region, and is at least 1 × 1.
    Out = Out.boundedTo(Region.size()).expandedTo(QSize(1, 1));
    // Decoding costs two units per output pixel, and painting adds the visible area.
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
                // A pixel set to 0 is fully transparent, so it leaves the image below it
                // unchanged.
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
    // Target is in bitmap pixels, so the painter takes ToImage for this one draw and is reset
    // afterwards.
    FPainter.setTransform(ToImage);
    FPainter.drawImage(Target, Source, From);
    FPainter.setTransform(QTransform());
}

void TMetafileDC::PatBlt(QRectF Dest, std::uint32_t Rop)
{
    if (FInPath)
        return;
    TGdiBrush Brush = S.Brush;
    // Only three operations are drawn, each with its own brush: 0x00000042 fills black, 0x00FF0062
    // fills white and 0x00F00021 fills with the current brush. Any other value draws nothing.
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
