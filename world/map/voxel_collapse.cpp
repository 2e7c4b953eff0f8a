#include "world/map/voxel_collapse.h"

#include <array>

#include "world/map/vxl_map.h"

namespace quarrion::world {

namespace {

namespace limits = vxl_map_limits;

std::uint32_t cell_key(std::uint32_t x, std::uint32_t y, std::uint32_t z) {
    return (z * limits::length + y) * limits::width + x;
}

// Open-addressing map from cell key to the search that visited it; cheaper
// than a node-based map for the millions of cells a large search may visit.
class VisitedCells {
public:
    static constexpr std::uint32_t none = 0xFFFFFFFFu;

    VisitedCells() : keys_(1024, none), owners_(1024, none) {}

    // Records the cell for `search`; returns the search that had it already,
    // or `none` when it is new.
    std::uint32_t visit(std::uint32_t key, std::uint32_t search) {
        if ((size_ + 1) * 2 > keys_.size()) grow();
        return place(key, search);
    }

private:
    std::uint32_t place(std::uint32_t key, std::uint32_t search) {
        const std::size_t mask = keys_.size() - 1;
        std::size_t i = (key * 0x9E3779B1u) & mask;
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
        size_ = 0;
        for (std::size_t i = 0; i < old_keys.size(); ++i)
            if (old_keys[i] != none) place(old_keys[i], old_owners[i]);
    }

    std::vector<std::uint32_t> keys_;
    std::vector<std::uint32_t> owners_;
    std::size_t size_ = 0;
};

constexpr std::array<std::array<std::int32_t, 3>, 6> neighbours = {
    {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}}};

}  // namespace

std::vector<std::vector<FallingVoxel>> collapse_unsupported_components(
    VxlMap& map, std::span<const VoxelCell> removed, std::uint64_t limit) {
    std::vector<std::vector<FallingVoxel>> groups;
    VisitedCells visited;
    std::uint32_t search = 0;
    std::uint64_t budget = limit;
    bool exhausted = false;
    std::vector<VoxelCell> stack;
    std::vector<VoxelCell> component;

    for (const VoxelCell& gone : removed) {
        for (const auto& n : neighbours) {
            if (exhausted) return groups;
            const std::int64_t sx = std::int64_t{gone.x} + n[0];
            const std::int64_t sy = std::int64_t{gone.y} + n[1];
            const std::int64_t sz = std::int64_t{gone.z} + n[2];
            if (sx < 0 || sy < 0 || sz < 0 || sx >= limits::width || sy >= limits::length ||
                sz >= limits::depth)
                continue;
            const VoxelCell start{static_cast<std::uint32_t>(sx), static_cast<std::uint32_t>(sy),
                                  static_cast<std::uint32_t>(sz)};
            if (!map.solid(start.x, start.y, start.z)) continue;
            // Cells an earlier search met and that are still solid belong to a
            // group that search found supported.
            if (visited.visit(cell_key(start.x, start.y, start.z), search) != VisitedCells::none)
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
                --budget;
                for (const auto& m : neighbours) {
                    const std::int64_t x = std::int64_t{c.x} + m[0];
                    const std::int64_t y = std::int64_t{c.y} + m[1];
                    const std::int64_t z = std::int64_t{c.z} + m[2];
                    if (x < 0 || y < 0 || z < 0 || x >= limits::width || y >= limits::length ||
                        z >= limits::depth)
                        continue;
                    const auto ux = static_cast<std::uint32_t>(x);
                    const auto uy = static_cast<std::uint32_t>(y);
                    const auto uz = static_cast<std::uint32_t>(z);
                    if (!map.solid(ux, uy, uz)) continue;
                    const std::uint32_t owner = visited.visit(cell_key(ux, uy, uz), search);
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
            if (supported) continue;
            std::vector<FallingVoxel> group;
            group.reserve(component.size());
            for (const VoxelCell& c : component) {
                const VxlColor color = map.color(c.x, c.y, c.z).value_or(VxlColor{});
                group.push_back({c.x, c.y, c.z, color.r, color.g, color.b, color.a});
            }
            for (const VoxelCell& c : component)
                map.clear_voxel(c.x, c.y, c.z);
            groups.push_back(std::move(group));
        }
    }
    return groups;
}

}  // namespace quarrion::world
