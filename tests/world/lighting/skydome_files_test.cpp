/*
 * Checks the readers that turn a sky dome's files into data: a forgiving parser for the text
 * definition, a strict one for the binary mesh, and the two rules for file names. The definition
 * parser keeps what it read before a mistake, while the mesh parser refuses the whole input. The
 * name rule is exact about case and characters; the folder lookup ignores case and returns the
 * name as stored. All of them report failure through an empty result.
 */
#include "world/lighting/skydome_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/support/skydome_fixture.h"
#include "tests/support/temp_dir.h"

namespace quarrion::world {
namespace {

using quarrion::testing::TempDir;

TEST(DomeDefinition, LenientReaderTable) {
    struct Case {
        const char* text;
        std::size_t layers;
        std::array<float, 3> rotation_of_a;  // 9s when the rotation object holds no "a"
        float scale_of_b;
    };
    const std::array<float, 3> none{9, 9, 9};
    // A list or object ends at the first thing the reader does not expect, and what came before is
    // kept: in the first row 5 ends the list after "a". Commas between numbers are optional. 1e99
    // does not fit a float and drops the entry, while "1.5e" is read as 1.5. Without at least one
    // layer there is no definition at all.
    const Case cases[] = {
        {R"({"render_list": ["a", 5, "b"]})", 1, none, 1},  // the list ends at the number
        {R"({"render_list": ["a","b"], "rotation": {"a": [1 2 3]}})", 2, {1, 2, 3}, 1},
        {R"({"render_list": ["a"], "rotation": {"a": [1, 2, 3})", 1, {1, 2, 3}, 1},  // no "]"
        {R"({"render_list": ["a"], "rotation": {"a": [1, 2, 3, 4], "b": [5, 6, 7]}})",
         1,
         {1, 2, 3},
         1},  // a fourth number ends the object after "a"
        {R"({"render_list": ["a"], "rotation": {"a": [1e99, 2, 3]}})", 1, none, 1},
        {R"({"render_list": ["a"], "rotation": {"a": [1.5e, 2, 3]}})", 1, {1.5f, 2, 3}, 1},
        {R"({"render_list": ["a"], "scale": {"b": 2, "c": "x"}})", 1, none, 2},
        {R"({"render_list": ["x\"y"]})", 1, none, 1},  // a backslash is an ordinary byte
        {R"({"render_list": []})", 0, none, 1},
        {R"({"render_list": "a"})", 0, none, 1},
        {R"({"layers": ["a"]})", 0, none, 1},
        {"", 0, none, 1},
    };
    for (const Case& c : cases) {
        const auto definition = parse_dome_definition_text(c.text);
        if (c.layers == 0) {
            EXPECT_FALSE(definition) << c.text;
            continue;
        }
        ASSERT_TRUE(definition) << c.text;
        EXPECT_EQ(definition->render_list.size(), c.layers) << c.text;
        // The fallback of 9s occurs in none of the texts, so it shows that the entry is absent and
        // not merely zero. An absent scale reads as 1.
        EXPECT_EQ(lookup(definition->rotation, "a", none), c.rotation_of_a) << c.text;
        EXPECT_EQ(lookup_scale(definition->scale, "b"), c.scale_of_b) << c.text;
    }
    // The string ends at the quote after the backslash, so the name is x and a backslash; the y
    // that follows then ends the list.
    EXPECT_EQ(parse_dome_definition_text(R"({"render_list": ["x\"y"]})")->render_list[0], "x\\");
}

TEST(DomeDefinition, SixtyFourLayersAtMost) {
    // Builds a definition with n distinct names, l0, l1 and so on. A list of 65 is refused
    // outright rather than cut to 64.
    const auto list = [](int n) {
        std::string text = R"({"render_list": [)";
        for (int i = 0; i < n; ++i)
            text += (i ? ",\"l" : "\"l") + std::to_string(i) + "\"";
        return text + "]}";
    };
    EXPECT_TRUE(parse_dome_definition_text(list(64)));
    EXPECT_FALSE(parse_dome_definition_text(list(65)));
}

