/*
 * Checks the fixture-asset program from end to end: one test runs it into an empty folder, follows
 * the client's route from manifest to root to files, and decodes a few samples of each main kind.
 * It then repeats the run and compares the manifests. The other test gives it a font folder that
 * does not exist, and then no arguments, and checks the exit codes. Each test has its own
 * temporary folder, so neither depends on the other.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "assets/asset_destinations.h"
#include "assets/asset_install.h"
#include "assets/asset_manifest.h"
#include "render/decoded_ui_texture.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "world/map/vxl_map.h"
#include "world/models/kv6_model.h"

namespace quarrion {
namespace {

namespace fs = std::filesystem;
using testing::run_process;
using testing::TempDir;

fs::path fixture_program() {
    return testing::bin_dir() / "QuarrionFixtureAssets";
}

TEST(FixtureAssets, TreePassesTheClientsVerificationAndLoads) {
    TempDir dir;
    const fs::path program_folder = dir / "Quarrion client";
    const auto run = run_process(fixture_program(), {program_folder.string()});
    // Nothing below makes sense without a finished tree, so this stops the test and prints what
    // the program wrote to its error output.
    ASSERT_EQ(run.exit_status, 0) << run.err;

    // Where and how the client's start-up looks for its tree.
    const auto loaded = assets::load_asset_manifest(program_folder / "asset-manifest.json");
    ASSERT_TRUE(loaded.manifest) << loaded.error;
    const fs::path root = assets::asset_root_locations(program_folder).packaged;
    for (const auto depth :
         {assets::AssetVerificationDepth::quick, assets::AssetVerificationDepth::full}) {
        const auto verified = assets::verify_asset_tree(root, *loaded.manifest, depth);
        EXPECT_TRUE(verified.ok) << verified.error;
        EXPECT_EQ(verified.files_verified, loaded.manifest->files.size());
    }
    // Verification starts from the manifest's list and cannot notice an extra file; this searches
    // from the disk side.
    EXPECT_FALSE(assets::first_unlisted_entry(root, *loaded.manifest))
        << "every file written is listed";

    for (const char* font : {"fonts/Harrow.ttf", "fonts/D750-Sans-Medium.ttf", "fonts/Edo.ttf",
                             "fonts/D750-Sans-Bold.ttf", "fonts/Tuffy_Bold.ttf", "fonts/mplus.ttf"})
        EXPECT_TRUE(fs::is_regular_file(root / font)) << font;
    const auto splash = render::decode_png_rgba8(root / "png/ui/ugc_splash.png");
    ASSERT_TRUE(splash.ok) << splash.error;
    EXPECT_EQ(splash.extent, (render::UiExtent{800, 600}));
    EXPECT_TRUE(render::decode_png_rgba8(root / "png/ui/weapons/rifle.png").ok);
    EXPECT_TRUE(render::decode_png_rgba8(root / "png/med/white.png").ok);

    const auto map = world::VxlMap::load_file(root / "maps/Training.vxl");
    ASSERT_TRUE(map.map) << map.error;
    EXPECT_NE(map.map->surface_z(256, 256), 0xFFFF);
    std::string kv6_error;
    const auto grenade = world::Kv6Model::load_file(root / "kv6/stickygrenade.kv6", &kv6_error);
    ASSERT_TRUE(grenade) << kv6_error;
    // An exact count, so a change to the shape of this model in the program has to be matched
    // here.
    EXPECT_EQ(grenade->voxels.size(), 26u);

    // A second run over the same folder gives the same tree.
    const std::string manifest = testing::read_file(program_folder / "asset-manifest.json");
    // The first manifest is already in memory at this point, because this run writes to the same
    // folder.
    ASSERT_EQ(run_process(fixture_program(), {program_folder.string()}).exit_status, 0);
    EXPECT_EQ(testing::read_file(program_folder / "asset-manifest.json"), manifest);
}

TEST(FixtureAssets, MissingFontsEndTheRunNamingTheFileAndWriteNoManifest) {
    TempDir dir;
    const auto run = run_process(
        fixture_program(), {(dir / "client").string(), "--font-root", (dir / "none").string()});
    // Status 1 is a run that failed on its input; the call without arguments at the end gives 2.
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_NE(run.err.find("could not read packaged font " +
                           (dir / "none/dejavu/DejaVuSans-Bold.ttf").string()),
              std::string::npos)
        << run.err;
    EXPECT_FALSE(fs::exists(dir / "client/asset-manifest.json"));
    EXPECT_EQ(run_process(fixture_program(), {}).exit_status, 2);
}

}  // namespace
}  // namespace quarrion
