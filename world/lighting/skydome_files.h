#pragma once
// The files of a retail skydome as the map atmosphere reads them: the layer
// list and placement of the definition text (read leniently, by hand), the
// reduced reader of the retail mesh containers and the case-insensitive file
// look-up. The readers never report messages; they succeed or fail. Names
// taken from the files are checked by the caller before they are joined to a
// folder.
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarrion::world {

namespace skydome_limits {
inline constexpr std::uintmax_t max_file_bytes = 64ull * 1024 * 1024;
inline constexpr std::size_t max_layers = 64;
inline constexpr std::uint32_t max_meshes = 64;
inline constexpr std::uint32_t max_name_bytes = 127;
inline constexpr std::uint32_t max_vertices = 999'999;
}  // namespace skydome_limits

using LayerTriple = std::pair<std::string, std::array<float, 3>>;

struct DomeDefinition {
    std::vector<std::string> render_list;  // 1..64 names; the first is the sky sphere
    std::vector<LayerTriple> rotation;     // degrees about x, y, z, in text order
    std::vector<std::pair<std::string, float>> scale;
    std::vector<LayerTriple> translation;
};

struct ZhqMesh {
    std::string name;
    // Nine floats each: position x, y, z; colour r, g, b; three more.
    std::vector<std::array<float, 9>> vertices;
    std::string texture_name;
};

// The file-name rule of data files (world::is_safe_data_file_name) with the
// extension in exact case and a length of at most max_bytes: skydome
// definition names (".txt"), layer containers (".zhq") and textures (".tga").
bool is_safe_skydome_file_name(std::string_view name, std::string_view extension,
                               std::size_t max_bytes);

// The whole file, when it holds 1 byte to 64 MiB and reads cleanly.
std::optional<std::vector<std::uint8_t>> read_file(const std::filesystem::path& path);

std::optional<DomeDefinition> parse_dome_definition(const std::filesystem::path& path);
std::optional<DomeDefinition> parse_dome_definition_text(std::string_view text);

std::optional<std::vector<ZhqMesh>> parse_zhq(const std::filesystem::path& path);
std::optional<std::vector<ZhqMesh>> parse_zhq_bytes(std::span<const std::uint8_t> bytes);

// The folder's file of that name, else the first entry equal to it without
// regard to ASCII case; an empty path when none.
std::filesystem::path resolve_case_insensitive(const std::filesystem::path& folder,
                                               std::string_view name);

// Text primitives over the whole text and a byte cursor.
std::optional<std::size_t> find_key(std::string_view text, std::string_view key);
std::optional<std::string> read_json_string(std::string_view text, std::size_t& cursor);
std::optional<float> read_json_number(std::string_view text, std::size_t& cursor);

// First entry of exactly that name, else the fallback.
std::array<float, 3> lookup(const std::vector<LayerTriple>& entries, std::string_view name,
                            std::array<float, 3> fallback);
float lookup_scale(const std::vector<std::pair<std::string, float>>& entries,
                   std::string_view name);

}  // namespace quarrion::world
