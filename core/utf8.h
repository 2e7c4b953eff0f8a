#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace quarrion::core {

// The longest prefix of text that holds at most max_code_points code points
// and consists of well-formed UTF-8: it never splits a character and ends
// before the first malformed, overlong, surrogate or out-of-range sequence.
std::string utf8_code_point_prefix(std::string_view text, std::uint64_t max_code_points);

}  // namespace quarrion::core
