// The peer-to-peer tunnels. Both move their datagrams in a service pass on the
// runtime's dispatch thread and take status events from the status router;
// their own mutex guards what the main thread also reads.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "core/diagnostic.h"
#include "platform/steam/steam_networking.h"
#include "platform/steam/steam_runtime_impl.h"

namespace quarrion::platform {

namespace {

// Both ends rely on this one array: steam_p2p_hello writes it and read_steam_p2p_host_message
// compares against it. A peer whose tag differs in a single byte would take the hello for a game
// datagram and pass it on to the game.
constexpr std::array<std::uint8_t, 12> hello_tag = {'Q', 'V', 'P', '2', 'P', '-',
                                                    'H', 'E', 'L', 'L', 'O', 0x01};
// A datagram longer than the buffer is cut to its size by recv and the rest is lost, so this must
// stay at least as large as the biggest packet the game or its server sends.
constexpr std::size_t datagram_buffer = 2048;
// Bounds one receive call, so a flood cannot keep the dispatch thread in a single pass. The host
// shares the 32 among all joiners, because it reads them through one poll group; what is left
// stays queued for a later call.
constexpr std::int32_t messages_per_pass = 32;
// A hello naming a longer identity is not one a server of ours sends.
constexpr std::size_t hello_identity_limit = 256;

// The options go in with the call that creates the socket or connection, so the status callback is
// in place before the first state change. The callers pass the count as a literal 2, which has to
// follow the size of this array.
std::array<sw::SteamNetworkingConfigValue, 2> tunnel_options(std::int32_t timeout_ms) {
    std::array<sw::SteamNetworkingConfigValue, 2> options{};
    options[0].value = sw::config_connection_status_changed;
    options[0].data_type = sw::config_type_pointer;
    options[0].data.pointer = reinterpret_cast<void*>(&on_connection_status_changed);
    options[1].value = sw::config_timeout_initial;
    options[1].data_type = sw::config_type_int32;
    options[1].data.int32 = timeout_ms;
    return options;
}

// Resetting the descriptor to -1 makes a second call harmless; without it a number the system had
// reused meanwhile could be closed.
void close_p2p_socket(int& socket) {
    if (socket >= 0) ::close(socket);
    socket = -1;
}

// Both sides are in network byte order, so equality needs no conversion. Comparing the fields
// rather than the whole structs leaves the padding out.
bool same_address(const sockaddr_in& a, const sockaddr_in& b) {
    return a.sin_port == b.sin_port && a.sin_addr.s_addr == b.sin_addr.s_addr;
}

}  // namespace

// Sorts by tag first, then checks the identity. The 12 tag bytes alone are a hello with an empty
// identity; the first 11 of them alone are a datagram; the tag with 257 more bytes, 269 in all, is
// a refused hello. The returned identity points into `message`, so it must be copied before the
// message is released.
SteamP2PHostMessage read_steam_p2p_host_message(std::span<const std::uint8_t> message) {
    SteamP2PHostMessage read;
    if (message.empty()) return read;
    // The length test has to come first: std::equal reads 12 bytes from the message without
    // knowing where it ends.
    if (message.size() < hello_tag.size() ||
        !std::equal(hello_tag.begin(), hello_tag.end(), message.begin())) {
        read.kind = SteamP2PHostMessage::Kind::datagram;
        return read;
    }
    const std::span<const std::uint8_t> identity = message.subspan(hello_tag.size());
    // Set before the checks so that both early returns carry it; the kind becomes hello only once
    // length and characters have passed.
    read.kind = SteamP2PHostMessage::Kind::refused_hello;
    if (identity.size() > hello_identity_limit) {
        read.refusal =
            "a host hello naming an identity of " + std::to_string(identity.size()) + " bytes";
        return read;
    }
    // The identity goes into the service requests that authorize the player.
    if (!std::all_of(identity.begin(), identity.end(),
                     [](std::uint8_t c) { return c >= 0x20 && c < 0x7f; })) {
        read.refusal = "a host hello naming an identity with bytes that are not printable";
        return read;
    }
    // An empty identity gets here too, since all_of over no bytes is true. It is the valid answer
    // of a host that needs no authorization.
    read.kind = SteamP2PHostMessage::Kind::hello;
    read.identity = {reinterpret_cast<const char*>(identity.data()), identity.size()};
    return read;
}

// Does not check the identity: one over 256 bytes or with unprintable characters is still built
// here, and it is the reader on the other side that refuses it.
std::vector<std::uint8_t> steam_p2p_hello(std::string_view identity) {
    std::vector<std::uint8_t> message(hello_tag.size() + identity.size());
    const auto after_tag = std::copy(hello_tag.begin(), hello_tag.end(), message.begin());
    std::copy(identity.begin(), identity.end(), after_tag);
    return message;
}

// The non-blocking mode matters to both tunnels: their service passes read a socket until it has
// nothing left, and a blocking read would hold up the runtime's dispatch thread. `bound_port` is
// written before the connect step, so it means something only when the result is not -1.
int open_loopback_socket(std::uint16_t connect_port, std::uint16_t& bound_port) {
    int socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (socket < 0) return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose. getsockname below then overwrites this same struct with the
    // port that was chosen.
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    const int flags = fcntl(socket, F_GETFL, 0);
    // The chain stops at the first failure, and each one leads to the same close, so no descriptor
    // is left open.
    if (::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        flags < 0 || fcntl(socket, F_SETFL, flags | O_NONBLOCK) != 0 ||
        getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(socket);
        return -1;
    }
    bound_port = ntohs(address.sin_port);
    // Connecting a UDP socket sends nothing. It fixes the peer, so plain send and recv work and
    // the kernel drops datagrams from other senders. The host tunnel uses this; the client passes
    // 0 because it does not yet know the game's port.
    if (connect_port != 0) {
        sockaddr_in server{};
        server.sin_family = AF_INET;
        server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        server.sin_port = htons(connect_port);
        if (::connect(socket, reinterpret_cast<const sockaddr*>(&server), sizeof(server)) != 0) {
            ::close(socket);
            return -1;
        }
    }
    return socket;
}

// ---- host --------------------------------------------------------------------

struct SteamP2PHost::Impl {
    // Ties one Steam connection to one loopback socket. The server sees each joiner as a different
    // local port, so whatever arrives on this socket is meant for this connection. There is no
    // destructor: whoever removes an entry must close both handles first.
    struct Joiner {
        sw::HSteamNetConnection connection = 0;
        int socket = -1;
        std::chrono::steady_clock::time_point last_heard;
    };

