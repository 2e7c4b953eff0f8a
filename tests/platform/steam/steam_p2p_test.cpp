#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "network/protocol168/connection/live_protocol168_connection.h"
#include "network/protocol168/connection/session.h"
#include "platform/steam/steam_networking.h"
#include "platform/steam/steamworks_flat.h"
#include "tests/network/protocol168/test_server.h"
#include "tests/platform/steam/standin_library.h"

namespace quarrion::platform {
namespace {

using testing::eventually;
using testing::SteamStandIn;

// A UDP socket on 127.0.0.1 for the test's side of a tunnel.
class LoopbackPeer {
public:
    explicit LoopbackPeer(std::uint16_t connect_port = 0)
        : fd(open_loopback_socket(connect_port, port)) {}
    // Not copyable, because the destructor closes the descriptor and a copy would close it a
    // second time.
    LoopbackPeer(const LoopbackPeer&) = delete;
    LoopbackPeer& operator=(const LoopbackPeer&) = delete;
    ~LoopbackPeer() {
        if (fd >= 0) ::close(fd);
    }
    // The result of sending is ignored, so a datagram that could not be sent shows up as a receive
    // that times out.
    void send_to(std::uint16_t to, std::string_view bytes) const {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(to);
        ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&address),
                 sizeof(address));
    }
    // The next datagram within the time limit, waiting on the socket.
    std::optional<std::string> receive(int timeout_ms = 5000, std::uint16_t* from = nullptr) const {
        pollfd p{fd, POLLIN, 0};
        // A timeout gives 0 and a failed poll gives -1; both are reported as no datagram.
        if (::poll(&p, 1, timeout_ms) != 1) return std::nullopt;
        char buffer[4096];
        sockaddr_in source{};
        socklen_t length = sizeof(source);
        const ssize_t got = ::recvfrom(fd, buffer, sizeof(buffer), 0,
                                       reinterpret_cast<sockaddr*>(&source), &length);
        if (got < 0) return std::nullopt;
        if (from) *from = ntohs(source.sin_port);
        // An empty datagram becomes an empty string, which differs from the empty optional of a
        // timeout. Anything beyond 4096 bytes is cut off.
        return std::string(buffer, static_cast<std::size_t>(got));
    }
    // Must stay declared before fd: members are initialised in this order, so the zero is in place
    // before opening the socket stores the real port here. The other way round, the zero would
    // overwrite that port.
    std::uint16_t port = 0;  // set by the socket's opening below
    int fd;
};

// A UDP echo server on loopback with a thread of its own; it also records
// the source port of every datagram.
class EchoServer {
public:
    EchoServer() : thread([this] { run(); }) {}
    // The loop looks at the flag at least every 20 ms when idle, so the join is short. Joining
    // here also makes sure that the thread is done before the socket it reads is closed.
    ~EchoServer() {
        stopping = true;
        thread.join();
    }
    std::uint16_t port() const { return socket.port; }
    // Returns a copy made under the lock, since the server thread may be appending at the same
    // time.
    std::vector<std::uint16_t> sources() const {
        const std::lock_guard guard(mutex);
        return seen;
    }

private:
    void run() {
        while (!stopping) {
            pollfd p{socket.fd, POLLIN, 0};
            // The short limit is what lets the loop notice stopping while no datagrams arrive.
            if (::poll(&p, 1, 20) != 1) continue;
            char buffer[4096];
            sockaddr_in source{};
            socklen_t length = sizeof(source);
            const ssize_t got = ::recvfrom(socket.fd, buffer, sizeof(buffer), 0,
                                           reinterpret_cast<sockaddr*>(&source), &length);
            if (got <= 0) continue;
            {
                // The port is recorded before the echo is sent, so whoever has received an echo
                // can count on finding its datagram in sources() without waiting. The lock is
                // released before sending.
                const std::lock_guard guard(mutex);
                seen.push_back(ntohs(source.sin_port));
            }
            ::sendto(socket.fd, buffer, static_cast<std::size_t>(got), 0,
                     reinterpret_cast<sockaddr*>(&source), length);
        }
    }
    LoopbackPeer socket;
    mutable std::mutex mutex;
    std::vector<std::uint16_t> seen;
    std::atomic<bool> stopping{false};
    // Declared last so that the socket, mutex, list and flag that run() uses exist before the
    // thread starts.
    std::thread thread;
};

