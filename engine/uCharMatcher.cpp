#include "uCharMatcher.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
// GCC 12's AVX-512 headers trip their own uninitialised-value warning in the min intrinsics.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
#define SCRIBLON_X86 1
#endif

#include "Consts.h"
#include "SysUtils.h"
#include "uMonoRaster.h"

namespace {

constexpr int kWindowCandidateCount = 89;
// Candidates are compared eight at a time; a block's lanes past the last candidate never win.
constexpr int kBlock = 8;

// The checks and row tables shared by both implementations. Returns false when there is nothing
// to translate.
struct TRunShape {
    int Rows = 0;    // R
    int Columns = 0; // C
    std::vector<const std::uint8_t*> StripRows;
};

bool PrepareRun(const TMonoRaster& Picture, const TMonoRaster& Strip, int CellWidth,
                int CellHeight, TRunShape& Shape)
{
    if (CellHeight <= 0 || CellWidth < 0)
        throw Exception(Format(Consts::SEmptyCharacterCell, CellWidth, CellHeight));
    Shape.StripRows.resize(static_cast<size_t>(CellHeight));
    for (int Y = 0; Y < CellHeight; ++Y)
        Shape.StripRows[static_cast<size_t>(Y)] = Strip.ScanLine(Y);
    Shape.Rows = Picture.Height() / CellHeight;
    if (Shape.Rows == 0)
        return false;
    if (CellWidth == 0)
        throw Exception(Format(Consts::SEmptyCharacterCell, CellWidth, CellHeight));
    Shape.Columns = Picture.Width() / CellWidth;
    return true;
}

// A row is read only within its own bytes; beyond them pixels read as black, as zero bytes.
inline bool PixelAt(const std::uint8_t* Row, int Stride, long long X)
{
    const long long Byte = X >> 3;
    if (Byte >= Stride)
        return false;
    return (Row[Byte] & (0x80 >> (X & 7))) != 0;
}

// ---------------------------------------------------------------------------------------------
// Packed bits. A cell of w x h pixels becomes w*h bits, row after row, in 64-bit words; glyphs and
// cells are packed the same way, so the mismatch count is the popcount of their XOR.

inline std::uint64_t LoadBigEndian64(const std::uint8_t* Row, int Stride, long long Byte)
{
    std::uint8_t Buffer[8] = {};
    if (Byte + 8 <= Stride) {
        std::memcpy(Buffer, Row + Byte, 8);
    } else if (Byte < Stride) {
        std::memcpy(Buffer, Row + Byte, static_cast<size_t>(Stride - Byte));
    }
    std::uint64_t Value;
    std::memcpy(&Value, Buffer, 8);
    if constexpr (std::endian::native == std::endian::little)
        Value = __builtin_bswap64(Value);
    return Value;
}

// Count (1..57) bits of a row starting at pixel X, the leftmost pixel in the lowest result bit's
// highest position: bit Count-1 is pixel X.
inline std::uint64_t ExtractBits(const std::uint8_t* Row, int Stride, long long X, int Count)
{
    const std::uint64_t Word = LoadBigEndian64(Row, Stride, X >> 3);
    return (Word << (X & 7)) >> (64 - Count);
}

class TBitPacker {
public:
    explicit TBitPacker(std::uint64_t* Words) : FOut(Words) {}
    void Append(std::uint64_t Value, int Count)
    {
        FAcc |= Value << FFill;
        FFill += Count;
        if (FFill >= 64) {
            *FOut++ = FAcc;
            FFill -= 64;
            FAcc = FFill == 0 ? 0 : Value >> (Count - FFill);
        }
    }
    void Flush()
    {
        if (FFill > 0)
            *FOut++ = FAcc;
        FAcc = 0;
        FFill = 0;
    }

private:
    std::uint64_t* FOut;
    std::uint64_t FAcc = 0;
    int FFill = 0;
};

constexpr int kChunk = 56;

// Packs the cell whose left edge is pixel X of the given rows.
void PackCell(const std::uint8_t* const* Rows, int Stride, int Height, long long X, int Width,
              std::uint64_t* Out)
{
    // Cells of up to two words (most fonts' cells) are one 128-bit stream, filled without
    // branches: the same bits, in the same order, as the packer below.
    if (Width <= kChunk && static_cast<long long>(Width) * Height <= 128) {
        __extension__ typedef unsigned __int128 TWide;
        TWide Acc = 0;
        for (int Y = 0; Y < Height; ++Y)
            Acc |= static_cast<TWide>(ExtractBits(Rows[Y], Stride, X, Width)) << (Y * Width);
        Out[0] = static_cast<std::uint64_t>(Acc);
        if (Width * Height > 64)
            Out[1] = static_cast<std::uint64_t>(Acc >> 64);
        return;
    }
    TBitPacker Packer(Out);
    for (int Y = 0; Y < Height; ++Y) {
        const std::uint8_t* Row = Rows[Y];
        for (int Done = 0; Done < Width; Done += kChunk) {
            const int N = std::min(kChunk, Width - Done);
            Packer.Append(ExtractBits(Row, Stride, X + Done, N), N);
        }
    }
    Packer.Flush();
}

// The candidates' glyphs packed, ordered by their ink (the number of set bits, then the strip
// cell), so that a search can start at the candidates of about a cell's own ink and stop where
// the difference of ink alone exceeds the best count found: the count of differing bits is never
// below the difference of the counts of set bits.
struct TGlyphTable {
    int Words = 0;
    int Count = 0;  // real candidates
    int Padded = 0; // a whole number of blocks
    // Word j of candidate i at [j * Padded + i].
    std::vector<std::uint64_t> Bits;
    std::vector<int> Ink;   // set bits of candidate i; ascending
    std::vector<int> Cells; // the strip cell of candidate i
};

TGlyphTable PackGlyphs(const TMonoRaster& Strip, const std::vector<const std::uint8_t*>& Rows,
                       int CellWidth, int CellHeight, const std::vector<int>& Candidates)
{
    TGlyphTable Table;
    const long long BitCount = static_cast<long long>(CellWidth) * CellHeight;
    Table.Words = static_cast<int>((BitCount + 63) / 64);
    Table.Count = static_cast<int>(Candidates.size());
    Table.Padded = std::max(kBlock, (Table.Count + kBlock - 1) / kBlock * kBlock);
    struct TPacked {
        int Ink;
        int Cell;
        std::vector<std::uint64_t> Bits;
    };
    std::vector<TPacked> All;
    All.reserve(Candidates.size());
    for (const int Cell : Candidates) {
        TPacked P{0, Cell, std::vector<std::uint64_t>(static_cast<size_t>(Table.Words) + 1, 0)};
        PackCell(Rows.data(), Strip.Stride(), CellHeight, static_cast<long long>(Cell) * CellWidth,
                 CellWidth, P.Bits.data());
        for (int J = 0; J < Table.Words; ++J)
            P.Ink += std::popcount(P.Bits[static_cast<size_t>(J)]);
        All.push_back(std::move(P));
    }
    std::stable_sort(All.begin(), All.end(), [](const TPacked& A, const TPacked& B) {
        return A.Ink != B.Ink ? A.Ink < B.Ink : A.Cell < B.Cell;
    });
    Table.Bits.assign(static_cast<size_t>(Table.Words) * Table.Padded, 0);
    for (int I = 0; I < Table.Count; ++I) {
        Table.Ink.push_back(All[static_cast<size_t>(I)].Ink);
        Table.Cells.push_back(All[static_cast<size_t>(I)].Cell);
        for (int J = 0; J < Table.Words; ++J)
            Table.Bits[static_cast<size_t>(J) * Table.Padded + I] = All[static_cast<size_t>(I)].Bits[static_cast<size_t>(J)];
    }
    return Table;
}

// ---------------------------------------------------------------------------------------------
// Kernels: the counts of differing bits between one packed cell and the block of candidates
// from First on.

using TBlockCounts = std::uint64_t[kBlock];

void BlockPortable(const std::uint64_t* Cell, const TGlyphTable& Table, int First, TBlockCounts& Counts)
{
    for (int K = 0; K < kBlock; ++K)
        Counts[K] = 0;
    for (int J = 0; J < Table.Words; ++J) {
        const std::uint64_t C = Cell[J];
        const std::uint64_t* G = Table.Bits.data() + static_cast<size_t>(J) * Table.Padded + First;
        for (int K = 0; K < kBlock; ++K)
            Counts[K] += static_cast<std::uint64_t>(std::popcount(C ^ G[K]));
    }
}

#ifdef SCRIBLON_X86
__attribute__((target("popcnt"))) void BlockPopcnt(const std::uint64_t* Cell, const TGlyphTable& Table,
                                                   int First, TBlockCounts& Counts)
{
    for (int K = 0; K < kBlock; ++K)
        Counts[K] = 0;
    for (int J = 0; J < Table.Words; ++J) {
        const std::uint64_t C = Cell[J];
        const std::uint64_t* G = Table.Bits.data() + static_cast<size_t>(J) * Table.Padded + First;
        for (int K = 0; K < kBlock; ++K)
            Counts[K] += static_cast<std::uint64_t>(_mm_popcnt_u64(C ^ G[K]));
    }
}

__attribute__((target("avx2"))) inline __m256i PopCount256(__m256i V)
{
    const __m256i Lookup = _mm256_setr_epi8(0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4, 0, 1, 1,
                                            2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4);
    const __m256i Low = _mm256_set1_epi8(0x0F);
    const __m256i Lo = _mm256_shuffle_epi8(Lookup, _mm256_and_si256(V, Low));
    const __m256i Hi = _mm256_shuffle_epi8(Lookup, _mm256_and_si256(_mm256_srli_epi16(V, 4), Low));
    return _mm256_sad_epu8(_mm256_add_epi8(Lo, Hi), _mm256_setzero_si256());
}

__attribute__((target("avx2"))) void BlockAVX2(const std::uint64_t* Cell, const TGlyphTable& Table,
                                               int First, TBlockCounts& Counts)
{
    __m256i A = _mm256_setzero_si256(), B = _mm256_setzero_si256();
    for (int J = 0; J < Table.Words; ++J) {
        const __m256i C = _mm256_set1_epi64x(static_cast<long long>(Cell[J]));
        const auto* G = reinterpret_cast<const __m256i*>(Table.Bits.data() + static_cast<size_t>(J) * Table.Padded + First);
        A = _mm256_add_epi64(A, PopCount256(_mm256_xor_si256(C, _mm256_loadu_si256(G))));
        B = _mm256_add_epi64(B, PopCount256(_mm256_xor_si256(C, _mm256_loadu_si256(G + 1))));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(Counts), A);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(Counts + 4), B);
}

