#pragma once
// Prefab placement geometry: quarter-turn rotation of prefab cells, the
// placement preview and its cached evaluation, where the ghost lands for the
// player's aim, the preview transform, the staged server build and the smoke
// rings of a finished build.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "world/map/voxel_types.h"

namespace quarrion::world {

class VxlMap;

// A cell turned by quarter turns (each taken modulo 4): roll about x first,
// then pitch about y, then yaw about z. Turned components may be negative.
PrefabPlacementCell rotate_prefab_cell(PrefabPlacementCell cell, std::uint8_t yaw,
                                       std::uint8_t pitch, std::uint8_t roll);

struct PrefabPlacementEvaluation {
    bool inside_map = false;       // every cell in x, y 0..511 and z 1..238
    bool touches_terrain = false;  // a cell is solid or has a solid neighbour along an axis
    std::uint32_t free_cells = 0;  // cells not already solid
    std::uint32_t cell_count = 0;
};

// The cells of the previewed prefab, and a cache of the last evaluation: it is
// computed again only when the map, its revision, the anchor or the rotation
// changes.
class PrefabPlacementPreview {
public:
    void reset(std::vector<PrefabPlacementCell> cells);
    std::span<const PrefabPlacementCell> cells() const { return cells_; }
    const PrefabPlacementEvaluation& evaluate(const VxlMap& map, PrefabPlacementCell anchor,
                                              std::uint8_t yaw, std::uint8_t pitch,
                                              std::uint8_t roll);

private:
    std::vector<PrefabPlacementCell> cells_;
    bool cached_ = false;
    std::uint64_t cached_map_ = 0;  // VxlMap::identity()
    std::uint64_t cached_revision_ = 0;
    PrefabPlacementCell cached_anchor_;
    std::array<std::uint8_t, 3> cached_rotation_{};
    PrefabPlacementEvaluation result_;
};

struct PrefabGhostRequest {
    Vec3 position;        // the player's head
    Vec3 view_direction;  // need not be normalised
    std::uint8_t crouched = 0;
    PrefabPlacementCell size;  // the prefab model's size
    std::uint8_t yaw = 0;
    std::uint8_t pitch = 0;
    std::uint8_t roll = 0;
    std::uint8_t camera_quarter = 0;  // 0..3
    bool align_to_camera = false;     // turn by the camera quarter instead of `yaw`
    bool lift_out_of_terrain = false;
};

struct PrefabGhostPosition {
    PrefabPlacementCell corner;  // the anchor that puts the turned cells in place
    PrefabPlacementCell centre;  // the aimed cell
};

// Where the ghost lands: the empty cell in front of the aimed face (or a point
// ahead when nothing is in reach), with the turned prefab centred on it
// horizontally and its deepest row on it.
PrefabGhostPosition prefab_ghost_position(const VxlMap& map,
                                          std::span<const PrefabPlacementCell> cells,
                                          const PrefabGhostRequest& request);

// Row-vector model-to-world transform (row 3 is the translation) that turns a
// model about its voxel grid so that model cell c lands on
// `cell` + rotate_prefab_cell(c - pivot).
std::array<float, 16> prefab_preview_transform(std::array<float, 3> pivot, PrefabPlacementCell cell,
                                               std::uint8_t yaw, std::uint8_t pitch,
                                               std::uint8_t roll);

// The colour a coloured prefab voxel takes: the packet colour scaled by the
// voxel's own colour per channel, with the packet colour's shade byte.
VxlColor retail_prefab_blend(VxlColor packet_color, VxlColor voxel_color);

// Voxels of a prefab that the server is building, staged until it completes.
class PrefabPlacementTransaction {
public:
    static constexpr std::size_t max_voxels = 262'144;

    // False (nothing staged) when the voxels would exceed the budget.
    bool stage(std::span<const PrefabPlacementVoxel> voxels);
    // Writes the staged voxels that lie in the editable map (x, y 0..511,
    // z 0..238), in order, and empties the transaction; returns how many changed.
    std::size_t commit(VxlMap& map);
    void clear() { voxels_.clear(); }
    bool empty() const { return voxels_.empty(); }
    std::span<const PrefabPlacementVoxel> voxels() const { return voxels_; }

private:
    std::vector<PrefabPlacementVoxel> voxels_;
};

// A voxel of a prefab model, in model space.
struct PrefabModelVoxel {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t z = 0;
};

// A ring of smoke around one row of a finished build.
struct PrefabSmokeRing {
    Vec3 centre;
    double radius = 0.0;
    std::int32_t row = 0;  // map z of the row
};

// One ring per row of the placed prefab, deepest row first, at most
// max_prefab_smoke_rings (rows spread evenly when there are more).
inline constexpr std::size_t max_prefab_smoke_rings = 8;
std::vector<PrefabSmokeRing> prefab_smoke_rings(std::span<const PrefabModelVoxel> voxels,
                                                std::uint32_t x_size, PrefabPlacementCell origin,
                                                std::uint8_t yaw, std::uint8_t pitch,
                                                std::uint8_t roll);

}  // namespace quarrion::world
