#include "Metafile.h"

#include <QImage>
#include <QPainter>

#include <uemf.h>
#include <uemf_safe.h>
#include <uwmf.h>

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include "Consts.h"
#include "MetafileDC.h"

using MetafilePlay::TBytes;

namespace {

constexpr std::uint32_t PlaceableKey = 0x9AC6CDD7;

[[noreturn]] void Invalid() { throw EInvalidGraphic(Consts::SInvalidMetafile); }

TBytes BytesOf(const QByteArray& Data)
{
    return {reinterpret_cast<const std::uint8_t*>(Data.constData()), static_cast<std::size_t>(Data.size())};
}

// Whether an EMF+ comment holds a well-formed run of EMF+ records.
bool EmfPlusSound(TBytes Data)
{
    std::size_t At = 4; // after the "EMF+" identifier
    while (At < Data.Size) {
        if (!Data.Has(At, 12))
            return false;
        const std::uint16_t Type = Data.U16(At);
        const std::uint32_t Size = Data.U32(At + 4), DataSize = Data.U32(At + 8);
        if (Type < 0x4001 || Type > 0x403A || Size < 12 || !Data.Has(At, Size)
            || DataSize > Size - 12)
            return false;
        At += Size;
    }
    return true;
}

// What the library's own checks leave out: texts inside the header, object indexes inside the
// handle table, restores of saved states that exist, EMF+ records inside their comment.
bool EmfRecordSound(TBytes R, std::uint32_t Type, std::uint32_t Handles, long long& SaveDepth)
{
    auto Creatable = [&](std::uint32_t Index) { return Index >= 1 && Index < Handles; };
    auto Usable = [&](std::uint32_t Index) {
        return (Index & 0x80000000u) ? (Index & 0x7FFFFFFFu) <= 19 : Creatable(Index);
    };
    switch (Type) {
    case U_EMR_HEADER: {
        const std::uint32_t Chars = R.U32(60), At = R.U32(64);
        if (Chars != 0 && (At < 88 || !R.Has(At, static_cast<std::size_t>(Chars) * 2)))
            return false;
        // The pixel format fields exist only when the description does not start where they would.
        if (R.Size < 100 || (Chars != 0 && At < 100))
            return true;
        const std::uint32_t PfdSize = R.U32(88), PfdAt = R.U32(92);
        return PfdSize == 0 || (PfdAt >= 88 && R.Has(PfdAt, PfdSize));
    }
    case U_EMR_CREATEPEN:
    case U_EMR_CREATEBRUSHINDIRECT:
    case U_EMR_EXTCREATEFONTINDIRECTW:
    case U_EMR_EXTCREATEPEN:
    case U_EMR_CREATEDIBPATTERNBRUSHPT:
    case U_EMR_CREATEMONOBRUSH:
    case U_EMR_CREATEPALETTE:
        return Creatable(R.U32(8));
    case U_EMR_SELECTOBJECT:
    case U_EMR_DELETEOBJECT:
        return Usable(R.U32(8));
    case U_EMR_SAVEDC:
        ++SaveDepth;
        return true;
    case U_EMR_RESTOREDC: {
        const long long Relative = R.I32(8);
        if (Relative >= 0 || -Relative > SaveDepth)
            return false;
        SaveDepth += Relative;
        return true;
    }
    case U_EMR_EXTTEXTOUTA:
    case U_EMR_EXTTEXTOUTW: {
        // Checked here rather than by the library, which refuses texts without spacing (offDx 0).
        const std::uint32_t Chars = R.U32(44), At = R.U32(48), Options = R.U32(52);
        const std::size_t Fixed = (Options & U_ETO_NO_RECT) ? 60 : 76;
        if (R.Size < Fixed || Chars > R.Size)
            return false;
        const std::uint32_t Dx = R.U32(Fixed - 4);
        const std::size_t DxBytes = static_cast<std::size_t>(Chars) * ((Options & U_ETO_PDY) ? 8 : 4);
        return Chars == 0
            || (At >= Fixed && R.Has(At, static_cast<std::size_t>(Chars) * (Type == U_EMR_EXTTEXTOUTW ? 2 : 1))
                && (Dx == 0 || (Dx >= Fixed && R.Has(Dx, DxBytes))));
    }
    case U_EMR_SMALLTEXTOUT: {
        const std::uint32_t Chars = R.U32(16), Options = R.U32(20);
        const std::size_t Fixed = (Options & U_ETO_NO_RECT) ? 36 : 52;
        return Chars <= R.Size
            && R.Has(Fixed, static_cast<std::size_t>(Chars) * ((Options & U_ETO_SMALL_CHARS) ? 1 : 2));
    }
    case U_EMR_COMMENT: {
        const std::uint32_t Bytes = R.U32(8);
        if (!R.Has(12, Bytes))
            return false;
        if (Bytes >= 4 && R.U32(12) == 0x2B464D45) // "EMF+"
            return EmfPlusSound(R.Sub(12, Bytes));
        return true;
    }
    default: return true;
    }
}

// Whether libUEMF has a check of its own for a record type. For the others it writes a warning to
// standard error instead; none of them is played, so the size check above is all they need.
bool LibraryChecks(std::uint32_t Type)
{
    static constexpr std::uint32_t Unchecked[] = {69, 96, 97, 102, 103, 105, 106, 107, 109, 110, 111, 112, 113, 117, 119, 120, 121};
    return Type >= U_EMR_MIN && Type <= U_EMR_MAX && std::find(std::begin(Unchecked), std::end(Unchecked), Type) == std::end(Unchecked);
}

// The largest image painted at once; taller pictures are played band by band.
constexpr long long BandBytes = 64LL << 20;

// The work one picture may take, in pixels painted (see TPlayBudget): a fixed share that any
// picture may spend, about a second of painting, and some more for every pixel of a large one,
// which is played band by band.
constexpr double BaseBudget = 3.0e9;
constexpr double BudgetPerPixel = 8;

} // namespace

