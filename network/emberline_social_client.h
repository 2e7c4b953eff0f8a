#pragma once
#include <chrono>
#include <memory>

namespace quarrion::network {

class EmberlineIdentityService;

// The social client (friends, presence, lobbies). Its lanes arrive with the
// online service clients; this keeps its lifecycle.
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

private:
    std::shared_ptr<EmberlineIdentityService> identity;
    bool stopped = false;
};

}  // namespace quarrion::network
