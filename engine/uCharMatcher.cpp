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

constexpr int kCandidateCount = 89;
// Candidates padded to a whole number of 8-lane vectors; the padding never wins.
constexpr int kPaddedCandidates = 96;

struct TCandidates {
    int Codes[kCandidateCount];
    constexpr TCandidates() : Codes{}
    {
        int N = 0;
        for (int Code = 32; Code <= 122; ++Code)
            if (IsCandidateCode(Code))
                Codes[N++] = Code;
    }
};
constexpr TCandidates kCandidates;
static_assert(kCandidates.Codes[kCandidateCount - 1] == 122);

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

struct TGlyphTable {
    int Words = 0;
    // Word j of candidate i at [j * kPaddedCandidates + i].
    std::vector<std::uint64_t> Bits;
};

TGlyphTable PackGlyphs(const TMonoRaster& Strip, const std::vector<const std::uint8_t*>& Rows,
                       int CellWidth, int CellHeight)
{
    TGlyphTable Table;
    const long long BitCount = static_cast<long long>(CellWidth) * CellHeight;
    Table.Words = static_cast<int>((BitCount + 63) / 64);
    Table.Bits.assign(static_cast<size_t>(Table.Words) * kPaddedCandidates, 0);
    std::vector<std::uint64_t> One(static_cast<size_t>(Table.Words) + 1);
    for (int I = 0; I < kCandidateCount; ++I) {
        std::fill(One.begin(), One.end(), 0);
        PackCell(Rows.data(), Strip.Stride(), CellHeight,
                 static_cast<long long>(kCandidates.Codes[I]) * CellWidth, CellWidth, One.data());
        for (int J = 0; J < Table.Words; ++J)
            Table.Bits[static_cast<size_t>(J) * kPaddedCandidates + I] = One[static_cast<size_t>(J)];
    }
    return Table;
}

// The first index of the smallest count among the real candidates.
inline int FirstLeast(const std::uint64_t* Counts)
{
    int Best = 0;
    std::uint64_t Least = Counts[0];
    for (int I = 1; I < kCandidateCount; ++I)
        if (Counts[I] < Least) {
            Least = Counts[I];
            Best = I;
        }
    return Best;
}

// ---------------------------------------------------------------------------------------------
// Kernels: the index of the best candidate for one packed cell.

int BestPortable(const std::uint64_t* Cell, const TGlyphTable& Table)
{
    std::uint64_t Counts[kPaddedCandidates] = {};
    for (int J = 0; J < Table.Words; ++J) {
        const std::uint64_t C = Cell[J];
        const std::uint64_t* G = Table.Bits.data() + static_cast<size_t>(J) * kPaddedCandidates;
        for (int I = 0; I < kCandidateCount; ++I)
            Counts[I] += static_cast<std::uint64_t>(std::popcount(C ^ G[I]));
    }
    return FirstLeast(Counts);
}

