// The local network's server query against real UDP responders on loopback:
// answers with the right fields, a wrong mode, garbage and silence; the
// reading of one answer datagram as a table.
#include "network/discovery/lan_discovery.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/environment_lock.h"
#include "tests/support/fake_local_server.h"
#include "tests/support/process.h"

namespace quarrion::network {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using quarrion::testing::FakeLanResponder;
using quarrion::testing::HeldUdpPort;

// The address that the parser tests pass as the origin of a datagram. The parser uses it for the
// endpoint and for the name when the answer gives none.
const ServerEndpoint sender{"10.0.0.5", 27015};

// Raised in the signal handler on the test's thread and read from the responder's callback, hence
// an atomic.
std::atomic<int> signals_caught{0};
void count_signal(int) {
    signals_caught.fetch_add(1);
}

// Waits, at most for the time, until the condition holds.
template <typename Condition>
bool eventually(Condition condition, std::chrono::milliseconds within = 30s) {
    // The condition is tested before the clock, so it is tried at least once even when the time
    // allowed is zero. The loop yields instead of sleeping, to notice a short-lived state quickly.
    const auto deadline = Clock::now() + within;
    while (!condition()) {
        if (Clock::now() >= deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

// The program as the shell would find it on PATH; empty when it is not there.
std::filesystem::path program_on_path(const std::string& name) {
    // Falls back to the two usual directories when PATH is not set at all.
    const std::string path = core::environment_value("PATH").value_or("/usr/bin:/bin");
    std::size_t start = 0;
    while (start <= path.size()) {
        // The last entry has no colon after it: find then gives npos, and min turns that into the
        // end of the string. With "/usr/bin:/bin", 13 characters long, the entries are 0 to 8 and
        // 9 to 13, and the next start of 14 ends the loop.
        const std::size_t end = std::min(path.find(':', start), path.size());
        const std::filesystem::path candidate =
            std::filesystem::path(path.substr(start, end - start)) / name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return {};
}

// True while the thread of this process is blocked in ppoll.
bool waits_in_ppoll(long thread_id) {
    std::ifstream state("/proc/self/task/" + std::to_string(thread_id) + "/syscall");
    // For a blocked thread the kernel writes the system call number first. For a running one it
    // writes a word, so reading a number fails and the result is false.
    long number = -1;
    return static_cast<bool>(state >> number) && number == SYS_ppoll;
}

// Each row gives one datagram and the record expected from it. A missing field, a wrong type or a
// number that does not fit in 16 bits costs only that field, which takes its default, while the
// rest of the answer is kept. So a players_max of 65536 becomes 32, but 65535 stands.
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
    // At 300 bytes the name is over the limit of 255. The row after it puts a two-byte character
    // on bytes 255 and 256, where a plain cut would leave half of it.
    const std::string long_name(300, 'n');
    const Case cases[] = {
        {"every field",
         R"({"name":"Fort","map":"Canal","game_mode":"CTF","players_current":3,"players_max":16})",
         "Fort", "Canal", "ctf", 3, 16, false},
        {"nothing given", "{}", "zhq://10.0.0.5:27015", "Unknown", "tdm", 0, 32, false},
        {"a name of 300 bytes keeps 255", R"({"name":")" + long_name + R"("})",
         long_name.substr(0, 255), "Unknown", "tdm", 0, 32, false},
        {"a character across byte 255 is left out whole",
         R"({"name":")" + std::string(254, 'n') + "\xc3\xa9" + R"("})", std::string(254, 'n'),
         "Unknown", "tdm", 0, 32, false},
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
        // The 12 is the measured ping, which the parser passes on as it is; it does not come from
        // the datagram.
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
        // The answer carries no query port, so the sender's own port is used.
        EXPECT_EQ(server.query_port, 27015);
        EXPECT_EQ(server.ping_ms, 12);
        EXPECT_TRUE(server.lan);
        EXPECT_EQ(server.region, "europe");
        EXPECT_TRUE(server.identifier.empty());
    }
}

// Two kinds of failure are told apart: text that is not valid JSON, and valid JSON whose top value
// is not an object. Exactly 128 nested arrays still parse and so fall into the second kind, while
// the 129th bracket, at byte offset 128, gives the nesting error.
TEST(LanDiscovery, ABrokenAnswerIsAnErrorValue) {
    struct Case {
        std::string datagram;
        std::string error_start;
    };
    const Case cases[] = {
        {"", "invalid LAN response JSON: "},
        {"HELLOLAN", "invalid LAN response JSON: "},
        {R"({"name":"Fort"} trailing)", "invalid LAN response JSON: "},
        {R"({"name":"Fort"} // note)", "invalid LAN response JSON: "},
        {R"({"name":"Fo)", "invalid LAN response JSON: "},
        {"{\"name\":\"\xC3\"}", "invalid LAN response JSON: "},
        // Nesting past the JSON limit is refused before it is parsed; the
        // deepest an 8 KiB answer can hold.
        {std::string(4'096, '[') + std::string(4'096, ']'),
         "invalid LAN response JSON: parse error at byte 128: nesting deeper than 128 levels"},
        {std::string(128, '[') + std::string(128, ']'), "LAN response must be a JSON object"},
        {"[]", "LAN response must be a JSON object"},
        {"\"Fort\"", "LAN response must be a JSON object"},
    };
    for (const Case& c : cases) {
        const DiscoveryResult result = parse_lan_server_response(c.datagram, sender, 0);
        // Only the start is compared, because the JSON reader's own detail follows the prefix. The
        // row with deep nesting spells out the whole message.
        EXPECT_TRUE(result.error.starts_with(c.error_start)) << c.datagram << ": " << result.error;
        EXPECT_TRUE(result.servers.empty()) << c.datagram;
    }
}

// Each row spoils one part of an otherwise usable request. A list holding only port 0 counts as
// having no targets, though the list itself is not empty.
TEST(LanDiscovery, ARequestWithoutTargetsOrTimeIsRefused) {
    struct Case {
        const char* name;
        std::vector<std::uint16_t> ports;
        std::chrono::milliseconds timeout;
        std::uint64_t max_servers;
    };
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
        // Keeps the request on this machine should one of these configurations be accepted after
        // all.
        config.broadcast = false;
        const DiscoveryResult result = discover_lan_servers(config);
        EXPECT_EQ(result.error, "invalid LAN discovery request") << c.name;
        EXPECT_TRUE(result.servers.empty()) << c.name;
    }
}

TEST(LanDiscovery, TheQueryListsTheServersThatAnswerWellOnce) {
    // The five responders cover two good servers, a sender whose first datagram is bad, valid JSON
    // of the wrong shape, and no answer. The bad ones must neither appear in the list nor turn the
    // result into an error.
    const FakeLanResponder fort({R"({"name":"Fort","map":"Canal","game_mode":"tdm"})"});
    const FakeLanResponder canal({R"({"name":"Canal","game_mode":"ctf","players_current":2})"});
    // The first datagram of a sender decides: the valid one after it is
    // ignored.
    const FakeLanResponder garbage({"not json", R"({"name":"Late"})"});
    const FakeLanResponder array({"[1,2]"});
    const FakeLanResponder silent({});
    for (const FakeLanResponder* responder : {&fort, &canal, &garbage, &array, &silent})
        ASSERT_NE(responder->port(), 0);

    LanDiscoveryConfig config;
    // The 0 in the middle must be passed over without spoiling the request, unlike a list with
    // nothing but zeros.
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
    const DiscoveredServer& first = result.servers[fort_first ? 0 : 1];
    const DiscoveredServer& second = result.servers[fort_first ? 1 : 0];
    EXPECT_EQ(first.name, "Fort");
    EXPECT_EQ(first.map, "Canal");
    EXPECT_EQ(first.endpoint, (ServerEndpoint{"127.0.0.1", fort.port()}));
    EXPECT_EQ(first.query_port, fort.port());
    EXPECT_LE(first.ping_ms, 400);
    EXPECT_EQ(second.name, "Canal");
    EXPECT_EQ(second.mode, "ctf");
    EXPECT_EQ(second.players, 2);
    EXPECT_EQ(second.endpoint, (ServerEndpoint{"127.0.0.1", canal.port()}));
    // The query cannot know how many servers will answer, so it has to last the full 400ms even
    // after both good answers are in. The upper bound of 5s is wide to allow for a slow machine.
    EXPECT_GE(took, 400ms) << "answers are collected until the time-out";
    EXPECT_LT(took, 5s);
    // A port without an answer is asked once and not again during the wait.
    EXPECT_EQ(silent.queries(), 1U);
}

TEST(LanDiscovery, OnlyTheFirst64PortsAreAsked) {
    const HeldUdpPort quiet;  // takes the query and never answers
    const FakeLanResponder last_asked({R"({"name":"Sixty-four"})"});
    const FakeLanResponder not_asked({R"({"name":"Sixty-five"})"});
    LanDiscoveryConfig config;
    // Fills 63 places with one port, so that the next is the 64th and the one after it the 65th.
    // The repeats use up places: if they were merged before the cut, only three ports would remain
    // and the last would be asked too.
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
    // Reuses the port chosen for the first responder, as the merge is about one port seen at two
    // addresses. This works because each responder binds its own address.
    const FakeLanResponder loopback_side({answer}, lan_side.port(), "127.0.0.1");
    const FakeLanResponder other_host({answer}, lan_side.port(), "127.0.0.3");
    ASSERT_NE(loopback_side.port(), 0);
    ASSERT_NE(other_host.port(), 0);
    const std::uint16_t port = lan_side.port();

    // Whichever answer comes first, the machine's server is 127.0.0.1 once.
    for (const bool loopback_first : {false, true}) {
        std::vector<ServerEndpoint> targets{{"127.0.0.2", port}, {"127.0.0.1", port}};
        // Turns the order of the queries around. That makes either answer likely to be first but
        // does not fix the order of arrival, which the next test does.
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

TEST(LanDiscovery, TheLoopbackAnswerAfterTheLanOneTakesItsPlace) {
    const std::string answer = R"({"name":"a","map":"m","game_mode":"CCTF"})";
    const FakeLanResponder lan_side({answer}, 0, "127.0.0.2");
    ASSERT_NE(lan_side.port(), 0);
    // The loop-back side answers once the other one has.
    const FakeLanResponder loopback_side({answer}, lan_side.port(), "127.0.0.1", 0,
                                         [&] { lan_side.wait_until_answered(); });
    ASSERT_NE(loopback_side.port(), 0);
    // Both targets must be asked: the loopback side waits for the other to answer, which it does
    // only after its own query.
    const std::vector<ServerEndpoint> targets{{"127.0.0.2", lan_side.port()},
                                              {"127.0.0.1", lan_side.port()}};
    const DiscoveryResult result = query_lan(targets, 1s, 8, false);
    ASSERT_EQ(result.servers.size(), 1U) << result.error;
    const DiscoveredServer& server = result.servers[0];
    EXPECT_EQ(server.endpoint, (ServerEndpoint{"127.0.0.1", lan_side.port()}));
    // The entry that took the place must be complete: the mode in lower case, the classic flag
    // that follows from it, and the LAN mark.
    EXPECT_EQ(server.mode, "cctf");
    EXPECT_TRUE(server.classic);
    EXPECT_TRUE(server.lan);
}

TEST(LanDiscovery, ASignalDuringTheWaitDoesNotEndTheCollection) {
    struct sigaction counting {};
    counting.sa_handler = count_signal;
    sigemptyset(&counting.sa_mask);
    // With no flags the interrupted wait returns to the caller with EINTR, and the query has to go
    // on waiting for the time that is left.
    counting.sa_flags = 0;  // no SA_RESTART
    struct sigaction previous {};
    ASSERT_EQ(::sigaction(SIGUSR1, &counting, &previous), 0);
    // Clears the count from an earlier run in the same process, which would otherwise satisfy the
    // callback before this signal is handled.
    signals_caught = 0;
    // The probe runs on this thread, so its identity is taken here, before the callback on the
    // responder's side needs it. The signal is sent by pthread_t, while /proc is indexed by the
    // kernel's thread id.
    const pthread_t waiting = ::pthread_self();
    const long waiting_id = ::syscall(SYS_gettid);
    bool interrupted = false;
    // Between the query and its answer: once the probe waits, a signal
    // breaks its wait; the answer follows once the handler ran.
    const FakeLanResponder responder({R"({"name":"after the signal"})"}, 0, "127.0.0.1", 0, [&] {
        // The order matters: a signal sent before the thread is in ppoll would interrupt nothing,
        // and an answer sent before the handler ran could end the wait first. pthread_kill aims at
        // that one thread, since a signal to the whole process might be handled elsewhere.
        interrupted = eventually([&] { return waits_in_ppoll(waiting_id); }) &&
                      ::pthread_kill(waiting, SIGUSR1) == 0 &&
                      eventually([] { return signals_caught.load() > 0; });
    });
    // The time-out is long because the callback may itself wait up to 30s twice. The probe ends at
    // its first valid answer, so a normal run is short.
    const DiscoveryResult result = probe_lan_server({"127.0.0.1", responder.port()}, 60s);
    ::sigaction(SIGUSR1, &previous, nullptr);
    EXPECT_TRUE(interrupted);
    ASSERT_EQ(result.servers.size(), 1U) << result.error;
    EXPECT_EQ(result.servers[0].name, "after the signal");
}

// The broadcast leaves this machine, so it is only sent inside a network
// namespace of the test's own: the test runs itself again in one, with a
// private link and address, and the inner run asks the broadcast address.
TEST(LanDiscovery, TheBroadcastReachesAServerOnThePrivateLink) {
    // The variable marks the inner run. Without it the test only prepares the namespace and starts
    // itself; with it the test goes on to the queries below.
    if (!core::environment_value("QUARRION_LAN_NAMESPACE_RUN")) {
        const std::string link =
            "ip link set lo up && { ip link add q0 type dummy 2>/dev/null || "
            "{ ip link add q0 type veth peer name q1 && ip link set q1 up; }; } && "
            "ip addr add 10.77.0.1/24 dev q0 && ip link set q0 up && "
            "ip route add default dev q0";
        const std::filesystem::path unshare = program_on_path("unshare");
        if (unshare.empty()) GTEST_SKIP() << "no unshare program to make a network namespace";
        // A trial run of the link commands alone, so that a machine which does not allow them
        // skips the test instead of failing it. Its namespace goes away with the shell, and the
        // second run builds the link again.
        const testing::ProcessResult made =
            testing::run_process(unshare, {"--net", "--map-root-user", "sh", "-c", link});
        if (made.exit_status != 0)
            GTEST_SKIP() << "no network namespace with a private link here: " << made.err;
        testing::ProcessOptions inner;
        inner.set_env["QUARRION_LAN_NAMESPACE_RUN"] = "1";
        // After the script the shell takes the next two arguments as $0 and $1, the test program
        // and its filter. The exec makes the program's exit status that of the whole command. The
        // link /proc/self/exe is read here, because inside the shell it would name the shell.
        const testing::ProcessResult run = testing::run_process(
            unshare,
            {"--net", "--map-root-user", "sh", "-c", link + " && exec \"$0\" \"$1\"",
             std::filesystem::read_symlink("/proc/self/exe").string(),
             "--gtest_filter=LanDiscovery.TheBroadcastReachesAServerOnThePrivateLink"},
            inner);
        EXPECT_EQ(run.exit_status, 0) << run.out << run.err;
        // An exit status of 0 is not enough: a run that matched no test or skipped it exits with 0
        // as well, but does not report one passed test.
        EXPECT_NE(run.out.find("[  PASSED  ] 1 test"), std::string::npos) << run.out;
        // The outer run stops here, so no broadcast is sent from the machine's real network.
        return;
    }
    const FakeLanResponder responder({R"({"name":"b","map":"m"})"}, 0, "0.0.0.0");
    ASSERT_NE(responder.port(), 0);
    const std::vector<ServerEndpoint> broadcast_only{{"255.255.255.255", responder.port()}};
    DiscoveryResult result = query_lan(broadcast_only, 500ms, 8, true);
    ASSERT_EQ(result.servers.size(), 1U) << result.error;
    // The endpoint is the address the answer came from, not the broadcast address that was asked.
    EXPECT_EQ(result.servers[0].endpoint, (ServerEndpoint{"10.77.0.1", responder.port()}));

    // Asked on loop-back and by broadcast, the one server is listed once.
    LanDiscoveryConfig config;
    // The broadcast setting is left at its default, which includes the broadcast, as the query
    // count at the end shows.
    config.ports = {responder.port()};
    config.timeout = 500ms;
    result = discover_lan_servers(config);
    ASSERT_EQ(result.servers.size(), 1U) << result.error;
    EXPECT_EQ(result.servers[0].endpoint.host, "127.0.0.1");
    // One query came from the broadcast-only call and two from this one, by loopback and by
    // broadcast. Listing the server once therefore comes from merging answers, not from asking
    // less.
    EXPECT_EQ(responder.queries(), 3U);
}

TEST(LanDiscovery, AProbeReturnsAtTheFirstAnswerOrAfterItsTimeOut) {
    const FakeLanResponder answering({R"({"game_mode":"ctf"})"});
    const FakeLanResponder broken({"{"});
    const FakeLanResponder silent({});
    ServerEndpoint endpoint{"127.0.0.1", answering.port()};
    auto before = Clock::now();
    // With 10s allowed, returning within 5s proves that the probe does not wait out its time,
    // unlike the list query.
    DiscoveryResult result = probe_lan_server(endpoint, 10s);
    EXPECT_LT(Clock::now() - before, 5s) << "the first valid answer ends the probe";
    ASSERT_EQ(result.servers.size(), 1U) << result.error;
    EXPECT_EQ(result.servers[0].mode, "ctf") << "the caller compares the mode";

    // A broken answer is treated like silence: it neither ends the probe early nor sets an error,
    // so both ports use up the full 150ms and give an empty list.
    for (const std::uint16_t port : {broken.port(), silent.port()}) {
        endpoint.port = port;
        before = Clock::now();
        result = probe_lan_server(endpoint, 150ms);
        const auto took = Clock::now() - before;
        EXPECT_TRUE(result.error.empty()) << result.error;
        EXPECT_TRUE(result.servers.empty());
        EXPECT_GE(took, 150ms);
        EXPECT_LT(took, 2s);
    }
    EXPECT_EQ(silent.queries(), 1U) << "one query, no broadcast";
}

TEST(LanDiscovery, ListedServersWithoutAPingAreAskedForOne) {
    const FakeLanResponder answering({R"({"name":"Listed"})"});
    const FakeLanResponder by_query_port({R"({"name":"Query"})"});
    const FakeLanResponder silent({});
    const FakeLanResponder already_known({R"({"name":"Known"})"});
    // Builds an entry with just the fields that matter here. In this test 65'000 is the ping of a
    // server not yet measured, and a query port of 0 means that the endpoint's own port is asked.
    const auto listed = [](std::string host, std::uint16_t port, std::uint16_t query_port,
                           std::uint16_t ping) {
        DiscoveredServer server;
        server.endpoint = {std::move(host), port};
        server.query_port = query_port;
        server.ping_ms = ping;
        return server;
    };
    // In order: a server that answers, one reachable only on its query port, a silent one, one
    // with a known ping, and one given by name. The second has port 1 as its game port, so a query
    // sent there would go unanswered.
    std::vector<DiscoveredServer> servers = {
        listed("127.0.0.1", answering.port(), 0, 65'000),
        listed("127.0.0.1", 1, by_query_port.port(), 65'000),
        listed("127.0.0.1", silent.port(), 0, 65'000),
        listed("127.0.0.1", already_known.port(), 0, 40),
        listed("localhost", answering.port(), 0, 65'000),
    };
    const auto before = Clock::now();
    // Updates the entries in place and returns nothing, so an unanswered query shows only as an
    // unchanged ping.
    measure_unknown_pings(servers, 600ms);
    EXPECT_GE(Clock::now() - before, 600ms) << "the silent one is waited for";
    EXPECT_LT(servers[0].ping_ms, 600) << "a loopback figure";
    EXPECT_LT(servers[1].ping_ms, 600) << "asked on its query port";
    EXPECT_EQ(servers[2].ping_ms, 65'000) << "no answer keeps the list's value";
    EXPECT_EQ(servers[3].ping_ms, 40);
    EXPECT_EQ(already_known.queries(), 0U) << "a known ping is not asked again";
    EXPECT_EQ(servers[4].ping_ms, 65'000) << "a name is not looked up";
    // Two entries share this port, but the one called localhost sends nothing. The count must be
    // read before the second measurement below, which asks the same responder again.
    EXPECT_EQ(answering.queries(), 1U);

    std::vector<DiscoveredServer> answered_only = {
        listed("127.0.0.1", answering.port(), 0, 65'000)};
    const auto quick = Clock::now();
    // Only the answering server is left, so the wait can end early; the first call had to last its
    // 600ms because of the silent entry.
    measure_unknown_pings(answered_only, 10s);
    EXPECT_LT(Clock::now() - quick, 5s) << "every server answered: no wait for the time-out";
}

}  // namespace
}  // namespace quarrion::network
