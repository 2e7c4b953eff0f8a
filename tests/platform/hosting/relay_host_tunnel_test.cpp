// The relay tunnel against the loopback test relay: the datagram's tag, the
// announcement, acknowledgement and keepalive timers on a clock the test
// moves, peers carried to a local echo server and back, and datagrams that
// must change nothing (replays, reflections, oversized ones).
#include "platform/hosting/relay_host_tunnel.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <thread>

#include "apps/stand_in_relay/stand_in_relay.h"
#include "platform/hosting/relay_datagram.h"
#include "tests/support/fake_local_server.h"

namespace quarrion::platform {
namespace {

using namespace std::chrono_literals;
using quarrion::stand_in::RelayReceived;
using quarrion::stand_in::StandInRelay;
using Records = std::vector<RelayReceived>;

// Must spell the same 16 bytes as test_allocation(): the tunnel is configured with this text and
// the relay with the bytes, and a datagram made for another allocation does not decode.
constexpr const char* allocation_text = "00112233-4455-6677-8899-AABBCCDDEEFF";
// 43 base64 characters carry 258 bits, enough for 32 bytes without a padding character.
const std::string zero_key_text(43, 'A');  // 32 zero bytes

StandInRelay::Allocation test_allocation() {
    return {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
            0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
}

// Iterators do not convert to a byte, so the braces pick the range constructor and copy the
// characters, without a terminating null.
std::vector<std::uint8_t> bytes_of(std::string_view text) {
    return {text.begin(), text.end()};
}

std::string hex(std::span<const std::uint8_t> bytes) {
    std::string out;
    for (const std::uint8_t byte : bytes) {
        // Two digits and the null that snprintf writes; %02x keeps the leading zero, so 0x0a gives
        // "0a".
        char two[3];
        std::snprintf(two, sizeof two, "%02x", byte);
        out += two;
    }
    return out;
}

// A steady clock that moves only when the test says so.
struct ManualClock {
    // Nanoseconds added to base. It is atomic because the tunnel may read the clock on another
    // thread while the test moves it, and shared so that clocks already handed out see each
    // advance.
    std::shared_ptr<std::atomic<std::int64_t>> offset =
        std::make_shared<std::atomic<std::int64_t>>(0);
    // Read once, so real time passing during a test does not move this clock.
    std::chrono::steady_clock::time_point base = std::chrono::steady_clock::now();
    // The returned function holds its own copies of the pointer and of base, so it does not depend
    // on this object staying alive.
    RelayClock clock() const {
        return [offset = offset, base = base] {
            return base + std::chrono::nanoseconds(offset->load());
        };
    }
    // Can be const because it changes the shared counter and not the pointer; the tests hold their
    // clocks as const.
    void advance(std::chrono::milliseconds by) const {
        offset->fetch_add(std::chrono::duration_cast<std::chrono::nanoseconds>(by).count());
    }
};

// Gives a valid configuration that tests then alter in single fields; what is not set here keeps
// its default. Tests in which no peer traffic flows pass local port 1, since 0 is refused.
RelayHostTunnelConfig tunnel_to(const StandInRelay& relay, std::uint16_t local_port) {
    RelayHostTunnelConfig config;
    config.allocation_id = allocation_text;
    config.host = "127.0.0.1";
    config.port = relay.port();
    config.host_key = zero_key_text;
    config.local_port = local_port;
    return config;
}

// The raw type numbers in these tests are 1 for open, 2 for the relay's acknowledgement, 3 for
// data to a peer, 4 for data from a peer, 5 for keepalive and 6 for close.
std::size_t count_of(const Records& records, std::uint8_t type) {
    return static_cast<std::size_t>(std::count_if(
        records.begin(), records.end(), [&](const RelayReceived& r) { return r.type == type; }));
}

// Compares the whole payload, so a datagram that was cut short or carries extra bytes does not
// match.
bool has_to_peer(const Records& records, std::uint32_t peer, std::string_view payload) {
    return std::any_of(records.begin(), records.end(), [&](const RelayReceived& r) {
        return r.type == 3 && r.peer_id == peer && r.payload == bytes_of(payload);
    });
}

// Checks the encoder against fixed bytes first. A round trip alone would still pass if encoder and
// decoder changed in the same way and no longer agreed with the relay.
TEST(RelayDatagram, TheFirstOpenCarriesTheKnownTagAndDecodesBack) {
    const std::optional<RelayAllocationId> allocation = parse_relay_allocation_id(allocation_text);
    ASSERT_TRUE(allocation);
    EXPECT_EQ(*allocation, test_allocation());
    RelayHostKey key{};
    ASSERT_TRUE(decode_relay_host_key(zero_key_text, key));
    ASSERT_TRUE(initialize_relay_crypto());
    std::vector<std::uint8_t> bytes;
    encode_relay_datagram({RelayDatagramType::open, 1, 0, {}}, *allocation, key, bytes);
    // With no payload the length is the 36-byte header plus the 32-byte tag.
    ASSERT_EQ(bytes.size(), 68U);
    // The groups are 4 + 1 + 1 + 16 + 8 + 4 + 2 = 36 bytes. The 8-byte group holds sequence 1 with
    // its most significant byte first.
    EXPECT_EQ(hex(std::span(bytes).subspan(0, 36)),
              "5a485152"
              "01"
              "01"
              "00112233445566778899aabbccddeeff"
              "0000000000000001"
              "00000000"
              "0000");
    EXPECT_EQ(hex(std::span(bytes).subspan(36)),
              "97e91c067acd97567304f64f38c926f5e9026918dcb2431f0cd26e38cb926f02");
    const std::optional<RelayDatagram> back = decode_relay_datagram(bytes, *allocation, key);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->type, RelayDatagramType::open);
    EXPECT_EQ(back->sequence, 1U);
    EXPECT_TRUE(back->payload.empty());

    const std::vector<std::uint8_t> payload = bytes_of("game");
    // The four payload bytes make this one 68 + 4 = 72 bytes long. It must decode as it stands, so
    // that each refusal below comes from the single change made to it.
    encode_relay_datagram({RelayDatagramType::from_peer, 9, 7, payload}, *allocation, key, bytes);
    ASSERT_TRUE(decode_relay_datagram(bytes, *allocation, key));
    std::vector<std::uint8_t> longer = bytes;
    longer.push_back(0);
    EXPECT_FALSE(decode_relay_datagram(longer, *allocation, key)) << "length not 68 + n";
    std::vector<std::uint8_t> forged = bytes;
    // One flipped bit after the header is enough for the datagram to be refused.
    forged[40] ^= 1;
    EXPECT_FALSE(decode_relay_datagram(forged, *allocation, key));
    // The bytes and the key are unchanged here; only the allocation the receiver expects differs.
    RelayAllocationId other = *allocation;
    other[0] ^= 1;
    EXPECT_FALSE(decode_relay_datagram(bytes, other, key));

    // All three are 36 characters long, so a length check would let them through. The first two
    // even have 32 hex digits and four hyphens, but in the wrong places; the third ends in a
    // letter that is no hex digit.
    for (const char* id :
         {"00112233445566778899AABBCCDDEEFF----", "0011223-34455-6677-8899-AABBCCDDEEFF",
          "00112233-4455-6677-8899-AABBCCDDEEFG"})
        EXPECT_FALSE(parse_relay_allocation_id(id)) << id;
    EXPECT_TRUE(parse_relay_allocation_id("00112233-4455-6677-8899-aabbccddeeff"));
    EXPECT_FALSE(decode_relay_host_key(zero_key_text + "=", key)) << "padding";
    // The length of 43 is right, but the URL-safe alphabet has '-' and '_' where plain base64 has
    // '+' and '/'.
    EXPECT_FALSE(decode_relay_host_key(std::string(42, 'A') + "+", key)) << "not URL-safe";
}

// A working relay listens throughout, so that its empty log at the end can speak for all the
// refused configurations.
TEST(RelayHostTunnel, RefusesBadNumbersAndCredentialsBeforeOpeningAnything) {
    StandInRelay relay(test_allocation(), {});
    using Change = void (*)(RelayHostTunnelConfig&);
    const std::string invalid = "The public relay configuration is invalid.";
    const std::string credentials = "Tindervale returned invalid relay credentials.";
    // Each entry spoils one field of an otherwise valid configuration, so the message can be
    // traced to that field. The lambdas capture nothing and therefore convert to the plain
    // function pointer.
    const std::pair<Change, std::string> cases[] = {
        {[](auto& c) { c.max_clients = 1; }, invalid},
        {[](auto& c) { c.max_clients = 25; }, invalid},
        {[](auto& c) { c.keepalive_seconds = 0; }, invalid},
        {[](auto& c) { c.keepalive_seconds = 301; }, invalid},
        {[](auto& c) { c.client_idle_seconds = 601; }, invalid},
        {[](auto& c) { c.port = 0; }, invalid},
        {[](auto& c) { c.local_port = 0; }, invalid},
        {[](auto& c) { c.allocation_id = "0011223-34455-6677-8899-AABBCCDDEEFF"; }, credentials},
        {[](auto& c) { c.host_key += "="; }, credentials},
        {[](auto& c) { c.host_key = "short"; }, credentials},
        {[](auto& c) { c.host = ""; }, "The public relay hostname could not be resolved."},
    };
    for (const auto& [change, message] : cases) {
        // A fresh configuration and tunnel for each case keep one change from leaking into the
        // next.
        RelayHostTunnelConfig config = tunnel_to(relay, 1);
        change(config);
        RelayHostTunnel tunnel;
        std::string error;
        EXPECT_FALSE(tunnel.start(config, error));
        EXPECT_EQ(error, message);
        EXPECT_FALSE(tunnel.running());
    }
    EXPECT_TRUE(relay.received().empty()) << "nothing was sent";
}

TEST(RelayHostTunnel, CarriesAPeerToTheLocalServerAndBackAndClosesOnStop) {
    StandInRelay relay(test_allocation(), {});
    const quarrion::testing::UdpEcho echo;
    // Port 0 would make start refuse the configuration, so a helper that failed to bind is caught
    // here first.
    ASSERT_NE(relay.port(), 0);
    ASSERT_NE(echo.port(), 0);
    RelayHostTunnel tunnel;
    std::string error;
    ASSERT_TRUE(tunnel.start(tunnel_to(relay, echo.port()), error)) << error;
    EXPECT_TRUE(error.empty());
    EXPECT_TRUE(tunnel.ready());
    EXPECT_TRUE(tunnel.running());
    // start returns true after the relay has answered an open, so the log already holds one.
    const Records first = relay.received();
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first[0].type, 1);
    EXPECT_EQ(first[0].sequence, 1U);
    EXPECT_EQ(first[0].bytes.size(), 68U);
    EXPECT_TRUE(first[0].tag_ok);

