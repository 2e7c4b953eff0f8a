#pragma once
#include <cstdint>

namespace quarrion::network {

// The handshake's progress records, returned by value by the session and
// copied into the connection's status for the loading screen and the
// password prompt.

// One-byte fields, each 0 or 1 except the two percentages (0 to 100).
struct Protocol168LoadingProgress {
    std::uint8_t validation_sent = 0;
    std::uint8_t server_crc_received = 0;
    std::uint8_t map_data_started = 0;
    std::uint8_t map_data_percent = 0;
    std::uint8_t map_sync_started = 0;
    std::uint8_t map_sync_percent = 0;
    std::uint8_t map_ready = 0;
    std::uint8_t map_from_local_base = 0;
};

struct Protocol168PasswordPrompt {
    bool needed = false;     // the server asked and no password may be sent on its own
    bool retry = false;      // more than one PasswordNeeded: the last one was refused
    std::uint8_t count = 0;  // PasswordNeeded packets seen, saturating at 255
};

}  // namespace quarrion::network
