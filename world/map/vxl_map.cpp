/*
 * Keeps a voxel map as one solid bitmask per column plus sorted lists of explicit colours packed
 * into two parallel pools; a solid cell without a list entry takes an implicit ground colour.
 * Loading checks VXL bytes, fills masks and pools, then derives the solid counts with a full
 * recount, while saving walks the masks and rebuilds the spans. Edits log their column, change
 * mask, colours and counts together, and keep side records of damage and block health by cell.
 * Starting the edit log on a state equal to a base map lets a later revert copy back just the
 * logged columns.
 */
#include "world/map/vxl_map.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <system_error>

#include "core/asset_reads.h"
#include "updater/file_util.h"
#include "world/effects/effect_random.h"

namespace quarrion::world {

namespace {

namespace limits = vxl_map_limits;
using ColumnBits = std::array<std::uint64_t, 4>;

// Bits [lo, hi) of a column mask. The helpers on masks are inlined even where
// the sanitisers' checks make the compiler call them instead: a map's load
// and its edits run them for every span.
[[gnu::always_inline]] inline ColumnBits range_mask(std::uint32_t lo, std::uint32_t hi) {
    // Each of the four words takes the part of [lo, hi) that falls inside it. For [60, 70), word 0
    // gets four ones shifted up by 60 and word 1 gets six ones at its bottom; an empty range
    // leaves the mask zero.
    ColumnBits mask{};
    for (std::uint32_t w = 0; w < 4; ++w) {
        const std::uint32_t word_lo = w * 64;
        const std::uint32_t a = std::max(lo, word_lo);
        const std::uint32_t b = std::min(hi, word_lo + 64);
        if (a >= b) continue;
        const std::uint32_t n = b - a;
        // A full word is handled apart because shifting a 64-bit value by 64 is undefined in C++.
        const std::uint64_t ones = n == 64 ? ~std::uint64_t{0} : ((std::uint64_t{1} << n) - 1);
        mask[w] = ones << (a - word_lo);
    }
    return mask;
}

[[gnu::always_inline]] inline void set_bits(ColumnBits& bits, std::uint32_t lo, std::uint32_t hi) {
    const ColumnBits m = range_mask(lo, hi);
    for (std::uint32_t w = 0; w < 4; ++w)
        bits[w] |= m[w];
}

[[gnu::always_inline]] inline void clear_bits(ColumnBits& bits, std::uint32_t lo,
                                              std::uint32_t hi) {
    const ColumnBits m = range_mask(lo, hi);
    for (std::uint32_t w = 0; w < 4; ++w)
        bits[w] &= ~m[w];
}

// The word is z / 64 and the bit z % 64, so z = 130 is bit 2 of word 2. There is no range check: z
// must be below 256.
[[gnu::always_inline]] inline bool test_bit(const ColumnBits& bits, std::uint32_t z) {
    return (bits[z >> 6] >> (z & 63)) & 1u;
}

// Highest z in [lo, hi) whose bit is set in `bits` (or clear, with `want_set`
// false); -1 when there is none.
[[gnu::always_inline]] inline std::int32_t last_in_range(const ColumnBits& bits, std::uint32_t lo,
                                                         std::uint32_t hi, bool want_set) {
    const ColumnBits range = range_mask(lo, hi);
    // The index is signed so that the loop can count down past word 0 and end.
    for (std::int32_t w = 3; w >= 0; --w) {
        const auto i = static_cast<std::size_t>(w);
        // Masking after the inversion matters: without it, a search for clear bits would find
        // cells outside [lo, hi).
        const std::uint64_t v = (want_set ? bits[i] : ~bits[i]) & range[i];
        // countl_zero counts from the top of the word. With bit 5 of word 1 as the highest hit it
        // gives 58, and 64 + 63 - 58 = 69, which is 64 + 5.
        if (v != 0) return w * 64 + 63 - std::countl_zero(v);
    }
    return -1;
}

// Lowest z at or after `from` whose bit is set (or clear); 240 when none.
[[gnu::always_inline]] inline std::uint32_t first_from(const ColumnBits& bits, std::uint32_t from,
                                                       bool want_set) {
    // The range stops at the map's depth, so the unused bits at the top of the last word are not
    // reported as air. A start at the depth itself gives an empty range and falls through to the
    // final return.
    const ColumnBits range = range_mask(from, limits::depth);
    for (std::uint32_t w = 0; w < 4; ++w) {
        const std::uint64_t v = (want_set ? bits[w] : ~bits[w]) & range[w];
        if (v != 0) return w * 64 + static_cast<std::uint32_t>(std::countr_zero(v));
    }
    return limits::depth;
}

// The word holds alpha, red, green and blue from the top byte down. This is the layout of both the
// pool entries and the words read_le32 takes from a file, so loaded colours need no conversion.
std::uint32_t pack(VxlColor c) {
    return (std::uint32_t{c.a} << 24) | (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) |
           std::uint32_t{c.b};
}

VxlColor unpack(std::uint32_t p) {
    return {static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 8),
            static_cast<std::uint8_t>(p), static_cast<std::uint8_t>(p >> 24)};
}

// Assembles the bytes by hand, so the result does not depend on the host's byte order or on the
// alignment of p. In a colour entry the first byte is therefore blue and the last alpha.
std::uint32_t read_le32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
           (std::uint32_t{p[3]} << 24);
}

// Each coordinate has its own multiplier, so that swapping two coordinates changes what is hashed.
// The products may wrap, which is well defined for unsigned values.
std::uint32_t mix_cell(std::uint32_t x, std::uint32_t y, std::uint32_t z) {
    return mix_u32(x * 0x9E3779B1u ^ (y * 0x85EBCA77u) ^ (z * 0xC2B2AE3Du));
}

std::string format_error(std::uint32_t x, std::uint32_t y, std::size_t offset,
                         const std::string& what) {
    return "VXL map column (" + std::to_string(x) + ", " + std::to_string(y) +
           ") is malformed at byte offset " + std::to_string(offset) + ": " + what + ".";
}

}  // namespace

