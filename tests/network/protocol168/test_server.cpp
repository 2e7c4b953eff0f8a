#include "tests/network/protocol168/test_server.h"

#include <enet/enet.h>

#include <atomic>

#include "network/protocol168/packet_ids.h"

namespace quarrion::testing {

using wire::Bytes;

// One client's script and what that client sent.
struct ClientScript {
    ENetPeer* peer = nullptr;
    bool taken = false;  // a client has had this script
    std::deque<ServerStep> steps;
    std::vector<ClientPacket> received;
    std::vector<std::size_t> consumed;  // indices returned by wait_for
    std::size_t script_cursor = 0;      // received packets the script has passed
    Bytes ticket;
    bool hello_seen = false;
    bool connected = false;
    bool disconnected = false;
    std::optional<std::uint32_t> disconnect_data;
    std::uint32_t connect_data = 0;
    // Datagrams handed to ENet for the current client, counted as each send
    // is taken up: the script's and the joining feed's alike.
    std::uint64_t datagrams_sent = 0;
    // The server thread's own: between StateData and the next InitialInfo
    // the client holds the map and may not have joined yet.
    bool client_joining = false;
    std::chrono::steady_clock::time_point last_sent{};
};

struct Protocol168TestServer::State {
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::atomic<bool> stop{false};
    // The first is the script `start` was given; a deque keeps each in place
    // while scripts are added.
    std::deque<ClientScript> clients{1};
    std::uint16_t port = 0;
    ENetHost* host = nullptr;

    // The script of a client that connects: the next not yet taken, else the
    // first whose client has left, else the first.
    ClientScript& script_for_new_peer(ENetPeer* peer);
    // The script a peer's events belong to: its own, or the first for a
    // client beyond every script.
    ClientScript& script_of(const ENetPeer* peer);
    // Runs a connected client's script as far as it goes without the client.
    void run_script(ClientScript& client);

