// pakwriter: packs a folder into a pak archive.
//   pakwriter <folder> <archive>
// Every regular file below the folder becomes an entry named by its path
// relative to the folder ("images\fish.png"); symbolic links are skipped.
// Write the archive outside the folder, or a previous archive is packed too.
#include "tools/pakwriter/PakWriter.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <folder> <archive>\n", argv[0]);
        return 2;
    }
    std::string error;
    if (!PackFolder(argv[1], argv[2], error)) {
        std::fprintf(stderr, "pakwriter: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