// Builds a map from VXL bytes; a friend so that it fills the storage directly.
// The bytes are walked twice: once to check them and count their colours,
// without touching memory, and once to fill a map, so bad input costs no 16 MiB
// map allocation. The colour lists are sized by the count before the fill, which
// then writes each entry in place.
struct VxlMapLoader {
    static VxlLoadResult run(std::span<const std::uint8_t> bytes) {
        VxlLoadResult result;
        std::size_t colors = 0;
        // The checking pass gets no map, since walk<false> compiles out every use of it, and it
        // leaves the total number of colours in `colors`.
        result.error = walk<false>(bytes, nullptr, colors);
        if (!result.error.empty()) return result;
        VxlMap map;
        // Every span header and every colour takes four bytes, so bytes.size() / 4 is the colour
        // count plus one for each header. That surplus is room in which slots can later grow
        // before the pools reallocate.
        map.color_pool_.reserve(std::max(colors, bytes.size() / 4));
        map.depth_pool_.reserve(std::max(colors, bytes.size() / 4));
        map.color_pool_.resize(colors);
        map.depth_pool_.resize(colors);
        // The counter restarts because the fill pass uses it as its write position in the pools.
        colors = 0;
        // The returned sentence can be ignored: the same bytes have just passed the same checks.
        walk<true>(bytes, &map, colors);
        // The fill writes the masks directly and bypasses count_solid_change, so the counts have
        // to be derived here.
        map.recount();
        result.map = std::move(map);
        return result;
    }

    // Returns the error sentence, empty when the bytes are a whole map; `colors`
    // counts on by every colour read. With `fill` the map's masks and colours
    // are written as the spans are read, from entry `colors` of its lists,
    // which already hold every colour.
    template <bool fill>
    static std::string walk(std::span<const std::uint8_t> bytes, VxlMap* map, std::size_t& colors) {
        const std::uint8_t* data = bytes.data();
        const std::size_t size = bytes.size();
        std::size_t pos = 0;
        const ColumnBits all_solid = range_mask(0, limits::depth);
        for (std::uint32_t y = 0; y < limits::length; ++y) {
            for (std::uint32_t x = 0; x < limits::width; ++x) {
                VxlMap::Column* column = nullptr;
                if constexpr (fill) {
                    column = &map->columns_[VxlMap::column_index(x, y)];
                    // The column starts solid and each span only carves out the air above it.
                    // Cells between a top run and a bottom run thus stay solid without a colour
                    // entry, which is what makes them implicit.
                    column->solid = all_solid;
                }
                const std::size_t first_color = colors;
                std::uint32_t z = 0;
                for (;;) {
                    // pos never passes size, because each span is checked before pos moves over
                    // it; the unsigned subtraction therefore cannot wrap.
                    if (size - pos < 4) {
                        return format_error(
                            x, y, pos,
                            "the column is truncated (a span header needs 4 bytes, " +
                                std::to_string(size - pos) + " remain)");
                    }
                    const std::uint32_t n = data[pos];
                    const std::uint32_t s = data[pos + 1];
                    const std::uint32_t e = data[pos + 2];
                    if (s > limits::bottom_z || e > limits::bottom_z) {
                        return format_error(x, y, pos,
                                            "the span runs from depth " + std::to_string(s) +
                                                " to " + std::to_string(e) +
                                                ", past the bottom row 239");
                    }
                    // An end just above the start is legal and means an empty top run: s = 5 with
                    // e = 4 gives no colours. Adding one to e, instead of subtracting from s,
                    // keeps a start at depth 0 from wrapping.
                    if (e + 1 < s) {
                        return format_error(x, y, pos,
                                            "the span's colour run ends at depth " +
                                                std::to_string(e) + " above its start " +
                                                std::to_string(s));
                    }
                    // z is the first air row after the previous span, or 0 for the first one. A
                    // start above it would overlap cells already described.
                    if (s < z) {
                        return format_error(x, y, pos,
                                            "the span starts at depth " + std::to_string(s) +
                                                ", above depth " + std::to_string(z) +
                                                " where the previous span ended");
                    }
                    const std::uint32_t top = e + 1 - s;
                    // A non-zero n counts the span in four-byte words, header included. The last
                    // span has n = 0, so its size comes from its top run alone.
                    const std::size_t span_bytes =
                        n == 0 ? 4 * (std::size_t{top} + 1) : 4 * std::size_t{n};
                    if (n != 0 && n < 1 + top) {
                        return format_error(x, y, pos,
                                            "the span length " + std::to_string(n) +
                                                " is too short for its colour run of " +
                                                std::to_string(top) + " cells");
                    }
                    // A non-final span also needs the next header, whose A byte
                    // ends this span's bottom colour run.
                    const std::size_t needed = n == 0 ? span_bytes : span_bytes + 4;
                    if (size - pos < needed) {
                        return format_error(x, y, pos,
                                            "the column is truncated (the span needs " +
                                                std::to_string(needed) + " bytes, " +
                                                std::to_string(size - pos) + " remain)");
                    }
                    if constexpr (fill) {
                        // Clears only the air between the previous span and this one. As s is at
                        // most 239, the bottom row is left solid in every loaded column.
                        clear_bits(column->solid, z, s);
                        std::uint32_t* color = map->color_pool_.data() + colors;
                        std::uint8_t* depth = map->depth_pool_.data() + colors;
                        for (std::uint32_t i = 0; i < top; ++i) {
                            color[i] = read_le32(data + pos + 4 + 4 * std::size_t{i});
                            depth[i] = static_cast<std::uint8_t>(s + i);
                        }
                    }
                    colors += top;
                    if (n == 0) {
                        pos += span_bytes;
                        break;
                    }
                    // What the span length leaves after the header and the top run is the bottom
                    // run. With n = 6, s = 10 and e = 12 there are 3 top colours and 2 bottom
                    // ones.
                    const std::uint32_t bottom = n - 1 - top;
                    const std::size_t next = pos + span_bytes;
                    // This byte belongs to the next span's header; the check of `needed` above
                    // made sure that it can be read.
                    const std::uint32_t air_start = data[next + 3];
                    // The bottom run must fit between the top run and the air. In the example of 3
                    // top colours ending at 12 and 2 bottom ones, the air may start at 15 at the
                    // earliest; at 20, the bottom colours are rows 18 and 19 and rows 13 to 17 are
                    // implicit.
                    if (air_start > limits::bottom_z || air_start < e + 1 + bottom) {
                        return format_error(x, y, next,
                                            "the span's air start " + std::to_string(air_start) +
                                                " disagrees with the previous span (colours to "
                                                "depth " +
                                                std::to_string(e) + " and " +
                                                std::to_string(bottom) + " bottom colours)");
                    }
                    if constexpr (fill) {
                        std::uint32_t* color = map->color_pool_.data() + colors;
                        std::uint8_t* depth = map->depth_pool_.data() + colors;
                        for (std::uint32_t i = 0; i < bottom; ++i) {
                            color[i] = read_le32(data + pos + 4 + 4 * (std::size_t{top} + i));
                            // Bottom colours are placed backwards from the air start. They lie
                            // below the top run, so the depths are appended in ascending order, as
                            // find_color's binary search requires.
                            depth[i] = static_cast<std::uint8_t>(air_start - bottom + i);
                        }
                    }
                    colors += bottom;
                    z = air_start;
                    pos = next;
                }
                if constexpr (fill) {
                    const std::size_t count = colors - first_color;
                    // Each slot starts exactly full, with capacity equal to count. The first new
                    // colour in such a column therefore goes through grow_slot.
                    map->slots_[VxlMap::column_index(x, y)] = {
                        static_cast<std::uint32_t>(first_color), static_cast<std::uint16_t>(count),
                        static_cast<std::uint16_t>(count)};
                }
            }
        }
        // Bytes after the last column are an error, so a file is accepted only when the columns
        // account for all of it.
        if (pos != size) {
            return "VXL map has " + std::to_string(size - pos) +
                   " unexpected trailing bytes after the last column, from byte offset " +
                   std::to_string(pos) + ".";
        }
        return {};
    }
};

