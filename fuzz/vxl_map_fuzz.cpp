// Feeds VXL bytes to VxlMap::load. The first byte chooses the mode: most
// values load the rest as a whole map (fast: bad bytes stop the parse early);
// values below 8 embed the rest as one column of an otherwise flat map (the next
// two bytes choose the column), so that short inputs reach the end of the
// stream, and with an even value a map that loads is edited, saved and loaded
// again.
// A whole map costs a full parse, so the embedding mode is kept rare.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "world/map/vxl_map.h"

namespace {

using quarrion::world::VxlMap;

constexpr std::uint8_t flat_column[8] = {0, 100, 100, 0, 10, 20, 30, 40};

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::span<const std::uint8_t> rest(data + 1, size - 1);
    if (data[0] >= 8) {
        const auto loaded = VxlMap::load(rest);
        check(loaded.map.has_value() == loaded.error.empty());
        return 0;
    }
    if (rest.size() < 2) return 0;
    // Every fourth column, and 0xFFFF for the very last one.
    const std::size_t chosen = std::size_t{rest[0]} << 8 | rest[1];
    const std::size_t column = chosen == 0xFFFF ? 512 * 512 - 1 : chosen * 4;
    const std::span<const std::uint8_t> bytes = rest.subspan(2);
    // The flat map is built once and only read afterwards.
    static const std::vector<std::uint8_t> flat = [] {
        std::vector<std::uint8_t> out;
        for (std::size_t i = 0; i < 512 * 512; ++i)
            out.insert(out.end(), std::begin(flat_column), std::end(flat_column));
        return out;
    }();
    const std::size_t at = column * sizeof(flat_column);
    std::vector<std::uint8_t> map_bytes;
    map_bytes.reserve(flat.size() + bytes.size());
    map_bytes.insert(map_bytes.end(), flat.begin(), flat.begin() + static_cast<std::ptrdiff_t>(at));
    map_bytes.insert(map_bytes.end(), bytes.begin(), bytes.end());
    map_bytes.insert(map_bytes.end(),
                     flat.begin() + static_cast<std::ptrdiff_t>(at + sizeof(flat_column)),
                     flat.end());
    auto loaded = VxlMap::load(map_bytes);
    check(loaded.map.has_value() == loaded.error.empty());
    // The save round trip is slow on a whole map; one input in four does it.
    if (!loaded.map || (data[0] & 1) != 0) return 0;
    VxlMap& map = *loaded.map;
    const std::uint32_t x = static_cast<std::uint32_t>(column % 512);
    const std::uint32_t y = static_cast<std::uint32_t>(column / 512);
    // Edits driven by the column's bytes, then a save round trip.
    for (std::size_t i = 0; i + 1 < bytes.size() && i < 64; i += 2) {
        const std::uint32_t z = bytes[i] % 240;
        switch (bytes[i + 1] % 4) {
            case 0:
                map.set_voxel(x, y, z, {bytes[i], bytes[i + 1], 1, 2});
                break;
            case 1:
                map.clear_voxel(x, y, z);
                break;
            case 2:
                map.add_damage(x, y, z, static_cast<float>(bytes[i + 1] % 7));
                break;
            default:
                map.recolor_voxel(x, y, z, {3, 4, 5, 6});
                break;
        }
    }
    const std::vector<std::uint8_t> saved = map.save();
    auto again = VxlMap::load(saved);
    check(again.map.has_value());
    for (std::uint32_t z = 0; z < 240; ++z) {
        check(again.map->solid(x, y, z) == map.solid(x, y, z));
        check(again.map->color(x, y, z) == map.color(x, y, z));
    }
    check(again.map->save() == saved);
    return 0;
}
