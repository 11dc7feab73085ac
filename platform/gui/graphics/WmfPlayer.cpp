// Plays the records of a Windows metafile into a TMetafileDC.

#include "MetafileDC.h"

#include <uwmf.h>

#include <algorithm>
#include <functional>
#include <queue>
#include <string>

#include "GraphicsGui.h"

namespace MetafilePlay {

namespace {

// Parameters of a Windows metafile record start after its size and function.
constexpr std::size_t P = 6;

// Reads Count signed 16-bit x, y pairs. Returns nothing when Count is zero or the record is too
// short.
std::vector<QPointF> ReadPoints16(TBytes R, std::size_t Offset, std::size_t Count)
{
    std::vector<QPointF> Points;
    if (Count == 0 || !R.Has(Offset, Count * 4))
        return Points;
    Points.reserve(Count);
    for (std::size_t K = 0; K < Count; ++K)
        Points.emplace_back(R.I16(Offset + 4 * K), R.I16(Offset + 4 * K + 2));
    return Points;
}

// A rectangle stored as bottom, right, top, left.
QRectF ReadRectReversed(TBytes R, std::size_t Offset)
{
    return QRectF(QPointF(R.I16(Offset + 6), R.I16(Offset + 4)), QPointF(R.I16(Offset + 2), R.I16(Offset)));
}

// Owns the device context and the object table that records create, select and delete by index,
// and plays records into them in file order.
class TWmfPlayer {
public:
    // The DC starts with an identity transform at 96 dpi expressed per millimetre, and its window
    // is the caller's Window. The table is sized from the header's 16-bit object count at offset
    // 10, with at least one slot, and every slot begins free.
    TWmfPlayer(TBytes Data, QPainter& Painter, QRectF ImageRect, QRectF Window, TPlayBudget& Budget)
        : FData(Data), FDC(Painter, QTransform(), QPointF(96 / 25.4, 96 / 25.4), true, ImageRect, Budget)
    {
        FDC.S.WinOrg = Window.topLeft();
        FDC.S.WinExt = QPointF(Window.width(), Window.height());
        FObjects.resize(std::max<std::size_t>(Data.U16(10), 1));
        for (std::size_t K = 0; K < FObjects.size(); ++K)
            FFree.push(K);
    }

    void Play()
    {
        // The header gives its own size in 16-bit words at offset 2; record sizes are counted in
        // words as well.
        std::size_t Offset = static_cast<std::size_t>(FData.U16(2)) * 2;
        while (FData.Has(Offset, 6)) {
            const std::size_t Size = static_cast<std::size_t>(FData.U32(Offset)) * 2;
            // A record shorter than its six-byte prefix, or one running past the data, ends the
            // play.
            if (Size < 6 || !FData.Has(Offset, Size))
                break;
            const std::uint16_t Function = FData.U16(Offset + 4);
            // Only the function's low byte is compared, here and in Record.
            if ((Function & 0xFF) == U_WMR_EOF)
                break;
            // Each record is charged to the budget before it is drawn.
            FDC.SpendRecord();
            Record(Function, FData.Sub(Offset, Size));
            Offset += Size;
        }
    }

private:
    // New objects take the lowest free slot; the table grows when a file undercounts them. The
    // free slots are kept in order, so that making an object costs the same however full the
    // table is.
    void Add(const TGdiObject& O)
    {
        if (!FFree.empty()) {
            // FFree is a min-heap, so top is the lowest free index.
            FObjects[FFree.top()] = O;
            FFree.pop();
            return;
        }
        // Indices are 16-bit, so the table stops at 65536 entries and any object beyond that is
        // dropped.
        if (FObjects.size() < 65536)
            FObjects.push_back(O);
    }

    void Delete(std::size_t Index)
    {
        // An empty slot is not freed again, which would push it onto FFree twice and hand it out
        // to two objects.
        if (Index >= FObjects.size() || FObjects[Index].Kind == TGdiObject::okNone)
            return;
        FObjects[Index] = TGdiObject{};
        FFree.push(Index);
    }

