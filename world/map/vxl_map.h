#pragma once
#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "world/map/voxel_types.h"
#include "world/map/vxl_map_limits.h"

namespace quarrion::world {

struct VxlLoadResult;

// The 512 x 512 x 240 voxel world: z 0 is the top, z 239 the indestructible
// bottom row. Storage is per column: a 240-bit solid mask (8 MiB for the map)
// and the cells that carry their own colour, as a short z-sorted list of depths
// and packed 0xAARRGGBB colours in two shared pools (about 5 bytes per coloured
// cell, as in the VXL bytes). Solid cells without a colour are the implicit
// ground of the VXL format; they report the ground colour table's colour.
//
// Const members may be called from several threads at once; edits need the one
// owner. Copyable and cheap to move.
class VxlMap {
public:
    VxlMap();  // all air; no ground table; health multiplier 1

    // Parses standard VXL bytes of a 512 x 512 map: per column (y outer, x
    // inner) spans of a header N, S, E, A and 4-byte B, G, R, A colours. Never
    // throws; bad input gives an error naming the byte offset.
    static VxlLoadResult load(std::span<const std::uint8_t> bytes);
    static VxlLoadResult load_file(const std::filesystem::path& path);

    // The inverse of load: canonical VXL bytes of this map. Coloured cells a
    // span cannot describe (a coloured cell inside implicit ground) make the
    // implicit cells above them explicit with the colour they report now.
    std::vector<std::uint8_t> save() const;
    // Writes save() atomically (temporary sibling, then rename).
    bool save_file(const std::filesystem::path& path, std::string& error) const;

    // Reads. Out-of-map cells are air and have no colour.
    bool solid(std::uint32_t x, std::uint32_t y, std::uint32_t z) const {
        if (x >= vxl_map_limits::width || y >= vxl_map_limits::length || z >= vxl_map_limits::depth)
            return false;
        return (columns_[column_index(x, y)].solid[z >> 6] >> (z & 63)) & 1u;
    }
    std::optional<VxlColor> color(std::uint32_t x, std::uint32_t y, std::uint32_t z) const;
    // The packed colour of a solid cell (0xAARRGGBB), or 0 for air / outside.
    std::uint32_t packed_color(std::uint32_t x, std::uint32_t y, std::uint32_t z) const;
    // z of the top-most solid cell, 0xFFFF for an empty column or outside.
    std::uint16_t surface_z(std::uint32_t x, std::uint32_t y) const;
    // The column's solid mask, bit z in word z / 64; all zero outside the map.
    std::array<std::uint64_t, 4> solid_column(std::uint32_t x, std::uint32_t y) const {
        if (x >= vxl_map_limits::width || y >= vxl_map_limits::length) return {};
        return columns_[column_index(x, y)].solid;
    }

    // The cells of a column that carry their own colour, by rising z: their
    // depths and packed colours side by side, empty outside the map. Every
    // other solid cell of the column is implicit ground. Valid until the next
    // edit; for the loops that read every colour of a map.
    struct ColumnColors {
        std::span<const std::uint8_t> depths;
        std::span<const std::uint32_t> colors;
    };
    ColumnColors column_colors(std::uint32_t x, std::uint32_t y) const;

    // Takes a new value whenever a voxel, a colour or the ground table changes.
    std::uint64_t revision() const { return revision_; }
    // Unique to this map value in the process: a new map, a copy and a map
    // that was assigned or moved into each take a new one, so a cache keyed
    // by (identity, revision) never answers for another map's contents.
    std::uint64_t identity() const { return identity_.value; }
    // The 16 x 16 column tiles (32 x 32 of them, tile ty * 32 + tx) that edits
    // touched since the last call, for one reader that keeps its own picture
    // of the columns' tops (the minimap). Every tile after a change to the
    // whole map (the ground table, a revert) and for a new, copied or
    // assigned map.
    static constexpr std::uint32_t changed_tile_side = 16;
    static constexpr std::uint32_t changed_tiles_per_axis = 32;
    using ChangedTiles = std::bitset<changed_tiles_per_axis * changed_tiles_per_axis>;
    ChangedTiles take_changed_tiles();
    std::uint64_t solid_voxels() const { return solid_voxels_; }
    // 16 x 16 x 16 chunk cells holding at least one solid voxel.
    std::uint32_t occupied_chunks() const { return occupied_chunks_; }