class SteamTunnelTest : public ::testing::Test {
protected:
    // A failed assertion here keeps the test body from running, so the tests can rely on a started
    // runtime.
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(runtime.start(standin.config(), error)) << error;
    }
    SteamP2PHostConfig host_config(std::uint16_t server_port, std::string identity = "srv-1") {
        SteamP2PHostConfig c;
        c.local_server_port = server_port;
        c.server_identity = std::move(identity);
        return c;
    }
    SteamP2PClientConfig client_config() {
        SteamP2PClientConfig c;
        // The client is pointed at the runtime's own Steam id, so it reaches the host tunnel
        // opened on the same runtime.
        c.host_steam_id = runtime.steam_id();
        return c;
    }
    // Polls until the hello is in and returns its identity, or nothing after five seconds. An
    // identity also tells the caller that the connection is up and datagrams will pass.
    std::optional<std::string> hello(SteamP2PClient& client) {
        std::optional<std::string> identity;
        eventually([&] { return (identity = client.host_hello()).has_value(); });
        return identity;
    }

    // Built first and destroyed last: its constructor resets the library's state before the
    // runtime starts, and its handle stays open until the runtime is gone.
    SteamStandIn standin;
    SteamNetworkingRuntime runtime;
    std::string error;
};

TEST_F(SteamTunnelTest, HostSaysHelloAndDatagramsTravelBothWays) {
    EchoServer server;
    SteamP2PHost host;
    ASSERT_TRUE(host.start(runtime, host_config(server.port()), error)) << error;
    EXPECT_FALSE(host.start(runtime, host_config(server.port()), error));
    EXPECT_EQ(error, "this host tunnel is already started");

    // A remote joiner owned by the test sees the exact hello bytes.
    const auto joiner = standin.call<std::uint32_t>("standin_connect_joiner", 0);
    ASSERT_NE(joiner, 0u);
    char buffer[64];
    // Stays negative until a message has been received; the assertion below then uses it as the
    // message length.
    std::int32_t size = -1;
    ASSERT_TRUE(eventually([&] {
        return (size = standin.call<std::int32_t>("standin_receive", joiner,
                                                  static_cast<void*>(buffer), 64)) >= 0;
    }));
    const std::vector<std::uint8_t> expected = {0x51, 0x56, 0x50, 0x32, 0x50, 0x2D,
                                                0x48, 0x45, 0x4C, 0x4C, 0x4F, 0x01,
                                                0x73, 0x72, 0x76, 0x2D, 0x31};
    // Compares whole vectors, so a hello with missing or additional bytes fails too.
    EXPECT_EQ(std::vector<std::uint8_t>(buffer, buffer + size), expected);

    SteamP2PClient client;
    ASSERT_TRUE(client.start(runtime, client_config(), error)) << error;
    EXPECT_EQ(hello(client), "srv-1");
    LoopbackPeer game;
    game.send_to(client.local_port(), "ping");
    EXPECT_EQ(game.receive(), "ping");
    // Two, because the joiner made directly through the library counts beside the client tunnel.
    EXPECT_EQ(host.connected_clients(), 2u);

    // Each joiner reaches the server from its own loopback port.
    ASSERT_TRUE(standin.call<bool>("standin_send", joiner, static_cast<const void*>("x"), 1));
    // The echo server answers "ping" before "x" is sent, so the first source belongs to the client
    // tunnel and the last to the joiner. If the host used one socket for all joiners, both ports
    // would be equal.
    ASSERT_TRUE(eventually([&] { return server.sources().size() >= 2; }));
    const std::vector<std::uint16_t> sources = server.sources();
    EXPECT_NE(sources.front(), sources.back());

    host.stop();
    ASSERT_TRUE(eventually([&] { return !client.running(); }));
    EXPECT_EQ(client.last_error(), "host closed");
    // The hello outlives the connection: even with no time to wait it is still returned after the
    // host has closed.
    EXPECT_EQ(client.wait_for_host_hello(std::chrono::seconds(0)), "srv-1");
    // A tunnel that ended by itself still counts as started, so a new start is refused here
    // although running() is already false.
    EXPECT_FALSE(client.start(runtime, client_config(), error));
    EXPECT_EQ(error, "this client tunnel is already started");
    client.stop();
}

