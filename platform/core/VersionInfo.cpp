/*
 * Finds a version resource block kept in a named section of an ELF file, reads it out, looks
 * values up inside it by path, and builds such blocks. TFile gives bounded positioned reads of a
 * regular file. TElfReader walks the section headers to find the section, and FindBlock trims it
 * to the length the block's root node states. GetFileVersionInfoSize and GetFileVersionInfo each
 * open the file and search it again, so the size from one and the bytes from the other come from
 * separate reads. VerQueryValue parses nodes in the caller's buffer through ParseNode and
 * FindPath, and EncodeVersionNode with StandardVersionBlock writes the same node layout.
 */
#include "VersionInfo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "SysUtils.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Reading the section from an ELF file. Every number the file states is checked against the
// file's real size before it is used, so a damaged or hostile file ends in "no block".

class TFile {
public:
    explicit TFile(const std::string& Name)
    {
        // O_NONBLOCK keeps open from waiting on a FIFO, and O_NOCTTY keeps a terminal from
        // becoming the controlling terminal. Both matter only until the regular-file check below
        // rejects such files.
        FFd = ::open(Name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        struct stat St {};
        // Only plain files: a device or a pipe could block or never end.
        if (FFd >= 0 && (::fstat(FFd, &St) != 0 || !S_ISREG(St.st_mode))) {
            ::close(FFd);
            FFd = -1;
        }
        // FSize is taken once at open; reads past it are refused even if the file grows later.
        if (FFd >= 0)
            FSize = static_cast<std::uint64_t>(St.st_size);
    }
    ~TFile()
    {
        if (FFd >= 0)
            ::close(FFd);
    }
    TFile(const TFile&) = delete;
    TFile& operator=(const TFile&) = delete;

    bool IsOpen() const { return FFd >= 0; }
    std::uint64_t Size() const { return FSize; }

    // Exactly Count bytes at Offset, or false.
    bool Read(std::uint64_t Offset, void* Buffer, std::size_t Count) const
    {
        // Offset is checked against FSize first, so FSize - Offset cannot wrap. Comparing Count
        // with it avoids computing Offset + Count, which could overflow.
        if (Offset > FSize || Count > FSize - Offset)
            return false;
        auto* Out = static_cast<char*>(Buffer);
        while (Count > 0) {
            const ssize_t N = ::pread(FFd, Out, Count, static_cast<off_t>(Offset));
            // An interrupted pread is retried. A zero return means the file ended early, e.g. it
            // shrank after fstat, and fails the read instead of looping forever.
            if (N < 0 && errno == EINTR)
                continue;
            if (N <= 0)
                return false;
            // A short read is not an error; the loop continues from where it stopped.
            Out += N;
            Offset += static_cast<std::uint64_t>(N);
            Count -= static_cast<std::size_t>(N);
        }
        return true;
    }

private:
    int FFd = -1;
    std::uint64_t FSize = 0;
};

// Where a section's bytes lie in the file, already checked to fit inside it. FindBlock later
// narrows Size to the block's own length.
struct TSectionPlace {
    std::uint64_t Offset = 0;
    std::uint64_t Size = 0;
};

class TElfReader {
public:
    explicit TElfReader(const TFile& File) : FFile(File) {}

