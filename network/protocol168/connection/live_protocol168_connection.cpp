/*
 * Runs a game connection on its own network thread and exchanges data with the caller through one
 * mutex-guarded state. start launches the thread, which connects, feeds datagrams to a handshake
 * session and publishes a world bootstrap; after that it moves packets between the network and two
 * queues. The caller must take the bootstrap before take_inbound or send will work. A new map
 * sends the thread back into the handshake and empties both queues. ENet is used on the network
 * thread alone, and any failure sets the stop flag that ends its loop.
 */
#include "network/protocol168/connection/live_protocol168_connection.h"

#include <enet/enet.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <thread>

#include "network/protocol168/connection/session.h"
#include "network/protocol168/framing.h"
#include "network/protocol168/limits.h"
#include "network/protocol168/packet_ids.h"
#include "world/map/vxl_map.h"

namespace quarrion::network {

namespace limits = protocol168_limits;
namespace packet_id = protocol168_packet_id;
using Clock = std::chrono::steady_clock;
using Packet = std::vector<std::uint8_t>;

// What both threads share. Defined at namespace scope so that the network
// thread's helpers can name it; the connection's private Shared is this.
struct LiveConnectionState {
    // Guards the status, the bootstrap, the queues, the spare packets and the password. The thread
    // member is not covered: start and stop use it without the lock, so they must not run at the
    // same time as each other.
    mutable std::mutex mutex;
    std::thread thread;
    // Set by the caller to end the thread, and by the thread itself on failure or disconnect. Only
    // start clears it.
    std::atomic<bool> stop{false};
    LiveProtocol168Status status;
    // While this is set, take_inbound returns nothing and send refuses, so no packet of the new
    // map is handled before its world is taken.
    std::unique_ptr<Protocol168WorldBootstrap> pending_bootstrap;
    const std::size_t max_inbound_packets = limits::max_inbound_packets;
    const std::size_t max_inbound_bytes = limits::max_inbound_bytes;
    // The total size of the packets in inbound; it must change together with that queue.
    std::size_t inbound_bytes = 0;
    std::deque<Packet> inbound;
    // Packets as the caller gave them; they are encoded only when the network thread sends them.
    std::deque<Packet> outbound;
    // Sent packets kept for their storage, at most a batch of them.
    std::vector<Packet> spare;
    std::optional<std::string> pending_password;

