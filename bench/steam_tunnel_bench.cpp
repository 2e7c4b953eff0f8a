// The Steam runtime on the stand-in library: how much of one core the idle
// dispatch thread takes, and what a round trip of a 1,200-byte datagram
// through both tunnels costs next to plain loopback UDP in the same run.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/steam/steam_networking.h"

namespace {

using namespace quarrion::platform;
using Clock = std::chrono::steady_clock;

constexpr std::size_t datagram_size = 1200;

// Both benchmarks start their runtime from this one configuration, so their figures belong to the
// same library and settings.
SteamNetworkingRuntimeConfig standin_config() {
    SteamNetworkingRuntimeConfig config;
    config.app_id = 1457320;
    config.library_path = QUARRION_STEAM_STANDIN_LIBRARY;
    config.relay_wait = std::chrono::seconds(0);
    return config;
}

// RUSAGE_SELF adds up the time of every thread in the process, which is how the dispatch thread is
// measured from outside it. User and system time are summed, so 1 s of user time and 250,000 us of
// system time give 1.25.
double process_cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void BM_IdleDispatchCpuShare(benchmark::State& state) {
    SteamNetworkingRuntime runtime;
    std::string error;
    if (!runtime.start(standin_config(), error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    double share = 0;
    for (auto _ : state) {
        const double cpu_before = process_cpu_seconds();
        const auto wall_before = Clock::now();
        // This thread sleeps through the measurement and uses almost no processor time itself, so
        // what the process consumes meanwhile is put down to the runtime's threads.
        std::this_thread::sleep_for(std::chrono::seconds(2));
        const double wall = std::chrono::duration<double>(Clock::now() - wall_before).count();
        // Divides by the measured time and not by 2, because a sleep may run over. 0.02 s of
        // processor time in 2.0 s gives a share of 0.01.
        share = (process_cpu_seconds() - cpu_before) / wall;
    }
    state.counters["cpu_share_of_core"] = share;
    runtime.stop();
}
// One iteration is enough, as it already averages over two seconds. With more, the counter would
// show only the last one, since share is overwritten and not summed.
BENCHMARK(BM_IdleDispatchCpuShare)->Iterations(1)->Unit(benchmark::kMillisecond);

// Echoes every datagram back to its sender until stopped.
class Echo {
public:
    // Members are initialised in the order they are declared, not in the order written here: port,
    // socket, stopping, thread. The thread starts last, so run() finds the socket and the flag
    // ready.
    Echo() : socket(open_loopback_socket(0, port)), thread([this] { run(); }) {}
    // The flag goes up first, then the join waits for run() to see it, and only then is the socket
    // closed. Closing earlier would leave the thread polling a descriptor that is gone or already
    // reused.
    ~Echo() {
        stopping = true;
        thread.join();
        ::close(socket);
    }
    // Must stay declared above socket: opening the socket fills it in, and a later initialiser
    // would set it back to 0.
    std::uint16_t port = 0;

private:
    void run() {
        std::vector<char> buffer(4096);
        while (!stopping) {
            pollfd p{socket, POLLIN, 0};
            // The 10 ms limit bounds how long the destructor waits for the thread. A timeout (0)
            // and an error (-1) both go back to test the flag.
            if (::poll(&p, 1, 10) != 1) continue;
            sockaddr_in from{};
            socklen_t length = sizeof(from);
            const ssize_t got = ::recvfrom(socket, buffer.data(), buffer.size(), 0,
                                           reinterpret_cast<sockaddr*>(&from), &length);
            if (got > 0)
                ::sendto(socket, buffer.data(), static_cast<std::size_t>(got), 0,
                         reinterpret_cast<sockaddr*>(&from), length);
        }
    }
    int socket;
    std::atomic<bool> stopping{false};
    std::thread thread;
};

// Needs a connected socket, as send() names no address. Success means that a reply of the same
// length came back; the contents are not compared.
bool round_trip(int socket, const std::vector<char>& datagram, std::vector<char>& reply) {
    if (::send(socket, datagram.data(), datagram.size(), 0) < 0) return false;
    pollfd p{socket, POLLIN, 0};
    // Gives up after two seconds, so a lost datagram ends the benchmark with an error and does not
    // hang it.
    if (::poll(&p, 1, 2000) != 1) return false;
    return ::recv(socket, reply.data(), reply.size(), 0) == static_cast<ssize_t>(datagram.size());
}

void BM_TunnelRoundTripAgainstLoopback(benchmark::State& state) {
    SteamNetworkingRuntime runtime;
    std::string error;
    if (!runtime.start(standin_config(), error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    // Both paths end in the same echo code, each with its own socket and thread, so the tunnel is
    // what differs between the two timings.
    Echo tunnelled_server;
    Echo plain_server;
    SteamP2PHost host;
    SteamP2PHostConfig host_config;
    host_config.local_server_port = tunnelled_server.port;
    SteamP2PClient client;
    SteamP2PClientConfig client_config;
    // The client is pointed at this runtime's own id, so both ends of the tunnel live in this
    // process.
    client_config.host_steam_id = runtime.steam_id();
    // The order matters and the || keeps it: the host is started before the client, and the hello
    // is awaited only once both have started.
    if (!host.start(runtime, host_config, error) || !client.start(runtime, client_config, error) ||
        !client.wait_for_host_hello(std::chrono::seconds(5))) {
        state.SkipWithError("the tunnels did not come up");
        return;
    }
    std::uint16_t ignored = 0;
    const int through_tunnel = open_loopback_socket(client.local_port(), ignored);
    const int plain = open_loopback_socket(plain_server.port, ignored);
    const std::vector<char> datagram(datagram_size, 'q');
    std::vector<char> reply(4096);
    // The first datagram makes this socket the tunnel's game connection.
    round_trip(through_tunnel, datagram, reply);

    double tunnel_seconds = 0;
    double plain_seconds = 0;
    for (auto _ : state) {
        // Each iteration times one trip through the tunnel and one over loopback back to back, so
        // a change in machine load affects both sums alike.
        auto begin = Clock::now();
        if (!round_trip(through_tunnel, datagram, reply)) {
            state.SkipWithError("a tunnelled datagram was lost");
            break;
        }
        const double tunnel = std::chrono::duration<double>(Clock::now() - begin).count();
        begin = Clock::now();
        if (!round_trip(plain, datagram, reply)) {
            state.SkipWithError("a loopback datagram was lost");
            break;
        }
        // Both sums grow only after both trips succeeded, so they always cover the same number of
        // datagrams.
        plain_seconds += std::chrono::duration<double>(Clock::now() - begin).count();
        tunnel_seconds += tunnel;
        // With UseManualTime this alone is the reported time, which keeps the loopback trip out of
        // it.
        state.SetIterationTime(tunnel);
    }
    // A ratio of totals, not a mean of ratios: 0.9 ms against 0.3 ms gives 3. It stays 0 when the
    // first iteration failed and there is nothing to divide by.
    state.counters["ratio_to_loopback"] = plain_seconds > 0 ? tunnel_seconds / plain_seconds : 0;
    ::close(through_tunnel);
    ::close(plain);
    // The tunnels stop before the runtime they were started on.
    client.stop();
    host.stop();
    runtime.stop();
}
BENCHMARK(BM_TunnelRoundTripAgainstLoopback)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
