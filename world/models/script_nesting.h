#pragma once
// How deeply a skin script nests, measured on its text before the script
// compiler sees it. The compiler descends once per nested bracket, block,
// chained statement (`if`, `else`, `while`, `for`, `do`, `switch` without
// braces, an `else if` chain) and chained assignment or `?:`, so a small
// hostile script can take the whole thread stack; and it tries nested type
// arguments (`array<array<...>>`) in a number of ways that doubles with each
// level. The measure counts each of those as one level; it may count more
// than the compiler needs, never less.
#include <cstddef>
#include <string>
#include <string_view>

namespace quarrion::world {

// A sentence naming the first line at which `code` nests deeper than
// `max_depth` levels, or type arguments deeper than `max_type_depth`; empty
// when it stays within both.
std::string script_nesting_error(std::string_view code, std::size_t max_depth,
                                 std::size_t max_type_depth);

}  // namespace quarrion::world
