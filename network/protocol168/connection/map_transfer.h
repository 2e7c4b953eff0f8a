#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quarrion::world {
class VxlMap;
}

namespace quarrion::network {

// Byte range of every one of the 262,144 columns of a whole VXL, in file
// order, and the largest S, E or A byte met in any span header.
struct VxlColumns {
    struct Range {
        std::size_t start = 0;
        std::size_t end = 0;
    };
    std::vector<Range> columns;
    std::uint8_t deepest_span_byte = 0;
};

// End offset of the column that starts at `start`, or none when it is
// truncated; raises `deepest_span_byte` to every S, E and A seen.
std::optional<std::size_t> vxl_column_end(std::span<const std::uint8_t> bytes, std::size_t start,
                                          std::uint8_t& deepest_span_byte);

// None unless the bytes hold exactly 262,144 complete columns and nothing
// after the last.
std::optional<VxlColumns> split_full_vxl(std::span<const std::uint8_t> bytes);

// Inflates a zlib stream (with its header) of at most 64 MiB of output.
std::optional<std::vector<std::uint8_t>> inflate_map(std::span<const std::uint8_t> bytes,
                                                     std::string& error);

// The VXL bytes of a full ordered MapSync snapshot (every column in order,
// each behind its x and y).
std::optional<std::vector<std::uint8_t>> rebuild_full_map_vxl(std::span<const std::uint8_t> records,
                                                              std::string& error);

// The same, rebuilt inside the records' own buffer (the VXL is the records
// without their 8-byte headers, so it never overtakes what is left to read).
// On failure the buffer's content is unspecified.
bool rebuild_full_map_vxl_in_place(std::vector<std::uint8_t>& records, std::string& error);

// The VXL bytes of the local base with the records' columns laid over it.
// Every record is read and checked before the base is looked at, so that bad
// records cost no walk of a whole map.
std::optional<std::vector<std::uint8_t>> overlay_map_records_vxl(
    std::span<const std::uint8_t> base, std::span<const std::uint8_t> records, std::string& error);

// The two map forms, loaded into a map.
std::optional<world::VxlMap> decode_full_map_records(std::span<const std::uint8_t> records,
                                                     std::string& error);
// The full snapshot form on a buffer the caller gives up: no second copy.
std::optional<world::VxlMap> decode_full_map_records(std::vector<std::uint8_t>&& records,
                                                     std::string& error);
std::optional<world::VxlMap> protocol168_apply_map_records(std::span<const std::uint8_t> base,
                                                           std::span<const std::uint8_t> records,
                                                           std::string& error);

// The stock map `map_name` (with or without ".vxl") from `folder`, when the
// name is safe and the file is a whole 512 x 512 VXL; any problem gives none.
std::optional<std::vector<std::uint8_t>> read_local_stock_map(const std::filesystem::path& folder,
                                                              std::string_view map_name);

// zlib's CRC-32, fed in pieces that fit its length type.
std::uint32_t protocol168_map_crc32(std::span<const std::uint8_t> bytes);

}  // namespace quarrion::network