    // Selection copies the object into the state, so deleting it later leaves the current pen,
    // brush or font as they are. Other kinds and bad indices are ignored.
    void Select(std::size_t Index)
    {
        if (Index >= FObjects.size())
            return;
        const TGdiObject& O = FObjects[Index];
        switch (O.Kind) {
        case TGdiObject::okPen: FDC.S.Pen = O.Pen; break;
        case TGdiObject::okBrush: FDC.S.Brush = O.Brush; break;
        case TGdiObject::okFont: FDC.S.Font = O.Font; break;
        default: break;
        }
    }

    // Text bytes are decoded with the charset of the currently selected font.
    QString Decode(TBytes R, std::size_t Offset, std::size_t Count) const
    {
        if (!R.Has(Offset, Count))
            return {};
        return CharsetDecode(FDC.S.Font.Charset, std::string(reinterpret_cast<const char*>(R.Data + Offset), Count));
    }

    // A DIB that runs to the end of its record: header, colours and bits.
    TDib RecordDib(TBytes R, std::size_t Offset, std::uint16_t Usage) const
    {
        // Finds where the pixel bits start: header, then colour table, then masks. For a 40-byte
        // 8-bit header with ClrUsed 0 and Usage 0, that is 40 + 256 * 4 = 1064. Usage 1 means
        // two-byte palette indices, which TDib turns into a grey ramp.
        if (!R.Has(Offset, 4))
            return {};
        const TBytes Dib = R.Sub(Offset, R.Size - Offset);
        const std::uint32_t HeaderSize = Dib.U32(0);
        std::size_t Colours = 0;
        int BitCount;
        std::uint32_t Compression = 0, ClrUsed = 0;
        std::size_t Entry = Usage == 1 ? 2 : 4;
        if (HeaderSize == 12) {
            BitCount = Dib.U16(10);
            if (Usage != 1)
                Entry = 3;
        } else {
            BitCount = Dib.U16(14);
            Compression = Dib.U32(16);
            ClrUsed = Dib.U32(32);
        }
        if (BitCount <= 8)
            Colours = ClrUsed != 0 && ClrUsed < (1u << BitCount) ? ClrUsed : (1u << BitCount);
        else if (ClrUsed != 0 && ClrUsed <= 65536)
            Colours = ClrUsed;
        std::size_t BitsAt = static_cast<std::size_t>(HeaderSize) + Colours * Entry;
        if (Compression == 3 && HeaderSize == 40)
            BitsAt += 12;
        if (!Dib.Has(0, BitsAt))
            return {};
        return TDib(Dib.Sub(0, BitsAt), Dib.Sub(BitsAt, Dib.Size - BitsAt), Usage == 1);
    }

