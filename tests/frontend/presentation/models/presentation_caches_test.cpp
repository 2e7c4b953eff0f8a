/*
 * Checks the small bookkeeping types that keep model loading and mesh slots within fixed limits,
 * plus the layout helpers of the view model and toolbar. BoundedCache limits what is kept by key
 * and remembers failed builds. The slot types hand out numbers from fixed ranges, and the
 * accessory pool also limits uploads per pass and reuses slots by age. Apart from the model
 * loading test, which writes a real file, the tests run on plain values and callbacks, with no
 * renderer.
 */
#include <gtest/gtest.h>

#include <string>

#include "frontend/presentation/characters/character_accessory_pool.h"
#include "frontend/presentation/models/bounded_cache.h"
#include "frontend/presentation/models/runtime_models.h"
#include "frontend/presentation/view_model/hud_toolbar_window.h"
#include "frontend/presentation/view_model/view_model_layout.h"
#include "settings/client_settings.h"
#include "tests/frontend/presentation/model_fixture.h"
#include "tests/support/strings.h"
#include "tests/support/temp_dir.h"

namespace quarrion::frontend {
namespace {

TEST(BoundedCache, EvictsTheLeastRecentlyUsedAndRemembersFailures) {
    BoundedCache<int, std::string> cache(3);
    cache.insert(1, "one");
    cache.insert(2, "two");
    cache.insert(3, "three");
    // The lookup counts as a use, so the order from oldest is now 2, 3, 1 and inserting 4 drops 2.
    ASSERT_NE(cache.find(1), nullptr);  // 2 is now the oldest
    cache.insert(4, "four");
    EXPECT_EQ(cache.size(), 3u);
    EXPECT_FALSE(cache.contains(2));
    EXPECT_TRUE(cache.contains(1));

    int builds = 0;
    // A failing builder returns nothing and writes its reason. The cache keeps that reason and
    // gives it to later callers without building again.
    const auto failing = [&](std::string& reason) -> std::optional<std::string> {
        ++builds;
        reason = "unable to open KV6 file: missing.kv6";
        return std::nullopt;
    };
    std::string error;
    for (int i = 0; i < 3; ++i) {
        // Emptied in each round, so the text checked below must have been supplied by that call.
        error.clear();
        EXPECT_EQ(cache.get_or_build(9, failing, &error), nullptr);
        EXPECT_EQ(error, "unable to open KV6 file: missing.kv6");
    }
    EXPECT_EQ(builds, 1);  // the failure is remembered under its key
    // Remembering the failure does not take the cache past its bound of 3.
    EXPECT_EQ(cache.size(), 3u);
}

TEST(BoundedCache, AStreamOfNewKeysNeverGrowsItPastItsBound) {
    BoundedCache<std::uint32_t, int> cache(96);
    for (std::uint32_t colour = 0; colour < 1000; ++colour) {
        cache.get_or_build(
            colour, [&](std::string&) { return std::optional<int>(static_cast<int>(colour)); },
            nullptr);
        ASSERT_LE(cache.size(), 96u);
    }
    // The last 96 keys remain, 904 to 999, which makes 903 the newest one evicted.
    EXPECT_TRUE(cache.contains(999));
    EXPECT_FALSE(cache.contains(903));
}

TEST(RuntimeModels, ReducesByTheModelQualityFactor) {
    testing::TempDir dir;
    // Saved to disk so that the loader reads and parses a real file. An edge of 6 divides evenly
    // by both reductions tested.
    const auto file = dir.write("kv6/cube.kv6", testing::cube_model(6).save());
    struct Case {
        settings::QualityLevel quality;
        std::uint32_t size;
    };
    // Low quality cuts the edge to a third, 6 to 2, medium to a half, 6 to 3, and high keeps it.
    // The reduced model must still give a mesh with triangles.
    for (const Case c :
         {Case{settings::QualityLevel::low, 2}, Case{settings::QualityLevel::medium, 3},
          Case{settings::QualityLevel::high, 6}}) {
        std::string error;
        const auto model = load_runtime_model(file, model_detail_factor(c.quality), &error);
        ASSERT_TRUE(model) << error;
        EXPECT_EQ(model->size_x, c.size);
        EXPECT_FALSE(runtime_model_mesh(*model).indices.empty());
    }
    std::string error;
    EXPECT_FALSE(load_runtime_model(dir / "kv6/missing.kv6", 1, &error));
    EXPECT_NE(error.find("missing.kv6"), std::string::npos);
}

TEST(RuntimeModels, JoinsOnlyNamesThatStayUnderTheRoot) {
    const std::filesystem::path root = "/assets";
    EXPECT_EQ(asset_model_path(root, "kv6/rocket.kv6"), root / "kv6/rocket.kv6");
    // An empty name, an absolute path and two ways of climbing out. The last one enters one folder
    // and leaves two, so it ends above the root although it does not begin with dots.
    for (const char* name : {"", "/etc/passwd", "../kv6/x.kv6", "kv6/../../x.kv6"})
        EXPECT_FALSE(asset_model_path(root, name)) << name;
}

TEST(TransientSlotMap, TakesTheLowestFreeSlotUntilTheRangeIsFull) {
    TransientSlotMap<std::uint64_t> projectiles(world_model_slots::local_projectiles);
    for (std::uint64_t id = 0; id < 32; ++id) {
        // lowest_free only looks; the slot counts as taken once assign is called. Two lookups
        // without an assign between them would give the same slot.
        const auto slot = projectiles.lowest_free();
        ASSERT_TRUE(slot);
        EXPECT_EQ(*slot, 64 + id);
        projectiles.assign(id, *slot);
    }
    EXPECT_FALSE(projectiles.lowest_free());  // the 33rd projectile waits
    projectiles.forget(5);
    // Id 5 held 64 + 5 = 69, now the one free slot.
    EXPECT_EQ(projectiles.lowest_free(), 69u);
}

TEST(EffectModelSlots, LoadsANameOnceAndRemembersFailures) {
    EffectModelSlots slots;
    int loads = 0;
    const auto fails = [&](std::uint32_t) {
        ++loads;
        return false;
    };
    const auto works = [&](std::uint32_t) {
        ++loads;
        return true;
    };
    EXPECT_FALSE(slots.slot("kv6/missing.kv6", true, fails));
    // This loader would succeed, but the remembered failure answers first, so it is not called and
    // loads stays at 1.
    EXPECT_FALSE(slots.slot("kv6/missing.kv6", true, works));
    EXPECT_EQ(loads, 1);
    // The failed name used up no slot, so the first success still gets the first one, 1920.
    EXPECT_EQ(slots.slot("kv6/muzzleflash_default.kv6", true, works), 1920u);
    EXPECT_FALSE(slots.slot("kv6/early.kv6", false, works));  // renderer not up: remembered
    EXPECT_FALSE(slots.slot("kv6/early.kv6", true, works));
    // 63 more names after the muzzle flash fill all 64 slots, 1920 to 1983. The next name is
    // refused even though its loader would work.
    for (std::uint32_t i = 1; i < 64; ++i)
        ASSERT_TRUE(slots.slot("kv6/effect" + std::to_string(i) + ".kv6", true, works));
    EXPECT_FALSE(slots.slot("kv6/one_too_many.kv6", true, works));
    slots.clear();
    // After clear, numbering starts again at the first slot.
    EXPECT_EQ(slots.next_free(), 1920u);
}

TEST(CharacterAccessoryPool, UploadsFourAPassAndKeepsRecentKeys) {
    CharacterAccessoryPool pool;
    const world::ChunkMesh mesh = testing::triangle_mesh();
    std::vector<std::uint32_t> uploaded;
    const auto source = [&] { return &mesh; };
    const auto upload = [&](std::uint32_t slot, const world::ChunkMesh&) {
        uploaded.push_back(slot);
        return true;
    };
    // A nine-part flash set completes on the third pass.
    int complete_on = 0;
    for (int pass = 1; pass <= 4 && !complete_on; ++pass) {
        // Each pass renews the budget of four uploads. Parts already resident cost nothing, so
        // nine parts arrive as 4 + 4 + 1.
        pool.begin_pass();
        int have = 0;
        for (int part = 0; part < 9; ++part)
            have += pool.acquire("flash:" + std::to_string(part), source, upload).slot ? 1 : 0;
        if (have == 9) complete_on = pass;
    }
    EXPECT_EQ(complete_on, 3);
    EXPECT_EQ(uploaded.front(), 1984u);
    // Nine uploads for nine parts: asking again for a resident part did not upload it a second
    // time.
    EXPECT_EQ(uploaded.size(), 9u);
    pool.begin_pass();
    EXPECT_EQ(pool.acquire("flash:0", source, upload).outcome,
              CharacterAccessoryPool::Outcome::resident);
    // A source may have no mesh to give. That has its own outcome, so a caller can tell it from a
    // full pool.
    const auto no_mesh = [] { return static_cast<const world::ChunkMesh*>(nullptr); };
    EXPECT_EQ(pool.acquire("flash:new", no_mesh, upload).outcome,
              CharacterAccessoryPool::Outcome::no_mesh);
}

TEST(CharacterAccessoryPool, A257thKeyWaitsWhileEverySlotWasUsedRecently) {
    CharacterAccessoryPool pool;
    const world::ChunkMesh mesh = testing::triangle_mesh();
    const auto source = [&] { return &mesh; };
    const auto upload = [](std::uint32_t, const world::ChunkMesh&) { return true; };
    for (int key = 0; key < 256; ++key) {
        // A new pass after each four keys keeps the filling within the upload budget; otherwise
        // the fifth key would be refused.
        if (key % 4 == 0) pool.begin_pass();
        ASSERT_TRUE(pool.acquire(quarrion::testing::numbered("k", key), source, upload).slot);
    }
    // Keep every key fresh over two passes, then ask for a new one.
    for (int pass = 0; pass < 2; ++pass) {
        pool.begin_pass();
        // All 256 keys fit into one pass because they are resident and need no upload.
        for (int key = 0; key < 256; ++key)
            pool.acquire(quarrion::testing::numbered("k", key), source, upload);
    }
    // Nothing was uploaded in this pass, so the refusal comes from the lack of a slot, not from
    // the budget.
    EXPECT_EQ(pool.acquire("new", source, upload).outcome,
              CharacterAccessoryPool::Outcome::no_slot);
    // Two passes later the stalest key gives up its slot.
    pool.begin_pass();
    pool.begin_pass();
    const auto result = pool.acquire("new", source, upload);
    ASSERT_TRUE(result.slot);
    // The new key replaced an old one, so the pool stays at 256.
    EXPECT_EQ(pool.size(), 256u);
    pool.clear();
    EXPECT_EQ(pool.size(), 0u);
}

// Parts and arms share 63 slots, and the arms need two of them. 61 parts leave room for the arms,
// 62 leave a single slot, and 64 parts do not fit at all.
TEST(ViewModelSlotAllocator, KeepsSlot63ForTheMuzzleFlash) {
    struct Case {
        std::uint32_t parts;
        bool parts_fit;
        bool arms_fit;
    };
    const Case cases[] = {{3, true, true},
                          {61, true, true},
                          {62, true, false},
                          {63, true, false},
                          {64, false, false}};
    for (const Case& c : cases) {
        ViewModelSlotAllocator slots;
        bool fit = true;
        // Stops at the first refusal, so fit tells whether the full number of parts found slots.
        for (std::uint32_t i = 0; i < c.parts && fit; ++i)
            fit = slots.take().has_value();
        EXPECT_EQ(fit, c.parts_fit) << c.parts;
        const auto arms = slots.take_arms();
        EXPECT_EQ(arms.has_value(), c.arms_fit) << c.parts;
        if (arms) {
            EXPECT_LE(arms->lower, 62u);
        }
    }
}

TEST(HudToolbarWindow, ShowsTenSlotsAroundTheSelection) {
    struct Case {
        std::size_t count;
        std::optional<std::size_t> selected;
        std::size_t first, shown;
        std::optional<std::size_t> relative;
    };
    // The window starts five before the selection, held between 0 and count - 10. For 25 items, 12
    // starts at 7, while 22 would start at 17 but is held at 15, which puts the selection at 22 -
    // 15 = 7 in the window. With no selection it starts at 0, and with fewer than ten items it
    // shows them all.
    const Case cases[] = {{25, 12, 7, 10, 5}, {25, 22, 15, 10, 7},
                          {25, 5, 0, 10, 5},  {25, std::nullopt, 0, 10, std::nullopt},
                          {4, 3, 0, 4, 3},    {0, std::nullopt, 0, 0, std::nullopt}};
    for (const Case& c : cases) {
        const HudToolbarWindow window = hud_toolbar_window(c.count, c.selected);
        EXPECT_EQ(window.first, c.first);
        EXPECT_EQ(window.count, c.shown);
        EXPECT_EQ(window.selected, c.relative);
    }
    // Labels follow the number keys: positions 0 to 8 read 1 to 9, the tenth reads 0, and later
    // positions have none.
    EXPECT_EQ(hud_toolbar_label(0), "1");
    EXPECT_EQ(hud_toolbar_label(8), "9");
    EXPECT_EQ(hud_toolbar_label(9), "0");
    EXPECT_EQ(hud_toolbar_label(10), "");
}

}  // namespace
}  // namespace quarrion::frontend
