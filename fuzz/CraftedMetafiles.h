#pragma once
// Small metafiles that ask for far more work or memory than their size suggests: bitmaps that
// claim more than they carry, floods of full-picture shapes and huge glyphs, object tables that
// grow without end, frames drawn backwards. The tests load them to show that every one ends
// quickly, and the fuzzing script writes them out as seeds of the picture target.
// Plain C++ so that both can use it.

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace CraftedMetafiles {

using TBytes = std::vector<std::uint8_t>;

inline void Put16(TBytes& B, std::uint32_t V)
{
    B.push_back(static_cast<std::uint8_t>(V & 0xFF));
    B.push_back(static_cast<std::uint8_t>((V >> 8) & 0xFF));
}
inline void Put32(TBytes& B, std::uint32_t V)
{
    Put16(B, V & 0xFFFF);
    Put16(B, V >> 16);
}
inline void Set32(TBytes& B, std::size_t At, std::uint32_t V)
{
    for (int K = 0; K < 4; ++K)
        B[At + K] = static_cast<std::uint8_t>((V >> (8 * K)) & 0xFF);
}

// ---------------------------------------------------------------------------------------------
// Enhanced metafiles whose device units are pixels at 96 per inch, so that record coordinates are
// picture pixels.
class TEmf {
public:
    // A picture of Width x Height pixels: the frame in hundredths of a millimetre, as stored.
    TEmf(int Width, int Height, std::uint16_t Handles = 2)
        : TEmf(0, 0, FrameUnits(Width), FrameUnits(Height), Handles)
    {
    }
    // A frame given as it is stored: left, top, right, bottom in hundredths of a millimetre.
    TEmf(std::int32_t L, std::int32_t T, std::int32_t R, std::int32_t B, std::uint16_t Handles)
    {
        Put32(FData, 1);  // header
        Put32(FData, 88); // its size
        for (std::int32_t V : {0, 0, 0, 0}) // bounds
            Put32(FData, static_cast<std::uint32_t>(V));
        for (std::int32_t V : {L, T, R, B}) // frame
            Put32(FData, static_cast<std::uint32_t>(V));
        Put32(FData, 0x464D4520); // " EMF"
        Put32(FData, 0x10000);    // version
        Put32(FData, 0);          // bytes, set when done
        Put32(FData, 0);          // records, set when done
        Put16(FData, Handles);
        Put16(FData, 0);
        Put32(FData, 0); // description
        Put32(FData, 0);
        Put32(FData, 0); // palette entries
        Put32(FData, 960); // reference device: 960 x 960 pixels on 254 x 254 mm, 96 per inch
        Put32(FData, 960);
        Put32(FData, 254);
        Put32(FData, 254);
        FRecords = 1;
    }

    static std::int32_t FrameUnits(int Pixels) { return static_cast<std::int32_t>((Pixels * 2540LL + 48) / 96); }

    // A record of Type whose parameters (after type and size) are Params.
    TEmf& Record(std::uint32_t Type, const TBytes& Params)
    {
        Put32(FData, Type);
        Put32(FData, static_cast<std::uint32_t>(8 + Params.size()));
        FData.insert(FData.end(), Params.begin(), Params.end());
        ++FRecords;
        return *this;
    }

    // A solid brush of colour 0x00BBGGRR made as object Index and selected.
    TEmf& SolidBrush(std::uint32_t Index, std::uint32_t Color)
    {
        TBytes P;
        Put32(P, Index);
        Put32(P, 0); // solid
        Put32(P, Color);
        Put32(P, 0);
        Record(39, P); // create brush
        return Select(Index);
    }

    TEmf& Select(std::uint32_t Index)
    {
        TBytes P;
        Put32(P, Index);
        return Record(37, P);
    }

    TEmf& Polygon16(const std::vector<std::pair<int, int>>& Points)
    {
        TBytes P;
        for (int K = 0; K < 4; ++K)
            Put32(P, 0); // bounds
        Put32(P, static_cast<std::uint32_t>(Points.size()));
        for (const auto& [X, Y] : Points) {
            Put16(P, static_cast<std::uint16_t>(X));
            Put16(P, static_cast<std::uint16_t>(Y));
        }
        return Record(86, P);
    }

    // A StretchDIBits of a one-bit bitmap whose header claims DibWidth x DibHeight (a negative
    // height: stored top row first) and which carries Rows rows of pixels, all black, stretched
    // from the source rectangle (in the record's own terms: rows of a bottom-up bitmap counted from
    // its bottom) over the destination rectangle.
    struct TStretch {
        int DibWidth = 16384, DibHeight = 16384, Rows = 1;
        int SrcX = 0, SrcY = 0, SrcW = 16384, SrcH = 16384;
        int X = 0, Y = 0, DestW = 64, DestH = 64;
        std::uint32_t Rop = 0x00CC0020; // copy
    };
    TEmf& StretchDib(const TStretch& S)
    {
        const std::uint32_t Stride = ((static_cast<std::uint32_t>(S.DibWidth) + 31) / 32) * 4;
        const std::uint32_t Bits = Stride * static_cast<std::uint32_t>(S.Rows);
        TBytes P;
        for (int K = 0; K < 4; ++K)
            Put32(P, 0); // bounds
        for (int V : {S.X, S.Y, S.SrcX, S.SrcY, S.SrcW, S.SrcH})
            Put32(P, static_cast<std::uint32_t>(V));
        Put32(P, 80);      // header at
        Put32(P, 40 + 8);  // header and two colours
        Put32(P, 80 + 48); // bits at
        Put32(P, Bits);
        Put32(P, 0); // RGB colours
        Put32(P, S.Rop);
        Put32(P, static_cast<std::uint32_t>(S.DestW));
        Put32(P, static_cast<std::uint32_t>(S.DestH));
        Put32(P, 40); // BITMAPINFOHEADER
        Put32(P, static_cast<std::uint32_t>(S.DibWidth));
        Put32(P, static_cast<std::uint32_t>(S.DibHeight));
        Put16(P, 1);
        Put16(P, 1);  // one bit a pixel
        Put32(P, 0);  // not compressed
        Put32(P, Bits);
        Put32(P, 0);
        Put32(P, 0);
        Put32(P, 2);
        Put32(P, 0);
        Put32(P, 0x000000); // black
        Put32(P, 0xFFFFFF); // white
        P.resize(P.size() + Bits, 0);
        return Record(81, P);
    }

    // A font of Height pixels (character height), made as object Index and selected.
    TEmf& Font(std::uint32_t Index, int Height)
    {
        TBytes P;
        Put32(P, Index);
        Put32(P, static_cast<std::uint32_t>(-Height));
        for (int K = 0; K < 3; ++K)
            Put32(P, 0); // width, escapement, orientation
        Put32(P, 400);   // weight
        Put32(P, 0);     // italic, underline, strike-out, charset
        Put32(P, 0);     // precision, quality, pitch
        const char* Face = "DejaVu Sans";
        for (int K = 0; K < 32; ++K)
            Put16(P, K < 11 ? static_cast<std::uint8_t>(Face[K]) : 0);
        Record(82, P);
        return Select(Index);
    }

    // One text of Count characters 'M', all at one place (every advance 0).
    TEmf& PiledText(int X, int Y, std::uint32_t Count)
    {
        TBytes P;
        for (int K = 0; K < 4; ++K)
            Put32(P, 0); // bounds
        Put32(P, 1);     // graphics mode
        Put32(P, 0);     // scales
        Put32(P, 0);
        Put32(P, static_cast<std::uint32_t>(X));
        Put32(P, static_cast<std::uint32_t>(Y));
        Put32(P, Count);
        Put32(P, 76); // the string follows the fixed part
        Put32(P, 0);  // options
        for (int K = 0; K < 4; ++K)
            Put32(P, 0); // an empty rectangle
        const std::uint32_t DxAt = 76 + ((Count * 2 + 3) / 4) * 4;
        Put32(P, DxAt);
        for (std::uint32_t K = 0; K < Count; ++K)
            Put16(P, 'M');
        if (Count % 2 != 0)
            Put16(P, 0);
        for (std::uint32_t K = 0; K < Count; ++K)
            Put32(P, 0);
        return Record(84, P);
    }

    TEmf& Rectangle(int Left, int Top, int Right, int Bottom)
    {
        TBytes P;
        for (int V : {Left, Top, Right, Bottom})
            Put32(P, static_cast<std::uint32_t>(V));
        return Record(43, P);
    }

    // Scales the world transform by Factor in both directions; Mode 1 resets it to identity,
    // 2 multiplies from the left.
    TEmf& ScaleWorld(float Factor, std::uint32_t Mode = 2)
    {
        TBytes P;
        for (float V : {Factor, 0.0f, 0.0f, Factor, 0.0f, 0.0f}) {
            std::uint32_t Bits;
            std::memcpy(&Bits, &V, sizeof Bits);
            Put32(P, Bits);
        }
        Put32(P, Mode);
        return Record(36, P);
    }

    TEmf& MapMode(std::uint32_t Mode) { return Record(17, One(Mode)); }
    TEmf& WindowExtent(int X, int Y) { return Record(9, Pair(X, Y)); }
    TEmf& ViewportExtent(int X, int Y) { return Record(11, Pair(X, Y)); }
    // Multiplies the viewport extent by Num / Den in both directions.
    TEmf& ScaleViewport(std::int32_t Num, std::int32_t Den)
    {
        TBytes P;
        for (std::int32_t V : {Num, Den, Num, Den})
            Put32(P, static_cast<std::uint32_t>(V));
        return Record(31, P);
    }

    TBytes Bytes() const
    {
        TBytes B = FData;
        Put32(B, 14); // end of file
        Put32(B, 20);
        Put32(B, 0);
        Put32(B, 16);
        Put32(B, 20);
        Set32(B, 48, static_cast<std::uint32_t>(B.size()));
        Set32(B, 52, FRecords + 1);
        return B;
    }

private:
    static TBytes Pair(std::int32_t A, std::int32_t B)
    {
        TBytes P;
        Put32(P, static_cast<std::uint32_t>(A));
        Put32(P, static_cast<std::uint32_t>(B));
        return P;
    }
    static TBytes One(std::uint32_t A)
    {
        TBytes P;
        Put32(P, A);
        return P;
    }

    TBytes FData;
    std::uint32_t FRecords = 0;
};

// ---------------------------------------------------------------------------------------------
// Placeable Windows metafiles of Width x Height pixels (96 units to the inch).
class TWmf {
public:
    TWmf(int Width, int Height, std::uint16_t Objects = 1)
    {
        Put32(FData, 0x9AC6CDD7);
        Put16(FData, 0);
        Put16(FData, 0);
        Put16(FData, 0);
        Put16(FData, static_cast<std::uint16_t>(Width));
        Put16(FData, static_cast<std::uint16_t>(Height));
        Put16(FData, 96);
        Put32(FData, 0);
        std::uint16_t Sum = 0;
        for (std::size_t K = 0; K < 20; K += 2)
            Sum ^= static_cast<std::uint16_t>(FData[K] | (FData[K + 1] << 8));
        Put16(FData, Sum);
        FStart = FData.size();
        Put16(FData, 1);     // in memory
        Put16(FData, 9);     // header words
        Put16(FData, 0x300); // version
        Put32(FData, 0);     // size in words, set when done
        Put16(FData, Objects);
        Put32(FData, 0);     // largest record, set when done
        Put16(FData, 0);
        TBytes Ext;
        Put16(Ext, static_cast<std::uint16_t>(Height));
        Put16(Ext, static_cast<std::uint16_t>(Width));
        Record(0x020C, Ext); // window extent
    }

    TWmf& Record(std::uint16_t Function, const TBytes& Params)
    {
        const std::uint32_t Words = static_cast<std::uint32_t>(3 + (Params.size() + 1) / 2);
        Put32(FData, Words);
        Put16(FData, Function);
        FData.insert(FData.end(), Params.begin(), Params.end());
        if (Params.size() % 2 != 0)
            FData.push_back(0);
        if (Words > FLargest)
            FLargest = Words;
        return *this;
    }

    TWmf& SolidBrush(std::uint32_t Color)
    {
        TBytes P;
        Put16(P, 0);
        Put32(P, Color);
        Put16(P, 0);
        return Record(0x02FC, P);
    }

    TWmf& Select(std::uint16_t Index)
    {
        TBytes P;
        Put16(P, Index);
        return Record(0x012D, P);
    }

    TWmf& Delete(std::uint16_t Index)
    {
        TBytes P;
        Put16(P, Index);
        return Record(0x01F0, P);
    }

    TWmf& Rectangle(int Left, int Top, int Right, int Bottom)
    {
        TBytes P;
        for (int V : {Bottom, Right, Top, Left})
            Put16(P, static_cast<std::uint16_t>(V));
        return Record(0x041B, P);
    }

    TWmf& WindowExtent(int X, int Y)
    {
        TBytes P;
        Put16(P, static_cast<std::uint16_t>(Y));
        Put16(P, static_cast<std::uint16_t>(X));
        return Record(0x020C, P);
    }

    // Multiplies the window extent by Num / Den in both directions.
    TWmf& ScaleWindow(std::int16_t Num, std::int16_t Den)
    {
        TBytes P;
        for (std::int16_t V : {Den, Num, Den, Num})
            Put16(P, static_cast<std::uint16_t>(V));
        return Record(0x0410, P);
    }

    TBytes Bytes() const
    {
        TBytes B = FData;
        Put32(B, 3);
        Put16(B, 0); // end of file
        const std::uint32_t Words = static_cast<std::uint32_t>((B.size() - FStart) / 2);
        Set32(B, FStart + 6, Words);
        Set32(B, FStart + 12, FLargest);
        return B;
    }

private:
    TBytes FData;
    std::size_t FStart = 0;
    std::uint32_t FLargest = 3;
};

// ---------------------------------------------------------------------------------------------
// The crafted files, each with a name that says what it does.
struct TCrafted {
    std::string Name; // with its extension
    TBytes Data;
};

// A full-picture triangle in a picture of Side x Side pixels.
inline std::vector<std::pair<int, int>> FullTriangle(int Side)
{
    return {{0, 0}, {Side, 0}, {0, Side}};
}

inline TEmf Triangles(int Side, int Count)
{
    TEmf E(Side, Side);
    E.SolidBrush(1, 0x000000);
    for (int K = 0; K < Count; ++K)
        E.Polygon16(FullTriangle(Side));
    return E;
}

inline TWmf Brushes(int Side, int Count)
{
    TWmf W(Side, Side);
    for (int K = 0; K < Count; ++K)
        W.SolidBrush(0x000000);
    return W;
}

// Units driven past every finite number, a shape drawn in them, the units set right again, and
// then Count full-picture rectangles: a picture of Side x Side pixels.
inline TEmf WorldToInfinity(int Side, int Count)
{
    TEmf E(Side, Side);
    E.Select(0x80000004); // the black stock brush
    for (int K = 0; K < 12; ++K)
        E.ScaleWorld(3e38f);
    E.Rectangle(0, 0, Side, Side).ScaleWorld(1, 1);
    for (int K = 0; K < Count; ++K)
        E.Rectangle(0, 0, Side, Side);
    return E;
}

inline TEmf ViewportToInfinity(int Side, int Count)
{
    TEmf E(Side, Side);
    E.Select(0x80000004).MapMode(8).WindowExtent(Side, Side).ViewportExtent(Side, Side);
    for (int K = 0; K < 40; ++K)
        E.ScaleViewport(2147483647, 1);
    E.ScaleViewport(0, 1).Rectangle(0, 0, Side, Side).ViewportExtent(Side, Side);
    for (int K = 0; K < Count; ++K)
        E.Rectangle(0, 0, Side, Side);
    return E;
}

inline TWmf WindowToInfinity(int Side, int Count)
{
    TWmf W(Side, Side);
    W.SolidBrush(0x000000).Select(0);
    for (int K = 0; K < 80; ++K)
        W.ScaleWindow(32767, 1);
    W.ScaleWindow(0, 1).Rectangle(0, 0, Side, Side).WindowExtent(Side, Side);
    for (int K = 0; K < Count; ++K)
        W.Rectangle(0, 0, Side, Side);
    return W;
}

// Small versions of every kind, fit for seeds; the tests build their own at the sizes they need.
inline std::vector<TCrafted> Seeds()
{
    std::vector<TCrafted> Out;
    TEmf::TStretch Claims;
    Out.push_back({"dib-claims-more-rows.emf", TEmf(64, 64).StretchDib(Claims).Bytes()});
    Claims.Rop = 0x008800C6; // AND: visits every pixel of the bitmap
    Out.push_back({"dib-and-rop.emf", TEmf(64, 64).StretchDib(Claims).Bytes()});
    Out.push_back({"triangles.emf", Triangles(2000, 50).Bytes()});
    Out.push_back({"piled-glyphs.emf", TEmf(200, 200, 2).Font(1, 1000).PiledText(-100, -300, 500).Bytes()});
    Out.push_back({"brushes.wmf", Brushes(200, 500).Bytes()});
    Out.push_back({"frame-backwards.emf",
                   TEmf(TEmf::FrameUnits(100), 0, 0, TEmf::FrameUnits(50), 2).SolidBrush(1, 0).Polygon16(FullTriangle(50)).Bytes()});
    Out.push_back({"world-to-infinity.emf", WorldToInfinity(200, 50).Bytes()});
    Out.push_back({"viewport-to-infinity.emf", ViewportToInfinity(200, 50).Bytes()});
    Out.push_back({"window-to-infinity.wmf", WindowToInfinity(200, 50).Bytes()});
    return Out;
}

} // namespace CraftedMetafiles