__attribute__((target("avx512f,avx512vpopcntdq"))) void BlockAVX512(const std::uint64_t* Cell, const TGlyphTable& Table,
                                                                    int First, TBlockCounts& Counts)
{
    __m512i A = _mm512_setzero_si512();
    for (int J = 0; J < Table.Words; ++J) {
        const __m512i C = _mm512_set1_epi64(static_cast<long long>(Cell[J]));
        const std::uint64_t* G = Table.Bits.data() + static_cast<size_t>(J) * Table.Padded + First;
        A = _mm512_add_epi64(A, _mm512_popcnt_epi64(_mm512_xor_si512(C, _mm512_loadu_si512(G))));
    }
    _mm512_storeu_si512(Counts, A);
}
#endif

using TBlockFn = void (*)(const std::uint64_t*, const TGlyphTable&, int, TBlockCounts&);

TBlockFn KernelFunction(TMatchKernel Kernel)
{
    switch (Kernel) {
#ifdef SCRIBLON_X86
    case TMatchKernel::mkPopcnt: return BlockPopcnt;
    case TMatchKernel::mkAVX2: return BlockAVX2;
    case TMatchKernel::mkAVX512: return BlockAVX512;
#endif
    default: return BlockPortable;
    }
}

// The position in Table of the best candidate for one packed cell: the fewest differing bits,
// the lowest strip cell among equals. Blocks are visited outwards from the cell's own ink, each
// side until its nearest ink alone differs by more than the best count.
int BestCandidate(const std::uint64_t* Cell, const TGlyphTable& Table, TBlockFn Block)
{
    int CellInk = 0;
    for (int J = 0; J < Table.Words; ++J)
        CellInk += std::popcount(Cell[J]);
    const int Blocks = (Table.Count + kBlock - 1) / kBlock;
    const int Near = static_cast<int>(std::lower_bound(Table.Ink.begin(), Table.Ink.end(), CellInk) - Table.Ink.begin());
    const int Start = std::min(Near / kBlock, Blocks - 1);
    std::uint64_t Least = UINT64_MAX;
    int Best = 0;
    alignas(64) TBlockCounts Counts;
    auto Visit = [&](int B) {
        const int First = B * kBlock;
        Block(Cell, Table, First, Counts);
        const int Lanes = std::min(kBlock, Table.Count - First);
        for (int K = 0; K < Lanes; ++K) {
            const std::uint64_t N = Counts[K];
            if (N < Least || (N == Least && Table.Cells[static_cast<size_t>(First + K)] < Table.Cells[static_cast<size_t>(Best)])) {
                Least = N;
                Best = First + K;
            }
        }
    };
    Visit(Start);
    int Left = Start - 1, Right = Start + 1;
    while (Left >= 0 || Right < Blocks) {
        if (Right < Blocks) {
            if (static_cast<std::uint64_t>(std::max(0, Table.Ink[static_cast<size_t>(Right * kBlock)] - CellInk)) > Least)
                Right = Blocks;
            else
                Visit(Right++);
        }
        if (Left >= 0) {
            const int Last = std::min(Left * kBlock + kBlock, Table.Count) - 1;
            if (static_cast<std::uint64_t>(std::max(0, CellInk - Table.Ink[static_cast<size_t>(Last)])) > Least)
                Left = -1;
            else
                Visit(Left--);
        }
    }
    return Best;
}

} // namespace

