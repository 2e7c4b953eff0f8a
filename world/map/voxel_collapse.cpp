#include "world/map/voxel_collapse.h"

#include <array>
#include <limits>
#include <utility>

#include "world/map/vxl_map.h"

namespace quarrion::world {

namespace {

namespace limits = vxl_map_limits;

// Cells a worker's search visits between two looks at its cancel flag.
constexpr std::uint64_t cancel_check_interval = 4'096;

std::uint32_t collapse_cell_key(std::uint32_t x, std::uint32_t y, std::uint32_t z) {
    return (z * limits::length + y) * limits::width + x;
}

// Open-addressing map from cell key to the search that visited it; cheaper
// than a node-based map for the millions of cells a large search may visit.
// The slot is the top bits of a Fibonacci hash: the low bits of the product
// would only see the key's low bits, the cell's x and the low bits of y.
class VisitedCells {
public:
    static constexpr std::uint32_t none = 0xFFFFFFFFu;

    // Empties the storage's table down to its smallest size, which it keeps
    // once it had it.
    explicit VisitedCells(CollapseSearchStorage& storage)
        : keys_(storage.visited_keys), owners_(storage.visited_owners) {
        keys_.assign(std::size_t{1} << initial_bits, none);
        owners_.assign(keys_.size(), none);
    }

    // Records the cell for `search`; returns the search that had it already,
    // or `none` when it is new.
    std::uint32_t visit(std::uint32_t key, std::uint32_t search) {
        if ((size_ + 1) * 2 > keys_.size()) grow();
        return place(key, search);
    }

private:
    static constexpr int initial_bits = 12;

    std::uint32_t place(std::uint32_t key, std::uint32_t search) {
        const std::size_t mask = keys_.size() - 1;
        std::size_t i = static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - bits_));
        while (keys_[i] != none) {
            if (keys_[i] == key) return owners_[i];
            i = (i + 1) & mask;
        }
        keys_[i] = key;
        owners_[i] = search;
        ++size_;
        return none;
    }

    void grow() {
        std::vector<std::uint32_t> old_keys = std::move(keys_);
        std::vector<std::uint32_t> old_owners = std::move(owners_);
        keys_.assign(old_keys.size() * 2, none);
        owners_.assign(old_keys.size() * 2, none);
        ++bits_;
        size_ = 0;
        for (std::size_t i = 0; i < old_keys.size(); ++i)
            if (old_keys[i] != none) place(old_keys[i], old_owners[i]);
    }

    std::vector<std::uint32_t>& keys_;
    std::vector<std::uint32_t>& owners_;
    std::size_t size_ = 0;
    int bits_ = initial_bits;
};

constexpr std::array<std::array<std::int32_t, 3>, 6> collapse_neighbours = {
    {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}}};

// The search of find_unsupported_components over anything with
// solid(x, y, z). `keep_going(visits)` is asked before each visit; false gives
// up. Falling groups stay visited by their own search: a later search only
// meets them as a start cell, which it skips as the synchronous collapse
// skips the air they left.
template <typename Solid, typename KeepGoing>
std::optional<CollapseGroups> search_components(const Solid& solid,
                                                std::span<const VoxelCell> removed,
                                                std::uint64_t limit, CollapseSearchStorage& storage,
                                                KeepGoing&& keep_going) {
    CollapseGroups groups;
    VisitedCells visited(storage);
    std::uint32_t search = 0;
    std::uint64_t budget = limit;
    std::uint64_t visits = 0;
    bool exhausted = false;
    std::vector<VoxelCell>& stack = storage.stack;
    std::vector<VoxelCell>& component = storage.component;

    for (const VoxelCell& gone : removed) {
        for (const auto& n : collapse_neighbours) {
            if (exhausted) return groups;
            const std::int64_t sx = std::int64_t{gone.x} + n[0];
            const std::int64_t sy = std::int64_t{gone.y} + n[1];
            const std::int64_t sz = std::int64_t{gone.z} + n[2];
            if (sx < 0 || sy < 0 || sz < 0 || sx >= limits::width || sy >= limits::length ||
                sz >= limits::depth)
                continue;
            const VoxelCell start{static_cast<std::uint32_t>(sx), static_cast<std::uint32_t>(sy),
                                  static_cast<std::uint32_t>(sz)};
            if (!solid.solid(start.x, start.y, start.z)) continue;
            // Cells an earlier search met belong to a group that search found
            // supported, or to one that falls.
            if (visited.visit(collapse_cell_key(start.x, start.y, start.z), search) !=
                VisitedCells::none)
                continue;
            // Depth-first, trying +z (downwards) last so it is popped first:
            // ground reaches the bottom row in a straight line.
            bool supported = false;
            stack.assign(1, start);
            component.clear();
            while (!stack.empty()) {
                const VoxelCell c = stack.back();
                stack.pop_back();
                component.push_back(c);
                if (supported || c.z == limits::bottom_z) {
                    supported = true;
                    break;
                }
                if (budget == 0) {
                    exhausted = true;
                    supported = true;
                    break;
                }
                if (!keep_going(visits)) return std::nullopt;
                ++visits;
                --budget;
                for (const auto& m : collapse_neighbours) {
                    const std::int64_t x = std::int64_t{c.x} + m[0];
                    const std::int64_t y = std::int64_t{c.y} + m[1];
                    const std::int64_t z = std::int64_t{c.z} + m[2];
                    if (x < 0 || y < 0 || z < 0 || x >= limits::width || y >= limits::length ||
                        z >= limits::depth)
                        continue;
                    const auto ux = static_cast<std::uint32_t>(x);
                    const auto uy = static_cast<std::uint32_t>(y);
                    const auto uz = static_cast<std::uint32_t>(z);
                    if (!solid.solid(ux, uy, uz)) continue;
                    const std::uint32_t owner =
                        visited.visit(collapse_cell_key(ux, uy, uz), search);
                    if (owner == VisitedCells::none) {
                        stack.push_back({ux, uy, uz});
                    } else if (owner != search) {
                        supported = true;  // joins a group already found supported
                    }
                }
            }
            // A supported search leaves its cells visited: any later search
            // that touches them joins the same, supported, group.
            ++search;
            if (!supported) groups.emplace_back(component.begin(), component.end());
        }
    }
    return groups;
}

}  // namespace

