#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quarrion::core {

// The deepest nesting of arrays and objects a JSON text read from a file or
// a network answer may have. The JSON library parses without a limit but
// copies, compares, writes and frees a value by recursion, so a deep enough
// document would exhaust the stack wherever it goes next. No document the
// client reads or writes comes near this depth.
inline constexpr std::size_t max_json_nesting = 128;

// A structural pre-scan of a JSON text, run before it is parsed. Outside a
// string a double quote enters one, '[' and '{' raise the depth and ']' and
// '}' lower it; inside, a backslash makes the next byte literal and a double
// quote that is not so escaped ends it. Brackets need not match in kind,
// which the parser checks next.
struct JsonNestingScan {
    std::optional<std::size_t> too_deep_at;  // first bracket past the depth; the scan ends there
    std::optional<std::size_t> stray_closer_at;  // first ']' or '}' met at depth 0
};
JsonNestingScan scan_json_nesting(std::string_view text, std::size_t max_depth);

// Empty when no array or object opens deeper than max_depth levels, else the
// fault in words ("parse error at byte 128: nesting deeper than 128
// levels"), which the reader puts where its parser's own description of a
// fault goes.
std::optional<std::string> json_nesting_fault(std::string_view text,
                                              std::size_t max_depth = max_json_nesting);

}  // namespace quarrion::core
