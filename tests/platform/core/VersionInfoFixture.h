/*
 * Builds minimal ELF images in memory for the version-info tests: an ELF header, a null section, a
 * section-name table and one section holding the given bytes. Put writes integers of any width and
 * byte order into a growing string, and MakeElf lays out header, contents, names and section
 * headers in that order. MakeBlock encodes a standard version block that MakeElf can carry, and
 * WriteFile puts the result on disk.
 */
#pragma once
// Small ELF files made in tests: a header, the section names and one section with the given
// contents, so that version blocks of any shape can be read back by path.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <string>

#include "VersionInfo.h"

namespace VersionFixture {

// The default is a 64-bit little-endian file whose section has the name the reader looks for; the
// tests change SectionName to produce an ELF with no block.
struct TElfShape {
    bool Is64 = true;
    bool BigEndian = false;
    std::string SectionName = VersionSectionName;
};

// Grows Out with zero bytes when At + Bytes passes its end, so fields can be written beyond the
// current size. For example, Value 0x0102 in 2 bytes at 16 gives 02 01 little-endian and 01 02
// big-endian.
inline void Put(std::string& Out, std::size_t At, std::uint64_t Value, int Bytes, bool Big)
{
    if (Out.size() < At + static_cast<std::size_t>(Bytes))
        Out.resize(At + static_cast<std::size_t>(Bytes), '\0');
    for (int I = 0; I < Bytes; ++I) {
        const int Shift = 8 * (Big ? Bytes - 1 - I : I);
        Out[At + static_cast<std::size_t>(I)] = static_cast<char>(Value >> Shift & 0xFF);
    }
}

// An ELF file whose only sections are the section names and one section holding Contents.
inline std::string MakeElf(const std::string& Contents, const TElfShape& Shape = {})
{
    const bool B = Shape.BigEndian;
    // These are the ELF header and section header entry sizes for the 64-bit and 32-bit classes.
    const std::size_t HeaderSize = Shape.Is64 ? 64 : 52;
    const std::size_t EntSize = Shape.Is64 ? 64 : 40;
    // The leading NUL gives offset 0 the empty name for the null section; ".shstrtab" starts at 1
    // and SectionName at 11, the offsets used in Sections below.
    const std::string Names = std::string("\0.shstrtab\0", 11) + Shape.SectionName + '\0';
    const std::size_t DataAt = HeaderSize;
    const std::size_t NamesAt = DataAt + Contents.size();
    std::size_t HeadersAt = NamesAt + Names.size();
    // Rounds up to a multiple of 8; for example, 181 becomes 184.
    HeadersAt = (HeadersAt + 7) & ~std::size_t(7);

    // There is room for three section header entries; entry 0 stays all zero as the null section.
    std::string F(HeadersAt + 3 * EntSize, '\0');
    F.replace(0, 4, "\x7f" "ELF");
    // The ident bytes are the class (2 for 64-bit, 1 for 32-bit), the data encoding (2 for
    // big-endian, 1 for little-endian) and the version (1).
    F[4] = Shape.Is64 ? 2 : 1;
    F[5] = B ? 2 : 1;
    F[6] = 1;
    Put(F, 16, 2, 2, B); // executable
    Put(F, 18, Shape.Is64 ? 62 : 3, 2, B);
    Put(F, 20, 1, 4, B);
    if (Shape.Is64) {
        // These are the section header offset, header size, entry size, section count 3 and
        // name-table index 1, at their 64-bit positions; the branch below uses the 32-bit
        // positions.
        Put(F, 0x28, HeadersAt, 8, B);
        Put(F, 0x34, HeaderSize, 2, B);
        Put(F, 0x3A, EntSize, 2, B);
        Put(F, 0x3C, 3, 2, B);
        Put(F, 0x3E, 1, 2, B);
    } else {
        Put(F, 0x20, HeadersAt, 4, B);
        Put(F, 0x28, HeaderSize, 2, B);
        Put(F, 0x2E, EntSize, 2, B);
        Put(F, 0x30, 3, 2, B);
        Put(F, 0x32, 1, 2, B);
    }
    F.replace(DataAt, Contents.size(), Contents);
    F.replace(NamesAt, Names.size(), Names);
    // Section 1: the names; section 2: the contents.
    struct TSec {
        std::uint32_t Name, Type;
        std::size_t Offset, Size;
    };
    // The name table is SHT_STRTAB (3) and the contents are SHT_PROGBITS (1); their name fields
    // are offsets into Names.
    const TSec Sections[2] = {{1, 3, NamesAt, Names.size()}, {11, 1, DataAt, Contents.size()}};
    for (int I = 0; I < 2; ++I) {
        // Entry 0 is skipped so that it stays the null section.
        const std::size_t At = HeadersAt + static_cast<std::size_t>(I + 1) * EntSize;
        Put(F, At, Sections[I].Name, 4, B);
        Put(F, At + 4, Sections[I].Type, 4, B);
        if (Shape.Is64) {
            // The section offset and size sit at 0x18 and 0x20 in a 64-bit entry, and at 0x10 and
            // 0x14 in a 32-bit one.
            Put(F, At + 0x18, Sections[I].Offset, 8, B);
            Put(F, At + 0x20, Sections[I].Size, 8, B);
        } else {
            Put(F, At + 0x10, Sections[I].Offset, 4, B);
            Put(F, At + 0x14, Sections[I].Size, 4, B);
        }
    }
    return F;
}

// The standard block with the given strings under the table LanguageCode.
inline std::string MakeBlock(const std::vector<std::pair<std::string, std::string>>& Strings,
                             const std::string& LanguageCode = "040904E4")
{
    TVersionBlockInfo Info;
    // These versions are what FixedPartAndTranslationList reads back as packed dwords.
    Info.FileVersion = ParseVersionNumbers("1.2.3.4");
    Info.ProductVersion = ParseVersionNumbers("1.2.0.0");
    Info.Strings = Strings;
    TVersionNode Root = StandardVersionBlock(Info);
    // Renames the string table under StringFileInfo; with the default code, the key it writes is
    // the same one the look-ups use.
    Root.Children[0].Children[0].Key = LanguageCode;
    return EncodeVersionNode(Root);
}

inline bool WriteFile(const QString& Name, const std::string& Bytes)
{
    QFile F(Name);
    if (!F.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // Fails on an open error or on a short write.
    return F.write(Bytes.data(), static_cast<qint64>(Bytes.size())) == static_cast<qint64>(Bytes.size());
}

} // namespace VersionFixture