// Numbers start at 1, so 0 is not handed out. Relaxed ordering is enough because callers need
// distinct numbers, not an ordering of other memory.
std::uint64_t VxlMap::Identity::next() {
    static std::atomic<std::uint64_t> counter{0};
    return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

// The chunk counts start at zero and are kept up to date from then on by the edits. Code that
// fills the masks directly, as the loader does, must call recount() afterwards.
VxlMap::VxlMap()
    : columns_(limits::column_count),
      slots_(limits::column_count),
      chunk_solid_counts_(std::size_t{limits::count_chunks_x} * limits::count_chunks_y *
                          limits::count_chunks_z) {}

VxlLoadResult VxlMap::load(std::span<const std::uint8_t> bytes) {
    return VxlMapLoader::run(bytes);
}

VxlLoadResult VxlMap::load_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // The attempt is recorded before the early return, so a failed open is reported too.
    core::record_asset_read(path, static_cast<bool>(in));
    if (!in) return {std::nullopt, "unable to open VXL file: " + path.string()};
    std::vector<std::uint8_t> bytes;
    std::error_code ec;
    const auto file_size = std::filesystem::file_size(path, ec);
    // The size is only a hint for the reservation. If it cannot be read, loading goes on and the
    // vector grows as needed.
    if (!ec) bytes.reserve(static_cast<std::size_t>(file_size));
    // In blocks: a character at a time costs a call per byte, which an
    // unoptimised build pays in full for every map it loads.
    std::array<char, 1 << 16> block;
    // The last, short block makes read() fail but still leaves a non-zero gcount, so its bytes are
    // appended before the loop ends. Reaching the end is normal here; only a bad stream is an
    // error.
    while (in.read(block.data(), block.size()) || in.gcount() > 0)
        bytes.insert(bytes.end(), block.begin(), block.begin() + in.gcount());
    if (in.bad()) return {std::nullopt, "cannot read VXL map file " + path.string() + "."};
    VxlLoadResult result = load(bytes);
    if (!result.map) result.error = "VXL map file " + path.string() + ": " + result.error;
    return result;
}

// Rebuilds all three totals from the masks alone: solid cells, solid cells per chunk, and chunks
// with at least one solid cell. count_solid_change and copy_column_from then maintain the same
// totals step by step.
void VxlMap::recount() {
    solid_voxels_ = 0;
    occupied_chunks_ = 0;
    std::fill(chunk_solid_counts_.begin(), chunk_solid_counts_.end(), std::uint16_t{0});
    for (std::uint32_t y = 0; y < limits::length; ++y) {
        for (std::uint32_t x = 0; x < limits::width; ++x) {
            const Column& column = columns_[column_index(x, y)];
            // A word of air (most of a column above its ground) holds no
            // count: only the count cells of the solid words are visited.
            for (std::uint32_t w = 0; w < 4; ++w) {
                const std::uint64_t bits = column.solid[w];
                if (bits == 0) continue;
                // The last word stops at the map's depth: it covers 192 to 239, three groups of 16
                // rows instead of four.
                for (std::uint32_t z0 = w * 64; z0 < std::min(w * 64 + 64, limits::depth);
                     z0 += limits::count_chunk_edge) {
                    // Takes 16 rows at a time: z0 = 80 reads bits 16 to 31 of word 1. The mask
                    // 0xFFFF is tied to a chunk edge of 16, here and in copy_column_from, so
                    // changing the edge means changing both.
                    const auto n =
                        static_cast<std::uint16_t>(std::popcount((bits >> (z0 & 63)) & 0xFFFFu));
                    if (n == 0) continue;
                    chunk_solid_counts_[chunk_count_index(x, y, z0)] += n;
                    solid_voxels_ += n;
                }
            }
        }
    }
    for (std::uint16_t n : chunk_solid_counts_)
        if (n != 0) ++occupied_chunks_;
}

// Chunks are stored with x running fastest, then y, then z. With an edge of 16, cell (17, 5, 40)
// is in chunk x 1, y 0, z 2.
std::size_t VxlMap::chunk_count_index(std::uint32_t x, std::uint32_t y, std::uint32_t z) {
    const std::uint32_t e = limits::count_chunk_edge;
    return (std::size_t{z / e} * limits::count_chunks_y + y / e) * limits::count_chunks_x + x / e;
}

