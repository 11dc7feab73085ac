// Plays the records of an enhanced metafile into a TMetafileDC.

#include "MetafileDC.h"

#include <uemf.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "GraphicsGui.h"

namespace MetafilePlay {

namespace {

// Reads Count points from Offset. A 16-bit pair takes 4 bytes and a 32-bit pair 8, so three short
// points take 12 bytes. Capping Count by R.Size / Each first keeps Count * Each within the record
// size before the range is asked. A zero count, or a block that does not fit, gives an empty
// vector.
std::vector<QPointF> ReadPoints(TBytes R, std::size_t Offset, std::uint32_t Count, bool Short)
{
    const std::size_t Each = Short ? 4 : 8;
    std::vector<QPointF> Points;
    if (Count == 0 || Count > R.Size / Each || !R.Has(Offset, static_cast<std::size_t>(Count) * Each))
        return Points;
    Points.reserve(Count);
    for (std::uint32_t K = 0; K < Count; ++K) {
        const std::size_t O = Offset + K * Each;
        Points.emplace_back(Short ? R.I16(O) : R.I32(O), Short ? R.I16(O + 2) : R.I32(O + 4));
    }
    return Points;
}

// Reads four 32-bit values as left, top, right, bottom and builds the rectangle from its two
// corners without normalizing it. For example, (10, 20, 30, 50) gives width 20 and height 30, and
// reversed corners give negative sizes.
QRectF ReadRect(TBytes R, std::size_t Offset)
{
    const double L = R.I32(Offset), T = R.I32(Offset + 4), Rt = R.I32(Offset + 8), B = R.I32(Offset + 12);
    return QRectF(QPointF(L, T), QPointF(Rt, B));
}

// Six 32-bit floats in the order QTransform takes them: the four matrix entries, then the
// horizontal and vertical translation.
QTransform ReadXform(TBytes R, std::size_t Offset)
{
    return QTransform(R.F32(Offset), R.F32(Offset + 4), R.F32(Offset + 8), R.F32(Offset + 12),
                      R.F32(Offset + 16), R.F32(Offset + 20));
}

// The bitmap that a record carries, from its offsets and sizes.
TDib RecordDib(TBytes R, std::uint32_t OffBmi, std::uint32_t CbBmi, std::uint32_t OffBits,
               std::uint32_t CbBits, std::uint32_t Usage)
{
    // With no header bytes, or with either block outside the record, a default TDib comes back,
    // and callers test Valid() on it. The last argument is true only when Usage is 1.
    if (CbBmi == 0 || !R.Has(OffBmi, CbBmi) || !R.Has(OffBits, CbBits))
        return {};
    return TDib(R.Sub(OffBmi, CbBmi), R.Sub(OffBits, CbBits), Usage == 1);
}

// The top bit marks a stock object and is masked off here. Indices 0 to 4 are brushes from white
// to black, 5 a null brush, 6 to 8 pens, and the font indices map to Courier New (flagged fixed
// pitch) or Arial at height 16. Indices 18 and 19 get a white brush and a black pen. Index 9,
// index 15 and anything else return the object as default-constructed.
TGdiObject StockObject(std::uint32_t Index)
{
    TGdiObject O;
    switch (Index & 0x7FFFFFFF) {
    case 0: O.Kind = TGdiObject::okBrush; O.Brush.Color = Qt::white; break;
    case 1: O.Kind = TGdiObject::okBrush; O.Brush.Color = QColor(0xC0, 0xC0, 0xC0); break;
    case 2: O.Kind = TGdiObject::okBrush; O.Brush.Color = QColor(0x80, 0x80, 0x80); break;
    case 3: O.Kind = TGdiObject::okBrush; O.Brush.Color = QColor(0x40, 0x40, 0x40); break;
    case 4: O.Kind = TGdiObject::okBrush; O.Brush.Color = Qt::black; break;
    case 5: O.Kind = TGdiObject::okBrush; O.Brush.Kind = TGdiBrush::bkNull; break;
    case 6: O.Kind = TGdiObject::okPen; O.Pen.Color = Qt::white; break;
    case 7: O.Kind = TGdiObject::okPen; O.Pen.Color = Qt::black; break;
    case 8: O.Kind = TGdiObject::okPen; O.Pen.Null = true; break;
    case 10: case 11: case 16:
        O.Kind = TGdiObject::okFont; O.Font.Face = QStringLiteral("Courier New"); O.Font.PitchAndFamily = 1;
        O.Font.Height = 16; break;
    case 12: case 13: case 14: case 17:
        O.Kind = TGdiObject::okFont; O.Font.Face = QStringLiteral("Arial"); O.Font.Height = 16; break;
    case 18: O.Kind = TGdiObject::okBrush; O.Brush.Color = Qt::white; break;
    case 19: O.Kind = TGdiObject::okPen; O.Pen.Color = Qt::black; break;
    default: break;
    }
    return O;
}

// Style 1 gives a null brush and style 2 a hatched one whose hatch is clamped to 5, so a stored
// hatch of 9 draws as 5. Every other style keeps the default brush kind with the record's colour.
TGdiBrush LogBrush(std::uint32_t Style, std::uint32_t Color, std::uint32_t Hatch)
{
    TGdiBrush B;
    B.Color = ColorRef(Color);
    if (Style == 1)
        B.Kind = TGdiBrush::bkNull;
    else if (Style == 2) {
        B.Kind = TGdiBrush::bkHatch;
        B.Hatch = static_cast<int>(std::min<std::uint32_t>(Hatch, 5));
    }
    return B;
}

// Walks the records in order, keeps the handle table that create, select and delete records share,
// and hands all drawing to FDC, whose state S the records change.
class TEmfPlayer {
public:
    // The table has the header's handle count of slots, and at least one, so a zero count still
    // gives a table to index.
    TEmfPlayer(TBytes Data, QPainter& Painter, const QTransform& DeviceToImage, QPointF DotsPerMm,
               std::uint32_t Handles, TPlayBudget& Budget)
        : FData(Data), FDC(Painter, DeviceToImage, DotsPerMm, false, QRectF(), Budget),
          FObjects(std::max<std::uint32_t>(Handles, 1))
    {
    }

