#pragma once
// The checks before the client starts its own server: where the server
// bundle is, which UDP port the server gets, and whether a custom map's
// files can be hosted.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarrion::platform {

// The bundle folder under `root`: root itself, root/"server", or the newest
// development build in root ("dist/Quarrion", or a folder inside one whose
// name starts with "release-dist" or "local-release"). A bundle holds the
// regular file "Quarrion" and the folders "_internal" and "maps".
std::optional<std::filesystem::path> find_local_server_bundle(const std::filesystem::path& root);

// The address on which allocate_local_server_port test-binds: every
// interface (the client's setting) or only the loopback address (for an
// embedding program). Process-wide; set it before any allocation.
enum class LocalServerPortProbe : std::uint8_t {
    any_interface = 0,
    loopback = 1,
};
void set_local_server_port_probe(LocalServerPortProbe probe);

// A UDP port the server can listen on: the first of `preferred`,
// preferred + 1, ... 65535, 1, ... preferred - 1 that a test bind accepts.
// 0 with a phrase in `error` (cleared first) when none does. The port is
// tested, not held: another program may take it before the server binds.
std::uint16_t allocate_local_server_port(std::uint16_t preferred, std::string& error);

// Empty when `files` are exactly one .vxl, one .txt and one .ugc (and at
// most one .png) named after `stem`, each a regular file and not a link;
// otherwise a phrase saying what is wrong.
std::string validate_custom_map_files(std::string_view stem,
                                      const std::vector<std::filesystem::path>& files);

}  // namespace quarrion::platform
