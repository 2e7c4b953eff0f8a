// The map editor's side of the server: the project's map (or a new
// baseplate), the in-editor title, and the save that writes the project's
// files into the publish root, where the client's project list finds them.
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <system_error>

#include "apps/stand_in_server/host_status.h"
#include "apps/stand_in_server/server_state.h"

namespace quarrion::stand_in {

namespace {

constexpr std::string_view title_command = "/__local_ugc_title ";
constexpr std::size_t max_title_bytes = 200;
// All 64 bits set, 18446744073709551615, stands for a project without a publication handle.
// save_project writes it when the sidecar has no usable handle and compares against it later.
constexpr std::uint64_t no_handle = ~std::uint64_t{0};
constexpr std::uint8_t baseplate_top = 200;

// A terrain name that is not listed falls through to the grassland colour, so a misspelt terrain
// still gives a baseplate and no error.
std::array<std::uint8_t, 3> terrain_color(const std::string& terrain) {
    if (terrain == "desert") return {196, 170, 110};
    if (terrain == "lunar") return {150, 150, 150};
    if (terrain == "mountain") return {120, 110, 100};
    if (terrain == "temple") return {170, 150, 120};
    if (terrain == "urban") return {110, 110, 115};
    if (terrain == "marsh") return {80, 100, 60};
    if (terrain == "snowy") return {235, 240, 245};
    if (terrain == "water") return {40, 90, 140};
    return {90, 140, 70};  // grassland
}

// A flat baseplate: one coloured top row at the same height in every column,
// with a faint checker so that distances can be judged.
Bytes baseplate_vxl(const std::string& terrain) {
    const auto [r, g, b] = terrain_color(terrain);
    Bytes out;
    // Each column takes eight bytes, four of span header and four of colour, so the whole map is
    // 2,097,152 bytes.
    out.reserve(512u * 512u * 8u);
    for (std::uint32_t y = 0; y < 512; ++y)
        for (std::uint32_t x = 0; x < 512; ++x) {
            // Squares of 16 by 16 columns alternate. The one at the origin is 12 darker: desert's
            // 196, 170, 110 becomes 184, 158, 98 there and stays as it is in the next square.
            const std::uint8_t shade = ((x / 16 + y / 16) % 2) ? 0 : 12;
            // The span header of a VXL column: 0 says that no further span follows, then come the
            // first and the last coloured row, here the same, and the row where the air starts.
            out.insert(out.end(), {0, baseplate_top, baseplate_top, 0});
            // VXL stores a colour as blue, green, red and then a shading byte, hence the reversed
            // order.
            out.insert(out.end(), {static_cast<std::uint8_t>(std::max(0, b - shade)),
                                   static_cast<std::uint8_t>(std::max(0, g - shade)),
                                   static_cast<std::uint8_t>(std::max(0, r - shade)), 0x7F});
        }
    return out;
}

// Writes beside the target and renames over it, so a reader never meets half
// a file; the error names the file.
bool write_atomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                      std::string& error) {
    std::filesystem::path temporary = path;
    temporary += ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        // The flush brings out write errors before the stream is tested, and the end of this block
        // closes the file before it is renamed.
        out.flush();
        if (!out) {
            error = "cannot write " + temporary.string();
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            return false;
        }
    }
    std::error_code code;
    std::filesystem::rename(temporary, path, code);
    if (code) {
        error = "cannot replace " + path.string() + ": " + code.message();
        // The message was built from the code above, so the variable is free to take the result of
        // the removal.
        std::filesystem::remove(temporary, code);
        return false;
    }
    return true;
}

bool write_text(const std::filesystem::path& path, const std::string& text, std::string& error) {
    return write_atomically(
        path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), error);
}

// The projects lie in "maps" under the publish root, where the client's
// project list looks for them.
std::filesystem::path projects_folder(const MapCreatorSettings& creator) {
    return creator.publish_root / "maps";
}

}  // namespace

