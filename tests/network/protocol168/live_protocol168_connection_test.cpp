/*
 * Runs the live connection against a scripted ENet server on loopback, with the test thread in the
 * role of the main thread. A test starts the server with a list of steps, starts the connection,
 * and polls its status while the network thread moves it through connecting and handshaking to
 * live or to an end state. Going live leaves a bootstrap that has to be taken before queued
 * packets can be taken or new ones sent. Further steps can be pushed while the connection runs,
 * for map changes, disconnects, stalls and floods. What the client sent is read back from the
 * server.
 */
#include "network/protocol168/connection/live_protocol168_connection.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "network/protocol168/connection/session.h"
#include "tests/network/protocol168/test_server.h"
#include "tests/network/protocol168/wire_fixtures.h"
#include "tests/support/temp_dir.h"
#include "world/map/vxl_map.h"

namespace quarrion::network {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using State = LiveProtocol168State;
namespace wire = testing::wire;
using testing::HandshakeScript;
using testing::Protocol168TestServer;
using testing::ServerStep;

// The ticket does two jobs in these tests: the hello carries it in clear, and live client packets
// are masked with it, so changing a byte here alters the datagrams expected below.
const Bytes ticket{0x10, 0x20, 0x30, 0x40, 0x50};

Protocol168SessionConfig session_config() {
    Protocol168SessionConfig c;
    c.player_name = "NativeClient";
    c.team = 2;
    c.class_id = 1;
    c.session_ticket = ticket;
    return c;
}

EnetProtocol168Config endpoint(const Protocol168TestServer& server,
                               std::uint32_t handshake_ms = 10'000,
                               std::uint32_t connect_ms = 5'000) {
    return {"127.0.0.1", server.port(), handshake_ms, connect_ms};
}

// The connection is polled by design (the main thread never blocks on it):
// wait for a condition on its status, up to a deadline.
template <typename Predicate>
bool eventually(const LiveProtocol168Connection& connection, Predicate predicate,
                std::chrono::milliseconds timeout = 20s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Each round takes a fresh status and tests it before looking at the clock, so a zero timeout
    // still gives one check. A state that lasts less than the pause between rounds can be missed,
    // so predicates should ask for something that stays true.
    while (!predicate(connection.status())) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// This waits for exactly one state, so a connection that ends otherwise costs the full timeout
// before the test fails. Tests that want to notice another ending early combine eventually with
// ended.
bool reaches(const LiveProtocol168Connection& connection, State state,
             std::chrono::milliseconds timeout = 20s) {
    return eventually(
        connection, [state](const LiveProtocol168Status& s) { return s.state == state; }, timeout);
}

// Predicates include these end states so that an unexpected end stops the wait at once and the
// check after it can print the error.
bool ended(const LiveProtocol168Status& s) {
    return s.state == State::failed || s.state == State::disconnected || s.state == State::stopped;
}

// A loopback UDP port bound by a socket that never answers an ENet connect,
// until it is let go.
class SilentPort {
public:
    // Binding to port 0, which the zeroed address holds, lets the system pick a free port, and
    // getsockname reads it back. If any of the three socket calls fails, port_ stays 0, which the
    // tests check before going on.
    SilentPort() : socket_(::socket(AF_INET, SOCK_DGRAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (socket_ >= 0 &&
            ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port_ = ntohs(address.sin_port);
    }
    ~SilentPort() { release(); }
    SilentPort(const SilentPort&) = delete;
    SilentPort& operator=(const SilentPort&) = delete;

    // 0 when no port could be bound.
    std::uint16_t port() const { return port_; }
    // Setting socket_ to -1 makes a second call, such as the destructor's, do nothing, so a
    // descriptor number that was reused in the meantime is not closed. The port number is kept for
    // whoever binds it next.
    void release() {
        if (socket_ >= 0) ::close(socket_);
        socket_ = -1;
    }

private:
    int socket_;
    std::uint16_t port_ = 0;
};

// The standard handshake's server started and `connection` live on it, its
// bootstrap taken.
::testing::AssertionResult live_on_handshake(Protocol168TestServer& server,
                                             LiveProtocol168Connection& connection) {
    if (!server.start(testing::handshake_steps({})))
        return ::testing::AssertionFailure() << "the server did not start";
    if (!connection.start(endpoint(server), session_config()))
        return ::testing::AssertionFailure() << "the connection did not start";
    if (!reaches(connection, State::live))
        return ::testing::AssertionFailure() << "not live: " << connection.status().error;
    // Taking the bootstrap is what unlocks sending and receiving. It is dropped here because the
    // callers work with the packets alone.
    if (!connection.take_bootstrap())
        return ::testing::AssertionFailure() << "live without a bootstrap";
    return ::testing::AssertionSuccess();
}

// The standard handshake and the steps of a later map change.
std::vector<ServerStep> map_change_steps(std::uint8_t local_id) {
    auto steps = testing::handshake_steps([&] {
        HandshakeScript script;
        script.local_player_id = local_id;
        script.initial_info.server_name = "Second Map";
        // Without a sky packet the client must fall back to its default sky and not keep the one
        // of the first map.
        script.send_skybox = false;
        return script;
    }());
    // The first step of the standard script waits for the client's hello, which a map change does
    // not bring again; left in, it would hold up the steps behind it.
    steps.erase(steps.begin());  // no second hello
    return steps;
}

// The rows lack a host, a port and a handshake limit in turn; the connect limit of 0 is valid. The
// refusal comes from start itself, so the status is read without waiting.
TEST(LiveProtocol168Connection, RefusesInvalidEndpoints) {
    const EnetProtocol168Config cases[] = {
        {"", 1234, 1000, 0},
        {"127.0.0.1", 0, 1000, 0},
        {"127.0.0.1", 1234, 0, 0},
    };
    for (const EnetProtocol168Config& c : cases) {
        LiveProtocol168Connection connection;
        EXPECT_EQ(connection.status().state, State::idle);
        EXPECT_FALSE(connection.start(c, session_config()));
        const auto status = connection.status();
        EXPECT_EQ(status.state, State::failed);
        EXPECT_EQ(status.error, "invalid ENet Protocol 168 endpoint");
    }
}

TEST(LiveProtocol168Connection, CompletesTheHandshakeAndGoesLive) {
    Protocol168TestServer server;
    HandshakeScript script;
    script.before_state = {wire::play_sound(4), wire::play_sound(5)};
    // The connection starts against a port nothing answers on yet, so its
    // first state can be read before the network thread moves on; the server
    // then takes the port over and a retry of the connect reaches it (ENet
    // backs off, so the limits leave room for a late retry on a busy machine).
    SilentPort held;
    ASSERT_NE(held.port(), 0);
    LiveProtocol168Connection connection;
    ASSERT_TRUE(connection.start({"127.0.0.1", held.port(), 30'000, 20'000}, session_config()));

    // States only move forward: connecting, handshaking, live.
    std::vector<State> seen{connection.status().state};
    // The port has to be free before the server can bind it. The first state was recorded just
    // above, while nothing could have answered yet.
    held.release();
    ASSERT_TRUE(server.start(testing::handshake_steps(script), held.port()));
    ASSERT_TRUE(eventually(connection, [&](const LiveProtocol168Status& s) {
        // Changes alone are recorded, and polling may miss a short handshaking state, so the
        // checks below ask for rising order and for the two ends, not for a full list. The
        // comparison relies on the order of the enumerators.
        if (seen.back() != s.state) seen.push_back(s.state);
        return s.state == State::live || ended(s);
    }));
    for (std::size_t i = 1; i < seen.size(); ++i)
        EXPECT_LT(seen[i - 1], seen[i]);
    EXPECT_EQ(seen.front(), State::connecting);
    EXPECT_EQ(seen.back(), State::live) << connection.status().error;
    EXPECT_EQ(server.connect_data(), 168u);

    const auto received = server.received();
    // This guards the use of index 0 below. In the hello, the 5 after id 105 is the ticket length
    // as a 32-bit little-endian number, followed by the five ticket bytes.
    ASSERT_GE(received.size(), 3u);
    // The hello: unmasked, with the ticket and the capability marker the
    // connection always announces.
    EXPECT_EQ(received[0].datagram,
              (Bytes{'0', 105, 5, 0, 0, 0, 0x10, 0x20, 0x30, 0x40, 0x50, 'Q', 'V', 'C', 'F', 2}));
    EXPECT_TRUE(received[0].reliable);
    // Repeated calls for one id give successive packets, so this is the ClientData of the
    // handshake, and the call further down gets the live one. Bytes 1 to 4 are the loop count,
    // here 0, and byte 5 is the player id 7.
    const auto client_data = server.wait_for(4);
    ASSERT_TRUE(client_data);
    EXPECT_EQ(client_data->packet,
              (Bytes{4, 0, 0, 0, 0, 7, 11, 0x00, 0xE0, 0, 0, 0, 0, 7, 0, 0x10, 0, 0}));
    EXPECT_TRUE(client_data->reliable);  // handshake answers are reliable, even ClientData
    EXPECT_EQ(server.wait_for(15)->packet[0], 15);

    // Deferred sounds wait behind the bootstrap.
    EXPECT_TRUE(connection.take_inbound(128, std::nullopt).empty());
    EXPECT_FALSE(connection.send(Bytes{49, 1}));  // refused while a bootstrap is pending
    auto status = connection.status();
    // The two sounds are counted although take_inbound gave nothing: a pending bootstrap hides
    // packets and does not drop them.
    EXPECT_EQ(status.inbound_queued, 2u);
    EXPECT_EQ(status.map_generation, 1u);
    ASSERT_NE(status.initial_info, nullptr);
    EXPECT_EQ(status.initial_info->server_name, "Loopback Test Server");
    EXPECT_EQ(status.loading.map_ready, 1);
    EXPECT_EQ(status.loading.map_sync_percent, 100);

    // The bootstrap is handed over once; a second call gives null until another map has been
    // loaded.
    auto bootstrap = connection.take_bootstrap();
    ASSERT_NE(bootstrap, nullptr);
    EXPECT_EQ(connection.take_bootstrap(), nullptr);
    EXPECT_EQ(bootstrap->map_generation, 1u);
    EXPECT_EQ(bootstrap->local_player_id, 7);
    // The handshake used loop count 0, so the main thread goes on from 1, as client_data_packet
    // below does.
    EXPECT_EQ(bootstrap->next_client_loop_count, 1u);
    EXPECT_EQ(bootstrap->skybox, "Night Sky.txt");
    EXPECT_EQ(bootstrap->state_info.player_id, 7);
    EXPECT_EQ(bootstrap->initial_info.map_name, "Test Plains");
    ASSERT_NE(bootstrap->map, nullptr);
    EXPECT_TRUE(bootstrap->map->solid(0, 0, 239));
    ASSERT_NE(bootstrap->roster.player(3), nullptr);
    ASSERT_NE(bootstrap->roster.player(7), nullptr);
    EXPECT_EQ(bootstrap->roster.player(7)->name, "Local");

    EXPECT_TRUE(connection.take_inbound(1, 2).empty());  // another generation
    // The call with the wrong generation left the queue untouched, so the first sound is still
    // there. The first argument limits how many packets are taken, and std::nullopt below accepts
    // any generation.
    auto first = connection.take_inbound(1, 1);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0], wire::play_sound(4));
    auto second = connection.take_inbound(10, std::nullopt);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0], wire::play_sound(5));

