/*
 * Colours the matched text for a terminal and writes it as ANSI SGR escapes. PaintRows streams the
 * picture in colour and gathers one row of cells' pixel lines into a band of three planes. A
 * TCellColourer then averages each cell's ink and rest colours, and NearestPaletteValue maps each
 * to a value of the mode. PaintText collects those rows. The palette's CIELAB values and each
 * mode's lightness order are built once on first use and shared by every call. AnsiLine pairs each
 * UTF-8 character of a line with its cell's paint and writes escapes only where the colours
 * change.
 */
#include "uColourArt.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "Graphics.h"
#include "uCellColours.h"
#include "uConverter.h"
#include "uPictureScaler.h"

namespace {

struct TLab {
    double L, A, B;
};

// Decodes an sRGB channel of 0 to 255 into linear light, clamping first. For example, 255 gives
// 1.0, and 10 gives 10/255 ≈ 0.0392, which is below 0.04045 and so is divided by 12.92 to give ≈
// 0.00304.
double Linear(double Channel)
{
    const double C = std::clamp(Channel, 0.0, 255.0) / 255.0;
    return C <= 0.04045 ? C / 12.92 : std::pow((C + 0.055) / 1.055, 2.4);
}

// X and Z are divided by the white's X and Z, so white (255, 255, 255) gives X ≈ Y ≈ Z ≈ 1, hence
// L = 100 and A ≈ B ≈ 0. Black gives F = 4/29 for all three and so L = 0.
TLab LabOf(double R, double G, double B)
{
    const double Lr = Linear(R), Lg = Linear(G), Lb = Linear(B);
    // sRGB to XYZ, relative to the D65 white.
    const double X = (0.4124564 * Lr + 0.3575761 * Lg + 0.1804375 * Lb) / 0.95047;
    const double Y = 0.2126729 * Lr + 0.7151522 * Lg + 0.0721750 * Lb;
    const double Z = (0.0193339 * Lr + 0.1191920 * Lg + 0.9503041 * Lb) / 1.08883;
    auto F = [](double T) {
        constexpr double D = 6.0 / 29.0;
        // Takes the cube root above (6/29)³ ≈ 0.008856 and a straight line below it that meets the
        // cube root there, so the curve has no jump.
        return T > D * D * D ? std::cbrt(T) : T / (3 * D * D) + 4.0 / 29.0;
    };
    const double Fx = F(X), Fy = F(Y), Fz = F(Z);
    return {116 * Fy - 16, 500 * (Fx - Fy), 200 * (Fy - Fz)};
}

// The entries PaletteColour gives for indices 0 to 15.
constexpr std::array<TPaletteRgb, 16> Named = {{
    {0, 0, 0}, {205, 0, 0}, {0, 205, 0}, {205, 205, 0}, {0, 0, 238}, {205, 0, 205}, {0, 205, 205}, {229, 229, 229},
    {127, 127, 127}, {255, 0, 0}, {0, 255, 0}, {255, 255, 0}, {92, 92, 255}, {255, 0, 255}, {0, 255, 255}, {255, 255, 255},
}};

// Built on the first call only. It is indexed by palette value 0 to 255, and both searches and
// ByLightness read it.
const std::array<TLab, 256>& PaletteLab()
{
    static const std::array<TLab, 256> Table = [] {
        std::array<TLab, 256> T{};
        for (int I = 0; I < 256; ++I) {
            const TPaletteRgb C = PaletteColour(I);
            T[static_cast<size_t>(I)] = LabOf(C.R, C.G, C.B);
        }
        return T;
    }();
    return Table;
}

// This is the squared distance, which orders colours the same way as the distance does. Lightness
// gaps compared with it must therefore be squared too.
double Distance(const TLab& P, const TLab& Q)
{
    return (P.L - Q.L) * (P.L - Q.L) + (P.A - Q.A) * (P.A - Q.A) + (P.B - Q.B) * (P.B - Q.B);
}

// A mode's palette entries by lightness, for a search that starts at a colour's own.
struct TByLightness {
    std::vector<double> L;
    std::vector<int> Index;
};

// Make sorts the indices First to End-1 by lightness. The sort is stable, so entries of equal L
// keep the lower index first. L and Index are parallel vectors. Sixteen holds 0 to 15, and any
// mode other than cm16 gets Cube, which holds 16 to 255.
const TByLightness& ByLightness(TColourMode Mode)
{
    auto Make = [](int First, int End) {
        std::vector<int> Order;
        for (int I = First; I < End; ++I)
            Order.push_back(I);
        const auto& Lab = PaletteLab();
        std::stable_sort(Order.begin(), Order.end(),
                         [&](int X, int Y) { return Lab[static_cast<size_t>(X)].L < Lab[static_cast<size_t>(Y)].L; });
        TByLightness T;
        T.Index = Order;
        for (int I : Order)
            T.L.push_back(Lab[static_cast<size_t>(I)].L);
        return T;
    };
    static const TByLightness Sixteen = Make(0, 16), Cube = Make(16, 256);
    return Mode == TColourMode::cm16 ? Sixteen : Cube;
}

// Rounds to the nearest integer, then clamps: 255.6 gives 255 and -0.4 gives 0.
int Channel(float Value)
{
    return std::clamp(static_cast<int>(std::lround(Value)), 0, 255);
}

// Adds one SGR parameter group, preceded by ';' when the string already holds one. In cm16, values
// 0 to 7 give 30 to 37 and 8 to 15 give 90 to 97, plus 10 for a background, so value 9 as a
// background gives 101. In cmFull, 0xRRGGBB is written as three decimal channels.
void AppendColour(std::string& Sgr, TColourMode Mode, int Value, bool Back)
{
    if (!Sgr.empty())
        Sgr += ';';
    switch (Mode) {
    case TColourMode::cm16:
        Sgr += std::to_string((Value < 8 ? 30 + Value : 90 + Value - 8) + (Back ? 10 : 0));
        break;
    case TColourMode::cm256:
        Sgr += (Back ? "48;5;" : "38;5;") + std::to_string(Value);
        break;
    case TColourMode::cmFull:
        Sgr += (Back ? "48;2;" : "38;2;") + std::to_string((Value >> 16) & 0xFF) + ';' + std::to_string((Value >> 8) & 0xFF)
               + ';' + std::to_string(Value & 0xFF);
        break;
    case TColourMode::cmNone:
        break;
    }
}

} // namespace