    // Each record starts with its type and its byte size. A size below 8 ends the walk, which also
    // guarantees that Offset always grows, so the loop ends even on damaged data. A record running
    // past the data, or the end-of-file record, also stops play. The budget is charged once per
    // record before the record is handled.
    void Play()
    {
        std::size_t Offset = 0;
        while (FData.Has(Offset, 8)) {
            const std::uint32_t Type = FData.U32(Offset), Size = FData.U32(Offset + 4);
            if (Size < 8 || !FData.Has(Offset, Size))
                break;
            const TBytes R = FData.Sub(Offset, Size);
            if (Type == U_EMR_EOF)
                break;
            FDC.SpendRecord();
            Record(Type, R);
            Offset += Size;
        }
    }

private:
    // With the top bit set the index names a stock object. Otherwise it is a table slot, and an
    // index past the table gives a default object. Only a pen, brush or font replaces the matching
    // part of the state.
    void Select(std::uint32_t Index)
    {
        TGdiObject O;
        if (Index & 0x80000000u)
            O = StockObject(Index);
        else if (Index < FObjects.size())
            O = FObjects[Index];
        switch (O.Kind) {
        case TGdiObject::okPen: FDC.S.Pen = O.Pen; break;
        case TGdiObject::okBrush: FDC.S.Brush = O.Brush; break;
        case TGdiObject::okFont: FDC.S.Font = O.Font; break;
        default: break;
        }
    }

    // A transform UsableTransform refuses leaves the previous world transform in place.
    void SetWorld(const QTransform& T)
    {
        if (UsableTransform(T))
            FDC.S.World = T;
    }

    // Indices past the header's handle count are dropped, so a later select of them finds no
    // object.
    void Store(std::uint32_t Index, const TGdiObject& O)
    {
        if (Index < FObjects.size())
            FObjects[Index] = O;
    }

