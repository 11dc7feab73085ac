// Writes the crafted metafiles into a folder as seeds of the picture target: each file with the
// format byte that the target reads first (4 for emf, 5 for wmf) in front.

#include <cstdio>
#include <fstream>
#include <string>

#include "CraftedMetafiles.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    for (const CraftedMetafiles::TCrafted& Seed : CraftedMetafiles::Seeds()) {
        const bool Enhanced = Seed.Name.size() > 4 && Seed.Name.compare(Seed.Name.size() - 4, 4, ".emf") == 0;
        std::ofstream Out(std::string(argv[1]) + "/crafted-" + Seed.Name, std::ios::binary);
        Out.put(static_cast<char>(Enhanced ? 4 : 5));
        Out.write(reinterpret_cast<const char*>(Seed.Data.data()), static_cast<std::streamsize>(Seed.Data.size()));
        if (!Out) {
            std::fprintf(stderr, "%s: cannot write %s\n", argv[0], Seed.Name.c_str());
            return 1;
        }
    }
    return 0;
}
