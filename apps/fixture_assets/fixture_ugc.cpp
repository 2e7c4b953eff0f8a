// Two saved map projects in the program folder's "hosted_ugc/maps", as the
// map-creator server leaves them: one with a preview picture, never
// published, and one published with its receipt, so that the publish screen
// has a list to show.
#include <array>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "apps/fixture_assets/fixture_parts.h"
#include "apps/fixture_assets/fixture_tree_writer.h"
#include "render/gpu/image_decode.h"
#include "updater/codecs/sha256.h"
#include "world/map/vxl_map.h"

namespace quarrion::fixture_assets {

namespace {

namespace fs = std::filesystem;

// stem is the base of each file name; preview adds the .png and published adds the receipt,
// independently of each other.
struct SampleProject {
    std::string_view stem;
    std::string_view title;
    std::vector<std::string> tags;
    bool preview;
    bool published;
};

// A 256 x 256 overhead picture: grass, a winding road and water.
std::vector<std::uint8_t> sample_preview() {
    constexpr std::uint32_t side = 256;
    std::vector<std::uint8_t> rgba(side * side * 4);
    for (std::uint32_t y = 0; y < side; ++y)
        for (std::uint32_t x = 0; x < side; ++x) {
            std::uint8_t* p = rgba.data() + (y * side + x) * 4;
            // The centre line swings between columns 128 and 160 and back every 64 rows: row 16
            // gives 144, row 32 gives 160, row 40 gives 152. Both terms are cast to int because x
            // - 128 in unsigned arithmetic would wrap left of the middle and break the on_road
            // test.
            const int road =
                static_cast<int>(x) - 128 - static_cast<int>((y % 64) < 32 ? y % 32 : 32 - y % 32);
            const bool water = x + y > 400;
            const bool on_road = road > -8 && road < 8;
            // The remainders ripple the grass by at most 22 in red and 30 in green, so the sums
            // peak at 92 and 150 and fit a byte.
            p[0] = water     ? 40
                   : on_road ? 150
                             : static_cast<std::uint8_t>(70 + (x * 7 + y * 3) % 23);
            p[1] = water     ? 90
                   : on_road ? 130
                             : static_cast<std::uint8_t>(120 + (x * 5 + y * 11) % 31);
            p[2] = water ? 160 : on_road ? 100 : 50;
            p[3] = 255;
        }
    return gpu::encode_png_rgba8(rgba, side, side);
}

}  // namespace

// Names are added without a directory, so the writer's root must be the maps folder itself. When a
// write or a hash fails, the reason is in the writer's error().
bool write_ugc_projects(TreeWriter& maps) {
    const std::array<SampleProject, 2> projects{{
        {"Custommap_1", "Harbour Run", {"tdm", "ctf"}, true, false},
        {"Custommap_2", "Quarry Ridge", {"tdm"}, false, true},
    }};
    world::VxlMap empty_map;
    const std::vector<std::uint8_t> map_bytes = empty_map.save();
    const std::vector<std::uint8_t> preview = sample_preview();
    for (const SampleProject& project : projects) {
        const std::string stem(project.stem);
        const nlohmann::json sidecar{{"title", project.title},
                                     {"author", "Fixture"},
                                     {"baseplate", "DesertBaseplate"},
                                     {"prefab_set", 0},
                                     {"tags", project.tags}};
        // The list doubles as the receipt's table of contents, so any further project file has to
        // be added here too. Custommap_2 has no preview, so its receipt lists three files.
        std::vector<std::string> names{stem + ".ugc", stem + ".vxl", stem + ".txt"};
        if (!maps.add(names[0], sidecar.dump(2)) || !maps.add(names[1], map_bytes) ||
            !maps.add(names[2], "name = " + std::string(project.title) + "\n"))
            return false;
        if (project.preview) {
            names.push_back(stem + ".png");
            if (!maps.add(names.back(), preview)) return false;
        }
        if (!project.published) continue;
        // The receipt the publisher writes: each file's size and last-write
        // ticks as they are now.
        nlohmann::json files = nlohmann::json::array();
        // Runs after the writes because size, ticks and digest are read back from disk; changing a
        // listed file later would make the receipt stale.
        for (const std::string& name : names) {
            const fs::path file = maps.folder() / name;
            std::string error;
            const auto digest = updater::sha256_hex_file(file, error);
            if (!digest)
                return maps.fail("could not hash fixture project file " + file.string() + ": " +
                                 error);
            // The tick count goes out as text, which keeps every digit for readers that hold JSON
            // numbers as doubles, exact only to 2^53.
            files.push_back({{"filename", name},
                             {"size", fs::file_size(file)},
                             {"modified_ticks",
                              std::to_string(fs::last_write_time(file).time_since_epoch().count())},
                             {"sha256", *digest}});
        }
        const nlohmann::json receipt{{"files", files},
                                     {"url", "https://example.invalid/workshop/quarry-ridge"},
                                     {"version", 1}};
        if (!maps.add(stem + ".ugc.publication.json", receipt.dump(2))) return false;
    }
    return true;
}

}  // namespace quarrion::fixture_assets