TPaletteRgb PaletteColour(int Index)
{
    if (Index < 16)
        return Named[static_cast<size_t>(std::max(0, Index))];
    if (Index < 232) {
        auto Level = [](int L) { return static_cast<std::uint8_t>(L == 0 ? 0 : 55 + 40 * L); };
        const int I = Index - 16;
        return {Level(I / 36), Level(I / 6 % 6), Level(I % 6)};
    }
    const auto Grey = static_cast<std::uint8_t>(8 + 10 * (std::min(Index, 255) - 232));
    return {Grey, Grey, Grey};
}

TPaletteRgb ShownColour(TColourMode Mode, int Value)
{
    if (Mode == TColourMode::cmFull)
        return {static_cast<std::uint8_t>((Value >> 16) & 0xFF), static_cast<std::uint8_t>((Value >> 8) & 0xFF),
                static_cast<std::uint8_t>(Value & 0xFF)};
    return PaletteColour(Value);
}

int NearestPaletteValue(TColourMode Mode, float R, float G, float B)
{
    // Packs the rounded channels, so (255, 128, 0) gives 0xFF8000.
    if (Mode == TColourMode::cmFull)
        return Channel(R) << 16 | Channel(G) << 8 | Channel(B);
    // Outwards from the colour's lightness: a colour whose lightness alone is farther than the
    // best found cannot be nearer, so a few dozen of the 240 are compared.
    const TByLightness& Order = ByLightness(Mode);
    const std::array<TLab, 256>& Lab = PaletteLab();
    const TLab Want = LabOf(R, G, B);
    const size_t Count = Order.L.size();
    // Up is the first entry whose lightness is at least the wanted one, and Down walks the entries
    // below it. Each step takes the side nearer in lightness, preferring Up on a tie. An exhausted
    // side has a gap of 1e300, whose square is infinite, so that side is never taken. The first
    // step always compares one entry, since BestDistance starts at 1e300.
    size_t Up = static_cast<size_t>(std::lower_bound(Order.L.begin(), Order.L.end(), Want.L) - Order.L.begin());
    size_t Down = Up; // the next below is Down - 1
    int Best = -1;
    double BestDistance = 1e300;
    for (;;) {
        const double UpGap = Up < Count ? Order.L[Up] - Want.L : 1e300;
        const double DownGap = Down > 0 ? Want.L - Order.L[Down - 1] : 1e300;
        // Equal distances go to the lowest index, as a scan in order gives; so a gap equal to the
        // best is still looked at.
        const bool TakeUp = UpGap * UpGap <= BestDistance && UpGap <= DownGap;
        // The squared lightness gap is part of the distance, so an entry whose gap alone exceeds
        // the best cannot win. Entries farther out on that side have larger gaps because the order
        // is sorted.
        if (!TakeUp && !(DownGap * DownGap <= BestDistance))
            break;
        const int I = TakeUp ? Order.Index[Up++] : Order.Index[--Down];
        const double D = Distance(Lab[static_cast<size_t>(I)], Want);
        // On equal distances the lower index wins, matching the scan's strict < from low index to
        // high.
        if (D < BestDistance || (D == BestDistance && I < Best)) {
            BestDistance = D;
            Best = I;
        }
    }
    return Best;
}

