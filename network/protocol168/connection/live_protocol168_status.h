#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "network/protocol168/connection/session_progress.h"
#include "network/protocol168/packets/initial_info.h"

namespace quarrion::network {

enum class LiveProtocol168State : std::uint8_t {
    idle,
    connecting,
    handshaking,
    live,
    disconnected,
    failed,
    stopped
};

// Snapshot of a connection, copied out under its lock.
struct LiveProtocol168Status {
    LiveProtocol168State state = LiveProtocol168State::idle;
    std::uint64_t packets_received = 0;
    std::uint64_t packets_sent = 0;
    std::uint64_t inbound_queued = 0;
    std::uint64_t outbound_queued = 0;
    std::uint64_t map_generation = 0;
    std::string error;
    std::optional<std::uint32_t> disconnect_reason;
    std::string failure_key;  // the connection sets only "ERROR_TIMEOUT"
    Protocol168LoadingProgress loading;
    std::shared_ptr<const Protocol168InitialInfo> initial_info;
    Protocol168PasswordPrompt password_prompt;
};

enum class Protocol168PasswordFailure : std::uint8_t { none = 0, refused = 1, timed_out = 2 };

// Tells a refused or timed-out server password apart from other endings.
Protocol168PasswordFailure protocol168_password_failure(const LiveProtocol168Status& status);

}  // namespace quarrion::network
