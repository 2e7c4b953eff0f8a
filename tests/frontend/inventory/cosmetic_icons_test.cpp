/*
 * Follows a cosmetic icon from request to texture. A request gives back the fallback name and
 * queues a job for the cache's worker thread; pump then uploads finished pictures through the
 * renderer, at most two a call, and later requests return the icon's own key. The tests therefore
 * wait for results before they pump, since pumping earlier could find fewer ready. Most replace
 * the drawing function with a counting stub, while one draws a real model from the catalogue.
 */
#include "frontend/inventory/cosmetic_icons.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

#include "frontend/inventory/inventory_catalog.h"
#include "render/ui_renderer.h"
#include "tests/render/render_fixture.h"
#include "tests/support/source_tree.h"
#include "tests/support/temp_dir.h"

namespace quarrion::frontend {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Icons drawn at once in one colour, counted, so that a test sees every
// render the worker makes.
std::atomic<int> icon_renders{0};
// The worker thread calls this while the test thread reads the counter, which is why the counter
// is atomic.
std::vector<std::uint8_t> solid_icon(const CosmeticIconRequest&, const fs::path&) {
    ++icon_renders;
    // Four bytes a pixel for a square icon. The braces make the first factor a size_t, so the
    // whole product is computed in that type.
    return std::vector<std::uint8_t>(std::size_t{cosmetic_icon_size} * cosmetic_icon_size * 4, 200);
}
// An empty picture is how a drawing function reports failure.
std::vector<std::uint8_t> failed_icon(const CosmeticIconRequest&, const fs::path&) {
    ++icon_renders;
    return {};
}

// A request per number: the numbers differ in a variant choice, which gives
// each its own icon.
CosmeticIconRequest numbered_request(int n) {
    CosmeticIconRequest request;
    // Id and digest stay the same for each number, so the "finish" choice alone keeps the cache
    // keys apart.
    request.cosmetic.id = "sentinel";
    request.cosmetic.sha256 = std::string(64, 'a');
    request.variant_selection["finish"] = std::to_string(n);
    return request;
}

class CosmeticIconCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The counter is global and would otherwise carry over from the test before.
        icon_renders = 0;
        ASSERT_TRUE(renderer.initialize(render::testing::recording_config(dir.path(), {800, 600})))
            << renderer.last_error();
    }

    // Uploads every result of `count` requests, two a pump.
    void deliver(CosmeticIconCache& cache, std::size_t count) {
        // Waiting first makes the pump count exact: 5 results need (5 + 1) / 2 = 3 pumps and 97
        // need 49. A failed ASSERT here leaves this helper, not the test that called it.
        ASSERT_TRUE(cache.wait_for_results(count, 10s));
        for (std::size_t i = 0; i < (count + 1) / 2; ++i)
            cache.pump(renderer);
    }

    // Members are destroyed in reverse order, so the renderer goes before the folder it was
    // configured with.
    testing::TempDir dir;
    render::UiRenderer renderer;
};

// A weapon model of the catalogue whose file is in the client's own tree.
const InventoryCosmetic& plain_weapon_model() {
    for (const InventoryCosmetic& c : builtins())
        if (c.enabled && c.kind == "weapon_model" && c.scripted_skin.empty() &&
            c.asset.starts_with("client/cosmetics/") && c.character_parts.empty())
            return *find_inventory_cosmetic(c.id);
    // A function that returns a value cannot use ASSERT, so a missing model is reported by an
    // exception, which fails the test.
    throw std::runtime_error("the catalogue has no plain weapon model");
}