// Turns each run of solid cells into one span. Cells without a colour entry can be left out only
// as one gap between a span's top and bottom runs, so other implicit cells are written with the
// colour they show and are explicit when loaded again.
std::vector<std::uint8_t> VxlMap::save() const {
    // The bytes are written through a pointer into room made a column ahead:
    // a column takes at most a four-byte header for each of its spans (one
    // in two cells at most, and the last) and four bytes for each cell.
    constexpr std::size_t column_bound = 4 * (limits::depth / 2 + 1) + 4 * limits::depth;
    // This size is only a first guess. The check before each column, not this line, keeps the
    // writes inside the buffer.
    std::vector<std::uint8_t> out(color_pool_.size() * 4 + limits::column_count * 8);
    std::uint8_t* at = out.data();
    const auto put = [&at](std::uint8_t byte) { *at++ = byte; };
    const auto put_color = [&put](std::uint32_t p) {
        put(static_cast<std::uint8_t>(p));
        put(static_cast<std::uint8_t>(p >> 8));
        put(static_cast<std::uint8_t>(p >> 16));
        put(static_cast<std::uint8_t>(p >> 24));
    };
    for (std::uint32_t y = 0; y < limits::length; ++y) {
        for (std::uint32_t x = 0; x < limits::width; ++x) {
            // column_bound is 4 * 121 + 4 * 240 = 1444 bytes. Having that much room before a
            // column starts lets the writes inside it go without checks.
            if (const auto used = static_cast<std::size_t>(at - out.data());
                out.size() - used < column_bound) {
                out.resize(std::max(out.size() * 2, used + column_bound));
                // The resize may have moved the buffer, so the write pointer is rebuilt from the
                // offset.
                at = out.data() + used;
            }
            const std::size_t ci = column_index(x, y);
            const Column& column = columns_[ci];
            // A copy, because the bottom row may be filled in below. cell_color still asks the
            // map's own mask, to recognise a row that was filled in only for the file.
            ColumnBits solid = column.solid;
            ColumnBits colored{};
            for (std::size_t i = slots_[ci].offset, end = i + slots_[ci].count; i < end; ++i)
                colored[depth_pool_[i] >> 6] |= std::uint64_t{1} << (depth_pool_[i] & 63);
            // VXL keeps the bottom row solid; air there is written as one
            // coloured cell with the colour implicit ground reports.
            if (!test_bit(solid, limits::bottom_z)) {
                set_bits(solid, limits::bottom_z, limits::depth);
                set_bits(colored, limits::bottom_z, limits::depth);
            }
            auto cell_color = [&](std::uint32_t z) {
                // packed_color would give 0 for a row that is air in the map.
                if (!test_bit(column.solid, z)) return implicit_color(x, y, z);
                return packed_color(x, y, z);
            };
            std::uint32_t z = 0;
            std::uint32_t air_start = 0;
            for (;;) {
                const std::uint32_t a = first_from(solid, z, true);  // row 239 is solid
                // Without air below, first_from returns 240 and b becomes 239, which marks the
                // last span of the column.
                const std::uint32_t b = first_from(solid, a, false) - 1;
                const bool last = b == limits::bottom_z;
                // j: the last implicit cell of the run, if any.
                const std::int32_t j = last_in_range(colored, a, b + 1, false);
                std::uint32_t top_end;       // inclusive; a - 1 for no top colours
                std::uint32_t bottom_begin;  // b + 1 for no bottom colours
                // Every cell of the run is coloured, so it is written as one top run with no gap
                // and no bottom run.
                if (!last && j < 0) {
                    bottom_begin = b + 1;
                    top_end = b;
                } else {
                    // The last span has no bottom run; otherwise the bottom run
                    // is the coloured tail after the last implicit cell.
                    const std::uint32_t limit = last ? b + 1 : static_cast<std::uint32_t>(j);
                    bottom_begin = last ? b + 1 : static_cast<std::uint32_t>(j) + 1;
                    // The top run reaches down to the last coloured cell above the gap. For a run
                    // 10 to 20 with colours at 10, 11, 13, 19 and 20, j is 18, the bottom run is
                    // 19 to 20 and the top run is 10 to 13; cell 12 is written with its implicit
                    // colour.
                    const std::int32_t m = last_in_range(colored, a, limit, true);
                    top_end = m < 0 ? a - 1 : static_cast<std::uint32_t>(m);
                }
                // A span cannot start with an empty colour run at depth 0 (its
                // end byte would be -1), so that cell is written coloured.
                if (a == 0 && top_end + 1 == a) top_end = 0;
                const std::uint32_t top = top_end + 1 - a;
                const std::uint32_t bottom = b + 1 - bottom_begin;
                // A span that is not the last ends at row 238 at the latest, so top and bottom
                // hold at most 239 cells and the length, at most 240, fits in its byte.
                put(last ? 0 : static_cast<std::uint8_t>(1 + top + bottom));
                put(static_cast<std::uint8_t>(a));
                put(static_cast<std::uint8_t>(top_end));
                // The first span writes 0 here and each later one the row after the previous run,
                // from which the loader places that run's bottom colours.
                put(static_cast<std::uint8_t>(air_start));
                for (std::uint32_t i = a; i < a + top; ++i)
                    put_color(cell_color(i));
                if (last) break;
                for (std::uint32_t i = bottom_begin; i <= b; ++i)
                    put_color(cell_color(i));
                z = b + 1;
                air_start = b + 1;
            }
        }
    }
    // Cuts off the room that was made ahead but not used.
    out.resize(static_cast<std::size_t>(at - out.data()));
    return out;
}

// `error` is cleared on success, so a caller may reuse the string between attempts.
bool VxlMap::save_file(const std::filesystem::path& path, std::string& error) const {
    const std::vector<std::uint8_t> bytes = save();
    std::string write_error;
    if (!updater::write_file_atomic(
            path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
            write_error)) {
        error = "cannot save VXL map: " + write_error;
        return false;
    }
    error.clear();
    return true;
}

// Gives the colour a cell would show without an entry of its own, whether or not it is solid, so
// callers test for air themselves. The shade depends only on the ground table and the coordinates,
// so nothing has to be stored per cell.
std::uint32_t VxlMap::implicit_color(std::uint32_t x, std::uint32_t y, std::uint32_t z) const {
    if (!has_ground_colors) return limits::implicit_ground_color;
    std::uint32_t c = ground_colors[z];
    // The bottom row and the cells at x = 0 or y = 0 take the table's colour unvaried.
    if (z == limits::bottom_z || x == 0 || y == 0) return c;
    const std::uint32_t h = mix_cell(x, y, z);
    std::uint32_t out = c & 0xFF000000u;
    for (std::uint32_t channel = 0; channel < 3; ++channel) {
        const std::uint32_t shift = channel * 8;
        // Each channel uses hash bits two places further up, so the three need not brighten alike.
        // The limit acts as a bit mask, and the amount added cannot exceed it.
        const std::uint32_t add = (h >> (channel * 2)) & limits::ground_brightening_max;
        // Capping at 255 keeps a bright channel from carrying into the next one; alpha is taken
        // over unchanged.
        const std::uint32_t v = std::min<std::uint32_t>(((c >> shift) & 0xFFu) + add, 255u);
        out |= v << shift;
    }
    return out;
}

// Binary search in the column's ascending depths. The index is a position in the pools, not in the
// column; when nothing is found it is where the colour has to be inserted. With depths 3, 7 and 9,
// asking for 8 gives offset + 2 and not found.
VxlMap::ColorEntry VxlMap::find_color(std::size_t ci, std::uint32_t z) const {
    const ColorSlot& slot = slots_[ci];
    const auto first = depth_pool_.begin() + slot.offset;
    const auto it = std::lower_bound(first, first + slot.count, z);
    const auto index = static_cast<std::uint32_t>(it - depth_pool_.begin());
    return {index, it != first + slot.count && *it == z};
}

// Air gives 0, which a stored colour can also be. color() returns an empty optional for air and so
// tells the two apart.
std::uint32_t VxlMap::packed_color(std::uint32_t x, std::uint32_t y, std::uint32_t z) const {
    if (!solid(x, y, z)) return 0;
    const ColorEntry entry = find_color(column_index(x, y), z);
    return entry.found ? color_pool_[entry.index] : implicit_color(x, y, z);
}