void SolidMaskSnapshot::reserve() {
    columns_.assign(limits::column_count, {});
}

void SolidMaskSnapshot::copy_from(const VxlMap& map) {
    columns_.resize(limits::column_count);
    for (std::uint32_t y = 0; y < limits::length; ++y)
        for (std::uint32_t x = 0; x < limits::width; ++x)
            columns_[std::size_t{y} * limits::width + x] = map.solid_column(x, y);
}

std::optional<CollapseGroups> find_unsupported_components(const VxlMap& map,
                                                          std::span<const VoxelCell> removed,
                                                          std::uint64_t limit,
                                                          std::uint64_t give_up_after) {
    CollapseSearchStorage storage;
    return find_unsupported_components(map, removed, limit, give_up_after, storage);
}

std::optional<CollapseGroups> find_unsupported_components(const VxlMap& map,
                                                          std::span<const VoxelCell> removed,
                                                          std::uint64_t limit,
                                                          std::uint64_t give_up_after,
                                                          CollapseSearchStorage& storage) {
    return search_components(map, removed, limit, storage, [give_up_after](std::uint64_t visits) {
        return visits < give_up_after;
    });
}

std::optional<CollapseGroups> find_unsupported_components(const SolidMaskSnapshot& solid,
                                                          std::span<const VoxelCell> removed,
                                                          std::uint64_t limit,
                                                          const std::atomic<bool>& cancelled) {
    CollapseSearchStorage storage;
    return search_components(solid, removed, limit, storage, [&cancelled](std::uint64_t visits) {
        return visits % cancel_check_interval != 0 || !cancelled.load(std::memory_order_relaxed);
    });
}

void take_out_cells(VxlMap& map, std::span<const VoxelCell> cells, std::vector<FallingVoxel>& out) {
    for (const VoxelCell& c : cells) {
        // A cell's colour is its own entry or the ground's at its depth, so
        // taking out one cell never changes the colour of another.
        const VxlColor color = map.color(c.x, c.y, c.z).value_or(VxlColor{});
        map.clear_voxel(c.x, c.y, c.z);
        out.push_back({c.x, c.y, c.z, color.r, color.g, color.b, color.a});
    }
}

std::vector<std::vector<FallingVoxel>> collapse_unsupported_components(
    VxlMap& map, std::span<const VoxelCell> removed, std::uint64_t limit) {
    std::vector<std::vector<FallingVoxel>> groups;
    const std::optional<CollapseGroups> found =
        find_unsupported_components(map, removed, limit, std::numeric_limits<std::uint64_t>::max());
    if (!found) return groups;
    groups.resize(found->size());
    for (std::size_t i = 0; i < found->size(); ++i) {
        groups[i].reserve((*found)[i].size());
        take_out_cells(map, (*found)[i], groups[i]);
    }
    return groups;
}

}  // namespace quarrion::world
