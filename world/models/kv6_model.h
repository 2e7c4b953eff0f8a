#pragma once
// KV6 voxel models: the reader and writer of the file format, the model mesher
// and the in-place colour and pivot edits the character, weapon and effect code
// apply before meshing.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "world/map/voxel_types.h"

namespace quarrion::world {

struct ChunkMesherConfig;

namespace kv6_limits {
// Edge length of a model in voxels. Models of the game are well below this; the
// cap keeps a hostile header from asking for huge tables.
inline constexpr std::uint32_t max_size = 1024;
// Voxels of one model: far above the game's models, and it bounds the mesh of
// a hostile file (24 vertices of 44 bytes per voxel at most).
inline constexpr std::uint32_t max_voxels = 1u << 19;
inline constexpr std::size_t header_bytes = 32;  // magic, 3 sizes, 3 pivots, count
inline constexpr std::size_t voxel_record_bytes = 8;
inline constexpr std::size_t palette_bytes = 4 + 256 * 3;  // "SPal" and 256 RGB
inline constexpr std::size_t max_file_bytes = 64 * 1024 * 1024;
}  // namespace kv6_limits

// One surface voxel. Visibility bits follow the face numbering of the world
// meshers: bit f set means face f (0 -x, 1 +x, 2 -y, 3 +y, 4 top, 5 bottom)
// touches air and is drawn.
struct Kv6Voxel {
    std::uint16_t x = 0;
    std::uint16_t y = 0;
    std::uint16_t z = 0;
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 0;  // the file's fourth colour byte (shade), kept as read
    std::uint8_t visibility = 0;
    std::uint8_t direction = 0;  // the file's normal index, kept as read
    // Team-coloured ("default colour") voxel: set on load for voxels stored as
    // pure black (0, 0, 0), which the game's models use for the parts painted in
    // the owner's team colour. Palette tints skip these voxels and
    // apply_default_color() paints them; the flag stays after painting, so a
    // model can be recoloured again.
    bool default_color = false;

    friend bool operator==(const Kv6Voxel&, const Kv6Voxel&) = default;
};

// Muzzle tip of a weapon mesh, in mesh units; valid is false for an empty mesh.
struct ViewModelMuzzleTip {
    std::array<float, 3> point{};
    bool valid = false;
};

// A KV6 model as a plain value: sizes, pivot (model units), scale and the
// voxels in model order (x, then y, then z ascending). Loading is pure and runs
// on any thread; the edits change only this value.
class Kv6Model {
public:
    std::uint32_t size_x = 0;
    std::uint32_t size_y = 0;
    std::uint32_t size_z = 0;
    std::array<float, 3> pivot{};
    float scale = 1.0f;
    std::vector<Kv6Voxel> voxels;
    std::optional<std::array<std::uint8_t, 768>> palette;  // the optional "SPal" block

    // Parses KV6 bytes: "Kvxl", three 32-bit sizes, three float pivots, the
    // voxel count, 8-byte voxel records (blue, green, red, shade, 16-bit z,
    // visibility, direction), the per-x counts, the per-(x, y) counts and an
    // optional palette. Refuses inconsistent tables with a sentence naming the
    // byte offset; `error` may be null.
    static std::optional<Kv6Model> load(std::span<const std::uint8_t> bytes, std::string* error);
    static std::optional<Kv6Model> load_file(const std::filesystem::path& path,
                                             std::string* error = nullptr);
    // The model's KV6 bytes, readable by load(). The scale is not part of the
    // format and is not written.
    std::vector<std::uint8_t> save() const;

    // One quad per visible face, positions (voxel - pivot) * scale, each colour
    // channel multiplied by `tint` and clamped to 255.
    ChunkMesh mesh(const ChunkMesherConfig& config, std::array<float, 3> tint) const;

    // A copy reduced by `factor`: each factor^3 block of voxels becomes one voxel
    // with the mean colour, drawn on the faces its source voxels drew towards
    // empty neighbours; sizes and pivot shrink and the scale grows by the factor
    // so the model keeps its size. Factors below 2 copy.
    Kv6Model inverse_scaled(std::uint32_t factor) const;

    void offset_pivots(std::array<float, 3> offset);
    void apply_default_color(VxlColor color);
    // Tints every voxel but the team-coloured ones: channel c becomes
    // min(255, c * p / 128) with p the palette channel, so 128 keeps a channel.
    void apply_cosmetic_palette(std::array<std::uint8_t, 3> palette_rgb);

    // The classic one-piece arm model (12 x 10 x 6 at scale 1) split into the
    // upper arm (x 0..5) and the lower arm (x 6..11, moved to start at x 0), in
    // that order, each with the pivot moved along; nothing for any other model.
    std::optional<std::array<Kv6Model, 2>> articulated_classic_arms() const;
};

// The point of the mesh furthest along -y (the barrel end of the game's weapon
// models): y is the mesh's minimum y, x and z the middle of the vertices lying
// within one voxel of it.
ViewModelMuzzleTip view_model_muzzle_tip(const ChunkMesh& mesh);

}  // namespace quarrion::world