std::optional<VxlColor> VxlMap::color(std::uint32_t x, std::uint32_t y, std::uint32_t z) const {
    if (!solid(x, y, z)) return std::nullopt;
    return unpack(packed_color(x, y, z));
}

// Lists only the explicit colours, in ascending depth; implicit cells are absent. The spans point
// into the pools, so an edit that grows or compacts them leaves the spans dangling.
VxlMap::ColumnColors VxlMap::column_colors(std::uint32_t x, std::uint32_t y) const {
    if (x >= limits::width || y >= limits::length) return {};
    const ColorSlot& slot = slots_[column_index(x, y)];
    return {{depth_pool_.data() + slot.offset, slot.count},
            {color_pool_.data() + slot.offset, slot.count}};
}

// Depth grows downwards, so the lowest set bit is the topmost solid cell. 0xFFFF stands both for a
// column of air and for coordinates outside the map.
std::uint16_t VxlMap::surface_z(std::uint32_t x, std::uint32_t y) const {
    if (x >= limits::width || y >= limits::length) return 0xFFFF;
    const Column& column = columns_[column_index(x, y)];
    for (std::uint32_t w = 0; w < 4; ++w)
        if (column.solid[w] != 0)
            return static_cast<std::uint16_t>(w * 64 + std::countr_zero(column.solid[w]));
    return 0xFFFF;
}

// Doubles the slot's room, to at least 4 and at most the column's 240 cells: 0 becomes 4, 5
// becomes 10, 160 becomes 240. It may move this slot or, by compacting, every slot, so offsets and
// iterators taken earlier are stale afterwards.
void VxlMap::grow_slot(std::size_t ci) {
    ColorSlot& slot = slots_[ci];
    const std::uint32_t grown =
        std::min<std::uint32_t>(limits::depth, std::max<std::uint32_t>(4, slot.capacity * 2u));
    // A slot at the very end of the pools can be extended where it is, without a copy or a hole.
    if (std::size_t{slot.offset} + slot.capacity == color_pool_.size()) {
        color_pool_.resize(std::size_t{slot.offset} + grown);
        depth_pool_.resize(std::size_t{slot.offset} + grown);
    } else {
        const std::size_t offset = color_pool_.size();
        color_pool_.resize(offset + grown);
        depth_pool_.resize(offset + grown);
        // The iterators are taken after the resizes, which may have moved the storage. Only the
        // entries in use are copied; the rest of the new room has no meaning until count reaches
        // it.
        std::copy_n(color_pool_.begin() + slot.offset, slot.count, color_pool_.begin() + offset);
        std::copy_n(depth_pool_.begin() + slot.offset, slot.count, depth_pool_.begin() + offset);
        // The old room is not reused directly; it counts as a hole until the next compaction.
        pool_unused_ += slot.capacity;
        slot.offset = static_cast<std::uint32_t>(offset);
    }
    slot.capacity = static_cast<std::uint16_t>(grown);
    compact_if_sparse();
}

// Small pools are left alone: there must also be more than 65536 unused entries. Callers must have
// finished writing the slot's offset and capacity, since compaction reads them for every column.
void VxlMap::compact_if_sparse() {
    // Relocated columns leave holes; compact once they are half the pool.
    if (pool_unused_ > (std::size_t{1} << 16) && pool_unused_ * 2 > color_pool_.size())
        compact_pool();
}

// Rewrites the slots one after another in column order. Whole capacities are copied, not just the
// used entries, so columns keep their room to grow. The reserved size is exact as long as
// pool_unused_ matches the holes, and both old and new pools exist until the moves.
void VxlMap::compact_pool() {
    std::vector<std::uint32_t> colors;
    std::vector<std::uint8_t> depths;
    colors.reserve(color_pool_.size() - pool_unused_);
    depths.reserve(color_pool_.size() - pool_unused_);
    for (ColorSlot& slot : slots_) {
        const std::size_t offset = colors.size();
        colors.insert(colors.end(), color_pool_.begin() + slot.offset,
                      color_pool_.begin() + slot.offset + slot.capacity);
        depths.insert(depths.end(), depth_pool_.begin() + slot.offset,
                      depth_pool_.begin() + slot.offset + slot.capacity);
        slot.offset = static_cast<std::uint32_t>(offset);
    }
    color_pool_ = std::move(colors);
    depth_pool_ = std::move(depths);
    pool_unused_ = 0;
}

// Must be called once for each solid bit that really changes, which is why write_cell and
// erase_cell test the bit first. An extra call would make the totals drift from the masks and
// could wrap a chunk's count below zero.
void VxlMap::count_solid_change(std::uint32_t x, std::uint32_t y, std::uint32_t z, bool added) {
    std::uint16_t& n = chunk_solid_counts_[chunk_count_index(x, y, z)];
    if (added) {
        ++solid_voxels_;
        if (n++ == 0) ++occupied_chunks_;
    } else {
        --solid_voxels_;
        if (--n == 0) --occupied_chunks_;
    }
}

// Overwrites the cell's colour or inserts it in depth order. It does not touch the solid mask, so
// the cell must be solid already: code here relies on every entry belonging to a solid cell.
void VxlMap::store_color(std::uint32_t x, std::uint32_t y, std::uint32_t z, std::uint32_t packed) {
    const std::size_t ci = column_index(x, y);
    const ColorEntry entry = find_color(ci, z);
    if (entry.found) {
        color_pool_[entry.index] = packed;
        return;
    }
    // The rank within the column stays valid when the slot moves, unlike the pool index.
    const std::uint32_t rank = entry.index - slots_[ci].offset;
    if (slots_[ci].count == slots_[ci].capacity) grow_slot(ci);  // may move the slot
    ColorSlot& slot = slots_[ci];
    auto colors = color_pool_.begin() + slot.offset;
    auto depths = depth_pool_.begin() + slot.offset;
    // Source and target overlap and move up by one, so the copy has to run from the end. Inserting
    // 8 into depths 3, 7, 9 moves 9 to the fourth place and puts 8 in the third.
    std::copy_backward(colors + rank, colors + slot.count, colors + slot.count + 1);
    std::copy_backward(depths + rank, depths + slot.count, depths + slot.count + 1);
    colors[rank] = packed;
    depths[rank] = static_cast<std::uint8_t>(z);
    ++slot.count;
}

// Makes the cell solid if it was air and stores its colour. Damage, health, the edit log and the
// revision are left to the public methods.
void VxlMap::write_cell(std::uint32_t x, std::uint32_t y, std::uint32_t z, std::uint32_t packed) {
    Column& column = columns_[column_index(x, y)];
    if (!test_bit(column.solid, z)) {
        column.solid[z >> 6] |= std::uint64_t{1} << (z & 63);
        count_solid_change(x, y, z, true);
    }
    store_color(x, y, z, packed);
}

