#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

// The build may set these through the CMake cache variables of the same names.
#ifndef QUARRION_WEB_ORIGIN
#define QUARRION_WEB_ORIGIN "https://quarrion.invalid"
#endif
#ifndef QUARRION_DEFAULT_REPOSITORY
#define QUARRION_DEFAULT_REPOSITORY "quarrion-project/QuarrionClient"
#endif

// Settings of the build and limits of the update engine, kept together so a
// reader finds every address and bound the engine applies in one place.
namespace quarrion::updater::update_engine_settings {

// The project's web site; update manifests are served below "/updates/".
inline constexpr std::string_view web_origin = QUARRION_WEB_ORIGIN;
// GitHub's REST API; only the release query address is formed from it.
inline constexpr std::string_view github_api_origin = "https://api.github.com";
inline constexpr std::string_view default_repository = QUARRION_DEFAULT_REPOSITORY;
inline constexpr std::string_view default_channel = "stable";

inline constexpr std::uint32_t default_check_timeout_ms = 6000;
inline constexpr std::uint32_t min_check_timeout_ms = 1000;
inline constexpr std::uint32_t max_check_timeout_ms = 60000;
inline constexpr std::uint64_t default_large_update_bytes = 200ull * 1024 * 1024;
inline constexpr std::uint32_t default_max_deferrals = 3;
inline constexpr std::uint32_t max_max_deferrals = 100;

inline constexpr std::size_t max_channel_length = 32;
inline constexpr std::size_t max_component_name_length = 32;
inline constexpr int manifest_schema = 2;
inline constexpr std::string_view product_name = "Quarrion";

// Files are hashed through one buffer of this size.
inline constexpr std::size_t hash_read_buffer_bytes = 64 * 1024;

// ZIP reader: the end record plus the longest comment, and the largest member
// decoded into memory (exactly this much is allowed).
inline constexpr std::uint64_t zip_tail_bytes = 22 + 65535;
inline constexpr std::uint64_t zip_max_member_bytes = 2147483648ull;

// Package root search: folders this deep are tested but never listed.
inline constexpr int package_root_max_depth = 3;

}  // namespace quarrion::updater::update_engine_settings