    // The relay sends type 4 for peer 7, the tunnel passes the payload to the echo server, and the
    // reply comes back as type 3 with the same peer number. Peer 8 then shows that replies are
    // kept apart by peer.
    relay.send_to_host(4, 7, bytes_of("hello"));
    ASSERT_TRUE(relay.wait_for([](const Records& r) { return has_to_peer(r, 7, "hello"); }));
    relay.send_to_host(4, 8, bytes_of("other peer"));
    ASSERT_TRUE(relay.wait_for([](const Records& r) { return has_to_peer(r, 8, "other peer"); }));

    tunnel.stop();
    // The close is sent on the way out; the relay's thread may still be reading it.
    EXPECT_TRUE(relay.wait_for([](const Records& r) { return !r.empty() && r.back().type == 6; }))
        << "close goes last";
    const Records all = relay.received();
    // One open, two replies to peers and the close make four; repeated opens or keepalives may add
    // more.
    ASSERT_GE(all.size(), 4U);
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_TRUE(all[i].tag_ok);
        EXPECT_EQ(all[i].sequence, i + 1) << "one counter numbers everything the host sends";
    }
    EXPECT_FALSE(tunnel.running());
    EXPECT_FALSE(tunnel.ready());
    // Stopping a tunnel that has already stopped must be harmless.
    tunnel.stop();