// ---------------------------------------------------------------------------------------------

bool MatchKernelSupported(TMatchKernel Kernel)
{
    switch (Kernel) {
    case TMatchKernel::mkAuto:
    case TMatchKernel::mkPortable: return true;
#ifdef SCRIBLON_X86
    case TMatchKernel::mkPopcnt: return __builtin_cpu_supports("popcnt");
    case TMatchKernel::mkAVX2: return __builtin_cpu_supports("avx2");
    case TMatchKernel::mkAVX512:
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vpopcntdq");
#endif
    default: return false;
    }
}

TMatchKernel BestMatchKernel()
{
    for (TMatchKernel K : {TMatchKernel::mkAVX512, TMatchKernel::mkAVX2, TMatchKernel::mkPopcnt})
        if (MatchKernelSupported(K))
            return K;
    return TMatchKernel::mkPortable;
}

const char* MatchKernelName(TMatchKernel Kernel)
{
    switch (Kernel) {
    case TMatchKernel::mkAuto: return "auto";
    case TMatchKernel::mkPortable: return "portable";
    case TMatchKernel::mkPopcnt: return "popcnt";
    case TMatchKernel::mkAVX2: return "avx2";
    case TMatchKernel::mkAVX512: return "avx512";
    }
    return "?";
}

const std::vector<int>& WindowCandidates()
{
    static const std::vector<int> Codes = [] {
        std::vector<int> List;
        for (int Code = 32; Code <= 122; ++Code)
            if (IsCandidateCode(Code))
                List.push_back(Code);
        return List;
    }();
    return Codes;
}