void VxlMap::erase_cell(std::uint32_t x, std::uint32_t y, std::uint32_t z) {
    const std::size_t ci = column_index(x, y);
    Column& column = columns_[ci];
    // Returning early for air keeps the counts from being lowered twice.
    if (!test_bit(column.solid, z)) return;
    // The colour entry has to go with the solid bit; a stale one would reappear if the cell became
    // solid again. An implicit cell has none to remove.
    const ColorEntry entry = find_color(ci, z);
    if (entry.found) {
        ColorSlot& slot = slots_[ci];
        const std::uint32_t rank = entry.index - slot.offset;
        auto colors = color_pool_.begin() + slot.offset;
        auto depths = depth_pool_.begin() + slot.offset;
        std::copy(colors + rank + 1, colors + slot.count, colors + rank);
        std::copy(depths + rank + 1, depths + slot.count, depths + rank);
        // The slot keeps its capacity, so a later colour in this column can use the room without
        // growing.
        --slot.count;
    }
    column.solid[z >> 6] &= ~(std::uint64_t{1} << (z & 63));
    count_solid_change(x, y, z, false);
}

// Scales red, green and blue between the minimum brightness m at no health and 1 at full health;
// half health gives (1 + m) / 2. Callers pass the undamaged colour, not the shown one, so repeated
// hits do not compound.
std::uint32_t VxlMap::darkened(std::uint32_t original, float health, float full_health) const {
    // A full health that is not a positive finite number leaves the fraction at 0 and so gives the
    // darkest shade, without dividing by it.
    float fraction = 0.0f;
    if (std::isfinite(full_health) && full_health > 0.0f)
        fraction = std::clamp(health / full_health, 0.0f, 1.0f);
    const float m = limits::damaged_minimum_brightness;
    const float scale = m + (1.0f - m) * fraction;
    std::uint32_t out = original & 0xFF000000u;
    for (std::uint32_t shift = 0; shift < 24; shift += 8) {
        const float v = static_cast<float>((original >> shift) & 0xFFu) * scale;
        out |= std::min<std::uint32_t>(static_cast<std::uint32_t>(v), 255u) << shift;
    }
    return out;
}

namespace {

// At most this many cleared records are kept for their nodes.
constexpr std::size_t spare_record_limit = 4096;

// A record taken out of its map, its node kept for the next one.
template <typename Map, typename Spare>
void erase_record(Map& map, Spare& spare, std::uint32_t key) {
    // extract() returns an empty node for an unknown key, so erasing a record that does not exist
    // does nothing. Beyond the limit the node is freed when it goes out of scope.
    typename Map::node_type node = map.extract(key);
    if (!node.empty() && spare.nodes.size() < spare_record_limit)
        spare.nodes.push_back(std::move(node));
}

// The record of `key` set to `value`, in a kept node when there is one.
template <typename Map, typename Spare>
typename Map::iterator put_record(Map& map, Spare& spare, std::uint32_t key,
                                  const typename Map::mapped_type& value) {
    if (const auto found = map.find(key); found != map.end()) {
        found->second = value;
        return found;
    }
    if (spare.nodes.empty()) return map.emplace(key, value).first;
    typename Map::node_type node = std::move(spare.nodes.back());
    spare.nodes.pop_back();
    node.key() = key;
    node.mapped() = value;
    // The lookup above found no such key, so the insertion succeeds and the position is that of
    // the new record.
    return map.insert(std::move(node)).position;
}

}  // namespace

// The full health of a cell that has taken no damage yet. Recorded values are used as they are:
// add_user_block has already applied the multiplier.
float VxlMap::user_health_or_standard(std::uint32_t key) const {
    const auto it = user_health_.find(key);
    return it != user_health_.end() ? it->second : standard_health();
}

// Called when a cell is replaced or removed, so that the next block there does not inherit damage
// or health.
void VxlMap::drop_records(std::uint32_t key) {
    erase_record(damage_, spare_damage_, key);
    erase_record(user_health_, spare_health_, key);
}

// Unlike clear_voxel and add_user_block, this also accepts the bottom row. A true result means
// that the map changed.
bool VxlMap::set_voxel(std::uint32_t x, std::uint32_t y, std::uint32_t z, VxlColor color) {
    if (x >= limits::width || y >= limits::length || z >= limits::depth) return false;
    const std::uint32_t packed = pack(color);
    const std::uint32_t key = cell_key(x, y, z);
    const ColorEntry entry = find_color(column_index(x, y), z);
    // Writing the same colour counts as no change only if there are no records to drop either. A
    // cell that merely shows this colour implicitly has no entry, so it goes on and gets one.
    if (entry.found && color_pool_[entry.index] == packed && !damage_.contains(key) &&
        !user_health_.contains(key))
        return false;
    note_edit(x, y);
    write_cell(x, y, z, packed);
    drop_records(key);
    ++revision_;
    return true;
}

bool VxlMap::clear_voxel(std::uint32_t x, std::uint32_t y, std::uint32_t z) {
    if (x >= limits::width || y >= limits::length || z > limits::deepest_editable_z) return false;
    if (!solid(x, y, z)) return false;
    note_edit(x, y);
    erase_cell(x, y, z);
    drop_records(cell_key(x, y, z));
    ++revision_;
    return true;
}

// Returns 0 when nothing happens, 1 when the block is damaged and 2 when it is destroyed. With a
// full health of 5, two hits of 3 leave 2 and then -1, so they return 1 and then 2.
std::uint8_t VxlMap::add_damage(std::uint32_t x, std::uint32_t y, std::uint32_t z, float damage) {
    if (x >= limits::width || y >= limits::length || z > limits::deepest_editable_z) return 0;
    // NaN and infinite damage are refused along with zero and negative amounts, so damage cannot
    // heal a block.
    if (!std::isfinite(damage) || !(damage > 0.0f) || !solid(x, y, z)) return 0;
    note_edit(x, y);
    const std::uint32_t key = cell_key(x, y, z);
    auto it = damage_.find(key);
    // The first hit fixes the full health and the undamaged colour in the record; later hits use
    // these, even if the cell's recorded health has been set anew since.
    if (it == damage_.end()) {
        const float full = user_health_or_standard(key);
        it = put_record(damage_, spare_damage_, key,
                        DamageRecord{full, full, packed_color(x, y, z)});
    }
    it->second.health -= damage;
    ++revision_;
    if (!(it->second.health > 0.0f)) {
        erase_cell(x, y, z);
        // This ends the life of the record `it` points to, so the iterator must not be used after
        // it.
        drop_records(key);
        return 2;
    }
    // Stores an explicit colour even for a cell that was implicit, since its shade now differs
    // from the ground's.
    store_color(x, y, z, darkened(it->second.original, it->second.health, it->second.full_health));
    return 1;
}

