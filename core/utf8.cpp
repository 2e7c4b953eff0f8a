/*
 * Measures the prefix in one forward walk, a whole sequence at a time, and copies only in the
 * function that returns a string. The position moves on only after a sequence has passed each
 * check, so whatever stops the walk leaves it on a character boundary.
 */
#include "core/utf8.h"

#include <cstddef>

namespace quarrion::core {
namespace {

struct SequenceShape {
    std::size_t length = 0;  // 0: not a lead byte
    std::uint32_t payload = 0;
    std::uint32_t smallest = 0;  // below this the encoding is overlong
};

SequenceShape shape_of(unsigned char lead) {
    // C0 and C1 could only begin overlong ASCII, and F5 upward would pass 10FFFF; like stray
    // continuation bytes they get length 0.
    if (lead <= 0x7F) return {1, lead, 0};
    if (lead >= 0xC2 && lead <= 0xDF) return {2, lead & 0x1Fu, 0x80};
    if (lead >= 0xE0 && lead <= 0xEF) return {3, lead & 0x0Fu, 0x800};
    if (lead >= 0xF0 && lead <= 0xF4) return {4, lead & 0x07u, 0x10000};
    return {};
}

bool is_continuation(unsigned char byte) {
    return (byte & 0xC0u) == 0x80u;
}

}  // namespace

std::size_t utf8_code_point_prefix_length(std::string_view text, std::uint64_t max_code_points) {
    std::size_t position = 0;
    std::uint64_t accepted = 0;
    while (position < text.size() && accepted < max_code_points) {
        const SequenceShape shape = shape_of(static_cast<unsigned char>(text[position]));
        if (shape.length == 0) break;
        // Subtracting cannot wrap, because the loop holds position below the size.
        if (text.size() - position < shape.length) break;
        std::uint32_t value = shape.payload;
        bool well_formed = true;
        for (std::size_t i = 1; i < shape.length; ++i) {
            const auto byte = static_cast<unsigned char>(text[position + i]);
            if (!is_continuation(byte)) {
                well_formed = false;
                break;
            }
            value = (value << 6) | (byte & 0x3Fu);
        }
        if (!well_formed) break;
        // E0 80 80 decodes to 0, below 0x800, and is refused as overlong.
        if (value < shape.smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
            break;
        position += shape.length;
        ++accepted;
    }
    return position;
}

std::string utf8_code_point_prefix(std::string_view text, std::uint64_t max_code_points) {
    return std::string(text.substr(0, utf8_code_point_prefix_length(text, max_code_points)));
}

}  // namespace quarrion::core