    // Never call this while holding the lock: the thread takes the lock on its way out, and both
    // sides would wait forever. It does nothing more than set the flag when no thread was started.
    void join() {
        stop.exchange(true);
        if (thread.joinable()) thread.join();
    }
    // Caller holds the lock.
    void fail_locked(std::string sentence) {
        // The failed state is final for this run: the thread's clean-up leaves it in place, so the
        // caller can still read the error.
        status.state = LiveProtocol168State::failed;
        status.error = std::move(sentence);
        stop.exchange(true);
    }
    // Takes the lock itself, so code that already holds it must use fail_locked.
    void fail(std::string sentence) {
        std::lock_guard lock(mutex);
        fail_locked(std::move(sentence));
    }
    // Caller holds the lock. False (and nothing queued) when the packet would
    // break either inbound limit.
    bool queue_inbound_locked(Packet packet) {
        // The subtraction cannot wrap, since inbound_bytes never exceeds the maximum, whereas
        // adding the sizes could overflow. With a limit of 100 and 70 queued, a packet of 30 fits
        // and one of 31 is refused.
        if (inbound.size() >= max_inbound_packets ||
            packet.size() > max_inbound_bytes - inbound_bytes)
            return false;
        inbound_bytes += packet.size();
        inbound.push_back(std::move(packet));
        status.inbound_queued = inbound.size();
        return true;
    }
};

struct LiveProtocol168Connection::Shared : LiveConnectionState {};

namespace {

// ENet alone gives up on a server that leaves reliable packets
// unacknowledged for five seconds. A server held up that long (a map change,
// a loaded machine) is not gone: the match's watchdog counts a silent
// server down on the HUD for 30 s, or 60 s while a map is edited, and that
// countdown decides. The connect itself keeps its own, shorter deadline.
constexpr std::uint32_t quiet_server_kept_ms = 60'000;

// Only queues the datagram on channel 0; it leaves with the next flush or service call. An
// unsequenced packet may be lost or arrive out of order, a reliable one is resent until
// acknowledged.
bool send_datagram(ENetPeer* peer, std::span<const std::uint8_t> datagram, bool unsequenced) {
    if (!peer || datagram.empty()) return false;
    ENetPacket* packet =
        enet_packet_create(datagram.data(), datagram.size(),
                           unsequenced ? ENET_PACKET_FLAG_UNSEQUENCED : ENET_PACKET_FLAG_RELIABLE);
    if (!packet) return false;
    // ENet owns the packet once the send is accepted; after a refusal it is still ours to destroy.
    if (enet_peer_send(peer, 0, packet) != 0) {
        enet_packet_destroy(packet);
        return false;
    }
    return true;
}

std::chrono::milliseconds ms(std::uint32_t value) {
    return std::chrono::milliseconds(value);
}

}  // namespace

// The network thread's body. `s` outlives it: every path that frees the
// shared state joins this thread first.
static void run_network_thread(LiveConnectionState* s, EnetProtocol168Config endpoint,
                               Protocol168SessionConfig config);

LiveProtocol168Connection::LiveProtocol168Connection() : shared(std::make_unique<Shared>()) {}

LiveProtocol168Connection::~LiveProtocol168Connection() {
    stop();  // sets the stop flag and joins, so the thread never outlives shared
}

// False means only that the endpoint is unusable. Failures to resolve or connect happen on the
// thread and show up later in status().
bool LiveProtocol168Connection::start(EnetProtocol168Config endpoint,
                                      Protocol168SessionConfig session) {
    // Must come before the lock is taken, as the old thread may need it to finish. Once joined,
    // nothing of the old run can write into the state reset below.
    shared->join();
    std::unique_lock lock(shared->mutex);
    shared->status = LiveProtocol168Status{};
    shared->status.state = LiveProtocol168State::connecting;
    shared->pending_bootstrap.reset();
    shared->inbound.clear();
    shared->outbound.clear();
    shared->inbound_bytes = 0;
    shared->pending_password.reset();
    if (endpoint.host.empty() || endpoint.port == 0 || endpoint.handshake_timeout_ms == 0) {
        shared->status.state = LiveProtocol168State::failed;
        shared->status.error = "invalid ENet Protocol 168 endpoint";
        return false;
    }
    lock.unlock();
    // join() has set the flag, so it has to be cleared before the launch, or the new thread would
    // stop at once.
    shared->stop.exchange(false);
    shared->thread =
        std::thread(run_network_thread, static_cast<LiveConnectionState*>(shared.get()),
                    std::move(endpoint), std::move(session));
    return true;
}

// Returns a snapshot, with the queue lengths read from the queues themselves under the same lock.
LiveProtocol168Status LiveProtocol168Connection::status() const {
    std::lock_guard lock(shared->mutex);
    LiveProtocol168Status copy = shared->status;
    copy.inbound_queued = shared->inbound.size();
    copy.outbound_queued = shared->outbound.size();
    return copy;
}

// Taking the bootstrap leaves the pointer null, and that opens take_inbound and send. Returns null
// when none is waiting.
std::unique_ptr<Protocol168WorldBootstrap> LiveProtocol168Connection::take_bootstrap() {
    std::lock_guard lock(shared->mutex);
    return std::move(shared->pending_bootstrap);
}

std::vector<std::vector<std::uint8_t>> LiveProtocol168Connection::take_inbound(
    std::size_t max_packets, std::optional<std::uint64_t> expected_generation) {
    std::vector<Packet> out;
    take_inbound(max_packets, expected_generation, out);
    return out;
}

// Packets come out oldest first, and those beyond max_packets stay queued. A caller that passes
// its generation gets nothing once the map has changed, so it cannot apply packets to the wrong
// world.
void LiveProtocol168Connection::take_inbound(std::size_t max_packets,
                                             std::optional<std::uint64_t> expected_generation,
                                             std::vector<Packet>& into) {
    // Cleared before the early returns, so the caller never sees packets left from its last call.
    into.clear();
    std::lock_guard lock(shared->mutex);
    if (shared->pending_bootstrap) return;
    if (expected_generation && *expected_generation != shared->status.map_generation) return;
    const std::size_t count = std::min(max_packets, shared->inbound.size());
    into.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        shared->inbound_bytes -= shared->inbound.front().size();
        into.push_back(std::move(shared->inbound.front()));
        shared->inbound.pop_front();
    }
    shared->status.inbound_queued = shared->inbound.size();
}

