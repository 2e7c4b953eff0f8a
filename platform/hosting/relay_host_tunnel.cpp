/*
 * Runs the host end of a relay tunnel on a worker thread. start checks the configuration, resolves
 * the relay, opens a connected UDP socket and waits until the worker's open datagram is
 * acknowledged. The worker then sends keepalives, polls, hands each peer's payloads to the local
 * server through that peer's loopback socket and sends the answers back under the same peer id.
 * While it runs, the sockets, the client map and the sequence numbers are its alone; callers share
 * only the atomics, the clock and last_error, which the mutex guards. stop joins the worker before
 * it touches the rest, so start calls it before refilling the state.
 */
#include "platform/hosting/relay_host_tunnel.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sodium.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

#include "core/diagnostic.h"
#include "platform/hosting/relay_datagram.h"

namespace quarrion::platform {

using Clock = std::chrono::steady_clock;

namespace {

using namespace std::chrono_literals;

// Measured on the tunnel's clock, not on real time, when set_clock has replaced it.
constexpr auto acknowledge_limit = 4s;
// Nothing interrupts the wait when a stop is requested or a timer falls due, so this bounds how
// late the worker notices either.
constexpr auto poll_timeout = 100ms;
// What makes a socket worth reading: a datagram, or a pending error (an ICMP
// refusal), which the read then reports and clears.
constexpr short readable_events = POLLIN | POLLERR | POLLHUP;
// How long start's wait sleeps between looks at the tunnel's clock.
constexpr auto start_wait_slice = 50ms;
// Caps the reads from one socket in a pass, so that a busy one cannot hold up the timers, a stop
// request or the other sockets.
constexpr int datagrams_per_pass = 64;

constexpr const char* invalid_configuration = "The public relay configuration is invalid.";
constexpr const char* invalid_credentials = "Tindervale returned invalid relay credentials.";
constexpr const char* unresolved = "The public relay hostname could not be resolved.";
constexpr const char* socket_failed = "The public relay UDP socket could not be opened.";
constexpr const char* not_acknowledged = "The public relay did not acknowledge the host tunnel.";
constexpr const char* already_running = "A public relay tunnel is already running.";
constexpr const char* unreachable = "Could not reach the public match relay.";
constexpr const char* select_failed = "The public relay select loop failed.";
constexpr const char* receive_failed = "The public relay socket failed while receiving.";
constexpr const char* acknowledgements_stopped =
    "The public relay stopped acknowledging the host tunnel.";

// Leaves -1 behind, so a second call on the same variable does nothing and cannot close a number
// the system has since given to something else.
void close_socket(int& descriptor) {
    if (descriptor >= 0) ::close(descriptor);
    descriptor = -1;
}

// The receive loops read until the socket has nothing left; on a blocking socket that last read
// would hang the worker. The old flags are read first so that the others survive.
bool make_non_blocking(int descriptor) {
    const int flags = ::fcntl(descriptor, F_GETFL, 0);
    return flags >= 0 && ::fcntl(descriptor, F_SETFL, flags | O_NONBLOCK) == 0;
}

// A non-blocking UDP socket connected to the address; -1 on failure.
int connected_udp_socket(const sockaddr_in& address) {
    int descriptor = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (descriptor < 0) return -1;
    // Connecting a UDP socket sends nothing. It fixes where send goes, makes the kernel drop
    // datagrams from other addresses and lets an ICMP refusal show up as a socket error.
    // close_socket sets descriptor to -1, which is then the return value.
    if (!make_non_blocking(descriptor) ||
        ::connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        close_socket(descriptor);
    return descriptor;
}

// clear alone leaves the characters in memory, and a plain overwrite may be optimized away;
// sodium_memzero is not.
void wipe(std::string& text) {
    if (!text.empty()) sodium_memzero(text.data(), text.size());
    text.clear();
}

}  // namespace

// Lives behind a pointer because the worker's lambda holds a reference to it: moving the
// RelayHostTunnel moves the pointer, and the address the thread uses stays the same.
struct RelayHostTunnel::Impl {
    struct Client {
        int socket = -1;
        // Moved on only by datagrams from the remote peer; answers from the local server do not
        // keep a client alive.
        Clock::time_point last_seen{};
    };