    // Checks the ELF magic, then the class byte (1 for 32-bit, 2 for 64-bit) and the data byte (1
    // little, 2 big endian). F64 and FBig then choose header sizes and byte order for every later
    // field read.
    std::optional<TSectionPlace> FindSection(const char* Wanted)
    {
        unsigned char Ident[16];
        if (!FFile.Read(0, Ident, sizeof Ident) || std::memcmp(Ident, "\x7f" "ELF", 4) != 0)
            return std::nullopt;
        if (Ident[4] != 1 && Ident[4] != 2)
            return std::nullopt;
        if (Ident[5] != 1 && Ident[5] != 2)
            return std::nullopt;
        F64 = Ident[4] == 2;
        FBig = Ident[5] == 2;

        // The ELF header is 52 bytes in 32-bit files and 64 in 64-bit ones. The offsets below are
        // those of the section header table offset, entry size, entry count and name-table index
        // in each layout.
        const std::size_t HeaderSize = F64 ? 64 : 52;
        unsigned char H[64];
        if (!FFile.Read(0, H, HeaderSize))
            return std::nullopt;
        const std::uint64_t ShOff = F64 ? U64(H + 0x28) : U32(H + 0x20);
        const unsigned ShEntSize = U16(H + (F64 ? 0x3A : 0x2E));
        std::uint64_t ShNum = U16(H + (F64 ? 0x3C : 0x30));
        std::uint64_t ShStrNdx = U16(H + (F64 ? 0x3E : 0x32));
        // Entries smaller than a standard section header are refused, so each fixed-size read in
        // ReadSection stays within one entry.
        const unsigned MinEntSize = F64 ? 64 : 40;
        if (ShOff == 0 || ShEntSize < MinEntSize)
            return std::nullopt;

        // Large counts live in the first section header.
        TSection First;
        if (!ReadSection(ShOff, ShEntSize, 0, First))
            return std::nullopt;
        // Under ELF extended numbering, a zero count means the real count is in section 0's size
        // field. A name-table index of 0xFFFF means it is in section 0's link field.
        if (ShNum == 0)
            ShNum = First.Size;
        if (ShStrNdx == 0xFFFF)
            ShStrNdx = First.Link;
        // The headers must lie inside the file.
        if (ShNum == 0 || ShNum > (FFile.Size() - std::min(FFile.Size(), ShOff)) / ShEntSize)
            return std::nullopt;
        // With the count already bounded by the file, e.g. at most (10000 - 8000) / 64 = 31
        // headers for a 10000-byte file with headers at 8000, the name-table index must fall below
        // that count.
        if (ShStrNdx >= ShNum)
            return std::nullopt;

        TSection Names;
        if (!ReadSection(ShOff, ShEntSize, ShStrNdx, Names) || !Inside(Names))
            return std::nullopt;

        // Name holds the wanted length plus the terminator. Comparing all WantedLength + 1 bytes
        // matches only a name that ends exactly there, not one that merely starts with Wanted.
        const std::size_t WantedLength = std::strlen(Wanted);
        std::vector<char> Name(WantedLength + 1);
        // Index 0 is ELF's reserved null section and is skipped.
        for (std::uint64_t I = 1; I < ShNum; ++I) {
            TSection S;
            if (!ReadSection(ShOff, ShEntSize, I, S))
                return std::nullopt;
            // SHT_NOBITS sections occupy no bytes of the file.
            if (S.Type == 8 || S.Name >= Names.Size || Names.Size - S.Name < WantedLength + 1)
                continue;
            // Reached only when the name table holds at least WantedLength + 1 bytes from S.Name,
            // so this read stays inside it. A failed read skips the section instead of ending the
            // search.
            if (!FFile.Read(Names.Offset + S.Name, Name.data(), Name.size()))
                continue;
            if (std::memcmp(Name.data(), Wanted, WantedLength + 1) != 0)
                continue;
            // The first section with the wanted name decides. If its bytes lie outside the file
            // the search fails instead of trying a later one.
            if (!Inside(S))
                return std::nullopt;
            return TSectionPlace{S.Offset, S.Size};
        }
        return std::nullopt;
    }

private:
    struct TSection {
        std::uint32_t Name = 0;
        std::uint32_t Type = 0;
        std::uint64_t Offset = 0;
        std::uint64_t Size = 0;
        std::uint32_t Link = 0;
    };

    bool Inside(const TSection& S) const
    {
        // The subtraction form avoids the overflow that S.Offset + S.Size could cause.
        return S.Offset <= FFile.Size() && S.Size <= FFile.Size() - S.Offset;
    }