TEST_F(CosmeticIconCacheTest, AnIconIsTheFallbackUntilItsTextureIsUploaded) {
    const fs::path asset_root = dir.path() / "assets" / "original";
    fs::create_directories(asset_root);
    const InventoryCosmetic& weapon = plain_weapon_model();
    fs::create_directories((dir.path() / "assets" / weapon.asset).parent_path());
    fs::copy_file(quarrion::testing::source_dir() / weapon.asset,
                  dir.path() / "assets" / weapon.asset);

    // With no drawing function given, the cache renders the real model file, which must lie beside
    // asset_root in the assets folder.
    CosmeticIconCache cache(asset_root);
    CosmeticIconRequest request;
    request.cosmetic = weapon;
    EXPECT_EQ(cache.request(request, "png/rifle.png"), "png/rifle.png");
    // Holds even if the worker has already finished, because a picture becomes a texture in pump
    // and not before.
    EXPECT_EQ(cache.request(request, "png/rifle.png"), "png/rifle.png") << "still drawing";
    ASSERT_TRUE(cache.wait_for_results(1, 20s));
    cache.pump(renderer);
    EXPECT_EQ(cache.rendered_count(), 1u) << "one render for both requests";
    const std::string key = cache.request(request, "png/rifle.png");
    EXPECT_EQ(key, cosmetic_icon_key(request));
    const std::optional<render::UiTextureInfo> texture = cache.texture(key);
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->extent, (render::UiExtent{256, 256}));

    // Without its file the same cosmetic fails once and stays on the fallback.
    fs::remove(dir.path() / "assets" / weapon.asset);
    // The team is part of the key, so this is a new job that needs the file, not a second look at
    // the texture uploaded above.
    request.blue_team = false;
    EXPECT_EQ(cache.request(request, "png/rifle.png"), "png/rifle.png");
    ASSERT_TRUE(cache.wait_for_results(1, 20s));
    cache.pump(renderer);
    // A failed drawing counts as well, which brings the total from 1 to 2.
    EXPECT_EQ(cache.rendered_count(), 2u);
    EXPECT_EQ(cache.request(request, "png/rifle.png"), "png/rifle.png");
    EXPECT_FALSE(cache.texture(cosmetic_icon_key(request)));
}

TEST(CosmeticIconKey, NamesEverythingThatChangesThePicture) {
    CosmeticIconRequest base;
    base.cosmetic.id = "community-bren-v2";
    base.cosmetic.sha256 = std::string(64, 'f');
    // After id and digest come view, class and team, here at their defaults 0, 0 and 1 for blue.
    EXPECT_EQ(cosmetic_icon_key(base),
              "runtime/cosmetic/community-bren-v2/" + std::string(64, 'f') + "/0/0/1");
    CosmeticIconRequest zoomed = base;
    // Zoom is left out of the key, so zooming does not cause another render.
    zoomed.variant_selection["zoom"] = "2";
    EXPECT_EQ(cosmetic_icon_key(zoomed), cosmetic_icon_key(base));

    CosmeticIconRequest skin = base;
    skin.cosmetic.character_parts["head"] = {"client/cosmetics/h.kv6", "ab"};
    skin.cosmetic.character_parts["arms"] = {"client/cosmetics/a.kv6", "cd"};
    skin.hat = InventoryCosmetic{};
    skin.hat->id = "top-hat";
    skin.hat->sha256 = "ef";
    skin.view = -1;
    skin.class_id = 12;
    skin.blue_team = false;
    skin.variant_selection = {{"zoom", "1"}, {"colour", "red"}, {"barrel", "long"}};
    // Parts and variant choices appear in alphabetical order whatever order they were set in: arms
    // before head, barrel before colour. A fixed order keeps equal requests on one key, and zoom
    // is again missing.
    EXPECT_EQ(cosmetic_icon_key(skin), "runtime/cosmetic/community-bren-v2/" +
                                           std::string(64, 'f') +
                                           "/-1/12/0/arms:cd/head:ab/hat:top-hat:ef"
                                           "/barrel:long/colour:red");

    // Applies one change to a fresh copy of the base, so a difference in the key can be put down
    // to that field.
    const auto changed = [&](auto change) {
        CosmeticIconRequest other = base;
        change(other);
        return cosmetic_icon_key(other) != cosmetic_icon_key(base);
    };
    EXPECT_TRUE(changed([](CosmeticIconRequest& r) { r.variant_selection["colour"] = "red"; }));
    EXPECT_TRUE(changed([](CosmeticIconRequest& r) { r.blue_team = false; }));
    EXPECT_TRUE(changed([](CosmeticIconRequest& r) { r.class_id = 3; }));
    EXPECT_TRUE(changed([](CosmeticIconRequest& r) { r.view = 2; }));
    EXPECT_TRUE(changed([](CosmeticIconRequest& r) { r.hat = InventoryCosmetic{}; }));
    EXPECT_TRUE(changed([](CosmeticIconRequest& r) { r.cosmetic.sha256 = "0"; }));
}

TEST_F(CosmeticIconCacheTest, FiveResultsUploadTwoTwoAndOne) {
    CosmeticIconCache cache(dir.path(), solid_icon);
    for (int i = 0; i < 5; ++i)
        cache.request(numbered_request(i), "fallback");
    ASSERT_TRUE(cache.wait_for_results(5, 10s));
    std::vector<std::uint64_t> uploaded;
    for (int pump = 0; pump < 4; ++pump) {
        cache.pump(renderer);
        uploaded.push_back(cache.rendered_count());
    }
    // Two uploads a pump give 2, then 4, then the single one left; the fourth pump finds nothing
    // and the count stays.
    EXPECT_EQ(uploaded, (std::vector<std::uint64_t>{2, 4, 5, 5}));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(cache.request(numbered_request(i), "fallback"),
                  cosmetic_icon_key(numbered_request(i)));
}

