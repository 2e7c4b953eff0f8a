#pragma once
#include <string_view>

// What the client says about its build in its version line.
namespace quarrion::client::build_info {

inline constexpr std::string_view program_name = "QuarrionClient";
inline constexpr std::string_view version = "0.2.1-beta.4";
inline constexpr std::string_view profile = "release";

}  // namespace quarrion::client::build_info
