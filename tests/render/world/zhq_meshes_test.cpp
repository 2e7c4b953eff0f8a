/*
 * Checks the reader for .zhq mesh files, both from bytes in memory and from a file on disk. Valid
 * streams come from the fixture writer, and the bad ones are made by changing a single field or by
 * cutting or adding bytes, so each case reaches one particular check. Together the two tests pin
 * the limits from both sides: 64 meshes and a name of 127 characters load, while 65 and 128 are
 * refused.
 */
#include "render/world/zhq_meshes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "tests/support/skydome_fixture.h"
#include "tests/support/temp_dir.h"

namespace quarrion::render {
namespace {

using Bytes = std::vector<std::uint8_t>;
using quarrion::testing::ZhqFixtureMesh;

ZhqFixtureMesh one_vertex(std::string texture = "sky.tga") {
    ZhqFixtureMesh mesh;
    mesh.name = "m";
    // Three position values, four colour values and two texture coordinates.
    mesh.vertices = {{{1, 2, 3, 1, 1, 1, 1, 0, 0}}};
    mesh.texture = std::move(texture);
    return mesh;
}

TEST(ZhqMeshes, NamesTheFirstDefect) {
    // Appears only in the messages; the bytes are passed in directly and no such file is opened.
    const std::string path = "dome.zhq";
    const std::string stream = "invalid retail .zhq vertex stream: dome.zhq";
    const std::string unsafe = "unsafe retail .zhq texture name";
    ZhqFixtureMesh long_name = one_vertex();
    long_name.name.assign(128, 'n');
    ZhqFixtureMesh nan_colour = one_vertex();
    nan_colour.vertices[0][4] = std::numeric_limits<float>::quiet_NaN();
    // Just long enough for the first length check, which 11 bytes fail. It announces one mesh with
    // a one-character name and then ends.
    Bytes twelve{0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    Bytes count65 = quarrion::testing::zhq_bytes({one_vertex()});
    // The mesh count starts at byte 4.
    count65[4] = 65;
    Bytes trailing = quarrion::testing::zhq_bytes({one_vertex()});
    trailing.push_back(0);
    Bytes million = quarrion::testing::zhq_bytes({one_vertex()});
    const std::uint32_t too_many = 1'000'000;
    // The vertex count starts at byte 13: 8 bytes of header, 4 for the name length and 1 for the
    // name "m". It now claims a million vertices although one follows.
    std::memcpy(million.data() + 13, &too_many, 4);
    Bytes no_texture_length = quarrion::testing::zhq_bytes({one_vertex()});
    // Cuts the 7 characters of "sky.tga" and their 4-byte length, so the data ends right after the
    // vertex.
    no_texture_length.resize(no_texture_length.size() - 4 - 7);
    Bytes no_second_mesh = quarrion::testing::zhq_bytes({one_vertex()});
    // Announces two meshes but holds one, so reading fails at the second mesh's name.
    no_second_mesh[4] = 2;

    struct Case {
        Bytes bytes;
        std::string error;  // empty: accepted
    };
    const Case cases[] = {
        {quarrion::testing::zhq_bytes({one_vertex()}), ""},
        {quarrion::testing::zhq_bytes({one_vertex("Sky 2-b_c.d.tga")}, 0xFFFFFFFF), ""},
        {Bytes(11, 0), "missing or truncated retail .zhq mesh: dome.zhq"},
        {twelve, stream},
        {count65, "invalid retail .zhq mesh count: dome.zhq"},
        {quarrion::testing::zhq_bytes({long_name}), stream},
        {million, stream},
        {quarrion::testing::zhq_bytes({nan_colour}), "non-finite or truncated retail .zhq vertex"},
        {no_texture_length, "truncated retail .zhq texture name"},
        {no_second_mesh, "truncated retail .zhq mesh name"},
        {quarrion::testing::zhq_bytes({one_vertex("sky.TGA")}), unsafe},
        {quarrion::testing::zhq_bytes({one_vertex("sky.png")}), unsafe},
        {quarrion::testing::zhq_bytes({one_vertex("a/sky.tga")}), unsafe},
        {quarrion::testing::zhq_bytes({one_vertex("a\\sky.tga")}), unsafe},
        {quarrion::testing::zhq_bytes({one_vertex("..tga")}), unsafe},  // stem of only dots
        {trailing, "retail .zhq mesh has trailing bytes: dome.zhq"},
    };
    for (const Case& c : cases) {
        // Starts with old text, so a failure that forgets to set the message is noticed.
        std::string error = "stale";
        const auto meshes = read_zhq_mesh_bytes(c.bytes, path, error);
        EXPECT_EQ(meshes.has_value(), c.error.empty()) << c.error;
        if (!c.error.empty()) {
            EXPECT_EQ(error, c.error);
        }
    }
}

TEST(ZhqMeshes, ReadsEveryMeshOfAFileInOrder) {
    const quarrion::testing::TempDir root;
    std::vector<ZhqFixtureMesh> meshes(64, one_vertex());
    // Only the last mesh differs, so finding its texture name at the back shows that the file
    // order is kept.
    meshes[63].name.assign(127, 'z');
    meshes[63].texture = "last.tga";
    const auto file = root.write("dome.zhq", quarrion::testing::zhq_bytes(meshes));
    std::string error;
    const auto read = read_zhq_meshes(file, error);
    ASSERT_TRUE(read) << error;
    ASSERT_EQ(read->size(), 64u);
    EXPECT_EQ(read->back().texture_name, "last.tga");
    EXPECT_EQ(read->back().name.size(), 127u);
    // The reader returns coordinates as the file has them; the change to world axes happens later,
    // in the renderer.
    EXPECT_EQ(read->front().vertices[0][2], 3.0f);
    // A file that cannot be opened gives the same message as one that is too short.
    EXPECT_FALSE(read_zhq_meshes(root / "missing.zhq", error));
    EXPECT_EQ(error, "missing or truncated retail .zhq mesh: " + (root / "missing.zhq").string());
}

}  // namespace
}  // namespace quarrion::render
