#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// Path and text helpers shared by the retail-asset code only; nothing outside
// assets/ includes this header.
namespace quarrion::assets::detail {

// The path's characters exactly as stored; every asset message names paths
// with it.
std::string path_text(const std::filesystem::path& path);

// Each byte through the C library's tolower: A-Z become a-z, other bytes stay.
std::string lowercase_ascii(std::string text);

// The comparison key of a path: lexically normal, lower-cased, '\' turned to
// '/', trailing '/' removed while the key is longer than one character. No
// file-system access.
std::string path_key(const std::filesystem::path& path);

// True when every component of root equals the component of candidate at the
// same position and candidate has more. Purely lexical: pass canonical paths.
bool path_below(const std::filesystem::path& root, const std::filesystem::path& candidate);

// True only for a non-empty path whose status (links followed) is a
// directory; any error gives false. Never throws.
bool is_directory_quietly(const std::filesystem::path& path);

// 64 lower-case hexadecimal digits, high half of each byte first.
std::string hash_to_hex(const std::array<std::uint8_t, 32>& digest);

// The value of an environment variable, or nothing when it is unset or empty.
// The value is used unchanged (a relative value stays relative).
std::optional<std::filesystem::path> environment_path(const char* name);

}  // namespace quarrion::assets::detail
