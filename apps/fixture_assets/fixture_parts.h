#pragma once
// The concerns of the fixture tree, one source each. Every writer adds its
// files to the tree and returns false, with the sentence in the tree's
// error(), when one cannot be written. What is expensive to make (the map,
// the sounds, the models) is made once a process and written from memory.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

namespace quarrion::fixture_assets {

class TreeWriter;

// Prefabs of the generated list (scripts/ugc_prefabs/prefabs.txt) whose
// pictures the tree holds: more landscapes than a page shows, and a few of
// three other categories. The tree holds their models too.
inline constexpr std::array<std::string_view, 22> fixture_ugc_prefabs = {
    "desert_terrain_1",    "desert_terrain_2",
    "desert_terrain_9",    "desert_terrain_10",
    "desert_terrain_29",   "lunar_terrain_3",
    "lunar_terrain_20",    "mountain_terrain_2",
    "mountain_terrain_10", "mountain_terrain_11",
    "urban_terrain_2",     "urban_terrain_3",
    "urban_terrain_10",    "urban_terrain_17",
    "urban_terrain_31",    "urban_terrain_33",
    "castle_tower_1",      "western_bank",
    "apple_tree",          "palm_small",
    "road_bend_curb",      "blue_flag"};

// fixture_images.cpp: every image the screens, the HUD and the world read.
bool write_images(TreeWriter& tree);
// fixture_models.cpp: tools, weapons, characters, entities and effects.
bool write_models(TreeWriter& tree);
// fixture_models.cpp: the crates the inventory document shows, in the
// client's own tree ("ui/models/<family>-crate.kv6").
bool write_crate_models(TreeWriter& client);
// fixture_sounds.cpp: the music, ambience and sounds the client plays.
bool write_sounds(TreeWriter& tree);
// fixture_skydomes.cpp: the skies of the menus, the tutorial and a match.
bool write_skydomes(TreeWriter& tree);
// fixture_fonts.cpp: the packaged free fonts under every name the client asks
// for; `font_root` holds dejavu/ and wqy/.
bool write_fonts(TreeWriter& tree, const std::filesystem::path& font_root);
// fixture_map.cpp: the training map, and its bytes (made once a process).
bool write_training_map(TreeWriter& tree);
const std::vector<std::uint8_t>& training_map_bytes();
// fixture_ugc.cpp: two saved map projects for the publish screen, written
// into the maps folder the writer is rooted at.
bool write_ugc_projects(TreeWriter& maps);
// fixture_server.cpp: the server bundle the client hosts with, written into
// the folder the writer is rooted at, around the stand-in server `program`.
bool write_server_bundle(TreeWriter& server, const std::filesystem::path& program);

}  // namespace quarrion::fixture_assets