    bool ReadSection(std::uint64_t ShOff, unsigned EntSize, std::uint64_t Index, TSection& S) const
    {
        unsigned char B[64];
        const std::size_t Need = F64 ? 64 : 40;
        // Refuses an index whose entry offset ShOff + Index * EntSize would overflow 64 bits.
        // EntSize is never zero here, since FindSection has required at least the minimum entry
        // size.
        if (Index > (UINT64_MAX - ShOff) / EntSize)
            return false;
        // Only the first Need bytes of each entry are read; any extra bytes of a larger entry are
        // ignored. The field offsets are those of the standard 32- and 64-bit section header
        // layouts.
        if (!FFile.Read(ShOff + Index * EntSize, B, Need))
            return false;
        S.Name = U32(B);
        S.Type = U32(B + 4);
        if (F64) {
            S.Offset = U64(B + 0x18);
            S.Size = U64(B + 0x20);
            S.Link = U32(B + 0x28);
        } else {
            S.Offset = U32(B + 0x10);
            S.Size = U32(B + 0x14);
            S.Link = U32(B + 0x18);
        }
        return true;
    }

    std::uint16_t U16(const unsigned char* P) const
    {
        // Byte order follows the file's data byte, not the host's; U32 and U64 are built from two
        // halves. Example: bytes 34 12 give 0x1234 in a little-endian file and 0x3412 in a
        // big-endian one.
        return FBig ? static_cast<std::uint16_t>(P[0] << 8 | P[1])
                    : static_cast<std::uint16_t>(P[1] << 8 | P[0]);
    }
    std::uint32_t U32(const unsigned char* P) const
    {
        const std::uint32_t A = U16(P), B = U16(P + 2);
        return FBig ? (A << 16 | B) : (B << 16 | A);
    }
    std::uint64_t U64(const unsigned char* P) const
    {
        const std::uint64_t A = U32(P), B = U32(P + 4);
        return FBig ? (A << 32 | B) : (B << 32 | A);
    }

