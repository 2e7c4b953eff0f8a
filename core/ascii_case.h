#pragma once
// ASCII case folding for file, asset and update names, which compare case
// ignored whatever the locale: 'A' to 'Z' become 'a' to 'z' and every other
// byte, UTF-8 included, stays.
#include <string>
#include <string_view>

namespace quarrion::core {

constexpr char ascii_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

inline std::string ascii_lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = ascii_lower(c);
    return out;
}

}  // namespace quarrion::core
