#pragma once
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace quarrion::network {

class EmberlineIdentityService;

struct EmberlineSocialFriend {
    std::string id;
    std::string name;
    std::string relationship;    // "accepted" for a friend
    std::string current_server;  // the identifier of the server the friend plays on, or empty
};

// What the client last heard from the social service.
struct EmberlineSocialSnapshot {
    std::vector<EmberlineSocialFriend> friends;
    bool active_lobby = false;
    std::string lobby_status;     // "forming", "ready", "in_game", ...
    std::string lobby_server_id;  // the lobby's match server, or empty
};

struct EmberlineSocialStatus {
    bool online = false;
    bool degraded = false;
    bool shut_down = false;
};

// The social client (friends, presence, lobbies). Its lanes arrive with the
// online service clients; this keeps its lifecycle, and until then it is
// never online and knows no friends.
class EmberlineSocialClient {
public:
    explicit EmberlineSocialClient(std::shared_ptr<EmberlineIdentityService> identity)
        : identity(std::move(identity)) {}

    bool shut_down() const { return stopped; }
    // Ends the client's work within the budget; idempotent.
    void shutdown(std::chrono::milliseconds budget) {
        (void)budget;
        stopped = true;
    }
    EmberlineSocialSnapshot snapshot() const { return {}; }
    EmberlineSocialStatus status(std::chrono::steady_clock::time_point now) const {
        (void)now;
        return {false, false, stopped};
    }

private:
    std::shared_ptr<EmberlineIdentityService> identity;
    bool stopped = false;
};

}  // namespace quarrion::network