bool VxlMap::add_user_block(std::uint32_t x, std::uint32_t y, std::uint32_t z, VxlColor color,
                            float health, bool replace) {
    if (x >= limits::width || y >= limits::length || z > limits::deepest_editable_z) return false;
    if (!std::isfinite(health)) return false;
    if (!replace && solid(x, y, z)) return false;
    note_edit(x, y);
    const std::uint32_t key = cell_key(x, y, z);
    write_cell(x, y, z, pack(color));
    // A block placed over a damaged one starts undamaged.
    erase_record(damage_, spare_damage_, key);
    // Three ways to set the new block's health: no record, so that it falls back to the standard;
    // the standard written down as a record; or the given health times the multiplier.
    if (untracked_user_block_health)
        erase_record(user_health_, spare_health_, key);
    else if (uniform_user_block_health)
        put_record(user_health_, spare_health_, key, standard_health());
    else
        put_record(user_health_, spare_health_, key, health * health_multiplier_);
    ++revision_;
    return true;
}

bool VxlMap::recolor_voxel(std::uint32_t x, std::uint32_t y, std::uint32_t z, VxlColor color) {
    if (!solid(x, y, z)) return false;
    note_edit(x, y);
    // Only red, green and blue change. The alpha of the stored colour, and that of the damage
    // record's original, are kept.
    const std::uint32_t rgb = pack(color) & 0x00FFFFFFu;
    const std::uint32_t current = packed_color(x, y, z);
    store_color(x, y, z, (current & 0xFF000000u) | rgb);
    // A damaged block keeps darkening from its new colour, not from the old one.
    const auto it = damage_.find(cell_key(x, y, z));
    if (it != damage_.end()) it->second.original = (it->second.original & 0xFF000000u) | rgb;
    ++revision_;
    return true;
}

// Takes the undamaged colour and stores the darkened one. Health at or below zero does not remove
// the block; it only gives the darkest shade.
bool VxlMap::set_damaged_block(std::uint32_t x, std::uint32_t y, std::uint32_t z, float health,
                               VxlColor color) {
    if (!solid(x, y, z) || !std::isfinite(health)) return false;
    note_edit(x, y);
    const std::uint32_t key = cell_key(x, y, z);
    // The full health comes from the block's own record, so set_user_block_health has to come
    // first for a block whose health is not the standard.
    const float full = user_health_or_standard(key);
    const std::uint32_t original = pack(color);
    put_record(damage_, spare_damage_, key, DamageRecord{health, full, original});
    store_color(x, y, z, darkened(original, health, full));
    ++revision_;
    return true;
}

// Stores the health as given, without the multiplier, and does not ask whether the cell is solid.
// The revision stays as it is, as no colour or solid cell changes, but the column is logged so
// that revert_edits restores the record.
bool VxlMap::set_user_block_health(std::uint32_t x, std::uint32_t y, std::uint32_t z,
                                   float health) {
    if (x >= limits::width || y >= limits::length || z >= limits::depth) return false;
    if (!std::isfinite(health)) return false;
    note_edit(x, y);
    put_record(user_health_, spare_health_, cell_key(x, y, z), health);
    return true;
}

// Anything but a positive finite number resets the multiplier to 1. Health records already stored
// are not rescaled.
void VxlMap::set_health_multiplier(float multiplier) {
    health_multiplier_ = std::isfinite(multiplier) && multiplier > 0.0f ? multiplier : 1.0f;
}

// Empty means that the cell has no damage record, which is not the same as a health of zero.
std::optional<float> VxlMap::damaged_health(std::uint32_t x, std::uint32_t y,
                                            std::uint32_t z) const {
    if (x >= limits::width || y >= limits::length || z >= limits::depth) return std::nullopt;
    const auto it = damage_.find(cell_key(x, y, z));
    if (it == damage_.end()) return std::nullopt;
    return it->second.health;
}

std::optional<float> VxlMap::user_block_health(std::uint32_t x, std::uint32_t y,
                                               std::uint32_t z) const {
    if (x >= limits::width || y >= limits::length || z >= limits::depth) return std::nullopt;
    const auto it = user_health_.find(cell_key(x, y, z));
    if (it == user_health_.end()) return std::nullopt;
    return it->second;
}

// Spreads the entries, each red, green, blue and a depth, over all rows. Entries at 10 and 50 give
// rows 0 to 49 the first colour and the rest the second. An empty list switches back to the single
// implicit colour.
void VxlMap::set_ground_colors(std::span<const std::array<std::uint8_t, 4>> entries) {
    std::array<std::uint32_t, limits::depth> table{};
    if (!entries.empty()) {
        std::array<std::int32_t, limits::depth> owner;
        owner.fill(-1);
        // Depths past the bottom are clamped to row 239, and of several entries for one row the
        // last wins.
        for (std::size_t i = 0; i < entries.size(); ++i)
            owner[std::min<std::uint32_t>(entries[i][3], limits::bottom_z)] =
                static_cast<std::int32_t>(i);
        // Rows above the topmost entry take its colour. The search cannot fail, as the list is not
        // empty here and each entry has claimed a row.
        std::int32_t current =
            *std::find_if(owner.begin(), owner.end(), [](std::int32_t o) { return o >= 0; });
        for (std::uint32_t z = 0; z < limits::depth; ++z) {
            if (owner[z] >= 0) current = owner[z];
            const auto& e = entries[static_cast<std::size_t>(current)];
            table[z] = (limits::ground_table_shade << 24) | (std::uint32_t{e[0]} << 16) |
                       (std::uint32_t{e[1]} << 8) | std::uint32_t{e[2]};
        }
    }
    // The table the map already has changes nothing: its revision and its
    // tiles stay, so nothing drawn from the map is made again for it.
    const bool has = !entries.empty();
    if (has == has_ground_colors && std::ranges::equal(table, ground_colors)) return;
    ++revision_;
    // Implicit cells can be in any column, so every tile counts as changed.
    changed_tiles_.tiles.set();
    ground_colors = table;
    has_ground_colors = has;
}

// Reading also clears the set, so each change is handed out once; a second reader would miss what
// the first one took.
VxlMap::ChangedTiles VxlMap::take_changed_tiles() {
    ChangedTiles taken = changed_tiles_.tiles;
    changed_tiles_.tiles.reset();
    return taken;
}

