#pragma once
#include <string_view>

namespace quarrion::core {

// One line on standard error: the UTC time with milliseconds, the category in
// square brackets and the message. Callable from any thread; lines never
// interleave.
void diagnostic(std::string_view category, std::string_view message);

}  // namespace quarrion::core
