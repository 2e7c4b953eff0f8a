#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quarrion::updater {

// Decodes one raw DEFLATE stream (no zlib or gzip wrapper) held whole in
// memory. output is emptied, reserved at expected_size and, on success, holds
// exactly expected_size bytes; the stream may neither produce more nor end
// with fewer. Bytes after the final block are ignored. On failure error holds
// one message and output is not to be used; on success error is untouched.
bool inflate_raw(std::span<const std::uint8_t> input, std::vector<std::uint8_t>& output,
                 std::uint64_t expected_size, std::string& error);

}  // namespace quarrion::updater
