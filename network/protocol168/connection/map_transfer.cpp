/*
 * Turns map data from the server into a voxel map the client can use. A compressed stream is
 * inflated first; the result is a list of records, each an x and y followed by the VXL spans of
 * one column. A full snapshot becomes a plain VXL once the coordinates are stripped, while a
 * partial set of records is laid over an existing base VXL, and either result then goes through
 * VxlMap::load. A map can also be read from a local folder, and a checksum taken over its bytes.
 * Nothing is kept between calls; functions that take `error` write to it only when they fail.
 */
#include "network/protocol168/connection/map_transfer.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <limits>

#include "network/protocol168/limits.h"
#include "world/map/vxl_map.h"

namespace quarrion::network {

namespace limits = protocol168_limits;

namespace {

// Each record starts with x, then y, as two 32-bit numbers; the column's spans follow directly.
constexpr std::size_t record_header_bytes = 8;

// Reads the low byte first, whatever the host's byte order, so bytes 05 02 00 00 give 517. There
// is no bounds check: callers make sure that four bytes remain at `at`.
std::uint32_t read_u32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at]) |
           (static_cast<std::uint32_t>(bytes[at + 1]) << 8) |
           (static_cast<std::uint32_t>(bytes[at + 2]) << 16) |
           (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
}

// Copies the half-open range [start, end). Both offsets must already lie inside `bytes`, which
// holds for ranges that a column walk has produced.
void append(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> bytes, std::size_t start,
            std::size_t end) {
    out.insert(out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(start),
               bytes.begin() + static_cast<std::ptrdiff_t>(end));
}

// Compares against explicit ranges, so the locale has no say. Dots and slashes fail, which also
// rules out "..", drive letters and a second extension.
bool valid_stock_map_stem(std::string_view stem) {
    return !stem.empty() && std::all_of(stem.begin(), stem.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '-';
    });
}

}  // namespace

// Steps from span to span by the lengths in their 4-byte headers and returns the offset just past
// the column, or nullopt when the bytes run out. Only lengths are checked, not whether the heights
// make sense. `deepest_span_byte` is raised but never reset, so one variable can gather the
// maximum over many columns; on failure it may already include bytes of the broken column.
std::optional<std::size_t> vxl_column_end(std::span<const std::uint8_t> bytes, std::size_t start,
                                          std::uint8_t& deepest_span_byte) {
    std::size_t pos = start;
    for (;;) {
        // Testing pos first keeps the unsigned subtraction from wrapping when the caller passes a
        // start beyond the end.
        if (pos > bytes.size() || bytes.size() - pos < 4) return std::nullopt;
        const std::uint8_t n = bytes[pos];
        const std::uint8_t s = bytes[pos + 1];
        const std::uint8_t e = bytes[pos + 2];
        const std::uint8_t a = bytes[pos + 3];
        deepest_span_byte = std::max({deepest_span_byte, s, e, a});
        if (n == 0) {
            // A zero n marks the last span, whose size follows from its colour run: s = 60 and e =
            // 62 give 3 colours, so 4 + 12 = 16 bytes. With e below s there are no colours and the
            // header stands alone.
            const std::size_t length = e >= s ? 4 + std::size_t{4} * (e - s + 1) : 4;
            if (bytes.size() - pos < length) return std::nullopt;
            return pos + length;
        }
        // Here n counts 4-byte words including the header: n = 3 is a header and two colours, 12
        // bytes in all.
        const std::size_t length = std::size_t{4} * n;
        // The next span's header must fit as well.
        if (bytes.size() - pos < length + 4) return std::nullopt;
        pos += length;
    }
}

namespace {

// Hands each of a whole map's 512 x 512 columns, in order, to `on_column(index,
// start, end)`; false when a column is cut short or bytes are left over.
template <typename OnColumn>
bool walk_full_vxl(std::span<const std::uint8_t> bytes, std::uint8_t& deepest_span_byte,
                   OnColumn on_column) {
    // Every column takes at least its 4 header bytes: fail before any work.
    if (bytes.size() < limits::map_columns * 4) return false;
    std::size_t pos = 0;
    for (std::size_t i = 0; i < limits::map_columns; ++i) {
        const auto end = vxl_column_end(bytes, pos, deepest_span_byte);
        if (!end) return false;
        // Runs before the rest of the map has been checked, so callers must drop whatever they
        // gathered when the walk returns false.
        on_column(i, pos, *end);
        pos = *end;
    }
    return pos == bytes.size();
}

}  // namespace