// Compares every entry of the mode's range in index order, keeping the first of equal distances.
// Full colour needs no search and is handed on.
int NearestPaletteValueByScan(TColourMode Mode, float R, float G, float B)
{
    if (Mode == TColourMode::cmFull)
        return NearestPaletteValue(Mode, R, G, B);
    const TLab Want = LabOf(R, G, B);
    const int First = Mode == TColourMode::cm16 ? 0 : 16;
    const int End = Mode == TColourMode::cm16 ? 16 : 256;
    int Best = First;
    double BestDistance = 1e300;
    for (int I = First; I < End; ++I) {
        const double D = Distance(PaletteLab()[static_cast<size_t>(I)], Want);
        if (D < BestDistance) {
            BestDistance = D;
            Best = I;
        }
    }
    return Best;
}

// A new character starts at each byte not of the form 10xxxxxx, and the continuation bytes after
// it join it. The views point into Line, so they last only as long as Line is alive and unchanged.
std::vector<std::string_view> LineCharacters(const std::string& Line)
{
    std::vector<std::string_view> Out;
    size_t I = 0;
    while (I < Line.size()) {
        size_t End = I + 1;
        while (End < Line.size() && (static_cast<unsigned char>(Line[End]) & 0xC0) == 0x80)
            ++End;
        Out.emplace_back(Line.data() + I, End - I);
        I = End;
    }
    return Out;
}

// Rows is sized to Cells first, so a row the sink never reaches stays empty.
TTextPaint PaintText(const TConverter& Converter, const TGraphic& Graphic, const std::vector<TCellRow>& Cells,
                     TColourMode Mode, bool Background)
{
    TTextPaint Paint;
    Paint.Mode = Mode;
    Paint.Rows.resize(Cells.size());
    PaintRows(Converter, Graphic, Cells, Mode, Background,
              [&](size_t Row, const std::vector<TCellPaint>& Painted) { Paint.Rows[Row] = Painted; });
    return Paint;
}