    // Edits. z 239 is the indestructible row: only set_voxel, recolor_voxel and
    // the damage-record setters reach it.
    // False outside the map and when the cell already is solid with exactly
    // this colour and holds no damage record or user-block health.
    bool set_voxel(std::uint32_t x, std::uint32_t y, std::uint32_t z, VxlColor color);
    // False outside the map, below row 238 or for air.
    bool clear_voxel(std::uint32_t x, std::uint32_t y, std::uint32_t z);
    // 0 nothing, 1 damaged (darkened), 2 destroyed.
    std::uint8_t add_damage(std::uint32_t x, std::uint32_t y, std::uint32_t z, float damage);
    bool add_user_block(std::uint32_t x, std::uint32_t y, std::uint32_t z, VxlColor color,
                        float health, bool replace);
    // Replaces red, green and blue; the stored shade stays.
    bool recolor_voxel(std::uint32_t x, std::uint32_t y, std::uint32_t z, VxlColor color);
    bool set_damaged_block(std::uint32_t x, std::uint32_t y, std::uint32_t z, float health,
                           VxlColor color);
    bool set_user_block_health(std::uint32_t x, std::uint32_t y, std::uint32_t z, float health);

    // A finite value above 0, else 1. Standard block health is 5 times it.
    void set_health_multiplier(float multiplier);
    float health_multiplier() const { return health_multiplier_; }
    float standard_health() const {
        return vxl_map_limits::standard_block_health * health_multiplier_;
    }
    // The remaining health of a damaged block, if it has a damage record.
    std::optional<float> damaged_health(std::uint32_t x, std::uint32_t y, std::uint32_t z) const;
    // The user-block health entry of a cell, if it has one.
    std::optional<float> user_block_health(std::uint32_t x, std::uint32_t y, std::uint32_t z) const;

    // Entries of red, green, blue and the depth at which the colour starts
    // (240 and above count as 239). Each depth takes the colour of the deepest
    // entry at or above it; depths above the first entry take the shallowest
    // entry's colour; later entries win at equal depth. Empty clears the table.
    void set_ground_colors(std::span<const std::array<std::uint8_t, 4>> entries);

    // Read directly by the renderer and the minimap: one packed 0xAARRGGBB
    // colour per depth, valid while has_ground_colors is set.
    std::array<std::uint32_t, vxl_map_limits::depth> ground_colors{};
    bool has_ground_colors = false;

    // User-block rules, set by the terrain replica and read by add_user_block:
    // uniform gives every user block the standard health; untracked keeps no
    // user-block health entry at all and wins over uniform.
    bool uniform_user_block_health = false;
    bool untracked_user_block_health = false;

    // Bytes held by the map's storage (capacity of its buffers and tables).
    std::size_t memory_bytes() const;

    // Undo for a caller that edits one map many times and returns it to a
    // saved state each time (a copy of a whole map costs ~10 MB). After
    // begin_edit_log the map lists the columns its edits touch; revert_edits
    // copies those columns, the ground table, the user-block rules and the
    // health multiplier back from `base`, which must equal this map as it was
    // when the log began, and begins a new log. A map assigned to while it
    // logs is copied back whole. Copies and moves do not inherit the log.
    void begin_edit_log();
    void revert_edits(const VxlMap& base);

private:
    struct Column {
        std::array<std::uint64_t, 4> solid{};
    };
    struct ColorSlot {
        std::uint32_t offset = 0;    // first entry in color_pool_ and depth_pool_
        std::uint16_t count = 0;     // coloured cells of the column
        std::uint16_t capacity = 0;  // entries reserved at offset
    };
    struct DamageRecord {
        float health = 0.0f;         // remaining
        float full_health = 0.0f;    // health before the first damage
        std::uint32_t original = 0;  // undamaged packed colour
    };

