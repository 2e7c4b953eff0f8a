#pragma once
// The host side of the public relay: registers the allocation with the
// relay, keeps it alive and carries datagrams both ways between the relay
// and the local server, each remote peer through a loopback UDP socket of
// its own so that the server sees every peer as a separate address.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace quarrion::platform {

struct RelayHostTunnelConfig {
    std::string allocation_id;  // a canonical UUID
    std::string host;           // the relay, resolvable to IPv4
    std::uint16_t port = 0;
    std::string host_key;          // 43 characters of URL-safe base64; never logged
    std::uint16_t local_port = 0;  // the local server's, on 127.0.0.1
    std::uint16_t max_clients = 24;
    std::int64_t keepalive_seconds = 10;
    std::int64_t client_idle_seconds = 120;
};

// The clock the tunnel's timers run on (the steady clock unless a test sets
// another before start).
using RelayClock = std::function<std::chrono::steady_clock::time_point()>;

// One worker thread while started. start, stop and the destructor come from
// one thread at a time; running, ready and last_error from any.
class RelayHostTunnel {
public:
    RelayHostTunnel();
    ~RelayHostTunnel();
    RelayHostTunnel(RelayHostTunnel&& other) noexcept;
    RelayHostTunnel& operator=(RelayHostTunnel&& other) noexcept;
    RelayHostTunnel(const RelayHostTunnel&) = delete;
    RelayHostTunnel& operator=(const RelayHostTunnel&) = delete;

    // True once the relay acknowledged within 4 s; the worker then keeps
    // running. False with one sentence in `error`, the tunnel stopped.
    bool start(RelayHostTunnelConfig config, std::string& error);
    // Sends close, stops the worker and closes every socket. Never fails.
    void stop();
    bool running() const;
    bool ready() const;
    // The first failure since the last start, or empty.
    std::string last_error() const;

    // For tests: the clock the keepalives and the silence limit are timed by.
    void set_clock(RelayClock clock);

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

}  // namespace quarrion::platform