// True means queued, not sent. Empty packets are refused here because drain_outbound reads the
// first byte of each one.
bool LiveProtocol168Connection::send(std::span<const std::uint8_t> packet) {
    if (packet.empty()) return false;
    std::lock_guard lock(shared->mutex);
    if (shared->status.state != LiveProtocol168State::live || shared->pending_bootstrap)
        return false;
    // An overflow ends the connection instead of silently dropping a packet.
    if (shared->outbound.size() >= limits::max_outbound_packets) {
        shared->fail_locked("live Protocol 168 outbound queue overflow");
        return false;
    }
    // A packet the network thread has sent lends its storage to the next.
    if (shared->spare.empty()) {
        shared->outbound.emplace_back(packet.begin(), packet.end());
    } else {
        shared->outbound.push_back(std::move(shared->spare.back()));
        shared->spare.pop_back();
        // Overwrites the old contents but keeps the capacity, which avoids an allocation when the
        // new packet fits.
        shared->outbound.back().assign(packet.begin(), packet.end());
    }
    shared->status.outbound_queued = shared->outbound.size();
    return true;
}

// The packet encoded here is thrown away; it only tests whether the password can be encoded.
// Clearing the needed flag makes a second call fail until the status shows a prompt again.
bool LiveProtocol168Connection::provide_password(std::string password) {
    if (encode_password_provided_packet(password).empty()) return false;
    std::lock_guard lock(shared->mutex);
    if (shared->status.state != LiveProtocol168State::handshaking ||
        !shared->status.password_prompt.needed)
        return false;
    shared->pending_password = std::move(password);
    shared->status.password_prompt.needed = false;
    return true;
}

// Returns at once, while stop() also waits for the thread to end.
void LiveProtocol168Connection::request_stop() {
    shared->stop.exchange(true);
}

void LiveProtocol168Connection::stop() {
    shared->join();
}

// Reports a cause only when a password was asked for, no initial info arrived and the server
// closed the connection. Our own timeouts end in the failed state, so they give none here.
Protocol168PasswordFailure protocol168_password_failure(const LiveProtocol168Status& status) {
    if (status.password_prompt.count == 0 || status.initial_info ||
        status.state != LiveProtocol168State::disconnected || !status.disconnect_reason)
        return Protocol168PasswordFailure::none;
    if (*status.disconnect_reason == 2) return Protocol168PasswordFailure::refused;
    if (*status.disconnect_reason == limits::connect_timeout_reason)
        return Protocol168PasswordFailure::timed_out;
    return Protocol168PasswordFailure::none;
}

namespace {

// Belongs to the network thread alone, so its members need no lock; only what is reached through s
// does.
struct ThreadState {
    LiveConnectionState* s = nullptr;
    EnetProtocol168Config endpoint;
    ENetHost* host = nullptr;
    ENetPeer* peer = nullptr;
    std::optional<Protocol168Session> session;
    // A copy of the session ticket, used to encode outgoing packets and zeroed when the thread
    // finishes.
    std::vector<std::uint8_t> key;
    // Applies only while live is false.
    Clock::time_point deadline;
    // True once a bootstrap is published, and false again while a map change is being handled. It
    // decides whether a datagram is decoded for the caller or goes to the session.
    bool live = false;
    // Tells a server that never answered from a handshake that stalled.
    bool connect_seen = false;
    std::vector<Packet> batch;

