#pragma once
#include <string_view>

namespace quarrion::core {

// The client's log on standard error. Every line begins with the same
// prefix, the UTC time with milliseconds and a Z; a message that holds line
// breaks is written as several lines, each with the prefix. Callable from any
// thread; the lines of one call are written together and never interleave
// with another call's.

// Lines of the form "<time> [<category>] <message>".
void diagnostic(std::string_view category, std::string_view message);

// Lines of the form "<time> <text>", for the lines whose own text is fixed
// without a category ("Inventory UI: ...", "Taking screenshot: ...").
void diagnostic_line(std::string_view text);

}  // namespace quarrion::core
