#pragma once
#include <string_view>

namespace quarrion::client {

// Exit statuses of the client.
inline constexpr int exit_ok = 0;
inline constexpr int exit_failure = 1;
inline constexpr int exit_usage = 2;

// One line on standard error: "QuarrionClient: " + message + newline, written
// in one call and flushed, so lines of the client never interleave.
void write_error_line(std::string_view message);

}  // namespace quarrion::client