    // The text block follows the 36-byte record header. It holds the reference point, character
    // count, string offset and options, then a clip rectangle unless U_ETO_NO_RECT is set, then
    // the offset of the advances. String and advance offsets count from the record start.
    void Text(TBytes R, bool Wide)
    {
        const std::size_t T = 36; // the text block after bounds, graphics mode and scales
        const QPointF Ref(R.I32(T), R.I32(T + 4));
        const std::uint32_t Chars = R.U32(T + 8), OffString = R.U32(T + 12), Options = R.U32(T + 16);
        QRectF Rect;
        std::size_t OffDxAt = T + 20;
        const bool HasRect = (Options & U_ETO_NO_RECT) == 0;
        if (HasRect) {
            Rect = ReadRect(R, T + 20);
            OffDxAt = T + 36;
        }
        const std::uint32_t OffDx = R.U32(OffDxAt);
        const std::size_t Bytes = static_cast<std::size_t>(Chars) * (Wide ? 2 : 1);
        // A count larger than the record itself is rejected before the string's range is asked.
        if (Chars > R.Size || !R.Has(OffString, Bytes))
            return;
        QString String;
        if (Wide) {
            String.resize(static_cast<qsizetype>(Chars));
            for (std::uint32_t K = 0; K < Chars; ++K)
                String[static_cast<qsizetype>(K)] = QChar(R.U16(OffString + 2 * K));
        } else {
            // Narrow strings are decoded through the character set of the selected font, so the
            // same bytes read differently under different fonts.
            String = CharsetDecode(FDC.S.Font.Charset,
                                   std::string(reinterpret_cast<const char*>(R.Data + OffString), Chars));
        }
        std::vector<double> Dx;
        // With ETO_PDY_ set each character has an x and a y advance, so 5 characters need 10
        // values or 40 bytes. Advances that do not all fit are dropped entirely.
        const std::size_t DxCount = static_cast<std::size_t>(Chars) * ((Options & ETO_PDY_) ? 2 : 1);
        if (OffDx != 0 && R.Has(OffDx, DxCount * 4)) {
            Dx.reserve(DxCount);
            for (std::size_t K = 0; K < DxCount; ++K)
                Dx.push_back(R.I32(OffDx + 4 * K));
        }
        // An empty or zero-width rectangle is passed as no rectangle.
        const bool RectUsable = HasRect && Rect.width() != 0 && Rect.height() != 0;
        FDC.TextOut(Ref, String, Dx, Options, RectUsable ? &Rect : nullptr);
    }

    // Fixed offsets: the reference at 8, count and options at 16 and 20, an optional rectangle at
    // 36, then the characters. With U_ETO_SMALL_CHARS each character is one byte mapped through
    // the font's character set; otherwise each is a 16-bit unit.
    void SmallText(TBytes R)
    {
        const QPointF Ref(R.I32(8), R.I32(12));
        const std::uint32_t Chars = R.U32(16), Options = R.U32(20);
        std::size_t Offset = 36;
        QRectF Rect;
        const bool HasRect = (Options & U_ETO_NO_RECT) == 0;
        if (HasRect) {
            Rect = ReadRect(R, Offset);
            Offset += 16;
        }
        const bool Small = (Options & U_ETO_SMALL_CHARS) != 0;
        if (Chars > R.Size || !R.Has(Offset, static_cast<std::size_t>(Chars) * (Small ? 1 : 2)))
            return;
        QString String;
        for (std::uint32_t K = 0; K < Chars; ++K)
            String += Small ? QChar(CharsetToUnicode(FDC.S.Font.Charset, R.U8(Offset + K)))
                            : QChar(R.U16(Offset + 2 * K));
        // Unlike Text, the rectangle is passed whenever the record has one, even an empty one.
        FDC.TextOut(Ref, String, {}, Options, HasRect ? &Rect : nullptr);
    }

    // Polygon and point counts sit at 24 and 28, one count per polygon from 32, and the points
    // follow. For two short polygons of 3 and 4 points, the counts fill 32 to 39, the first points
    // start at 40 and the second at 52.
    void PolyPoly(TBytes R, bool Short, bool Polygon)
    {
        const std::uint32_t Polys = R.U32(24), Total = R.U32(28);
        const std::size_t Each = Short ? 4 : 8;
        if (Polys > R.Size / 4 || Total > R.Size / Each)
            return;
        std::size_t At = 32 + static_cast<std::size_t>(Polys) * 4;
        std::vector<std::vector<QPointF>> All;
        std::uint64_t Used = 0;
        for (std::uint32_t K = 0; K < Polys; ++K) {
            const std::uint32_t Count = R.U32(32 + 4 * K);
            Used += Count;
            // The running sum guards against counts that add up past the declared total. One bad
            // count drops the whole record, not just the rest.
            if (Used > Total)
                return;
            All.push_back(ReadPoints(R, At, Count, Short));
            At += static_cast<std::size_t>(Count) * Each;
        }
        // Polygons go to FDC in one call so they are filled as one shape. Polylines are drawn one
        // by one and not from the current position.
        if (Polygon)
            FDC.Polygon(All);
        else
            for (const auto& Line : All)
                FDC.Polyline(Line, false);
    }