    RelayHostTunnelConfig config;
    RelayAllocationId allocation{};
    RelayHostKey key{};
    sockaddr_in relay_address{};
    int relay_socket = -1;
    sockaddr_in local_address{};
    // Keyed by the relay's peer id. Touched without a lock, by the worker while it runs and by
    // stop after the join.
    std::map<std::uint32_t, Client> clients;
    // The worker's, refilled every pass: the relay socket, then the peers'
    // sockets with their ids in `watched_peers`.
    std::vector<pollfd> watched;
    std::vector<std::uint32_t> watched_peers;
    // Raised before each send, so the first datagram of a run carries 1.
    std::uint64_t sent_sequence = 0;
    // The highest number accepted from the relay in this run.
    std::uint64_t relay_sequence = 0;
    // Means something only once ready is true; the worker both writes and reads it.
    Clock::time_point last_ack{};
    std::atomic<bool> running{false};
    std::atomic<bool> ready{false};
    // Guards last_error and pairs with `changed`. Changes that start waits for are made or
    // announced while holding it.
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::string last_error;
    std::jthread worker;
    // Called by the worker and, during its wait, by start, so a replacement has to bear calls from
    // two threads at once.
    RelayClock clock = [] { return Clock::now(); };
    std::vector<std::uint8_t> receive_buffer;  // the relay's datagrams
    std::vector<std::uint8_t> peer_buffer;     // the local server's
    std::vector<std::uint8_t> send_buffer;

    ~Impl() {
        // Has to come before the wiping: the worker still encodes its closing datagram with the
        // key.
        stop();
        sodium_memzero(key.data(), key.size());
        wipe(config.host_key);
    }

    // Can be called any number of times. The join comes first because the worker uses the sockets
    // and the map without a lock and sends its close on relay_socket. The caller must not hold the
    // mutex, which the worker takes on its way out.
    void stop() {
        if (worker.joinable()) {
            worker.request_stop();
            worker.join();
        }
        worker = {};
        for (auto& [peer, client] : clients)
            close_socket(client.socket);
        clients.clear();
        close_socket(relay_socket);
        running.store(false);
        ready.store(false);
    }

    // Only the first failure of a run is logged and kept, since later ones tend to follow from it.
    // The notification wakes a start that is still waiting.
    void record_failure(const char* sentence) {
        const std::lock_guard lock(mutex);
        if (last_error.empty()) {
            core::diagnostic("relay", sentence);
            last_error = sentence;
        }
        changed.notify_all();
    }

    // Sends one datagram of the host's numbering on the relay socket; the
    // bytes sent, or -1.
    ssize_t send_to_relay(RelayDatagramType type, std::uint32_t peer,
                          std::span<const std::uint8_t> payload) {
        RelayDatagram datagram;
        datagram.type = type;
        // One numbering covers all types and peers, and a number is used up even when the send
        // fails, so no two datagrams of a run share one.
        datagram.sequence = ++sent_sequence;
        datagram.peer_id = peer;
        datagram.payload = payload;
        encode_relay_datagram(datagram, allocation, key, send_buffer);
        return ::send(relay_socket, send_buffer.data(), send_buffer.size(), MSG_NOSIGNAL);
    }

    // The first datagram from a peer opens its loopback socket, whose own port is how the server
    // tells the peers apart. A failed send is ignored, as UDP may lose datagrams anyway.
    void deliver(std::uint32_t peer, std::span<const std::uint8_t> payload, Clock::time_point now) {
        auto it = clients.find(peer);
        if (it == clients.end()) {
            // When full, newcomers are dropped until a client goes idle: with max_clients 2 and
            // peers 5 and 9 present, a datagram from 7 goes nowhere.
            if (clients.size() >= config.max_clients) return;
            const int descriptor = connected_udp_socket(local_address);
            // Costs only this datagram; the peer's next one tries again.
            if (descriptor < 0) return;
            it = clients.emplace(peer, Client{descriptor, now}).first;
        }
        it->second.last_seen = now;
        (void)::send(it->second.socket, payload.data(), payload.size(), MSG_NOSIGNAL);
    }

