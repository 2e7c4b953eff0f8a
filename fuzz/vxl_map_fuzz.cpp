// Feeds VXL bytes to VxlMap::load. The first byte chooses the mode: most
// values load the rest as a whole map (fast: bad bytes stop the parse early);
// values below 8 make the rest the last column of an otherwise flat map, so
// that short inputs reach the end of the stream, and with an even value a map
// that loads is edited, saved and loaded again.
// A whole map costs about a second in this instrumented build, against well
// under a millisecond for a parse that stops early. So an embedded column is
// first parsed on its own (the same column code, fast), and the whole map is
// built for one in embedded_period of the columns that parse completely. The
// first one of a process always takes the whole path, so replaying one saved
// input reproduces it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "world/map/vxl_map.h"

namespace {

using quarrion::world::VxlMap;

constexpr std::uint8_t flat_column[8] = {0, 100, 100, 0, 10, 20, 30, 40};

constexpr unsigned embedded_period = 1024;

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
    const std::span<const std::uint8_t> bytes = rest;
    const auto alone = VxlMap::load(bytes);
    check(alone.map.has_value() == alone.error.empty());
    // A column that is malformed on its own is malformed at the end of a map.
    if (alone.error.rfind("VXL map column (0, 0) ", 0) == 0) return 0;
    static unsigned complete_columns = 0;
    if (complete_columns++ % embedded_period != 0) return 0;
    constexpr std::size_t column = 512 * 512 - 1;
    constexpr std::size_t prefix_size = column * sizeof(flat_column);
    // Flat columns, then this input's bytes; only the tail changes between
    // inputs, so the buffer keeps its storage and its prefix.
    static std::vector<std::uint8_t> map_bytes = [] {
        std::vector<std::uint8_t> out;
        out.reserve(prefix_size + 4096);
        for (std::size_t i = 0; i < column; ++i)
            out.insert(out.end(), std::begin(flat_column), std::end(flat_column));
        return out;
    }();
    map_bytes.resize(prefix_size);
    map_bytes.insert(map_bytes.end(), bytes.begin(), bytes.end());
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