// The hello's identity goes into the requests that authorize the player, so
// a client takes it only when it is short and printable; datagrams pass
// either way. The echo comes after the hello on the one connection.
TEST_F(SteamTunnelTest, AHostHelloIsTakenOnlyWithAShortPrintableIdentity) {
    // The limit is 256 bytes inclusive. An empty identity is accepted and must come back as an
    // empty string, not as a missing hello. Line breaks, a zero byte and bytes outside ASCII are
    // each enough for refusal. The string with the zero byte is given its length of 6, because a
    // plain literal would end at "srv".
    const struct {
        std::string identity;
        bool taken;
    } cases[] = {
        {"srv-1", true},
        {"", true},
        {std::string(256, 'a'), true},
        {std::string(257, 'a'), false},
        {"srv\r\nX-Injected: 1", false},
        {std::string("srv\0-1", 6), false},
        {"srv-\xc3\xa9", false},
    };
    for (const auto& c : cases) {
        EchoServer server;
        SteamP2PHost host;
        ASSERT_TRUE(host.start(runtime, host_config(server.port(), c.identity), error)) << error;
        SteamP2PClient client;
        ASSERT_TRUE(client.start(runtime, client_config(), error)) << error;
        // A datagram sent before the relay connection is up is lost, as on
        // the wire (the game's own connect sends again).
        ASSERT_TRUE(eventually([&] { return client.connected(); })) << c.identity.size();
        LoopbackPeer game;
        game.send_to(client.local_port(), "ping");
        EXPECT_EQ(game.receive(), "ping") << c.identity.size() << " bytes";
        if (c.taken)
            EXPECT_EQ(client.host_hello(), c.identity);
        else
            EXPECT_EQ(client.host_hello(), std::nullopt) << c.identity.size() << " bytes";
        client.stop();
        host.stop();
    }
}

TEST_F(SteamTunnelTest, TheJoinerPastTheLimitIsTurnedAway) {
    EchoServer server;
    SteamP2PHost host;
    ASSERT_TRUE(host.start(runtime, host_config(server.port(), ""), error)) << error;
    std::vector<std::uint32_t> joiners;
    // One more than the host accepts, so 24 stay and the last is refused.
    for (int i = 0; i < 25; ++i)
        joiners.push_back(standin.call<std::uint32_t>("standin_connect_joiner", 0));
    // Waits on the last joiner, because its refusal is the event under test.
    ASSERT_TRUE(eventually([&] {
        return standin.call<std::int32_t>("standin_connection_state", joiners.back()) ==
               steamworks::state_closed_by_peer;
    }));
    char debug[128] = {};
    standin.call<void>("standin_connection_end_debug", joiners.back(), static_cast<char*>(debug),
                       128);
    EXPECT_STREQ(debug, "server full");
    EXPECT_EQ(host.connected_clients(), 24u);
    // The first joiner is still connected: a full host refuses the newcomer and does not drop
    // someone to make room.
    EXPECT_EQ(standin.call<std::int32_t>("standin_connection_state", joiners.front()),
              steamworks::state_connected);
}

// A connection can be over before the host has accepted it. The host must still close its handle,
// and must not count it as a client.
TEST_F(SteamTunnelTest, AConnectionThatEndsBeforeItWasAJoinerIsClosed) {
    EchoServer server;
    SteamP2PHost host;
    ASSERT_TRUE(host.start(runtime, host_config(server.port()), error)) << error;
    // Both ways of ending are tried, by the other side and by a local problem, since each reaches
    // the host as a different state.
    for (const std::int32_t end :
         {steamworks::state_closed_by_peer, steamworks::state_problem_detected_locally}) {
        const auto connection =
            standin.call<std::uint32_t>("standin_connect_and_end_joiner", 0, end);
        ASSERT_NE(connection, 0u);
        EXPECT_TRUE(eventually([&] {
            return standin.call<std::int32_t>("standin_connection_state", connection) == -1;
        })) << "state "
            << end << ": the host frees the handle it never accepted";
        char debug[128] = {};
        standin.call<void>("standin_last_close_debug", static_cast<char*>(debug), 128);
        EXPECT_STREQ(debug, "not a joiner") << "state " << end;
        EXPECT_EQ(host.connected_clients(), 0u);
    }
    // Counts connections across the whole library, so a handle left over from either round would
    // be noticed.
    EXPECT_EQ(standin.call<std::int32_t>("standin_open_connections"), 0);
}