    // Started again, the tunnel numbers from 1 again.
    const std::size_t before = all.size();
    ASSERT_TRUE(tunnel.start(tunnel_to(relay, echo.port()), error)) << error;
    // The log keeps growing across both runs, so index before is the first record of the second
    // run.
    EXPECT_EQ(relay.received()[before].sequence, 1U);
    std::string twice;
    // A separate string receives this error, and the refusal must come while the first run is
    // still active.
    EXPECT_FALSE(tunnel.start(tunnel_to(relay, echo.port()), twice));
    EXPECT_EQ(twice, "A public relay tunnel is already running.");
}

TEST(RelayHostTunnel, CarriesPeersWhenItsSocketsAreNumberedAboveAnFdSetsReach) {
    // Every number up to past FD_SETSIZE taken, so that the tunnel's sockets
    // come above it, as in a client with many files and connections open.
    std::vector<int> taken;
    // open returns the lowest free number, so repeating it fills every gap from the bottom up.
    for (int descriptor = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
         descriptor >= 0 && descriptor <= FD_SETSIZE + 8;
         descriptor = ::open("/dev/null", O_RDONLY | O_CLOEXEC))
        taken.push_back(descriptor);
    ASSERT_FALSE(taken.empty());
    // If the process may not open that many files, the loop ends early and the rest would prove
    // nothing about high numbers.
    ASSERT_GT(taken.back(), FD_SETSIZE) << "the descriptor limit is below FD_SETSIZE";
    StandInRelay relay(test_allocation(), {});
    const quarrion::testing::UdpEcho echo;
    ASSERT_NE(relay.port(), 0);
    ASSERT_NE(echo.port(), 0);
    {
        // An fd_set has no room for descriptors from FD_SETSIZE up, so waiting on these sockets
        // with select would fail. The inner scope ends the tunnel before the low numbers are
        // released.
        RelayHostTunnel tunnel;
        std::string error;
        ASSERT_TRUE(tunnel.start(tunnel_to(relay, echo.port()), error)) << error;
        relay.send_to_host(4, 7, bytes_of("hello"));
        EXPECT_TRUE(relay.wait_for([](const Records& r) { return has_to_peer(r, 7, "hello"); }));
        relay.send_to_host(4, 8, bytes_of("above"));
        EXPECT_TRUE(relay.wait_for([](const Records& r) { return has_to_peer(r, 8, "above"); }));
        tunnel.stop();
    }
    for (const int descriptor : taken)
        ::close(descriptor);
}