    // Points start at 28 and one type byte per point follows them. Type bits 6 mean move and 4 a
    // Bezier segment; any other pattern draws a line. Bit 1 closes the figure after the point.
    void PolyDraw(TBytes R, bool Short)
    {
        const std::uint32_t Count = R.U32(24);
        const std::vector<QPointF> Points = ReadPoints(R, 28, Count, Short);
        const std::size_t Types = 28 + static_cast<std::size_t>(Count) * (Short ? 4 : 8);
        if (Points.empty() || !R.Has(Types, Count))
            return;
        for (std::size_t K = 0; K < Points.size(); ++K) {
            const std::uint8_t Type = R.U8(Types + K);
            if ((Type & 6) == 6) {
                FDC.MoveTo(Points[K]);
            } else if ((Type & 6) == 4 && K + 2 < Points.size()) {
                FDC.PolyBezier({Points[K], Points[K + 1], Points[K + 2]}, true);
                K += 2;
            } else {
                FDC.LineTo(Points[K]);
            }
            if (Type & 1)
                FDC.CloseFigure();
        }
    }

    // Reads the region header's own size at At and the rectangle count at At + 8. The 16-byte
    // rectangles start right after the header and are normalized.
    void Region(TBytes R, std::size_t At, const TGdiBrush* Brush, int Mode)
    {
        // A region is a list of rectangles in device units after its header.
        const std::uint32_t HeaderSize = R.U32(At), Count = R.U32(At + 8);
        const std::size_t Rects = At + HeaderSize;
        if (Count > R.Size / 16 || !R.Has(Rects, static_cast<std::size_t>(Count) * 16))
            return;
        QPainterPath Path;
        for (std::uint32_t K = 0; K < Count; ++K)
            Path.addRect(ReadRect(R, Rects + 16 * K).normalized());
        // For fills, the region goes into a path in logical units and is filled with the given
        // brush. The current brush is restored afterwards, so the fill changes no state.
        if (Brush != nullptr) {
            // Region coordinates are logical for painting records.
            FDC.BeginPath();
            FDC.Draw(Path, true, false);
            const TGdiBrush Saved = FDC.S.Brush;
            FDC.S.Brush = *Brush;
            FDC.FillPath();
            FDC.S.Brush = Saved;
            return;
        }
        // Mode 5 replaces the clip, so it is cleared first. A region with no rectangles clears the
        // clip and ends there.
        if (Mode == 5 || Count == 0) { // copy of no region: no clipping
            if (Mode == 5 || Count == 0)
                FDC.ResetClip();
            if (Count == 0)
                return;
        }
        // Clip regions are in device units: map them as if world and page were identity.
        const TDCState Saved = FDC.S;
        FDC.S.World = QTransform();
        FDC.S.MapMode = MM_TEXT_;
        FDC.S.WinOrg = FDC.S.VpOrg = QPointF(0, 0);
        FDC.BeginPath();
        FDC.Draw(Path, true, false);
        FDC.S.World = Saved.World;
        FDC.S.MapMode = Saved.MapMode;
        FDC.S.WinOrg = Saved.WinOrg;
        FDC.S.VpOrg = Saved.VpOrg;
        FDC.SelectClipPath(Mode);
    }

