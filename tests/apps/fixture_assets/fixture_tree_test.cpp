/*
 * Runs the fixture-asset program into a temporary folder and then opens what it wrote with the
 * client's own readers, so a tree that passes here is one the client can load. Most tests take the
 * same tree from shared_tree(), choose files from its manifest by extension or by path, and open
 * them under root(). Loops over files are paired with a lower bound on their number, since a loop
 * over nothing would pass. The last test stays apart from the shared tree and gives the program
 * bad arguments to check its exit codes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "assets/asset_destinations.h"
#include "assets/asset_install.h"
#include "assets/asset_manifest.h"
#include "audio/builtin_sounds.h"
#include "audio/ogg_decode.h"
#include "core/ascii_case.h"
#include "core/asset_reads.h"
#include "frontend/localization/english_text.h"
#include "frontend/localization/localization_catalog.h"
#include "render/decoded_ui_texture.h"
#include "render/gpu/image_decode.h"
#include "render/world/zhq_meshes.h"
#include "tests/support/process.h"
#include "tests/support/source_tree.h"
#include "tests/support/temp_dir.h"
#include "text/text_rasterizer.h"
#include "world/gameplay/class_catalog.h"
#include "world/gameplay/weapon_catalog.h"
#include "world/lighting/map_atmosphere.h"
#include "world/lighting/map_catalog.h"
#include "world/lighting/skydome_files.h"
#include "world/map/vxl_map.h"
#include "world/models/class_model_set.h"
#include "world/models/kv6_model.h"
#include "world/models/weapon_model_set.h"
#include "world/models/weapon_presentation.h"

namespace quarrion {
namespace {

namespace fs = std::filesystem;
using testing::run_process;
using testing::TempDir;

fs::path fixture_program() {
    return testing::bin_dir() / "QuarrionFixtureAssets";
}

// One tree written by the program for the whole suite; the tests only read it.
struct SharedTree {
    // Uses EXPECT because googletest's ASSERT macros return from the function, which a constructor
    // does not allow. A failed run is reported by whichever test asks for the tree first; the
    // manifest then stays empty, and later tests in the process fail on their count checks.
    SharedTree() {
        const auto run = run_process(fixture_program(), {program_folder().string()},
                                     testing::window_deadline_options());
        EXPECT_EQ(run.exit_status, 0) << run.err;
        const auto loaded = assets::load_asset_manifest(program_folder() / "asset-manifest.json");
        EXPECT_TRUE(loaded.manifest) << loaded.error;
        // Dereferencing is only valid when loading succeeded; otherwise the default manifest with
        // no files is kept.
        if (loaded.manifest) manifest = *loaded.manifest;
    }
    // The name contains a space, so each run on this tree also hands the program a path that has
    // to stay one argument.
    fs::path program_folder() const { return dir / "Quarrion client"; }
    // Asks the client's own lookup for the packaged root instead of spelling the folder out here.
    // Manifest paths are relative to this folder, which is why the tests join them as root() /
    // path.
    fs::path root() const { return assets::asset_root_locations(program_folder()).packaged; }

    // Manifest paths with the extension, in manifest order.
    std::vector<std::string> paths_ending(std::string_view extension) const {
        // Compares the generic form, with forward slashes on each platform, and with exact case:
        // ".png" does not select a file ending in ".PNG". The strings are copies, so the result
        // does not depend on the manifest afterwards.
        std::vector<std::string> out;
        for (const assets::AssetManifestEntry& entry : manifest.files)
            if (entry.path.generic_string().ends_with(extension))
                out.push_back(entry.path.generic_string());
        return out;
    }
    bool listed(std::string_view path) const {
        // An exact, case-sensitive comparison against the forward-slash form. It asks the manifest
        // and not the disk; the verification test is what ties the two together.
        return std::any_of(manifest.files.begin(), manifest.files.end(),
                           [&](const auto& entry) { return entry.path.generic_string() == path; });
    }

    // Members are constructed before the constructor's body runs, so program_folder() can already
    // use dir there.
    TempDir dir;
    assets::AssetManifest manifest;
};

const SharedTree& shared_tree() {
    // Built on the first call and kept until the process ends. Running only a test that never
    // calls this does not start the program for it, while tests run in separate processes each
    // build a tree of their own.
    static const SharedTree tree;
    return tree;
}

TEST(FixtureAssets, TreePassesTheClientsVerification) {
    const SharedTree& tree = shared_tree();
    // Stops here on an empty manifest, where the count comparison below could hold as 0 against 0.
    ASSERT_FALSE(tree.manifest.files.empty());
    for (const auto depth :
         {assets::AssetVerificationDepth::quick, assets::AssetVerificationDepth::full}) {
        const auto verified = assets::verify_asset_tree(tree.root(), tree.manifest, depth);
        EXPECT_TRUE(verified.ok) << verified.error;
        // Ties the number checked to the length of the list, so a verification that stopped early
        // could not pass on its ok flag alone.
        EXPECT_EQ(verified.files_verified, tree.manifest.files.size());
    }
    // The opposite direction to the loop above: that one goes from the manifest to the files, this
    // one looks for a file on disk that the manifest does not name.
    EXPECT_FALSE(assets::first_unlisted_entry(tree.root(), tree.manifest))
        << "every file written is listed";

    // A second run over the same folder gives the same tree.
    const std::string manifest = testing::read_file(tree.program_folder() / "asset-manifest.json");
    // The manifest text is read before this run because the run works on the same folder. The
    // other tests share that folder too, so the result has to be identical for them to stay
    // independent of test order.
    ASSERT_EQ(run_process(fixture_program(), {tree.program_folder().string()},
                          testing::window_deadline_options())
                  .exit_status,
              0);
    // The manifest carries a sha256 for each file, so equal text stands for equal contents in the
    // same order, not just for the same names.
    EXPECT_EQ(testing::read_file(tree.program_folder() / "asset-manifest.json"), manifest);
}

// The files a newcomer's first session opened and missed on earlier trees.
TEST(FixtureAssets, TreeHoldsTheFilesOfBootMenusTutorialAndMatch) {
    const SharedTree& tree = shared_tree();
    // Each path is checked with EXPECT, so one run names all the missing files. The spelling must
    // match the manifest exactly, including case and spaces as in "Night Sky".
    for (const char* path : {
             "mesh/Training/Training.txt",
             "mesh/Classic_B/Classic_B.txt",
             "mesh/Night Sky/Night Sky.txt",
             "mesh/User_Grassland/User_Grassland.txt",
             "kv6/pistol.kv6",
             "kv6/spade.kv6",
             "kv6/block.kv6",
             "kv6/weapons/pistol/view1.kv6",
             "kv6/weapons/pistol/held1.kv6",
             "kv6/arms/soldier_upper.kv6",
             "kv6/arms/soldier_lower.kv6",
             "kv6/characters/soldier/head.kv6",
             "kv6/characters/soldier/leg_crouched.kv6",
             // The projectile draws and the grave effect name the first, the
             // entity catalogue's sticky charge the second.
             "kv6/stickygrenade.kv6",
             "kv6/sticky_grenade.kv6",
             "kv6/muzzleflash_default.kv6",
             "png/ui/common_elements/buttons/button_square_hover.png",
             "png/ui/common_elements/buttons/button_square_press.png",
             "png/ui/target_centre.png",
             "png/ui/health_bar/health_bar.png",
             "png/ui/jetpack_fuel/jetpack_fuel_bar.png",
             "png/ui/head_count/hc_frame_long.png",
             "fonts/Gen_Shin_Gothic_Monospace_Bold.ttf",
             "fonts/NotoSansJP-SemiBold.ttf",
             "fonts/NotoSansJP.ttf",
             // The loading screen's START once a match is ready, and the
             // picture of a map that has none of its own.
             "png/ui/common_elements/buttons/button_large_ready_left.png",
             "png/ui/common_elements/buttons/button_large_ready_mid.png",
             "png/ui/common_elements/buttons/button_large_ready_right.png",
             "png/ui/game_loading/map_images/loading_mapimage_default.png",
             // The pictures of the maps a hosted match and the map editor play,
             // and the loading screen's score-type headers.
             "png/ui/game_loading/map_images/loading_mapimage_ancientegypt.png",
             "png/ui/game_loading/map_previews/ancientegypt.png",
             "png/ui/game_loading/map_previews/DesertBaseplate.png",
             "png/ui/common_elements/header/red_header_center.png",
             // The first team choice and the class screen of a joining player.
             "png/ui/choose_team/choose_team_content_frames.png",
             "png/ui/icons/key1.png",
             "png/ui/icons/key2.png",
             "png/ui/in_game_menus/select_class/class_background_frame.png",
             "png/ui/in_game_menus/select_class/class_selected_frame.png",
             "png/ui/in_game_menus/select_class/loadout_background.png",
             "prefabs/prefab_bridge.png",
             "prefabs/prefab_bunker.png",
             "prefabs/prefab_tunnel.png",
             "prefabs/prefab_wall.png",
             "music/mainmenu.ogg",
             "music/secondary_menu_bed_001.ogg",
             "sounds/menu_confirmA.ogg",
             "sounds/footstep_001.ogg",
             "ambients/amb_rural.ogg",
         })
        EXPECT_TRUE(tree.listed(path)) << path;
    // Takes the list from the client's own sound table, so a sound added there is required on the
    // tree without a change here. Folder and file are joined with one slash to give the manifest's
    // form of the path.
    for (const audio::BuiltinSound& sound : audio::builtin_sounds)
        EXPECT_TRUE(tree.listed(std::string(sound.folder) + "/" + sound.file)) << sound.file;
}

TEST(FixtureAssets, EveryModelLoadsWithTheClientsLoaders) {
    const SharedTree& tree = shared_tree();
    const std::vector<std::string> models = tree.paths_ending(".kv6");
    // Keeps the loop below from passing on an empty or badly shortened list.
    EXPECT_GT(models.size(), 100u);
    for (const std::string& path : models) {
        std::string error;
        const auto model = world::Kv6Model::load_file(tree.root() / path, &error);
        // ASSERT, because the next line dereferences the model. A file that parses but holds no
        // voxels is caught separately there, since it would load and draw nothing.
        ASSERT_TRUE(model) << path << ": " << error;
        EXPECT_FALSE(model->voxels.empty()) << path;
    }
    // Loading single files does not show that the names in the class catalogue lead to them. This
    // goes through the catalogue, so a definition naming a model that is not on the tree fails
    // here.
    for (const world::ClassDefinition& definition : world::class_catalog()) {
        const auto loaded = world::load_class_models(
            tree.root(), definition.id, {44, 117, 179, 255}, 1, std::nullopt, nullptr, nullptr);
        EXPECT_TRUE(loaded.success) << definition.name << ": " << loaded.error;
        // Only a class that names an upper arm model has to give exactly two meshes. For a class
        // with an empty name, success alone is required.
        if (!definition.arm_model_upper.empty()) {
            EXPECT_EQ(loaded.meshes.size(), 2u);
        }
    }
    for (const world::WeaponDefinition& weapon : world::weapon_catalog()) {
        // Each weapon is loaded twice, once for each value of third_person, so a weapon that has
        // only one of its two sets of models still fails.
        for (const bool third_person : {false, true}) {
            const auto loaded = world::load_weapon_models(tree.root(), weapon.id, {1, 1, 1},
                                                          std::nullopt, 1, nullptr, third_person);
            EXPECT_TRUE(loaded.success) << weapon.name << ": " << loaded.error;
        }
    }
    const auto disguise = world::load_disguise_models(tree.root(), {200, 60, 60, 255}, 1);
    EXPECT_TRUE(disguise.set) << disguise.error;
}

// Sounds that share a clip share its bytes: each distinct file is decoded once.
TEST(FixtureAssets, EverySoundDecodesWithTheClientsDecoderAndIsNotSilent) {
    const SharedTree& tree = shared_tree();
    // Maps each sha256 to one path that has it. emplace leaves an existing key alone, so the first
    // path in manifest order stays: 501 sounds made from 8 clips would leave 8 entries here, and
    // the decode loop would run 8 times while sounds reached 501.
    std::map<std::string, std::string> first_path_of_digest;
    std::size_t sounds = 0;
    for (const assets::AssetManifestEntry& entry : tree.manifest.files) {
        if (entry.path.extension() != ".ogg") continue;
        ++sounds;
        first_path_of_digest.emplace(entry.sha256, entry.path.generic_string());
    }
    EXPECT_GT(sounds, 500u);
    // With the count above, this separates two cases: many files may share clips, but they may not
    // all be copies of a few.
    EXPECT_GE(first_path_of_digest.size(), 8u) << "the sounds are told apart";
    for (const auto& [digest, path] : first_path_of_digest) {
        audio::DecodedAudio decoded;
        std::string error;
        ASSERT_TRUE(audio::read_ogg(tree.root() / path, decoded, error)) << error;
        EXPECT_EQ(decoded.channels, 1) << path;
        // max_element returns the end iterator for an empty range, and dereferencing that below
        // would be undefined, so the test has to stop here.
        ASSERT_FALSE(decoded.samples.empty()) << path;
        // Orders samples by magnitude, so a loud negative swing counts: 200, -1500, 900 gives
        // -1500, which passes as 1500. std::abs works on the value promoted to int, so even -32768
        // has a valid magnitude.
        const auto peak = std::max_element(
            decoded.samples.begin(), decoded.samples.end(),
            [](std::int16_t a, std::int16_t b) { return std::abs(a) < std::abs(b); });
        // On the 16-bit scale, whose top is 32767, this asks for a peak of roughly three percent:
        // low enough for a quiet ambience, but above a file of near-zero samples.
        EXPECT_GT(std::abs(*peak), 1000) << path;
    }
    // A menu click, a shot, a footstep and the menu music are different clips.
    std::set<std::string> digests;
    // Gathers the digests of the four paths in a set. Its size is 4 only when all four are listed
    // and no two have the same contents; one missing path or one shared clip gives 3.
    for (const char* path : {"sounds/menu_confirmA.ogg", "sounds/pistolshoot.ogg",
                             "sounds/footstep_001.ogg", "music/mainmenu.ogg"})
        for (const assets::AssetManifestEntry& entry : tree.manifest.files)
            if (entry.path.generic_string() == path) digests.insert(entry.sha256);
    EXPECT_EQ(digests.size(), 4u);
}

TEST(FixtureAssets, EverySkydomeLoadsWithTheClientsReaders) {
    const SharedTree& tree = shared_tree();
    std::size_t skies = 0;
    for (const std::string& path : tree.paths_ending(".txt")) {
        // Only text files below mesh/ are dome definitions. Others are passed over before the
        // count, so they cannot help to reach the lower bound at the end.
        if (!path.starts_with("mesh/")) continue;
        ++skies;
        const fs::path definition_path = tree.root() / path;
        const auto definition = world::parse_dome_definition(definition_path);
        ASSERT_TRUE(definition) << path;
        // Follows the references the way they are stored: the definition names layers, each layer
        // is a .zhq file in the definition's folder, and each mesh in it names a texture below
        // tga/. A break at any step leaves a sky that cannot be drawn.
        for (const std::string& layer : definition->render_list) {
            std::string error;
            const auto meshes =
                render::read_zhq_meshes(definition_path.parent_path() / (layer + ".zhq"), error);
            ASSERT_TRUE(meshes) << error;
            for (const render::ParsedSkydomeMesh& mesh : *meshes) {
                // Three vertices are the fewest that can make one triangle.
                EXPECT_GE(mesh.vertices.size(), 3u);
                const std::string texture =
                    testing::read_file(tree.root() / "tga" / mesh.texture_name);
                // The decoder takes bytes while read_file gives a string, so the span views the
                // string's storage without copying. The string has to stay alive until the call
                // returns.
                const auto image = gpu::decode_image_rgba8(
                    std::span(reinterpret_cast<const std::uint8_t*>(texture.data()),
                              texture.size()),
                    4096);
                EXPECT_TRUE(image.ok) << mesh.texture_name;
            }
        }
        world::MapAtmosphere atmosphere;
        std::string error;
        // Passes only the file name, such as "Training.txt", not its path; finding the folder
        // below root() is part of what is tested.
        EXPECT_TRUE(world::derive_map_atmosphere(tree.root(), definition_path.filename().string(),
                                                 atmosphere, error))
            << error;
        // A sky, not a black or white card: the horizon is lighter than the
        // zenith in the day skies, and neither is saturated.
        EXPECT_NE(atmosphere.fog_horizon_color, atmosphere.zenith_color) << path;
    }
    EXPECT_GE(skies, 4u);
    // An output the call has to be given. Only the resolved file name is checked here.
    world::SkydomeConfidence confidence{};
    EXPECT_EQ(world::resolve_map_skydome(tree.root(), "Training", confidence), "Training.txt");
}

TEST(FixtureAssets, EveryFontOpensWithTheTextRasterizer) {
    const SharedTree& tree = shared_tree();
    const std::vector<std::string> fonts = tree.paths_ending(".ttf");
    EXPECT_GE(fonts.size(), 9u);
    for (const std::string& font : fonts) {
        // The rasterizer takes the asset root and a path relative to it, which is the form the
        // manifest already uses, so the listed path goes in unchanged.
        text::TextRasterizerConfig config;
        config.asset_root = tree.root();
        config.font_asset = font;
        text::TextRasterizer rasterizer(config);
        // Construction does not return an error; it shows in ready(). Checking it first reports
        // the reason the font did not open instead of a later failure to draw.
        ASSERT_TRUE(rasterizer.ready()) << font << ": " << rasterizer.initialization_error();
        text::TextRasterRequest request;
        request.text = "QUARRION";
        const text::TextRasterResult raster = rasterizer.rasterize(request);
        ASSERT_TRUE(raster.raster) << font << ": " << raster.error_message;
        // Guards against a raster that is reported as present but has no width, as text without
        // visible glyphs could give.
        EXPECT_GT(raster.raster->bitmap.width, 0) << font;
        // Matches on part of the path, so "NotoSansJP.ttf" and "NotoSansJP-SemiBold.ttf" are both
        // included. Fonts outside these names only have to draw the Latin capitals above.
        if (font.find("NotoSansJP") != std::string::npos ||
            font.find("Gen_Shin") != std::string::npos) {
            EXPECT_TRUE(
                rasterizer.supports_text("\xE6\x97\xA5\xE6\x9C\xAC", text::TextCase::preserve))
                << font << " covers Japanese";
        }
    }
}

TEST(FixtureAssets, EveryImageDecodes) {
    const SharedTree& tree = shared_tree();
    const std::vector<std::string> images = tree.paths_ending(".png");
    EXPECT_GT(images.size(), 100u);
    for (const std::string& image : images) {
        const auto decoded = render::decode_png_rgba8(tree.root() / image);
        // EXPECT lets the loop go on, so one run lists each picture that does not decode with its
        // own error.
        EXPECT_TRUE(decoded.ok) << image << ": " << decoded.error;
    }
    const auto white = render::decode_png_rgba8(tree.root() / "png/high/white.png");
    ASSERT_TRUE(white.ok);
    // Goes through all four channels of each pixel, alpha included, so the picture has to be fully
    // opaque as well as white. A tint multiplied with it then comes out unchanged.
    for (const std::uint8_t channel : white.pixels.view())
        EXPECT_EQ(channel, 255);
}

// Every picture the client's code names by its whole path is on the tree,
// so a screen never draws a hole where its frame should be. (Paths built
// from parts are covered by the screens' own walks.)
TEST(FixtureAssets, EveryPictureTheClientNamesIsOnTheTree) {
    const SharedTree& tree = shared_tree();
    // Needs the opening quote right before png/ and the closing quote right after .png, so only
    // whole literals match: "png/ui/splash.png" does, while a literal "png/ui/" joined to a name
    // at run time does not. Group 1 is the path without its quotes, ready to compare with the
    // manifest.
    const std::regex named("\"(png/[A-Za-z0-9_/.-]+\\.png)\"");
    // A set, so a picture named in several sources is reported once and the report is sorted. The
    // counter below differs: it counts each mention, repeats included.
    std::set<std::string> missing;
    std::size_t seen = 0;
    for (const char* room : {"frontend", "world", "render", "ui", "apps/client"})
        for (const fs::directory_entry& entry :
             fs::recursive_directory_iterator(quarrion::testing::source_dir() / room)) {
            if (entry.path().extension() != ".cpp" && entry.path().extension() != ".h") continue;
            std::ifstream in(entry.path());
            std::stringstream text;
            text << in.rdbuf();
            // Has to be a named string that outlives the loop, because the regex iterator keeps
            // positions inside it. Iterating over text.str() directly would leave them pointing
            // into a destroyed temporary.
            const std::string source = text.str();
            for (auto it = std::sregex_iterator(source.begin(), source.end(), named);
                 it != std::sregex_iterator(); ++it) {
                ++seen;
                if (!tree.listed((*it)[1].str())) missing.insert((*it)[1].str());
            }
        }
    // An empty set of missing pictures means nothing if the scan found no names, for instance
    // after a change to the pattern or the folders. This floor makes that fail.
    EXPECT_GT(seen, 300u);
    std::string names;
    for (const std::string& path : missing)
        names += "\n  " + path;
    // All the missing paths go into one message, so the tree can be completed after a single run.
    EXPECT_TRUE(missing.empty()) << missing.size() << " pictures are not on the tree:" << names;
}

// The pictures whose screen gives their size are drawn at it, one pixel a
// unit of the 800 x 600 canvas.
TEST(FixtureAssets, MenuPicturesHaveTheirScreensDesignSizes) {
    const SharedTree& tree = shared_tree();
    struct Case {
        const char* path;
        std::uint32_t width;
        std::uint32_t height;
    };
    // Width comes before height. The pieces of a large button share the height 58 and differ only
    // in width, 36 at the ends and 16 in the middle, so that they line up when drawn side by side.
    const Case cases[] = {
        {"png/ui/ugc_splash.png", 768, 576},
        {"png/ui/main_menu/frame_main_menu.png", 340, 451},
        {"png/ui/main_menu/frame_player_name.png", 120, 31},
        {"png/ui/splash.png", 293, 194},
        {"png/ui/common_elements/buttons/button_large_left.png", 36, 58},
        {"png/ui/common_elements/buttons/button_large_press_right.png", 36, 58},
        {"png/ui/common_elements/buttons/button_large_ready_left.png", 36, 58},
        {"png/ui/common_elements/buttons/button_large_hover_mid.png", 16, 58},
        {"png/ui/common_elements/buttons/mm_button_square_hover.png", 64, 64},
        {"png/ui/icons/icon_leaderboards.png", 64, 64},
        {"png/ui/common_elements/nav_bar/quit_icon.png", 25, 25},
        {"png/ui/common_elements/frames/ui_frame_small.png", 576, 579},
        {"png/ui/settings/settings_main/settings_main_content_frames.png", 552, 579},
        {"png/ui/settings/settings_common/settings_tooltip_frame.png", 407, 28},
        {"png/ui/settings/settings_common/settings_matchsettings_frame.png", 474, 32},
        {"png/ui/settings/settings_common/settings_frame_disabled.png", 474, 32},
        {"png/ui/common_elements/buttons/button_square.png", 22, 22},
        {"png/ui/common_elements/scroll_bar/scroll_bar_arrow_left.png", 16, 16},
        {"png/ui/common_elements/scroll_bar/scroll_bar_arrow_down.png", 22, 22},
        {"png/ui/common_elements/collapse_minus.png", 18, 18},
        {"png/ui/settings/settings_common/bullet_hole.png", 16, 16},
        {"png/ui/favourite_star_settings_off.png", 16, 16},
        {"png/ui/settings/settings_main/volume_bar.png", 6, 16},
        {"png/ui/common_elements/scroll_bar/scroll_bar_top.png", 20, 4},
        {"png/ui/in_game_menus/select_class/class_selected_frame.png", 160, 144},
    };
    for (const Case& c : cases) {
        const auto decoded = render::decode_png_rgba8(tree.root() / c.path);
        // The extent is only compared once the picture has decoded, so a missing file is reported
        // as such and not as a wrong size.
        ASSERT_TRUE(decoded.ok) << c.path << ": " << decoded.error;
        EXPECT_EQ(decoded.extent.width, c.width) << c.path;
        EXPECT_EQ(decoded.extent.height, c.height) << c.path;
    }
}

// Where a screen draws text before a picture, or a tile draws no label, the
// picture leaves room for the text or carries it.
TEST(FixtureAssets, MenuPicturesShowTheTextsTheirScreensPlaceOverOrInThem) {
    const SharedTree& tree = shared_tree();
    // Opaque pixels in the rectangle [x0, x1) x [y0, y1).
    const auto opaque = [&](const char* path, std::uint32_t x0, std::uint32_t y0, std::uint32_t x1,
                            std::uint32_t y1) {
        const auto decoded = render::decode_png_rgba8(tree.root() / path);
        EXPECT_TRUE(decoded.ok) << path << ": " << decoded.error;
        std::size_t count = 0;
        // Pixels are four bytes each in rows from the top, with alpha last: in a picture 552 wide,
        // pixel (138, 1) has its alpha at (1 * 552 + 138) * 4 + 3 = 2763. An alpha of 128 does not
        // count, 129 does.
        for (std::uint32_t y = y0; decoded.ok && y < std::min(y1, decoded.extent.height); ++y)
            for (std::uint32_t x = x0; x < std::min(x1, decoded.extent.width); ++x)
                count +=
                    decoded.pixels.data()[(std::size_t{y} * decoded.extent.width + x) * 4 + 3] >
                    128;
        return count;
    };
    // The settings title shows through its content frames.
    for (const char* frame :
         {"png/ui/settings/settings_main/settings_main_content_frames.png",
          "png/ui/settings/settings_graphics/settings_graphics_content_frames.png",
          "png/ui/settings/settings_controls/settings_controls_content_frames.png"}) {
        // The area of the title, 301 by 96 pixels, may not hold a single opaque pixel, because the
        // frame is drawn after the text and would cover it.
        EXPECT_EQ(opaque(frame, 138, 1, 439, 97), 0u) << frame;
        // The other half of the check: a fully transparent picture would pass the line above. The
        // area here has 552 * 479 = 264,408 pixels, and more than 100,000 of them must be opaque.
        EXPECT_GT(opaque(frame, 0, 100, 552, 579), 100'000u) << frame;
    }
    // The logo draws only between the window's edge and the menu frame.
    EXPECT_EQ(opaque("png/ui/splash.png", 0, 0, 293, 7), 0u);
    // With the line above, this keeps rows 0 to 6 and 146 to 193 of the 194 empty. The line below
    // then asks for the logo in the rows between, so an empty picture does not pass either.
    EXPECT_EQ(opaque("png/ui/splash.png", 0, 146, 293, 194), 0u);
    EXPECT_GT(opaque("png/ui/splash.png", 0, 7, 293, 146), 1'000u);
    // A main menu tile draws only its icon, which is a plain shape at the
    // tile's middle: no row of letters below it, too small to read.
    for (const char* icon :
         {"png/ui/icons/icon_tutorial.png", "png/ui/icons/icon_friends.png",
          "png/ui/icons/icon_leaderboards.png", "png/ui/icons/icon_options.png"}) {
        // Looks at the middle 40 by 40 pixels of the 64 by 64 icon, 1,600 in all, so a bit under a
        // tenth has to be opaque. The next line keeps the six lowest rows clear.
        EXPECT_GT(opaque(icon, 12, 12, 52, 52), 150u) << icon;
        EXPECT_EQ(opaque(icon, 0, 58, 64, 64), 0u) << icon;
    }
}

// The client's own files lie beside the retail tree, outside its manifest:
// the weapon presentation data, which the client finds, with no entries.
TEST(FixtureAssets, ClientFolderHoldsAnEmptyWeaponPresentationFile) {
    const SharedTree& tree = shared_tree();
    const fs::path file =
        tree.program_folder() / "assets/client/cosmetics/weapon-presentation.json";
    // The last argument turns exceptions off: malformed text gives a discarded value, which is not
    // an object, so the next line fails with the file's name instead of ending the test with a
    // throw.
    const nlohmann::json document = nlohmann::json::parse(testing::read_file(file), nullptr, false);
    ASSERT_TRUE(document.is_object()) << file;
    // The default is null, which is not equal to an empty array, so a document without a "weapons"
    // key fails as well.
    EXPECT_EQ(document.value("weapons", nlohmann::json()), nlohmann::json::array());
    // Has to exist before the load below for that load's file reads to be recorded.
    const core::AssetReadObserver reads;
    // An empty result does not show by itself that the file was reached. The recorded reads settle
    // it: exactly one path was tried, and it was found.
    EXPECT_TRUE(world::load_weapon_presentations(tree.root()).empty());
    const std::vector<core::AssetReadCount> seen = reads.reads();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].found, 1u) << seen[0].path;
}

// The inventory document, its sheet and one crate model a family lie in the
// client's own tree, where the document-based inventory screen reads them.
TEST(FixtureAssets, ClientFolderHoldsTheInventoryDocumentAndCrateModels) {
    const SharedTree& tree = shared_tree();
    const fs::path ui = tree.program_folder() / "assets/client/ui";
    // The document must be a byte-for-byte copy of the one in the source tree, so an edit there
    // that is not carried over to the client's folder shows here. The style sheet below only has
    // to exist.
    EXPECT_EQ(testing::read_file(ui / "inventory.rml"),
              testing::read_file(quarrion::testing::source_dir() / "client/ui/inventory.rml"));
    EXPECT_TRUE(fs::is_regular_file(ui / "inventory.rcss"));
    for (const char* family : {"weapons", "characters", "cosmetics", "supply"}) {
        std::string error;
        // The family name is the first part of the file name, as in "weapons-crate.kv6", so a new
        // family needs a model named the same way.
        const auto model = world::Kv6Model::load_file(
            ui / "models" / (std::string(family) + "-crate.kv6"), &error);
        ASSERT_TRUE(model) << family << ": " << error;
        EXPECT_FALSE(model->voxels.empty()) << family;
    }
}

// The English catalogue beside the program loads as the client loads it, and
// holds only keys without a built-in text, each with words of its own.
TEST(FixtureAssets, LocalizationFolderHoldsTheEnglishCatalogue) {
    const SharedTree& tree = shared_tree();
    frontend::LocalizationCatalog catalog(tree.program_folder() / "localization");
    ASSERT_TRUE(catalog.load()) << catalog.last_error();
    EXPECT_EQ(catalog.active_locale(), "en");
    // Reads the same file a second time without the catalogue, so the lookups below are compared
    // with the stored text and not with the catalogue's own idea of it.
    const nlohmann::json document = nlohmann::json::parse(
        testing::read_file(tree.program_folder() / "localization/en.json"), nullptr, false);
    ASSERT_TRUE(document.is_object());
    // A reference into document, which has to stay alive while the strings are in use. at() throws
    // when the key is absent, so a document without strings cannot pass.
    const nlohmann::json& strings = document.at("strings");
    EXPECT_GT(strings.size(), 100u);
    std::set<std::string_view> built_in;
    // Collects the keys that already have text in the program. The loop below requires the file's
    // keys to be disjoint from these, because a key in both would put the file's text in front of
    // the built-in one.
    for (const frontend::EnglishTextEntry& entry : frontend::english_text_table())
        built_in.insert(entry.key);
    for (const auto& [key, text] : strings.items()) {
        EXPECT_FALSE(built_in.contains(key)) << key << " hides its built-in text";
        EXPECT_FALSE(text.get<std::string>().empty()) << key;
        EXPECT_EQ(catalog.lookup(key), text.get<std::string>()) << key;
    }
    // A class card reads its class's name, not its key, for every class.
    for (const world::ClassDefinition& definition : world::class_catalog())
        EXPECT_EQ(catalog.lookup(world::class_name_key(definition.id)), definition.display_name)
            << static_cast<int>(definition.id);
}

TEST(FixtureAssets, TrainingMapLoads) {
    const SharedTree& tree = shared_tree();
    const auto map = world::VxlMap::load_file(tree.root() / "maps/Training.vxl");
    // Stops with the loader's message, since the next line dereferences the map to ask for a
    // column of it.
    ASSERT_TRUE(map.map) << map.error;
    EXPECT_NE(map.map->surface_z(256, 256), 0xFFFF);
}

TEST(FixtureAssets, MissingFontsEndTheRunNamingTheFileAndWriteNoManifest) {
    // Uses a folder of its own: the shared tree already holds a manifest, so its absence after a
    // failed run could not be tested there.
    TempDir dir;
    // The font root points at a folder that was never created, so the first font the program tries
    // to read is missing. The error must give that font's full path, which tells the user what to
    // install or where to point the option.
    const auto run = run_process(
        fixture_program(), {(dir / "client").string(), "--font-root", (dir / "none").string()});
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_NE(run.err.find("could not read packaged font " +
                           (dir / "none/dejavu/DejaVuSans-Bold.ttf").string()),
              std::string::npos)
        << run.err;
    // The manifest is what the client loads first, so a run that ended early must not leave one
    // that makes a partial tree look complete.
    EXPECT_FALSE(fs::exists(dir / "client/asset-manifest.json"));
    // Without arguments the exit status is 2, not the 1 of a run that started and failed, so a
    // calling script can tell wrong usage from a missing input.
    EXPECT_EQ(run_process(fixture_program(), {}).exit_status, 2);
}

}  // namespace
}  // namespace quarrion
