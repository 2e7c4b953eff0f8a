#pragma once
// VXL byte streams built in code for the world tests, benchmarks and fuzzer seeds.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "world/map/voxel_types.h"

namespace quarrion::world::testing {

// The bytes of one colour entry: blue, green, red, shade.
inline void put_color(std::vector<std::uint8_t>& out, VxlColor c) {
    out.insert(out.end(), {c.b, c.g, c.r, c.a});
}

// One span: header N, S, E, A, then its colours (top run, then bottom run).
inline void put_span(std::vector<std::uint8_t>& out, std::uint8_t n, std::uint8_t s, std::uint8_t e,
                     std::uint8_t a, std::initializer_list<VxlColor> colors) {
    out.insert(out.end(), {n, s, e, a});
    for (VxlColor c : colors)
        put_color(out, c);
}

// A column whose only span starts at `surface` with one coloured cell; the
// rest down to the bottom row is implicit ground.
inline std::vector<std::uint8_t> flat_column(std::uint8_t surface, VxlColor color) {
    std::vector<std::uint8_t> out;
    put_span(out, 0, surface, surface, 0, {color});
    return out;
}

// A whole 512 x 512 map of flat columns, with `special` columns replaced.
struct SpecialColumn {
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::vector<std::uint8_t> bytes;
};

inline std::vector<std::uint8_t> flat_map(std::uint8_t surface, VxlColor color,
                                          const std::vector<SpecialColumn>& special = {}) {
    const std::vector<std::uint8_t> column = flat_column(surface, color);
    const auto bytes_at = [&](std::uint32_t x,
                              std::uint32_t y) -> const std::vector<std::uint8_t>& {
        const SpecialColumn* found = nullptr;
        for (const SpecialColumn& s : special)
            if (s.x == x && s.y == y) found = &s;
        return found ? found->bytes : column;
    };
    // Sized once and filled by copies: a vector insert a column was most of a
    // test's time in the sanitised, unoptimised build.
    std::size_t size = 512 * 512 * column.size();
    for (const SpecialColumn& s : special)
        if (s.x < 512 && s.y < 512 && &bytes_at(s.x, s.y) == &s.bytes)
            size = size - column.size() + s.bytes.size();
    std::vector<std::uint8_t> out(size);
    std::uint8_t* at = out.data();
    for (std::uint32_t y = 0; y < 512; ++y) {
        for (std::uint32_t x = 0; x < 512; ++x) {
            const std::vector<std::uint8_t>& bytes = bytes_at(x, y);
            if (!bytes.empty()) std::memcpy(at, bytes.data(), bytes.size());
            at += bytes.size();
        }
    }
    return out;
}

// Byte offset of column (x, y) in a flat_map without special columns.
inline std::size_t flat_column_offset(std::uint32_t x, std::uint32_t y) {
    return (std::size_t{y} * 512 + x) * 8;
}

}  // namespace quarrion::world::testing