// Fills the map, its file bytes and the saved settings of a map editor's project. A project
// without a map file is a new one and gets a baseplate; a file that exists but cannot be read or
// parsed is an error, so a damaged project is not replaced by an empty one.
void StandInServer::State::load_creator_map(std::string& error, bool& loaded) {
    const MapCreatorSettings& creator = *config.creator;
    const std::filesystem::path file = projects_folder(creator) / (creator.project + ".vxl");
    std::error_code code;
    if (std::filesystem::is_regular_file(file, code)) {
        std::optional<Bytes> bytes = read_file(file);
        if (!bytes) {
            error = "cannot read the project's map " + file.string();
            return;
        }
        world::VxlLoadResult result = world::VxlMap::load(*bytes);
        if (!result.map) {
            error = "the project's map " + file.string() + " is not a valid map: " + result.error;
            return;
        }
        map = std::make_unique<world::VxlMap>(std::move(*result.map));
        // The raw bytes are kept beside the parsed map because load_map takes the checksum from
        // them.
        map_file = std::move(*bytes);
        // The objective items and the in-editor settings saved with the project.
        if (std::optional<Bytes> text =
                read_file(projects_folder(creator) / (creator.project + ".txt"))) {
            std::istringstream lines(std::string(text->begin(), text->end()));
            std::string word;
            int x = 0, y = 0, z = 0, item = 0;
            // The text is read word by word, not line by line. A missing text file is no error:
            // the settings then keep the values they had.
            while (lines >> word) {
                if (word == "skybox") {
                    std::string name;
                    // Accepts a file name of 4 to 63 bytes that ends in ".txt" and has no slash.
                    // Any other name is read and dropped, and the former skybox stays.
                    if (lines >> name && name.size() >= 4 && name.size() <= 63 &&
                        name.ends_with(".txt") && name.find('/') == std::string::npos)
                        skybox = name;
                    continue;
                }
                if (word == "ground") {
                    int r = 0, g = 0, b = 0, a = 0;
                    // A row without four numbers ends the reading, since the stream stays failed;
                    // what was read up to there is kept.
                    if (!(lines >> r >> g >> b >> a)) break;
                    // Rows past the 255th are read but dropped. Each part keeps its low eight
                    // bits, so 300 becomes 44.
                    if (ground_colors.size() < 255)
                        ground_colors.push_back({static_cast<std::uint8_t>(r & 0xFF),
                                                 static_cast<std::uint8_t>(g & 0xFF),
                                                 static_cast<std::uint8_t>(b & 0xFF),
                                                 static_cast<std::uint8_t>(a & 0xFF)});
                    continue;
                }
                if (word == "edit_mode") {
                    int mode = 0;
                    if (lines >> mode) ugc_mode = static_cast<std::uint8_t>(mode & 0xFF);
                    continue;
                }
                if (word != "item") continue;
                if (!(lines >> x >> y >> z >> item)) break;
                // An item outside the map, with an id that does not fit a byte, or past the
                // 4,096th is skipped alone; its numbers are already consumed, so the next word
                // starts a new entry.
                if (x < 0 || x > 511 || y < 0 || y > 511 || z < 0 || z > 239 || item < 0 ||
                    item > 255 || ugc_items.size() >= 4096)
                    continue;
                ugc_items.push_back({{static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                                      static_cast<std::int16_t>(z)},
                                     static_cast<std::uint8_t>(item)});
            }
        }
        // Applied after the whole text is read, and only when it had ground rows; otherwise the
        // map's own ground colours stand.
        if (!ground_colors.empty()) map->set_ground_colors(ground_colors);
    } else {
        // The baseplate goes through the same loader as a saved project, so the map and its file
        // bytes agree here too.
        map_file = baseplate_vxl(creator.terrain);
        world::VxlLoadResult result = world::VxlMap::load(map_file);
        if (!result.map) {
            error = "cannot build the baseplate: " + result.error;
            return;
        }
        map = std::make_unique<world::VxlMap>(std::move(*result.map));
    }
    // The project's ground colours are the map's, not its file's.
    loaded_revision.reset();
    // Reached only on success. The early returns above leave the flag untouched and put their
    // reason into the error text.
    loaded = true;
}

// True means that the line was an editor command and is used up. Refused titles return true as
// well, so chat does not show them to the other players.
bool StandInServer::State::apply_settings_line(Player& sender, const std::string& text) {
    if (!text.starts_with(title_command)) return false;
    const std::string title = text.substr(title_command.size());
    if (title.empty() || title.size() > max_title_bytes) {
        log_line("refused an editor title of " + std::to_string(title.size()) + " bytes");
        return true;
    }
    // Rights are asked for only when the server was given a creator token; without one, whoever is
    // in the room may set the title.
    if (!config.creator_token.empty() && !sender.host && !sender.admin) {
        log_line("refused an editor title from a player without room rights");
        return true;
    }
    // Held in the configuration, where initial_info_packet reads it as the map's shown name and
    // save_project as the saved title. Nothing reaches the disk until a save.
    config.creator->title = title;
    return true;
}

