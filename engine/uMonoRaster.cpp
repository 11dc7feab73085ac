#include "uMonoRaster.h"

#include <QFontMetrics>
#include <QGlyphRun>
#include <QRawFont>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstring>

#include "Consts.h"
#include "Graphics.h"

namespace {

int StrideFor(int Width)
{
    return ((Width + 63) / 64) * 8;
}

// Sets the bits of a row beyond Width to white, so that resizing can copy whole bytes.
void WhitenPadding(std::uint8_t* Row, int Width, int Stride)
{
    if (Stride == 0)
        return;
    const int FullBytes = Width / 8;
    if (Width % 8 != 0)
        Row[FullBytes] |= static_cast<std::uint8_t>(0xFF >> (Width % 8));
    const int First = (Width + 7) / 8;
    if (First < Stride)
        std::memset(Row + First, 0xFF, static_cast<size_t>(Stride - First));
}

} // namespace

TMonoRaster::TMonoRaster() : FFont(std::make_unique<TFont>())
{
    SetSize(1, 1);
}

TMonoRaster::TMonoRaster(const TMonoRaster& Other)
    : FWidth(Other.FWidth), FHeight(Other.FHeight), FStride(Other.FStride), FBits(Other.FBits),
      FFont(std::make_unique<TFont>())
{
    FFont->Assign(Other.FFont.get());
}

TMonoRaster& TMonoRaster::operator=(const TMonoRaster& Other)
{
    if (this != &Other) {
        FWidth = Other.FWidth;
        FHeight = Other.FHeight;
        FStride = Other.FStride;
        FBits = Other.FBits;
        FFont->Assign(Other.FFont.get());
    }
    return *this;
}

TMonoRaster& TMonoRaster::operator=(TMonoRaster&& Other) noexcept
{
    if (this != &Other) {
        FWidth = Other.FWidth;
        FHeight = Other.FHeight;
        FStride = Other.FStride;
        FBits = std::move(Other.FBits);
        FFont.swap(Other.FFont);
        Other.FWidth = Other.FHeight = Other.FStride = 0;
        Other.FBits.clear();
    }
    return *this;
}

TMonoRaster::~TMonoRaster() = default;

TFont& TMonoRaster::Font() { return *FFont; }
const TFont& TMonoRaster::Font() const { return *FFont; }

void TMonoRaster::SetWidth(int Value) { SetSize(Value, FHeight); }
void TMonoRaster::SetHeight(int Value) { SetSize(FWidth, Value); }

void TMonoRaster::SetSize(int NewWidth, int NewHeight)
{
    NewWidth = std::max(NewWidth, 0);
    NewHeight = std::max(NewHeight, 0);
    if (NewWidth == FWidth && NewHeight == FHeight)
        return;
    CheckPictureSize(NewWidth, NewHeight);
    const int NewStride = StrideFor(NewWidth);
    std::vector<std::uint8_t> NewBits(static_cast<size_t>(NewStride) * NewHeight, 0xFF);
    const int CopyBytes = std::min(FStride, NewStride);
    // A raster without columns has no bytes to keep (and no buffer to copy from).
    const int Rows = CopyBytes > 0 ? std::min(FHeight, NewHeight) : 0;
    for (int Y = 0; Y < Rows; ++Y) {
        std::uint8_t* Row = NewBits.data() + static_cast<size_t>(Y) * NewStride;
        std::memcpy(Row, FBits.data() + static_cast<size_t>(Y) * FStride, static_cast<size_t>(CopyBytes));
        WhitenPadding(Row, std::min(FWidth, NewWidth), NewStride);
    }
    FBits = std::move(NewBits);
    FWidth = NewWidth;
    FHeight = NewHeight;
    FStride = NewStride;
}

void TMonoRaster::FillRect(int Left, int Top, int Right, int Bottom)
{
    Left = std::max(Left, 0);
    Top = std::max(Top, 0);
    Right = std::min(Right, FWidth);
    Bottom = std::min(Bottom, FHeight);
    if (Left >= Right || Top >= Bottom)
        return;
    for (int Y = Top; Y < Bottom; ++Y) {
        std::uint8_t* Row = FBits.data() + static_cast<size_t>(Y) * FStride;
        int X = Left;
        for (; X < Right && (X & 7) != 0; ++X)
            Row[X >> 3] |= static_cast<std::uint8_t>(0x80 >> (X & 7));
        const int WholeEnd = Right & ~7;
        if (X < WholeEnd) {
            std::memset(Row + (X >> 3), 0xFF, static_cast<size_t>((WholeEnd - X) >> 3));
            X = WholeEnd;
        }
        for (; X < Right; ++X)
            Row[X >> 3] |= static_cast<std::uint8_t>(0x80 >> (X & 7));
    }
}

void TMonoRaster::SetPixel(int X, int Y, bool White)
{
    if (X < 0 || Y < 0 || X >= FWidth || Y >= FHeight)
        return;
    std::uint8_t& Byte = FBits[static_cast<size_t>(Y) * FStride + (X >> 3)];
    const auto Mask = static_cast<std::uint8_t>(0x80 >> (X & 7));
    Byte = White ? (Byte | Mask) : (Byte & ~Mask);
}

