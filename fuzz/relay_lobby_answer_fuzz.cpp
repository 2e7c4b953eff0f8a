// Feeds bytes as the service's answer on a relay-lobby request (the first two
// bytes give the HTTP status) to the client's reader: a lobby comes with every
// credential in its form, or none comes and the reader says why.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/service_answer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quarrion::network;
    const std::optional<HttpResult> framed = quarrion::fuzzing::service_answer(data, size);
    if (!framed) return 0;
    const HttpResult& result = *framed;
    const EmberlineRelayLobbyResult answer = read_relay_lobby_answer(result, "qrlobby01_");
    if (answer.http_status != result.status) std::abort();
    if (!answer.lobby) {
        if (answer.error.empty() || answer.message.empty()) std::abort();
        return 0;
    }
    const EmberlineRelayLobby& lobby = *answer.lobby;
    if (!result.ok() || !answer.error.empty() || lobby.lobby_id.empty() ||
        lobby.server_id.empty() || !lobby.server_token.starts_with("qrlobby01_") ||
        lobby.master_url.empty() || lobby.allocation_id.size() != 36 || lobby.host.empty() ||
        lobby.port == 0 || lobby.host_key.size() != 43 || lobby.keepalive_seconds < 1 ||
        lobby.keepalive_seconds > 300)
        std::abort();
    return 0;
}