// Writes the project as up to four files that share one stem: map, settings text, preview and
// sidecar. The requester gets exactly one message back, success or error, on each way out.
void StandInServer::State::save_project(Player& requester) {
    const MapCreatorSettings& creator = *config.creator;
    const auto answer = [&](bool saved) {
        send(requester, wire::localised_message(
                            0, saved ? "UGC_MAP_SAVE_SUCCESSFULLY" : "UGC_MAP_SAVE_ERROR"));
    };
    if (!config.creator_token.empty() && !requester.host && !requester.admin) {
        log_line("refused a save from a player without room rights");
        answer(false);
        return;
    }
    const std::filesystem::path root = projects_folder(creator);
    const std::string& stem = creator.project;
    std::error_code code;
    std::filesystem::create_directories(root, code);
    std::string error;
    // From here on ok carries the first failure forward: later steps are skipped once it is false,
    // so the error text still names the step that failed.
    bool ok = !code;
    if (!ok) error = "cannot create " + root.string() + ": " + code.message();
    // The sidecar keeps what another writer put there (the publication
    // handle) and marks a published project as changed.
    nlohmann::json sidecar = nlohmann::json::object();
    // Parsing runs with exceptions off. A damaged sidecar gives a value that is not an object, and
    // the save then starts from an empty one.
    if (std::optional<Bytes> old = read_file(root / (stem + ".ugc"))) {
        nlohmann::json parsed = nlohmann::json::parse(*old, nullptr, false);
        if (parsed.is_object()) sidecar = std::move(parsed);
    }
    sidecar["title"] = creator.title;
    sidecar["author"] = creator.author;
    // The template the project started from, by the map name the client's
    // project list knows it by (the terrain is only its look).
    sidecar["baseplate"] = config.map;
    sidecar["tags"] = nlohmann::json::array({creator.target_mode});
    if (creator.prefab_set) sidecar["prefab_set"] = *creator.prefab_set;
    // A missing, negative or non-numeric handle is replaced by no_handle. A stored no_handle stays
    // and sets no mark, while a real one, say 42, is kept and the project is marked as modified.
    const auto handle = sidecar.find("zhq_ugc_handle");
    if (handle == sidecar.end() || !handle->is_number_unsigned()) {
        sidecar["zhq_ugc_handle"] = no_handle;
    } else if (handle->get<std::uint64_t>() != no_handle) {
        sidecar["modified_since_publish"] = true;
    }
    // These are the words load_creator_map reads back: skybox, edit_mode, ground and item, with
    // the numbers in the same order. A change to one side needs the same change on the other.
    std::ostringstream text;
    text << "# Quarrion map project\n";
    text << "title " << creator.title << "\n";
    text << "author " << creator.author << "\n";
    text << "mode " << creator.target_mode << "\n";
    text << "skybox " << skybox << "\n";
    text << "edit_mode " << int{ugc_mode} << "\n";
    for (const auto& entry : ground_colors)
        text << "ground " << int{entry[0]} << ' ' << int{entry[1]} << ' ' << int{entry[2]} << ' '
             << int{entry[3]} << "\n";
    for (const UgcItem& item : ugc_items)
        text << "item " << item.cell[0] << ' ' << item.cell[1] << ' ' << item.cell[2] << ' '
             << int{item.item} << "\n";
    // The map first and the sidecar last: the sidecar is what makes a project.
    ok = ok && write_atomically(root / (stem + ".vxl"), map->save(), error);
    ok = ok && write_text(root / (stem + ".txt"), text.str(), error);
    // Without a preview no picture is written, and a .png from an earlier save stays where it is.
    if (ok && !preview_png.empty())
        ok = write_atomically(root / (stem + ".png"), preview_png, error);
    ok = ok && write_text(root / (stem + ".ugc"), sidecar.dump(2) + "\n", error);
    if (ok)
        log_line("saved the project " + stem + " in " + root.string());
    else
        log_line("cannot save the project " + stem + ": " + error);
    answer(ok);
}

}  // namespace quarrion::stand_in