void MatchCells(const TMonoRaster& Picture, const TMonoRaster& Strip, int CellWidth, int CellHeight,
                const std::vector<int>& Candidates, const TCellSink& AppendRow,
                const TMatchProgress& Progress, TMatchKernel Kernel)
{
    TRunShape Shape;
    if (!PrepareRun(Picture, Strip, CellWidth, CellHeight, Shape))
        return;
    if (Candidates.empty())
        throw Exception(Consts::SNoCandidates);
    if (Kernel == TMatchKernel::mkAuto || !MatchKernelSupported(Kernel))
        Kernel = BestMatchKernel();
    const TBlockFn Block = KernelFunction(Kernel);

    const TGlyphTable Glyphs = PackGlyphs(Strip, Shape.StripRows, CellWidth, CellHeight, Candidates);
    const int Words = Glyphs.Words;
    std::vector<std::uint64_t> CellBits(static_cast<size_t>(Words) + 1);
    std::vector<const std::uint8_t*> PictureRows(static_cast<size_t>(CellHeight));
    TCellRow Row;
    Row.reserve(static_cast<size_t>(Shape.Columns));
    // Pictures repeat cells (flat areas, backgrounds, hatching): the answer for a cell already
    // seen is taken from a small table keyed by its bits, for cells of up to two words.
    constexpr size_t kSeenSlots = 4096;
    struct TSeen {
        std::uint64_t Bits[2];
        int Cell; // -1 while the slot is empty
    };
    std::vector<TSeen> Seen(Words <= 2 ? kSeenSlots : 0, TSeen{{0, 0}, -1});
    auto Match = [&](const std::uint64_t* Bits) {
        if (Seen.empty())
            return Glyphs.Cells[static_cast<size_t>(BestCandidate(Bits, Glyphs, Block))];
        const std::uint64_t Second = Words == 2 ? Bits[1] : 0;
        std::uint64_t Hash = (Bits[0] ^ (Second * 0x9E3779B97F4A7C15ull)) * 0xC2B2AE3D27D4EB4Full;
        TSeen& Slot = Seen[static_cast<size_t>(Hash >> 52) & (kSeenSlots - 1)];
        if (Slot.Cell < 0 || Slot.Bits[0] != Bits[0] || Slot.Bits[1] != Second) {
            Slot.Bits[0] = Bits[0];
            Slot.Bits[1] = Second;
            Slot.Cell = Glyphs.Cells[static_cast<size_t>(BestCandidate(Bits, Glyphs, Block))];
        }
        return Slot.Cell;
    };
    for (int R = 0; R < Shape.Rows; ++R) {
        if (Progress && !Progress(R, Shape.Rows))
            return;
        for (int Y = 0; Y < CellHeight; ++Y)
            PictureRows[static_cast<size_t>(Y)] = Picture.ScanLine(R * CellHeight + Y);
        Row.clear();
        for (int C = 0; C < Shape.Columns; ++C) {
            PackCell(PictureRows.data(), Picture.Stride(), CellHeight,
                     static_cast<long long>(C) * CellWidth, CellWidth, CellBits.data());
            Row.push_back(static_cast<std::uint16_t>(Match(CellBits.data())));
        }
        AppendRow(Row);
    }
    if (Progress)
        Progress(Shape.Rows, Shape.Rows);
}