    // Live traffic both ways: ClockSync and ClientData unsequenced, the rest
    // reliable, all masked with the ticket.
    EXPECT_FALSE(connection.send(Bytes{}));
    const Bytes client_data_packet{4, 1, 0, 0, 0, 7, 11, 0, 0x40, 0, 0, 0, 0, 8, 0, 0x10, 0, 0};
    ASSERT_TRUE(connection.send(client_data_packet));
    ASSERT_TRUE(connection.send(Bytes{49, 0, 'h', 'i', 0}));
    ASSERT_TRUE(connection.send(Bytes{0, 1, 2, 3, 4}));
    const auto live_client_data = server.wait_for(4);
    ASSERT_TRUE(live_client_data);
    EXPECT_EQ(live_client_data->packet, client_data_packet);
    EXPECT_TRUE(live_client_data->unsequenced);
    const auto chat = server.wait_for(49);
    ASSERT_TRUE(chat);
    EXPECT_EQ(chat->packet, (Bytes{49, 0, 'h', 'i', 0}));
    EXPECT_TRUE(chat->reliable);
    // Byte 0 of a datagram is the unmasked prefix, so the packet id sits at byte 1 and is XORed
    // with the first ticket byte, 0x10.
    EXPECT_EQ(chat->datagram[1], 49 ^ 0x10);
    const auto clock = server.wait_for(0);
    ASSERT_TRUE(clock);
    EXPECT_TRUE(clock->unsequenced);