void TMetafile::LoadFromBytes(const QByteArray& Data)
{
    FData = Data;
    FWidth = FHeight = 0;
    const TBytes B = BytesOf(FData);
    FEnhanced = B.Has(0, 44) && B.U32(0) == U_EMR_HEADER && B.U32(40) == U_ENHMETA_SIGNATURE;
    try {
        if (FEnhanced)
            LoadEnhanced();
        else
            LoadWindows();
    } catch (...) {
        FData.clear();
        FWidth = FHeight = 0;
        throw;
    }
}

void TMetafile::LoadEnhanced()
{
    const TBytes B = BytesOf(FData);
    const std::uint32_t HeaderSize = B.U32(4);
    if (HeaderSize < 88 || HeaderSize % 4 != 0 || !B.Has(0, HeaderSize))
        Invalid();
    // Every record takes at least 8 bytes; a header that claims more records than that is lying.
    if (B.U32(52) > B.Size / 8)
        Invalid();

    const char* Start = FData.constData();
    const std::uint32_t Handles = B.U16(56);
    long long SaveDepth = 0;
    std::size_t Offset = 0;
    bool Ended = false;
    while (Offset < B.Size) {
        const char* Record = Start + Offset;
        if (!B.Has(Offset, 8))
            Invalid();
        const std::uint32_t Type = B.U32(Offset), Size = B.U32(Offset + 4);
        if (Size < 8 || Size % 4 != 0 || !B.Has(Offset, Size))
            Invalid();
        if ((Offset == 0) != (Type == U_EMR_HEADER))
            Invalid();
        const bool OwnCheck = Type == U_EMR_EXTTEXTOUTA || Type == U_EMR_EXTTEXTOUTW || Type == U_EMR_SMALLTEXTOUT
            || !LibraryChecks(Type);
        if ((!OwnCheck && !U_emf_record_safe(Record)) || !EmfRecordSound(B.Sub(Offset, Size), Type, Handles, SaveDepth))
            Invalid();
        Offset += Size;
        if (Type == U_EMR_EOF) {
            Ended = true;
            break;
        }
    }
    if (!Ended)
        Invalid();

    // The frame is in hundredths of a millimetre; the picture shows it at the screen's resolution.
    // A frame stored with its corners swapped is the same frame.
    long long L = B.I32(24), T = B.I32(28), R = B.I32(32), Bt = B.I32(36);
    if (R < L)
        std::swap(L, R);
    if (Bt < T)
        std::swap(T, Bt);
    const int Ppi = ScreenPixelsPerInch();
    const long long W = ((R - L) * Ppi * 2 + 2540) / 5080;
    const long long H = ((Bt - T) * Ppi * 2 + 2540) / 5080;
    // A frame without width or height leaves nothing to show.
    if (W == 0 || H == 0)
        Invalid();
    CheckPictureSize(W, H);
    const QPointF Dpmm = MetafilePlay::EmfDotsPerMm(B);
    FFrame = QRectF(L / 100.0 * Dpmm.x(), T / 100.0 * Dpmm.y(), (R - L) / 100.0 * Dpmm.x(),
                    (Bt - T) / 100.0 * Dpmm.y());
    FWidth = static_cast<int>(W);
    FHeight = static_cast<int>(H);
}

