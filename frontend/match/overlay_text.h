#pragma once
// Byte limits on outside text, kept at a code-point boundary.
#include <cstddef>
#include <string>
#include <string_view>

namespace quarrion::frontend {

inline bool is_utf8_continuation(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// The text cut to at most limit bytes, moved back while the cut would split
// a sequence (the byte after it is a continuation byte).
inline std::string_view cut_utf8_bytes(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return text;
    std::size_t k = limit;
    while (k > 0 && is_utf8_continuation(text[k]))
        --k;
    return text.substr(0, k);
}

inline void cut_utf8_in_place(std::string& text, std::size_t limit) {
    text.resize(cut_utf8_bytes(text, limit).size());
}

}  // namespace quarrion::frontend
