/*
 * Checks that TempDir removes its folder even when a subfolder is locked, and that bytes survive a
 * round trip.
 */
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace quarrion::testing {

TEST(TempDir, RemovesEverythingIncludingReadOnlyFolders) {
    std::filesystem::path kept;
    {
        TempDir dir;
        kept = dir.path();
        dir.write("a/b/file.txt", "bytes");
        std::filesystem::permissions(dir / "a/b", std::filesystem::perms::owner_read);
        EXPECT_TRUE(std::filesystem::is_directory(kept));
    }
    EXPECT_FALSE(std::filesystem::exists(kept));
}

TEST(TempDir, WritesAndReadsBytesUnchanged) {
    TempDir dir;
    // The explicit length keeps the zero byte and what follows; without it the string would end
    // after "a".
    const std::string bytes("a\0b\r\n", 5);
    dir.write("x.bin", bytes);
    EXPECT_EQ(read_file(dir / "x.bin"), bytes);
}

}  // namespace quarrion::testing