void PaintRows(const TConverter& Converter, const TGraphic& Graphic, const std::vector<TCellRow>& Cells,
               TColourMode Mode, bool Background, const TPaintRowSink& Row)
{
    const TCellSize Cell = Converter.Cell();
    // Nothing is painted, and Row is never called, for cmNone, no cells or an empty cell.
    if (Mode == TColourMode::cmNone || Cells.empty() || Cell.Width <= 0 || Cell.Height <= 0)
        return;
    int Width = 0, Height = 0;
    bool Reduced = false;
    Converter.DrawnSize(Graphic, Width, Height, Reduced);
    // One row of cells of the picture in colour at a time, a plane a channel.
    const size_t Plane = static_cast<size_t>(Width) * static_cast<size_t>(Cell.Height);
    // Planes are red, then green, then blue, each Plane floats long. They start at 255, which is
    // white.
    std::vector<float> Band(Plane * 3, 255.0f);
    std::vector<TCellColour> Colours;
    std::vector<TCellPaint> Out;
    TCellColourer Colourer(Converter.Strip(), Cell.Width, Cell.Height);
    StreamPictureColour(Graphic, Width, Height, Reduced, [&](const float* Red, const float* Green, const float* Blue, int Y) {
        // Pixel rows below the last row of cells are dropped.
        const size_t Line = static_cast<size_t>(Y / Cell.Height);
        if (Line >= Cells.size())
            return;
        const size_t At = static_cast<size_t>(Y % Cell.Height) * static_cast<size_t>(Width);
        std::copy(Red, Red + Width, Band.begin() + static_cast<std::ptrdiff_t>(At));
        std::copy(Green, Green + Width, Band.begin() + static_cast<std::ptrdiff_t>(Plane + At));
        std::copy(Blue, Blue + Width, Band.begin() + static_cast<std::ptrdiff_t>(2 * Plane + At));
        if (Y % Cell.Height != Cell.Height - 1)
            return;
        const std::vector<int> Glyphs(Cells[Line].begin(), Cells[Line].end());
        Colours.resize(Glyphs.size());
        Colourer.ColourRow(Band.data(), Band.data() + Plane, Band.data() + 2 * Plane, Width, Glyphs.data(),
                           static_cast<int>(Glyphs.size()), Colours.data());
        Out.assign(Glyphs.size(), TCellPaint());
        for (size_t C = 0; C < Glyphs.size(); ++C) {
            const TCellColour& From = Colours[C];
            if (From.HasInk)
                Out[C].Fore = NearestPaletteValue(Mode, From.Ink[0], From.Ink[1], From.Ink[2]);
            // With backgrounds every cell sets its own: a glyph that inks its whole cell takes its
            // ink's colour there, rather than letting the cell to its left show through gaps.
            if (Background && From.HasRest)
                Out[C].Back = NearestPaletteValue(Mode, From.Rest[0], From.Rest[1], From.Rest[2]);
            else if (Background && From.HasInk)
                Out[C].Back = Out[C].Fore;
        }
        // Out is reused for the next row, so the sink's reference holds only during this call.
        Row(Line, Out);
    });
}

// Current starts at -1 for both, so the first painted character always writes its escape. A value
// of -1 changes nothing, so an unpainted character keeps the colours in force. Characters past the
// end of Paint are unpainted.
std::string AnsiLine(const std::string& Line, const std::vector<TCellPaint>& Paint, TColourMode Mode)
{
    if (Mode == TColourMode::cmNone)
        return Line;
    std::string Out;
    Out.reserve(Line.size() * 4);
    TCellPaint Current;
    bool Set = false;
    const std::vector<std::string_view> Characters = LineCharacters(Line);
    for (size_t I = 0; I < Characters.size(); ++I) {
        const TCellPaint Want = I < Paint.size() ? Paint[I] : TCellPaint();
        std::string Sgr;
        if (Want.Fore >= 0 && Want.Fore != Current.Fore) {
            AppendColour(Sgr, Mode, Want.Fore, false);
            Current.Fore = Want.Fore;
        }
        if (Want.Back >= 0 && Want.Back != Current.Back) {
            AppendColour(Sgr, Mode, Want.Back, true);
            Current.Back = Want.Back;
        }
        if (!Sgr.empty()) {
            // For example, a foreground of 196 and a background of 16 in cm256 give
            // ESC[38;5;196;48;5;16m.
            Out += "\x1b[" + Sgr + 'm';
            Set = true;
        }
        Out += Characters[I];
    }
    if (Set)
        Out += "\x1b[0m";
    return Out;
}