    bool stopping() const { return s->stop.load(); }
    void set_stopped() {
        std::lock_guard lock(s->mutex);
        s->status.state = LiveProtocol168State::stopped;
    }
    void count_sent() {
        std::lock_guard lock(s->mutex);
        ++s->status.packets_sent;
    }

    void handshake_path(std::span<const std::uint8_t> datagram);
    void publish_bootstrap();
    void on_receive(ENetPacket* packet);
    void drain_outbound();
    void handshake_timeout();
    bool handshake_turn();
    void loop();
};

// Lets the session digest one datagram, sends its answers, then copies its progress into the
// status. The session's phase decides what follows: fail, publish the world, or keep waiting.
void ThreadState::handshake_path(std::span<const std::uint8_t> datagram) {
    Protocol168IngestResult result = session->ingest(datagram);
    if (result.progress) {
        std::lock_guard lock(s->mutex);
        // The generation and the queues change under one lock, so take_inbound can never match the
        // new number against packets of the old map.
        if (s->status.map_generation != session->map_generation()) {
            // A new map generation: nothing queued for the old map survives.
            s->inbound.clear();
            s->inbound_bytes = 0;
            s->outbound.clear();
            s->pending_bootstrap.reset();
            s->status.initial_info.reset();
            s->status.map_generation = session->map_generation();
            s->status.state = LiveProtocol168State::handshaking;
            s->status.inbound_queued = 0;
            s->status.outbound_queued = 0;
        }
    }
    for (const Packet& answer : result.outbound) {
        if (!send_datagram(peer, answer, false)) {
            s->fail("cannot send Protocol 168 handshake packet");
            break;
        }
        count_sent();
    }
    if (!result.outbound.empty()) enet_host_flush(host);
    // A failed send above has set the flag too; returning keeps its error from being followed by a
    // published world.
    if (stopping()) return;
    // Only progress extends the deadline, so a server that sends nothing useful still times out.
    if (result.progress) deadline = Clock::now() + ms(endpoint.handshake_timeout_ms);
    {
        std::lock_guard lock(s->mutex);
        s->status.loading = session->loading_progress();
        s->status.password_prompt = session->password_prompt();
        // Copied once for each generation and shared as const, so later status copies do not
        // duplicate it.
        if (!s->status.initial_info && session->initial_info())
            s->status.initial_info =
                std::make_shared<const Protocol168InitialInfo>(*session->initial_info());
    }
    if (session->phase() == Protocol168Session::failed) {
        s->fail(std::string(session->last_error()));
        live = false;
    } else if (session->bootstrap_ready()) {
        publish_bootstrap();
    } else {
        // On a map change this takes the loop from live play back to its handshake turns.
        live = false;
    }
}

// The map, the local player id and the initial info are required; state info and skybox are filled
// in only when the session has them. The map is moved out of the session, not copied.
void ThreadState::publish_bootstrap() {
    auto map = session->take_map();
    const auto local_id = session->local_player_id();
    const Protocol168InitialInfo* info = session->initial_info();
    if (!map || !local_id || !info) {
        s->fail("Protocol 168 session has incomplete chooser bootstrap");
        live = false;
        return;
    }
    auto bootstrap = std::make_unique<Protocol168WorldBootstrap>();
    bootstrap->map_generation = session->map_generation();
    bootstrap->initial_info = *info;
    if (const Protocol168StateInfo* state = session->state_info()) bootstrap->state_info = *state;
    if (const std::string* skybox = session->skybox_info()) bootstrap->skybox = *skybox;
    bootstrap->map = std::make_shared<world::VxlMap>(std::move(*map));
    bootstrap->roster = session->roster();
    bootstrap->local_player_id = *local_id;
    bootstrap->next_client_loop_count = session->next_client_loop_count();
    auto deferred = session->take_deferred_runtime_packets();
    {
        // The bootstrap and the packets the session held back appear under one lock, so the caller
        // never sees the world without the packets that follow it.
        std::lock_guard lock(s->mutex);
        s->pending_bootstrap = std::move(bootstrap);
        for (Packet& packet : deferred) {
            if (!s->queue_inbound_locked(std::move(packet))) {
                s->fail_locked("live Protocol 168 inbound queue overflow");
                // Withdrawn so that the caller cannot enter a world whose connection has already
                // failed.
                s->pending_bootstrap.reset();
                break;
            }
        }
        s->status.inbound_queued = s->inbound.size();
        // An overflow has set stop, and its failed state must not be replaced by live.
        if (!s->stop.load()) s->status.state = LiveProtocol168State::live;
    }
    live = true;
}

// Owns the packet and destroys it on every path. Live packets are decoded and queued; initial info
// and everything received before going live are passed on to the session.
void ThreadState::on_receive(ENetPacket* packet) {
    const std::span<const std::uint8_t> datagram(packet->data, packet->dataLength);
    if (live) {
        std::string error;
        auto decoded = decode_protocol168_server_datagram(datagram, error);
        if (!decoded) {
            enet_packet_destroy(packet);
            std::lock_guard lock(s->mutex);
            ++s->status.packets_received;
            s->fail_locked("malformed live Protocol 168 datagram: " + error);
            return;
        }
        if ((*decoded)[0] != packet_id::initial_info) {
            enet_packet_destroy(packet);
            // Counted as it is queued: a status that counts a live packet
            // always holds it or has handed it to the pump, however long
            // this thread is kept from running between the two.
            std::lock_guard lock(s->mutex);
            ++s->status.packets_received;
            if (!s->queue_inbound_locked(std::move(*decoded)))
                s->fail_locked("live Protocol 168 inbound queue overflow");
            return;
        }
        // A map change: the handshake session takes the raw datagram.
    }
    {
        std::lock_guard lock(s->mutex);
        ++s->status.packets_received;
    }
    // The span points into the ENet packet, so its bytes are copied before the packet is
    // destroyed.
    const Packet raw(datagram.begin(), datagram.end());
    enet_packet_destroy(packet);
    handshake_path(raw);
}

// Takes a limited batch under the lock, then encodes and sends without it, so a caller in send()
// does not wait for the network work. What stays queued goes out on later turns.
void ThreadState::drain_outbound() {
    batch.clear();
    {
        std::lock_guard lock(s->mutex);
        while (!s->outbound.empty() && batch.size() < limits::max_outbound_batch) {
            batch.push_back(std::move(s->outbound.front()));
            s->outbound.pop_front();
        }
        s->status.outbound_queued = s->outbound.size();
    }
    if (batch.empty()) return;
    for (const Packet& packet : batch) {
        const Packet datagram = encode_protocol168_client_datagram(packet, key);
        // The packet's first byte decides between unsequenced and reliable delivery.
        if (!send_datagram(peer, datagram, protocol168_client_packet_unsequenced(packet[0]))) {
            s->fail("cannot send live Protocol 168 packet");
            break;
        }
        count_sent();
    }
    enet_host_flush(host);
    std::lock_guard lock(s->mutex);
    // Hands the storage back to send(), up to one batch; packets left unsent by a failure are
    // recycled as well.
    for (Packet& sent : batch)
        if (s->spare.size() < limits::max_outbound_batch) s->spare.push_back(std::move(sent));
    batch.clear();
}

// Without a connect event this is a connect timeout and carries a disconnect reason; after one it
// is a stalled handshake and carries a failure key.
void ThreadState::handshake_timeout() {
    std::lock_guard lock(s->mutex);
    s->status.state = LiveProtocol168State::failed;
    if (!connect_seen) {
        s->status.error = "Protocol 168 connect timed out";
        s->status.disconnect_reason = limits::connect_timeout_reason;
    } else {
        s->status.error = "Protocol 168 handshake made no progress";
        s->status.failure_key = "ERROR_TIMEOUT";
    }
    s->stop.exchange(true);
}

// The password turn of the handshake loop; false when the loop must end.
bool ThreadState::handshake_turn() {
    if (session->password_prompt().needed) {
        // Never time out while the user is being asked.
        deadline = Clock::now() + ms(endpoint.handshake_timeout_ms);
        std::optional<std::string> password;
        {
            std::lock_guard lock(s->mutex);
            password = std::move(s->pending_password);
            // Moving from an optional leaves it engaged, so without the reset the next turn would
            // find a password again.
            s->pending_password.reset();
        }
        if (password) {
            const Packet datagram = session->provide_password(*password);
            // The typed password is not kept in memory longer than needed.
            std::fill(password->begin(), password->end(), '\0');
            if (!datagram.empty()) {
                if (!send_datagram(peer, datagram, false)) {
                    s->fail("cannot send the server password");
                    return false;
                }
                enet_host_flush(host);
                std::lock_guard lock(s->mutex);
                ++s->status.packets_sent;
                s->status.password_prompt = session->password_prompt();
            }
        }
    }
    if (Clock::now() >= deadline) {
        handshake_timeout();
        return false;
    }
    return true;
}

// Each turn does the handshake upkeep when not live, waits for at most one ENet event, then sends
// queued packets. The stop flag is read between these steps, so a stop request waits for the
// current service call to return.
void ThreadState::loop() {
    while (!stopping()) {
        std::uint32_t wait_ms = limits::handshake_service_wait_ms;
        if (!live) {
            if (!handshake_turn()) break;
        } else {
            std::lock_guard lock(s->mutex);
            // Waiting packets make the service call return without delay. With none, the idle wait
            // limits how long a packet queued in the meantime is held.
            wait_ms = s->outbound.empty() ? limits::live_idle_service_wait_ms : 0;
        }
        ENetEvent event{};
        const int serviced = enet_host_service(host, &event, wait_ms);
        if (serviced < 0) {
            s->fail("enet_host_service failed");
            break;
        }
        if (serviced > 0) {
            switch (event.type) {
                case ENET_EVENT_TYPE_CONNECT: {
                    {
                        std::lock_guard lock(s->mutex);
                        s->status.state = LiveProtocol168State::handshaking;
                    }
                    // The handshake gets its full time from here, however much of the connect
                    // limit was used.
                    deadline = Clock::now() + ms(endpoint.handshake_timeout_ms);
                    connect_seen = true;
                    const Packet hello = session->connected();
                    if (!send_datagram(peer, hello, false)) {
                        s->fail("cannot send Steam session ticket");
                    } else {
                        count_sent();
                        enet_host_flush(host);
                    }
                    break;
                }
                // ENet reports its own timeout through this event as well as a close by the
                // server. The reason number is kept for protocol168_password_failure.
                case ENET_EVENT_TYPE_DISCONNECT: {
                    std::lock_guard lock(s->mutex);
                    s->status.disconnect_reason = event.data;
                    s->status.state = LiveProtocol168State::disconnected;
                    s->status.error = std::string(live ? "server closed the match connection"
                                                       : "server disconnected during handshake") +
                                      " (reason " + std::to_string(event.data) + ")";
                    s->stop.exchange(true);
                    // ENet has already reset the peer.
                    peer = nullptr;
                    break;
                }
                case ENET_EVENT_TYPE_RECEIVE:
                    on_receive(event.packet);
                    break;
                case ENET_EVENT_TYPE_NONE:
                    break;
            }
        }
        // After a failure, a disconnect or a stop request nothing more is sent; a disconnect has
        // also left peer null.
        if (stopping()) break;
        drain_outbound();
    }
}

}  // namespace