    // A reference, so the TFile must outlive the reader, as it does inside FindBlock.
    const TFile& FFile;
    bool F64 = false;
    bool FBig = false;
};

// ---------------------------------------------------------------------------------------------
// The block's nodes: a 16-bit length (the node with its children), a 16-bit value length (in
// characters for text, in bytes otherwise), a 16-bit type (1 text, 0 binary), the key in UTF-16
// with a terminator, padding to four bytes, the value, padding, the children. Little endian.

std::uint16_t Word(const std::uint8_t* P)
{
    // P[1] is promoted to int before the shift, so no bits are lost before the cast back to 16
    // bits.
    return static_cast<std::uint16_t>(P[0] | P[1] << 8);
}

std::size_t Align4(std::size_t N)
{
    // Rounds up to a multiple of four, e.g. 13 gives 16 and 16 stays 16.
    return (N + 3) & ~static_cast<std::size_t>(3);
}

// Offsets into the block. ParseNode keeps every one of them between Start and End, so callers can
// read between them without further bounds checks.
struct TNode {
    std::size_t Start = 0;
    std::size_t End = 0;        // Start + length
    std::size_t KeyStart = 0;
    std::size_t KeyChars = 0;   // without the terminator
    std::size_t ValueStart = 0;
    std::size_t ValueBytes = 0;
    std::size_t ChildrenStart = 0;
    bool Text = false;
};

// The node at Start, which must end by Limit.
std::optional<TNode> ParseNode(const std::uint8_t* B, std::size_t Start, std::size_t Limit)
{
    // The three 16-bit header words need six bytes before Limit.
    if (Start > Limit || Limit - Start < 6)
        return std::nullopt;
    const std::size_t Length = Word(B + Start);
    const std::size_t ValueLength = Word(B + Start + 2);
    const std::uint16_t Type = Word(B + Start + 4);
    // Length must cover the header and fit before Limit, so a child can never reach past its
    // parent. A type other than 0 or 1 rejects the node.
    if (Length < 6 || Length > Limit - Start || Type > 1)
        return std::nullopt;
    TNode N;
    N.Start = Start;
    N.End = Start + Length;
    N.Text = Type == 1;
    N.KeyStart = Start + 6;
    std::size_t P = N.KeyStart;
    // Looks for the key's zero terminator inside the node; a key with no terminator before End
    // rejects the node.
    for (;;) {
        if (N.End - P < 2)
            return std::nullopt;
        if (Word(B + P) == 0)
            break;
        P += 2;
    }
    N.KeyChars = (P - N.KeyStart) / 2;
    P += 2;
    // Example for a node at 0: key "AB" occupies 6..10 and its terminator 10..12, so the value
    // starts at Align4(12) = 12. With key "ABC" the terminator ends at 14 and the value starts at
    // Align4(14) = 16.
    N.ValueStart = std::min(Align4(P), N.End);
    // A stated value longer than its node is cut to the node.
    N.ValueBytes = std::min(N.Text ? ValueLength * 2 : ValueLength, N.End - N.ValueStart);
    // Children start at the next four-byte boundary after the value, clamped to End. For example,
    // a 6-byte binary value at 16 puts them at 24.
    N.ChildrenStart = std::min(Align4(N.ValueStart + N.ValueBytes), N.End);
    return N;
}

char32_t Lower(char32_t C)
{
    // Only ASCII letters are folded, so key matching ignores case for A to Z only.
    return C >= 'A' && C <= 'Z' ? C + ('a' - 'A') : C;
}

// UTF-16 code units (Count of them at P, little endian) as UTF-8, up to the first zero.
std::string Utf16ToUtf8(const std::uint8_t* P, std::size_t Count)
{
    std::string Out;
    for (std::size_t I = 0; I < Count; ++I) {
        char32_t C = Word(P + 2 * I);
        if (C == 0)
            break;
        // A high surrogate followed by a low one becomes one code point, e.g. D83D DE00 gives
        // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A high surrogate in the last unit, or one
        // without a low partner, becomes U+FFFD, and so does a lone low surrogate.
        if (C >= 0xD800 && C < 0xDC00 && I + 1 < Count) {
            const char32_t D = Word(P + 2 * (I + 1));
            if (D >= 0xDC00 && D < 0xE000) {
                C = 0x10000 + ((C - 0xD800) << 10) + (D - 0xDC00);
                ++I;
            } else {
                C = 0xFFFD;
            }
        } else if (C >= 0xD800 && C < 0xE000) {
            C = 0xFFFD;
        }
        AppendUtf8(Out, C);
    }
    return Out;
}

// UTF-8 as code points; a byte that does not fit stands for U+FFFD.
std::u32string Utf8ToUcs4(const std::string& S)
{
    std::u32string Out;
    for (std::size_t I = 0; I < S.size();) {
        const auto C = static_cast<unsigned char>(S[I]);
        int More = 0;
        char32_t V = 0;
        if (C < 0x80) {
            V = C;
        } else if ((C & 0xE0) == 0xC0) {
            V = C & 0x1F;
            More = 1;
        } else if ((C & 0xF0) == 0xE0) {
            V = C & 0x0F;
            More = 2;
        } else if ((C & 0xF8) == 0xF0) {
            V = C & 0x07;
            More = 3;
        } else {
            Out += U'\uFFFD';
            ++I;
            continue;
        }
        // A lead byte without enough bytes left to complete it, or with a bad continuation byte,
        // yields U+FFFD. Only that one byte is consumed, so the following bytes are decoded
        // afresh. Surrogate code points and values above 0x10FFFF are replaced the same way.
        bool Ok = I + static_cast<std::size_t>(More) < S.size();
        for (int K = 1; Ok && K <= More; ++K) {
            const auto D = static_cast<unsigned char>(S[I + static_cast<std::size_t>(K)]);
            if ((D & 0xC0) != 0x80)
                Ok = false;
            else
                V = V << 6 | (D & 0x3F);
        }
        if (!Ok || V > 0x10FFFF || (V >= 0xD800 && V < 0xE000)) {
            Out += U'\uFFFD';
            ++I;
            continue;
        }
        Out += V;
        I += static_cast<std::size_t>(More) + 1;
    }
    return Out;
}

void PutWord(std::string& Out, std::uint16_t W)
{
    // Low byte first, the order Word reads back.
    Out += static_cast<char>(W & 0xFF);
    Out += static_cast<char>(W >> 8);
}

void PutDword(std::string& Out, std::uint32_t D)
{
    PutWord(Out, static_cast<std::uint16_t>(D & 0xFFFF));
    PutWord(Out, static_cast<std::uint16_t>(D >> 16));
}

// Text as UTF-16 with a terminator; returns the number of code units written.
std::size_t PutUtf16(std::string& Out, const std::string& Text)
{
    std::size_t Units = 0;
    for (char32_t C : Utf8ToUcs4(Text)) {
        // A code point above the basic plane becomes a surrogate pair, e.g. 0x1F600 is written as
        // D83D DE00. The returned count includes the terminator, which is how EncodeVersionNode
        // states a text value's length.
        if (C >= 0x10000) {
            C -= 0x10000;
            PutWord(Out, static_cast<std::uint16_t>(0xD800 + (C >> 10)));
            PutWord(Out, static_cast<std::uint16_t>(0xDC00 + (C & 0x3FF)));
            Units += 2;
        } else {
            PutWord(Out, static_cast<std::uint16_t>(C));
            ++Units;
        }
    }
    PutWord(Out, 0);
    return Units + 1;
}

void Pad4(std::string& Out)
{
    // Pads relative to the start of Out. Each child is encoded into its own string and appended
    // after Pad4 in its parent, so the padding inside a child stays aligned within the whole
    // block.
    while (Out.size() % 4 != 0)
        Out += '\0';
}

// Whether the key of Node equals Step, letters compared without regard to case.
bool KeyMatches(const std::uint8_t* B, const TNode& Node, const std::u32string& Step)
{
    // The lengths must agree first, so a key that only begins with Step is not a match.
    if (Node.KeyChars != Step.size())
        return false;
    for (std::size_t I = 0; I < Step.size(); ++I)
        if (Lower(Word(B + Node.KeyStart + 2 * I)) != Lower(Step[I]))
            return false;
    return true;
}

std::optional<TNode> FindPath(const std::uint8_t* B, std::size_t Size, const std::string& SubBlock)
{
    // Walks SubBlock as backslash-separated keys from the root, taking at each level the first
    // child whose key matches. Empty pieces are skipped, so doubled or leading backslashes do no
    // harm, and a path that is empty or all backslashes returns the root itself. Pos moving past
    // SubBlock.size() ends the loop after the last piece.
    std::optional<TNode> Node = ParseNode(B, 0, Size);
    if (!Node)
        return std::nullopt;
    std::size_t Pos = 0;
    while (Pos <= SubBlock.size()) {
        std::size_t Next = SubBlock.find('\\', Pos);
        if (Next == std::string::npos)
            Next = SubBlock.size();
        const std::string Piece = SubBlock.substr(Pos, Next - Pos);
        Pos = Next + 1;
        if (Piece.empty())
            continue;
        // Keys are UTF-16 code units; a step beyond the basic plane never matches one.
        const std::u32string Step = Utf8ToUcs4(Piece);
        std::optional<TNode> Found;
        // Siblings follow each other at four-byte boundaries after each End. A child that does not
        // parse ends the whole search, since nothing after it can be located.
        for (std::size_t C = Node->ChildrenStart; C < Node->End;) {
            const std::optional<TNode> Child = ParseNode(B, C, Node->End);
            if (!Child)
                return std::nullopt;
            if (KeyMatches(B, *Child, Step)) {
                Found = Child;
                break;
            }
            C = Align4(Child->End);
        }
        if (!Found)
            return std::nullopt;
        Node = Found;
    }
    return Node;
}

std::optional<TSectionPlace> FindBlock(const TFile& File)
{
    if (!File.IsOpen())
        return std::nullopt;
    std::optional<TSectionPlace> Place = TElfReader(File).FindSection(VersionSectionName);
    // FindSection has already checked that the section lies inside the file. A section under 6
    // bytes cannot hold a root node's header.
    if (!Place || Place->Size < 6)
        return std::nullopt;
    // The block is as long as its root node says, which must fit in the section.
    std::uint8_t Head[2];
    if (!File.Read(Place->Offset, Head, 2))
        return std::nullopt;
    const std::uint16_t Length = Word(Head);
    if (Length < 6 || Length > Place->Size)
        return std::nullopt;
    // Only the root node's stated length is kept, so trailing section bytes are never copied.
    // Because the length is one 16-bit word, a block is at most 65535 bytes.
    Place->Size = Length;
    return Place;
}

} // namespace

