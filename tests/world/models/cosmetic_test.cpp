/*
 * Checks cosmetic preview rendering, the substitution of missing cosmetic files and the reading of
 * weapon presentation settings. The preview tests build small box models, render them straight
 * from the model or through a mesh, and inspect the returned RGBA bytes. The file tests write JSON
 * into a temporary folder of their own and compare what the loaders make of it. Bad input is
 * expected to give an empty result, a default value or the unchanged path, so no test waits for an
 * exception.
 */
#include <gtest/gtest.h>

#include <thread>

#include "tests/support/temp_dir.h"
#include "tests/world/models/kv6_fixtures.h"
#include "world/map/chunk_mesher.h"
#include "world/models/cosmetic_file.h"
#include "world/models/cosmetic_preview.h"
#include "world/models/weapon_presentation.h"

namespace quarrion::world {
namespace {

using testing::make_box;

using Pixel = std::array<std::uint8_t, 4>;

// Pixels are stored row by row, four bytes each, with no padding between rows: at width 20, pixel
// (5, 5) starts at byte (5 * 20 + 5) * 4 = 420. Nothing checks the bounds, so callers assert the
// image size first.
Pixel pixel_at(const std::vector<std::uint8_t>& image, std::uint32_t width, std::uint32_t x,
               std::uint32_t y) {
    // Widening y before the multiplication keeps the whole index in size_t.
    const std::size_t at = (std::size_t{y} * width + x) * 4;
    return {image[at], image[at + 1], image[at + 2], image[at + 3]};
}

// One voxel seen from the front fills a square fitted into the margins: with a
// 20 x 20 image and a 5-pixel margin the front face covers pixels 5..14 in its
// colour times the -y face shade (0.75); the outline rings it at distance 1.
TEST(CosmeticPreview, RendersAKnownModelPixelForPixel) {
    const Kv6Model voxel = make_box(1, 1, 1, {200, 100, 40, 255});
    const ChunkMesh mesh = voxel.mesh(ChunkMesherConfig{}, {1, 1, 1});
    // 200, 100 and 40 times 0.75 give exactly 150, 75 and 30, so the comparison needs no
    // tolerance. Alpha is not shaded.
    const Pixel face = {150, 75, 30, 255};
    const Pixel clear = {0, 0, 0, 0};
    // The pass without an outline proves that the square itself has the right size; the second
    // proves that the outline is added outside it and leaves the face untouched.
    for (double outline : {0.0, 1.0}) {
        CosmeticPreviewStyle style{20, 20, 5.0, 0.0, 0.0, outline};
        const auto image = cosmetic_preview(mesh, 0.0, 1.0, style);
        ASSERT_EQ(image.size(), 20u * 20 * 4);
        for (std::uint32_t y = 0; y < 20; ++y)
            for (std::uint32_t x = 0; x < 20; ++x) {
                const bool inside = x >= 5 && x < 15 && y >= 5 && y < 15;
                // Distance to the square, for the 1-pixel round outline.
                const int dx = x < 5 ? 5 - int(x) : (x >= 15 ? int(x) - 14 : 0);
                // Both offsets count from the nearest covered pixel: 4 and 15 are each 1 away, and
                // 5 to 14 give 0.
                const int dy = y < 5 ? 5 - int(y) : (y >= 15 ? int(y) - 14 : 0);
                // Squared distance makes the corners round: (4, 5) has 1 + 0 and belongs to the
                // ring, while (4, 4) has 1 + 1 = 2 and stays clear.
                const bool ring = !inside && outline > 0 && dx * dx + dy * dy <= 1;
                const Pixel expected = inside ? face
                                       : ring ? Pixel{cosmetic_preview_colors::outline}
                                              : clear;
                // The fatal assertion ends the test at the first wrong pixel, instead of reporting
                // up to 400 of them for each pass.
                ASSERT_EQ(pixel_at(image, 20, x, y), expected)
                    << x << ',' << y << " outline " << outline;
            }
    }
}

TEST(CosmeticPreview, SizesZoomAndEmptyMeshes) {
    const ChunkMesh mesh = make_box(2, 1, 1, {9, 9, 9, 255}).mesh(ChunkMesherConfig{}, {1, 1, 1});
    struct Case {
        std::uint32_t width, height;
        std::size_t bytes;
    };
    // A zero side or one above 1024 yields no bytes at all, while 1024 itself is accepted: 1024 *
    // 1 * 4 = 4096. The 1 x 1 case keeps the default margins and must still return its single
    // pixel.
    const Case cases[] = {{0, 10, 0}, {10, 0, 0}, {1025, 10, 0}, {1, 1, 4}, {1024, 1, 4096}};
    for (const Case& c : cases) {
        CosmeticPreviewStyle style;
        style.width = c.width;
        style.height = c.height;
        EXPECT_EQ(cosmetic_preview(mesh, 0.0, 1.0, style).size(), c.bytes)
            << c.width << 'x' << c.height;
    }
    // A mesh without geometry is not an error, unlike a refused size: the result is a full-size
    // image, 540 x 264 by default, with every byte zero.
    const auto empty = cosmetic_preview(ChunkMesh{}, 0.0, 1.0, CosmeticPreviewStyle{});
    ASSERT_EQ(empty.size(), 540u * 264 * 4);
    EXPECT_TRUE(std::all_of(empty.begin(), empty.end(), [](std::uint8_t b) { return b == 0; }));

    // Measures the drawn size as the number of pixels with non-zero alpha, which starts at byte 3
    // and recurs every 4 bytes. The outline is off, so only the model counts.
    auto covered = [&](double zoom) {
        CosmeticPreviewStyle style{100, 100, 10.0, 0.0, 0.0, 0.0};
        const auto image = cosmetic_preview(mesh, 0.0, zoom, style);
        std::size_t n = 0;
        for (std::size_t i = 3; i < image.size(); i += 4)
            n += image[i] != 0;
        return n;
    };
    EXPECT_EQ(covered(0.1), covered(0.6));  // zoom is limited to 0.6..1.5
    EXPECT_EQ(covered(9.0), covered(1.5));
    EXPECT_LT(covered(0.6), covered(1.0));
    // NaN compares false with both limits, so ordinary clamping could let it through; it has to
    // act as the neutral zoom 1.0.
    EXPECT_EQ(covered(std::nan("")), covered(1.0));
}

// The box is pure black, so a centre pixel near the team colour times the 0.75 face shade shows
// that black voxels were recoloured. The tolerance of 1 allows for rounding to whole bytes.
TEST(CosmeticPreview, ModelPreviewUsesTheTeamColour) {
    const Kv6Model model = make_box(2, 2, 2, {0, 0, 0, 255});  // all team colour
    for (bool blue : {true, false}) {
        const auto image = cosmetic_preview(model, std::nullopt, blue, 0.0, 1.0);
        ASSERT_EQ(image.size(), 570'240u);
        const Pixel centre = pixel_at(image, 540, 270, 132);
        const VxlColor team =
            blue ? cosmetic_preview_colors::blue_team : cosmetic_preview_colors::green_team;
        EXPECT_NEAR(centre[0], team.r * 0.75, 1.0);
        EXPECT_NEAR(centre[2], team.b * 0.75, 1.0);
    }
}

TEST(CosmeticFile, ResolvesSubstitutesInsideTheCosmeticsFolder) {
    quarrion::testing::TempDir dir;
    dir.write("client/cosmetics/present.kv6", std::string("x"));
    // Keys may be relative to the cosmetics folder or spelled out from "client/". The unusable
    // entries sit beside good ones, which must keep working.
    dir.write("client/cosmetics/retail-substitutes.json", std::string(R"({"files": {
        "hats/missing.kv6": "client/cosmetics/present.kv6",
        "client/cosmetics/full.kv6": "client/cosmetics/present.kv6",
        "escape.kv6": "client/cosmetics/../../secret",
        "other.kv6": "client/other/file.kv6",
        "number.kv6": 5}})"));
    const auto root = dir.path();
    struct Case {
        std::filesystem::path asked;
        std::filesystem::path expected;
    };
    // An existing file resolves to itself, and a path with no usable substitute comes back
    // unchanged. The last row shares the tail "hats/missing.kv6" with a listed key but lies
    // outside client/cosmetics, so the key must not match.
    const Case cases[] = {
        {root / "client/cosmetics/present.kv6", root / "client/cosmetics/present.kv6"},
        {root / "client/cosmetics/hats/missing.kv6", root / "client/cosmetics/present.kv6"},
        {root / "client/cosmetics/full.kv6", root / "client/cosmetics/present.kv6"},
        {root / "client/cosmetics/escape.kv6",
         root / "client/cosmetics/escape.kv6"},                                      // ".." refused
        {root / "client/cosmetics/other.kv6", root / "client/cosmetics/other.kv6"},  // wrong prefix
        {root / "client/cosmetics/number.kv6", root / "client/cosmetics/number.kv6"},
        {root / "client/cosmetics/unknown.kv6", root / "client/cosmetics/unknown.kv6"},
        {root / "elsewhere/hats/missing.kv6", root / "elsewhere/hats/missing.kv6"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(resolve_cosmetic_file(c.asked), c.expected) << c.asked;

    // Several threads at once agree.
    std::vector<std::filesystem::path> seen(8);
    std::vector<std::thread> threads;
    // Each thread writes only its own element of a vector that is never resized, so no lock is
    // needed. The index is captured by value because the loop goes on changing it.
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&, i] {
            seen[i] = resolve_cosmetic_file(root / "client/cosmetics/hats/missing.kv6");
        });
    // Joining comes before the comparison, since the results may only be read once all writers
    // have finished.
    for (auto& t : threads)
        t.join();
    for (const auto& p : seen)
        EXPECT_EQ(p, root / "client/cosmetics/present.kv6");
}

TEST(WeaponPresentation, ReadsTheListInFileOrder) {
    quarrion::testing::TempDir dir;
    // The JSON is written beside this folder, not in it, so the loader has to find
    // client/cosmetics from the parent of the asset root.
    const auto asset_root = dir / "assets";
    EXPECT_TRUE(load_weapon_presentations(asset_root).empty());  // no file
    dir.write("client/cosmetics/weapon-presentation.json", std::string(R"({"weapons": [
        {"id": "gold-pistol", "fire_gain": 0.5, "fire_samples": ["a", "b", 3],
         "cues": {"raise": ["r1"], "empty": []}, "model_sha256": "abc",
         "sight_tags": {"front": [1, 2, 3], "rear": [4, 5, 6], "eye_distance": 7}},
        {"fire_gain": 2},
        {"id": "plain", "fire_gain": "loud"}]})"));
    const auto list = load_weapon_presentations(asset_root);
    // Three entries give two results, because the one without an id is dropped. Smaller faults
    // cost only the value concerned: the number 3 vanishes from the samples, and the text "loud"
    // leaves the gain at 1.0.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].id, "gold-pistol");
    EXPECT_EQ(list[0].fire_gain, 0.5f);
    EXPECT_EQ(list[0].fire_samples, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(list[0].cues.at("raise"), (std::vector<std::string>{"r1"}));
    EXPECT_TRUE(list[0].cues.at("empty").empty());
    ASSERT_TRUE(list[0].sight_tags);
    EXPECT_EQ(list[0].sight_tags->eye_distance, 7.0f);
    EXPECT_EQ(list[1].id, "plain");
    EXPECT_EQ(list[1].fire_gain, 1.0f);
    EXPECT_EQ(weapon_presentation(asset_root, "gold-pistol")->model_sha256, "abc");
    EXPECT_FALSE(weapon_presentation(asset_root, "absent"));

    // Well-formed JSON nested 65,000 levels deep, which must be turned down for its depth.
    std::string deep = R"({"weapons": [{"id": "deep", "x": )";
    deep += std::string(65'000, '[') + std::string(65'000, ']') + "}]}";
    // Trailing spaces are legal in JSON, so padding to exactly the limit keeps the size check from
    // being the cause of the rejection. The limit must stay above the roughly 130,000 bytes of
    // text, or this call would cut off the closing brackets.
    deep.resize(max_weapon_presentation_bytes, ' ');
    const std::string broken[] = {"{", "[]", R"({"weapons": 5})",
                                  std::string(max_weapon_presentation_bytes + 1, ' '), deep};
    // Every write replaces the previous file, so the loader must read it afresh and not return the
    // good list from earlier.
    for (const std::string& text : broken) {
        dir.write("client/cosmetics/weapon-presentation.json", text);
        EXPECT_TRUE(load_weapon_presentations(asset_root).empty()) << text.substr(0, 20);
    }
}

}  // namespace
}  // namespace quarrion::world
