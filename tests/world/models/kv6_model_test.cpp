/*
 * Tests KV6 models from bytes to mesh: loading, saving, refusing damaged input, meshing,
 * shrinking, recolouring, splitting arms and finding a muzzle tip. The first loader test reads
 * bytes written field by field, so it checks the format independently of save(); many others start
 * from make_box models whose voxel and face counts can be worked out by hand. Each test builds its
 * own models and folders and shares no state with the others.
 */
#include "world/models/kv6_model.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <random>

#include "tests/support/temp_dir.h"
#include "tests/world/models/kv6_fixtures.h"
#include "world/map/chunk_mesher.h"

namespace quarrion::world {
namespace {

using testing::make_box;

// Little-endian writer for hand-built files.
struct Bytes {
    std::vector<std::uint8_t> data;
    Bytes& raw(std::string_view s) {
        for (const char c : s)
            data.push_back(static_cast<std::uint8_t>(c));
        return *this;
    }
    Bytes& u8(std::uint8_t v) {
        data.push_back(v);
        return *this;
    }
    Bytes& u16(std::uint16_t v) {
        return u8(static_cast<std::uint8_t>(v)).u8(static_cast<std::uint8_t>(v >> 8));
    }
    Bytes& u32(std::uint32_t v) {
        return u16(static_cast<std::uint16_t>(v)).u16(static_cast<std::uint16_t>(v >> 16));
    }
    Bytes& f32(float v) { return u32(std::bit_cast<std::uint32_t>(v)); }
};

// A 2 x 1 x 3 model with voxels (0, 0, 1) and (1, 0, 0), (1, 0, 2).
Bytes two_column_model() {
    // Offsets that the tests below rely on: magic at 0, sizes at 4, 8 and 12, pivot at 16, 20 and
    // 24, voxel count at 28, three 8-byte records from 32, x lengths from 56 and x-y lengths from
    // 64, 68 bytes in all. Changing the layout or the number of records moves the positions
    // patched in RefusesBrokenBytesNamingTheOffset.
    Bytes b;
    b.raw("Kvxl").u32(2).u32(1).u32(3).f32(1.0f).f32(0.5f).f32(1.5f).u32(3);
    b.u8(10).u8(20).u8(30).u8(128).u16(1).u8(0x3F).u8(7);  // blue, green, red, shade, z, vis, dir
    b.u8(0).u8(0).u8(0).u8(100).u16(0).u8(0x10).u8(1);     // pure black: team-coloured
    b.u8(1).u8(2).u8(3).u8(4).u16(2).u8(0x20).u8(2);
    // The records carry no x or y; the loader recovers them from these counts. One voxel belongs
    // to x = 0 and the next two to x = 1.
    b.u32(1).u32(2);  // x lengths
    b.u16(1).u16(2);  // x-y lengths
    return b;
}

TEST(Kv6Model, LoadsHandBuiltBytes) {
    std::string error;
    const auto model = Kv6Model::load(two_column_model().data, &error);
    ASSERT_TRUE(model) << error;
    EXPECT_EQ(model->size_x, 2u);
    EXPECT_EQ(model->size_y, 1u);
    EXPECT_EQ(model->size_z, 3u);
    EXPECT_EQ(model->pivot, (std::array<float, 3>{1.0f, 0.5f, 1.5f}));
    EXPECT_EQ(model->scale, 1.0f);
    ASSERT_EQ(model->voxels.size(), 3u);
    const Kv6Voxel& first = model->voxels[0];
    EXPECT_EQ(first.x, 0);
    EXPECT_EQ(first.z, 1);
    EXPECT_EQ(first.r, 30);
    EXPECT_EQ(first.g, 20);
    EXPECT_EQ(first.b, 10);
    EXPECT_EQ(first.a, 128);
    EXPECT_EQ(first.visibility, 0x3F);
    EXPECT_EQ(first.direction, 7);
    EXPECT_FALSE(first.default_color);
    EXPECT_EQ(model->voxels[1].x, 1);
    EXPECT_TRUE(model->voxels[1].default_color);
    EXPECT_EQ(model->voxels[2].z, 2);
    EXPECT_FALSE(model->palette);
}

TEST(Kv6Model, SaveRoundTripsWithPalette) {
    Kv6Model model = make_box(3, 4, 5, {200, 100, 50, 255}, true);
    std::array<std::uint8_t, 768> palette{};
    palette[5] = 9;
    model.palette = palette;
    std::string error;
    const auto loaded = Kv6Model::load(model.save(), &error);
    ASSERT_TRUE(loaded) << error;
    EXPECT_EQ(loaded->voxels, model.voxels);
    EXPECT_EQ(loaded->pivot, model.pivot);
    EXPECT_EQ(loaded->palette, model.palette);
}

TEST(Kv6Model, RefusesBrokenBytesNamingTheOffset) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        const char* message_part;
    };
    auto with = [](auto change) {
        Bytes b = two_column_model();
        change(b.data);
        return b.data;
    };
    // Setting byte 10 turns size_y from 1 into 65537, bytes 18 and 19 turn the pivot's 1.0 into a
    // NaN, 200 voxels would need 1600 bytes of records, and byte 31 raises the count to 16777219.
    // A z of 3 is refused because size_z is 3, and an x length of 2 makes the total 4 for 3
    // records.
    const Case cases[] = {
        {"empty", {}, "at byte offset 0"},
        {"bad magic", with([](auto& d) { d[0] = 'X'; }), "\"Kvxl\" at byte offset 0"},
        {"zero size", with([](auto& d) { d[4] = 0; }), "at byte offset 4"},
        {"huge size", with([](auto& d) { d[10] = 1; }), "at byte offset 8"},
        {"nan pivot", with([](auto& d) { d[19] = 0x7F, d[18] = 0xC0; }), "at byte offset 16"},
        {"truncated records", with([](auto& d) { d.resize(40); }), "truncated"},
        {"voxel count too large", with([](auto& d) { d[28] = 200; }), "at byte offset 32"},
        {"voxel count above the limit", with([](auto& d) { d[31] = 1; }),
         "above the limit of 524288 at byte offset 28"},
        {"z outside height", with([](auto& d) { d[36] = 3; }), "at byte offset 36"},
        {"x lengths disagree", with([](auto& d) { d[56] = 2; }), "at byte offset 56"},
        {"x-y lengths disagree", with([](auto& d) { d[64] = 0; }), "at byte offset 64"},
        {"truncated palette", with([](auto& d) {
             d.insert(d.end(), {'S', 'P', 'a', 'l', 1});
         }),
         "palette"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(Kv6Model::load(c.bytes, &error)) << c.what;
        EXPECT_NE(error.find(c.message_part), std::string::npos) << c.what << ": " << error;
        // The error pointer is optional, so a refusal must also work with nowhere to write the
        // message.
        EXPECT_FALSE(Kv6Model::load(c.bytes, nullptr)) << c.what;
    }
}

TEST(Kv6Model, RefusesColumnsOutOfOrder) {
    Bytes b;
    b.raw("Kvxl").u32(1).u32(1).u32(4).f32(0).f32(0).f32(0).u32(2);
    // Both records belong to the single column, with z 2 followed by z 1. The second record starts
    // at 40 and its z lies four bytes in, hence offset 44.
    b.u8(1).u8(1).u8(1).u8(1).u16(2).u8(1).u8(0);
    b.u8(1).u8(1).u8(1).u8(1).u16(1).u8(1).u8(0);
    b.u32(2).u16(2);
    std::string error;
    EXPECT_FALSE(Kv6Model::load(b.data, &error));
    EXPECT_NE(error.find("ascending at byte offset 44"), std::string::npos) << error;
}

TEST(Kv6Model, RandomAndTruncatedInputsNeverCrash) {
    const std::vector<std::uint8_t> good = make_box(4, 3, 2, {9, 9, 9, 9}).save();
    for (std::size_t n = 0; n < good.size(); ++n) {
        std::string error;
        const std::span<const std::uint8_t> prefix(good.data(), n);
        EXPECT_FALSE(Kv6Model::load(prefix, &error)) << n;
        EXPECT_FALSE(error.empty()) << n;
    }
    // The fixed seed makes a failing round repeatable. Four bytes are overwritten, possibly the
    // same one twice or with its old value, so a round may still load; the model must then have z
    // in range and survive meshing, whose result is not checked.
    std::mt19937 random(1234);
    for (int round = 0; round < 2000; ++round) {
        std::vector<std::uint8_t> bytes = good;
        for (int flips = 0; flips < 4; ++flips)
            bytes[random() % bytes.size()] = static_cast<std::uint8_t>(random());
        std::string error;
        const auto model = Kv6Model::load(bytes, &error);
        if (model) {
            for (const Kv6Voxel& v : model->voxels)
                ASSERT_LT(v.z, model->size_z);
            model->mesh(ChunkMesherConfig{}, {1, 1, 1});
        }
    }
}

TEST(Kv6Model, LoadFileReportsTheMissingPath) {
    // TempDir is spelled with its full namespace because plain testing in this scope means
    // quarrion::world::testing, where the fixtures live.
    quarrion::testing::TempDir dir;
    std::string error;
    EXPECT_FALSE(Kv6Model::load_file(dir / "absent.kv6", &error));
    EXPECT_EQ(error, "unable to open KV6 file: " + (dir / "absent.kv6").string());
    EXPECT_FALSE(Kv6Model::load_file(dir / "absent.kv6"));

    const auto file = testing::write_kv6(dir, "kv6/box.kv6", make_box(2, 2, 2, {1, 2, 3, 4}));
    const auto model = Kv6Model::load_file(file, &error);
    ASSERT_TRUE(model) << error;
    EXPECT_EQ(model->voxels.size(), 8u);

    dir.write("kv6/broken.kv6", std::string("Kvxl\1\0\0\0"));
    EXPECT_FALSE(Kv6Model::load_file(dir / "kv6/broken.kv6", &error));
    EXPECT_NE(error.find("truncated"), std::string::npos) << error;
}

TEST(Kv6Model, MeshDrawsVisibleFacesWithTint) {
    const Kv6Model cube = make_box(1, 1, 1, {100, 200, 50, 255});
    const ChunkMesh mesh = cube.mesh(ChunkMesherConfig{}, {2.0f, 0.5f, 1.0f});
    // One voxel gives six quads of four vertices and six indices each. The tint multiplies each
    // channel, 100 * 2, 200 * 0.5 and 50 * 1, and leaves the shade of 128 in the fourth byte
    // alone.
    ASSERT_EQ(mesh.vertices.size(), 24u);
    EXPECT_EQ(mesh.indices.size(), 36u);
    for (const ChunkVertex& v : mesh.vertices) {
        EXPECT_EQ(v.color0, (std::array<std::uint8_t, 4>{200, 100, 50, 128}));
        EXPECT_EQ(v.texcoord1, 1.0f);
    }
    EXPECT_EQ(mesh.bounds_min, (std::array<float, 3>{-0.5f, -0.5f, -0.5f}));
    EXPECT_EQ(mesh.bounds_max, (std::array<float, 3>{0.5f, 0.5f, 0.5f}));
    // Each face number appears on exactly one quad.
    std::array<int, 6> faces{};
    for (std::size_t i = 0; i < mesh.vertices.size(); i += 4)
        ++faces[mesh.vertices[i].color1[0]];
    EXPECT_EQ(faces, (std::array<int, 6>{1, 1, 1, 1, 1, 1}));

    // Products are clamped at both ends: 100 * 4 and 200 * 4 stop at 255, and 50 * -1 stops at 0.
    const ChunkMesh saturated = cube.mesh(ChunkMesherConfig{}, {4.0f, 4.0f, -1.0f});
    EXPECT_EQ(saturated.vertices[0].color0, (std::array<std::uint8_t, 4>{255, 255, 0, 128}));
    EXPECT_TRUE(Kv6Model{}.mesh(ChunkMesherConfig{}, {1, 1, 1}).vertices.empty());
}

TEST(Kv6Model, InverseScaledMergesVoxels) {
    const Kv6Model box = make_box(4, 4, 4, {90, 60, 30, 255}, true);
    struct Case {
        std::uint32_t factor;
        std::uint32_t size;
        std::size_t voxels;
        float scale;
    };
    // The 4 x 4 x 4 box stores 64 - 8 = 56 voxels. Factors 0 and 1 leave it as it is, and sizes
    // round up, so factor 3 gives 2 cells along each side and not 1.
    const Case cases[] = {
        {0, 4, 56, 1.0f}, {1, 4, 56, 1.0f}, {2, 2, 8, 2.0f}, {3, 2, 8, 3.0f}, {4, 1, 1, 4.0f}};
    for (const Case& c : cases) {
        const Kv6Model reduced = box.inverse_scaled(c.factor);
        EXPECT_EQ(reduced.size_x, c.size) << c.factor;
        EXPECT_EQ(reduced.voxels.size(), c.voxels) << c.factor;
        EXPECT_EQ(reduced.scale, c.scale) << c.factor;
    }
    // Each of the eight cells covers one interior voxel that was not stored, which is why the
    // counts below speak of 7 and not 8. Each cell shows three outer faces.
    const Kv6Model half = box.inverse_scaled(2);
    EXPECT_EQ(half.pivot, (std::array<float, 3>{1.0f, 1.0f, 1.0f}));
    // The reduced model keeps its size on screen and draws only outer faces.
    const ChunkMesh full = box.mesh(ChunkMesherConfig{}, {1, 1, 1});
    const ChunkMesh small = half.mesh(ChunkMesherConfig{}, {1, 1, 1});
    EXPECT_EQ(small.bounds_min, full.bounds_min);
    EXPECT_EQ(small.bounds_max, full.bounds_max);
    EXPECT_EQ(small.vertices.size(), 8u * 3 * 4);
    // Team colour follows the majority of a cell's stored voxels: the upper
    // cells hold 4 team voxels of 7, the lower ones none.
    for (const Kv6Voxel& v : half.voxels)
        EXPECT_EQ(v.default_color, v.z == 0) << v.x << v.y << v.z;
}

TEST(Kv6Model, ColourEditsFollowTheTeamVoxels) {
    Kv6Model box = make_box(2, 2, 2, {64, 128, 255, 255}, true);
    box.apply_cosmetic_palette({128, 64, 255});
    box.apply_default_color({10, 20, 30, 255});
    for (const Kv6Voxel& v : box.voxels) {
        if (v.z == 0) {
            EXPECT_EQ(std::tie(v.r, v.g, v.b), std::make_tuple(10, 20, 30));
        } else {
            // 64 * 128 / 128, 128 * 64 / 128, 255 * 255 / 128 clamped.
            EXPECT_EQ(std::tie(v.r, v.g, v.b), std::make_tuple(64, 64, 255));
        }
    }
    // The first recolouring left these voxels no longer black, so the flag and not the current
    // colour must decide which voxels change.
    box.apply_default_color({1, 2, 3, 255});  // recolouring works again
    EXPECT_EQ(box.voxels.front().r, 1);

    box.offset_pivots({0.0f, 0.0f, 6.0f});
    EXPECT_EQ(box.pivot, (std::array<float, 3>{1.0f, 1.0f, 7.0f}));
}

TEST(Kv6Model, ArticulatedClassicArmsSplitsOnlyTheClassicModel) {
    // The cut falls at x = 6. The second half has its voxels renumbered from 0 and its pivot moved
    // by the same 6, so it still lines up with the first; the voxel total shows that none are
    // added or lost along the cut.
    const Kv6Model arms = make_box(12, 10, 6, {5, 5, 5, 5});
    const auto parts = arms.articulated_classic_arms();
    ASSERT_TRUE(parts);
    EXPECT_EQ((*parts)[0].size_x, 6u);
    EXPECT_EQ((*parts)[1].size_x, 6u);
    EXPECT_EQ((*parts)[0].voxels.size() + (*parts)[1].voxels.size(), arms.voxels.size());
    for (const Kv6Voxel& v : (*parts)[1].voxels)
        EXPECT_LT(v.x, 6);
    EXPECT_EQ((*parts)[1].pivot[0], arms.pivot[0] - 6.0f);

    EXPECT_FALSE(make_box(12, 10, 5, {}).articulated_classic_arms());
    Kv6Model scaled = arms;
    scaled.scale = 2.0f;
    EXPECT_FALSE(scaled.articulated_classic_arms());
}

TEST(Kv6Model, MuzzleTipIsTheFrontOfTheMesh) {
    // A barrel 2 wide, 8 long along y, 2 high; the tip is at its -y end.
    Kv6Model barrel = make_box(2, 8, 2, {50, 50, 50, 255});
    // With the pivot at the origin, mesh positions equal voxel coordinates, so the middle of the
    // front face is x = 1, y = 0, z = 1.
    barrel.pivot = {0.0f, 0.0f, 0.0f};
    const ViewModelMuzzleTip tip =
        view_model_muzzle_tip(barrel.mesh(ChunkMesherConfig{}, {1, 1, 1}));
    ASSERT_TRUE(tip.valid);
    EXPECT_EQ(tip.point, (std::array<float, 3>{1.0f, 0.0f, 1.0f}));
    EXPECT_FALSE(view_model_muzzle_tip(ChunkMesh{}).valid);

    // Meshes whose vertex count is not a whole number of quads (two and six
    // vertices) are read only within their vertices.
    for (const std::size_t count : {std::size_t{2}, std::size_t{6}}) {
        ChunkMesh odd;
        // All these vertices have y = 0, so a tip worked out from them alone has 0 there too,
        // while a read past the end could bring in anything.
        odd.vertices.resize(count);
        for (std::size_t i = 0; i < count; ++i)
            odd.vertices[i].position = {static_cast<float>(i), 0.0f, 0.0f};
        const ViewModelMuzzleTip odd_tip = view_model_muzzle_tip(odd);
        EXPECT_TRUE(odd_tip.valid) << count;
        EXPECT_EQ(odd_tip.point[1], 0.0f) << count;
    }
}

}  // namespace
}  // namespace quarrion::world