TEST(ReducedZhqReader, AcceptsWhatTheLimitsAllowAndNothingElse) {
    using quarrion::testing::ZhqFixtureMesh;
    const auto mesh = quarrion::testing::triangle_mesh("anything/at all");
    ZhqFixtureMesh long_name = mesh;
    long_name.name.assign(128, 'n');
    ZhqFixtureMesh nan_vertex = mesh;
    // The bad value sits in the second vertex, at its fifth number, so a check of the positions or
    // of the first vertex alone would miss it.
    nan_vertex.vertices[1][4] = std::numeric_limits<float>::quiet_NaN();
    ZhqFixtureMesh infinite = mesh;
    infinite.vertices[0][0] = std::numeric_limits<float>::infinity();
    auto trailing = quarrion::testing::zhq_bytes({mesh});
    trailing.push_back(7);
    auto zero_count = quarrion::testing::zhq_bytes({mesh});
    // Byte 4 is the low byte of the mesh count. Writing only this byte is enough, as the count was
    // 1 and the upper bytes are zero.
    zero_count[4] = 0;
    auto big_count = quarrion::testing::zhq_bytes({mesh});
    big_count[4] = 65;
    auto million = quarrion::testing::zhq_bytes({mesh});
    const std::uint32_t too_many = 1'000'000;
    // Skips the 8-byte header, the 4-byte length of the name and the name itself, and overwrites
    // the number that follows. memcpy is used because this offset need not be aligned for a 32-bit
    // value.
    std::memcpy(million.data() + 8 + 4 + mesh.name.size(), &too_many, 4);

    EXPECT_TRUE(parse_zhq_bytes(quarrion::testing::zhq_bytes({mesh})));
    // Bytes after the last mesh are ignored, but a single missing byte is refused below.
    EXPECT_TRUE(parse_zhq_bytes(trailing));
    EXPECT_FALSE(parse_zhq_bytes(quarrion::testing::zhq_bytes({long_name})));
    EXPECT_FALSE(parse_zhq_bytes(quarrion::testing::zhq_bytes({nan_vertex})));
    EXPECT_FALSE(parse_zhq_bytes(quarrion::testing::zhq_bytes({infinite})));
    EXPECT_FALSE(parse_zhq_bytes(zero_count));
    EXPECT_FALSE(parse_zhq_bytes(big_count));
    EXPECT_FALSE(parse_zhq_bytes(million));
    auto truncated = quarrion::testing::zhq_bytes({mesh});
    truncated.pop_back();
    EXPECT_FALSE(parse_zhq_bytes(truncated));
    // The mesh reader does not judge the texture name; a slash passes here and has to be refused
    // by whoever opens the image.
    EXPECT_EQ(parse_zhq_bytes(quarrion::testing::zhq_bytes({mesh}))->front().texture_name,
              "anything/at all");
}

TEST(CaseInsensitiveLookup, FindsTheFileWhateverItsCase) {
    const TempDir root;
    root.write("tga/sky.tga", "x");
    // The path comes back with the spelling found in the folder, not the one asked for, so it can
    // be opened on a case-sensitive file system.
    EXPECT_EQ(resolve_case_insensitive(root / "tga", "Sky.TGA"), root / "tga" / "sky.tga");
    EXPECT_EQ(resolve_case_insensitive(root / "tga", "sky.tga"), root / "tga" / "sky.tga");
    EXPECT_TRUE(resolve_case_insensitive(root / "tga", "cloud.tga").empty());
    // A folder that does not exist gives an empty path, just like a missing file.
    EXPECT_TRUE(resolve_case_insensitive(root / "missing", "sky.tga").empty());
}

TEST(SkydomeFileNames, OneRuleWithExactExtension) {
    struct Case {
        const char* name;
        const char* extension;
        bool safe;
    };
    // Before the exact extension there must be a stem of plain characters; letters, digits, space,
    // hyphen and underscore pass. "...tga" leaves ".." as its stem and is refused, as is either
    // kind of slash.
    const Case cases[] = {
        {"Sky 1-a_b.tga", ".tga", true}, {".tga", ".tga", false},    {"...tga", ".tga", false},
        {"sky.TGA", ".tga", false},      {"a/b.tga", ".tga", false}, {"a\\b.tga", ".tga", false},
        {"../x.zhq", ".zhq", false},     {"x.zhq", ".zhq", true},    {"Egypt.txt", ".txt", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(is_safe_skydome_file_name(c.name, c.extension, 127), c.safe) << c.name;
    // The limit counts the extension: 125 + 4 = 129 is more than 127.
    EXPECT_FALSE(is_safe_skydome_file_name(std::string(125, 'a').append(".tga"), ".tga", 127));
}

}  // namespace
}  // namespace quarrion::world
