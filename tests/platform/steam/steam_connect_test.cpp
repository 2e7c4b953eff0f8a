/*
 * Pins down how Steam join text becomes a target to connect to. Text is parsed into a host id, an
 * endpoint or a lobby; check_join_target then refuses endpoints that lead back to this machine and
 * replaces a server name with the IPv4 address it resolved to, and SteamJoinLookup does that check
 * on its own thread. Writing connect strings follows the same rule about local addresses. The last
 * two tests cover the deduplicator, which is handed its times, and the overlay gate, which turns
 * successive readings into events.
 */
#include "platform/steam/steam_connect.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/steam/steam_overlay_input_gate.h"

namespace quarrion::platform {
namespace {

using Kind = SteamJoinTargetKind;

// An empty expected value means that the parser must refuse the text as a whole.
struct ParseCase {
    std::string text;
    std::optional<SteamJoinTarget> expected;
};

// These three helpers fill the target's fields by position: kind, numeric id, endpoint text,
// password. A host leaves the text empty and an endpoint leaves the id zero, so comparing whole
// targets also catches a value put into the wrong field.
SteamJoinTarget host(std::uint64_t id, std::string password = {}) {
    return {Kind::host, id, {}, std::move(password)};
}
SteamJoinTarget endpoint(std::string text, std::string password = {}) {
    return {Kind::endpoint, 0, std::move(text), std::move(password)};
}
// Takes no password because the parser drops one given beside a lobby: "--connect-lobby 9
// +password pw" must equal lobby(9).
SteamJoinTarget lobby(std::uint64_t id) {
    return {Kind::lobby, id, {}, {}};
}

// When a text names two targets the first one wins, whichever kind it is. The numeric limits are
// tried on both sides: the largest 64-bit id passes and one more is refused, port 65536 is
// refused, and a password may have 64 characters but not 65. A password option given twice refuses
// the text even though a valid target follows.
TEST(SteamJoinText, ParsesEveryAcceptedFormAndRefusesTheRest) {
    // The valid part is 16 characters long, so 1009 spaces bring the text to 1025, one over the
    // accepted length.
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
    // Cut to 1024 characters the same text parses, which shows that the length alone caused the
    // refusal and that trailing spaces are ignored.
    EXPECT_EQ(parse_steam_join_target(long_valid.substr(0, 1024)), host(5));
}

// Zero stands for "not a host target". It cannot be confused with a real id, since the parser
// refuses steam:0.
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
    // Loopback, wildcard and localhost spellings, in any letter case tried here, give no connect
    // string, because another machine following such a text would reach itself.
    for (const char* local :
         {"127.0.1.1", "localhost", "LOCALHOST", "LocalHost", "0.0.0.0", "::1", "[::1]"})
        EXPECT_EQ(endpoint_connect_string(local, 32887), std::nullopt) << local;
    EXPECT_EQ(endpoint_connect_string("10.0.0.2", 0), std::nullopt);
    EXPECT_EQ(endpoint_connect_string("", 1), std::nullopt);
    EXPECT_EQ(endpoint_connect_string("bad host", 1), std::nullopt);