TEST(RelayHostTunnel, ReplayedAndReflectedDatagramsChangeNothing) {
    StandInRelay relay(test_allocation(), {});
    const quarrion::testing::UdpEcho echo;
    RelayHostTunnel tunnel;
    std::string error;
    ASSERT_TRUE(tunnel.start(tunnel_to(relay, echo.port()), error)) << error;
    relay.send_to_host(4, 7, bytes_of("once"));
    ASSERT_TRUE(relay.wait_for([](const Records& r) { return has_to_peer(r, 7, "once"); }));
    // Taken once the reply is in, so these are the exact bytes, sequence included, that the tunnel
    // has already accepted.
    const std::vector<std::uint8_t> replayed = relay.last_sent();
    relay.send_raw(replayed);

    // The host's own datagrams sent back, one with a sequence far above the
    // relay's: the relay's numbering must not move.
    const Records sent = relay.received();
    relay.send_raw(sent.back().bytes);
    // Correctly encoded, but of a type that the host sends. If the tunnel took over 1,000,000 as
    // the relay's latest sequence, the relay's next real datagram would look old and be dropped.
    relay.send_raw(relay.encode(3, 1'000'000, 7, bytes_of("reflected")));
    relay.send_raw(relay.encode(5, 1'000'001, 0, {}));
    relay.send_to_host(4, 7, bytes_of("after"));
    ASSERT_TRUE(relay.wait_for([](const Records& r) { return has_to_peer(r, 7, "after"); }))
        << "traffic after a reflected high sequence still flows";
    const Records all = relay.received();
    // The two are the replies to "once" and "after". An accepted replay would have been echoed as
    // a third.
    EXPECT_EQ(
        std::count_if(all.begin(), all.end(), [](const RelayReceived& r) { return r.type == 3; }),
        2)
        << "the replay and the reflections reached nobody";
    EXPECT_TRUE(tunnel.running());
}

