// The local network's server query against real UDP responders on loopback:
// answers with the right fields, a wrong mode, garbage and silence; the
// reading of one answer datagram as a table.
#include "network/lan_discovery.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/support/fake_local_server.h"

namespace quarrion::network {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using quarrion::testing::FakeLanResponder;
using quarrion::testing::HeldUdpPort;

const ServerEndpoint sender{"10.0.0.5", 27015};

// The datagram supplies only the name, map, mode and player counts. Endpoint, query port and ping
// follow from the arguments, and the checks after them hold for every case, whatever the datagram
// says.
TEST(LanDiscovery, AnAnswerIsReadFieldByFieldWithItsDefaults) {
    struct Case {
        const char* name;
        std::string datagram;
        std::string server_name;
        std::string map;
        std::string mode;
        std::uint16_t players;
        std::uint16_t max_players;
        bool classic;
    };
    const std::string long_name(300, 'n');
    // Defaults apply field by field: a wrong type, a fraction or a number outside 0 to 65535 falls
    // back alone and the rest of the answer still counts. In the last case 2.5 current players
    // gives 0, while the maximum of 65535 beside it is kept.
    const Case cases[] = {
        {"every field",
         R"({"name":"Fort","map":"Canal","game_mode":"CTF","players_current":3,"players_max":16})",
         "Fort", "Canal", "ctf", 3, 16, false},
        {"nothing given", "{}", "zhq://10.0.0.5:27015", "Unknown", "tdm", 0, 32, false},
        {"a name of 300 bytes keeps 255", R"({"name":")" + long_name + R"("})",
         long_name.substr(0, 255), "Unknown", "tdm", 0, 32, false},
        {"the classic mode", R"({"game_mode":"CCTF"})", "zhq://10.0.0.5:27015", "Unknown", "cctf",
         0, 32, true},
        {"wrong types give the defaults",
         R"({"name":7,"map":["x"],"game_mode":null,"players_current":"3","players_max":true})",
         "zhq://10.0.0.5:27015", "Unknown", "tdm", 0, 32, false},
        {"numbers out of range or fractions", R"({"players_current":-1,"players_max":65536})",
         "zhq://10.0.0.5:27015", "Unknown", "tdm", 0, 32, false},
        {"a fraction", R"({"players_current":2.5,"players_max":65535})", "zhq://10.0.0.5:27015",
         "Unknown", "tdm", 0, 65'535, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DiscoveryResult result = parse_lan_server_response(c.datagram, sender, 12);
        ASSERT_TRUE(result.error.empty()) << result.error;
        ASSERT_EQ(result.servers.size(), 1U);
        const DiscoveredServer& server = result.servers.front();
        EXPECT_EQ(server.name, c.server_name);
        EXPECT_EQ(server.map, c.map);
        EXPECT_EQ(server.mode, c.mode);
        EXPECT_EQ(server.players, c.players);
        EXPECT_EQ(server.max_players, c.max_players);
        EXPECT_EQ(server.classic, c.classic);
        EXPECT_EQ(server.endpoint, sender);
        EXPECT_EQ(server.query_port, 27015);
        EXPECT_EQ(server.ping_ms, 12);
        EXPECT_TRUE(server.lan);
        EXPECT_EQ(server.region, "europe");
        // The identifier stays empty, so a look-up finds such a server by the identifier of its
        // endpoint.
        EXPECT_TRUE(server.identifier.empty());
    }
}

TEST(LanDiscovery, ABrokenAnswerIsAnErrorValue) {
    struct Case {
        std::string datagram;
        std::string error_start;
    };
    // JSON must fill the whole datagram: trailing text, a comment or a cut-off string spoils it.
    // The byte C3 opens a two-byte UTF-8 sequence that the closing quote cannot complete. The 4000
    // nested arrays are well-formed, so parsing must survive that depth and fail only at the check
    // for an object.
    const Case cases[] = {
        {"", "invalid LAN response JSON: "},
        {"HELLOLAN", "invalid LAN response JSON: "},
        {R"({"name":"Fort"} trailing)", "invalid LAN response JSON: "},
        {R"({"name":"Fort"} // note)", "invalid LAN response JSON: "},
        {R"({"name":"Fo)", "invalid LAN response JSON: "},
        {"{\"name\":\"\xC3\"}", "invalid LAN response JSON: "},
        {std::string(4'000, '[') + std::string(4'000, ']'), "LAN response must be a JSON object"},
        {"[]", "LAN response must be a JSON object"},
        {"\"Fort\"", "LAN response must be a JSON object"},
    };
    for (const Case& c : cases) {
        const DiscoveryResult result = parse_lan_server_response(c.datagram, sender, 0);
        // Only the start is compared, because the JSON messages go on with details of the parse
        // error.
        EXPECT_TRUE(result.error.starts_with(c.error_start)) << c.datagram << ": " << result.error;
        EXPECT_TRUE(result.servers.empty()) << c.datagram;
    }
}

TEST(LanDiscovery, ARequestWithoutTargetsOrTimeIsRefused) {
    struct Case {
        const char* name;
        std::vector<std::uint16_t> ports;
        std::chrono::milliseconds timeout;
        std::uint64_t max_servers;
    };
    // Each case spoils one part of the request and leaves the others usable. Two ports of 0 count
    // as no target at all, since port 0 is skipped.
    const Case cases[] = {
        {"no ports", {}, 650ms, 128},
        {"only port 0", {0, 0}, 650ms, 128},
        {"no time", {27015}, 0ms, 128},
        {"negative time", {27015}, -5ms, 128},
        {"no servers wanted", {27015}, 650ms, 0},
    };
    for (const Case& c : cases) {
        LanDiscoveryConfig config;
        config.ports = c.ports;
        config.timeout = c.timeout;
        config.max_servers = c.max_servers;
        config.broadcast = false;
        // A refused request comes back as an error text with an empty list, not as an exception.
        const DiscoveryResult result = discover_lan_servers(config);
        EXPECT_EQ(result.error, "invalid LAN discovery request") << c.name;
        EXPECT_TRUE(result.servers.empty()) << c.name;
    }
}

// Five responders cover the ways a server can behave. Only the two with a usable answer may be
// listed, and the bad answers must neither end the query nor show up in its error.
TEST(LanDiscovery, TheQueryListsTheServersThatAnswerWellOnce) {
    const FakeLanResponder fort({R"({"name":"Fort","map":"Canal","game_mode":"tdm"})"});
    const FakeLanResponder canal({R"({"name":"Canal","game_mode":"ctf","players_current":2})"});
    // The first datagram of a sender decides: the valid one after it is
    // ignored.
    const FakeLanResponder garbage({"not json", R"({"name":"Late"})"});
    const FakeLanResponder array({"[1,2]"});
    // Without any answer to give, this responder only counts the queries that reach it.
    const FakeLanResponder silent({});
    for (const FakeLanResponder* responder : {&fort, &canal, &garbage, &array, &silent})
        ASSERT_NE(responder->port(), 0);

    LanDiscoveryConfig config;
    // The 0 in the middle must be skipped without ending the list. The canal port comes last,
    // behind the broken and silent ones, so it is listed only if those do not stop the query.
    config.ports = {fort.port(), 0, garbage.port(), array.port(), silent.port(), canal.port()};
    config.timeout = 400ms;
    config.broadcast = false;
    const auto before = Clock::now();
    const DiscoveryResult result = discover_lan_servers(config);
    const auto took = Clock::now() - before;
    ASSERT_TRUE(result.error.empty()) << result.error;
    ASSERT_EQ(result.servers.size(), 2U);
    // Listed in the order the answers came.
    const bool fort_first = result.servers[0].name == "Fort";
    // Arrival order differs from run to run, so the two servers are sorted by name before their
    // fields are checked.
    const DiscoveredServer& first = result.servers[fort_first ? 0 : 1];
    const DiscoveredServer& second = result.servers[fort_first ? 1 : 0];
    EXPECT_EQ(first.name, "Fort");
    EXPECT_EQ(first.map, "Canal");
    EXPECT_EQ(first.endpoint, (ServerEndpoint{"127.0.0.1", fort.port()}));
    EXPECT_EQ(first.query_port, fort.port());
    // An answer counts only within the time-out, so no ping can exceed it.
    EXPECT_LE(first.ping_ms, 400);
    EXPECT_EQ(second.name, "Canal");
    EXPECT_EQ(second.mode, "ctf");
    EXPECT_EQ(second.players, 2);
    EXPECT_EQ(second.endpoint, (ServerEndpoint{"127.0.0.1", canal.port()}));
    EXPECT_GE(took, 400ms) << "answers are collected until the time-out";
    EXPECT_LT(took, 5s);
    EXPECT_EQ(silent.queries(), 1U);
}

// The limit counts entries of the list, not distinct ports. The same quiet port fills 63 places
// and the sixty-fourth is still asked. If repeats were dropped before counting, the sixty-fifth
// entry would become the third and would be asked too.
TEST(LanDiscovery, OnlyTheFirst64PortsAreAsked) {
    const HeldUdpPort quiet;  // takes the query and never answers
    const FakeLanResponder last_asked({R"({"name":"Sixty-four"})"});
    const FakeLanResponder not_asked({R"({"name":"Sixty-five"})"});
    LanDiscoveryConfig config;
    config.ports.assign(63, quiet.port());
    config.ports.push_back(last_asked.port());
    config.ports.push_back(not_asked.port());
    config.timeout = 300ms;
    config.broadcast = false;
    const DiscoveryResult result = discover_lan_servers(config);
    ASSERT_EQ(result.servers.size(), 1U) << result.error;
    EXPECT_EQ(result.servers[0].name, "Sixty-four");
    EXPECT_EQ(not_asked.queries(), 0U);
}

TEST(LanDiscovery, AServerOnThisMachineIsListedOnceUnderLoopback) {
    const std::string answer = R"({"name":"Fort","map":"Canal","game_mode":"tdm"})";
    const FakeLanResponder lan_side({answer}, 0, "127.0.0.2");
    ASSERT_NE(lan_side.port(), 0);
    // The first responder is given port 0 and gets a free port; the other two must take that same
    // port, or their answers would belong to different servers.
    const FakeLanResponder loopback_side({answer}, lan_side.port(), "127.0.0.1");
    const FakeLanResponder other_host({answer}, lan_side.port(), "127.0.0.3");
    ASSERT_NE(loopback_side.port(), 0);
    ASSERT_NE(other_host.port(), 0);
    const std::uint16_t port = lan_side.port();

    // Whichever answer comes first, the machine's server is 127.0.0.1 once.
    for (const bool loopback_first : {false, true}) {
        std::vector<ServerEndpoint> targets{{"127.0.0.2", port}, {"127.0.0.1", port}};
        // Swapping the targets changes which address is asked first, so that either answer gets
        // its chance to arrive before the other.
        if (loopback_first) std::swap(targets[0], targets[1]);
        const DiscoveryResult result = query_lan(targets, 300ms, 8, false);
        ASSERT_EQ(result.servers.size(), 1U) << loopback_first;
        EXPECT_EQ(result.servers[0].endpoint.host, "127.0.0.1") << loopback_first;
    }
    // Two other hosts with the same answer are two servers.
    const std::vector<ServerEndpoint> elsewhere{{"127.0.0.2", port}, {"127.0.0.3", port}};
    const DiscoveryResult result = query_lan(elsewhere, 300ms, 8, false);
    EXPECT_EQ(result.servers.size(), 2U);
}

TEST(LanDiscovery, AProbeReturnsAtTheFirstAnswerOrAfterItsTimeOut) {
    const FakeLanResponder answering({R"({"game_mode":"ctf"})"});
    const FakeLanResponder broken({"{"});
    const FakeLanResponder silent({});
    ServerEndpoint endpoint{"127.0.0.1", answering.port()};
    auto before = Clock::now();
    // The time-out of ten seconds is twice the bound checked below, so a probe that waited for its
    // end would fail the test.
    DiscoveryResult result = probe_lan_server(endpoint, 10s);
    EXPECT_LT(Clock::now() - before, 5s) << "the first valid answer ends the probe";
    ASSERT_EQ(result.servers.size(), 1U) << result.error;
    EXPECT_EQ(result.servers[0].mode, "ctf") << "the caller compares the mode";

    // A broken answer is treated like silence: the probe goes on waiting for its full 150 ms
    // instead of returning at once.
    for (const std::uint16_t port : {broken.port(), silent.port()}) {
        endpoint.port = port;
        before = Clock::now();
        result = probe_lan_server(endpoint, 150ms);
        const auto took = Clock::now() - before;
        // Finding nothing is not an error, so a caller has to look at the server list to learn
        // whether the probe succeeded.
        EXPECT_TRUE(result.error.empty()) << result.error;
        EXPECT_TRUE(result.servers.empty());
        EXPECT_GE(took, 150ms);
        EXPECT_LT(took, 2s);
    }
    EXPECT_EQ(silent.queries(), 1U) << "one query, no broadcast";
}

}  // namespace
}  // namespace quarrion::network
