// What the relay host tunnel costs a hosted match: datagrams of 100, 1,200
// and 32,768 bytes sent as a remote peer's through a started tunnel (this
// program plays the relay) to a loopback echo server and back, against the
// same datagrams sent straight to the echo server. Round trip: one datagram
// at a time; throughput: a window of datagrams in flight. The program ends
// with each tunnel figure as a ratio to the direct one of the same run.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/hosting/relay_datagram.h"
#include "platform/hosting/relay_host_tunnel.h"

namespace {

using namespace quarrion::platform;

// This text is parsed through an unchecked * in TunnelPath, so it must stay a form that
// parse_relay_allocation_id accepts. The tunnel's config takes the same text, which gives both
// ends one allocation.
constexpr const char* allocation_text = "00112233-4455-6677-8899-AABBCCDDEEFF";
constexpr std::size_t bytes_in_flight = 128 * 1'024;
constexpr int receive_timeout_ms = 1'000;

int loopback_socket(std::uint16_t& port) {
    const int descriptor = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // Large buffers let a whole window of datagrams, up to 128 KiB of payload, queue while a
    // thread is not scheduled. The kernel may grant less than is asked for.
    const int buffer = 4 * 1'024 * 1'024;
    ::setsockopt(descriptor, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    ::setsockopt(descriptor, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
    // sin_port stays zero, so bind lets the kernel pick a free port. getsockname then overwrites
    // address with the real one, which is the only way to learn it.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ::bind(descriptor, reinterpret_cast<const sockaddr*>(&address), size);
    ::getsockname(descriptor, reinterpret_cast<sockaddr*>(&address), &size);
    port = ntohs(address.sin_port);
    return descriptor;
}

sockaddr_in loopback(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

// Both a time-out (0) and a failed poll (-1) count as not readable. poll also gives 1 for an error
// on the socket, so callers still check what recv returns.
bool readable(int descriptor) {
    pollfd watched{descriptor, POLLIN, 0};
    return ::poll(&watched, 1, receive_timeout_ms) == 1;
}

// The game server: sends every datagram back.
class Echo {
public:
    // The thread starts in the constructor's body, when every member it reads through this has
    // been initialised.
    Echo() : socket_descriptor(loopback_socket(port)) {
        thread = std::thread([this] {
            // Larger than the biggest UDP payload over IPv4, 65,507 bytes, so no datagram is cut
            // short on its way back.
            std::vector<char> buffer(65'536);
            while (!stopping.load()) {
                pollfd watched{socket_descriptor, POLLIN, 0};
                // The short time-out bounds the destructor's wait: an idle thread looks at
                // stopping again after at most 50 ms.
                if (::poll(&watched, 1, 50) != 1) continue;
                sockaddr_in from{};
                socklen_t size = sizeof from;
                const ssize_t got = ::recvfrom(socket_descriptor, buffer.data(), buffer.size(), 0,
                                               reinterpret_cast<sockaddr*>(&from), &size);
                // An empty datagram gives got == 0 and is still sent back; only an error is passed
                // over.
                if (got >= 0)
                    ::sendto(socket_descriptor, buffer.data(), static_cast<std::size_t>(got), 0,
                             reinterpret_cast<const sockaddr*>(&from), size);
            }
        });
    }
    // The join comes before the close, as the thread polls and reads the descriptor until it ends.
    ~Echo() {
        stopping.store(true);
        thread.join();
        ::close(socket_descriptor);
    }
    // Must stay declared before socket_descriptor. Members are initialised in declaration order,
    // and the = 0 here would otherwise wipe the port that loopback_socket has just written.
    std::uint16_t port = 0;

private:
    int socket_descriptor = -1;
    std::atomic<bool> stopping{false};
    std::thread thread;
};

// A way to the echo server that sends a datagram and takes one back.
class Path {
public:
    virtual ~Path() = default;
    virtual void send(const std::vector<std::uint8_t>& payload) = 0;
    virtual bool receive(std::vector<std::uint8_t>& buffer) = 0;  // false after a time-out
};

// The baseline: the same kind of socket and the same echo server as the tunnel path uses, with
// nothing between them.
class DirectPath final : public Path {
public:
    explicit DirectPath(std::uint16_t echo_port) : socket_descriptor(loopback_socket(own_port)) {
        // Connecting the UDP socket fixes the destination, so send needs no address, and the
        // kernel delivers only datagrams that come from the echo server.
        const sockaddr_in echo = loopback(echo_port);
        ::connect(socket_descriptor, reinterpret_cast<const sockaddr*>(&echo), sizeof echo);
    }
    ~DirectPath() override { ::close(socket_descriptor); }
    void send(const std::vector<std::uint8_t>& payload) override {
        ::send(socket_descriptor, payload.data(), payload.size(), 0);
    }
    bool receive(std::vector<std::uint8_t>& buffer) override {
        return readable(socket_descriptor) &&
               ::recv(socket_descriptor, buffer.data(), buffer.size(), 0) >= 0;
    }

private:
    // Takes loopback_socket's output and is not read again. It is declared before
    // socket_descriptor for the same reason as Echo's port.
    std::uint16_t own_port = 0;
    int socket_descriptor = -1;
};

// This program as the relay: the tunnel announces itself here, and every
// datagram goes to it as peer 1's and comes back as a datagram for peer 1.
class TunnelPath final : public Path {
public:
    // Opens the relay's socket, then runs start() on this thread while a second one answers the
    // tunnel's open. When the constructor returns the second thread has ended, so host, sequence
    // and out belong to the caller's thread alone.
    explicit TunnelPath(std::uint16_t echo_port) : socket_descriptor(loopback_socket(port)) {
        allocation = *parse_relay_allocation_id(allocation_text);
        decode_relay_host_key(std::string(43, 'A'), key);
        // Started before tunnel.start() so that an open sent while start() is still running gets
        // its ack.
        std::thread acknowledge([this] { answer_until_ready(); });
        RelayHostTunnelConfig config;
        config.allocation_id = allocation_text;
        config.host = "127.0.0.1";
        config.port = port;
        // The same text that was decoded into key above; the two must match for either end to read
        // the other's datagrams.
        config.host_key = std::string(43, 'A');
        config.local_port = echo_port;
        std::string error;
        started = tunnel.start(config, error);
        // Joined on failure too. If no open comes, the thread ends by itself once a full
        // receive_timeout_ms passes without a datagram.
        acknowledge.join();
        if (!started) std::fprintf(stderr, "relay tunnel: %s\n", error.c_str());
    }
    // The tunnel is stopped first, while the socket that plays its relay is still open.
    ~TunnelPath() override {
        tunnel.stop();
        ::close(socket_descriptor);
    }
    void send(const std::vector<std::uint8_t>& payload) override {
        // Numbers are drawn from one counter for payloads and acks alike, so none is used twice on
        // a path. With one ack at the start, that ack has 1 and the first payload 2.
        encode_relay_datagram({RelayDatagramType::from_peer, ++sequence, 1, payload}, allocation,
                              key, out);
        ::sendto(socket_descriptor, out.data(), out.size(), 0,
                 reinterpret_cast<const sockaddr*>(&host), sizeof host);
    }
    // Waits for a to_peer datagram and passes over everything else, with a fresh time-out for each
    // wait. On success buffer holds the datagram as encoded, not the bare payload, so it needs
    // room for relay_datagram_max_bytes.
    bool receive(std::vector<std::uint8_t>& buffer) override {
        for (;;) {
            if (!readable(socket_descriptor)) return false;
            const ssize_t got = ::recv(socket_descriptor, buffer.data(), buffer.size(), 0);
            if (got < 0) return false;
            const auto datagram = decode_relay_datagram(
                std::span(buffer.data(), static_cast<std::size_t>(got)), allocation, key);
            // Whatever does not decode with this allocation and key is dropped and the wait goes
            // on.
            if (!datagram) continue;
            if (datagram->type == RelayDatagramType::to_peer) return true;
            // Keepalives are answered only from here, so a path that is not receiving leaves them
            // unanswered in the socket's queue.
            if (datagram->type == RelayDatagramType::keepalive) acknowledge_once();
        }
    }
    bool started = false;

private:
    void acknowledge_once() {
        encode_relay_datagram({RelayDatagramType::ack, ++sequence, 0, {}}, allocation, key, out);
        ::sendto(socket_descriptor, out.data(), out.size(), 0,
                 reinterpret_cast<const sockaddr*>(&host), sizeof host);
    }
    // Runs on the constructor's helper thread. It returns after acknowledging the first valid
    // open, on a socket error, or after a time-out without traffic.
    void answer_until_ready() {
        std::vector<std::uint8_t> buffer(relay_datagram_max_bytes);
        while (readable(socket_descriptor)) {
            // recvfrom overwrites size with the sender's address length, so it is set again on
            // each turn.
            socklen_t size = sizeof host;
            const ssize_t got = ::recvfrom(socket_descriptor, buffer.data(), buffer.size(), 0,
                                           reinterpret_cast<sockaddr*>(&host), &size);
            if (got < 0) return;
            const auto datagram = decode_relay_datagram(
                std::span(buffer.data(), static_cast<std::size_t>(got)), allocation, key);
            if (datagram && datagram->type == RelayDatagramType::open) {
                // recvfrom has just put the tunnel's address in host, and the ack goes there.
                acknowledge_once();
                return;
            }
        }
    }

    std::uint16_t port = 0;
    int socket_descriptor = -1;
    RelayAllocationId allocation{};
    RelayHostKey key{};
    // Where the tunnel sends from, learned from recvfrom during the start. The helper thread
    // writes it, and the join makes the value visible to send().
    sockaddr_in host{};
    std::uint64_t sequence = 0;
    std::vector<std::uint8_t> out;
    RelayHostTunnel tunnel;
};

// One server for every benchmark, started at the first call and stopped at program exit, so direct
// and tunnelled runs meet the same echo.
Echo& echo() {
    static Echo server;
    return server;
}

// Gives null only for a tunnel that did not start; the callers turn that into a skipped benchmark.
std::unique_ptr<Path> path_of(bool tunnelled) {
    if (!tunnelled) return std::make_unique<DirectPath>(echo().port);
    auto path = std::make_unique<TunnelPath>(echo().port);
    return path->started ? std::move(path) : nullptr;
}

// Path setup lies before the timed loop, so the tunnel's start is not measured. A lost datagram
// does stay in the time, with a wait of about a second, so read the figure together with lost.
void round_trip(benchmark::State& state, bool tunnelled) {
    const auto size = static_cast<std::size_t>(state.range(0));
    const std::unique_ptr<Path> path = path_of(tunnelled);
    if (!path) {
        state.SkipWithError("the tunnel did not start");
        return;
    }
    const std::vector<std::uint8_t> payload(size, 0x5A);
    // Sized for the encoded datagram, which on the tunnel path carries more than the payload.
    std::vector<std::uint8_t> buffer(relay_datagram_max_bytes);
    std::int64_t lost = 0;
    for (auto _ : state) {
        path->send(payload);
        lost += path->receive(buffer) ? 0 : 1;
    }
    state.counters["lost"] = static_cast<double>(lost);
    state.SetItemsProcessed(state.iterations());
}

void throughput(benchmark::State& state, bool tunnelled) {
    const auto size = static_cast<std::size_t>(state.range(0));
    // Keeps about 128 KiB in flight, within 1 to 32 datagrams: 131,072 / 100 = 1,310 and 131,072 /
    // 1,200 = 109 both become 32, while 131,072 / 32,768 gives 4.
    const std::size_t window = std::clamp<std::size_t>(bytes_in_flight / size, 1, 32);
    const std::unique_ptr<Path> path = path_of(tunnelled);
    if (!path) {
        state.SkipWithError("the tunnel did not start");
        return;
    }
    const std::vector<std::uint8_t> payload(size, 0x5A);
    std::vector<std::uint8_t> buffer(relay_datagram_max_bytes);
    std::int64_t received = 0;
    for (auto _ : state) {
        for (std::size_t i = 0; i < window; ++i)
            path->send(payload);
        // The first time-out ends the turn, so several losses in one window cost one wait rather
        // than one each.
        for (std::size_t i = 0; i < window && path->receive(buffer); ++i)
            ++received;
    }
    // kIsRate divides the count by the run's elapsed time, so the figure covers datagrams that
    // came back, not those sent.
    state.counters["datagrams_per_second"] =
        benchmark::Counter(static_cast<double>(received), benchmark::Counter::kIsRate);
    state.counters["window"] = static_cast<double>(window);
}

void direct_round_trip(benchmark::State& state) {
    round_trip(state, false);
}
void tunnel_round_trip(benchmark::State& state) {
    round_trip(state, true);
}
void direct_throughput(benchmark::State& state) {
    throughput(state, false);
}
void tunnel_throughput(benchmark::State& state) {
    throughput(state, true);
}
// Real time is needed because the echo and the tunnel work outside this thread, whose processor
// time would miss them. It also adds /real_time to each name, which print_ratios relies on.
BENCHMARK(direct_round_trip)->Arg(100)->Arg(1'200)->Arg(32'768)->UseRealTime();
BENCHMARK(tunnel_round_trip)->Arg(100)->Arg(1'200)->Arg(32'768)->UseRealTime();
BENCHMARK(direct_throughput)->Arg(100)->Arg(1'200)->Arg(32'768)->UseRealTime();
BENCHMARK(tunnel_throughput)->Arg(100)->Arg(1'200)->Arg(32'768)->UseRealTime();

// Keeps each run's figures for the ratios at the end.
class RatioReporter final : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const std::string name = run.benchmark_name();
            // Keyed by full name, such as tunnel_round_trip/1200/real_time. A repeated run of the
            // same name replaces the earlier figure.
            round_trip_ns[name] = run.GetAdjustedRealTime();
            // Only the throughput benchmarks set this counter; round trips leave rate untouched.
            if (const auto it = run.counters.find("datagrams_per_second"); it != run.counters.end())
                rate[name] = it->second.value;
        }
    }
    // Call after the benchmarks have run. A round trip of x2.00 means the tunnel takes twice as
    // long, while x0.50 for datagrams means it carries half as many.
    void print_ratios() const {
        std::printf("\ntunnel / direct, same datagrams, this run:\n");
        for (const char* size : {"100", "1200", "32768"}) {
            // Has to match the names the library builds from Arg and UseRealTime; a changed size
            // or time mode must be changed here too.
            const std::string suffix = std::string("/") + size + "/real_time";
            const double trip =
                ratio(round_trip_ns, "tunnel_round_trip" + suffix, "direct_round_trip" + suffix);
            const double per_second =
                ratio(rate, "tunnel_throughput" + suffix, "direct_throughput" + suffix);
            std::printf("  %5s bytes: round trip x%.2f, datagrams per second x%.2f\n", size, trip,
                        per_second);
        }
    }

private:
    // Gives 0 when either figure is absent, as after a benchmark filter, or when the divisor is 0.
    // A printed x0.00 can therefore mean no figure.
    static double ratio(const std::map<std::string, double>& values, const std::string& a,
                        const std::string& b) {
        const auto top = values.find(a);
        const auto bottom = values.find(b);
        if (top == values.end() || bottom == values.end() || bottom->second == 0) return 0;
        return top->second / bottom->second;
    }
    std::map<std::string, double> round_trip_ns;
    std::map<std::string, double> rate;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratios();
    benchmark::Shutdown();
    return 0;
}