// Records where each column starts and ends without copying it; the offsets refer to `bytes` and
// mean nothing without it.
std::optional<VxlColumns> split_full_vxl(std::span<const std::uint8_t> bytes) {
    VxlColumns result;
    // Uses the same size test as walk_full_vxl, so the table has its full size whenever the
    // callback runs, and too short an input costs no allocation.
    if (bytes.size() >= limits::map_columns * 4) result.columns.resize(limits::map_columns);
    const bool whole = walk_full_vxl(bytes, result.deepest_span_byte,
                                     [&](std::size_t i, std::size_t start, std::size_t end) {
                                         result.columns[i] = {start, end};
                                     });
    if (!whole) return std::nullopt;
    return result;
}

// Inflates one complete zlib stream through a fixed step buffer. Truncated input, damaged data,
// bytes after the end of the stream and output above the limit all give nullopt.
std::optional<std::vector<std::uint8_t>> inflate_map(std::span<const std::uint8_t> bytes,
                                                     std::string& error) {
    if (bytes.empty()) {
        error = "empty zlib MapSync stream";
        return std::nullopt;
    }
    // Zeroed fields select zlib's default allocator and say that no input is waiting, so the first
    // feed() supplies it. After a successful inflateInit, each return has to pass inflateEnd or
    // the decoder's memory leaks.
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) {
        error = "cannot initialize zlib MapSync decoder";
        return std::nullopt;
    }
    // Deflate expands at most 1,032-fold: a short stream needs no 8 MiB.
    std::vector<std::uint8_t> out;
    out.reserve(std::min(limits::inflate_reserve_bytes, bytes.size() * limits::max_deflate_ratio));
    std::vector<std::uint8_t> buffer(limits::inflate_step_bytes);
    // zlib counts input in 32-bit units: feed it in pieces.
    std::size_t fed = 0;
    const auto feed = [&] {
        if (stream.avail_in == 0 && fed < bytes.size()) {
            const std::size_t piece =
                std::min<std::size_t>(bytes.size() - fed, std::numeric_limits<uInt>::max());
            // zlib's input pointer is not const by default, but inflate only reads through it.
            stream.next_in = const_cast<Bytef*>(bytes.data() + fed);
            stream.avail_in = static_cast<uInt>(piece);
            fed += piece;
        }
    };
    int status = Z_OK;
    // Each pass offers a fresh output buffer. If the input ends early, inflate can make no more
    // progress and returns Z_BUF_ERROR, which ends the loop instead of spinning.
    while (status == Z_OK) {
        feed();
        stream.next_out = buffer.data();
        stream.avail_out = static_cast<uInt>(buffer.size());
        status = inflate(&stream, Z_NO_FLUSH);
        const std::size_t produced = buffer.size() - stream.avail_out;
        // Tested before the bytes are appended, so a small stream that expands enormously is
        // stopped with `out` still within the limit.
        if (out.size() + produced > limits::max_inflated_map_bytes) {
            inflateEnd(&stream);
            error = "inflated MapSync exceeds 64 MiB";
            return std::nullopt;
        }
        out.insert(out.end(), buffer.begin(),
                   buffer.begin() + static_cast<std::ptrdiff_t>(produced));
    }
    // Z_STREAM_END alone is not enough: input left in the current piece, or pieces never fed,
    // means that something follows the stream.
    const bool complete = status == Z_STREAM_END && stream.avail_in == 0 && fed == bytes.size();
    inflateEnd(&stream);
    if (!complete) {
        error = "malformed or trailing zlib MapSync stream";
        return std::nullopt;
    }
    return out;
}