void MatchCellsReference(const TMonoRaster& Picture, const TMonoRaster& Strip, int CellWidth,
                         int CellHeight, const std::vector<int>& Candidates, const TCellSink& AppendRow)
{
    TRunShape Shape;
    if (!PrepareRun(Picture, Strip, CellWidth, CellHeight, Shape))
        return;
    if (Candidates.empty())
        throw Exception(Consts::SNoCandidates);
    const int w = CellWidth;
    const int h = CellHeight;
    const int StripStride = Strip.Stride();
    const int PictureStride = Picture.Stride();
    std::vector<const std::uint8_t*> PictureRows(static_cast<size_t>(h));
    TCellRow Row;
    for (int R = 0; R < Shape.Rows; ++R) {
        Row.clear();
        for (int Y = 0; Y < h; ++Y)
            PictureRows[static_cast<size_t>(Y)] = Picture.ScanLine(R * h + Y);
        for (int C = 0; C < Shape.Columns; ++C) {
            int Best = 0;
            long long Least = LLONG_MAX;
            for (const int K : Candidates) {
                long long Count = 0;
                for (int Y = 0; Y < h; ++Y)
                    for (int X = 0; X < w; ++X) {
                        const bool P = PixelAt(PictureRows[static_cast<size_t>(Y)], PictureStride,
                                               static_cast<long long>(C) * w + X);
                        const bool S = PixelAt(Shape.StripRows[static_cast<size_t>(Y)], StripStride,
                                               static_cast<long long>(K) * w + X);
                        Count += P != S;
                    }
                if (Count < Least) {
                    Least = Count;
                    Best = K;
                }
            }
            Row.push_back(static_cast<std::uint16_t>(Best));
        }
        AppendRow(Row);
    }
}

namespace {

// The window's rows of cells as its text: a cell's index is its code.
TCellSink WindowLines(const TLineSink& AppendLine)
{
    return [&AppendLine](const TCellRow& Row) {
        std::string Line(Row.size(), ' ');
        for (size_t I = 0; I < Row.size(); ++I)
            Line[I] = static_cast<char>(Row[I]);
        AppendLine(Line);
    };
}

} // namespace

void TranslatePicture(const TMonoRaster& Picture, const TMonoRaster& Strip, int CellWidth,
                      int CellHeight, const TLineSink& AppendLine, const TMatchProgress& Progress,
                      TMatchKernel Kernel)
{
    MatchCells(Picture, Strip, CellWidth, CellHeight, WindowCandidates(), WindowLines(AppendLine), Progress, Kernel);
}

void TranslatePicture(const TMonoRaster& Picture, const TMonoRaster& Strip, int CellWidth,
                      int CellHeight, const TLineSink& AppendLine, TMatchKernel Kernel)
{
    TranslatePicture(Picture, Strip, CellWidth, CellHeight, AppendLine, TMatchProgress(), Kernel);
}

void TranslatePictureReference(const TMonoRaster& Picture, const TMonoRaster& Strip, int CellWidth,
                               int CellHeight, const TLineSink& AppendLine)
{
    MatchCellsReference(Picture, Strip, CellWidth, CellHeight, WindowCandidates(), WindowLines(AppendLine));
}
