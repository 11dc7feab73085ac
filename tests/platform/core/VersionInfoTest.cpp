// Version blocks read back by path from ELF files: their size, their bytes and the look-up of
// texts by path without regard to case; files without a block and damaged files give nothing.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <cstring>
#include <random>

#include "VersionInfo.h"
#include "platform/core/VersionInfoFixture.h"

using namespace VersionFixture;

namespace {

// Empty values and non-ASCII text are included so that look-ups are checked on both.
const std::vector<std::pair<std::string, std::string>> StandardStrings = {
    {"CompanyName", "Tarvex"},        {"FileDescription", ""}, {"FileVersion", "1.0.0.1"},
    {"InternalName", ""},             {"LegalCopyright", ""},  {"LegalTrademarks", "TM"},
    {"OriginalFilename", "orig.exe"}, {"ProductName", ""},     {"ProductVersion", "1.0.0.0"},
    {"Comments", "Grüße €"},
};

// Reads FileName's block the way the About box does.
std::string ReadBlock(const QString& FileName)
{
    // Asks for the size first and fills the buffer only when it is non-zero; a file without a
    // block gives an empty string.
    const unsigned Size = GetFileVersionInfoSize(FileName.toStdString());
    std::string Block(Size, '\0');
    if (Size > 0) {
        EXPECT_TRUE(GetFileVersionInfo(FileName.toStdString(), Size, Block.data()));
    }
    return Block;
}

// nullopt marks a failed look-up, which keeps it apart from a key whose value is empty.
std::optional<std::string> Query(const std::string& Block, const std::string& Path)
{
    std::string Value;
    if (!VerQueryValue(Block.data(), Block.size(), Path, Value))
        return std::nullopt;
    return Value;
}

} // namespace

TEST(VersionInfo, ReadsTheBlockOfEveryKindOfElfFile)
{
    QTemporaryDir Dir;
    const std::string Block = MakeBlock(StandardStrings);
    // Both word sizes in both byte orders; the block must come back the same byte for byte from
    // each.
    for (const TElfShape& Shape : {TElfShape{true, false}, TElfShape{false, false},
                                   TElfShape{true, true}, TElfShape{false, true}}) {
        SCOPED_TRACE(Shape.Is64 ? (Shape.BigEndian ? "64 big" : "64 little")
                                : (Shape.BigEndian ? "32 big" : "32 little"));
        // The same path is reused; WriteFile truncates it, so nothing is left over from the
        // previous shape.
        const QString Name = Dir.filePath(QStringLiteral("app"));
        ASSERT_TRUE(WriteFile(Name, MakeElf(Block, Shape)));
        EXPECT_EQ(GetFileVersionInfoSize(Name.toStdString()), Block.size());
        EXPECT_EQ(ReadBlock(Name), Block);
    }
}

TEST(VersionInfo, LooksTextsUpWithoutRegardToCase)
{
    const std::string Block = MakeBlock(StandardStrings);
    struct TCase {
        const char* Path;
        std::optional<std::string> Expected;
    };
    // The leading backslash is optional and case never matters. A key must match whole: a shorter
    // prefix, a longer name or an extra path part after it all fail.
    const TCase Cases[] = {
        {"StringFileInfo\\040904E4\\CompanyName", "Tarvex"},
        {"\\StringFileInfo\\040904E4\\FileVersion", "1.0.0.1"},
        {"stringfileinfo\\040904e4\\companyname", "Tarvex"},
        // The keys as the About box spells them find the block's standard spellings.
        {"StringFileInfo\\040904E4\\LegalTradeMarks", "TM"},
        {"StringFileInfo\\040904E4\\OriginalFileName", "orig.exe"},
        {"StringFileInfo\\040904E4\\FileDescription", ""},
        {"StringFileInfo\\040904E4\\Comments", "Grüße €"},
        // Missing keys and tables, and paths that stop short or run on.
        {"StringFileInfo\\040904E4\\Nonsense", std::nullopt},
        {"StringFileInfo\\040704E4\\CompanyName", std::nullopt},
        {"StringFileInfo\\040904E4\\CompanyName\\More", std::nullopt},
        {"StringFileInfo\\040904E4\\Company", std::nullopt},
        {"StringFileInfo\\040904E4\\CompanyNameX", std::nullopt},
        {"VarFileInfo\\Translation", std::nullopt}, // binary, not text
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Path);
        EXPECT_EQ(Query(Block, C.Path), C.Expected);
    }
}