// A failed icon is not drawn again while it is known: the worker takes jobs
// in order, so a second render of it would come before the next icon's.
TEST_F(CosmeticIconCacheTest, AFailedIconIsNotDrawnAgain) {
    CosmeticIconCache cache(dir.path(), failed_icon);
    cache.request(numbered_request(0), "fallback");
    deliver(cache, 1);
    EXPECT_EQ(cache.request(numbered_request(0), "fallback"), "fallback");
    EXPECT_FALSE(cache.texture(cosmetic_icon_key(numbered_request(0))));
    cache.request(numbered_request(1), "fallback");
    deliver(cache, 1);
    // One render for icon 0 and one for icon 1; a retry of icon 0 would have made it 3.
    EXPECT_EQ(icon_renders, 2);
}

TEST_F(CosmeticIconCacheTest, IdleIconsGoOnlyPastNinetySixAndOnlyWhenUnusedFor120Pumps) {
    CosmeticIconCache cache(dir.path(), solid_icon);
    for (int i = 0; i < 97; ++i)
        cache.request(numbered_request(i), "fallback");
    // These 49 pumps pass without a request, still under the 120 after which an unused icon may
    // go.
    deliver(cache, 97);
    ASSERT_EQ(cache.rendered_count(), 97u);
    // Every icon in use: nothing goes however long it runs.
    for (int pump = 0; pump < 130; ++pump) {
        // Asking for an icon marks it as used, so repeating it before each pump keeps its idle
        // time from growing.
        for (int i = 0; i < 97; ++i)
            cache.request(numbered_request(i), "fallback");
        cache.pump(renderer);
    }
    EXPECT_EQ(cache.size(), 97u);
    // Icon 5 is left alone: after 121 pumps it is the one that goes.
    for (int pump = 0; pump < 121; ++pump) {
        for (int i = 0; i < 97; ++i)
            if (i != 5) cache.request(numbered_request(i), "fallback");
        cache.pump(renderer);
        // Through the first 119 pumps icon 5 must still be there. The last two are left open, so
        // the test does not fix the exact pump at which it goes.
        if (pump < 119) {
            ASSERT_EQ(cache.size(), 97u) << pump;
        }
    }
    EXPECT_EQ(cache.size(), 96u);
    EXPECT_FALSE(cache.texture(cosmetic_icon_key(numbered_request(5))));
    EXPECT_TRUE(cache.texture(cosmetic_icon_key(numbered_request(6))));
}

TEST_F(CosmeticIconCacheTest, PastOneHundredTwentyEightIconsNoneIsQueued) {
    CosmeticIconCache cache(dir.path(), solid_icon);
    for (int i = 0; i < 128; ++i)
        cache.request(numbered_request(i), "fallback");
    // The limit counts icons still waiting to be drawn, since no pump has run yet. The refused
    // request adds no entry, so the size stays at 128 and the worker draws 128 pictures, not 129.
    EXPECT_EQ(cache.request(numbered_request(128), "fallback"), "fallback");
    EXPECT_EQ(cache.size(), 128u);
    deliver(cache, 128);
    EXPECT_EQ(icon_renders, 128);
}

TEST_F(CosmeticIconCacheTest, ClearReleasesEveryIconAndDrawsNoMore) {
    CosmeticIconCache cache(dir.path(), solid_icon);
    cache.request(numbered_request(0), "fallback");
    deliver(cache, 1);
    ASSERT_TRUE(cache.texture(cosmetic_icon_key(numbered_request(0))));
    cache.clear(renderer);
    EXPECT_EQ(cache.size(), 0u);
    EXPECT_FALSE(cache.texture(cosmetic_icon_key(numbered_request(0))));
    // After clear the cache still answers requests, with the fallback, but queues nothing. The
    // short wait below runs out for that reason.
    EXPECT_EQ(cache.request(numbered_request(0), "fallback"), "fallback");
    cache.pump(renderer);
    EXPECT_EQ(cache.request(numbered_request(0), "fallback"), "fallback") << "never drawn";
    EXPECT_FALSE(cache.wait_for_results(1, 50ms));
}

}  // namespace
}  // namespace quarrion::frontend