// ---------------------------------------------------------------------------------------------
unsigned GetFileVersionInfoSize(const std::string& FileName)
{
    const TFile File(FileName);
    const std::optional<TSectionPlace> Place = FindBlock(File);
    // 0 means no block, whether the file cannot be opened, is not a regular file, is not ELF or
    // lacks the section.
    return Place ? static_cast<unsigned>(Place->Size) : 0;
}

bool GetFileVersionInfo(const std::string& FileName, unsigned Size, void* Data)
{
    if (Data == nullptr || Size == 0)
        return false;
    const TFile File(FileName);
    const std::optional<TSectionPlace> Place = FindBlock(File);
    if (!Place)
        return false;
    // Copies at most Size bytes, so a buffer smaller than the block receives its beginning and the
    // call still returns true.
    const std::size_t Count = std::min<std::uint64_t>(Size, Place->Size);
    return File.Read(Place->Offset, Data, Count);
}

bool VerQueryValue(const void* Block, std::size_t Size, const std::string& SubBlock,
                   const std::uint8_t*& Value, unsigned& Length)
{
    // The outputs are reset first, so every failure leaves Value null and Length zero.
    Value = nullptr;
    Length = 0;
    if (Block == nullptr)
        return false;
    const auto* B = static_cast<const std::uint8_t*>(Block);
    const std::optional<TNode> Node = FindPath(B, std::min(Size, MaxVersionBlockSize), SubBlock);
    if (!Node)
        return false;
    // Value points into the caller's Block and is valid only as long as Block is. Length counts
    // UTF-16 units for text values and bytes otherwise, following the node's own value length.
    Value = B + Node->ValueStart;
    Length = static_cast<unsigned>(Node->Text ? Node->ValueBytes / 2 : Node->ValueBytes);
    return true;
}

