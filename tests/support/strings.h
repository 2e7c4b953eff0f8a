#pragma once
// String building for fixtures. An optimised GCC 12 reports overflows that
// cannot happen inside libstdc++ for `"literal" + std::string`, so fixtures
// build their names by appending instead.
#include <string>
#include <string_view>

namespace quarrion::testing {

// The prefix followed by the number in decimal: numbered("p", 7) is "p7".
inline std::string numbered(std::string_view prefix, long long number) {
    std::string out(prefix);
    out += std::to_string(number);
    return out;
}

// The text followed by the tail.
inline std::string joined(std::string text, std::string_view tail) {
    text += tail;
    return text;
}

}  // namespace quarrion::testing
