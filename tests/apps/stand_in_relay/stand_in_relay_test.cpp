#include "apps/stand_in_relay/stand_in_relay.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quarrion {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A UDP socket on 127.0.0.1 that talks to the relay's port.
class Socket {
public:
    explicit Socket(std::uint16_t relay_port) {
        descriptor = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        relay.sin_family = AF_INET;
        relay.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        relay.sin_port = htons(relay_port);
    }
    ~Socket() {
        if (descriptor >= 0) ::close(descriptor);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    bool send(const Bytes& bytes) const {
        return ::sendto(descriptor, bytes.data(), bytes.size(), 0,
                        reinterpret_cast<const sockaddr*>(&relay),
                        sizeof relay) == static_cast<ssize_t>(bytes.size());
    }
    // The next datagram, waiting at most `limit_ms` (0: only one already here).
    std::optional<Bytes> receive(int limit_ms = 5000) const {
        pollfd watched{descriptor, POLLIN, 0};
        if (::poll(&watched, 1, limit_ms) != 1) return std::nullopt;
        Bytes bytes(65'536);
        const ssize_t got = ::recv(descriptor, bytes.data(), bytes.size(), 0);
        if (got < 0) return std::nullopt;
        bytes.resize(static_cast<std::size_t>(got));
        return bytes;
    }

private:
    int descriptor = -1;
    sockaddr_in relay{};
};

constexpr std::uint8_t open_type = 1;
constexpr std::uint8_t ack_type = 2;
constexpr std::uint8_t from_peer_type = 4;
constexpr std::uint8_t keepalive_type = 5;

// A relay datagram's type and payload (the payload sits between the 36-byte
// header and the 32-byte tag).
std::pair<std::uint8_t, std::string> read(const Bytes& datagram) {
    if (datagram.size() < 68) return {0, {}};
    return {datagram[5], std::string(datagram.begin() + 36, datagram.end() - 32)};
}

// The host's datagrams are refused when their sequence is not above the last
// accepted one: a replay, from any socket, neither takes the peers' traffic
// nor gets an answer, and the host keeps its address.
TEST(StandInRelay, AReplayedHostDatagramMovesNothing) {
    stand_in::StandInRelay relay({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, {7},
                                 true);
    ASSERT_NE(relay.port(), 0);
    Socket host(relay.port());
    Socket peer(relay.port());
    Socket thief(relay.port());
    ASSERT_TRUE(host.send(relay.encode(open_type, 1, 0, {})));
    const std::optional<Bytes> opened = host.receive();
    ASSERT_TRUE(opened);
    EXPECT_EQ(read(*opened).first, ack_type);
    const Bytes keepalive = relay.encode(keepalive_type, 2, 0, {});
    ASSERT_TRUE(host.send(keepalive));
    ASSERT_TRUE(host.receive());

    struct Case {
        const char* name;
        const Socket& sender;
        Bytes datagram;
        bool answered;  // acknowledged to the host
    };
    const Case cases[] = {
        {"the host's keepalive from another socket", thief, keepalive, false},
        {"the host's keepalive again", host, keepalive, false},
        {"an older sequence from another socket", thief, relay.encode(open_type, 1, 0, {}), false},
        {"a fresh keepalive", host, relay.encode(keepalive_type, 3, 0, {}), true},
        {"that one from another socket", thief, relay.encode(keepalive_type, 3, 0, {}), false},
    };
    int round = 0;
    for (const Case& c : cases) {
        ASSERT_TRUE(c.sender.send(c.datagram)) << c.name;
        // The relay serves its port in order: by the time the peer's
        // datagram reaches the host, the one before it was dealt with.
        const std::string ping = "ping " + std::to_string(++round);
        ASSERT_TRUE(peer.send(Bytes(ping.begin(), ping.end())));
        std::optional<Bytes> heard = host.receive();
        ASSERT_TRUE(heard) << c.name << ": the host lost the peers";
        if (c.answered) {
            EXPECT_EQ(read(*heard).first, ack_type) << c.name;
            heard = host.receive();
            ASSERT_TRUE(heard) << c.name;
        }
        EXPECT_EQ(read(*heard), std::make_pair(from_peer_type, ping)) << c.name;
        EXPECT_FALSE(thief.receive(0)) << c.name << ": the relay answered the replay";
    }
}

}  // namespace
}  // namespace quarrion
