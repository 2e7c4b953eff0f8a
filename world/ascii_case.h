#pragma once
// ASCII case folding for file and asset names, shared by the world library's
// sources. Bytes outside A-Z are kept as they are, whatever the locale.
#include <string>
#include <string_view>

namespace quarrion::world {

inline char ascii_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

inline std::string ascii_lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = ascii_lower(c);
    return out;
}

}  // namespace quarrion::world
