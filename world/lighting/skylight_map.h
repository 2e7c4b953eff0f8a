#pragma once
// The skylight horizon of the map: per column, the z of its top-most solid
// voxel, at most 239. A point above its column's top is open to the sky. Built
// on the derived-world thread, then refreshed region by region on the main
// thread; no lock.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace quarrion::world {

class VxlMap;

class SkylightMap {
public:
    static constexpr std::uint32_t side = 512;  // columns per row; rows of y

    SkylightMap();  // every byte 0, dirty

    // min(surface z, 239): an empty column reads as the bottom layer.
    std::uint8_t compute_column(const VxlMap& map, std::uint32_t x, std::uint32_t y) const;
    void rebuild(const VxlMap& map);  // every column; marks dirty
    // The inclusive rectangle between two corners given in either order, each
    // end clamped to 511. Marks dirty only when a byte changes.
    void refresh_region(const VxlMap& map, std::uint32_t x0, std::uint32_t y0, std::uint32_t x1,
                        std::uint32_t y1);
    std::uint8_t horizon_at(std::uint32_t x, std::uint32_t y) const;  // 0 off the map

    // 512 x 512 bytes, column (x, y) at y * 512 + x.
    std::span<const std::uint8_t> horizons() const { return horizons_; }
    // Whether the bytes changed since the owner last uploaded them.
    bool dirty() const { return dirty_; }
    void mark_uploaded() { dirty_ = false; }

private:
    std::vector<std::uint8_t> horizons_;
    bool dirty_ = true;
};

}  // namespace quarrion::world
