// Checks that the UTF-8 prefix is always a prefix of its input, holds at most
// the asked number of code points and comes back unchanged when cut again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/utf8.h"

namespace {

std::uint64_t count_code_points(std::string_view text) {
    std::uint64_t count = 0;
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0u) != 0x80u) ++count;
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint64_t limit = data[0];
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string prefix = quarrion::core::utf8_code_point_prefix(text, limit);
    if (prefix.size() > text.size() || text.compare(0, prefix.size(), prefix) != 0) std::abort();
    if (count_code_points(prefix) > limit) std::abort();
    if (quarrion::core::utf8_code_point_prefix(prefix, limit) != prefix) std::abort();
    return 0;
}
