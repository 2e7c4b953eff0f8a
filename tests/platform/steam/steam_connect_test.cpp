#include "platform/steam/steam_connect.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/steam/steam_overlay_input_gate.h"

namespace quarrion::platform {
namespace {

using Kind = SteamJoinTargetKind;

struct ParseCase {
    std::string text;
    std::optional<SteamJoinTarget> expected;
};

SteamJoinTarget host(std::uint64_t id, std::string password = {}) {
    return {Kind::host, id, {}, std::move(password)};
}
SteamJoinTarget endpoint(std::string text, std::string password = {}) {
    return {Kind::endpoint, 0, std::move(text), std::move(password)};
}
SteamJoinTarget lobby(std::uint64_t id) {
    return {Kind::lobby, id, {}, {}};
}

TEST(SteamJoinText, ParsesEveryAcceptedFormAndRefusesTheRest) {
    const std::string long_valid = "+connect steam:5" + std::string(1025 - 16, ' ');
    const std::vector<ParseCase> cases = {
        {"+connect steam:5", host(5)},
        {"steam:007", host(7)},
        {"--connect 203.0.113.5:32887 --password hunter2",
         endpoint("203.0.113.5:32887", "hunter2")},
        {"+connect steam:5 --password pw", host(5, "pw")},
        {"+connect_lobby 9", lobby(9)},
        {"--connect-lobby 9 +password pw", lobby(9)},
        {"+connect_lobby 9 +connect steam:5", lobby(9)},
        {"+connect steam:5 +connect_lobby 9", host(5)},
        {"\t203.0.113.5:32887\r\n", endpoint("203.0.113.5:32887")},
        {"a:1", endpoint("a:1")},
        {"host:00080", endpoint("host:00080")},
        {"steam:18446744073709551615", host(18446744073709551615ull)},
        {"", std::nullopt},
        {"+connect", std::nullopt},
        {"+password pw +password pw +connect steam:5", std::nullopt},
        {"+password pw", std::nullopt},
        {"steam:", std::nullopt},
        {"steam:abc", std::nullopt},
        {"steam:000", std::nullopt},
        {"steam:0", std::nullopt},
        {"steam:18446744073709551616", std::nullopt},
        {"host:0", std::nullopt},
        {"host:65536", std::nullopt},
        {"[::1]:32887", std::nullopt},
        {":1", std::nullopt},
        {"a:", std::nullopt},
        {"steam:123 extra", std::nullopt},
        {"+connect steam:5 --password " + std::string(65, 'p'), std::nullopt},
        {"+connect steam:5 --password " + std::string(64, 'p'), host(5, std::string(64, 'p'))},
        {"+connect steam:5 --password a\x7f", std::nullopt},
        {long_valid, std::nullopt},
    };
    for (const ParseCase& c : cases)
        EXPECT_EQ(parse_steam_join_target(c.text), c.expected) << c.text;
    EXPECT_EQ(long_valid.size(), 1025u);
    EXPECT_EQ(parse_steam_join_target(long_valid.substr(0, 1024)), host(5));
}

TEST(SteamJoinText, HostAddressIsOnlyAHostTargetsId) {
    EXPECT_EQ(parse_steam_host_address("steam:76561197960287930"), 76561197960287930ull);
    EXPECT_EQ(parse_steam_host_address("+connect steam:5"), 5u);
    EXPECT_EQ(parse_steam_host_address("+connect 1.2.3.4:5"), 0u);
    EXPECT_EQ(parse_steam_host_address("+connect_lobby 9"), 0u);
}

TEST(SteamJoinText, ConnectStringsNeverNameThisMachine) {
    EXPECT_EQ(steam_host_connect_string(0), "+connect steam:0");
    EXPECT_EQ(steam_host_connect_string(42), "+connect steam:42");
    EXPECT_EQ(endpoint_connect_string("203.0.113.5", 32887), "+connect 203.0.113.5:32887");
    for (const char* local :
         {"127.0.1.1", "localhost", "LOCALHOST", "LocalHost", "0.0.0.0", "::1", "[::1]"})
        EXPECT_EQ(endpoint_connect_string(local, 32887), std::nullopt) << local;
    EXPECT_EQ(endpoint_connect_string("10.0.0.2", 0), std::nullopt);
    EXPECT_EQ(endpoint_connect_string("", 1), std::nullopt);
    EXPECT_EQ(endpoint_connect_string("bad host", 1), std::nullopt);

    EXPECT_TRUE(join_target_names_this_machine(endpoint("LOCALHOST:32887")));
    EXPECT_TRUE(join_target_names_this_machine(endpoint("127.0.0.1:1")));
    EXPECT_FALSE(join_target_names_this_machine(endpoint("203.0.113.5:1")));
    EXPECT_FALSE(join_target_names_this_machine(host(5)));
}

// The first address of each family this machine's interfaces hold other
// than loopback, as text; empty when it has none.
std::vector<std::string> interface_addresses() {
    std::vector<std::string> out;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return out;
    for (const ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
        if (i->ifa_addr == nullptr || (i->ifa_flags & IFF_LOOPBACK) != 0) continue;
        char text[INET6_ADDRSTRLEN] = {};
        if (i->ifa_addr->sa_family == AF_INET)
            ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr, text,
                        sizeof text);
        else if (i->ifa_addr->sa_family == AF_INET6 &&
                 !IN6_IS_ADDR_LINKLOCAL(
                     &reinterpret_cast<const sockaddr_in6*>(i->ifa_addr)->sin6_addr))
            ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(i->ifa_addr)->sin6_addr,
                        text, sizeof text);
        if (text[0] != '\0') out.emplace_back(text);
    }
    ::freeifaddrs(list);
    return out;
}