TEST(VersionInfo, FixedPartAndTranslationList)
{
    const std::string Block = MakeBlock(StandardStrings);
    const std::uint8_t* Value = nullptr;
    unsigned Length = 0;
    // The root path gives the fixed part, 52 bytes or 13 dwords.
    ASSERT_TRUE(VerQueryValue(Block.data(), Block.size(), "\\", Value, Length));
    ASSERT_EQ(Length, 52u);
    // Copies four bytes into a dword in host byte order, avoiding an unaligned read from the
    // block.
    auto Dword = [&](int I) {
        std::uint32_t D;
        std::memcpy(&D, Value + 4 * I, 4);
        return D;
    };
    EXPECT_EQ(Dword(0), 0xFEEF04BDu);
    EXPECT_EQ(Dword(2), 0x00010002u); // 1.2
    EXPECT_EQ(Dword(3), 0x00030004u); // .3.4
    EXPECT_EQ(Dword(4), 0x00010002u);
    EXPECT_EQ(Dword(5), 0x00000000u);
    EXPECT_EQ(Dword(7), 0u);          // no flags
    EXPECT_EQ(Dword(8), 4u);          // VOS__WINDOWS32
    EXPECT_EQ(Dword(9), 1u);          // VFT_APP
    ASSERT_TRUE(VerQueryValue(Block.data(), Block.size(), "\\VarFileInfo\\Translation", Value, Length));
    ASSERT_EQ(Length, 4u);
    // Language 0x0409 and code page 1252 (0x04E4) are stored as two little-endian 16-bit words,
    // and LanguageCodeName prints them as "040904E4".
    EXPECT_EQ(std::vector<std::uint8_t>(Value, Value + 4), (std::vector<std::uint8_t>{0x09, 0x04, 0xE4, 0x04}));
    EXPECT_EQ(LanguageCodeName(0x0409, 1252), "040904E4");
}

TEST(VersionInfo, FilesWithoutABlockHaveNone)
{
    QTemporaryDir Dir;
    const QString Text = Dir.filePath(QStringLiteral("notes.txt"));
    ASSERT_TRUE(WriteFile(Text, "just some text\n"));
    const QString Empty = Dir.filePath(QStringLiteral("empty"));
    ASSERT_TRUE(WriteFile(Empty, ""));
    const QString OtherSection = Dir.filePath(QStringLiteral("other"));
    ASSERT_TRUE(WriteFile(OtherSection, MakeElf(MakeBlock(StandardStrings), {true, false, ".data"})));
    // Cases: system executables, a text file, an empty file, an ELF with only another section
    // name, a missing file, a directory, a device and an empty path. Each must report size 0 and
    // make GetFileVersionInfo fail.
    for (const QString& Name : {QStringLiteral("/bin/sh"), QStringLiteral("/usr/bin/env"), Text,
                                Empty, OtherSection, Dir.filePath(QStringLiteral("missing")),
                                Dir.path(), QStringLiteral("/dev/null"), QString()}) {
        SCOPED_TRACE(Name.toStdString());
        EXPECT_EQ(GetFileVersionInfoSize(Name.toStdString()), 0u);
        char Buffer[16] = {};
        EXPECT_FALSE(GetFileVersionInfo(Name.toStdString(), sizeof Buffer, Buffer));
    }
}

TEST(VersionInfo, DamagedFilesGiveNoBlock)
{
    QTemporaryDir Dir;
    const std::string Good = MakeElf(MakeBlock(StandardStrings));
    // Header fields of a 64-bit little-endian file, and what each damage writes there.
    struct TCase {
        const char* Name;
        std::size_t At;
        std::uint64_t Value;
        int Bytes;
    };
    // The three 64-byte section headers are the last bytes of MakeElf's layout, so their start is
    // counted back from the end.
    const std::size_t HeadersAt = Good.size() - 3 * 64;
    // Each case overwrites one little-endian field. Offsets 4 and 5 are the class and byte order;
    // 0x28, 0x3A, 0x3C and 0x3E are the header fields; HeadersAt + 64 and + 128 are the names and
    // contents entries; 64 is the block's own length word.
    const TCase Cases[] = {
        {"bad class", 4, 7, 1},
        {"bad byte order", 5, 0, 1},
        {"headers beyond the end", 0x28, 1ULL << 40, 8},
        {"headers that wrap around", 0x28, ~0ULL - 10, 8},
        {"entries too small", 0x3A, 16, 2},
        {"too many sections", 0x3C, 0xFFFF, 2},
        {"names index beyond the count", 0x3E, 9, 2},
        {"names beyond the end", HeadersAt + 64 + 0x18, 1ULL << 33, 8},
        {"names of absurd size", HeadersAt + 64 + 0x20, ~0ULL, 8},
        {"contents beyond the end", HeadersAt + 128 + 0x18, Good.size() - 4, 8},
        {"contents of absurd size", HeadersAt + 128 + 0x20, ~0ULL - 1, 8},
        {"name offset beyond the names", HeadersAt + 128, 0x7FFFFFFF, 4},
        {"root longer than the section", 64, 0xFFFF, 2},
        {"root too short", 64, 3, 2},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        std::string Bad = Good;
        Put(Bad, C.At, C.Value, C.Bytes, false);
        const QString Name = Dir.filePath(QStringLiteral("bad"));
        ASSERT_TRUE(WriteFile(Name, Bad));
        EXPECT_EQ(GetFileVersionInfoSize(Name.toStdString()), 0u);
    }
    // Cut short anywhere: nothing, or (past the block) the whole block.
    for (std::size_t Keep : {std::size_t(0), std::size_t(3), std::size_t(20), std::size_t(63),
                             std::size_t(64), std::size_t(100), Good.size() - 1}) {
        const QString Name = Dir.filePath(QStringLiteral("short"));
        ASSERT_TRUE(WriteFile(Name, Good.substr(0, Keep)));
        EXPECT_EQ(GetFileVersionInfoSize(Name.toStdString()), 0u) << Keep;
    }
}

