#pragma once
// The translation itself: for every cell of the picture, the candidate character whose glyph cell
// in the strip differs from it in the fewest pixels (the lowest code among equals). Free of Qt.
//
// The matching works on strip cells: a strip holds glyph cells side by side and a list of
// candidates names the cells to choose from. The window's text is the case of the 8-bit strip,
// where a cell's index is its code and the candidates are the codes below.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TMonoRaster;

// Receives each finished line (without a line break), top row of cells first.
using TLineSink = std::function<void(const std::string& Line)>;

// The 89 candidate codes: 32 to 122 without the double quote and the apostrophe.
inline constexpr bool IsCandidateCode(int Code)
{
    return Code >= 32 && Code <= 122 && Code != 34 && Code != 39;
}

// The window's candidates as strip cells, in ascending order.
const std::vector<int>& WindowCandidates();

// One row of matched cells: the strip cell chosen for each, left to right.
using TCellRow = std::vector<std::uint16_t>;
using TCellSink = std::function<void(const TCellRow& Row)>;
// Strip cells a candidate list may name: a cell's index fits a TCellRow entry.
inline constexpr int MaxStripCells = 65535;

enum class TMatchKernel { mkAuto, mkPortable, mkPopcnt, mkAVX2, mkAVX512 };

// The exact, fast path: cells and glyphs compared as packed bits. Raises an error when no cell can
// be formed (a cell height of 0, or a cell width of 0 with at least one row of cells).
// Kernel mkAuto picks the best instruction set of this CPU.
void TranslatePicture(const TMonoRaster& Picture, const TMonoRaster& Strip, int CellWidth,
                      int CellHeight, const TLineSink& AppendLine,
                      TMatchKernel Kernel = TMatchKernel::mkAuto);

// The plain pixel-by-pixel loop, kept as the reference that the fast path must equal.
void TranslatePictureReference(const TMonoRaster& Picture, const TMonoRaster& Strip, int CellWidth,
                               int CellHeight, const TLineSink& AppendLine);

// The kernel that mkAuto resolves to on this CPU, and whether a kernel can run here.
TMatchKernel BestMatchKernel();
bool MatchKernelSupported(TMatchKernel Kernel);
const char* MatchKernelName(TMatchKernel Kernel);

// Asked between rows of cells; returning false stops the translation early (for a window that
// stays responsive and can be cancelled). Lines already delivered stay delivered.
using TMatchProgress = std::function<bool(int RowsDone, int RowsTotal)>;
void TranslatePicture(const TMonoRaster& Picture, const TMonoRaster& Strip, int CellWidth,
                      int CellHeight, const TLineSink& AppendLine, const TMatchProgress& Progress,
                      TMatchKernel Kernel = TMatchKernel::mkAuto);

// Any candidate list: Candidates are strip cells in ascending order (the first among equals
// wins, so the lowest cell); each row of cells goes to AppendRow as the cells chosen. The fast
// path and the plain reference loop.
void MatchCells(const TMonoRaster& Picture, const TMonoRaster& Strip, int CellWidth, int CellHeight,
                const std::vector<int>& Candidates, const TCellSink& AppendRow,
                const TMatchProgress& Progress = {}, TMatchKernel Kernel = TMatchKernel::mkAuto);
void MatchCellsReference(const TMonoRaster& Picture, const TMonoRaster& Strip, int CellWidth,
                         int CellHeight, const std::vector<int>& Candidates, const TCellSink& AppendRow);
