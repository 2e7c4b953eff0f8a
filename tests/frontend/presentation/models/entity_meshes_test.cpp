/*
 * Checks how world entities get their model parts into mesh slots and which of them are drawn.
 * sync takes the current entity list, builds or reuses a cached mesh for each part, and uploads it
 * to a slot; draws then turns the same list into draw entries. The fake services count loads per
 * file, record slot writes and can refuse uploads. Since sync may spread its uploads over several
 * calls, some tests repeat it before looking at the result.
 */
#include "frontend/presentation/models/entity_meshes.h"

#include <gtest/gtest.h>

#include <set>

#include "tests/frontend/presentation/model_fixture.h"
#include "world/gameplay/entity_catalog.h"
#include "world/gameplay/local_entity.h"

namespace quarrion::frontend {
namespace {

class FakeEntityServices : public EntityMeshServices {
public:
    // Files that fail to load. Attempts on them are counted as well, so a retry would show in
    // loads.
    std::set<std::string> missing_files;
    std::map<std::string, int> loads;
    std::vector<std::uint32_t> uploads;
    std::vector<std::string> reports;
    bool refuse_uploads = false;

    world::VxlColor team_color(std::uint8_t team) override {
        return team == 3 ? world::VxlColor{92, 174, 74, 255} : world::VxlColor{44, 117, 179, 255};
    }
    std::optional<world::VxlColor> owner_build_color(std::uint8_t) override {
        return world::VxlColor{1, 2, 3, 255};
    }
    // No entity has a cosmetic here, so the models come from runtime_model.
    std::optional<InventoryCosmetic> cosmetic(const world::LocalEntity&) override { return {}; }
    std::optional<world::Kv6Model> runtime_model(const std::string& file,
                                                 std::string* error) override {
        ++loads[file];
        if (missing_files.count(file)) {
            *error = "unable to open KV6 file: " + file;
            return std::nullopt;
        }
        return testing::cube_model(2);
    }
    std::optional<world::Kv6Model> cosmetic_model(const InventoryCosmetic&,
                                                  const std::string&) override {
        return {};
    }
    bool upload(std::uint32_t slot, const world::ChunkMesh&) override {
        // The slot is recorded even when the upload is then refused.
        uploads.push_back(slot);
        return !refuse_uploads;
    }
    std::string renderer_error() const override { return "device lost"; }
    void report(std::string text) override { reports.push_back(std::move(text)); }
};

// Entities share one position, since these tests look at ids, kinds and colours rather than
// places.
world::LocalEntity entity(std::uint64_t id, std::uint8_t kind, std::uint8_t team = 0) {
    world::LocalEntity e;
    e.id = id;
    e.kind = kind;
    e.team = team;
    e.position = {100.5, 100.5, 50};
    return e;
}

// With the second argument true, a sync uploads at most three parts, so five crates need two
// syncs.
TEST(EntityMeshes, UploadsThreePartsASyncAndNothingInARigTick) {
    std::vector<world::LocalEntity> crates;
    for (std::uint64_t id = 1; id <= 5; ++id)
        crates.push_back(entity(id, 3));
    EntityMeshes meshes;
    FakeEntityServices services;
    // The third argument says a rig was built in this tick. The sync then uploads nothing but
    // still returns true, leaving the work for later ticks.
    ASSERT_TRUE(meshes.sync(crates, true, true, services));
    EXPECT_TRUE(meshes.slots().empty());
    ASSERT_TRUE(meshes.sync(crates, true, false, services));
    EXPECT_EQ(meshes.slots().size(), 3u);
    ASSERT_TRUE(meshes.sync(crates, true, false, services));
    EXPECT_EQ(meshes.slots().size(), 5u);
    EXPECT_EQ(meshes.slots().at(entity_part_key(1, 0)), 1664u);
    EXPECT_EQ(services.loads["kv6/ammo_crate.kv6"], 1);  // one mesh shared by every crate
    const auto draws = meshes.draws(crates, true, [](const world::LocalEntity&) { return false; });
    ASSERT_EQ(draws.size(), 5u);
    // The low digits of the draw key are the entity's id, 1 here.
    EXPECT_EQ(draws[0].key, 0x03000001u);
}

TEST(EntityMeshes, AMissingModelIsReportedOnceAndOnlyThatPartGoesUndrawn) {
    // Kind 4 uses the health crate model, which is missing, and kind 3 the ammo crate, which
    // loads.
    const std::vector<world::LocalEntity> list{entity(1, 4), entity(2, 3)};
    EntityMeshes meshes;
    FakeEntityServices services;
    services.missing_files = {"kv6/health_crate.kv6"};
    // Repeated syncs would load and report again if the failure were not remembered. A missing
    // model does not make sync fail, unlike a refused upload.
    for (int tick = 0; tick < 3; ++tick)
        ASSERT_TRUE(meshes.sync(list, false, false, services));
    EXPECT_EQ(services.reports,
              (std::vector<std::string>{"entity model failed: unable to open KV6 file: "
                                        "kv6/health_crate.kv6"}));
    EXPECT_EQ(services.loads["kv6/health_crate.kv6"], 1);
    EXPECT_FALSE(meshes.slots().count(entity_part_key(1, 0)));
    EXPECT_TRUE(meshes.slots().count(entity_part_key(2, 0)));
}

TEST(EntityMeshes, AVanishedEntityFreesItsSlotAndAFailedUploadFailsTheSync) {
    EntityMeshes meshes;
    FakeEntityServices services;
    ASSERT_TRUE(meshes.sync(std::vector{entity(1, 3)}, false, false, services));
    services.uploads.clear();
    // Entity 2 replaces entity 1 in the list. Slot 1664 is cleared and then taken again, while the
    // crate mesh comes from the cache, so the file is still loaded once.
    ASSERT_TRUE(meshes.sync(std::vector{entity(2, 3)}, false, false, services));
    EXPECT_EQ(services.uploads, (std::vector<std::uint32_t>{1664, 1664}));  // cleared, reused
    EXPECT_EQ(services.loads["kv6/ammo_crate.kv6"], 1);
    services.refuse_uploads = true;
    // Entity 2 is already in its slot, so the new entity 3 is what needs an upload. The refusal
    // makes sync return false and adds the renderer's own error to the report.
    EXPECT_FALSE(meshes.sync(std::vector{entity(2, 3), entity(3, 7)}, false, false, services));
    EXPECT_EQ(services.reports.back(), "entity model upload failed: device lost");
}

TEST(EntityMeshes, ColoursPackIntoTheMeshKeyAndTheCacheStaysBounded) {
    const world::EntityDefinition& crate = *world::find_entity_definition(3);
    const world::EntityDefinition& snowball = *world::find_entity_definition(24);
    world::LocalEntity team_crate = entity(1, 3, 2);
    // With no colour of its own, the crate takes the team colour and is marked as team material.
    const EntityPartColor team = entity_part_color(team_crate, crate, {44, 117, 179, 255}, {});
    EXPECT_TRUE(team.team_material);
    // The top byte is the kind, the next one the second argument, and the low 32 bits the colour
    // as RGBA: 44, 117, 179, 255 is 2C75B3FF.
    EXPECT_EQ(entity_mesh_key(3, 0, 0, team), 0x030003002C75B3FFull);
    world::LocalEntity ball = entity(2, 24, 3);
    // The colour passed last wins over the team colour, and the part is no longer team material.
    const EntityPartColor thrown =
        entity_part_color(ball, snowball, {92, 174, 74, 255}, world::VxlColor{9, 8, 7, 255});
    EXPECT_FALSE(thrown.team_material);
    EXPECT_EQ(thrown.color, (world::VxlColor{9, 8, 7, 255}));
    EXPECT_EQ(entity_mesh_key(29, 1, 0x25, {}), 0x1D01140000000000ull);

    // Server-chosen colours: each new one is a new mesh, but the cache is capped.
    EntityMeshes meshes;
    FakeEntityServices services;
    // 300 colours are more than the 256 meshes the cache may hold, so the bound has to evict.
    for (std::uint32_t c = 0; c < 300; ++c) {
        world::LocalEntity coloured = entity(1000 + c, 3);
        coloured.has_color = 1;
        coloured.color_r = static_cast<std::uint8_t>(c);
        // Red wraps after 255, so green carries the rest: c = 256 gives red 0 and green 1. Without
        // it the colours would repeat and the last 44 rounds would add no new mesh.
        coloured.color_g = static_cast<std::uint8_t>(c >> 8);
        meshes.sync(std::vector{coloured}, false, false, services);
        ASSERT_LE(meshes.cached_meshes(), 256u);
    }
}

// Kind 39 is left out of the draws, not out of the sync. The second argument of draws decides
// this: with true its parts are skipped, with false they appear.
TEST(EntityMeshes, RiotShieldsAreNotDrawnInALiveMatch) {
    EntityMeshes meshes;
    FakeEntityServices services;
    const std::vector<world::LocalEntity> list{entity(1, 39), entity(2, 3)};
    for (int tick = 0; tick < 3; ++tick)
        ASSERT_TRUE(meshes.sync(list, false, false, services));
    const auto none_hidden = [](const world::LocalEntity&) { return false; };
    const auto live = meshes.draws(list, true, none_hidden);
    const auto offline = meshes.draws(list, false, none_hidden);
    EXPECT_GT(offline.size(), live.size());
    // Whatever is left in a live match belongs to entity 2, the crate.
    for (const auto& draw : live)
        EXPECT_EQ(draw.key, 0x03000002u);
    // The predicate hides entities one by one; when it hides them all, nothing is drawn even
    // offline.
    EXPECT_TRUE(meshes.draws(list, false, [](const world::LocalEntity&) { return true; }).empty());
}

}  // namespace
}  // namespace quarrion::frontend