    void Record(std::uint32_t Type, TBytes R)
    {
        TDCState& S = FDC.S;
        switch (Type) {
        case U_EMR_POLYBEZIER: FDC.PolyBezier(ReadPoints(R, 28, R.U32(24), false), false); break;
        case U_EMR_POLYBEZIER16: FDC.PolyBezier(ReadPoints(R, 28, R.U32(24), true), false); break;
        case U_EMR_POLYBEZIERTO: FDC.PolyBezier(ReadPoints(R, 28, R.U32(24), false), true); break;
        case U_EMR_POLYBEZIERTO16: FDC.PolyBezier(ReadPoints(R, 28, R.U32(24), true), true); break;
        case U_EMR_POLYGON: FDC.Polygon({ReadPoints(R, 28, R.U32(24), false)}); break;
        case U_EMR_POLYGON16: FDC.Polygon({ReadPoints(R, 28, R.U32(24), true)}); break;
        case U_EMR_POLYLINE: FDC.Polyline(ReadPoints(R, 28, R.U32(24), false), false); break;
        case U_EMR_POLYLINE16: FDC.Polyline(ReadPoints(R, 28, R.U32(24), true), false); break;
        case U_EMR_POLYLINETO: FDC.Polyline(ReadPoints(R, 28, R.U32(24), false), true); break;
        case U_EMR_POLYLINETO16: FDC.Polyline(ReadPoints(R, 28, R.U32(24), true), true); break;
        case U_EMR_POLYPOLYLINE: PolyPoly(R, false, false); break;
        case U_EMR_POLYPOLYLINE16: PolyPoly(R, true, false); break;
        case U_EMR_POLYPOLYGON: PolyPoly(R, false, true); break;
        case U_EMR_POLYPOLYGON16: PolyPoly(R, true, true); break;
        case U_EMR_POLYDRAW: PolyDraw(R, false); break;
        case U_EMR_POLYDRAW16: PolyDraw(R, true); break;
        case U_EMR_SETWINDOWEXTEX: S.WinExt = QPointF(R.I32(8), R.I32(12)); break;
        case U_EMR_SETWINDOWORGEX: S.WinOrg = QPointF(R.I32(8), R.I32(12)); break;
        case U_EMR_SETVIEWPORTEXTEX: S.VpExt = QPointF(R.I32(8), R.I32(12)); break;
        case U_EMR_SETVIEWPORTORGEX: S.VpOrg = QPointF(R.I32(8), R.I32(12)); break;
        // Both extents scale the same way. An extent of (100, 200) scaled by 3/2 and 1/4 becomes
        // (150, 50). A zero denominator, or a result UsableExtent refuses, leaves the extent
        // unchanged.
        case U_EMR_SCALEVIEWPORTEXTEX:
        case U_EMR_SCALEWINDOWEXTEX: {
            const int XNum = R.I32(8), XDen = R.I32(12), YNum = R.I32(16), YDen = R.I32(20);
            if (XDen == 0 || YDen == 0)
                break;
            QPointF& Ext = Type == U_EMR_SCALEVIEWPORTEXTEX ? S.VpExt : S.WinExt;
            const QPointF Scaled(Ext.x() * XNum / XDen, Ext.y() * YNum / YDen);
            if (UsableExtent(Scaled.x()) && UsableExtent(Scaled.y()))
                Ext = Scaled;
            break;
        }
        case U_EMR_SETMAPMODE: {
            // Only modes 1 to 8 reach SetMapMode; other values keep the current mapping.
            const std::uint32_t Mode = R.U32(8);
            if (Mode >= 1 && Mode <= 8)
                FDC.SetMapMode(static_cast<int>(Mode));
            break;
        }
        case U_EMR_SETBKMODE: S.BkMode = static_cast<int>(R.U32(8)); break;
        case U_EMR_SETPOLYFILLMODE: S.PolyFillMode = static_cast<int>(R.U32(8)); break;
        case U_EMR_SETTEXTALIGN: S.TextAlign = R.U32(8); break;
        case U_EMR_SETTEXTCOLOR: S.TextColor = ColorRef(R.U32(8)); break;
        case U_EMR_SETBKCOLOR: S.BkColor = ColorRef(R.U32(8)); break;
        // Direction 2 is clockwise, and any other value counter-clockwise.
        case U_EMR_SETARCDIRECTION: S.Clockwise = R.U32(8) == 2; break;
        case U_EMR_MOVETOEX: FDC.MoveTo(QPointF(R.I32(8), R.I32(12))); break;
        case U_EMR_LINETO: FDC.LineTo(QPointF(R.I32(8), R.I32(12))); break;
        case U_EMR_EXCLUDECLIPRECT: FDC.ExcludeClipRect(ReadRect(R, 8)); break;
        case U_EMR_INTERSECTCLIPRECT: FDC.IntersectClipRect(ReadRect(R, 8)); break;
        case U_EMR_SAVEDC: FDC.SaveDC(); break;
        case U_EMR_RESTOREDC: FDC.RestoreDC(R.I32(8)); break;
        case U_EMR_SETWORLDTRANSFORM: SetWorld(ReadXform(R, 8)); break;
        case U_EMR_MODIFYWORLDTRANSFORM: {
            const QTransform X = ReadXform(R, 8);
            // The mode sits at 32, after the six floats. In Qt's row-vector order, X * World
            // applies X before the existing world transform, and mode 4 replaces it outright.
            switch (R.U32(32)) {
            case U_MWT_IDENTITY: S.World = QTransform(); break;
            case U_MWT_LEFTMULTIPLY: SetWorld(X * S.World); break;
            case U_MWT_RIGHTMULTIPLY: SetWorld(S.World * X); break;
            case 4: SetWorld(X); break;
            default: break;
            }
            break;
        }
        case U_EMR_SELECTOBJECT: Select(R.U32(8)); break;
        // Deleting empties the slot with a default object, so a later select of the handle changes
        // nothing unless a new object is stored there.
        case U_EMR_DELETEOBJECT: Store(R.U32(8), TGdiObject{}); break;
        case U_EMR_CREATEPEN: {
            TGdiObject O;
            O.Kind = TGdiObject::okPen;
            O.Pen.Style = R.U32(12);
            O.Pen.Width = R.I32(16);
            O.Pen.Color = ColorRef(R.U32(24));
            // A style whose low four bits are 5 is the null pen.
            O.Pen.Null = (O.Pen.Style & 0x0F) == 5;
            Store(R.U32(8), O);
            break;
        }
        // A width is read only for geometric pens; cosmetic pens keep width 0. A brush style of 1
        // at 36 also makes the pen null.
        case U_EMR_EXTCREATEPEN: {
            TGdiObject O;
            O.Kind = TGdiObject::okPen;
            O.Pen.Style = R.U32(28);
            const bool Geometric = (O.Pen.Style & 0x00010000) != 0;
            O.Pen.Width = Geometric ? R.U32(32) : 0;
            O.Pen.Color = ColorRef(R.U32(40));
            O.Pen.Null = (O.Pen.Style & 0x0F) == 5 || R.U32(36) == 1;
            Store(R.U32(8), O);
            break;
        }
        case U_EMR_CREATEBRUSHINDIRECT: {
            TGdiObject O;
            O.Kind = TGdiObject::okBrush;
            O.Brush = LogBrush(R.U32(12), R.U32(16), R.U32(20));
            Store(R.U32(8), O);
            break;
        }
        // Pattern brushes take gray as their colour and the pattern from the record's bitmap, with
        // the usage value at 12.
        case U_EMR_CREATEDIBPATTERNBRUSHPT:
        case U_EMR_CREATEMONOBRUSH: {
            TGdiObject O;
            O.Kind = TGdiObject::okBrush;
            O.Brush.Kind = TGdiBrush::bkPattern;
            O.Brush.Color = Qt::gray;
            O.Brush.Pattern = DecodePattern(RecordDib(R, R.U32(16), R.U32(20), R.U32(24), R.U32(28), R.U32(12)));
            Store(R.U32(8), O);
            break;
        }
        case U_EMR_EXTCREATEFONTINDIRECTW: {
            TGdiObject O;
            O.Kind = TGdiObject::okFont;
            TGdiFont& F = O.Font;
            F.Height = R.I32(12);
            F.Width = R.I32(16);
            F.Escapement = R.I32(20);
            F.Weight = R.I32(28);
            F.Italic = R.U8(32) != 0;
            F.Underline = R.U8(33) != 0;
            F.StrikeOut = R.U8(34) != 0;
            F.Charset = R.U8(35);
            F.PitchAndFamily = R.U8(39);
            // The face name has at most 32 UTF-16 units and ends at the first zero.
            for (int K = 0; K < 32; ++K) {
                const std::uint16_t C = R.U16(40 + 2 * K);
                if (C == 0)
                    break;
                F.Face += QChar(C);
            }
            Store(R.U32(8), O);
            break;
        }
        // Draws a line from the current position to the arc's start, then the arc itself. The
        // current position moves to the arc's end so that later line records continue from there.
        case U_EMR_ANGLEARC: {
            const QPointF C(R.I32(8), R.I32(12));
            const double Radius = R.U32(16), Start = R.F32(20), Sweep = R.F32(24);
            QPainterPath Path(S.Current);
            const QRectF Box(C.x() - Radius, C.y() - Radius, 2 * Radius, 2 * Radius);
            QPainterPath Arc;
            Arc.arcMoveTo(Box, Start);
            Path.lineTo(Arc.currentPosition());
            Path.arcTo(Box, Start, Sweep);
            FDC.Draw(Path, false, true);
            S.Current = Path.currentPosition();
            break;
        }
        case U_EMR_ELLIPSE: FDC.Ellipse(ReadRect(R, 8)); break;
        case U_EMR_RECTANGLE: FDC.Rectangle(ReadRect(R, 8)); break;
        case U_EMR_ROUNDRECT: FDC.RoundRect(ReadRect(R, 8), QSizeF(R.I32(24), R.I32(28))); break;
        case U_EMR_ARC:
        case U_EMR_CHORD:
        case U_EMR_PIE:
        case U_EMR_ARCTO:
            // The last argument tells FDC the kind of figure: 0 arc, 1 chord, 2 pie, 3 arc-to.
            FDC.Arc(ReadRect(R, 8), QPointF(R.I32(24), R.I32(28)), QPointF(R.I32(32), R.I32(36)),
                    Type == U_EMR_ARC ? 0 : Type == U_EMR_CHORD ? 1 : Type == U_EMR_PIE ? 2 : 3);
            break;
        case U_EMR_BEGINPATH: FDC.BeginPath(); break;
        case U_EMR_ENDPATH: FDC.EndPath(); break;
        case U_EMR_ABORTPATH: FDC.AbortPath(); break;
        case U_EMR_CLOSEFIGURE: FDC.CloseFigure(); break;
        case U_EMR_FILLPATH: FDC.FillPath(); break;
        case U_EMR_STROKEPATH: FDC.StrokePath(); break;
        case U_EMR_STROKEANDFILLPATH: FDC.StrokeAndFillPath(); break;
        case U_EMR_SELECTCLIPPATH: FDC.SelectClipPath(static_cast<int>(R.U32(8))); break;
        case U_EMR_EXTSELECTCLIPRGN: {
            const std::uint32_t Cb = R.U32(8), Mode = R.U32(12);
            // A zero-size region or mode 5 clears the clip. A region, when present, is read from
            // offset 16 and combined by Mode.
            if (Cb == 0 || Mode == 5)
                FDC.ResetClip();
            if (Cb != 0)
                Region(R, 16, nullptr, static_cast<int>(Mode));
            break;
        }
        case U_EMR_FILLRGN: {
            // The brush handle at 28 may be a stock object. A handle that holds no brush fills
            // nothing.
            const std::uint32_t Ih = R.U32(28);
            TGdiObject O = (Ih & 0x80000000u) ? StockObject(Ih) : Ih < FObjects.size() ? FObjects[Ih] : TGdiObject{};
            if (O.Kind == TGdiObject::okBrush)
                Region(R, 32, &O.Brush, 0);
            break;
        }
        case U_EMR_PAINTRGN: {
            // A copy is passed because Region swaps S.Brush while it fills.
            const TGdiBrush Brush = S.Brush;
            Region(R, 28, &Brush, 0);
            break;
        }
        case U_EMR_EXTTEXTOUTW: Text(R, true); break;
        case U_EMR_EXTTEXTOUTA: Text(R, false); break;
        case U_EMR_SMALLTEXTOUT: SmallText(R); break;
        case U_EMR_BITBLT:
        case U_EMR_STRETCHBLT:
        case U_EMR_ALPHABLEND:
        case U_EMR_TRANSPARENTBLT: {
            // The destination rectangle is at 24 to 36. Alpha-blend and transparent blits use a
            // fixed raster operation, the same one used for SETDIBITSTODEVICE below, while the
            // others read theirs at 40.
            const QRectF Dest(QPointF(R.I32(24), R.I32(28)), QSizeF(R.I32(32), R.I32(36)));
            const std::uint32_t Rop = Type == U_EMR_ALPHABLEND || Type == U_EMR_TRANSPARENTBLT ? 0x00CC0020 : R.U32(40);
            const std::uint32_t CbBmi = R.U32(88);
            // Without a bitmap the blit only paints the destination with the raster operation.
            if (CbBmi == 0) {
                FDC.PatBlt(Dest, Rop);
                break;
            }
            const TDib Image = RecordDib(R, R.U32(84), CbBmi, R.U32(92), R.U32(96), R.U32(80));
            if (!Image.Valid())
                break;
            // BITBLT copies a source of the destination's size. STRETCHBLT and ALPHABLEND read the
            // source size at 100, and TRANSPARENTBLT at 104.
            QSizeF SrcSize = Type == U_EMR_BITBLT ? Dest.size() : QSizeF(R.I32(100), R.I32(104));
            if (Type == U_EMR_TRANSPARENTBLT)
                SrcSize = QSizeF(R.I32(104), R.I32(108));
            FDC.DrawBitmap(Image, QRectF(QPointF(R.I32(44), R.I32(48)), SrcSize), Dest, Rop);
            break;
        }
        case U_EMR_STRETCHDIBITS:
        case U_EMR_SETDIBITSTODEVICE: {
            const bool Stretch = Type == U_EMR_STRETCHDIBITS;
            const TDib Image = RecordDib(R, R.U32(48), R.U32(52), R.U32(56), R.U32(60), R.U32(64));
            if (!Image.Valid())
                break;
            const double Sw = R.I32(40), Sh = R.I32(44);
            // Source rows count from the bottom of a bottom-up bitmap.
            const double Sy = Image.Height - R.I32(36) - Sh;
            const QRectF Src(R.I32(32), Sy, Sw, Sh);
            const QRectF Dest(QPointF(R.I32(24), R.I32(28)),
                              Stretch ? QSizeF(R.I32(72), R.I32(76)) : QSizeF(Sw, Sh));
            FDC.DrawBitmap(Image, Src, Dest, Stretch ? R.U32(68) : 0x00CC0020);
            break;
        }
        default: break;
        }
    }