    // A server's world updates reach a client that has the map whether or not
    // it has joined: a script that awaits the client must not read to it as a
    // silent server while it builds the world. An update without rows changes
    // nothing the client holds.
    void feed_joining_client(ClientScript& client);
};

namespace {

void send_datagram(ENetPeer* peer, const Bytes& datagram) {
    ENetPacket* packet =
        enet_packet_create(datagram.data(), datagram.size(), ENET_PACKET_FLAG_RELIABLE);
    if (packet && enet_peer_send(peer, 0, packet) != 0) enet_packet_destroy(packet);
}

namespace packet_id = network::protocol168_packet_id;

// The longest the server stays silent while it awaits a joining client: well
// inside the five quiet seconds before the client's watchdog warns.
constexpr auto joining_feed_interval = std::chrono::seconds(2);

// The server's datagrams go through ENet's range coder as a server's do, but
// for those of a large transfer: a map comes in full fragments, which the
// coder would pack and the client unpack on every join, for no test's sake.
// The client takes an uncompressed datagram as readily (ENet sends one so
// whenever packing does not pay); short ones keep its unpacking tried.
constexpr std::size_t largest_compressed_datagram = 1024;

std::size_t compress_short_datagram(void* coder, const ENetBuffer* buffers, std::size_t count,
                                    std::size_t length, enet_uint8* out, std::size_t limit) {
    if (length > largest_compressed_datagram) return 0;
    return enet_range_coder_compress(coder, buffers, count, length, out, limit);
}

// How long the server keeps a client that acknowledges nothing.
constexpr enet_uint32 peer_timeout_minimum_ms = 30'000;
constexpr enet_uint32 peer_timeout_maximum_ms = 60'000;

}  // namespace

void Protocol168TestServer::State::feed_joining_client(ClientScript& client) {
    const auto now = std::chrono::steady_clock::now();
    if (!client.client_joining || now - client.last_sent < joining_feed_interval) return;
    client.last_sent = now;
    {
        std::lock_guard lock(mutex);
        ++client.datagrams_sent;
    }
    send_datagram(client.peer, wire::server_datagram(wire::world_update(0, {}), '0'));
    enet_host_flush(host);
}

ClientScript& Protocol168TestServer::State::script_for_new_peer(ENetPeer* peer) {
    for (ClientScript& client : clients)
        if (!client.taken) return client;
    for (ClientScript& client : clients)
        if (!client.peer) return client;
    return script_of(peer);
}

ClientScript& Protocol168TestServer::State::script_of(const ENetPeer* peer) {
    for (ClientScript& client : clients)
        if (client.peer == peer) return client;
    return clients.front();
}

void Protocol168TestServer::State::run_script(ClientScript& client) {
    while (client.peer) {
        std::unique_lock lock(mutex);
        if (client.steps.empty()) break;
        ServerStep step = client.steps.front();
        if (step.kind == ServerStep::Kind::await_client) {
            // Awaits walk the received packets in order, each one once.
            std::size_t at = client.script_cursor;
            while (at < client.received.size() && (client.received[at].packet.empty() ||
                                                   client.received[at].packet[0] != step.client_id))
                ++at;
            if (at == client.received.size()) {
                lock.unlock();
                feed_joining_client(client);
                break;
            }
            client.script_cursor = at + 1;
        }
        if (step.kind == ServerStep::Kind::send_packet || step.kind == ServerStep::Kind::send_raw)
            ++client.datagrams_sent;
        client.steps.pop_front();
        lock.unlock();
        switch (step.kind) {
            case ServerStep::Kind::send_packet:
                send_datagram(client.peer, wire::server_datagram(step.bytes, step.prefix));
                if (!step.bytes.empty() && step.bytes[0] == packet_id::initial_info)
                    client.client_joining = false;
                if (!step.bytes.empty() && step.bytes[0] == packet_id::state_data)
                    client.client_joining = true;
                break;
            case ServerStep::Kind::send_raw:
                send_datagram(client.peer, step.bytes);
                break;
            case ServerStep::Kind::await_client:
                break;
            case ServerStep::Kind::disconnect:
                // After the packets already sent arrive: ENet drops
                // undelivered packets when a disconnect comes in.
                enet_peer_disconnect_later(client.peer, step.reason);
                break;
            case ServerStep::Kind::stall:
                std::this_thread::sleep_for(std::chrono::milliseconds(step.reason));
                break;
        }
        enet_host_flush(host);
        client.last_sent = std::chrono::steady_clock::now();
        changed.notify_all();
    }
}

Protocol168TestServer::Protocol168TestServer() : state(std::make_shared<State>()) {}

Protocol168TestServer::~Protocol168TestServer() {
    stop();
}

bool Protocol168TestServer::start(std::vector<ServerStep> steps, std::uint16_t port) {
    if (enet_initialize() != 0) return false;
    ENetAddress address{};
    enet_address_set_host(&address, "127.0.0.1");
    address.port = port;
    ENetHost* host = enet_host_create(&address, 4, 1, 0, 0);
    if (!host) {
        enet_deinitialize();
        return false;
    }
    ENetCompressor compressor{};
    compressor.context = enet_range_coder_create();
    if (!compressor.context) {
        enet_host_destroy(host);
        enet_deinitialize();
        return false;
    }
    compressor.compress = compress_short_datagram;
    compressor.decompress = enet_range_coder_decompress;
    compressor.destroy = enet_range_coder_destroy;
    enet_host_compress(host, &compressor);
    state->host = host;
    state->port = host->address.port;
    state->clients.front().steps.assign(steps.begin(), steps.end());
    thread = std::thread([s = state] {
        while (!s->stop.load()) {
            // Each element stays in place while the test thread adds scripts.
            std::vector<ClientScript*> scripts;
            {
                std::lock_guard lock(s->mutex);
                for (ClientScript& client : s->clients)
                    scripts.push_back(&client);
            }
            for (ClientScript* client : scripts)
                s->run_script(*client);
            ENetEvent event;
            const int got = enet_host_service(s->host, &event, 2);
            if (got <= 0) continue;
            if (event.type == ENET_EVENT_TYPE_CONNECT) {
                // The client's unreliable packets are the tests' record of
                // what it sent. ENet thins them out when the round trip
                // grows, as it does on a loaded machine even on loopback;
                // told never to slow down, the client's side keeps sending
                // every one of them.
                enet_peer_throttle_configure(event.peer, ENET_PEER_PACKET_THROTTLE_INTERVAL,
                                             ENET_PEER_PACKET_THROTTLE_SCALE, 0);
                // A client whose network thread is held up for a few seconds
                // (a map decoded under the sanitizers on a loaded machine)
                // acknowledges late; the server waits for it instead of
                // dropping it after ENet's five seconds, as the client's own
                // watchdog waits for a quiet server.
                enet_peer_timeout(event.peer, 0, peer_timeout_minimum_ms, peer_timeout_maximum_ms);
                std::lock_guard lock(s->mutex);
                ClientScript& client = s->script_for_new_peer(event.peer);
                if (!client.peer) {
                    client.peer = event.peer;
                    client.taken = true;
                    client.client_joining = false;  // a new client starts at its hello
                    client.datagrams_sent = 0;
                }
                client.connected = true;
                client.connect_data = event.data;
                s->changed.notify_all();
            } else if (event.type == ENET_EVENT_TYPE_DISCONNECT) {
                std::lock_guard lock(s->mutex);
                ClientScript& client = s->script_of(event.peer);
                if (event.peer == client.peer) client.peer = nullptr;
                client.disconnected = true;
                client.disconnect_data = event.data;
                s->changed.notify_all();
            } else if (event.type == ENET_EVENT_TYPE_RECEIVE) {
                Bytes datagram(event.packet->data, event.packet->data + event.packet->dataLength);
                ClientPacket packet;
                packet.datagram = datagram;
                packet.unsequenced = (event.packet->flags & ENET_PACKET_FLAG_UNSEQUENCED) != 0;
                packet.reliable = (event.packet->flags & ENET_PACKET_FLAG_RELIABLE) != 0;
                enet_packet_destroy(event.packet);
                std::lock_guard lock(s->mutex);
                ClientScript& client = s->script_of(event.peer);
                if (!client.hello_seen) {
                    // The hello travels unmasked: '0', 105, ticket length, ticket.
                    packet.packet = wire::unmask_client_datagram(datagram, {});
                    client.hello_seen = true;
                    const Bytes& hello = packet.packet;
                    if (hello.size() >= 5 && hello[0] == 105) {
                        const std::uint32_t n = hello[1] | (hello[2] << 8) | (hello[3] << 16) |
                                                (static_cast<std::uint32_t>(hello[4]) << 24);
                        if (hello.size() >= 5 + std::size_t{n})
                            client.ticket.assign(hello.begin() + 5, hello.begin() + 5 + n);
                    }
                } else {
                    packet.packet = wire::unmask_client_datagram(datagram, client.ticket);
                }
                client.received.push_back(std::move(packet));
                s->changed.notify_all();
            }
        }
        std::lock_guard lock(s->mutex);
        for (const ClientScript& client : s->clients)
            if (client.peer) enet_peer_disconnect_now(client.peer, 0);
    });
    return true;
}

std::uint16_t Protocol168TestServer::port() const {
    return state->port;
}

void Protocol168TestServer::stop() {
    if (!thread.joinable()) return;
    state->stop.store(true);
    thread.join();
    enet_host_destroy(state->host);
    state->host = nullptr;
    enet_deinitialize();
}

std::size_t Protocol168TestServer::serve_another_client(std::vector<ServerStep> steps) {
    std::lock_guard lock(state->mutex);
    ClientScript& client = state->clients.emplace_back();
    client.steps.assign(steps.begin(), steps.end());
    return state->clients.size() - 1;
}

void Protocol168TestServer::push(std::vector<ServerStep> steps, std::size_t client) {
    std::lock_guard lock(state->mutex);
    for (auto& step : steps)
        state->clients.at(client).steps.push_back(std::move(step));
}

std::optional<ClientPacket> Protocol168TestServer::wait_for(std::uint8_t id,
                                                            std::chrono::milliseconds timeout) {
    std::unique_lock lock(state->mutex);
    ClientScript& client = state->clients.front();
    std::optional<ClientPacket> found;
    state->changed.wait_for(lock, timeout, [&] {
        for (std::size_t i = 0; i < client.received.size(); ++i) {
            const auto& packet = client.received[i];
            if (packet.packet.empty() || packet.packet[0] != id) continue;
            bool used = false;
            for (const std::size_t c : client.consumed)
                used = used || c == i;
            if (used) continue;
            client.consumed.push_back(i);
            found = packet;
            return true;
        }
        return false;
    });
    return found;
}

bool Protocol168TestServer::wait_script_done(std::chrono::milliseconds timeout,
                                             std::size_t client) {
    std::unique_lock lock(state->mutex);
    const ClientScript& script = state->clients.at(client);
    return state->changed.wait_for(lock, timeout, [&] { return script.steps.empty(); });
}

bool Protocol168TestServer::wait_disconnected(std::chrono::milliseconds timeout,
                                              std::size_t client) {
    std::unique_lock lock(state->mutex);
    const ClientScript& script = state->clients.at(client);
    return state->changed.wait_for(lock, timeout, [&] { return script.disconnected; });
}

bool Protocol168TestServer::wait_connected(std::chrono::milliseconds timeout, std::size_t client) {
    std::unique_lock lock(state->mutex);
    const ClientScript& script = state->clients.at(client);
    return state->changed.wait_for(lock, timeout, [&] { return script.connected; });
}

std::uint64_t Protocol168TestServer::datagrams_sent() const {
    std::lock_guard lock(state->mutex);
    return state->clients.front().datagrams_sent;
}

std::vector<ClientPacket> Protocol168TestServer::received() const {
    std::lock_guard lock(state->mutex);
    return state->clients.front().received;
}

std::string Protocol168TestServer::script_position(std::size_t client) const {
    std::lock_guard lock(state->mutex);
    const ClientScript& script = state->clients.at(client);
    std::string position;
    if (!script.connected)
        position = "the server awaits a client";
    else if (script.steps.empty())
        position = "the server's script has run out";
    else if (script.steps.front().kind == ServerStep::Kind::await_client)
        position = "the server's script awaits the client's packet " +
                   std::to_string(script.steps.front().client_id);
    else
        position = "the server's script has steps to send";
    position += " (" + std::to_string(script.steps.size()) + " steps left; received";
    // The latest ids are enough to see where the client stopped.
    constexpr std::size_t shown = 16;
    const std::size_t from = script.received.size() > shown ? script.received.size() - shown : 0;
    if (from > 0) position += " ...";
    for (std::size_t i = from; i < script.received.size(); ++i)
        position += script.received[i].packet.empty()
                        ? std::string(" -")
                        : " " + std::to_string(script.received[i].packet[0]);
    if (script.disconnected) position += "; the client disconnected";
    return position + ")";
}

Bytes Protocol168TestServer::ticket() const {
    std::lock_guard lock(state->mutex);
    return state->clients.front().ticket;
}

std::optional<std::uint32_t> Protocol168TestServer::disconnect_data() const {
    std::lock_guard lock(state->mutex);
    return state->clients.front().disconnect_data;
}

std::uint32_t Protocol168TestServer::connect_data(std::size_t client) const {
    std::lock_guard lock(state->mutex);
    return state->clients.at(client).connect_data;
}

}  // namespace quarrion::testing

