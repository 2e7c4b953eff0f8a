#pragma once
// The state a client-started server reports in "host-status.json" of its
// session folder.
#include <cstdint>
#include <filesystem>
#include <string_view>

namespace quarrion::platform {

enum class LocalServerStatus : std::uint8_t {
    unknown = 0,  // no file, a broken one, or one of another start
    starting = 1,
    ready = 2,
    stopping = 3,
    stopped = 4,
    failed = 5,
};

// The state in the session folder's status file when the file (1 to 4096
// bytes of strict JSON) names schema 1, this session folder, port and mode;
// unknown for anything else. Never throws.
LocalServerStatus read_local_server_status(const std::filesystem::path& session_directory,
                                           std::uint16_t port, std::string_view mode);

}  // namespace quarrion::platform