TEST(SteamJoinText, EverySpellingOfThisMachineIsFound) {
    struct Case {
        std::string host;
        bool local;
    };
    std::vector<Case> cases = {
        {"2130706433", true},  // 127.0.0.1 as one number
        {"0177.0.0.1", true},  // octal
        {"0x7f.1", true},      // hexadecimal, two parts
        {"0x7F000001", true},
        {"127.1", true},
        {"0", true},        // 0.0.0.0
        {"0.1.2.3", true},  // this network
        {"localhost", true},
        {"game.LOCALHOST", true},
        {"::1", true},
        {"[::1]", true},
        {"0:0:0:0:0:0:0:1", true},
        {"::", true},
        {"[::]", true},
        {"::ffff:127.0.0.1", true},  // IPv4 carried in IPv6
        {"::ffff:7f00:2", true},
        {"203.0.113.5", false},
        {"3405803781", false},  // 203.0.113.5 as one number
        {"2001:db8::1", false},
        {"::ffff:203.0.113.5", false},
        {"", false},
        {"[]", false},
    };
    char name[256] = {};
    ASSERT_EQ(::gethostname(name, sizeof name - 1), 0);
    cases.push_back({name, true});  // /etc/hosts maps it to 127.0.1.1 or an interface
    for (const std::string& address : interface_addresses())
        cases.push_back({address, true});
    for (const Case& c : cases)
        EXPECT_EQ(host_names_this_machine(c.host), c.local) << c.host;

    EXPECT_TRUE(join_target_names_this_machine(endpoint("2130706433:32887")));
    EXPECT_TRUE(join_target_names_this_machine(endpoint(std::string(name) + ":32887")));
    EXPECT_EQ(endpoint_connect_string("0x7f.1", 32887), std::nullopt);
    EXPECT_EQ(endpoint_connect_string(name, 32887), std::nullopt);
}

TEST(SteamJoinDeduplication, RefusesARepeatWithinTheWindowOnly) {
    SteamJoinDeduplicator dedup(5000);
    const auto t0 = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    EXPECT_TRUE(dedup.accept(host(5), t0));
    EXPECT_FALSE(dedup.accept(host(5), t0 + std::chrono::milliseconds(4999)));
    EXPECT_TRUE(dedup.accept(host(5), t0 + std::chrono::milliseconds(5000)));
    EXPECT_TRUE(dedup.accept(host(5, "other"), t0 + std::chrono::milliseconds(5001)));
}

TEST(SteamOverlayGate, TurnsOverlayValuesIntoEvents) {
    SteamOverlayInputGate gate;
    EXPECT_EQ(gate.observe(false, 2), SteamOverlayInputEvent::activated);
    EXPECT_EQ(gate.observe(false, 3), SteamOverlayInputEvent::activated);
    EXPECT_EQ(gate.observe(false, 3), SteamOverlayInputEvent::none);
    EXPECT_EQ(gate.observe(true, 4), SteamOverlayInputEvent::opened);
    EXPECT_TRUE(gate.open());
    EXPECT_EQ(gate.observe(true, 4), SteamOverlayInputEvent::none);
    EXPECT_EQ(gate.reset(), SteamOverlayInputEvent::closed);
    EXPECT_EQ(gate.reset(), SteamOverlayInputEvent::none);
    EXPECT_FALSE(gate.open());
}

}  // namespace
}  // namespace quarrion::platform