namespace quarrion::testing {

std::vector<ServerStep> handshake_steps(const HandshakeScript& script) {
    std::vector<ServerStep> steps;
    steps.push_back(ServerStep::await(105));
    if (script.password) {
        steps.push_back(ServerStep::send({112}));
        steps.push_back(ServerStep::await(113));
    }
    steps.push_back(ServerStep::send(wire::initial_info(script.initial_info)));
    steps.push_back(ServerStep::await(60));
    if (script.server_crc)
        steps.push_back(ServerStep::send(wire::map_data_validation(*script.server_crc)));
    const Bytes vxl = script.vxl.empty() ? wire::generated_vxl() : script.vxl;
    if (script.send_map_data) {
        const Bytes compressed = wire::zlib_compress(vxl);
        steps.push_back(ServerStep::send({54}));
        for (std::size_t at = 0; at < compressed.size(); at += 60000) {
            const std::size_t n = std::min<std::size_t>(60000, compressed.size() - at);
            steps.push_back(ServerStep::send(
                wire::chunk(56, static_cast<std::uint8_t>((at + n) * 100 / compressed.size()),
                            Bytes(compressed.begin() + static_cast<std::ptrdiff_t>(at),
                                  compressed.begin() + static_cast<std::ptrdiff_t>(at + n)))));
        }
        steps.push_back(ServerStep::send({58}));
    }
    const Bytes records =
        script.overlay_records ? *script.overlay_records : wire::full_records(vxl);
    // The records' compression takes a second of CPU in the sanitised
    // build, and cutting them into packets a tenth of one: the last of each
    // is kept.
    static wire::LastBytesMemo<> compressions;
    static wire::LastBytesMemo<std::vector<Bytes>> packets;
    const Bytes compressed = records.empty() ? Bytes{} : compressions(records, [](const Bytes& b) {
        return wire::zlib_compress(b);
    });
    if (compressed.empty()) {
        steps.push_back(ServerStep::send({55}));
        steps.push_back(ServerStep::send({59}));
    } else {
        // Alternate the three outer prefixes: the client reads them alike.
        char prefix = '0';
        for (Bytes& packet :
             packets(compressed, [](const Bytes& b) { return wire::map_sync_packets(b); })) {
            steps.push_back(ServerStep::send(std::move(packet), prefix));
            prefix = prefix == '2' ? '0' : static_cast<char>(prefix + 1);
        }
    }
    for (const Bytes& packet : script.before_state)
        steps.push_back(ServerStep::send(packet));
    steps.push_back(ServerStep::send(wire::state_data(script.local_player_id, script.prefab_names,
                                                      script.map_ended, script.match)));
    if (script.send_skybox) steps.push_back(ServerStep::send(wire::skybox_data(script.skybox)));
    steps.push_back(ServerStep::await(15));
    steps.push_back(
        ServerStep::send(wire::create_player(script.other_player_id, 3, 2, "Other", {9, 2})));
    steps.push_back(
        ServerStep::send(wire::create_player(script.local_player_id, 2, 1, "Local", {11, 2})));
    steps.push_back(ServerStep::await(4));
    return steps;
}

std::vector<ServerStep> join_and_spawn_steps(const HandshakeScript& script) {
    std::vector<ServerStep> steps = handshake_steps(script);
    steps.push_back(ServerStep::await(15));
    steps.push_back(ServerStep::send(wire::create_player(script.local_player_id, 2, 1, "Local",
                                                         {11, 2}, {128.0f, 129.0f, 205.0f})));
    steps.push_back(ServerStep::await(4));
    return steps;
}

}  // namespace quarrion::testing