// Sets up ENet, runs the loop and tears everything down again. Once the host exists, every exit
// goes through finish.
static void run_network_thread(LiveConnectionState* s, EnetProtocol168Config endpoint,
                               Protocol168SessionConfig config) {
    ThreadState t;
    t.s = s;
    t.endpoint = std::move(endpoint);
    t.batch.reserve(limits::max_outbound_batch);
    if (t.stopping()) {
        t.set_stopped();
        return;
    }
    if (enet_initialize() != 0) {
        s->fail("enet_initialize failed");
        return;
    }
    // The order matters: the peer lives inside the host, so it is reset before the host is
    // destroyed, and the library is shut down last.
    const auto finish = [&] {
        if (t.peer) {
            if (t.peer->state == ENET_PEER_STATE_CONNECTION_SUCCEEDED ||
                t.peer->state == ENET_PEER_STATE_CONNECTED) {
                // The goodbye is flushed once and not waited for; the reset below then drops the
                // peer without an acknowledgement.
                enet_peer_disconnect(t.peer, 0);
                enet_host_flush(t.host);
            }
            enet_peer_reset(t.peer);
        }
        {
            std::lock_guard lock(s->mutex);
            // Failed and disconnected stay as the outcome; any other state becomes stopped.
            if (s->status.state != LiveProtocol168State::disconnected &&
                s->status.state != LiveProtocol168State::failed)
                s->status.state = LiveProtocol168State::stopped;
        }
        t.session.reset();
        std::fill(t.key.begin(), t.key.end(), 0);
        if (t.host) enet_host_destroy(t.host);
        enet_deinitialize();
    };
    t.host = enet_host_create(nullptr, 1, limits::enet_channel_count, 0, 0);
    if (!t.host) {
        s->fail("enet_host_create failed");
        enet_deinitialize();
        return;
    }
    // Set before connecting, so the first datagrams already use it.
    if (enet_host_compress_with_range_coder(t.host) != 0) {
        s->fail("ENet range-coder initialization failed");
        finish();
        return;
    }
    ENetAddress address{};
    address.host = ENET_HOST_ANY;
    address.port = t.endpoint.port;
    if (t.stopping()) {
        finish();
        return;
    }
    const int resolved = enet_address_set_host(&address, t.endpoint.host.c_str());
    // The name lookup can block and cannot be interrupted, so the flag is read on both sides of
    // it. A stop during the lookup ends as stopped, even if the lookup failed.
    if (t.stopping()) {
        finish();
        return;
    }
    if (resolved != 0) {
        s->fail("cannot resolve Protocol 168 host");
        finish();
        return;
    }
    t.peer = enet_host_connect(t.host, &address, limits::enet_channel_count, limits::connect_data);
    if (!t.peer) {
        s->fail("enet_host_connect failed");
        finish();
        return;
    }
    // Zero keeps ENet's default for the first limit. Equal minimum and maximum make unacknowledged
    // reliable data tolerated for 60 seconds.
    enet_peer_timeout(t.peer, 0, quiet_server_kept_ms, quiet_server_kept_ms);
    // Copied before the configuration is moved into the session.
    t.key = config.session_ticket;
    config.announce_capabilities = true;
    t.session.emplace(std::move(config));
    // The shorter of the two limits, with a connect timeout of zero meaning unset. Given a
    // handshake limit of 10000, a connect timeout of 3000 gives 3000, while 0 or 20000 gives
    // 10000.
    const std::uint32_t first_limit =
        t.endpoint.connect_timeout_ms != 0 &&
                t.endpoint.connect_timeout_ms < t.endpoint.handshake_timeout_ms
            ? t.endpoint.connect_timeout_ms
            : t.endpoint.handshake_timeout_ms;
    t.deadline = Clock::now() + ms(first_limit);
    t.loop();
    finish();
}

}  // namespace quarrion::network