    TBytes FData;
    TMetafileDC FDC;
    std::vector<TGdiObject> FObjects;
};

} // namespace

// Device pixels are at 72 and 76, and millimetres at 80 and 84. Where present, the micrometre
// fields at 100 and 104 give finer values, so 508000 µm becomes 508 mm, and 1920 pixels over it
// give about 3.78 dots per mm. Missing or non-positive sizes fall back to 96 dots per inch, which
// is also about 3.78.
QPointF EmfDotsPerMm(TBytes Header)
{
    const double DevX = Header.I32(72), DevY = Header.I32(76);
    double MmX = Header.I32(80), MmY = Header.I32(84);
    // The micrometre fields exist only when the description does not start where they would.
    const bool Extended = Header.U32(4) >= 108 && (Header.U32(60) == 0 || Header.U32(64) >= 108);
    if (Extended && Header.I32(100) > 0 && Header.I32(104) > 0) {
        MmX = Header.I32(100) / 1000.0;
        MmY = Header.I32(104) / 1000.0;
    }
    if (DevX <= 0 || DevY <= 0 || MmX <= 0 || MmY <= 0)
        return QPointF(96 / 25.4, 96 / 25.4);
    return QPointF(DevX / MmX, DevY / MmY);
}

// The handle count comes from the header at 56. The header record itself is played too and falls
// through the dispatch's default case.
void PlayEmf(TBytes Data, QPainter& Painter, const QTransform& DeviceToImage, TPlayBudget& Budget)
{
    TEmfPlayer Player(Data, Painter, DeviceToImage, EmfDotsPerMm(Data), Data.U16(56), Budget);
    Player.Play();
}

} // namespace MetafilePlay
