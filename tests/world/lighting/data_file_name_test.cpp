/*
 * Checks the rule that decides whether a name may serve as a data file name: plain characters, a
 * stem before the wanted extension in either letter case, and no path parts.
 */
#include "world/lighting/data_file_name.h"

#include <gtest/gtest.h>

#include <string>

namespace quarrion::world {
namespace {

TEST(DataFileName, AcceptsOnlyPlainNamesWithTheirExtension) {
    struct Case {
        // A std::string built with an explicit length, so that the case with an embedded zero
        // keeps its 8 bytes; a C string would end at "sky".
        std::string name;
        const char* extension;
        bool safe;
    };
    const Case cases[] = {
        {"Sky Top-1_a.tga", ".tga", true},
        {"sky.TGA", ".tga", true},
        {"v1.2.zhq", ".zhq", true},
        {"Test", "", true},
        {"sky.png", ".tga", false},
        {".tga", ".tga", false},
        {"...tga", ".tga", false},
        {"..", "", false},
        {"", "", false},
        {"../sky.tga", ".tga", false},
        {"dir/sky.tga", ".tga", false},
        {"dir\\sky.tga", ".tga", false},
        {"sky:.tga", ".tga", false},
        {std::string("sky\0.tga", 8), ".tga", false},
        {"sk\xc3\xa9.tga", ".tga", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_safe_data_file_name(c.name, c.extension), c.safe)
            << "'" << c.name << "' with '" << c.extension << "'";
    }
}

}  // namespace
}  // namespace quarrion::world
