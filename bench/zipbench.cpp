// Driver of archive_bench.sh: packs every regular file below FOLDER into ARCHIVE with ZLib, the
// member names relative to FOLDER, as a save packs a database folder.
#include "backup/archive/zip_archive.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: zipbench FOLDER ARCHIVE\n");
        return 2;
    }
    ZLib zip;
    zip.baseDir = argv[1];
    zip.target = argv[2];
    for (const auto& entry : std::filesystem::recursive_directory_iterator(argv[1]))
        if (entry.is_regular_file())
            zip.AddFile(entry.path().string());
    std::sort(zip.files.begin(), zip.files.end());
    return zip.Zip() ? 0 : 1;
}
