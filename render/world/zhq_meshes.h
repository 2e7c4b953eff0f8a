#pragma once
// The world renderer's strict reader of retail mesh containers (".zhq"): one
// or more coloured, textured triangle meshes, each naming its TGA texture.
// Only well-formed files are accepted; the first defect is named. No state:
// any thread.
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quarrion::render {

// The longest name of a skydome file, of a mesh in a ".zhq" file and of the
// texture it names, in bytes.
inline constexpr std::size_t max_skydome_name_bytes = 127;

struct ParsedSkydomeMesh {
    std::string name;
    // Nine floats each: position x, y, z; colour r, g, b, a; texture u, v.
    std::vector<std::array<float, 9>> vertices;
    std::string texture_name;  // a safe file name ending in ".tga"
};

// A little-endian read position over a byte buffer.
struct BinaryCursor {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::size_t offset = 0;

    std::size_t left() const { return size - offset; }
    std::optional<std::uint32_t> u32();
};

std::optional<std::vector<ParsedSkydomeMesh>> read_zhq_meshes(const std::filesystem::path& path,
                                                              std::string& error);
// The same over bytes already read; path_text is what the messages name.
std::optional<std::vector<ParsedSkydomeMesh>> read_zhq_mesh_bytes(
    std::span<const std::uint8_t> bytes, const std::string& path_text, std::string& error);

}  // namespace quarrion::render