namespace {

// Walks the full snapshot in order and hands each column's byte range to
// `emit`. False with the sentence in `error` on the first fault.
template <typename Emit>
bool walk_full_records(std::span<const std::uint8_t> records, std::string& error, Emit emit) {
    std::size_t pos = 0;
    for (std::uint32_t y = 0; y < limits::map_side; ++y) {
        for (std::uint32_t x = 0; x < limits::map_side; ++x) {
            // Coordinates must count up with x fastest: record 511 is (511, 0) and record 512 is
            // (0, 1). This rejects missing, repeated and swapped columns alike. Since pos never
            // passes the end, the subtraction cannot wrap, and the size test comes first so that
            // read_u32 stays in bounds.
            if (records.size() - pos < record_header_bytes || read_u32(records, pos) != x ||
                read_u32(records, pos + 4) != y) {
                error = "MapSync is not a complete ordered 512x512 snapshot";
                return false;
            }
            pos += record_header_bytes;
            const std::size_t column_start = pos;
            for (;;) {
                if (records.size() - pos < 4) {
                    error = "truncated MapSync VXL span header";
                    return false;
                }
                const std::uint8_t n = records[pos];
                const std::uint8_t s = records[pos + 1];
                const std::uint8_t e = records[pos + 2];
                pos += 4;
                // The header is already skipped, so a span with n = 3 leaves 2 colours, 8 bytes.
                // This must agree with vxl_column_end, which counts the header in.
                const std::size_t colours = n != 0   ? std::size_t{4} * (n - 1)
                                            : e >= s ? std::size_t{4} * (e - s + 1)
                                                     : 0;
                if (records.size() - pos < colours) {
                    error = "invalid MapSync VXL span length";
                    return false;
                }
                pos += colours;
                if (n == 0) break;
            }
            // The range starts after the coordinates, so joining the emitted ranges gives a plain
            // VXL.
            emit(column_start, pos);
        }
    }
    if (pos != records.size()) {
        error = "MapSync full snapshot has trailing records";
        return false;
    }
    return true;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> rebuild_full_map_vxl(std::span<const std::uint8_t> records,
                                                              std::string& error) {
    std::vector<std::uint8_t> out;
    out.reserve(records.size());
    const bool ok = walk_full_records(records, error, [&](std::size_t start, std::size_t end) {
        append(out, records, start, end);
    });
    if (!ok) return std::nullopt;
    return out;
}

// Does the work of rebuild_full_map_vxl without a second buffer. On failure `records` keeps its
// old size, but columns before the fault may already have been moved, so its content is no longer
// usable.
bool rebuild_full_map_vxl_in_place(std::vector<std::uint8_t>& records, std::string& error) {
    std::size_t written = 0;
    // Reads run ahead of writes by 8 bytes per column already passed, and a
    // column is copied only after it was read whole.
    const bool ok = walk_full_records(records, error, [&](std::size_t start, std::size_t end) {
        // Source and target can overlap, which memcpy does not allow: a first column of 12 bytes
        // moves from 8..20 to 0..12. The vector is not resized until the walk ends, as the walk
        // still reads from its storage.
        std::memmove(records.data() + written, records.data() + start, end - start);
        written += end - start;
    });
    if (!ok) return false;
    records.resize(written);
    return true;
}

// Builds a new VXL from `base` with the columns named in `records` swapped in. Records may come in
// any order and may repeat a column; with none at all the result is a checked copy of the base.
std::optional<std::vector<std::uint8_t>> overlay_map_records_vxl(
    std::span<const std::uint8_t> base, std::span<const std::uint8_t> records, std::string& error) {
    struct Replacement {
        std::size_t column = 0;  // y * 512 + x
        VxlColumns::Range range;
    };
    std::vector<Replacement> replacements;
    std::size_t pos = 0;
    std::uint8_t deepest = 0;
    std::size_t replaced_bytes = 0;
    while (pos != records.size()) {
        if (records.size() - pos < record_header_bytes) {
            error = "MapSync column record has an invalid coordinate";
            return std::nullopt;
        }
        const std::uint32_t x = read_u32(records, pos);
        const std::uint32_t y = read_u32(records, pos + 4);
        // Both must be below the side length, or a large x would spill into the next row's column
        // number.
        if (x >= limits::map_side || y >= limits::map_side) {
            error = "MapSync column record has an invalid coordinate";
            return std::nullopt;
        }
        const std::size_t start = pos + record_header_bytes;
        const auto end = vxl_column_end(records, start, deepest);
        if (!end) {
            error = "truncated MapSync column record";
            return std::nullopt;
        }
        // For example, x = 5 and y = 2 give column 2 * 512 + 5 = 1029, the same numbering
        // walk_full_vxl uses for its index. Only the byte range is stored, so `records` must
        // outlive the list.
        replacements.push_back({std::size_t{y} * limits::map_side + x, {start, *end}});
        replaced_bytes += *end - start;
        pos = *end;
    }
    // In column order; of two records for one column the later one counts.
    std::stable_sort(
        replacements.begin(), replacements.end(),
        [](const Replacement& a, const Replacement& b) { return a.column < b.column; });
    // The base is read only now, in one walk that checks it and copies the
    // columns the records keep, each run of them between two replaced columns
    // at once; no table of its 262,144 columns is built.
    std::vector<std::uint8_t> out;
    // An upper bound, since replaced base columns and outdated duplicates are not copied; `out`
    // never has to grow.
    out.reserve(base.size() + replaced_bytes);
    auto next = replacements.begin();
    std::size_t kept_from = 0;  // start of the base columns not yet copied
    std::uint8_t base_deepest = 0;
    const bool whole_base =
        walk_full_vxl(base, base_deepest, [&](std::size_t i, std::size_t start, std::size_t end) {
            if (next == replacements.end() || next->column != i) return;
            const Replacement* own = nullptr;
            // Passes over all records for this column and keeps the last, which the stable sort
            // left as the latest to arrive.
            for (; next != replacements.end() && next->column == i; ++next)
                own = &*next;
            // Copies the untouched run before this column; it is empty when the previous column
            // was replaced too.
            append(out, base, kept_from, start);
            append(out, records, own->range.start, own->range.end);
            kept_from = end;
        });
    if (!whole_base) {
        error = "local map base is not a 512x512 VXL";
        return std::nullopt;
    }
    // The tail after the last replaced column, or the whole base if nothing was replaced.
    append(out, base, kept_from, base.size());
    return out;
}

std::optional<world::VxlMap> decode_full_map_records(std::span<const std::uint8_t> records,
                                                     std::string& error) {
    const auto vxl = rebuild_full_map_vxl(records, error);
    if (!vxl) return std::nullopt;
    auto loaded = world::VxlMap::load(*vxl);
    if (!loaded.map) {
        error = "MapSync reconstructed invalid VXL: " + loaded.error;
        return std::nullopt;
    }
    return std::move(*loaded.map);
}

// Chosen when the caller gives up its buffer: the columns are compacted inside it, so records and
// VXL are never both held. The caller's vector is emptied even when decoding fails.
std::optional<world::VxlMap> decode_full_map_records(std::vector<std::uint8_t>&& records,
                                                     std::string& error) {
    std::vector<std::uint8_t> vxl = std::move(records);
    if (!rebuild_full_map_vxl_in_place(vxl, error)) return std::nullopt;
    auto loaded = world::VxlMap::load(vxl);
    if (!loaded.map) {
        error = "MapSync reconstructed invalid VXL: " + loaded.error;
        return std::nullopt;
    }
    return std::move(*loaded.map);
}

std::optional<world::VxlMap> protocol168_apply_map_records(std::span<const std::uint8_t> base,
                                                           std::span<const std::uint8_t> records,
                                                           std::string& error) {
    const auto vxl = overlay_map_records_vxl(base, records, error);
    if (!vxl) return std::nullopt;
    auto loaded = world::VxlMap::load(*vxl);
    if (!loaded.map) {
        error = "MapSync overlay produced an invalid VXL: " + loaded.error;
        return std::nullopt;
    }
    return std::move(*loaded.map);
}

// Returns the raw VXL bytes, or nullopt without a reason for a bad name, a missing file, a size
// out of range or content that is not a full map.
std::optional<std::vector<std::uint8_t>> read_local_stock_map(const std::filesystem::path& folder,
                                                              std::string_view map_name) {
    // An empty folder is refused because the path would then resolve against the working
    // directory.
    if (map_name.empty() || map_name.size() > limits::max_stock_map_name_bytes ||
        folder.native().empty())
        return std::nullopt;
    std::string_view stem = map_name;
    // The suffix is optional and removed once: "abc" and "abc.vxl" open the same file, while a
    // bare ".vxl" stays whole and fails the stem check on its dot.
    if (stem.size() > 4 && stem.substr(stem.size() - 4) == ".vxl") stem.remove_suffix(4);
    // Only plain letters, digits, '_' and '-': the name comes from the server
    // and must never leave the folder.
    if (!valid_stock_map_stem(stem)) return std::nullopt;
    std::ifstream in(folder / (std::string(stem) + ".vxl"), std::ios::binary | std::ios::ate);
    if (!in) return std::nullopt;
    // The file was opened at its end, so the position is its size; a failed tellg gives -1 and is
    // caught by the lower bound.
    const std::streamoff size = in.tellg();
    if (size < 1 || static_cast<std::uint64_t>(size) > limits::max_local_stock_map_bytes)
        return std::nullopt;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) return std::nullopt;
    // The walk must use up the file exactly, and at least one span byte must reach the minimum
    // depth, otherwise the file is not accepted as a stock map.
    const auto columns = split_full_vxl(bytes);
    if (!columns || columns->deepest_span_byte < limits::min_stock_map_deepest_span_byte)
        return std::nullopt;
    return bytes;
}

// zlib takes a 32-bit length, so longer input goes in pieces; carrying `crc` from call to call
// gives the same value as one pass. Empty input gives 0.
std::uint32_t protocol168_map_crc32(std::span<const std::uint8_t> bytes) {
    uLong crc = crc32(0L, Z_NULL, 0);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const std::size_t piece = std::min<std::size_t>(bytes.size() - done, 0xFFFFFFFFu);
        crc = crc32(crc, bytes.data() + done, static_cast<uInt>(piece));
        done += piece;
    }
    return static_cast<std::uint32_t>(crc);
}

}  // namespace quarrion::network