    // Reads until the socket is empty or the pass limit is reached. False means a real socket
    // error, already recorded, on which the worker ends.
    bool receive_relay(Clock::time_point now) {
        for (int count = 0; count < datagrams_per_pass; ++count) {
            // With MSG_TRUNC, recv returns the datagram's full length even when the buffer was too
            // small, which is how the check below spots one that was cut.
            const ssize_t got =
                ::recv(relay_socket, receive_buffer.data(), receive_buffer.size(), MSG_TRUNC);
            if (got < 0) {
                if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return true;
                record_failure(receive_failed);
                return false;
            }
            if (got == 0 || static_cast<std::size_t>(got) > receive_buffer.size()) continue;
            const std::optional<RelayDatagram> datagram = decode_relay_datagram(
                std::span(receive_buffer.data(), static_cast<std::size_t>(got)), allocation, key);
            if (!datagram) continue;
            // Only the relay's own types count: the key serves both
            // directions, so a host datagram sent back must not move the
            // relay's sequence (nor stop the traffic after it).
            if (datagram->type != RelayDatagramType::ack &&
                datagram->type != RelayDatagramType::from_peer)
                continue;
            // Numbers must rise, which drops duplicates and late arrivals: after 7, a 9 is
            // accepted, and an 8 that comes after it is not. Gaps are fine.
            if (datagram->sequence <= relay_sequence) continue;
            relay_sequence = datagram->sequence;
            if (datagram->type == RelayDatagramType::ack) {
                // The sequence has already moved on by here, so a malformed acknowledgement still
                // uses up its number.
                if (datagram->peer_id != 0 || !datagram->payload.empty()) continue;
                // start tests its condition under this mutex; without it, the change could fall
                // between that test and the wait, and the wake-up would be lost.
                const std::lock_guard lock(mutex);
                last_ack = now;
                ready.store(true);
                changed.notify_all();
            } else if (datagram->peer_id != 0 && !datagram->payload.empty()) {
                deliver(datagram->peer_id, datagram->payload, now);
            }
        }
        return true;
    }

    // The peers' sockets that the wait found readable. A peer the relay's
    // datagrams added since has not been waited for.
    void receive_clients() {
        for (std::size_t index = 1; index < watched.size(); ++index) {
            if ((watched[index].revents & readable_events) == 0) continue;
            // Entry 0 of `watched` is the relay, so the ids sit one place lower: watched[3]
            // belongs to watched_peers[2].
            const std::uint32_t peer = watched_peers[index - 1];
            const auto found = clients.find(peer);
            if (found == clients.end()) continue;
            Client& client = found->second;
            for (int count = 0; count < datagrams_per_pass; ++count) {
                const ssize_t got =
                    ::recv(client.socket, peer_buffer.data(), peer_buffer.size(), MSG_TRUNC);
                // An error here, such as a refusal because nothing listens on the local port, ends
                // only this peer's turn; the tunnel goes on.
                if (got <= 0) break;
                // A datagram too large for the relay is dropped, not cut.
                if (static_cast<std::size_t>(got) > peer_buffer.size()) continue;
                (void)send_to_relay(RelayDatagramType::to_peer, peer,
                                    std::span(peer_buffer.data(), static_cast<std::size_t>(got)));
            }
        }
    }

