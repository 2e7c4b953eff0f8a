/*
 * Checks how flying projectiles and falling terrain pieces are given mesh slots from two fixed
 * ranges. Each test passes the full current list to sync, which frees the slots of vanished ids,
 * fills free slots for new ones and leaves the rest waiting. The fake services count model loads
 * by name and record slot writes, so the tests can see sharing, remembered failures and slot
 * reuse.
 */
#include "frontend/presentation/models/effect_meshes.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "tests/frontend/presentation/model_fixture.h"
#include "world/effects/terrain_effects.h"

namespace quarrion::frontend {
namespace {

class FakeMeshServices : public PresentationMeshServices {
public:
    // Loads per model name; a model meshed in two colours shows up as two loads.
    std::map<std::string, int> loads;
    std::string missing;
    std::vector<std::uint32_t> uploads;
    std::vector<std::string> reports;

    std::optional<world::Kv6Model> runtime_model(const std::string& name,
                                                 std::string* error) override {
        ++loads[name];
        if (name == missing) {
            *error = "unable to open KV6 file: " + name;
            return std::nullopt;
        }
        return testing::cube_model(2);
    }
    bool upload(std::uint32_t slot, const world::ChunkMesh&) override {
        uploads.push_back(slot);
        return true;
    }
    std::string renderer_error() const override { return {}; }
    void report(std::string text) override { reports.push_back(std::move(text)); }
};

// The range holds 32 projectiles, slots 64 to 95. Projectile 33 gets no slot, yet sync still
// returns true, and the rocket model is loaded once for all of them.
TEST(ProjectileMeshes, The33rdProjectileWaitsForAFreeSlot) {
    std::vector<PresentedProjectile> flying;
    for (std::uint64_t id = 1; id <= 33; ++id)
        flying.push_back({id, 12, std::nullopt});
    ProjectileMeshes meshes;
    FakeMeshServices services;
    ASSERT_TRUE(meshes.sync(flying, services));
    EXPECT_EQ(meshes.slot_of(1), 64u);
    EXPECT_EQ(meshes.slot_of(32), 95u);
    EXPECT_FALSE(meshes.slot_of(33));
    EXPECT_EQ(services.loads["kv6/rocket.kv6"], 1);
    // Dropping projectile 1 frees slot 64, and the same sync hands it to the one that waited.
    flying.erase(flying.begin());
    ASSERT_TRUE(meshes.sync(flying, services));
    EXPECT_EQ(meshes.slot_of(33), 64u);
}

TEST(ProjectileMeshes, AMissingModelIsReportedOnceAndSnowballsKeepTheirColour) {
    ProjectileMeshes meshes;
    FakeMeshServices services;
    services.missing = "kv6/drill.kv6";
    const std::vector<PresentedProjectile> drill{{1, 14, std::nullopt}};
    EXPECT_FALSE(meshes.sync(drill, services));
    EXPECT_EQ(services.reports,
              (std::vector<std::string>{"projectile model failed: unable to open KV6 file: "
                                        "kv6/drill.kv6"}));
    // The failure is remembered, so this sync neither loads nor reports again, and it returns
    // true.
    EXPECT_TRUE(meshes.sync(drill, services));
    EXPECT_EQ(services.loads["kv6/drill.kv6"], 1);
    // Projectiles 2 and 4 share a colour, so three snowballs need two meshes.
    const std::vector<PresentedProjectile> snow{{2, 29, world::VxlColor{1, 2, 3, 255}},
                                                {3, 29, world::VxlColor{9, 9, 9, 255}},
                                                {4, 29, world::VxlColor{1, 2, 3, 255}}};
    ASSERT_TRUE(meshes.sync(snow, services));
    EXPECT_EQ(services.loads["kv6/snowball.kv6"], 2);  // one mesh per colour
}

TEST(TerrainEffectMeshes, InstancesTakeAndReturnSlots) {
    auto mesh = std::make_shared<world::ChunkMesh>();
    // One more than the 40 slots from 24 to 63, so the last instance, id 140, has to wait.
    std::vector<world::TerrainEffectInstance> falling(41);
    for (std::uint64_t i = 0; i < falling.size(); ++i) {
        falling[i].id = 100 + i;
        falling[i].mesh = mesh;
    }
    TerrainEffectMeshes meshes;
    FakeMeshServices services;
    ASSERT_TRUE(meshes.sync(falling, services));
    EXPECT_EQ(meshes.slot_of(100), 24u);
    EXPECT_EQ(meshes.slot_of(139), 63u);
    EXPECT_FALSE(meshes.slot_of(140));
    services.uploads.clear();
    // Index 3 is id 103, which held slot 24 + 3 = 27. That slot is written twice in one sync, once
    // to clear it and once for id 140.
    falling.erase(falling.begin() + 3);
    ASSERT_TRUE(meshes.sync(falling, services));
    EXPECT_EQ(services.uploads, (std::vector<std::uint32_t>{27, 27}));  // cleared, then reused
    EXPECT_EQ(meshes.slot_of(140), 27u);
}

}  // namespace
}  // namespace quarrion::frontend
