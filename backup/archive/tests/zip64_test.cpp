// A member over 4 GiB: minutes of deflating, so it runs apart from the quick archive tests.
#include "backup/archive/zip_archive.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "backup/archive/tests/zip_fixture.h"

namespace {

TEST_F(ZipArchive, MemberOver4GiBUsesZip64)
{
    // A sparse file just over 4 GiB with marks at its start, around the 4 GiB boundary and at its
    // end.
    const fs::path file = db / "nagy/nagy.d01";
    const std::uint64_t size = (4ull << 30) + 1000;
    WriteFile(file, "eleje");
    {
        std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
        out.seekp(static_cast<std::streamoff>((4ull << 30) - 3));
        out << "hatar";
        out.seekp(static_cast<std::streamoff>(size - 3));
        out << "veg";
    }
    ASSERT_EQ(fs::file_size(file), size);
    ZLib zip;
    zip.baseDir = db.string();
    zip.AddFile(file.string());
    zip.target = (save / "nagy.zip").string();

    ASSERT_TRUE(zip.Zip());

    // The unzip tool takes four times as long to inflate this; zip_check.py reads every byte too and
    // also checks the local header, which a member without its zip64 field gets wrong.
    ShellResult check =
        Shell("/usr/bin/python3 " + Quote(TRAZO_TEST_SOURCE_DIR "/tests/zip_check.py") + " " + Quote(zip.target));
    EXPECT_EQ(check.status, 0) << check.output;
    EXPECT_EQ(check.output, "nagy/nagy.d01 " + std::to_string(size) + "\n");
}

}  // namespace