bool VerQueryValue(const void* Block, std::size_t Size, const std::string& SubBlock,
                   std::string& Value)
{
    if (Block == nullptr)
        return false;
    const auto* B = static_cast<const std::uint8_t*>(Block);
    const std::optional<TNode> Node = FindPath(B, std::min(Size, MaxVersionBlockSize), SubBlock);
    // Only text nodes are accepted, and Value is left untouched on failure. The conversion stops
    // at the first zero unit, so the terminator is not copied.
    if (!Node || !Node->Text)
        return false;
    Value = Utf16ToUtf8(B + Node->ValueStart, Node->ValueBytes / 2);
    return true;
}

// ---------------------------------------------------------------------------------------------
std::string EncodeVersionNode(const TVersionNode& Node)
{
    std::string Out;
    // The header goes out with zero lengths. The key, value and children follow, with each child
    // padded to four bytes. Both lengths are patched into the first four bytes once the total is
    // known.
    PutWord(Out, 0); // length, filled in below
    PutWord(Out, 0); // value length
    PutWord(Out, Node.Text ? 1 : 0);
    PutUtf16(Out, Node.Key);
    Pad4(Out);
    std::size_t ValueLength = 0;
    if (Node.HasValue) {
        if (Node.Text) {
            // A text value's length counts UTF-16 units including the terminator, e.g. "1.0" gives
            // 4; a binary value counts bytes.
            ValueLength = PutUtf16(Out, Node.Value);
        } else {
            Out += Node.Value;
            ValueLength = Node.Value.size();
        }
    }
    for (const TVersionNode& Child : Node.Children) {
        Pad4(Out);
        Out += EncodeVersionNode(Child);
    }
    // The node's length covers its children but no padding after the last one, so a parent's Pad4
    // before the next child supplies that padding.
    const std::size_t Length = std::min(Out.size(), MaxVersionBlockSize);
    Out[0] = static_cast<char>(Length & 0xFF);
    Out[1] = static_cast<char>(Length >> 8);
    Out[2] = static_cast<char>(ValueLength & 0xFF);
    Out[3] = static_cast<char>(ValueLength >> 8 & 0xFF);
    return Out;
}

