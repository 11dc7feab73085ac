#pragma once
// Version information of executables. Linux executables carry no version resources, so ours carry
// a version block of the familiar layout (a tree of nodes: the fixed part, a string table per
// language and code page, the translation list) as the contents of a named ELF section, written
// at build time. The three operations read it back from any file by its path; a file without
// that section (a plain system binary, a text file, a missing file) has no version information.
//
// Kept free of Qt: the build's own block generator uses this unit too.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The ELF section that holds an executable's version block.
inline constexpr const char* VersionSectionName = ".scriblon.version";
// The largest block: a node's length is a 16-bit number.
inline constexpr std::size_t MaxVersionBlockSize = 0xFFFF;

// The size in bytes of FileName's version block; 0 when the file has none or cannot be read.
// The handle of the classic call has no use here.
unsigned GetFileVersionInfoSize(const std::string& FileName);
// Reads at most Size bytes of FileName's version block into Data; false when there is no block.
bool GetFileVersionInfo(const std::string& FileName, unsigned Size, void* Data);
// Looks SubBlock up in the block of Size bytes at Block: a path of node keys separated by
// backslashes ("StringFileInfo\040904E4\CompanyName"), each step compared without regard to
// letter case; "\" alone names the fixed part. Value and Length receive the node's value (its
// bytes; for a text node, UTF-16 characters including the terminator). False when a step is not
// found or the block is damaged.
bool VerQueryValue(const void* Block, std::size_t Size, const std::string& SubBlock,
                   const std::uint8_t*& Value, unsigned& Length);
// The same for a text node: Value receives its text (UTF-8) up to the first zero character.
bool VerQueryValue(const void* Block, std::size_t Size, const std::string& SubBlock,
                   std::string& Value);

// ---------------------------------------------------------------------------------------------
// Building blocks (the build's generator, and tests that need blocks of their own).

struct TVersionNode {
    std::string Key;
    // A text node holds UTF-8 text (stored as UTF-16 with a terminator); a binary node holds
    // bytes as they are.
    bool Text = true;
    std::string Value;
    // A text node without a value (a table) stores a value length of 0.
    bool HasValue = false;
    std::vector<TVersionNode> Children;
};

// The bytes of Node and its children, lengths and alignment filled in.
std::string EncodeVersionNode(const TVersionNode& Node);

struct TVersionNumbers {
    std::uint16_t Major = 0, Minor = 0, Release = 0, Build = 0;
};
// "1.0.0.1" (missing parts are 0, parts beyond 65535 are cut to 16 bits).
TVersionNumbers ParseVersionNumbers(const std::string& Text);

struct TVersionBlockInfo {
    TVersionNumbers FileVersion;
    TVersionNumbers ProductVersion;
    std::uint16_t Language = 0x0409; // English (United States)
    std::uint16_t CodePage = 1252;   // Windows Latin-1
    // Key and value pairs of the string table, in order.
    std::vector<std::pair<std::string, std::string>> Strings;
};

// The standard block: the fixed part (no flags, a 32-bit Windows application), one string table
// named after the language and code page ("040904E4") and the translation list naming them.
TVersionNode StandardVersionBlock(const TVersionBlockInfo& Info);
// The string table's name for a language and a code page: four hex digits each, upper case.
std::string LanguageCodeName(std::uint16_t Language, std::uint16_t CodePage);