TEST(RelayHostTunnel, ALocalDatagramTooLargeForTheRelayIsDroppedNotCut) {
    StandInRelay relay(test_allocation(), {});
    // The test plays the local server itself, because it has to send replies of chosen sizes.
    const int local = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // The port is still 0, so the system picks a free one; getsockname then writes it into address
    // for the tunnel's configuration.
    ASSERT_EQ(::bind(local, reinterpret_cast<const sockaddr*>(&address), size), 0);
    ASSERT_EQ(::getsockname(local, reinterpret_cast<sockaddr*>(&address), &size), 0);
    RelayHostTunnel tunnel;
    std::string error;
    ASSERT_TRUE(tunnel.start(tunnel_to(relay, ntohs(address.sin_port)), error)) << error;
    // The tunnel has to speak first: only the sender address of this datagram tells the test where
    // replies for peer 3 go.
    relay.send_to_host(4, 3, bytes_of("hi"));
    pollfd watched{local, POLLIN, 0};
    // Bounds the wait to a minute, as recvfrom on its own would block for good if nothing came.
    ASSERT_EQ(::poll(&watched, 1, 60'000), 1);
    char buffer[16];
    sockaddr_in peer{};
    socklen_t peer_size = sizeof peer;
    ASSERT_EQ(
        ::recvfrom(local, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&peer), &peer_size),
        2);
    // One byte over the limit and exactly at it. The larger goes first, so it has had its turn by
    // the time the other reaches the relay; cut to 32,768 bytes it would show up as a second type
    // 3 record.
    const std::vector<char> large(32'769, 'L');
    const std::vector<char> largest(32'768, 'M');
    for (const auto* datagram : {&large, &largest})
        ASSERT_EQ(::sendto(local, datagram->data(), datagram->size(), 0,
                           reinterpret_cast<const sockaddr*>(&peer), peer_size),
                  static_cast<ssize_t>(datagram->size()));
    ASSERT_TRUE(relay.wait_for(
        [](const Records& r) { return has_to_peer(r, 3, std::string(32'768, 'M')); }));
    EXPECT_EQ(count_of(relay.received(), 3), 1U) << "the oversized datagram was not forwarded";
    tunnel.stop();
    ::close(local);
}

TEST(RelayHostTunnel, ASilentRelayFailsTheStartOnceItsDeadlinePasses) {
    StandInRelay relay(test_allocation(), {});
    relay.set_acknowledging(false);
    const ManualClock clock;
    RelayHostTunnel tunnel;
    // Set before start, so that the deadline is measured on the manual clock from the beginning.
    tunnel.set_clock(clock.clock());
    std::string error;
    // start blocks until it is acknowledged or gives up, so it runs on another thread while the
    // test moves the clock. error belongs to that thread until the future is ready.
    std::future<bool> started =
        std::async(std::launch::async, [&] { return tunnel.start(tunnel_to(relay, 1), error); });
    // Opens are awaited at 0, 1, 2 and 3 seconds with start still pending; the last advance brings
    // the clock to 4 seconds, by which start must give up. Waiting for each open before advancing
    // keeps the two threads in step.
    for (std::size_t opens = 1; opens <= 4; ++opens) {
        ASSERT_TRUE(relay.wait_for([&](const Records& r) { return count_of(r, 1) >= opens; }));
        EXPECT_EQ(started.wait_for(0s), std::future_status::timeout) << "still announcing";
        clock.advance(1'000ms);
    }
    ASSERT_EQ(started.wait_for(60s), std::future_status::ready);
    EXPECT_FALSE(started.get());
    EXPECT_EQ(error, "The public relay did not acknowledge the host tunnel.");
    EXPECT_FALSE(tunnel.running());
    // The close is sent before start returns but reaches the relay's log
    // on its own thread.
    ASSERT_TRUE(relay.wait_for([](const Records& r) { return count_of(r, 6) >= 1; }));
    const Records all = relay.received();
    // At least four opens and the close. The loop below leaves out the last record and expects
    // opens numbered from 1 before it.
    ASSERT_GE(all.size(), 5U);
    EXPECT_EQ(all.back().type, 6) << "a close follows";
    for (std::size_t i = 0; i + 1 < all.size(); ++i) {
        EXPECT_EQ(all[i].type, 1);
        EXPECT_EQ(all[i].sequence, i + 1);
    }
}

TEST(RelayHostTunnel, ThreeUnansweredKeepalivesEndTheTunnel) {
    StandInRelay relay(test_allocation(), {});
    relay.set_acknowledging(false);
    const ManualClock clock;
    RelayHostTunnel tunnel;
    tunnel.set_clock(clock.clock());
    RelayHostTunnelConfig config = tunnel_to(relay, 1);
    config.keepalive_seconds = 1;
    std::string error;
    std::future<bool> started =
        std::async(std::launch::async, [&] { return tunnel.start(config, error); });
    // The relay answers the first open a tenth of a second later.
    ASSERT_TRUE(relay.wait_for([](const Records& r) { return count_of(r, 1) == 1; }));
    clock.advance(100ms);
    // Automatic answers are off, so this single acknowledgement, at 0.1 seconds, is the only one
    // the tunnel gets.
    relay.send_to_host(2, 0, {});
    ASSERT_EQ(started.wait_for(60s), std::future_status::ready);
    ASSERT_TRUE(started.get()) << error;
    for (std::size_t keepalives = 1; keepalives <= 3; ++keepalives) {
        // The first step is shorter to make up for the 100 ms already passed, which puts the
        // keepalives at 1, 2 and 3 seconds. At 3 seconds the last acknowledgement is 2.9 seconds
        // old and the tunnel must still run.
        clock.advance(keepalives == 1 ? 900ms : 1'000ms);
        ASSERT_TRUE(relay.wait_for([&](const Records& r) { return count_of(r, 5) >= keepalives; }));
        EXPECT_TRUE(tunnel.running()) << keepalives << " keepalives unanswered";
    }
    // Now at 3.2 seconds, the silence has lasted 3.1 seconds, more than three intervals of one
    // second. The tunnel must close before a fourth keepalive is due at 4 seconds.
    clock.advance(200ms);
    ASSERT_TRUE(relay.wait_for([](const Records& r) { return count_of(r, 6) == 1; }));
    EXPECT_EQ(tunnel.last_error(), "The public relay stopped acknowledging the host tunnel.");
    EXPECT_EQ(count_of(relay.received(), 5), 3U);
    // The worker clears its flags right after the close.
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    // Uses the real clock, because the manual one stands still and could not end this wait.
    while (tunnel.running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_FALSE(tunnel.running());
}

}  // namespace
}  // namespace quarrion::platform
