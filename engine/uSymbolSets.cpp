/*
 * Turns symbol-set names into one bit mask and back, listing names in the order of SymbolSetNames.
 * PlanSymbols fills cells 0 to 254 from the code page, then asks FaceHas once about every other
 * wanted character. Wanted characters already on the code page reuse their cell, and the rest
 * become new cells after 254. Utf8Text maps the chosen cells back to characters through Codes.
 */
#include "uSymbolSets.h"

#include <algorithm>
#include <map>

#include "Graphics.h"
#include "SysUtils.h"
#include "uCharMatcher.h"

namespace {

struct TRange {
    unsigned Set;
    char16_t First, Last;
};
// The Unicode sets: block elements, box drawing, braille patterns, geometric shapes.
constexpr TRange Ranges[] = {
    {ssBlocks, 0x2580, 0x259F},
    {ssBox, 0x2500, 0x257F},
    {ssBraille, 0x2800, 0x28FF},
    {ssGeometric, 0x25A0, 0x25FF},
};

// Controls, unassigned codes and the like: nothing to draw in a cell of text.
bool Printable(char16_t C)
{
    // Refuses codes below 0x20, the range 0x7F to 0x9F, U+FFFD, the soft hyphen and the no-break
    // space.
    return C >= 0x20 && !(C >= 0x7F && C <= 0x9F) && C != 0xFFFD && C != 0xAD && C != 0xA0;
}

} // namespace

const std::vector<TSymbolSetInfo>& SymbolSetNames()
{
    static const std::vector<TSymbolSetInfo> Names = {
        {"ascii", ssAscii}, {"latin", ssLatin},         {"blocks", ssBlocks}, {"box", ssBox},
        {"braille", ssBraille}, {"geometric", ssGeometric}, {"all", ssAll},
    };
    return Names;
}

bool ParseSymbolSets(const QByteArray& Text, unsigned& Sets)
{
    unsigned Found = 0;
    for (const QByteArray& Part : Text.split(',')) {
        const QByteArray Name = Part.trimmed().toLower();
        const auto& Names = SymbolSetNames();
        const auto It = std::find_if(Names.begin(), Names.end(), [&](const TSymbolSetInfo& I) { return Name == I.Name; });
        // One unknown name fails the whole list and leaves Sets as it was. An empty Text splits
        // into one empty part, so it fails here too.
        if (It == Names.end())
            return false;
        Found |= It->Set;
    }
    Sets = Found;
    return Found != 0;
}

QByteArray SymbolSetsText(unsigned Sets)
{
    QByteArray Out;
    for (const TSymbolSetInfo& I : SymbolSetNames())
        if (I.Set != ssAll && (Sets & I.Set) != 0)
            Out += (Out.isEmpty() ? "" : ",") + QByteArray(I.Name);
    return Out;
}

TSymbolPlan PlanSymbols(unsigned Sets, int Charset,
                        const std::function<std::u16string(const std::u16string&)>& FaceHas)
{
    TSymbolPlan Plan;
    for (int Code = 0; Code < 255; ++Code)
        Plan.Codes.push_back(CharsetToUnicode(Charset, static_cast<unsigned char>(Code)));
    if ((Sets & ssAscii) != 0)
        Plan.Candidates = WindowCandidates();
    if (Sets == ssAscii)
        return Plan;
    // Every other character asked for, each once, in the order of the sets.
    std::u16string Wanted;
    std::map<char16_t, int> CellOf; // the code page's characters and their cells
    // The blank belongs to every set: without it a white cell would get the lightest symbol.
    Wanted.push_back(u' ');
    CellOf.emplace(u' ', 32);
    if ((Sets & ssLatin) != 0)
        for (int Code = 32; Code <= 255; ++Code) {
            const char16_t C = CharsetToUnicode(Charset, static_cast<unsigned char>(Code));
            // The emplace fails for a character already mapped, such as the blank, so none is
            // wanted twice. Code 255 has no code-page cell and maps to -1.
            if (Printable(C) && CellOf.emplace(C, Code < 255 ? Code : -1).second)
                Wanted.push_back(C);
        }
    for (const TRange& R : Ranges)
        if ((Sets & R.Set) != 0)
            for (char32_t C = R.First; C <= R.Last; ++C)
                if (Wanted.find(static_cast<char16_t>(C)) == std::u16string::npos)
                    Wanted.push_back(static_cast<char16_t>(C));
    for (const char16_t C : FaceHas(Wanted)) {
        const auto It = CellOf.find(C);
        if (It != CellOf.end() && It->second >= 0) {
            Plan.Candidates.push_back(It->second);
            continue;
        }
        // A character without a code-page cell takes the next new cell (255 for the first) and
        // joins Extra to be drawn.
        Plan.Candidates.push_back(static_cast<int>(Plan.Codes.size()));
        Plan.Codes.push_back(C);
        Plan.Extra.push_back(C);
    }
    // The ascii candidates and the face's answer can name the same cell, so the list is sorted and
    // duplicates removed.
    std::sort(Plan.Candidates.begin(), Plan.Candidates.end());
    Plan.Candidates.erase(std::unique(Plan.Candidates.begin(), Plan.Candidates.end()), Plan.Candidates.end());
    return Plan;
}

std::string Utf8Text(const std::vector<std::uint16_t>& Cells, const std::vector<char32_t>& Codes)
{
    std::string Out;
    Out.reserve(Cells.size());
    for (const std::uint16_t Cell : Cells)
        AppendUtf8(Out, Cell < Codes.size() ? Codes[Cell] : U'\uFFFD');
    return Out;
}