TEST_F(SteamTunnelTest, OnlyTheFirstLocalSenderUsesTheClientTunnel) {
    EchoServer server;
    SteamP2PHost host;
    ASSERT_TRUE(host.start(runtime, host_config(server.port()), error)) << error;
    SteamP2PClient client;
    ASSERT_TRUE(client.start(runtime, client_config(), error)) << error;
    // Waiting for the hello makes sure the tunnel carries the very first datagram, which decides
    // who owns it.
    ASSERT_TRUE(hello(client));

    LoopbackPeer game;
    LoopbackPeer intruder;
    game.send_to(client.local_port(), "game");
    ASSERT_EQ(game.receive(), "game");
    // Sent between two of the game's datagrams to the same port, so by the time "after" has been
    // echoed the tunnel has already dealt with this one.
    intruder.send_to(client.local_port(), "inject");
    game.send_to(client.local_port(), "after");
    EXPECT_EQ(game.receive(), "after");
    // Silence is the expected result and the full limit is spent waiting for it, hence 200 ms and
    // not the default five seconds.
    EXPECT_EQ(intruder.receive(200), std::nullopt);
    EXPECT_EQ(server.sources().size(), 2u);  // "inject" never reached the server

    // A new game connection on the kept tunnel takes it over.
    client.expect_new_game_connection();
    // The next sender after the call becomes the owner, even one that was ignored until now.
    intruder.send_to(client.local_port(), "new");
    EXPECT_EQ(intruder.receive(), "new");
}

// A refused start reports its reason through the error argument and leaves the object as it was:
// the host's own last_error stays empty, and the same client can be started further down.
TEST_F(SteamTunnelTest, StartRefusals) {
    SteamP2PHost host;
    EXPECT_FALSE(host.start(runtime, host_config(0), error));
    EXPECT_EQ(error, "the local server port is required");
    EXPECT_EQ(host.connected_clients(), 0u);
    EXPECT_TRUE(host.last_error().empty());
    SteamP2PClient client;
    EXPECT_FALSE(client.start(runtime, SteamP2PClientConfig{}, error));
    EXPECT_EQ(error, "the host's Steam id is required");
    EXPECT_EQ(client.ping_milliseconds(), -1);
    SteamNetworkingRuntime stopped;
    // The client settings are valid here, so the runtime that was never started is the sole reason
    // for the refusal.
    EXPECT_FALSE(client.start(stopped, client_config(), error));
    EXPECT_EQ(error, "the Steam runtime is not ready");

    // Nobody listens at that address: the tunnel opens, then is lost.
    SteamP2PClientConfig nowhere;
    // An address port is enough to start without a Steam id. The start succeeds because the
    // failure to connect becomes known later, through running() and last_error().
    nowhere.ip_port = 39999;
    ASSERT_TRUE(client.start(runtime, nowhere, error)) << error;
    ASSERT_TRUE(eventually([&] { return !client.running(); }));
    EXPECT_EQ(client.last_error(), "no host answers at that address");
}

// Puts a real game connection in place of the plain datagrams, with a scripted server at the far
// end. Both tunnels use address port 27777, so the client needs no Steam id to find the host.
TEST_F(SteamTunnelTest, AGameConnectionHandshakesThroughBothTunnels) {
    testing::Protocol168TestServer server;
    ASSERT_TRUE(server.start(testing::handshake_steps({})));
    SteamP2PHost host;
    SteamP2PHostConfig hc = host_config(server.port());
    hc.ip_port = 27777;
    ASSERT_TRUE(host.start(runtime, hc, error)) << error;
    SteamP2PClient client;
    SteamP2PClientConfig cc;
    cc.ip_port = 27777;
    ASSERT_TRUE(client.start(runtime, cc, error)) << error;
    // The handshake starts after the hello, when the path to the server is open.
    ASSERT_EQ(hello(client), "srv-1");

    network::LiveProtocol168Connection connection;
    network::Protocol168SessionConfig session;
    session.player_name = "Tunnelled";
    session.team = 2;
    session.class_id = 1;
    // The game is given the client tunnel's local port and not the server's, so the handshake has
    // to cross both tunnels in each direction.
    ASSERT_TRUE(connection.start({"127.0.0.1", client.local_port(), 10'000, 5'000}, session));
    EXPECT_TRUE(eventually(
        [&] {
            const auto s = connection.status().state;
            // Failure ends the wait as well, so a broken handshake is reported at once with its
            // error and does not use up the 20 seconds.
            return s == network::LiveProtocol168State::live ||
                   s == network::LiveProtocol168State::failed;
        },
        std::chrono::seconds(20)));
    EXPECT_EQ(connection.status().state, network::LiveProtocol168State::live)
        << connection.status().error;
    connection.stop();
}

}  // namespace
}  // namespace quarrion::platform