    void Record(std::uint16_t Function, TBytes R)
    {
        TDCState& S = FDC.S;
        // Play has already ensured that R holds at least the six prefix bytes.
        const std::size_t Words = (R.Size - P) / 2;
        switch (Function & 0xFF) {
        case U_WMR_SETBKCOLOR: S.BkColor = ColorRef(R.U32(P)); break;
        case U_WMR_SETBKMODE: S.BkMode = R.U16(P); break;
        case U_WMR_SETMAPMODE: FDC.SetMapMode(R.U16(P)); break;
        case U_WMR_SETPOLYFILLMODE: S.PolyFillMode = R.U16(P); break;
        case U_WMR_SETTEXTCOLOR: S.TextColor = ColorRef(R.U32(P)); break;
        case U_WMR_SETTEXTALIGN: S.TextAlign = R.U16(P); break;
        // Points and extents are stored y first, then x.
        case U_WMR_SETWINDOWORG: S.WinOrg = QPointF(R.I16(P + 2), R.I16(P)); break;
        case U_WMR_SETWINDOWEXT: S.WinExt = QPointF(R.I16(P + 2), R.I16(P)); break;
        case U_WMR_SETVIEWPORTORG: S.VpOrg = QPointF(R.I16(P + 2), R.I16(P)); break;
        case U_WMR_SETVIEWPORTEXT: S.VpExt = QPointF(R.I16(P + 2), R.I16(P)); break;
        case U_WMR_OFFSETWINDOWORG: S.WinOrg += QPointF(R.I16(P + 2), R.I16(P)); break;
        case U_WMR_SCALEWINDOWEXT: {
            // For WinExt (1000, 500) with XNum 1 and XDen 2, x becomes 500. Zero denominators, or
            // a result UsableExtent rejects, leave the extent unchanged.
            const int YDen = R.I16(P), YNum = R.I16(P + 2), XDen = R.I16(P + 4), XNum = R.I16(P + 6);
            if (XDen == 0 || YDen == 0)
                break;
            const QPointF Scaled(S.WinExt.x() * XNum / XDen, S.WinExt.y() * YNum / YDen);
            if (UsableExtent(Scaled.x()) && UsableExtent(Scaled.y()))
                S.WinExt = Scaled;
            break;
        }
        case U_WMR_LINETO: FDC.LineTo(QPointF(R.I16(P + 2), R.I16(P))); break;
        case U_WMR_MOVETO: FDC.MoveTo(QPointF(R.I16(P + 2), R.I16(P))); break;
        case U_WMR_EXCLUDECLIPRECT: FDC.ExcludeClipRect(ReadRectReversed(R, P)); break;
        case U_WMR_INTERSECTCLIPRECT: FDC.IntersectClipRect(ReadRectReversed(R, P)); break;
        case U_WMR_ARC:
        case U_WMR_PIE:
        case U_WMR_CHORD: {
            // Parameters are stored end point, then start point, then the rectangle.
            const QPointF End(R.I16(P + 2), R.I16(P)), Start(R.I16(P + 6), R.I16(P + 4));
            // Kind is 0 for an arc, 1 for a chord and 2 for a pie.
            const int Kind = (Function & 0xFF) == U_WMR_ARC ? 0 : (Function & 0xFF) == U_WMR_CHORD ? 1 : 2;
            FDC.Arc(ReadRectReversed(R, P + 8), Start, End, Kind);
            break;
        }
        case U_WMR_ELLIPSE: FDC.Ellipse(ReadRectReversed(R, P)); break;
        case U_WMR_RECTANGLE: FDC.Rectangle(ReadRectReversed(R, P)); break;
        case U_WMR_ROUNDRECT:
            // The corner height and width come before the rectangle.
            FDC.RoundRect(ReadRectReversed(R, P + 4), QSizeF(R.I16(P + 2), R.I16(P)));
            break;
        case U_WMR_PATBLT:
            // The raster op is stored first, then height, width, y and x.
            FDC.PatBlt(QRectF(R.I16(P + 10), R.I16(P + 8), R.I16(P + 6), R.I16(P + 4)), R.U32(P));
            break;
        case U_WMR_SAVEDC: FDC.SaveDC(); break;
        case U_WMR_RESTOREDC: FDC.RestoreDC(R.I16(P)); break;
        case U_WMR_SETPIXEL: {
            // The colour comes first, then y and x; the pixel is drawn as a 1 by 1 fill.
            const QRectF Pixel(R.I16(P + 6), R.I16(P + 4), 1, 1);
            TGdiBrush B;
            B.Color = ColorRef(R.U32(P));
            FDC.FillRectWith(Pixel, B);
            break;
        }
        case U_WMR_TEXTOUT: {
            const std::size_t Count = R.U16(P);
            // The string is padded to an even length, and the reference y and x follow it.
            const std::size_t After = P + 2 + ((Count + 1) & ~std::size_t{1});
            if (!R.Has(After, 4))
                break;
            FDC.TextOut(QPointF(R.I16(After + 2), R.I16(After)), Decode(R, P + 2, Count), {}, 0, nullptr);
            break;
        }
        case U_WMR_EXTTEXTOUT: {
            const QPointF Ref(R.I16(P + 2), R.I16(P));
            const std::size_t Count = R.U16(P + 4);
            const unsigned Options = R.U16(P + 6);
            std::size_t At = P + 8;
            QRectF Rect;
            // The rectangle is present only with the opaque or clipped option, and is stored left,
            // top, right, bottom.
            const bool HasRect = (Options & (ETO_OPAQUE_ | ETO_CLIPPED_)) != 0;
            if (HasRect) {
                Rect = QRectF(QPointF(R.I16(At), R.I16(At + 2)), QPointF(R.I16(At + 4), R.I16(At + 6)));
                At += 8;
            }
            if (!R.Has(At, Count))
                break;
            const QString Text = Decode(R, At, Count);
            const std::size_t DxAt = At + ((Count + 1) & ~std::size_t{1});
            std::vector<double> Dx;
            if (Count > 0 && R.Has(DxAt, Count * 2)) {
                for (std::size_t K = 0; K < Count; ++K)
                    Dx.push_back(R.I16(DxAt + 2 * K));
            }
            // Dx counts bytes; a decoded multi-byte text has fewer characters and ignores it.
            if (Dx.size() != static_cast<std::size_t>(Text.size()))
                Dx.clear();
            // The flag for x, y advance pairs is cleared, because these records give one advance
            // per character; with it, TextOut would read every other value.
            FDC.TextOut(Ref, Text, Dx, Options & ~ETO_PDY_, HasRect ? &Rect : nullptr);
            break;
        }
        case U_WMR_POLYGON:
        case U_WMR_POLYLINE: {
            const std::size_t Count = R.U16(P);
            // Each point takes two words, so a count beyond the parameters is rejected.
            if (Count * 2 > Words)
                break;
            const auto Points = ReadPoints16(R, P + 2, Count);
            if ((Function & 0xFF) == U_WMR_POLYGON)
                FDC.Polygon({Points});
            else
                FDC.Polyline(Points, false);
            break;
        }
        case U_WMR_POLYPOLYGON: {
            const std::size_t Polys = R.U16(P);
            if (Polys > Words)
                break;
            // Each polygon's point count is one word, and all the counts come before the points.
            std::size_t At = P + 2 + Polys * 2;
            std::vector<std::vector<QPointF>> All;
            for (std::size_t K = 0; K < Polys; ++K) {
                const std::size_t Count = R.U16(P + 2 + 2 * K);
                if (!R.Has(At, Count * 4))
                    return;
                All.push_back(ReadPoints16(R, At, Count));
                At += Count * 4;
            }
            FDC.Polygon(All);
            break;
        }
        case U_WMR_SELECTOBJECT: Select(R.U16(P)); break;
        case U_WMR_DELETEOBJECT: Delete(R.U16(P)); break;
        case U_WMR_CREATEPENINDIRECT: {
            TGdiObject O;
            O.Kind = TGdiObject::okPen;
            O.Pen.Style = R.U16(P);
            O.Pen.Width = R.I16(P + 2);
            O.Pen.Color = ColorRef(R.U32(P + 6));
            // Style 5 in the low nibble is the null pen.
            O.Pen.Null = (O.Pen.Style & 0x0F) == 5;
            Add(O);
            break;
        }
        case U_WMR_CREATEBRUSHINDIRECT: {
            TGdiObject O;
            O.Kind = TGdiObject::okBrush;
            const std::uint16_t Style = R.U16(P);
            O.Brush.Color = ColorRef(R.U32(P + 2));
            // Style 1 is a null brush and 2 a hatched one, with the hatch index capped at 5; other
            // styles keep the brush's default kind.
            if (Style == 1)
                O.Brush.Kind = TGdiBrush::bkNull;
            else if (Style == 2) {
                O.Brush.Kind = TGdiBrush::bkHatch;
                O.Brush.Hatch = std::min<int>(R.U16(P + 6), 5);
            }
            Add(O);
            break;
        }
        case U_WMR_DIBCREATEPATTERNBRUSH: {
            TGdiObject O;
            O.Kind = TGdiObject::okBrush;
            O.Brush.Kind = TGdiBrush::bkPattern;
            O.Brush.Color = Qt::gray;
            // The bitmap follows the style and usage words. If DecodePattern fails, Pattern is a
            // null image.
            O.Brush.Pattern = DecodePattern(RecordDib(R, P + 4, R.U16(P + 2)));
            Add(O);
            break;
        }
        case U_WMR_CREATEFONTINDIRECT: {
            TGdiObject O;
            O.Kind = TGdiObject::okFont;
            TGdiFont& F = O.Font;
            F.Height = R.I16(P);
            F.Width = R.I16(P + 2);
            F.Escapement = R.I16(P + 4);
            F.Weight = R.I16(P + 8);
            F.Italic = R.U8(P + 10) != 0;
            F.Underline = R.U8(P + 11) != 0;
            F.StrikeOut = R.U8(P + 12) != 0;
            F.Charset = R.U8(P + 13);
            F.PitchAndFamily = R.U8(P + 17);
            std::string Face;
            // The face name is at most 32 bytes and ends at the first NUL or at the record's end.
            for (std::size_t K = 0; K < 32 && R.Has(P + 18 + K, 1); ++K) {
                const char C = static_cast<char>(R.U8(P + 18 + K));
                if (C == 0)
                    break;
                Face += C;
            }
            F.Face = CharsetDecode(ANSI_CHARSET, Face);
            Add(O);
            break;
        }
        case U_WMR_CREATEPALETTE:
        case U_WMR_CREATEPATTERNBRUSH:
        case U_WMR_CREATEREGION:
        case 0xF8: {
            TGdiObject O;
            O.Kind = TGdiObject::okOther;
            // These objects are not drawn, but they take a slot so that later indices match the
            // file's numbering.
            Add(O);
            break;
        }
        case U_WMR_DIBBITBLT:
        case U_WMR_DIBSTRETCHBLT: {
            const bool Stretch = (Function & 0xFF) == U_WMR_DIBSTRETCHBLT;
            const std::uint32_t Rop = R.U32(P);
            // Without a bitmap the record has one word more of parameters before the rectangle.
            const bool NoBitmap = R.Size / 2 == static_cast<std::size_t>((Function >> 8) + 3);
            std::size_t At = P + 4;
            double SrcH = 0, SrcW = 0;
            if (Stretch) {
                SrcH = R.I16(At);
                SrcW = R.I16(At + 2);
                At += 4;
            }
            const double Ys = R.I16(At), Xs = R.I16(At + 2);
            At += 4;
            if (NoBitmap)
                At += 2;
            // Height, width, y and x of the destination.
            const double H = R.I16(At), W = R.I16(At + 2), Yd = R.I16(At + 4), Xd = R.I16(At + 6);
            At += 8;
            if (!Stretch) {
                // A plain blit copies a source the size of its destination.
                SrcW = W;
                SrcH = H;
            }
            if (NoBitmap) {
                // Without a bitmap, the raster op is applied as a pattern fill of the destination.
                FDC.PatBlt(QRectF(Xd, Yd, W, H), Rop);
                break;
            }
            // The bitmap of a blit record always carries RGB colours, never palette indices.
            const TDib Image = RecordDib(R, At, 0);
            FDC.DrawBitmap(Image, QRectF(Xs, Ys, SrcW, SrcH), QRectF(Xd, Yd, W, H), Rop);
            break;
        }
        case U_WMR_STRETCHDIB: {
            const std::uint32_t Rop = R.U32(P);
            const std::uint16_t Usage = R.U16(P + 4);
            const double SrcH = R.I16(P + 6), SrcW = R.I16(P + 8), Ys = R.I16(P + 10), Xs = R.I16(P + 12);
            const double H = R.I16(P + 14), W = R.I16(P + 16), Yd = R.I16(P + 18), Xd = R.I16(P + 20);
            const TDib Image = RecordDib(R, P + 22, Usage);
            if (!Image.Valid())
                break;
            // Source rows count from the bottom of a bottom-up bitmap.
            FDC.DrawBitmap(Image, QRectF(Xs, Image.Height - Ys - SrcH, SrcW, SrcH), QRectF(Xd, Yd, W, H), Rop);
            break;
        }
        case U_WMR_SETDIBTODEV: {
            const std::uint16_t Usage = R.U16(P);
            const double Ys = R.I16(P + 6), Xs = R.I16(P + 8), H = R.I16(P + 10), W = R.I16(P + 12);
            const double Yd = R.I16(P + 14), Xd = R.I16(P + 16);
            const TDib Image = RecordDib(R, P + 18, Usage);
            if (!Image.Valid())
                break;
            // The copy uses the plain source-copy raster op.
            FDC.DrawBitmap(Image, QRectF(Xs, Image.Height - Ys - H, W, H), QRectF(Xd, Yd, W, H), 0x00CC0020);
            break;
        }
        default: break;
        }
    }

    TBytes FData;
    TMetafileDC FDC;
    std::vector<TGdiObject> FObjects;
    // FFree is a min-heap of the free slots in FObjects.
    std::priority_queue<std::size_t, std::vector<std::size_t>, std::greater<>> FFree;
};

} // namespace

// Plays the whole metafile in one call. The DC and object table live only for that call.
void PlayWmf(TBytes Data, QPainter& Painter, QRectF ImageRect, QRectF Window, TPlayBudget& Budget)
{
    TWmfPlayer Player(Data, Painter, ImageRect, Window, Budget);
    Player.Play();
}

} // namespace MetafilePlay