    // The same rule holds on the receiving side: a local endpoint yields no target, while a remote
    // address and a host id come back unchanged.
    EXPECT_FALSE(check_join_target(endpoint("LOCALHOST:32887")).target);
    EXPECT_FALSE(check_join_target(endpoint("127.0.0.1:1")).target);
    EXPECT_EQ(check_join_target(endpoint("203.0.113.5:1")).target, endpoint("203.0.113.5:1"));
    EXPECT_EQ(check_join_target(host(5)).target, host(5));
}

// The first address of each family this machine's interfaces hold other
// than loopback, as text; empty when it has none.
std::vector<std::string> interface_addresses() {
    // Gathers each IPv4 address and each IPv6 address that is not link-local from the interfaces
    // not flagged as loopback. A failing getifaddrs gives an empty list, so the caller then simply
    // has fewer cases to try.
    std::vector<std::string> out;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return out;
    for (const ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
        // An interface without an address has a null ifa_addr, which must be skipped before its
        // family is read.
        if (i->ifa_addr == nullptr || (i->ifa_flags & IFF_LOOPBACK) != 0) continue;
        // Cleared for each entry, so that a family handled by neither branch, or a link-local
        // address, leaves the text empty and is not added below.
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
    // One byte less than the buffer is offered, so the last byte stays zero and the name is
    // terminated even if gethostname cuts it short.
    char name[256] = {};
    ASSERT_EQ(::gethostname(name, sizeof name - 1), 0);
    cases.push_back({name, true});  // /etc/hosts maps it to 127.0.1.1 or an interface
    // The machine's own outward addresses lead back to it just as loopback does, so they must be
    // recognised as local too.
    for (const std::string& address : interface_addresses())
        cases.push_back({address, true});
    for (const Case& c : cases)
        EXPECT_EQ(host_names_this_machine(c.host), c.local) << c.host;

    // The spellings must also be caught by the callers of the host test: the check of an incoming
    // endpoint and the writer of connect strings.
    EXPECT_FALSE(check_join_target(endpoint("2130706433:32887")).target);
    EXPECT_FALSE(check_join_target(endpoint(std::string(name) + ":32887")).target);
    EXPECT_EQ(endpoint_connect_string("0x7f.1", 32887), std::nullopt);
    EXPECT_EQ(endpoint_connect_string(name, 32887), std::nullopt);
}

// A server's name is looked up once, and the join goes on toward the IPv4
// address it was checked on: a name answering elsewhere the second time
// cannot lead the connection there. Addresses in any numeric spelling and
// Steam ids need no lookup.
TEST(SteamJoinCheck, ANameIsJoinedAtTheAddressItWasCheckedOn) {
    // Each inner list of answers is one lookup's full result. An absent endpoint means the join
    // must be refused with the given text.
    struct Case {
        const char* name;
        std::vector<std::vector<std::string>> answers;  // one per lookup
        std::optional<std::string> endpoint;            // joined, else refused
        std::string refusal;
    };
    // One local address among several is enough to refuse the name, even when a usable remote one
    // stands first. Otherwise the first IPv4 answer is taken and IPv6 answers are passed over. An
    // answer that is not an address counts like no answer at all.
    const Case cases[] = {
        {"an address elsewhere", {{"203.0.113.5"}}, "203.0.113.5:32887", ""},
        {"elsewhere, then here", {{"203.0.113.5"}, {"127.0.0.1"}}, "203.0.113.5:32887", ""},
        {"first IPv4 of several",
         {{"2001:db8::1", "198.51.100.7", "203.0.113.5"}},
         "198.51.100.7:32887",
         ""},
        {"one address here", {{"203.0.113.5", "127.0.0.1"}}, std::nullopt, "names this machine"},
        {"IPv6 loopback", {{"2001:db8::1", "::1"}}, std::nullopt, "names this machine"},
        {"IPv6 only", {{"2001:db8::1"}}, std::nullopt, "names a server without an IPv4 address"},
        {"no answer", {{}}, std::nullopt, "names a server that does not resolve"},
        {"not an address",
         {{"play.example"}},
         std::nullopt,
         "names a server that does not resolve"},
    };
    for (const Case& c : cases) {
        std::size_t lookups = 0;
        const SteamHostLookup lookup = [&](const std::string& name) {
            EXPECT_EQ(name, "play.example") << c.name;
            return c.answers[std::min(lookups++, c.answers.size() - 1)];
        };
        const SteamJoinTarget asked = endpoint("play.example:32887", "pw");
        EXPECT_TRUE(join_target_needs_lookup(asked));
        const SteamJoinCheck checked = check_join_target(asked, lookup);
        EXPECT_EQ(lookups, 1u) << c.name;
        EXPECT_EQ(checked.refusal, c.refusal) << c.name;
        if (c.endpoint)
            EXPECT_EQ(checked.target, endpoint(*c.endpoint, "pw")) << c.name;
        else
            EXPECT_FALSE(checked.target) << c.name;
    }

    // Handed to targets that must be decided without resolving anything; any call to it fails the
    // test.
    const SteamHostLookup never = [](const std::string& name) {
        ADD_FAILURE() << "looked up " << name;
        return std::vector<std::string>{};
    };
    // An empty second value means refused. The first entry also shows that a numeric spelling is
    // rewritten in dotted form: 3405803781 becomes 203.0.113.5.
    const std::pair<SteamJoinTarget, std::optional<SteamJoinTarget>> numeric[] = {
        {endpoint("3405803781:1"), endpoint("203.0.113.5:1")},  // one number
        {endpoint("0x7f.1:1"), std::nullopt},
        {endpoint("localhost:1"), std::nullopt},
        {endpoint("game.localhost:1"), std::nullopt},
        {host(5), host(5)},
        {lobby(9), lobby(9)},
    };
    for (const auto& [asked, joined] : numeric) {
        EXPECT_FALSE(join_target_needs_lookup(asked)) << asked.endpoint;
        EXPECT_EQ(check_join_target(asked, never).target, joined) << asked.endpoint;
    }
}

// The lookups run on the lookup's own thread: a resolver that does not answer
// holds no caller, and of the joins sent meanwhile the newest is checked next.
TEST(SteamJoinLookup, AResolverThatDoesNotAnswerHoldsNoCaller) {
    // The test holds the resolver at its first name until answer is set. The promises are declared
    // before the lookup, so they outlive it and its callback can go on using them by reference.
    std::promise<void> answer;
    std::shared_future<void> answered = answer.get_future().share();
    std::promise<void> asked;
    SteamJoinLookup lookup([&, first = true](const std::string& name) mutable {
        // Just the first call signals and waits. Signalling again would throw, since a promise can
        // be set once.
        if (std::exchange(first, false)) {
            asked.set_value();
            answered.wait();
        }
        return name == "far.example" ? std::vector<std::string>{"203.0.113.5"}
                                     : std::vector<std::string>{"127.0.0.1"};
    });
    lookup.check(endpoint("slow.example:1"), "Steam Join Game");
    // Waits until the resolver is busy with slow.example. Without this the later checks could
    // replace that name before its lookup began, and just one result would come back.
    asked.get_future().wait();
    lookup.check(endpoint("near.example:2"), "a Steam relaunch");
    // Replaces near.example, which is still waiting, so near.example never yields a result.
    lookup.check(endpoint("far.example:3"), "a Steam lobby");
    EXPECT_TRUE(lookup.take_checked().empty());
    answer.set_value();
    std::vector<SteamJoinLookup::Checked> checked;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Results may arrive one at a time, so batches are gathered until both are in. The deadline
    // keeps a missing result from hanging the test.
    while (checked.size() < 2 && std::chrono::steady_clock::now() < deadline) {
        for (SteamJoinLookup::Checked& one : lookup.take_checked())
            checked.push_back(std::move(one));
        std::this_thread::yield();
    }
    ASSERT_EQ(checked.size(), 2u);
    // The source label travels with its own request: the slow name resolved to loopback and is
    // refused, then the newest join succeeds.
    EXPECT_EQ(checked[0].source, "Steam Join Game");
    EXPECT_EQ(checked[0].check.refusal, "names this machine");
    EXPECT_EQ(checked[1].source, "a Steam lobby");
    EXPECT_EQ(checked[1].check.target, endpoint("203.0.113.5:3"));
}

TEST(SteamJoinDeduplication, RefusesARepeatWithinTheWindowOnly) {
    SteamJoinDeduplicator dedup(5000);
    // All times are computed from this point and passed in, so the window is tested to the
    // millisecond without sleeping.
    const auto t0 = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    EXPECT_TRUE(dedup.accept(host(5), t0));
    EXPECT_FALSE(dedup.accept(host(5), t0 + std::chrono::milliseconds(4999)));
    // The window runs from the accepted join at t0 and excludes its end. The repeat refused at
    // 4999 ms did not extend it, or this one, 1 ms later, would be refused as well.
    EXPECT_TRUE(dedup.accept(host(5), t0 + std::chrono::milliseconds(5000)));
    // A different password makes a different target, so this passes 1 ms after the last accepted
    // join.
    EXPECT_TRUE(dedup.accept(host(5, "other"), t0 + std::chrono::milliseconds(5001)));
}

// While the overlay is closed, a changed number reports an activation and a repeated one reports
// nothing. Opening takes precedence over the number changing in the same reading, as with (true,
// 4). A reset closes an open gate once and is silent after that.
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
