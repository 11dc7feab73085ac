// The raster's text: glyphs laid out and drawn with Qt's GUI library, apart from the rest of the
// raster so that a program drawing no text links no GUI.
#include "uMonoRaster.h"

#include <QFontMetrics>
#include <QGlyphRun>
#include <QRawFont>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstring>

#include "Consts.h"
#include "GraphicsGui.h"

// ---------------------------------------------------------------------------------------------
// Text. Every character is placed at the sum of the integer advances before it, the same sum that
// TextExtent reports, so a fixed-pitch glyph k starts exactly at k times the cell width.

namespace {

struct TTextLayout {
    QFont Font;
    QString Text;
    std::vector<int> Advances;
    int Ascent = 0;
    int Height = 0;
    int Width = 0;
};

TTextLayout LayOut(const TFont& Font, QString Text)
{
    TTextLayout L;
    L.Font = ToQFont(Font, true);
    L.Text = std::move(Text);
    const QFontMetrics Metrics(L.Font);
    L.Ascent = Metrics.ascent();
    L.Height = Metrics.ascent() + Metrics.descent();
    L.Advances.reserve(static_cast<size_t>(L.Text.size()));
    // A fixed-pitch face advances every character by its pitch, as the system's text output does;
    // some faces give odd advances to a few codes (code 0, unassigned codes) that would otherwise
    // shift every glyph after them out of its cell. Whether the face is fixed-pitch is measured,
    // not only taken from its flags, which some monospaced faces do not set.
    const TDrawnFace Face = DrawnFace(Font);
    for (const QChar C : std::as_const(L.Text)) {
        const int Advance = Face.FixedPitch ? Face.Pitch : std::max(0, Metrics.horizontalAdvance(C));
        L.Advances.push_back(Advance);
        L.Width += Advance;
    }
    return L;
}

// Text output draws into a band of grey rows at most this large, one band after another, so that
// a wide run of large glyphs never needs more than this beside the raster itself.
constexpr long long TextBandBytes = 4LL << 20;

// Draws the face's own glyph for a character that text layout would leave out (controls, format
// characters such as the soft hyphen), and the underline and strikeout over its cell as any other
// character has them.
class TFaceGlyphs {
public:
    explicit TFaceGlyphs(const QFont& Font) : FFont(Font), FRaw(QRawFont::fromFont(Font)), FMap(FRaw) {}

    void Draw(QPainter& Painter, int Pen, int Baseline, int Advance, QChar C)
    {
        QGlyphRun Run;
        Run.setRawFont(FRaw);
        Run.setGlyphIndexes({FMap.GlyphIndex(C.unicode())});
        Run.setPositions({QPointF(0, 0)});
        Painter.drawGlyphRun(QPointF(Pen, Baseline), Run);
        if (!(FFont.underline() || FFont.strikeOut()) || Advance <= 0)
            return;
        // Spaces carry the same lines as every other cell; clipped to this cell.
        const int Space = std::max(1, QFontMetrics(FFont).horizontalAdvance(QLatin1Char(' ')));
        const QString Spaces(Advance / Space + 1, QLatin1Char(' '));
        Painter.save();
        Painter.setClipRect(Pen, 0, Advance, Painter.device()->height());
        Painter.drawText(QPoint(Pen, Baseline), Spaces);
        Painter.restore();
    }

private:
    QFont FFont;
    QRawFont FRaw;
    TFaceCharMap FMap;
};

// Whether text layout draws the character as a glyph of its own; it leaves out controls and
// format characters (a tab, a line break, the soft hyphen).
bool LayoutDrawsGlyph(QChar C)
{
    return C.isPrint();
}

// Packs Count grey pixels (black below half) into a one-bit row from pixel X on.
void PackGreyRow(const std::uint8_t* Grey, int Count, std::uint8_t* Row, int X)
{
    int I = 0;
    auto PutOne = [&](int J) {
        const int Px = X + J;
        const auto Mask = static_cast<std::uint8_t>(0x80 >> (Px & 7));
        if (Grey[J] >= 128)
            Row[Px >> 3] |= Mask;
        else
            Row[Px >> 3] &= static_cast<std::uint8_t>(~Mask);
    };
    for (; I < Count && ((X + I) & 7) != 0; ++I)
        PutOne(I);
    for (; I + 8 <= Count; I += 8) {
        unsigned Byte = 0;
        for (int B = 0; B < 8; ++B)
            Byte = (Byte << 1) | (Grey[I + B] >= 128 ? 1U : 0U);
        Row[(X + I) >> 3] = static_cast<std::uint8_t>(Byte);
    }
    for (; I < Count; ++I)
        PutOne(I);
}

} // namespace

TTextExtent TMonoRaster::TextExtent(const std::string& Text) const
{
    const TTextLayout L = LayOut(*FFont, CharsetDecode(FFont->Charset(), Text));
    return {L.Width, L.Height};
}

void TMonoRaster::TextOut(int X, int Y, const std::string& Text)
{
    DrawText(X, Y, CharsetDecode(FFont->Charset(), Text));
}

void TMonoRaster::TextOut(int X, int Y, const std::u16string& Text)
{
    DrawText(X, Y, QString::fromUtf16(Text.data(), static_cast<qsizetype>(Text.size())));
}

void TMonoRaster::DrawText(int X, int Y, const QString& Text)
{
    const TTextLayout L = LayOut(*FFont, Text);
    // The part of the run's box that lies inside the raster.
    const int Left = std::max(X, 0);
    const int Top = std::max(Y, 0);
    const int Right = static_cast<int>(std::min<long long>(static_cast<long long>(X) + L.Width, FWidth));
    const int Bottom = static_cast<int>(std::min<long long>(static_cast<long long>(Y) + L.Height, FHeight));
    if (Left >= Right || Top >= Bottom)
        return;
    const int BandWidth = Right - Left;
    const int BandRows = static_cast<int>(std::clamp<long long>(TextBandBytes / BandWidth, 1, Bottom - Top));
    QImage Band(BandWidth, BandRows, QImage::Format_Grayscale8);
    if (Band.isNull())
        throw EOutOfResources(Consts::SOutOfMemory);
    std::unique_ptr<TFaceGlyphs> FaceGlyphs;
    for (int BandTop = Top; BandTop < Bottom; BandTop += BandRows) {
        const int Rows = std::min(BandRows, Bottom - BandTop);
        Band.fill(255);
        {
            QPainter Painter(&Band);
            Painter.setRenderHint(QPainter::Antialiasing, false);
            Painter.setRenderHint(QPainter::TextAntialiasing, false);
            Painter.setFont(L.Font);
            Painter.setPen(Qt::black);
            const int Baseline = Y - BandTop + L.Ascent;
            int Pen = X - Left;
            for (qsizetype I = 0; I < L.Text.size(); ++I) {
                const int Advance = L.Advances[static_cast<size_t>(I)];
                if (Pen >= BandWidth)
                    break;
                const QChar C = L.Text.at(I);
                if (Pen + Advance > 0) {
                    if (LayoutDrawsGlyph(C)) {
                        Painter.drawText(QPoint(Pen, Baseline), QString(C));
                    } else {
                        if (!FaceGlyphs)
                            FaceGlyphs = std::make_unique<TFaceGlyphs>(L.Font);
                        FaceGlyphs->Draw(Painter, Pen, Baseline, Advance, C);
                    }
                }
                Pen += Advance;
            }
        }
        for (int Row = 0; Row < Rows; ++Row)
            PackGreyRow(Band.constScanLine(Row), BandWidth,
                        FBits.data() + static_cast<size_t>(BandTop + Row) * FStride, Left);
    }
}
