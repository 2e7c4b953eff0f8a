#pragma once
// A public relay on 127.0.0.1 for one allocation, written from the relay
// datagram layout (its own writer and reader, not the client's): it checks
// every datagram's tag, acknowledges open and keepalive (unless told to stay
// silent), and either records what it receives and sends the host whatever
// a test asks (a peer's datagram, a replay, a reflection), or, forwarding,
// carries game datagrams between the host and the peers that send to its
// port, each peer under a number of its own.
#include <netinet/in.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "apps/stand_in_relay/loopback_udp.h"

namespace quarrion::stand_in {

struct RelayReceived {
    std::uint8_t type = 0;
    std::uint64_t sequence = 0;
    std::uint32_t peer_id = 0;
    std::vector<std::uint8_t> payload;
    std::vector<std::uint8_t> bytes;  // the whole datagram
    bool tag_ok = false;
};

class StandInRelay {
public:
    using Allocation = std::array<std::uint8_t, 16>;
    using Key = std::array<std::uint8_t, 32>;

    // Records what it receives; with `forwarding` it carries peers instead
    // and keeps no record.
    StandInRelay(const Allocation& allocation, const Key& key, bool forwarding = false);
    ~StandInRelay();
    StandInRelay(const StandInRelay&) = delete;
    StandInRelay& operator=(const StandInRelay&) = delete;

    std::uint16_t port() const { return bound_port; }  // 0 when the bind failed

    // The hosting tests' scripting of the relay, from here to last_sent.
    // Whether open and keepalive get an ack (they do at first).
    void set_acknowledging(bool acknowledging);

    // A datagram of the relay's own numbering for the host: from_peer with a
    // payload, an ack, anything.
    void send_to_host(std::uint8_t type, std::uint32_t peer_id,
                      const std::vector<std::uint8_t>& payload);
    // Sends these bytes to the host as they stand (a replay or a reflection).
    void send_raw(const std::vector<std::uint8_t>& bytes);
    // Encodes a datagram with this relay's key.
    std::vector<std::uint8_t> encode(std::uint8_t type, std::uint64_t sequence,
                                     std::uint32_t peer_id,
                                     const std::vector<std::uint8_t>& payload) const;
    std::vector<std::uint8_t> last_sent() const;  // the last datagram sent to the host

    std::vector<RelayReceived> received() const;
    // Waits until `done` holds for what was received, at most `limit`.
    bool wait_for(const std::function<bool(const std::vector<RelayReceived>&)>& done,
                  std::chrono::milliseconds limit = std::chrono::seconds(60)) const;

private:
    void serve();
    void send_locked(const std::vector<std::uint8_t>& bytes);
    void forward_locked(const RelayReceived& record, const sockaddr_in& from,
                        const std::uint8_t* bytes, std::size_t size);

    Allocation allocation;
    Key key;
    bool forwarding = false;
    int socket_descriptor = -1;
    int wake[2] = {-1, -1};
    std::uint16_t bound_port = 0;
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::vector<RelayReceived> log;
    sockaddr_in host{};
    bool host_known = false;
    bool acknowledging = true;
    std::uint64_t sequence = 0;
    std::optional<std::uint64_t> host_sequence;  // forwarding: the last accepted from the host
    std::vector<std::uint8_t> last;
    // Forwarding: the peers by their address (IPv4 address and port in one
    // number) and by their number.
    std::map<std::uint64_t, std::uint32_t> peer_ids;
    std::map<std::uint32_t, sockaddr_in> peers;
    std::thread thread;
};

}  // namespace quarrion::stand_in
