#pragma once
// The characters the converter may choose from: the window's candidates (ascii), the rest of the
// font's code page, and sets of Unicode symbols. Which of them a face really has is for the font
// side to say; this unit plans the strip from that answer. Free of Qt's GUI.

#include <QByteArray>

#include <functional>
#include <string>
#include <vector>

enum TSymbolSet : unsigned {
    ssAscii = 1,
    ssLatin = 2,
    ssBlocks = 4,
    ssBox = 8,
    ssBraille = 16,
    ssGeometric = 32,
    ssAll = 63,
};

struct TSymbolSetInfo {
    const char* Name;
    unsigned Set;
};
// Every set by name, "all" last.
const std::vector<TSymbolSetInfo>& SymbolSetNames();

// "ascii,blocks" and the like; false for an empty list or an unknown name.
bool ParseSymbolSets(const QByteArray& Text, unsigned& Sets);
// The sets' names in a fixed order, joined by commas.
QByteArray SymbolSetsText(unsigned Sets);

// What the strip holds for the sets: the 255 cells of the code page's codes, then Extra (one cell
// each); Codes gives the character of every cell, Candidates the cells matched against, ascending.
struct TSymbolPlan {
    std::u16string Extra;
    std::vector<char32_t> Codes;
    std::vector<int> Candidates;
};

// FaceHas returns, of the characters given, those the face has glyphs of. The ascii set is the
// window's candidates as they are; every other character is used only where the face has it.
// Every set has the blank (the space), which is no symbol but the paper between them.
TSymbolPlan PlanSymbols(unsigned Sets, int Charset,
                        const std::function<std::u16string(const std::u16string&)>& FaceHas);

// The cells' characters as UTF-8.
std::string Utf8Text(const std::vector<std::uint16_t>& Cells, const std::vector<char32_t>& Codes);