// Every method that edits a column calls this with coordinates already known to be inside the map,
// since they index the tile set directly. An edit that skipped it would survive revert_edits and
// leave its tile unmarked.
void VxlMap::note_edit(std::uint32_t x, std::uint32_t y) {
    changed_tiles_.tiles.set((y / changed_tile_side) * changed_tiles_per_axis +
                             x / changed_tile_side);
    if (!edit_log_.active || edit_log_.whole) return;
    const auto column = static_cast<std::uint32_t>(column_index(x, y));
    // Catches only repeats in a row, which is cheap; revert_edits removes the remaining
    // duplicates.
    if (!edit_log_.columns.empty() && edit_log_.columns.back() == column) return;
    // Past a few thousand columns a whole copy is the cheaper way back.
    if (edit_log_.columns.size() >= 16384) {
        edit_log_.whole = true;
        edit_log_.columns.clear();
        return;
    }
    edit_log_.columns.push_back(column);
}

// The map must equal the base later given to revert_edits at this moment, because only changes
// made from here on are logged. The revision is kept to detect changes that log no column, such as
// a new ground table.
void VxlMap::begin_edit_log() {
    edit_log_.columns.clear();
    edit_log_.revision = revision_;
    edit_log_.active = true;
    edit_log_.whole = false;
}

void VxlMap::copy_column_from(const VxlMap& base, std::size_t ci) {
    const auto x = static_cast<std::uint32_t>(ci % limits::width);
    const auto y = static_cast<std::uint32_t>(ci / limits::width);
    Column& column = columns_[ci];
    const Column& from = base.columns_[ci];
    // Adjusts the shared chunk counts by this column's difference only. If a chunk holds 100 solid
    // cells, 5 of them from this column, and the base has 2 there, the count becomes 97. This must
    // come before the mask is overwritten.
    for (std::uint32_t z = 0; z < limits::depth; z += limits::count_chunk_edge) {
        const auto now = std::popcount((column.solid[z >> 6] >> (z & 63)) & 0xFFFFu);
        const auto then = std::popcount((from.solid[z >> 6] >> (z & 63)) & 0xFFFFu);
        // Equal counts need no adjustment even if different cells are solid, as only totals are
        // kept.
        if (now == then) continue;
        std::uint16_t& n = chunk_solid_counts_[chunk_count_index(x, y, z)];
        const bool was_occupied = n != 0;
        n = static_cast<std::uint16_t>(n - now + then);
        solid_voxels_ =
            solid_voxels_ - static_cast<std::uint64_t>(now) + static_cast<std::uint64_t>(then);
        if (was_occupied && n == 0) --occupied_chunks_;
        if (!was_occupied && n != 0) ++occupied_chunks_;
    }
    column = from;

    const ColorSlot& source = base.slots_[ci];
    ColorSlot& slot = slots_[ci];
    // The base's list goes into the room the slot has if it fits; otherwise a new slot of exactly
    // that size is made at the end of the pools and the old one becomes a hole.
    if (source.count > slot.capacity) {
        const std::size_t offset = color_pool_.size();
        color_pool_.resize(offset + source.count);
        depth_pool_.resize(offset + source.count);
        pool_unused_ += slot.capacity;
        slot.offset = static_cast<std::uint32_t>(offset);
        slot.capacity = source.count;
    }
    std::copy_n(base.color_pool_.begin() + source.offset, source.count,
                color_pool_.begin() + slot.offset);
    std::copy_n(base.depth_pool_.begin() + source.offset, source.count,
                depth_pool_.begin() + slot.offset);
    slot.count = source.count;
    // Runs after the copies and the new count, because compaction moves the slots.
    compact_if_sparse();

    // Skips 240 rounds of lookups for each column when neither map has any record.
    if (damage_.empty() && base.damage_.empty() && user_health_.empty() &&
        base.user_health_.empty())
        return;
    for (std::uint32_t z = 0; z < limits::depth; ++z) {
        const std::uint32_t key = cell_key(x, y, z);
        // Records made since the log began are dropped first; emplace would otherwise keep them in
        // place of the base's.
        drop_records(key);
        if (const auto it = base.damage_.find(key); it != base.damage_.end())
            damage_.emplace(key, it->second);
        if (const auto it = base.user_health_.find(key); it != base.user_health_.end())
            user_health_.emplace(key, it->second);
    }
}

// Brings the map back to `base` and starts a new log. Without a usable log, or with a different
// number of columns, the whole map is copied; otherwise the work depends on the number of edited
// columns.
void VxlMap::revert_edits(const VxlMap& base) {
    if (!edit_log_.active || edit_log_.whole || columns_.size() != base.columns_.size()) {
        *this = base;
        begin_edit_log();
        return;
    }
    std::vector<std::uint32_t>& columns = edit_log_.columns;
    // unique() only removes neighbours, so the sort is needed for each column to be copied once.
    std::sort(columns.begin(), columns.end());
    columns.erase(std::unique(columns.begin(), columns.end()), columns.end());
    for (const std::uint32_t column : columns)
        copy_column_from(base, column);
    // These settings are not logged by column, so they are copied on every revert.
    ground_colors = base.ground_colors;
    has_ground_colors = base.has_ground_colors;
    uniform_user_block_health = base.uniform_user_block_health;
    untracked_user_block_health = base.untracked_user_block_health;
    health_multiplier_ = base.health_multiplier_;
    // The same map with other contents again: a new revision, never an old one.
    if (!columns.empty() || revision_ != edit_log_.revision) ++revision_;
    changed_tiles_.tiles.set();  // the ground table came back too
    begin_edit_log();
}

// Vectors are counted by capacity, so reserved room is included, while hash nodes are estimated
// with a fixed overhead. Spare nodes count like live ones, as they still hold their memory.
std::size_t VxlMap::memory_bytes() const {
    // Hash nodes: key, value, next pointer and the cached hash, rounded up.
    constexpr std::size_t node_overhead = 32;
    return columns_.capacity() * sizeof(Column) + slots_.capacity() * sizeof(ColorSlot) +
           color_pool_.capacity() * sizeof(std::uint32_t) + depth_pool_.capacity() +
           chunk_solid_counts_.capacity() * sizeof(std::uint16_t) +
           damage_.size() * (sizeof(DamageRecord) + node_overhead) +
           damage_.bucket_count() * sizeof(void*) + user_health_.size() * (4 + node_overhead) +
           user_health_.bucket_count() * sizeof(void*) +
           spare_damage_.nodes.size() * (sizeof(DamageRecord) + node_overhead) +
           spare_health_.nodes.size() * (4 + node_overhead) +
           spare_damage_.nodes.capacity() * sizeof(decltype(damage_)::node_type) +
           spare_health_.nodes.capacity() * sizeof(decltype(user_health_)::node_type);
}

}  // namespace quarrion::world