    explicit Impl(SteamNetworkingRuntime& runtime, SteamP2PHostConfig config)
        : runtime(runtime), config(std::move(config)) {}

    // Held by reference, so the runtime object must outlive the tunnel, even if it has been
    // stopped before.
    SteamNetworkingRuntime& runtime;
    SteamP2PHostConfig config;
    sw::HSteamListenSocket listen_socket = 0;
    sw::HSteamNetPollGroup poll_group = 0;
    std::uint64_t status_token = 0;
    std::uint64_t service_token = 0;
    // Guards `joiners` and `error`, which the dispatch thread and the callers of the public
    // methods share. It is not recursive, so forward_joiner_messages, which locks it, must not be
    // called with it held.
    mutable std::mutex mutex;
    std::vector<Joiner> joiners;
    std::string error;
    std::atomic<bool> running{false};

    // Dereferences impl() without a check; stop() therefore tests the pointer before it comes this
    // way.
    SteamNetworkingRuntime::Impl& steam() const { return *runtime.impl(); }
    // Takes no lock and leaves `joiners` alone, so it can be called with the mutex held, and the
    // caller removes the entry itself. The final false means the close does not wait for data
    // still queued.
    void close(sw::HSteamNetConnection connection, const char* reason) const {
        if (void* sockets = steam().sockets())
            steam().close_connection(sockets, connection, 0, reason, false);
    }
    void on_status(const sw::SteamNetConnectionStatusChangedCallback& event);
    // The joiners' datagrams that arrived, each passed on to the server.
    void forward_joiner_messages(void* sockets);
    void send_hello(sw::HSteamNetConnection connection);
    void service();
};

// Follows a joiner from request to end: connecting creates the entry, connected sends the hello,
// and either kind of ending removes the entry. Events of other listen sockets, or of this
// process's own client tunnel, fail the first test and are left alone.
void SteamP2PHost::Impl::on_status(const sw::SteamNetConnectionStatusChangedCallback& event) {
    if (event.m_info.m_hListenSocket != listen_socket) return;
    const sw::HSteamNetConnection connection = event.m_hConn;
    switch (event.m_info.m_eState) {
        case sw::state_connecting: {
            const std::lock_guard guard(mutex);
            // With max_clients at 24, the 24th joiner finds 23 entries and is let in; the 25th
            // finds 24 and is closed. The lock is held until the new entry is added, so the count
            // cannot change in between.
            if (joiners.size() >= config.max_clients) {
                close(connection, "server full");
                return;
            }
            void* sockets = steam().sockets();
            if (!sockets || steam().accept_connection(sockets, connection) != sw::result_ok) return;
            // service() reads through the poll group only, so without this step the joiner's
            // messages would never be received.
            steam().set_connection_poll_group(sockets, connection, poll_group);
            std::uint16_t bound = 0;
            const int socket = open_loopback_socket(config.local_server_port, bound);
            if (socket < 0) {
                close(connection, "no local socket");
                return;
            }
            // Starting the clock at the accept gives a joiner who has not sent anything yet the
            // full idle time-out. A default time point could have him dropped in the next pass.
            joiners.push_back({connection, socket, std::chrono::steady_clock::now()});
            steam_log("player joined over the relay network, now " +
                      std::to_string(joiners.size()) + " connected");
            return;
        }
        case sw::state_finding_route:
            steam_log("finding a route to the joiner through the relays");
            return;
        case sw::state_connected:
            steam_log("relay connection established with the joiner");
            // The hello waits for the connected state and not for the accept, because the route
            // may still be being negotiated until then.
            send_hello(connection);
            return;
        case sw::state_closed_by_peer:
        case sw::state_problem_detected_locally: {
            steam_log("joiner's relay connection ended: " +
                      printable(bounded_text(event.m_info.m_szEndDebug,
                                             sizeof(event.m_info.m_szEndDebug))) +
                      " (reason " + std::to_string(event.m_info.m_eEndReason) + ")");
            // What the joiner sent before the end (his goodbye to the server)
            // still reaches the server.
            if (void* sockets = steam().sockets()) forward_joiner_messages(sockets);
            // Locked only after the forwarding above, which takes the same mutex for each message
            // and would otherwise deadlock. The forwarding also has to come before the erase,
            // since it needs the joiner's socket.
            const std::lock_guard guard(mutex);
            const auto found = std::find_if(joiners.begin(), joiners.end(), [&](const Joiner& j) {
                return j.connection == connection;
            });
            if (found != joiners.end()) {
                close_p2p_socket(found->socket);
                joiners.erase(found);
                // Steam keeps the handle of an ended connection until this side closes it too, so
                // the close is needed although the peer has already gone.
                close(connection, "peer closed");
            } else {
                // Refused or never accepted: its handle is still ours to free.
                close(connection, "not a joiner");
            }
            return;
        }
        default:
            return;
    }
}

// Sent reliably, unlike the game's datagrams: the joiner waits for this one message, and nothing
// here would repeat it if it were lost. Without a sockets interface the result stays 0 and is
// logged as a failure.
void SteamP2PHost::Impl::send_hello(sw::HSteamNetConnection connection) {
    const std::vector<std::uint8_t> message = steam_p2p_hello(config.server_identity);
    void* sockets = steam().sockets();
    const sw::EResult result =
        sockets ? steam().send_message(sockets, connection, message.data(),
                                       static_cast<std::uint32_t>(message.size()),
                                       sw::send_reliable, nullptr)
                : 0;
    // This result means that Steam took the message for sending, not that the joiner has received
    // it.
    if (result == sw::result_ok)
        steam_log(config.server_identity.empty()
                      ? std::string("told the joiner no identity is needed")
                      : "told the joiner to authorize for " + config.server_identity);
    else
        steam_log("sending the hello to the joiner failed: result " + std::to_string(result));
}

// Takes the waiting messages of all joiners in one call and uses each message's connection to find
// the socket it belongs to. Runs in every service pass and once more when a joiner's connection
// ends.
void SteamP2PHost::Impl::forward_joiner_messages(void* sockets) {
    std::array<sw::SteamNetworkingMessage*, messages_per_pass> messages{};
    const std::int32_t count =
        steam().receive_on_poll_group(sockets, poll_group, messages.data(), messages_per_pass);
    // Steam reports an invalid handle as a negative count, for which the loop does not run at all.
    for (std::int32_t i = 0; i < std::min(count, messages_per_pass); ++i) {
        sw::SteamNetworkingMessage* message = messages[static_cast<std::size_t>(i)];
        if (!message) continue;
        {
            const std::lock_guard guard(mutex);
            for (Joiner& joiner : joiners) {
                // A message from a connection with no entry matches nobody and is dropped, but it
                // is still released below.
                if (joiner.connection != message->m_conn) continue;
                // Any message from the joiner renews his time, even an empty one. Traffic from the
                // server to him does not, so a vanished player is noticed although the server
                // keeps sending.
                joiner.last_heard = std::chrono::steady_clock::now();
                if (message->m_pData && message->m_cbSize > 0)
                    (void)::send(joiner.socket, message->m_pData,
                                 static_cast<std::size_t>(message->m_cbSize), 0);
                break;
            }
        }
        // Steam owns the message memory and gets it back only here, so no path past the null check
        // may skip this call.
        steam().release_message(message);
    }
}

// One pass: joiners to server, then server to joiners, then the idle check. Reading the joiners
// first means that a message already waiting saves its sender from being dropped in the same pass.
void SteamP2PHost::Impl::service() {
    void* sockets = steam().sockets();
    if (!sockets) return;
    forward_joiner_messages(sockets);

    // Must follow forward_joiner_messages, which locks the same mutex. It is then held to the end,
    // so nothing can remove a joiner while his socket is being read.
    const std::lock_guard guard(mutex);
    std::array<std::uint8_t, datagram_buffer> buffer{};
    for (const Joiner& joiner : joiners) {
        for (;;) {
            // On a non-blocking socket recv returns -1 once nothing is waiting, and that is the
            // normal way out of this loop.
            const ssize_t got = ::recv(joiner.socket, buffer.data(), buffer.size(), 0);
            if (got <= 0) break;
            (void)steam().send_message(sockets, joiner.connection, buffer.data(),
                                       static_cast<std::uint32_t>(got),
                                       sw::send_unreliable_no_nagle, nullptr);
        }
    }
    const auto now = std::chrono::steady_clock::now();
    std::erase_if(joiners, [&](Joiner& joiner) {
        // With the default of 120 seconds, a joiner last heard 119 seconds ago stays and one at
        // exactly 120 is dropped. Both handles are closed inside the predicate because erasing the
        // entry would not close them.
        if (now - joiner.last_heard < config.idle_timeout) return false;
        close_p2p_socket(joiner.socket);
        close(joiner.connection, "idle");
        steam_log("dropped a player silent for " + std::to_string(config.idle_timeout.count()) +
                  " seconds");
        return true;
    });
}

SteamP2PHost::SteamP2PHost() = default;
SteamP2PHost::~SteamP2PHost() {
    stop();
}

// Builds everything in `fresh` and hands it to `state` only at the end, so a failed start leaves
// the object unstarted and it can be tried again.
bool SteamP2PHost::start(SteamNetworkingRuntime& runtime, SteamP2PHostConfig config,
                         std::string& error) {
    error.clear();
    if (state) {
        error = "this host tunnel is already started";
        return false;
    }
    if (!runtime.impl() || !runtime.ready()) {
        error = "the Steam runtime is not ready";
        return false;
    }
    if (config.local_server_port == 0) {
        error = "the local server port is required";
        return false;
    }
    auto fresh = std::make_unique<Impl>(runtime, std::move(config));
    // Refers to the heap object, not to the pointer, so it and the callbacks that capture it stay
    // valid when `fresh` is moved into `state`.
    Impl& s = *fresh;
    SteamNetworkingRuntime::Impl& steam = *runtime.impl();
    const auto options = tunnel_options(30000);
    void* sockets = steam.sockets();
    if (sockets) {
        if (s.config.ip_port != 0) {
            sw::SteamNetworkingIPAddr any{};
            any.port = s.config.ip_port;
            s.listen_socket = steam.create_listen_socket_ip(sockets, &any, 2, options.data());
        } else {
            s.listen_socket =
                steam.create_listen_socket_p2p(sockets, s.config.virtual_port, 2, options.data());
        }
    }
    // Also catches a missing sockets interface, which leaves the handle at 0. Past this point
    // `sockets` is known not to be null.
    if (s.listen_socket == 0) {
        error = "Steam refused the peer-to-peer listen socket";
        return false;
    }
    s.poll_group = steam.create_poll_group(sockets);
    // From here on the dispatch thread may call into the tunnel, so the listen socket and the poll
    // group, which on_status uses, have to be set before.
    s.status_token = StatusRouter::instance().add(
        [&s](const sw::SteamNetConnectionStatusChangedCallback& event) { s.on_status(event); });
    s.service_token = runtime.add_service([&s] { s.service(); });
    s.running = true;
    state = std::move(fresh);
    steam_log("hosting over the relay network on virtual port " +
              std::to_string(s.config.virtual_port) + ", relays " +
              (runtime.relay_status().available ? "ready" : "unavailable"));
    return true;
}

// Unhooks both callbacks before anything is released, because they hold a bare reference to the
// Impl that is destroyed at the end. The connections are closed before the poll group and the
// listen socket they belong to.
void SteamP2PHost::stop() {
    if (!state) return;
    Impl& s = *state;
    s.running = false;
    s.runtime.remove_service(s.service_token);
    StatusRouter::instance().remove(s.status_token);
    if (!s.runtime.impl()) {  // the runtime stopped first: its handles are gone
        for (Impl::Joiner& joiner : s.joiners)
            close_p2p_socket(joiner.socket);
        state.reset();
        return;
    }
    SteamNetworkingRuntime::Impl& steam = s.steam();
    {
        const std::lock_guard guard(s.mutex);
        for (Impl::Joiner& joiner : s.joiners) {
            s.close(joiner.connection, "host closed");
            close_p2p_socket(joiner.socket);
        }
        s.joiners.clear();
    }
    if (void* sockets = steam.sockets()) {
        if (s.poll_group != 0) steam.destroy_poll_group(sockets, s.poll_group);
        if (s.listen_socket != 0) steam.close_listen_socket(sockets, s.listen_socket);
    }
    state.reset();
}

bool SteamP2PHost::running() const {
    return state && state->running;
}

// Counts accepted joiners, including those whose route is still being set up, since the entry is
// made at the accept.
std::uint64_t SteamP2PHost::connected_clients() const {
    if (!state) return 0;
    const std::lock_guard guard(state->mutex);
    return state->joiners.size();
}

std::string SteamP2PHost::last_error() const {
    if (!state) return {};
    const std::lock_guard guard(state->mutex);
    return state->error;
}

// ---- client ------------------------------------------------------------------

struct SteamP2PClient::Impl {
    Impl(SteamNetworkingRuntime& runtime, SteamP2PClientConfig config)
        : runtime(runtime), config(config) {}

