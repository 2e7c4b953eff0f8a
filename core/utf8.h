#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quarrion::core {

// The longest prefix of text that holds at most max_code_points code points
// and consists of well-formed UTF-8: it never splits a character and ends
// before the first malformed, overlong, surrogate or out-of-range sequence.
std::string utf8_code_point_prefix(std::string_view text, std::uint64_t max_code_points);

// The byte length of that prefix, without copying it.
std::size_t utf8_code_point_prefix_length(std::string_view text, std::uint64_t max_code_points);

}  // namespace quarrion::core
