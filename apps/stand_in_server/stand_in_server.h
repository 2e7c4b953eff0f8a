#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "apps/stand_in_server/hello.h"
#include "apps/stand_in_server/stand_in_config.h"

namespace quarrion::stand_in {

// The stand-in dedicated server: one match (or one map-editor session) on
// protocol 168 over ENet, with bots, on one thread. `run` is the program's
// loop; `service` and `tick` are its two halves, which the benchmark drives.
class StandInServer {
public:
    explicit StandInServer(StandInConfig config);
    ~StandInServer();
    StandInServer(const StandInServer&) = delete;
    StandInServer& operator=(const StandInServer&) = delete;

    // Loads the map and listens on the port; false with a sentence in `error`.
    bool start(std::string& error);
    // Until "shutdown" on the control channel, its end, or `request_stop`;
    // writes the status file on the way and returns the exit status.
    int run();
    // Safe from any thread: `run` returns after its current step, and a
    // caller driving `service` and `tick` itself reads `stop_requested`.
    void request_stop();
    bool stop_requested() const;

    // Handles what the network brought for up to `wait_ms`.
    void service(std::uint32_t wait_ms);
    // One simulation step: movement, bots, respawns, the clock, and the
    // world update when one is due.
    void tick();
    // Tells every peer goodbye and lets ENet send it.
    void shutdown();

    std::uint16_t port() const;
    std::size_t bots() const;
    // For the tests and the benchmark that run the server in their process:
    // the humans in the match, and the bytes the server holds for its map
    // (the file as loaded, the map as the match changed it and its
    // compressed snapshot).
    std::size_t connected_players() const;
    std::size_t map_memory_bytes() const;

    struct State;  // defined in server_state.h, for the server's own sources

private:
    std::unique_ptr<State> state;
};

}  // namespace quarrion::stand_in