    SteamNetworkingRuntime& runtime;
    SteamP2PClientConfig config;
    sw::HSteamNetConnection connection = 0;
    int socket = -1;
    std::uint16_t local_port = 0;
    // Where the host's datagrams are delivered; it means nothing until `game_address_known` is set
    // by the first datagram from the game.
    sockaddr_in game_address{};
    bool game_address_known = false;
    bool expect_new_sender = false;
    sockaddr_in refused_address{};  // the last foreign sender logged
    std::uint64_t status_token = 0;
    std::uint64_t service_token = 0;
    // Guards the game address and its flags, the hello and the error text. The state-log fields
    // and `refused_address` are used by the service pass alone.
    mutable std::mutex mutex;
    std::atomic<bool> running{false};
    std::atomic<bool> connected{false};
    std::atomic<bool> host_closed{false};
    std::atomic<std::int32_t> ping_ms{-1};
    // A flag of its own, because an empty `host_identity` is a valid hello and cannot stand for
    // "none yet".
    bool hello_received = false;
    std::string host_identity;
    // -1 differs from the state values Steam normally reports here, so the first pass logs
    // whichever state it finds.
    std::int32_t last_state = -1;
    std::chrono::steady_clock::time_point last_state_log{};
    std::string error;

    SteamNetworkingRuntime::Impl& steam() const { return *runtime.impl(); }
    void lose(std::string reason, const char* fallback);
    void on_status(const sw::SteamNetConnectionStatusChangedCallback& event);
    void service();
    void take_message(const sw::SteamNetworkingMessage& message);
    void log_state(std::int32_t state_value, std::chrono::steady_clock::time_point now);
};

// Stores the reason before clearing `running`, so a thread that sees the tunnel down already finds
// the error. `connected` is left as it was, which is why connected() tests `running` as well.
void SteamP2PClient::Impl::lose(std::string reason, const char* fallback) {
    std::string text = printable(reason.empty() ? std::string(fallback) : std::move(reason));
    {
        const std::lock_guard guard(mutex);
        error = text;
    }
    running = false;
    steam_log("relay connection lost: " + text);
}

void SteamP2PClient::Impl::on_status(const sw::SteamNetConnectionStatusChangedCallback& event) {
    if (event.m_hConn != connection) return;
    switch (event.m_info.m_eState) {
        case sw::state_finding_route:
            steam_log("finding a route to the host through the relays");
            return;
        case sw::state_connected:
            connected = true;
            steam_log("relay connection established to the host");
            return;
        case sw::state_closed_by_peer:
        case sw::state_problem_detected_locally:
            // Set before lose() clears `running`: closed_by_host() needs both, and in the other
            // order it could briefly answer false for a tunnel the host had closed.
            host_closed = event.m_info.m_eState == sw::state_closed_by_peer;
            lose(bounded_text(event.m_info.m_szEndDebug, sizeof(event.m_info.m_szEndDebug)),
                 "the host closed the connection");
            return;
        default:
            return;
    }
}

// Splits the host's messages: a hello is kept here for host_hello() and never reaches the game,
// while a datagram goes to the game's socket unchanged.
void SteamP2PClient::Impl::take_message(const sw::SteamNetworkingMessage& message) {
    if (!message.m_pData || message.m_cbSize <= 0) return;
    const std::span<const std::uint8_t> bytes(static_cast<const std::uint8_t*>(message.m_pData),
                                              static_cast<std::size_t>(message.m_cbSize));
    const SteamP2PHostMessage read = read_steam_p2p_host_message(bytes);
    switch (read.kind) {
        case SteamP2PHostMessage::Kind::empty:
            return;
        case SteamP2PHostMessage::Kind::refused_hello:
            steam_log("refused " + read.refusal);
            return;
        case SteamP2PHostMessage::Kind::hello: {
            const std::lock_guard guard(mutex);
            // Copies the text, because `read.identity` points into the message that service()
            // releases right after this call. A later hello replaces an earlier one.
            host_identity.assign(read.identity);
            hello_received = true;
            return;
        }
        case SteamP2PHostMessage::Kind::datagram:
            break;
    }
    const std::lock_guard guard(mutex);
    // Until the game has sent its first datagram there is no address to deliver to, so what the
    // host sends before that is dropped.
    if (!game_address_known) return;
    (void)::sendto(socket, bytes.data(), bytes.size(), 0,
                   reinterpret_cast<const sockaddr*>(&game_address), sizeof(game_address));
}

void SteamP2PClient::Impl::log_state(std::int32_t state_value,
                                     std::chrono::steady_clock::time_point now) {
    static constexpr std::array<const char*, 6> names = {
        "none",
        "connecting, waiting for the host to answer",
        "finding a route",
        "connected",
        "closed by the host",
        "a problem was detected locally"};
    // The state number is the index into the names: 3 gives "connected". The range test catches
    // both negative values and those from 6 up.
    const char* name = state_value >= 0 && state_value < static_cast<std::int32_t>(names.size())
                           ? names[static_cast<std::size_t>(state_value)]
                           : "an unnamed state";
    steam_log(std::string("tunnel state: ") + name);
    last_state_log = now;
}

// One pass: host to game, game to host, then the state and ping. It normally runs on the dispatch
// thread; stop() calls it once more itself, after the service is removed, as the state-log fields
// have no lock.
void SteamP2PClient::Impl::service() {
    void* sockets = steam().sockets();
    if (!sockets) return;
    std::array<sw::SteamNetworkingMessage*, messages_per_pass> messages{};
    const std::int32_t count =
        steam().receive_on_connection(sockets, connection, messages.data(), messages_per_pass);
    for (std::int32_t i = 0; i < std::min(count, messages_per_pass); ++i) {
        sw::SteamNetworkingMessage* message = messages[static_cast<std::size_t>(i)];
        if (!message) continue;
        take_message(*message);
        steam().release_message(message);
    }

    std::array<std::uint8_t, datagram_buffer> buffer{};
    for (;;) {
        sockaddr_in source{};
        socklen_t length = sizeof(source);
        // This socket is not connected to a peer, so the sender's address has to be read with each
        // datagram to tell the game from other local programs.
        const ssize_t got = ::recvfrom(socket, buffer.data(), buffer.size(), 0,
                                       reinterpret_cast<sockaddr*>(&source), &length);
        if (got <= 0) break;
        {
            // The first sender owns the tunnel until a new game connection is
            // expected; another local process can neither inject nor listen.
            const std::lock_guard guard(mutex);
            // If the game at port 40000 sent first, a datagram from 40001 is refused. After
            // expect_new_game_connection() the next sender, whatever its port, becomes the owner
            // and the flag is cleared, so later strangers are refused again.
            if (!game_address_known || expect_new_sender) {
                game_address = source;
                game_address_known = true;
                expect_new_sender = false;
            } else if (!same_address(source, game_address)) {
                // Logs a foreign sender once for as long as it is the same one, so a program that
                // keeps sending does not fill the log.
                if (!same_address(source, refused_address)) {
                    refused_address = source;
                    steam_log("refused datagrams from loopback port " +
                              std::to_string(ntohs(source.sin_port)) +
                              ", which is not the game connection");
                }
                continue;
            }
        }
        (void)steam().send_message(sockets, connection, buffer.data(),
                                   static_cast<std::uint32_t>(got), sw::send_unreliable_no_nagle,
                                   nullptr);
    }

    sw::SteamNetConnectionRealTimeStatus status{};
    const auto now = std::chrono::steady_clock::now();
    if (steam().get_real_time_status(sockets, connection, &status, 0, nullptr) == sw::result_ok) {
        ping_ms = status.m_nPing;
        // Kept before being overwritten, to tell a change from a repeat. A change is logged at
        // once; an unchanged connecting or route-finding state is logged again once five seconds
        // have passed since the last state line; an unchanged connected state stays silent.
        const std::int32_t previous = last_state;
        last_state = status.m_eState;
        if (status.m_eState == sw::state_connected) {
            // The status event sets this flag too, so the tunnel counts as connected whichever of
            // the two is seen first.
            connected = true;
            if (previous != sw::state_connected) log_state(status.m_eState, now);
        } else if (previous != status.m_eState ||
                   ((status.m_eState == sw::state_connecting ||
                     status.m_eState == sw::state_finding_route) &&
                    now - last_state_log > std::chrono::nanoseconds(4'999'999'999))) {
            log_state(status.m_eState, now);
        }
    }
    sw::SteamNetConnectionInfo info{};
    // Catches a local failure by polling as well as by event. Testing `running` keeps lose() from
    // storing and logging the same loss again in every later pass.
    if (steam().get_connection_info(sockets, connection, &info) &&
        info.m_eState == sw::state_problem_detected_locally && running)
        lose(bounded_text(info.m_szEndDebug, sizeof(info.m_szEndDebug)), "the relay path failed");
}

SteamP2PClient::SteamP2PClient() = default;
SteamP2PClient::~SteamP2PClient() {
    stop();
}

bool SteamP2PClient::start(SteamNetworkingRuntime& runtime, SteamP2PClientConfig config,
                           std::string& error) {
    error.clear();
    if (state) {
        error = "this client tunnel is already started";
        return false;
    }
    if (!runtime.impl() || !runtime.ready()) {
        error = "the Steam runtime is not ready";
        return false;
    }
    // The Steam id is needed only for the relays; a connection to a plain IP port works without
    // one.
    if (config.ip_port == 0 && config.host_steam_id == 0) {
        error = "the host's Steam id is required";
        return false;
    }
    auto fresh = std::make_unique<Impl>(runtime, config);
    Impl& s = *fresh;
    // Passes 0 to leave the socket unconnected: the game's port becomes known only with its first
    // datagram.
    s.socket = open_loopback_socket(0, s.local_port);
    if (s.socket < 0) {
        error = "no loopback socket was available for the Steam tunnel";
        return false;
    }
    SteamNetworkingRuntime::Impl& steam = *runtime.impl();
    // Multiplied in 64 bits and then capped: 30 seconds give 30000 ms, while 3,000,000 seconds
    // would give 3,000,000,000 and are cut to 2,147,483,647, the most the option's 32-bit field
    // holds.
    const auto options = tunnel_options(static_cast<std::int32_t>(
        std::min<std::int64_t>(s.config.connect_timeout.count() * 1000, INT32_MAX)));
    if (void* sockets = steam.sockets()) {
        if (s.config.ip_port != 0) {
            sw::SteamNetworkingIPAddr address{};
            address.ipv6[10] = 0xff;
            address.ipv6[11] = 0xff;
            address.ipv6[12] = 127;
            address.ipv6[15] = 1;
            address.port = s.config.ip_port;
            s.connection = steam.connect_by_ip_address(sockets, &address, 2, options.data());
        } else {
            sw::SteamNetworkingIdentity identity{};
            identity.type = sw::identity_type_steam_id;
            identity.size = sizeof(std::uint64_t);
            identity.steam_id = s.config.host_steam_id;
            s.connection =
                steam.connect_p2p(sockets, &identity, s.config.virtual_port, 2, options.data());
        }
    }
    // Also reached when there is no sockets interface. The loopback socket is closed by hand
    // because the Impl has no destructor to do it.
    if (s.connection == 0) {
        close_p2p_socket(s.socket);
        error = "Steam refused the peer-to-peer connection";
        return false;
    }
    s.status_token = StatusRouter::instance().add(
        [&s](const sw::SteamNetConnectionStatusChangedCallback& event) { s.on_status(event); });
    s.service_token = runtime.add_service([&s] { s.service(); });
    s.running = true;
    state = std::move(fresh);
    steam_log("joining " + std::to_string(s.config.host_steam_id) +
              " over the relay network on loopback port " + std::to_string(s.local_port));
    return true;
}

// No value means that no hello has arrived; an empty string means that one has and the host needs
// no authorization. Callers must keep the two apart.
std::optional<std::string> SteamP2PClient::host_hello() const {
    if (!state) return std::nullopt;
    const std::lock_guard guard(state->mutex);
    if (!state->hello_received) return std::nullopt;
    return state->host_identity;
}

// Changes only the error text; the tunnel keeps running until stop(). When it is already down it
// returns early, so the reason lose() stored is kept.
void SteamP2PClient::fail_hello_wait() {
    if (!state || !state->running) return;
    const std::lock_guard guard(state->mutex);
    state->error = state->connected ? "the host never said which server to authorize for"
                                    : "the host did not answer through the relays";
}

std::optional<std::string> SteamP2PClient::wait_for_host_hello(std::chrono::seconds timeout) {
    if (!state) return std::nullopt;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Asked before the loss and the deadline, so a hello that arrived just before either still
        // counts, and a time-out of 0 still looks once.
        if (std::optional<std::string> identity = host_hello()) return identity;
        if (!state->running) return std::nullopt;
        if (std::chrono::steady_clock::now() >= deadline) {
            fail_hello_wait();
            return std::nullopt;
        }
        steam_sleep(std::chrono::milliseconds(50));
    }
}

// Only sets the flag. The previous game address keeps receiving the host's datagrams until the
// next local datagram arrives.
void SteamP2PClient::expect_new_game_connection() {
    if (!state) return;
    const std::lock_guard guard(state->mutex);
    state->expect_new_sender = true;
}

void SteamP2PClient::stop() {
    if (!state) return;
    Impl& s = *state;
    // Removed first because service() is called directly below, and two threads must not be in it
    // at once.
    s.runtime.remove_service(s.service_token);
    StatusRouter::instance().remove(s.status_token);
    // What the game connection sent last (its goodbye to the server) still
    // goes through, and the close waits for it to leave.
    if (s.running && s.runtime.impl()) s.service();
    // Cleared only after the last pass, which the condition above allows only while the tunnel is
    // still running.
    s.running = false;
    if (s.connection != 0 && s.runtime.impl()) {
        if (void* sockets = s.steam().sockets())
            s.steam().close_connection(sockets, s.connection, 0, "client closed", true);
    }
    // Closed last, since the final service pass still reads the game's datagrams from it.
    close_p2p_socket(s.socket);
    state.reset();
}

bool SteamP2PClient::running() const {
    return state && state->running;
}
std::uint16_t SteamP2PClient::local_port() const {
    return state ? state->local_port : 0;
}
// -1 stands for no measurement yet as well as for no tunnel.
std::int32_t SteamP2PClient::ping_milliseconds() const {
    return state ? state->ping_ms.load() : -1;
}
bool SteamP2PClient::connected() const {
    return state && state->running && state->connected;
}
// Answers true only between the loss and stop(), which discards the state; a caller that wants the
// reason has to ask before stopping.
bool SteamP2PClient::closed_by_host() const {
    return state && !state->running && state->host_closed;
}

std::string SteamP2PClient::last_error() const {
    if (!state) return {};
    // lose() writes the text on the dispatch thread, so it is copied under the lock.
    const std::lock_guard guard(state->mutex);
    return state->error;
}

}  // namespace quarrion::platform