TEST(VersionInfo, DamagedBlocksFailTheirLookUps)
{
    const std::string Good = MakeBlock(StandardStrings);
    std::string Value;
    // Shorter buffers than the block says.
    for (std::size_t Keep : {std::size_t(0), std::size_t(5), std::size_t(40), Good.size() - 1})
        EXPECT_FALSE(VerQueryValue(Good.data(), Keep, "StringFileInfo\\040904E4\\CompanyName", Value))
            << Keep;
    // A null buffer fails instead of being read.
    EXPECT_FALSE(VerQueryValue(nullptr, 100, "\\", Value));
    // A child whose length is zero or runs past its parent ends the search.
    std::string Bad = Good;
    // Finds the UTF-16 key "StringF" and steps back 6 bytes, over three 16-bit words, to reach
    // that node's length field.
    const std::size_t Table = Good.find(std::string("S\0t\0r\0i\0n\0g\0F", 13)) - 6;
    // A zero length would stop the walk from moving forward; 0xFFF0 below runs past the parent.
    Put(Bad, Table, 0, 2, false);
    EXPECT_FALSE(VerQueryValue(Bad.data(), Bad.size(), "StringFileInfo\\040904E4\\CompanyName", Value));
    Put(Bad, Table, 0xFFF0, 2, false);
    EXPECT_FALSE(VerQueryValue(Bad.data(), Bad.size(), "StringFileInfo\\040904E4\\CompanyName", Value));
}

TEST(VersionInfo, RandomDamageNeverReadsOutsideTheFile)
{
    // Every byte of a good file is fair game; whatever the reader makes of it, it stays inside
    // the file and the block (the sanitizer builds check the "inside").
    QTemporaryDir Dir;
    const std::string Good = MakeElf(MakeBlock(StandardStrings));
    // The fixed seed makes every run damage the same bytes, so a failure can be repeated.
    std::mt19937 Random(20261215);
    const QString Name = Dir.filePath(QStringLiteral("mutant"));
    int Found = 0;
    for (int Round = 0; Round < 400; ++Round) {
        std::string Bad = Good;
        // Each round changes between 1 and 8 bytes at random positions.
        const int Changes = 1 + static_cast<int>(Random() % 8);
        for (int I = 0; I < Changes; ++I)
            Bad[Random() % Bad.size()] = static_cast<char>(Random());
        ASSERT_TRUE(WriteFile(Name, Bad));
        const std::string Block = ReadBlock(Name);
        // A block read from the file can never be longer than the file itself.
        ASSERT_LE(Block.size(), Bad.size());
        if (Block.empty())
            continue;
        ++Found;
        std::string Value;
        for (const char* Path : {"StringFileInfo\\040904E4\\CompanyName", "\\", "VarFileInfo\\Translation",
                                 "StringFileInfo\\040904E4\\Comments"})
            if (VerQueryValue(Block.data(), Block.size(), Path, Value)) {
                // The bound allows for the value growing as it is converted to text, but it
                // catches a value taken from far outside the block.
                EXPECT_LE(Value.size(), 3 * Block.size());
            }
    }
    // At least one damaged file must still yield a block, or the look-ups above would never run.
    EXPECT_GT(Found, 0) << "some mutants keep their block";
}