    // The worker's body. It ends on a stop request or on the first failure and tries to send a
    // close either way.
    void run(std::stop_token stop) {
        // The clock's epoch, so the first pass sends its open datagram at once.
        Clock::time_point next_send{};
        const auto keepalive = std::chrono::seconds(config.keepalive_seconds);
        const auto idle = std::chrono::seconds(config.client_idle_seconds);
        while (!stop.stop_requested()) {
            const Clock::time_point now = clock();
            // Silence counts only after a first acknowledgement; before that, start's deadline
            // applies. With a keepalive of 10, the tunnel gives up 30 s after the last one.
            if (ready.load() && now - last_ack >= 3 * keepalive) {
                record_failure(acknowledgements_stopped);
                break;
            }
            // Done before the poll list is built, so that no closed descriptor gets into it.
            for (auto it = clients.begin(); it != clients.end();) {
                if (now - it->second.last_seen >= idle) {
                    close_socket(it->second.socket);
                    it = clients.erase(it);
                } else {
                    ++it;
                }
            }
            if (now >= next_send) {
                const bool acknowledged = ready.load();
                const ssize_t sent = send_to_relay(
                    acknowledged ? RelayDatagramType::keepalive : RelayDatagramType::open, 0, {});
                // Even an empty datagram has a header and a tag, so anything shorter, -1 included,
                // means the send failed.
                if (sent < static_cast<ssize_t>(relay_header_bytes + relay_tag_bytes)) {
                    record_failure(unreachable);
                    break;
                }
                // Open is repeated every second until acknowledged. After that the interval is
                // half the keepalive, in whole seconds: 10 gives 5, 5 gives 2, and 3 or less gives
                // 1.
                next_send = now + (acknowledged && config.keepalive_seconds > 3
                                       ? std::chrono::seconds(config.keepalive_seconds / 2)
                                       : std::chrono::seconds(1));
            }
            // poll, not select: a client with a thousand descriptors open
            // gives these sockets numbers an fd_set cannot hold.
            watched.clear();
            watched_peers.clear();
            // POLLERR and POLLHUP need not be asked for; poll reports them anyway.
            watched.push_back({relay_socket, POLLIN, 0});
            for (const auto& [peer, client] : clients) {
                watched.push_back({client.socket, POLLIN, 0});
                watched_peers.push_back(peer);
            }
            const int count =
                ::poll(watched.data(), static_cast<nfds_t>(watched.size()),
                       static_cast<int>(std::chrono::milliseconds(poll_timeout).count()));
            if (count < 0) {
                // Goes back to the top, where the stop request and the timers are looked at again.
                if (errno == EINTR || errno == EAGAIN) continue;
                record_failure(select_failed);
                break;
            }
            if (count == 0) continue;
            // The clock is read afresh because the wait may have taken up to poll_timeout. New
            // peers found here join the map but not `watched`, whose indexes stay valid.
            if ((watched[0].revents & readable_events) != 0 && !receive_relay(clock())) break;
            receive_clients();
        }
        if (relay_socket >= 0) (void)send_to_relay(RelayDatagramType::close, 0, {});
        // Wakes a start still waiting for the outcome. The sockets stay open until stop, which the
        // next start also calls, closes them.
        const std::lock_guard lock(mutex);
        ready.store(false);
        running.store(false);
        changed.notify_all();
    }
};

RelayHostTunnel::RelayHostTunnel() : impl(std::make_unique<Impl>()) {}

RelayHostTunnel::~RelayHostTunnel() = default;

// Leaves `other` without an Impl. start and set_clock make a new one; the other methods check for
// null.
RelayHostTunnel::RelayHostTunnel(RelayHostTunnel&& other) noexcept : impl(std::move(other.impl)) {}

RelayHostTunnel& RelayHostTunnel::operator=(RelayHostTunnel&& other) noexcept {
    if (this != &other) {
        // Destroying the old Impl stops its tunnel and joins its worker before the new one is
        // taken over.
        impl.reset();
        impl = std::move(other.impl);
    }
    return *this;
}

// The worker reads the clock without a lock, so this must not be called while it runs.
void RelayHostTunnel::set_clock(RelayClock clock) {
    if (!impl) impl = std::make_unique<Impl>();
    impl->clock = std::move(clock);
}

// Refusals over the configuration or the credentials leave the state of an earlier run as it was.
// Once state.stop() is reached, that run's sockets and clients are gone even if this start fails.
bool RelayHostTunnel::start(RelayHostTunnelConfig config, std::string& error) {
    error.clear();
    if (!impl) impl = std::make_unique<Impl>();
    Impl& state = *impl;
    // Each refusal wipes the caller's key from the config copy. The sentence goes to `error`
    // alone, not to last_error.
    const auto refuse = [&](const char* sentence) {
        wipe(config.host_key);
        error = sentence;
        return false;
    };
    if (state.running.load()) return refuse(already_running);
    if (!initialize_relay_crypto()) return refuse(invalid_configuration);
    if (config.port == 0 || config.local_port == 0 || config.max_clients < 2 ||
        config.max_clients > 24 || config.keepalive_seconds < 1 || config.keepalive_seconds > 300 ||
        config.client_idle_seconds < 1 || config.client_idle_seconds > 600)
        return refuse(invalid_configuration);
    const std::optional<RelayAllocationId> allocation =
        parse_relay_allocation_id(config.allocation_id);
    RelayHostKey key{};
    if (!allocation || !decode_relay_host_key(config.host_key, key))
        return refuse(invalid_credentials);
    const auto refuse_keyed = [&](const char* sentence) {
        sodium_memzero(key.data(), key.size());
        return refuse(sentence);
    };

    // A worker that ended by itself has cleared running but is still unjoined, with its sockets
    // open; this tidies it up.
    state.stop();

    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_protocol = IPPROTO_UDP;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(config.port);
    // Blocks the calling thread while the name resolves. Only the first address found is used.
    if (::getaddrinfo(config.host.c_str(), service.c_str(), &hints, &found) != 0 || !found) {
        if (found) ::freeaddrinfo(found);
        return refuse_keyed(unresolved);
    }
    sockaddr_in relay{};
    std::memcpy(&relay, found->ai_addr, std::min<std::size_t>(sizeof relay, found->ai_addrlen));
    ::freeaddrinfo(found);
    const int relay_socket = connected_udp_socket(relay);
    if (relay_socket < 0) return refuse_keyed(socket_failed);

    // The previous run's key is wiped by hand, because assigning over the string may free its
    // buffer with the characters still in it.
    sodium_memzero(state.key.data(), state.key.size());
    wipe(state.config.host_key);
    state.relay_address = relay;
    state.config = std::move(config);
    state.allocation = *allocation;
    state.key = key;
    sodium_memzero(key.data(), key.size());
    state.local_address = {};
    state.local_address.sin_family = AF_INET;
    state.local_address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Read from state.config, as config has been moved from.
    state.local_address.sin_port = htons(state.config.local_port);
    state.relay_socket = relay_socket;
    state.sent_sequence = 0;
    state.relay_sequence = 0;
    state.ready.store(false);
    // Sized to the largest datagram and the largest payload; anything longer is recognized by its
    // length and dropped.
    state.receive_buffer.assign(relay_datagram_max_bytes, 0);
    state.peer_buffer.assign(relay_payload_max_bytes, 0);
    {
        const std::lock_guard lock(state.mutex);
        state.last_error.clear();
    }
    // Set before the thread exists: a worker that fails at once clears it, and setting it
    // afterwards would leave it true with nobody running.
    state.running.store(true);
    const Clock::time_point deadline = state.clock() + acknowledge_limit;
    state.worker = std::jthread([&state](std::stop_token stop) { state.run(stop); });

    std::unique_lock lock(state.mutex);
    // Acknowledged, failed or ended. Call it with the mutex held, as it reads last_error.
    const auto settled = [&] {
        return state.ready.load() || !state.last_error.empty() || !state.running.load();
    };
    while (!settled()) {
        const Clock::time_point now = state.clock();
        if (now >= deadline) break;
        // Sleeps in short slices since a replaced clock need not keep pace with real time. With 20
        // ms left it sleeps 20 ms, otherwise 50 at most.
        state.changed.wait_for(lock, std::min<Clock::duration>(deadline - now, start_wait_slice),
                               settled);
    }
    if (state.ready.load()) return true;
    error = state.last_error.empty() ? not_acknowledged : state.last_error;
    // The worker needs this mutex to finish, so joining it with the lock held would never return.
    lock.unlock();
    state.stop();
    return false;
}

void RelayHostTunnel::stop() {
    if (impl) impl->stop();
}

bool RelayHostTunnel::running() const {
    return impl && impl->running.load();
}

bool RelayHostTunnel::ready() const {
    return impl && impl->ready.load();
}

std::string RelayHostTunnel::last_error() const {
    if (!impl) return {};
    // Returns a copy made under the lock, as the worker may be writing the string.
    const std::lock_guard lock(impl->mutex);
    return impl->last_error;
}

}  // namespace quarrion::platform