std::uint8_t* TMonoRaster::ScanLine(int Y)
{
    if (Y < 0 || Y >= FHeight)
        throw EInvalidGraphicOperation(Consts::SScanLineOutOfRange);
    return FBits.data() + static_cast<size_t>(Y) * FStride;
}

const std::uint8_t* TMonoRaster::ScanLine(int Y) const
{
    return const_cast<TMonoRaster*>(this)->ScanLine(Y);
}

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

TTextLayout LayOut(const TFont& Font, const std::string& Text)
{
    TTextLayout L;
    L.Font = Font.ToQFont(true);
    L.Text = CharsetDecode(Font.Charset(), Text);
    const QFontMetrics Metrics(L.Font);
    L.Ascent = Metrics.ascent();
    L.Height = Metrics.ascent() + Metrics.descent();
    L.Advances.reserve(static_cast<size_t>(L.Text.size()));
    // A fixed-pitch face advances every character by its pitch, as the system's text output does;
    // some faces give odd advances to a few codes (code 0, unassigned codes) that would otherwise
    // shift every glyph after them out of its cell. Whether the face is fixed-pitch is measured,
    // not only taken from its flags, which some monospaced faces do not set.
    const TFont::TDrawnFace Face = Font.DrawnFace();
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
    const TTextLayout L = LayOut(*FFont, Text);
    return {L.Width, L.Height};
}

void TMonoRaster::TextOut(int X, int Y, const std::string& Text)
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

// ---------------------------------------------------------------------------------------------
// Pictures. The picture hands over rows of colour; each pixel becomes black or white here.

namespace {

class TRasterCanvas final : public TPictureCanvas {
public:
    explicit TRasterCanvas(TMonoRaster& Raster) : FRaster(Raster) {}
    int Width() const override { return FRaster.Width(); }
    int Height() const override { return FRaster.Height(); }

    void DrawRow(int X, int Y, const std::uint8_t* Pixels, int Count, TPixelFormat Format) override
    {
        if (Y < 0 || Y >= FRaster.Height() || Count <= 0)
            return;
        int First = 0;
        if (X < 0) {
            First = -X;
            if (First >= Count)
                return;
        }
        const int Last = std::min(Count, FRaster.Width() - X); // exclusive
        if (Last <= First)
            return;
        std::uint8_t* Row = FRaster.ScanLine(Y);
        switch (Format) {
        case TPixelFormat::pfGray8:
            Put(Row, X, First, Last, [&](int I) { return Pixels[I] >= 128 ? 1 : 0; });
            break;
        case TPixelFormat::pfRGB24:
            Put(Row, X, First, Last, [&](int I) {
                const std::uint8_t* P = Pixels + 3 * I;
                return IsWhiteRGB(P[0], P[1], P[2]) ? 1 : 0;
            });
            break;
        case TPixelFormat::pfBGR24:
            Put(Row, X, First, Last, [&](int I) {
                const std::uint8_t* P = Pixels + 3 * I;
                return IsWhiteRGB(P[2], P[1], P[0]) ? 1 : 0;
            });
            break;
        case TPixelFormat::pfARGB32: {
            const auto* P = reinterpret_cast<const QRgb*>(Pixels);
            for (int I = First; I < Last; ++I) {
                const QRgb C = P[I];
                if (IsTransparentAlpha(static_cast<unsigned>(qAlpha(C))))
                    continue;
                const int Px = X + I;
                const auto Mask = static_cast<std::uint8_t>(0x80 >> (Px & 7));
                if (IsWhiteRGB(qRed(C), qGreen(C), qBlue(C)))
                    Row[Px >> 3] |= Mask;
                else
                    Row[Px >> 3] &= static_cast<std::uint8_t>(~Mask);
            }
            break;
        }
        }
    }

private:
    // Writes opaque pixels; whole bytes at a time where the row is byte-aligned.
    template <typename TWhite>
    static void Put(std::uint8_t* Row, int X, int First, int Last, TWhite White)
    {
        int I = First;
        auto PutOne = [&](int J) {
            const int Px = X + J;
            const auto Mask = static_cast<std::uint8_t>(0x80 >> (Px & 7));
            if (White(J))
                Row[Px >> 3] |= Mask;
            else
                Row[Px >> 3] &= static_cast<std::uint8_t>(~Mask);
        };
        for (; I < Last && ((X + I) & 7) != 0; ++I)
            PutOne(I);
        for (; I + 8 <= Last; I += 8) {
            unsigned Byte = 0;
            for (int B = 0; B < 8; ++B)
                Byte = (Byte << 1) | static_cast<unsigned>(White(I + B));
            Row[(X + I) >> 3] = static_cast<std::uint8_t>(Byte);
        }
        for (; I < Last; ++I)
            PutOne(I);
    }

    TMonoRaster& FRaster;
};

} // namespace

void TMonoRaster::Draw(const TGraphic& Graphic)
{
    if (Graphic.Empty())
        return;
    TRasterCanvas Canvas(*this);
    Graphic.Draw(Canvas);
}