    static std::size_t column_index(std::uint32_t x, std::uint32_t y) {
        return std::size_t{y} * vxl_map_limits::width + x;
    }
    static std::uint32_t cell_key(std::uint32_t x, std::uint32_t y, std::uint32_t z) {
        return (z * vxl_map_limits::length + y) * vxl_map_limits::width + x;
    }
    std::uint32_t implicit_color(std::uint32_t x, std::uint32_t y, std::uint32_t z) const;
    struct ColorEntry {
        std::uint32_t index = 0;  // pool index of the entry, or where it would go
        bool found = false;
    };
    ColorEntry find_color(std::size_t column, std::uint32_t z) const;
    // Storage edits; none of them touches the revision or the records.
    void write_cell(std::uint32_t x, std::uint32_t y, std::uint32_t z, std::uint32_t packed);
    void erase_cell(std::uint32_t x, std::uint32_t y, std::uint32_t z);
    void store_color(std::uint32_t x, std::uint32_t y, std::uint32_t z, std::uint32_t packed);
    void grow_slot(std::size_t column);
    void compact_if_sparse();
    void compact_pool();
    void count_solid_change(std::uint32_t x, std::uint32_t y, std::uint32_t z, bool added);
    std::uint32_t darkened(std::uint32_t original, float health, float full_health) const;
    float user_health_or_standard(std::uint32_t key) const;
    void drop_records(std::uint32_t key);
    void recount();  // solid and occupied-chunk counts from the masks
    static std::size_t chunk_count_index(std::uint32_t x, std::uint32_t y, std::uint32_t z);

    void note_edit(std::uint32_t x, std::uint32_t y);
    void copy_column_from(const VxlMap& base, std::size_t column);

    friend struct VxlMapLoader;

    // Columns edited since begin_edit_log; never carried to another map.
    struct EditLog {
        EditLog() = default;
        EditLog(const EditLog&) {}
        // A moved-from map has lost its contents, so a revert restores all.
        EditLog(EditLog&& other) noexcept { other.whole = other.active; }
        // The map's contents were replaced: all of them must go back.
        EditLog& operator=(const EditLog&) {
            whole = active;
            return *this;
        }
        EditLog& operator=(EditLog&& other) noexcept {
            whole = active;
            other.whole = other.active;
            return *this;
        }
        std::vector<std::uint32_t> columns;
        std::uint64_t revision = 0;  // the map's revision when the log began
        bool active = false;
        bool whole = false;
    };

    // Draws a fresh value on construction, copy and move; a moved-from map
    // draws one too, since its contents are gone.
    struct Identity {
        static std::uint64_t next();
        Identity() : value(next()) {}
        Identity(const Identity&) : value(next()) {}
        Identity(Identity&& other) noexcept : value(next()) { other.value = next(); }
        Identity& operator=(const Identity&) {
            value = next();
            return *this;
        }
        Identity& operator=(Identity&& other) noexcept {
            value = next();
            other.value = next();
            return *this;
        }
        std::uint64_t value;
    };

    std::vector<Column> columns_;
    std::vector<ColorSlot> slots_;
    std::vector<std::uint32_t> color_pool_;
    std::vector<std::uint8_t> depth_pool_;  // z of each colour entry
    std::size_t pool_unused_ = 0;           // pool entries no slot owns
    std::vector<std::uint16_t> chunk_solid_counts_;
    std::unordered_map<std::uint32_t, DamageRecord> damage_;
    std::unordered_map<std::uint32_t, float> user_health_;
    // The records of cells cleared since, kept for their nodes: the next
    // record takes one instead of asking the heap. A copy starts with none.
    template <typename Map>
    struct SpareNodes {
        std::vector<typename Map::node_type> nodes;
        SpareNodes() = default;
        SpareNodes(const SpareNodes&) {}
        SpareNodes& operator=(const SpareNodes&) { return *this; }
        SpareNodes(SpareNodes&&) noexcept = default;
        SpareNodes& operator=(SpareNodes&&) noexcept = default;
        ~SpareNodes() = default;
    };
    SpareNodes<std::unordered_map<std::uint32_t, DamageRecord>> spare_damage_;
    SpareNodes<std::unordered_map<std::uint32_t, float>> spare_health_;
    std::uint64_t revision_ = 0;
    Identity identity_;
    // All set on construction, copy and move, like the identity.
    struct TileMarks {
        TileMarks() { tiles.set(); }
        TileMarks(const TileMarks&) { tiles.set(); }
        TileMarks& operator=(const TileMarks&) {
            tiles.set();
            return *this;
        }
        ChangedTiles tiles;
    };
    TileMarks changed_tiles_;
    std::uint64_t solid_voxels_ = 0;
    std::uint32_t occupied_chunks_ = 0;
    float health_multiplier_ = 1.0f;
    EditLog edit_log_;
};

struct VxlLoadResult {
    std::optional<VxlMap> map;  // present on success
    std::string error;          // empty on success, else one sentence with the byte offset
};

}  // namespace quarrion::world