    // The second packet goes out with the outer prefix '2', which the live path has to accept too.
    server.push({ServerStep::send({64, 3}), ServerStep::send({5, 80}, '2')});
    ASSERT_TRUE(eventually(connection, [](const auto& s) { return s.inbound_queued >= 2; }));
    const auto live = connection.take_inbound(16, 1);
    ASSERT_EQ(live.size(), 2u);
    EXPECT_EQ(live[0], (Bytes{64, 3}));
    EXPECT_EQ(live[1], (Bytes{5, 80}));

    status = connection.status();
    // These are lower bounds, since other packets may be counted as well. Six covers the hello,
    // the handshake's ids 4 and 15, and the three live packets sent above.
    EXPECT_GE(status.packets_sent, 6u);
    EXPECT_GE(status.packets_received, 10u);
    // stop returns with the final state set, so no polling is needed. The server learns of it
    // through a disconnect.
    connection.stop();
    EXPECT_EQ(connection.status().state, State::stopped);
    EXPECT_TRUE(server.wait_disconnected());
}

// Two clients of one server, each served its own script: the first is asked
// for a password, the second goes live without one, and what each sent is
// told apart.
TEST(LiveProtocol168Connection, EachClientOfAServerFollowsItsOwnScript) {
    Protocol168TestServer server;
    HandshakeScript asking;
    asking.password = "letmein";
    ASSERT_TRUE(server.start(testing::handshake_steps(asking)));
    const std::size_t second = server.serve_another_client(testing::handshake_steps({}));
    EXPECT_EQ(second, 1u);
    LiveProtocol168Connection first;
    ASSERT_TRUE(first.start(endpoint(server, 20'000), session_config()));
    // Scripts are given out in the order in which clients connect, so the second connection must
    // wait until the first has arrived, or it could get the password script.
    ASSERT_TRUE(server.wait_connected());
    LiveProtocol168Connection other;
    ASSERT_TRUE(other.start(endpoint(server, 20'000), session_config()));
    ASSERT_TRUE(eventually(other, [](const auto& s) { return s.state == State::live || ended(s); }))
        << server.script_position(second);
    EXPECT_EQ(other.status().state, State::live) << other.status().error;
    EXPECT_EQ(server.connect_data(second), 168u);
    EXPECT_TRUE(server.wait_script_done(std::chrono::seconds(5), second));
    ASSERT_TRUE(eventually(first, [](const auto& s) {
        return s.password_prompt.needed || ended(s);
    })) << server.script_position();
    EXPECT_NE(first.status().state, State::live);
    EXPECT_FALSE(server.wait_script_done(std::chrono::seconds(0))) << "awaits the password";
}

TEST(LiveProtocol168Connection, AsksForThePassword) {
    Protocol168TestServer server;
    HandshakeScript script;
    script.password = "letmein";
    ASSERT_TRUE(server.start(testing::handshake_steps(script)));
    LiveProtocol168Connection connection;
    // No prompt is open before the connection has started, so an early password is refused and the
    // prompt still appears later.
    EXPECT_FALSE(connection.provide_password("early"));
    // The handshake's time-out leaves a loaded machine room to reach the
    // prompt; the wait after it is well past the time-out.
    ASSERT_TRUE(connection.start(endpoint(server, 2'000), session_config()));
    ASSERT_TRUE(
        eventually(connection, [](const auto& s) { return s.password_prompt.needed || ended(s); }));
    ASSERT_TRUE(connection.status().password_prompt.needed) << connection.status().error;
    // The prompt holds the handshake open past its time-out.
    EXPECT_FALSE(reaches(connection, State::failed, 3'000ms)) << connection.status().error;
    // The refused values, an empty text and one of 65 characters, leave the prompt open, so the
    // right password is still accepted after them.
    EXPECT_FALSE(connection.provide_password(""));
    EXPECT_FALSE(connection.provide_password(std::string(65, 'p')));
    EXPECT_TRUE(connection.provide_password("letmein"));
    EXPECT_FALSE(connection.provide_password("letmein"));  // prompt no longer open
    const auto password = server.wait_for(113);
    ASSERT_TRUE(password);
    EXPECT_EQ(password->packet, (Bytes{113, 'l', 'e', 't', 'm', 'e', 'i', 'n', 0}));
    EXPECT_TRUE(password->reliable);
    ASSERT_TRUE(reaches(connection, State::live)) << connection.status().error;
    EXPECT_EQ(connection.status().password_prompt.count, 1);
}

TEST(LiveProtocol168Connection, ToldApartPasswordEndings) {
    struct Case {
        std::uint32_t reason;
        Protocol168PasswordFailure failure;
    };
    // Reason 2 is read as a refused password and 11 as a time-out. Reason 3 has no password
    // meaning and gives none, though the same prompt was open.
    const Case cases[] = {{2, Protocol168PasswordFailure::refused},
                          {11, Protocol168PasswordFailure::timed_out},
                          {3, Protocol168PasswordFailure::none}};
    for (const Case& c : cases) {
        Protocol168TestServer server;
        // The server asks with id 112, waits for the answer 113 and asks again, which the client
        // has to read as a refusal of the first try.
        ASSERT_TRUE(server.start({ServerStep::await(105), ServerStep::send({112}),
                                  ServerStep::await(113), ServerStep::send({112})}));
        Protocol168SessionConfig config = session_config();
        // A configured password answers the first prompt by itself, so no provide_password call is
        // needed. The second prompt is left open, with count 2 and retry set.
        config.password = "wrong";
        LiveProtocol168Connection connection;
        ASSERT_TRUE(connection.start(endpoint(server), config));
        ASSERT_TRUE(eventually(connection,
                               [](const auto& s) { return s.password_prompt.retry || ended(s); }));
        const auto prompt = connection.status().password_prompt;
        EXPECT_TRUE(prompt.needed);
        EXPECT_EQ(prompt.count, 2);
        server.push({ServerStep::disconnect(c.reason)});
        ASSERT_TRUE(reaches(connection, State::disconnected));
        const auto status = connection.status();
        EXPECT_EQ(status.disconnect_reason, c.reason);
        EXPECT_EQ(status.error,
                  "server disconnected during handshake (reason " + std::to_string(c.reason) + ")");
        EXPECT_EQ(protocol168_password_failure(status), c.failure) << c.reason;
    }
}

TEST(LiveProtocol168Connection, ConnectTimesOut) {
    const SilentPort silent;
    ASSERT_NE(silent.port(), 0);
    struct Case {
        std::uint32_t handshake_ms;
        std::uint32_t connect_ms;
    };
    // Every row gives up well before 3 s: the first deadline is the smaller
    // limit, and a connect limit of 0 means the handshake limit.
    const Case cases[] = {{5'000, 200}, {200, 0}, {200, 60'000}};
    for (const Case& c : cases) {
        LiveProtocol168Connection connection;
        ASSERT_TRUE(connection.start({"127.0.0.1", silent.port(), c.handshake_ms, c.connect_ms},
                                     session_config()));
        ASSERT_TRUE(reaches(connection, State::failed, 3s))
            << c.handshake_ms << '/' << c.connect_ms;
        const auto status = connection.status();
        EXPECT_EQ(status.error, "Protocol 168 connect timed out");
        // The time-out reports reason 11, the same number as a password time-out, but the state is
        // failed and not disconnected, so it must not be taken for a password ending.
        EXPECT_EQ(status.disconnect_reason, 11u);
        EXPECT_TRUE(status.failure_key.empty());
        EXPECT_EQ(protocol168_password_failure(status), Protocol168PasswordFailure::none);
    }
}

TEST(LiveProtocol168Connection, HandshakeWithoutProgressTimesOut) {
    Protocol168TestServer server;
    // The server accepts the connect and the hello and then stays silent, so it is the handshake
    // limit of 300 ms that ends the attempt.
    ASSERT_TRUE(server.start({ServerStep::await(105)}));
    LiveProtocol168Connection connection;
    ASSERT_TRUE(connection.start(endpoint(server, 300, 0), session_config()));
    ASSERT_TRUE(reaches(connection, State::failed, 5s));
    const auto status = connection.status();
    EXPECT_EQ(status.error, "Protocol 168 handshake made no progress");
    // Unlike a connect time-out, this ending sets a failure key, and it has no disconnect reason
    // because the client itself gave up.
    EXPECT_EQ(status.failure_key, "ERROR_TIMEOUT");
    EXPECT_FALSE(status.disconnect_reason);
    EXPECT_TRUE(server.wait_disconnected());  // the server is told
}

TEST(LiveProtocol168Connection, RefusedSessionConfigurationFailsAtConnect) {
    Protocol168TestServer server;
    ASSERT_TRUE(server.start({}));
    Protocol168SessionConfig config = session_config();
    // The endpoint is valid, so start returns true. The empty name is found when the hello is to
    // be sent, after the connect.
    config.player_name.clear();
    LiveProtocol168Connection connection;
    ASSERT_TRUE(connection.start(endpoint(server), config));
    ASSERT_TRUE(reaches(connection, State::failed));
    EXPECT_EQ(connection.status().error, "cannot send Steam session ticket");
}

TEST(LiveProtocol168Connection, HandshakeFailures) {
    const Bytes bad_prefix{'7', 0, 1};
    struct Case {
        const char* what;
        std::vector<ServerStep> steps;
        State state;
        const char* error;
    };
    // The first row sends three different malformed datagrams and expects the error of the last
    // one, so two are let pass during the handshake. MapSyncEnd straight after InitialInfo and
    // MapSyncStart before it show that a packet in the wrong phase ends the attempt without such
    // patience.
    const Case cases[] = {
        {"third malformed datagram",
         {ServerStep::await(105), ServerStep::raw(bad_prefix), ServerStep::raw({'0'}),
          ServerStep::raw({'0', 0x20, 0})},
         State::failed,
         "invalid or oversized LZF back-reference"},
        {"out-of-phase MapSyncEnd",
         {ServerStep::await(105), ServerStep::send(wire::initial_info({})), ServerStep::send({59})},
         State::failed,
         "malformed or out-of-phase MapSyncEnd"},
        {"MapSyncStart before InitialInfo",
         {ServerStep::await(105), ServerStep::send({55})},
         State::failed,
         "MapSyncStart must be one bare id in validation phase"},
        {"disconnect during handshake",
         {ServerStep::await(105), ServerStep::disconnect(0)},
         State::disconnected,
         "server disconnected during handshake (reason 0)"},
    };
    for (const Case& c : cases) {
        Protocol168TestServer server;
        ASSERT_TRUE(server.start(c.steps));
        LiveProtocol168Connection connection;
        ASSERT_TRUE(connection.start(endpoint(server), session_config()));
        ASSERT_TRUE(eventually(connection, [](const auto& s) { return ended(s); })) << c.what;
        const auto status = connection.status();
        EXPECT_EQ(status.state, c.state) << c.what;
        EXPECT_EQ(status.error, c.error) << c.what;
    }
}

TEST(LiveProtocol168Connection, LiveFailures) {
    struct Case {
        const char* what;
        ServerStep step;
        State state;
        const char* error;
    };
    // Once live, a single malformed datagram ends the connection, where the handshake lets two
    // pass. The decoder's own text follows the fixed beginning of the error.
    const Case cases[] = {
        {"bad prefix", ServerStep::raw({'5', 0, 1}), State::failed,
         "malformed live Protocol 168 datagram: Protocol 168 datagram has an unknown outer prefix"},
        {"broken body", ServerStep::raw({'0', 4, 1}), State::failed,
         "malformed live Protocol 168 datagram: truncated or oversized LZF literal"},
        {"disconnect", ServerStep::disconnect(5), State::disconnected,
         "server closed the match connection (reason 5)"},
    };
    for (const Case& c : cases) {
        Protocol168TestServer server;
        ASSERT_TRUE(server.start(testing::handshake_steps({})));
        LiveProtocol168Connection connection;
        ASSERT_TRUE(connection.start(endpoint(server), session_config()));
        ASSERT_TRUE(reaches(connection, State::live)) << connection.status().error;
        // The good packet goes first so that something is in the queue when the end comes.
        server.push({ServerStep::send({64, 1}), c.step});
        ASSERT_TRUE(eventually(connection, [](const auto& s) { return ended(s); })) << c.what;
        const auto status = connection.status();
        EXPECT_EQ(status.state, c.state) << c.what;
        EXPECT_EQ(status.error, c.error) << c.what;
        // Packets queued before the end can still be taken.
        ASSERT_NE(connection.take_bootstrap(), nullptr);
        const auto packets = connection.take_inbound(16, 1);
        ASSERT_EQ(packets.size(), 1u) << c.what;
        EXPECT_EQ(packets[0], (Bytes{64, 1}));
        // The bootstrap has been taken by now, so this refusal is due to the ended state.
        EXPECT_FALSE(connection.send(Bytes{49, 0}));
    }
}

TEST(LiveProtocol168Connection, AServerHeldUpForSecondsKeepsItsPlayer) {
    // The server's thread stops for longer than ENet's own five seconds, so
    // the client's pings go unacknowledged; what it sends afterwards still
    // reaches a live connection.
    Protocol168TestServer server;
    LiveProtocol168Connection connection;
    ASSERT_TRUE(live_on_handshake(server, connection));
    server.push({ServerStep::stall(7s), ServerStep::send({64, 1})});
    // The 20 s leave room for the 7 s stall and for resending after it. Either outcome ends the
    // wait, and the checks below tell them apart.
    ASSERT_TRUE(eventually(
        connection, [](const auto& s) { return ended(s) || s.inbound_queued > 0; }, 20s));
    const auto status = connection.status();
    EXPECT_EQ(status.state, State::live) << status.error;
    const auto packets = connection.take_inbound(16, 1);
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0], (Bytes{64, 1}));
    EXPECT_TRUE(connection.send(Bytes{49, 0}));
}

TEST(LiveProtocol168Connection, WhatAnAwaitingServerSendsUnaskedIsCountedOnBothSides) {
    // A server awaiting a joining client keeps it fed with empty world
    // updates, which the client counts like any datagram. A test waiting for
    // the server's next packets must wait for the server's count: the
    // client's count so far plus their number is reached early whenever a
    // feed was still on its way.
    Protocol168TestServer server;
    LiveProtocol168Connection connection;
    ASSERT_TRUE(live_on_handshake(server, connection));
    // A finished script sends nothing more, so the count read next is final and the client's count
    // can be compared exactly.
    ASSERT_TRUE(server.wait_script_done());
    const std::uint64_t scripted = server.datagrams_sent();
    ASSERT_TRUE(
        eventually(connection, [&](const auto& s) { return s.packets_received >= scripted; }));
    EXPECT_EQ(connection.status().packets_received, scripted);

    // The await starts the feeding and ends when the packet with id 49 sent below arrives. The
    // client's count has to pass scripted before that, which proves that a feed got through.
    server.push({ServerStep::await(49), ServerStep::send({64, 1})});
    ASSERT_TRUE(eventually(connection, [&](const auto& s) {
        return ended(s) || s.packets_received > scripted;
    })) << "the awaiting server sends nothing";
    ASSERT_TRUE(connection.send(Bytes{49, 0}));
    ASSERT_TRUE(server.wait_script_done());
    // Read after the script is done, this count includes the feeds as well as the last packet, so
    // it is the number to wait for.
    const std::uint64_t sent = server.datagrams_sent();
    EXPECT_GE(sent, scripted + 2) << "a feed and the packet after the await";
    ASSERT_TRUE(eventually(connection,
                           [&](const auto& s) { return ended(s) || s.packets_received >= sent; }));
    EXPECT_EQ(connection.status().packets_received, sent);
    EXPECT_EQ(connection.status().state, State::live) << connection.status().error;

    // The packet after the await is the last the client takes.
    std::vector<Bytes> taken;
    ASSERT_TRUE(eventually(connection, [&](const auto&) {
        // The predicate itself drains the queue into taken on each poll, because feeds come before
        // the awaited packet and one take may not reach it.
        for (Bytes& packet : connection.take_inbound(16, std::nullopt))
            taken.push_back(std::move(packet));
        return !taken.empty() && taken.back() == Bytes{64, 1};
    }));
}

TEST(LiveProtocol168Connection, MapChangeWhileLive) {
    Protocol168TestServer server;
    ASSERT_TRUE(server.start(testing::handshake_steps({})));
    LiveProtocol168Connection connection;
    ASSERT_TRUE(connection.start(endpoint(server), session_config()));
    ASSERT_TRUE(reaches(connection, State::live)) << connection.status().error;
    auto first = connection.take_bootstrap();
    ASSERT_NE(first, nullptr);
    // Waiting for the end of the script keeps a late scripted packet from upsetting the queue
    // count of 1 expected below.
    ASSERT_TRUE(server.wait_script_done());

    // A packet the main thread never takes, then the map change.
    server.push({ServerStep::send({64, 3})});
    ASSERT_TRUE(eventually(connection, [](const auto& s) { return s.inbound_queued == 1; }));
    std::vector<ServerStep> change = map_change_steps(9);
    server.push(std::move(change));
    // The generation can reach 2 before the connection is live again, and from then on a caller
    // still asking for generation 1 gets nothing.
    ASSERT_TRUE(
        eventually(connection, [](const auto& s) { return s.map_generation == 2 || ended(s); }));
    EXPECT_TRUE(connection.take_inbound(16, 1).empty());  // the old generation is gone
    ASSERT_TRUE(eventually(connection, [](const auto& s) {
        return (s.state == State::live && s.map_generation == 2) || ended(s);
    })) << connection.status().error;
    EXPECT_FALSE(connection.status().initial_info == nullptr);
    EXPECT_EQ(connection.status().initial_info->server_name, "Second Map");
    auto second = connection.take_bootstrap();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->map_generation, 2u);
    EXPECT_EQ(second->local_player_id, 9);
    EXPECT_EQ(second->skybox, "User_Grassland.txt");  // no SkyboxData this time
    EXPECT_EQ(second->initial_info.server_name, "Second Map");
    EXPECT_EQ(second->next_client_loop_count, 1u);
    EXPECT_TRUE(connection.take_inbound(16, 2).empty());  // the untaken packet was flushed
    // The second ClientData again starts from loop count 0 for the new map.
    ASSERT_TRUE(server.wait_for(4));
    // The call above took the first map's ClientData, so this is the second map's, and its byte 5
    // must show the new player id 9.
    const auto again = server.wait_for(4);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->packet[5], 9);
    EXPECT_EQ(first->map_generation, 1u);
}

TEST(LiveProtocol168Connection, BuildsOnTheLocalStockMap) {
    testing::TempDir dir;
    // The file is named after the packet's map identity text, TestPlains, and its checksum is
    // given to the script as the server's, so the client can match the file and build on it.
    const Bytes local = wire::generated_vxl(3);
    dir.write("TestPlains.vxl", local);
    Protocol168TestServer server;
    HandshakeScript script;
    script.server_crc = wire::crc32_of(local);
    // The overlay adds a block at 20, 30, 120. The checks at the end want it solid and its
    // neighbour at 119 empty, so the record must be applied to the local map at the exact height.
    script.overlay_records = wire::column_record(20, 30, 120, 0x00FF00);
    ASSERT_TRUE(server.start(testing::handshake_steps(script)));
    Protocol168SessionConfig config = session_config();
    config.stock_maps_folder = dir.path();
    LiveProtocol168Connection connection;
    ASSERT_TRUE(connection.start(endpoint(server), config));
    ASSERT_TRUE(reaches(connection, State::live)) << connection.status().error;
    EXPECT_EQ(connection.status().loading.map_from_local_base, 1);
    // Id 60 carries the checksum of the client's own file as a 32-bit number after the id.
    const auto validation = server.wait_for(60);
    ASSERT_TRUE(validation);
    Bytes expected{60};
    wire::u32(expected, wire::crc32_of(local));
    EXPECT_EQ(validation->packet, expected);
    const auto bootstrap = connection.take_bootstrap();
    ASSERT_NE(bootstrap, nullptr);
    EXPECT_TRUE(bootstrap->map->solid(20, 30, 120));
    EXPECT_FALSE(bootstrap->map->solid(20, 30, 119));
}

// This script adds the map data stage, which the loading status reports as started and as 100
// percent. The flight block is switched on as well, and its tuning must arrive in the bootstrap.
TEST(LiveProtocol168Connection, AcceptsAMapDataTransfer) {
    Protocol168TestServer server;
    HandshakeScript script;
    script.send_map_data = true;
    script.initial_info.with_flight = true;
    ASSERT_TRUE(server.start(testing::handshake_steps(script)));
    LiveProtocol168Connection connection;
    ASSERT_TRUE(connection.start(endpoint(server), session_config()));
    ASSERT_TRUE(reaches(connection, State::live)) << connection.status().error;
    const auto status = connection.status();
    EXPECT_EQ(status.loading.map_data_started, 1);
    EXPECT_EQ(status.loading.map_data_percent, 100);
    const auto bootstrap = connection.take_bootstrap();
    ASSERT_NE(bootstrap, nullptr);
    EXPECT_EQ(bootstrap->initial_info.flight.mover_tuning[1], 1.0f);
}

TEST(LiveProtocol168Connection, RestartBeginsFromZero) {
    Protocol168TestServer server;
    ASSERT_TRUE(server.start({ServerStep::await(105)}));
    LiveProtocol168Connection connection;
    ASSERT_TRUE(connection.start(endpoint(server), session_config()));
    ASSERT_TRUE(reaches(connection, State::handshaking));
    Protocol168TestServer other;
    ASSERT_TRUE(other.start({}));
    // start is called on a running connection without a stop. It must end the old session, tell
    // the first server, and begin with zero counters and no error. The second server's empty
    // script sends nothing, so packets_received stays 0 however late the status is read.
    ASSERT_TRUE(connection.start(endpoint(other, 500, 0), session_config()));
    const auto status = connection.status();
    EXPECT_EQ(status.packets_received, 0u);
    EXPECT_TRUE(status.error.empty());
    EXPECT_TRUE(server.wait_disconnected());  // the first server was told
    ASSERT_TRUE(reaches(connection, State::failed, 5s));
    EXPECT_EQ(connection.status().error, "Protocol 168 handshake made no progress");
    // Both calls also have to return on a connection that has already failed.
    connection.request_stop();
    connection.stop();
}

TEST(LiveProtocol168Connection, StopDuringTheHandshakeEndsStopped) {
    Protocol168TestServer server;
    ASSERT_TRUE(server.start({ServerStep::await(105)}));
    LiveProtocol168Connection connection;
    ASSERT_TRUE(connection.start(endpoint(server), session_config()));
    ASSERT_TRUE(reaches(connection, State::handshaking));
    // Waiting for the hello makes sure that the server has a connected client before the stop, so
    // it can receive the disconnect checked below.
    ASSERT_TRUE(server.wait_for(105));
    connection.stop();
    EXPECT_EQ(connection.status().state, State::stopped);
    ASSERT_TRUE(server.wait_disconnected());
    EXPECT_EQ(server.disconnect_data(), 0u);
}

TEST(LiveProtocol168Connection, InboundQueueOverflowFailsTheConnection) {
    Protocol168TestServer server;
    ASSERT_TRUE(server.start(testing::handshake_steps({})));
    LiveProtocol168Connection connection;
    ASSERT_TRUE(connection.start(endpoint(server), session_config()));
    ASSERT_TRUE(reaches(connection, State::live)) << connection.status().error;
    // The main thread takes nothing: packet 16,385 does not fit.
    std::vector<ServerStep> flood(16'385, ServerStep::send({64, 1}));
    // The queue holds 16,384 packets, so the last one of the flood fails the connection. That
    // packet is not stored, and the full queue stays readable, though the bootstrap has to be
    // taken first.
    server.push(std::move(flood));
    ASSERT_TRUE(reaches(connection, State::failed, 60s));
    const auto status = connection.status();
    EXPECT_EQ(status.error, "live Protocol 168 inbound queue overflow");
    EXPECT_EQ(status.inbound_queued, 16'384u);
    ASSERT_NE(connection.take_bootstrap(), nullptr);
    EXPECT_EQ(connection.take_inbound(20'000, 1).size(), 16'384u);
}

}  // namespace
}  // namespace quarrion::network

namespace quarrion::network {
namespace {

// The rule is tested on hand-built statuses, without a server. A password ending needs at least
// one prompt, no InitialInfo yet, the state disconnected and a reason of 2 or 11; the rows
// expecting none each break one of these conditions.
TEST(LiveProtocol168Connection, PasswordFailureRule) {
    const auto status = [](std::uint8_t count, bool info, State state,
                           std::optional<std::uint32_t> reason) {
        LiveProtocol168Status s;
        s.password_prompt.count = count;
        // A default-built packet is enough here, because its mere presence must turn the result to
        // none.
        if (info) s.initial_info = std::make_shared<const Protocol168InitialInfo>();
        s.state = state;
        s.disconnect_reason = reason;
        return s;
    };
    struct Case {
        LiveProtocol168Status status;
        Protocol168PasswordFailure failure;
    };
    const Case cases[] = {
        {status(1, false, State::disconnected, 2), Protocol168PasswordFailure::refused},
        {status(3, false, State::disconnected, 11), Protocol168PasswordFailure::timed_out},
        {status(1, false, State::disconnected, 0), Protocol168PasswordFailure::none},
        {status(0, false, State::disconnected, 2),
         Protocol168PasswordFailure::none},  // never asked
        {status(1, true, State::disconnected, 2),
         Protocol168PasswordFailure::none},  // after InitialInfo
        {status(1, false, State::failed, 11),
         Protocol168PasswordFailure::none},  // a connect time-out
        {status(1, false, State::disconnected, std::nullopt), Protocol168PasswordFailure::none},
    };
    for (const Case& c : cases)
        EXPECT_EQ(protocol168_password_failure(c.status), c.failure);
}

}  // namespace
}  // namespace quarrion::network