TVersionNumbers ParseVersionNumbers(const std::string& Text)
{
    std::uint16_t Parts[4] = {0, 0, 0, 0};
    std::size_t Pos = 0;
    // Splits on dots into at most four parts; anything past the fourth is ignored. Non-digits
    // inside a part are skipped and each part is clamped at 65535, so "1.2b.70000" gives 1, 2,
    // 65535, 0. Missing parts stay 0.
    for (int I = 0; I < 4 && Pos <= Text.size(); ++I) {
        std::size_t End = Text.find('.', Pos);
        if (End == std::string::npos)
            End = Text.size();
        unsigned long V = 0;
        for (std::size_t K = Pos; K < End; ++K)
            if (Text[K] >= '0' && Text[K] <= '9')
                V = std::min(V * 10 + static_cast<unsigned long>(Text[K] - '0'), 0xFFFFUL);
        Parts[I] = static_cast<std::uint16_t>(V);
        Pos = End + 1;
    }
    return {Parts[0], Parts[1], Parts[2], Parts[3]};
}

std::string LanguageCodeName(std::uint16_t Language, std::uint16_t CodePage)
{
    // Four uppercase hex digits of the language, then four of the code page; e.g. 0x0409 and
    // 0x04B0 give "040904B0", the name of the string table.
    static const char Hex[] = "0123456789ABCDEF";
    std::string S;
    for (std::uint16_t W : {Language, CodePage})
        for (int Shift = 12; Shift >= 0; Shift -= 4)
            S += Hex[W >> Shift & 0xF];
    return S;
}

TVersionNode StandardVersionBlock(const TVersionBlockInfo& Info)
{
    // The fixed part: signature, structure version 1.0, the two versions, every flag known but
    // none set, a 32-bit Windows application.
    std::string Fixed;
    PutDword(Fixed, 0xFEEF04BD);
    PutDword(Fixed, 0x00010000);
    PutDword(Fixed, static_cast<std::uint32_t>(Info.FileVersion.Major) << 16 | Info.FileVersion.Minor);
    PutDword(Fixed, static_cast<std::uint32_t>(Info.FileVersion.Release) << 16 | Info.FileVersion.Build);
    PutDword(Fixed, static_cast<std::uint32_t>(Info.ProductVersion.Major) << 16 | Info.ProductVersion.Minor);
    PutDword(Fixed, static_cast<std::uint32_t>(Info.ProductVersion.Release) << 16 | Info.ProductVersion.Build);
    PutDword(Fixed, 0x3F);       // flags mask
    PutDword(Fixed, 0);          // flags
    PutDword(Fixed, 0x00000004); // VOS__WINDOWS32
    PutDword(Fixed, 0x00000001); // VFT_APP
    PutDword(Fixed, 0);          // subtype
    PutDword(Fixed, 0);          // date
    PutDword(Fixed, 0);

    // TVersionNode's initialisers are in the order key, text flag, value, has-value, children, so
    // this table is a text node with no value of its own.
    TVersionNode Table{LanguageCodeName(Info.Language, Info.CodePage), true, {}, false, {}};
    // Each string becomes a text child with a value, in the iteration order of Info.Strings.
    for (const auto& [Key, Value] : Info.Strings)
        Table.Children.push_back({Key, true, Value, true, {}});
    TVersionNode Strings{"StringFileInfo", true, {}, false, {Table}};

    std::string Translation;
    PutWord(Translation, Info.Language);
    PutWord(Translation, Info.CodePage);
    TVersionNode Var{"VarFileInfo", true, {}, false, {{"Translation", false, Translation, true, {}}}};

    return TVersionNode{"VS_VERSION_INFO", false, Fixed, true, {Strings, Var}};
}