#ifdef SCRIBLON_X86
__attribute__((target("popcnt"))) int BestPopcnt(const std::uint64_t* Cell, const TGlyphTable& Table)
{
    std::uint64_t Counts[kPaddedCandidates] = {};
    for (int J = 0; J < Table.Words; ++J) {
        const std::uint64_t C = Cell[J];
        const std::uint64_t* G = Table.Bits.data() + static_cast<size_t>(J) * kPaddedCandidates;
        for (int I = 0; I < kCandidateCount; ++I)
            Counts[I] += static_cast<std::uint64_t>(_mm_popcnt_u64(C ^ G[I]));
    }
    return FirstLeast(Counts);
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

__attribute__((target("avx2"))) int BestAVX2(const std::uint64_t* Cell, const TGlyphTable& Table)
{
    constexpr int Vectors = kPaddedCandidates / 4;
    __m256i Acc[Vectors];
    for (auto& A : Acc)
        A = _mm256_setzero_si256();
    for (int J = 0; J < Table.Words; ++J) {
        const __m256i C = _mm256_set1_epi64x(static_cast<long long>(Cell[J]));
        const auto* G = reinterpret_cast<const __m256i*>(Table.Bits.data()
                                                         + static_cast<size_t>(J) * kPaddedCandidates);
        for (int V = 0; V < Vectors; ++V)
            Acc[V] = _mm256_add_epi64(Acc[V], PopCount256(_mm256_xor_si256(C, _mm256_loadu_si256(G + V))));
    }
    alignas(32) std::uint64_t Counts[kPaddedCandidates];
    for (int V = 0; V < Vectors; ++V)
        _mm256_store_si256(reinterpret_cast<__m256i*>(Counts) + V, Acc[V]);
    return FirstLeast(Counts);
}

__attribute__((target("avx512f,avx512vpopcntdq"))) int BestAVX512(const std::uint64_t* Cell,
                                                                  const TGlyphTable& Table)
{
    constexpr int Vectors = kPaddedCandidates / 8;
    __m512i Acc[Vectors];
    for (auto& A : Acc)
        A = _mm512_setzero_si512();
    for (int J = 0; J < Table.Words; ++J) {
        const __m512i C = _mm512_set1_epi64(static_cast<long long>(Cell[J]));
        const std::uint64_t* G = Table.Bits.data() + static_cast<size_t>(J) * kPaddedCandidates;
        for (int V = 0; V < Vectors; ++V)
            Acc[V] = _mm512_add_epi64(Acc[V], _mm512_popcnt_epi64(_mm512_xor_si512(C, _mm512_loadu_si512(G + 8 * V))));
    }
    // The smallest count, then the first lane that holds it; the padding lanes are kept out.
    const __m512i Max = _mm512_set1_epi64(-1);
    Acc[Vectors - 1] = _mm512_mask_mov_epi64(Acc[Vectors - 1], static_cast<__mmask8>(0xFF << (kCandidateCount - 8 * (Vectors - 1))), Max);
    __m512i Min = Acc[0];
    for (int V = 1; V < Vectors; ++V)
        Min = _mm512_min_epu64(Min, Acc[V]);
    alignas(64) std::uint64_t Lanes[8];
    _mm512_store_si512(Lanes, Min);
    const std::uint64_t Least = *std::min_element(Lanes, Lanes + 8);
    const __m512i Target = _mm512_set1_epi64(static_cast<long long>(Least));
    for (int V = 0; V < Vectors; ++V) {
        const __mmask8 Hit = _mm512_cmpeq_epu64_mask(Acc[V], Target);
        if (Hit != 0)
            return 8 * V + std::countr_zero(static_cast<unsigned>(Hit));
    }
    return 0;
}
#endif

using TKernelFn = int (*)(const std::uint64_t*, const TGlyphTable&);

TKernelFn KernelFunction(TMatchKernel Kernel)
{
    switch (Kernel) {
#ifdef SCRIBLON_X86
    case TMatchKernel::mkPopcnt: return BestPopcnt;
    case TMatchKernel::mkAVX2: return BestAVX2;
    case TMatchKernel::mkAVX512: return BestAVX512;
#endif
    default: return BestPortable;
    }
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

void TranslatePicture(const TMonoRaster& Picture, const TMonoRaster& Strip, int CellWidth,
                      int CellHeight, const TLineSink& AppendLine, const TMatchProgress& Progress,
                      TMatchKernel Kernel)
{
    TRunShape Shape;
    if (!PrepareRun(Picture, Strip, CellWidth, CellHeight, Shape))
        return;
    if (Kernel == TMatchKernel::mkAuto || !MatchKernelSupported(Kernel))
        Kernel = BestMatchKernel();
    const TKernelFn Best = KernelFunction(Kernel);

    const TGlyphTable Glyphs = PackGlyphs(Strip, Shape.StripRows, CellWidth, CellHeight);
    const int Words = Glyphs.Words;
    std::vector<std::uint64_t> CellBits(static_cast<size_t>(Words) + 1);
    std::vector<const std::uint8_t*> PictureRows(static_cast<size_t>(CellHeight));
    std::string Line;
    Line.reserve(static_cast<size_t>(Shape.Columns));
    // Pictures repeat cells (flat areas, backgrounds, hatching): the answer for a cell already
    // seen is taken from a small table keyed by its bits, for cells of up to two words.
    constexpr size_t kSeenSlots = 4096;
    struct TSeen {
        std::uint64_t Bits[2];
        int Code; // -1 while the slot is empty
    };
    std::vector<TSeen> Seen(Words <= 2 ? kSeenSlots : 0, TSeen{{0, 0}, -1});
    auto Match = [&](const std::uint64_t* Bits) {
        if (Seen.empty())
            return static_cast<int>(kCandidates.Codes[Best(Bits, Glyphs)]);
        const std::uint64_t Second = Words == 2 ? Bits[1] : 0;
        std::uint64_t Hash = (Bits[0] ^ (Second * 0x9E3779B97F4A7C15ull)) * 0xC2B2AE3D27D4EB4Full;
        TSeen& Slot = Seen[static_cast<size_t>(Hash >> 52) & (kSeenSlots - 1)];
        if (Slot.Code < 0 || Slot.Bits[0] != Bits[0] || Slot.Bits[1] != Second) {
            Slot.Bits[0] = Bits[0];
            Slot.Bits[1] = Second;
            Slot.Code = kCandidates.Codes[Best(Bits, Glyphs)];
        }
        return Slot.Code;
    };
    for (int R = 0; R < Shape.Rows; ++R) {
        if (Progress && !Progress(R, Shape.Rows))
            return;
        for (int Y = 0; Y < CellHeight; ++Y)
            PictureRows[static_cast<size_t>(Y)] = Picture.ScanLine(R * CellHeight + Y);
        Line.clear();
        for (int C = 0; C < Shape.Columns; ++C) {
            PackCell(PictureRows.data(), Picture.Stride(), CellHeight,
                     static_cast<long long>(C) * CellWidth, CellWidth, CellBits.data());
            Line.push_back(static_cast<char>(Match(CellBits.data())));
        }
        AppendLine(Line);
    }
    if (Progress)
        Progress(Shape.Rows, Shape.Rows);
}

void TranslatePicture(const TMonoRaster& Picture, const TMonoRaster& Strip, int CellWidth,
                      int CellHeight, const TLineSink& AppendLine, TMatchKernel Kernel)
{
    TranslatePicture(Picture, Strip, CellWidth, CellHeight, AppendLine, TMatchProgress(), Kernel);
}

void TranslatePictureReference(const TMonoRaster& Picture, const TMonoRaster& Strip, int CellWidth,
                               int CellHeight, const TLineSink& AppendLine)
{
    TRunShape Shape;
    if (!PrepareRun(Picture, Strip, CellWidth, CellHeight, Shape))
        return;
    const int w = CellWidth;
    const int h = CellHeight;
    const int StripStride = Strip.Stride();
    const int PictureStride = Picture.Stride();
    std::vector<const std::uint8_t*> PictureRows(static_cast<size_t>(h));
    std::string Line;
    for (int R = 0; R < Shape.Rows; ++R) {
        Line.clear();
        for (int Y = 0; Y < h; ++Y)
            PictureRows[static_cast<size_t>(Y)] = Picture.ScanLine(R * h + Y);
        for (int C = 0; C < Shape.Columns; ++C) {
            int Best = 0;
            long long Least = INT_MAX;
            for (int K = 32; K <= 122; ++K) {
                if (!IsCandidateCode(K))
                    continue;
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
            Line.push_back(static_cast<char>(Best));
        }
        AppendLine(Line);
    }
}