void TMetafile::LoadWindows()
{
    const TBytes B = BytesOf(FData);
    const bool Placeable = B.U32(0) == PlaceableKey;
    FWmfStart = Placeable ? 22 : 0;
    const TBytes Body = B.Sub(FWmfStart, B.Size >= static_cast<std::size_t>(FWmfStart) ? B.Size - FWmfStart : 0);
    const std::uint16_t Type = Body.U16(0), HeaderWords = Body.U16(2), Version = Body.U16(4);
    if (!Body.Has(0, 18) || (Type != 1 && Type != 2) || HeaderWords != 9
        || (Version != 0x0100 && Version != 0x0300))
        Invalid();

    const char* Start = reinterpret_cast<const char*>(Body.Data);
    const char* Limit = Start + Body.Size;
    std::size_t Offset = 18;
    bool Ended = false;
    bool HaveExtent = false;
    QPointF Extent;
    while (Offset < Body.Size) {
        if (!Body.Has(Offset, 6))
            Invalid();
        const std::size_t Size = static_cast<std::size_t>(Body.U32(Offset)) * 2;
        if (Size < 6 || !Body.Has(Offset, Size) || U_WMRRECSAFE_get(Start + Offset, Limit) == 0)
            Invalid();
        const std::uint16_t Function = Body.U16(Offset + 4);
        if ((Function & 0xFF) == U_WMR_EOF) {
            Ended = true;
            break;
        }
        if ((Function & 0xFF) == U_WMR_SETWINDOWEXT && !HaveExtent && Size >= 10) {
            HaveExtent = true;
            Extent = QPointF(Body.I16(Offset + 8), Body.I16(Offset + 6));
        }
        Offset += Size;
    }
    if (!Ended)
        Invalid();

    const int Ppi = ScreenPixelsPerInch();
    long long W, H;
    if (Placeable) {
        long long L = B.I16(6), T = B.I16(8), R = B.I16(10), Bt = B.I16(12);
        const long long Inch = B.U16(14);
        if (Inch == 0)
            Invalid();
        // A bounding box stored with its corners swapped is the same box.
        if (R < L)
            std::swap(L, R);
        if (Bt < T)
            std::swap(T, Bt);
        W = ((R - L) * Ppi * 2 + Inch) / (2 * Inch);
        H = ((Bt - T) * Ppi * 2 + Inch) / (2 * Inch);
        // A box without width or height leaves nothing to show.
        if (W == 0 || H == 0)
            Invalid();
        FWindow = QRectF(L, T, R - L, Bt - T);
    } else {
        // Without a placeable header only the window's extent says how big the picture is.
        if (!HaveExtent || Extent.x() == 0 || Extent.y() == 0)
            Invalid();
        W = std::llabs(static_cast<long long>(Extent.x()));
        H = std::llabs(static_cast<long long>(Extent.y()));
        FWindow = QRectF(0, 0, Extent.x(), Extent.y());
    }
    CheckPictureSize(W, H);
    FWidth = static_cast<int>(W);
    FHeight = static_cast<int>(H);
}

void TMetafile::Draw(TPictureCanvas& Canvas) const
{
    if (Empty() || FData.isEmpty())
        return;
    const long long RowBytes = static_cast<long long>(FWidth) * 4;
    const int Band = static_cast<int>(std::clamp<long long>(BandBytes / RowBytes, 1, FHeight));
    const TBytes B = BytesOf(FData);
    MetafilePlay::TPlayBudget Budget(BaseBudget + BudgetPerPixel * FWidth * FHeight);
    int Drawn = 0;
    try {
    for (int Top = 0; Top < FHeight && Top < Canvas.Height(); Top += Band) {
        QImage Image(FWidth, std::min(Band, FHeight - Top), QImage::Format_ARGB32);
        if (Image.isNull())
            throw EOutOfResources(Consts::SOutOfMemory);
        Image.fill(Qt::transparent);
        {
            QPainter Painter(&Image);
            if (FEnhanced) {
                const double Sx = FFrame.width() != 0 ? FWidth / FFrame.width() : 1;
                const double Sy = FFrame.height() != 0 ? FHeight / FFrame.height() : 1;
                const QTransform DeviceToImage(Sx, 0, 0, Sy, -FFrame.left() * Sx, -FFrame.top() * Sy - Top);
                MetafilePlay::PlayEmf(B, Painter, DeviceToImage, Budget);
            } else {
                MetafilePlay::PlayWmf(B.Sub(FWmfStart, B.Size - FWmfStart), Painter,
                                      QRectF(0, -Top, FWidth, FHeight), FWindow, Budget);
            }
        }
        DrawImage(Canvas, Image, 0, Top);
        Drawn = Top + Image.height();
    }
    } catch (const Exception&) {
        // Leave no half picture behind: the canvas was white before the picture was drawn.
        std::vector<std::uint8_t> White(static_cast<std::size_t>(FWidth), 255);
        for (int Y = 0; Y < Drawn && Y < Canvas.Height(); ++Y)
            Canvas.DrawRow(0, Y, White.data(), FWidth, TPixelFormat::pfGray8);
        throw;
    }
}
