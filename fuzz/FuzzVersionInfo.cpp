// libFuzzer target for the version block reader: the input is a whole file, read by path (the
// ELF section headers), and is also looked into directly as a block.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "VersionInfo.h"

namespace {
const std::string& ScratchFile()
{
    static const std::string Name = [] {
        char Template[] = "/tmp/fuzz-version-XXXXXX";
        const int Fd = ::mkstemp(Template);
        if (Fd < 0)
            std::abort();
        ::close(Fd);
        return std::string(Template);
    }();
    return Name;
}

void LookEverywhere(const void* Block, std::size_t Size)
{
    std::string Text;
    const std::uint8_t* Value = nullptr;
    unsigned Length = 0;
    for (const char* Path : {"\\", "VarFileInfo\\Translation", "StringFileInfo\\040904E4\\CompanyName",
                             "StringFileInfo\\040904e4\\legaltrademarks", "a\\b\\c\\d\\e"}) {
        VerQueryValue(Block, Size, Path, Text);
        VerQueryValue(Block, Size, Path, Value, Length);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    LookEverywhere(Data, Size);
    const std::string& Name = ScratchFile();
    if (std::FILE* F = std::fopen(Name.c_str(), "wb")) {
        std::fwrite(Data, 1, Size, F);
        std::fclose(F);
    }
    const unsigned BlockSize = GetFileVersionInfoSize(Name);
    if (BlockSize > 0) {
        std::string Block(BlockSize, '\0');
        if (GetFileVersionInfo(Name, BlockSize, Block.data()))
            LookEverywhere(Block.data(), Block.size());
    }
    return 0;
}
