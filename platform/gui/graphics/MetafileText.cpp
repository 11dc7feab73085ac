// Text in metafiles: the logical font mapped to an installed face, and text drawn by reference
// point, alignment and character spacing.
#include "MetafileDC.h"

#include <QFontMetricsF>
#include <QHash>

#include <algorithm>
#include <cmath>

#include "Consts.h"
#include "GraphicsGui.h"

namespace MetafilePlay {

using namespace Costs;

namespace {

// The face for a logical font: its name when installed; otherwise, as the system's font mapper
// does, a face of the pitch and then of the family (serif, sans, fixed, script) that its pitch and
// family bits ask for.
QString FamilyFor(const TGdiFont& Font)
{
    static QHash<QString, QString> Cache;
    const QString Key = Font.Face + QLatin1Char('/') + QString::number(Font.PitchAndFamily & 0xF3);
    auto It = Cache.constFind(Key);
    if (It != Cache.constEnd())
        return *It;
    TFont F;
    F.SetName(Font.Face.isEmpty() ? QStringLiteral("Arial") : Font.Face);
    const int Pitch = Font.PitchAndFamily & 3;
    F.SetPitch(Pitch == 1 ? TFont::fpFixed : Pitch == 2 ? TFont::fpVariable : TFont::fpDefault);
    static const TFaceKind Kinds[] = {TFaceKind::fkAny, TFaceKind::fkSerif, TFaceKind::fkSans,
                                      TFaceKind::fkFixed, TFaceKind::fkScript, TFaceKind::fkDecorative};
    const int Family = (Font.PitchAndFamily >> 4) & 0xF;
    const QString Resolved = ResolvedFamily(F, Family < 6 ? Kinds[Family] : TFaceKind::fkAny);
    if (Cache.size() < 1024)
        Cache.insert(Key, Resolved);
    return Resolved;
}

// The average character width that a font's width is asked against: the mean advance of the
// lower-case letters and the space, each weighted by how often it occurs in English text, as
// the fonts that metafiles name state it in their own tables. A face of the same advances gives
// the same average, whatever its own tables say (some state the mean of all their glyphs, which
// is much wider and would squeeze the text).
double AverageCharWidth(const QFontMetricsF& M)
{
    static constexpr int Weights[26] = {64, 14, 27, 35, 100, 20, 14, 42, 63, 3, 6, 35, 20,
                                        56, 56, 17, 4,  49, 56,  71, 31, 10, 18, 3, 18, 2};
    double Sum = 166 * M.horizontalAdvance(QLatin1Char(' '));
    for (int K = 0; K < 26; ++K)
        Sum += Weights[K] * M.horizontalAdvance(QChar(static_cast<char16_t>(u'a' + K)));
    return Sum / 1000;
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
        const double Avg = AverageCharWidth(QFontMetricsF(Font));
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

} // namespace MetafilePlay
