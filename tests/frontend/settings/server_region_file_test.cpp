#include "frontend/settings/server_region_file.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/temp_dir.h"

namespace quarrion::frontend {
namespace {

TEST(ServerRegionFile, TheFirstWordNamesARegionExactly) {
    struct Case {
        std::string text;
        std::optional<std::uint8_t> region;
    };
    const Case cases[] = {
        {"us_west", 0},
        {"us_east\n", 1},
        {"europe", 2},
        {"\t australia  us_west\r\n", 3},  // only the first word counts
        {"europe\nus_east", 2},
        {"Europe", std::nullopt},  // names are compared exactly
        {"eu", std::nullopt},
        {"europe2", std::nullopt},
        {" \n\t", std::nullopt},
        {"", std::nullopt},
        {std::string("europe\0", 7), std::nullopt},       // a NUL is part of the word
        {std::string(58, ' ') + "europe", 2},             // the word ends at byte 64
        {std::string(59, ' ') + "europe", std::nullopt},  // cut to "europ" by the limit
        {std::string(10'000, ' ') + "europe", std::nullopt},
    };
    for (const Case& c : cases) {
        testing::TempDir dir;
        EXPECT_EQ(read_server_region(dir.write("server_region.txt", c.text)), c.region)
            << '"' << c.text.substr(0, 80) << '"';
    }
}

TEST(ServerRegionFile, AMissingFileOrAFolderNamesNone) {
    testing::TempDir dir;
    EXPECT_EQ(read_server_region(dir / "server_region.txt"), std::nullopt);
    EXPECT_EQ(read_server_region(dir.make_dir("server_region.txt")), std::nullopt);
}

}  // namespace
}  // namespace quarrion::frontend
