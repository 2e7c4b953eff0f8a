/*
 * Runs one match over ENet: it opens the UDP port, turns client datagrams into changes of the
 * match state and advances that state at a fixed tick rate. start must succeed before run, tick or
 * service is called; run then alternates tick with service, which hands each received datagram to
 * receive, and receive unmasks it for dispatch. A connection climbs through phases (hello,
 * password if one is set, validation, joined, playing), and packets that come before their phase
 * are refused. All of this works on one State object, and ENetPeer::data points into its players
 * array. Only the stop flags, which are atomic, and the LAN answers, which have a mutex, are
 * guarded for use from elsewhere.
 */
#include "apps/stand_in_server/stand_in_server.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>
#include <utility>

#include "apps/stand_in_server/host_status.h"
#include "apps/stand_in_server/server_state.h"
#include "network/protocol168/packet_ids.h"
#include "network/protocol168/reader.h"

namespace quarrion::stand_in {

using network::protocol168::Reader;
namespace packet_id = network::protocol168_packet_id;

namespace {

// Process-wide, because a signal handler is given no object. Every run loop in this process
// watches it, and nothing here sets it back to false.
std::atomic<bool> signalled{false};

// Does no more than store the flag: logging, locking and allocating are not allowed in a signal
// handler, so the shutdown work waits until run sees it.
void on_signal(int) {
    signalled.store(true);
}

// The LAN answer of each listening host, for the intercept callback, which
// ENet gives no user pointer.
std::mutex lan_mutex;
// Callers hold lan_mutex while they touch the map. The key is the host's address, so an entry must
// go before its host is destroyed, or a later host at the same address would inherit the old
// answer.
std::map<const ENetHost*, std::string>& lan_answers() {
    static std::map<const ENetHost*, std::string> answers;
    return answers;
}

constexpr char lan_query[] = "HELLOLAN";
// The array above is nine bytes with its closing zero; on the wire the query is the eight letters
// alone.
constexpr std::size_t lan_query_bytes = 8;

// Answers the one-datagram LAN query that arrives on the game port; every
// other datagram goes on to ENet.
int ENET_CALLBACK intercept_lan_query(ENetHost* host, ENetEvent*) {
    // The length is tested first, so memcmp never reads past a shorter datagram, and a longer one
    // that only begins with these letters stays ENet's. For ENet, 0 means "handle it yourself" and
    // 1 means "already dealt with".
    if (host->receivedDataLength != lan_query_bytes ||
        std::memcmp(host->receivedData, lan_query, lan_query_bytes) != 0)
        return 0;
    // Copied under the lock and sent after it is released, so that a socket call never holds up
    // refresh_lan_answer or another host's callback.
    std::string answer;
    {
        std::lock_guard lock(lan_mutex);
        const auto found = lan_answers().find(host);
        if (found == lan_answers().end()) return 1;
        answer = found->second;
    }
    ENetBuffer buffer;
    buffer.data = answer.data();
    buffer.dataLength = answer.size();
    // Goes straight out on the socket to the sender's address, without a peer: asking takes no
    // connection and no player slot. A failed send is ignored, as a lost datagram would be.
    enet_socket_send(host->socket, &host->receivedAddress, &buffer, 1);
    return 1;
}

// Counted by receive for each player. At the default 60 ticks a second this allows 20 packets a
// tick.
constexpr std::uint32_t flood_packets_per_second = 1200;
// Refusals add up over a player's whole connection; packets accepted in between do not lower the
// count, and the sixteenth refusal drops the player.
constexpr std::uint32_t malformed_limit = 16;
// The least time a silent peer is kept, whatever "[network] timeout_ms" says.
constexpr std::uint32_t least_peer_wait_ms = 30'000;

}  // namespace

// Null for a peer that has no slot: one refused because the match was full, or one whose slot drop
// has already freed. Callers must test for it.
Player* player_of(ENetPeer* peer) {
    return peer ? static_cast<Player*>(peer->data) : nullptr;
}

// The id is the slot's index, found by pointer subtraction, so `player` must be the element inside
// state.players and never a copy: &players[3] gives 3. For the same reason, and because peers
// point at the slots, the array must not be reallocated while the server runs.
std::uint8_t player_id(const StandInServer::State& state, const Player& player) {
    return static_cast<std::uint8_t>(&player - state.players.data());
}

// Only stores the configuration. The map and the network wait for start, which can report an
// error.
StandInServer::StandInServer(StandInConfig config) : state(std::make_unique<State>()) {
    state->config = std::move(config);
}

// Undoes start as far as it got: the LAN answer goes before the host that is its key, the host
// before the library, and the library only if it was initialised.
StandInServer::~StandInServer() {
    if (state->host) {
        {
            std::lock_guard lock(lan_mutex);
            lan_answers().erase(state->host);
        }
        enet_host_destroy(state->host);
    }
    if (state->enet_ready) enet_deinitialize();
}

// On failure it returns false with a sentence in `error` and leaves what it already holds to the
// destructor. The map comes first, so an unusable one fails before the network is touched.
bool StandInServer::start(std::string& error) {
    State& s = *state;
    if (!s.load_map(error)) return false;
    if (enet_initialize() != 0) {
        error = "cannot start the network library";
        return false;
    }
    s.enet_ready = true;
    ENetAddress address{};
    address.host = ENET_HOST_ANY;
    // An empty address keeps ENET_HOST_ANY. This ENet call parses a numeric address and looks no
    // names up, so a host name ends in the error below.
    if (!s.config.bind_address.empty() &&
        enet_address_set_host_ip(&address, s.config.bind_address.c_str()) != 0) {
        error = "cannot listen on " + s.config.bind_address;
        return false;
    }
    address.port = s.config.port;
    // A few slots more than players, so a full match can still refuse politely.
    s.host = enet_host_create(&address, s.player_capacity() + 4, 1, 0, 0);
    if (!s.host) {
        error = "cannot listen on UDP port " + std::to_string(s.config.port) +
                (s.config.bind_address.empty() ? std::string() : " of " + s.config.bind_address);
        return false;
    }
    // Clients must use the same range coder: an ENet host without a compressor discards compressed
    // packets.
    if (enet_host_compress_with_range_coder(s.host) != 0) {
        error = "cannot set up the network compressor";
        return false;
    }
    // Read back from the host, so that with a configured port of 0, where the system picks one,
    // port(), the status file and the log name the port really in use.
    s.config.port = s.host->address.port;
    // Written before the callback is hooked in, so the first query already finds an answer.
    s.refresh_lan_answer();
    s.host->intercept = intercept_lan_query;
    // Stays null without a service and in the map editor. admit and take_ticket_answers test the
    // pointer, and a join ticket then earns only a placeholder name.
    if (s.config.tickets.enabled() && !s.config.map_creator)
        s.tickets = std::make_unique<JoinTicketDesk>(s.config.tickets);
    s.add_bots();
    return true;
}

// The callback sends stored text, so this has to run again whenever something in it changes, such
// as the number of spawned players. That number includes bots, since only `used` and `spawned` are
// tested. Before the host exists there is no key to store under, and the call does nothing.
void StandInServer::State::refresh_lan_answer() {
    if (!host) return;
    const auto count = std::count_if(players.begin(), players.end(),
                                     [](const Player& p) { return p.used && p.spawned; });
    const nlohmann::json answer = {{"name", config.name},
                                   {"map", config.map_creator ? config.creator->title : config.map},
                                   {"game_mode", config.mode},
                                   {"players_current", count},
                                   {"players_max", config.max_players}};
    std::lock_guard lock(lan_mutex);
    lan_answers()[host] = answer.dump();
}

// The configured port until start has bound one, the bound port afterwards.
std::uint16_t StandInServer::port() const {
    return state->config.port;
}

// A human counts from the moment of connecting, even before the hello, the password or a spawn.
std::size_t StandInServer::connected_players() const {
    return static_cast<std::size_t>(
        std::count_if(state->players.begin(), state->players.end(),
                      [](const Player& p) { return p.used && !p.bot; }));
}

std::size_t StandInServer::bots() const {
    return static_cast<std::size_t>(std::count_if(state->players.begin(), state->players.end(),
                                                  [](const Player& p) { return p.used && p.bot; }));
}

// Only sets an atomic flag, so another thread may call it while run loops; run looks at the flag
// on each pass.
void StandInServer::request_stop() {
    state->stop.store(true);
}

bool StandInServer::stop_requested() const {
    return state->stop.load();
}

// Does nothing for a bot or a player whose connection is gone. ENet copies the bytes, so the local
// datagram may die on return. Everything travels on channel 0, the only one start opens, which
// keeps reliable packets in the order they were sent.
void StandInServer::State::send(Player& player, const Bytes& packet, bool reliable) {
    if (!player.peer) return;
    const Bytes datagram = wire::server_datagram(packet);
    ENetPacket* out = enet_packet_create(datagram.data(), datagram.size(),
                                         reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
    // ENet takes the packet over only when the send succeeds; after a failure it is still ours and
    // would leak.
    if (out && enet_peer_send(player.peer, 0, out) != 0) enet_packet_destroy(out);
}

namespace {

// A human in the match, who is sent what everyone sees.
bool in_match(const Player& player) {
    // Players in the earlier phases are left out because they have no map yet: what they miss here
    // reaches them in the snapshot and state sent later.
    return player.used && !player.bot && player.peer &&
           (player.phase == Phase::joined || player.phase == Phase::playing);
}

}  // namespace

// Goes through send, so the packet is framed again for each recipient, unlike in broadcast.
void StandInServer::State::broadcast_to_team(const Bytes& packet, std::uint8_t team) {
    for (Player& player : players)
        if (in_match(player) && player.team == team) send(player, packet);
}

// Frames the packet once, then gives each recipient an ENetPacket of its own, so a failed send can
// be destroyed without touching the others. `except` is compared by address and must be the slot
// itself; null leaves nobody out.
void StandInServer::State::broadcast(const Bytes& packet, const Player* except, bool reliable) {
    const Bytes datagram = wire::server_datagram(packet);
    for (Player& player : players) {
        if (!in_match(player) || &player == except) continue;
        ENetPacket* out = enet_packet_create(datagram.data(), datagram.size(),
                                             reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
        if (out && enet_peer_send(player.peer, 0, out) != 0) enet_packet_destroy(out);
    }
}

// Frees the slot at once while the connection closes in its own time. Callers must stop using
// `player` afterwards, as the slot can go to the next connection.
void StandInServer::State::drop(Player& player, const std::string& why) {
    log_line("dropping player " + std::to_string(player_id(*this, player)) + " (" +
             (player.name.empty() ? std::string("unnamed") : player.name) + "): " + why);
    // Taken before remove_player, so that closing the connection does not depend on what that
    // leaves in the slot.
    ENetPeer* peer = player.peer;
    remove_player(player);
    if (peer) {
        // Unlinks the peer, so that packets still arriving from it, and its disconnect event, find
        // no player and cannot touch the slot's next occupant.
        peer->data = nullptr;
        // The "later" form sends what is already queued before it disconnects.
        enet_peer_disconnect_later(peer, 0);
    }
}

// Settles the name and enters the player, at once or after the service's answer. A plain name is
// taken as sent. A ticket goes to the service, and take_ticket_answers finishes the join. A ticket
// with no service to ask, or one presented before, gives "Player 3" to slot 3. A vouched player
// keeps its name, whatever it sends in a later request.
void StandInServer::State::admit(Player& player, const std::string& name) {
    const std::uint8_t id = player_id(*this, player);
    if (player.awaiting_ticket) return;  // its ticket is with the service already
    if (!player.vouched && is_join_ticket(name)) {
        // Presented means that the service has already verified this ticket, or that a slot in use
        // is still waiting for the answer on it. A ticket the service turned down is in neither
        // place once its answer is taken.
        const bool presented = vouched_tickets.contains(name) ||
                               std::any_of(players.begin(), players.end(), [&](const Player& p) {
                                   return p.used && p.presented_ticket == name;
                               });
        if (tickets && presented) {
            log_line("player " + std::to_string(id) +
                     " plays unnamed: its join ticket was presented here already");
        } else if (tickets) {
            player.awaiting_ticket = true;
            player.presented_ticket = name;
            // The admission number goes along because the slot may have a new occupant when the
            // answer comes. Until then the player stays in its phase, unspawned, and admit ignores
            // further requests from it.
            tickets->redeem(id, player.admission, name);
            return;
        }
        // Nobody here can read the ticket, and it is not shown to the others.
        player.name = "Player " + std::to_string(id);
    } else if (!player.vouched) {
        player.name = name;
    }
    enter(player);
}

// Reached from admit, or from take_ticket_answers for a ticket. It runs again when a client
// already in play sends another NewPlayerConnection, so its steps must bear repeating.
void StandInServer::State::enter(Player& player) {
    spawn(player);
    player.phase = Phase::playing;
    // A client takes the frames beside protocol 168 only once its own
    // CreatePlayer has ended its handshake: the cosmetics of everyone in the
    // match come to it after that, and its own go to everyone.
    const std::uint8_t id = player_id(*this, player);
    for (const Player& other : players)
        if (other.used && other.vouched && other.spawned && &other != &player)
            send(player, wire::cosmetic_appearance(player_id(*this, other), other.cosmetics));
    if (player.vouched) broadcast(wire::cosmetic_appearance(id, player.cosmetics));
    for (const wire::EntityFields& entity : entities)
        send(player, wire::create_entity(entity));
}

// Finishes the joins that admit left open. tick calls it, so names and cosmetics change between
// network events and not in the middle of one.
void StandInServer::State::take_ticket_answers() {
    if (!tickets) return;
    for (TicketAnswer& answer : tickets->take_answers()) {
        if (answer.slot >= players.size()) continue;
        Player& player = players[answer.slot];
        // An answer can outlive its player. If slot 3 was asked about under admission 7 and now
        // holds admission 9, the numbers differ and the answer is thrown away instead of naming
        // the newcomer.
        if (!player.used || player.admission != answer.admission || !player.awaiting_ticket)
            continue;
        player.awaiting_ticket = false;
        // Empties the field, so from here on only vouched_tickets can mark the ticket as
        // presented, and it is put there only when verified.
        std::string ticket = std::exchange(player.presented_ticket, {});
        const std::uint8_t id = player_id(*this, player);
        if (answer.verified) {
            vouched_tickets.insert(std::move(ticket));
            player.vouched = true;
            player.name = std::move(answer.name);
            player.cosmetics = std::move(answer.items);
            log_line("player " + std::to_string(id) + " is " + player.name +
                     " by the online service, with " + std::to_string(player.cosmetics.size()) +
                     " cosmetics equipped");
        } else {
            log_line("player " + std::to_string(id) + " plays unnamed: " + answer.error);
            player.name = "Player " + std::to_string(id);
        }
        // Reached on both outcomes: a refusal by the service costs the player its name and
        // cosmetics, not its place in the match.
        enter(player);
    }
}

// Validation is the one phase in which dispatch accepts the client's MapDataValidation, and that
// packet is what sets off the map transfer.
void StandInServer::State::send_initial_info(Player& player) {
    send(player, initial_info_packet());
    player.phase = Phase::validation;
}

// Built on demand and cached under the map's revision, so players who join between two edits share
// one compression. A rebuild replaces the bytes behind the returned reference, so use it before
// the map can change.
const Bytes& StandInServer::State::compressed_snapshot() {
    if (snapshot_revision != map->revision()) {
        // A map no edit has touched yet is its file: the records come from
        // the file's bytes, with no need to write the whole map out again.
        std::optional<Bytes> records;
        if (loaded_revision == map->revision()) records = wire::full_map_records(map_file);
        // Reached after an edit, or when the file's bytes gave no records. If this fails too, the
        // empty result is cached until the revision changes.
        if (!records) records = wire::full_map_records(map->save());
        snapshot = records ? wire::zlib_compress(*records) : Bytes{};
        snapshot_revision = map->revision();
    }
    return snapshot;
}

// Queues what a client needs before it can ask to enter. The snapshot is taken at this moment, so
// the whole sequence has to be queued before any later edit is broadcast to this player.
void StandInServer::State::send_map_and_state(Player& player) {
    const std::uint8_t id = player_id(*this, player);
    send(player, wire::map_data_validation(map_crc));
    for (const Bytes& packet : wire::map_sync_packets(compressed_snapshot()))
        send(player, packet);
    send(player, state_data_packet(id));
    send(player, wire::skybox_data(skybox));
    if (!ground_colors.empty()) send(player, wire::set_ground_colors(ground_colors));
    for (const Bytes& packet : roster_packets(player))
        send(player, packet);
    // Set last: from now on in_match includes the player, and the edits broadcast to it follow the
    // snapshot on the same ordered channel.
    player.phase = Phase::joined;
}

namespace {

// Looks at every byte even after a mismatch and gathers the differing bits, so the time taken does
// not tell where the first wrong character stands; only a different length returns early. "abc"
// against "abd" leaves 'c' ^ 'd' = 7, which is not 0, so they differ.
bool constant_time_equal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    unsigned char difference = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

// "ClockSync(0)" and the like, as the client's messages name a packet.
std::string packet_name(std::uint8_t id) {
    // An id without a name in the table gives plain "packet", so a refusal still reads as a
    // sentence.
    const std::string_view name = network::protocol168_packet_name(id);
    if (name.empty()) return "packet";
    return std::string(name) + "(" + std::to_string(id) + ")";
}

// `ok` is only ever lowered, so a caller sets it to true once, reads several cells and tests it at
// the end. A missing coordinate reads as 0 and must not be used when `ok` is false.
std::array<std::int16_t, 3> read_cell(Reader& reader, bool& ok) {
    std::array<std::int16_t, 3> cell{};
    for (std::int16_t& v : cell) {
        const auto value = reader.i16();
        ok = ok && value.has_value();
        v = value.value_or(0);
    }
    return cell;
}

}  // namespace

// One client packet, unmasked. Returns a sentence when it was refused.
static std::optional<std::string> dispatch(StandInServer::State& s, Player& player,
                                           std::span<const std::uint8_t> packet) {
    // The first switch holds packets with phase rules of their own; the second is reached only by
    // players who have the map. A returned sentence is logged by receive and counts towards the
    // malformed limit, while nullopt means handled or deliberately ignored. The refusals written
    // out here come before their case changes any state, so a refused packet leaves nothing half
    // applied; keep that order in new cases.
    if (packet.empty()) return "an empty packet";
    const std::uint8_t id = packet[0];
    // Reading starts behind the id byte, although the whole packet is passed in. The sizes below
    // bear this out: a shot is 1 id byte + 4 + 5 + 24 + 5 + 1 = 40.
    Reader reader(packet);
    const auto malformed = [&] { return "a malformed " + std::string(packet_name(id)); };
    const bool live = player.phase == Phase::joined || player.phase == Phase::playing;
    const std::uint8_t self = player_id(s, player);
    switch (id) {
        case packet_id::password_provided: {
            // Only receive opens this phase, and only when a password is configured, so the packet
            // is refused on an open server and also once the right answer has been given.
            if (player.phase != Phase::password) return "a PasswordProvided out of turn";
            const auto password = reader.string(64);
            if (!password || !reader.at_end()) return malformed();
            if (constant_time_equal(*password, s.config.password)) {
                s.send_initial_info(player);
            } else if (++player.password_tries >= 3) {
                s.drop(player, "three wrong passwords");
            } else {
                log_line("player " + std::to_string(self) + " gave a wrong password");
                // The same packet with which receive opens the password phase. The phase is
                // unchanged, so the client may answer again, up to the third wrong try.
                s.send(player, Bytes{112});
            }
            return std::nullopt;
        }
        case packet_id::map_data_validation: {  // the client's CRC of its own copy
            const auto crc = reader.u32();
            if (!crc || !reader.at_end()) return malformed();
            if (player.phase != Phase::validation) return "a MapDataValidation out of turn";
            // The client's CRC is checked for form only and not compared: the full map is sent
            // whatever copy the client has. The call also ends the validation phase, so a second
            // such packet is refused.
            s.send_map_and_state(player);
            return std::nullopt;
        }
        case packet_id::new_player_connection: {
            const auto team = reader.u8();
            const auto class_id = reader.u8();
            const auto zero = reader.u8();
            const auto option = reader.u8();
            const auto name = reader.string(31);
            if (!team || !class_id || !zero || !option || !name || name->empty() ||
                !reader.at_end() || *team > 3)
                return malformed();
            if (!live) return "a NewPlayerConnection before the map";
            // The wire value 1 becomes blue_team; 0, 2 and 3 are stored as they come. ChangeTeam
            // below does the same.
            player.team = *team == 1 ? blue_team : *team;
            // A loadout belongs to a class: it survives when the same class is chosen again and is
            // cleared when the class changes.
            if (player.class_id != *class_id) player.loadout.clear();
            player.class_id = *class_id;
            s.admit(player, *name);
            return std::nullopt;
        }
        // Stands in the first switch because it needs no map: a client may synchronise its clock
        // in any phase after the hello.
        case packet_id::clock_sync: {
            const auto client_time = reader.i32();
            const auto loop = reader.i32();
            if (!client_time || !loop || !reader.at_end()) return malformed();
            // Sent unreliably, since an answer that had to be repeated would carry an outdated
            // loop number.
            s.send(player, wire::clock_sync(*client_time, static_cast<std::int32_t>(s.loop)),
                   false);
            return std::nullopt;
        }
        default:
            break;
    }
    // Unknown ids are caught here too, so everything below can count on a player who has the map.
    if (!live) return "a " + std::string(packet_name(id)) + " before the map";
    switch (id) {
        case packet_id::client_data:
            if (packet.size() != 18) return malformed();
            s.apply_client_data(player, packet);
            return std::nullopt;
        case packet_id::shoot: {
            if (packet.size() != 40) return malformed();
            const auto sequence = reader.u32();
            reader.skip(5);
            std::array<float, 6> values{};
            for (float& v : values) {
                v = reader.f32().value_or(0.0f);
                // NaN and infinity are turned away here, before they can reach the shot's
                // geometry. A missing float cannot occur, because the size was checked first.
                if (!std::isfinite(v)) return malformed();
            }
            reader.skip(5);
            const auto seed = reader.u8();
            // A dead player's shot is dropped without a refusal, as it may have been sent before
            // the client learnt of the death. The shooter and the tool come from the server's own
            // record, not from the skipped bytes.
            if (player.alive)
                s.shoot(player, {values[0], values[1], values[2]},
                        {values[3], values[4], values[5]}, player.tool, seed.value_or(0),
                        sequence.value_or(0));
            return std::nullopt;
        }
        case packet_id::use_oriented_item:  // shown to the others as it came
        case packet_id::weapon_reload:
            // Two layouts share this case: id 10 has 21 bytes with the player byte at offset 5, id
            // 76 has 4 bytes with it at offset 1.
            if ((id == 10 && packet.size() != 21) || (id == 76 && packet.size() != 4))
                return malformed();
            if (player.alive) {
                Bytes echo(packet.begin(), packet.end());
                // The player byte is overwritten with the sender's own id, so the others see the
                // action under the right player whatever the client wrote.
                echo[id == 10 ? 5 : 1] = self;
                s.broadcast(echo, &player);
            }
            return std::nullopt;
        case packet_id::set_class_loadout: {
            const auto who = reader.u8();
            const auto class_id = reader.u8();
            const auto flag = reader.u8();
            const auto count = reader.u8();
            // `who` has to be present but is not used; the broadcast below carries the sender's
            // own id.
            if (!who || !class_id || !flag || !count || *count > 65) return malformed();
            const auto tools = reader.bytes(*count);
            const auto prefab_count = reader.u8();
            if (!tools || !prefab_count || *prefab_count > 16) return malformed();
            std::vector<std::string> prefabs;
            for (std::uint8_t i = 0; i < *prefab_count; ++i) {
                auto name = reader.string(127);
                if (!name) return malformed();
                prefabs.push_back(std::move(*name));
            }
            const auto ugc_count = reader.u8();
            // A missing count and a list shorter than its count both end as nullopt, so one test
            // below covers them.
            const auto ugc = ugc_count ? reader.bytes(*ugc_count) : std::nullopt;
            if (!ugc || !reader.at_end()) return malformed();
            player.class_id = *class_id;
            player.loadout.assign(tools->begin(), tools->end());
            player.prefabs = std::move(prefabs);
            player.ugc_tools.assign(ugc->begin(), ugc->end());
            s.broadcast(wire::set_class_loadout(self, player.class_id, player.loadout,
                                                player.prefabs, player.ugc_tools),
                        &player);
            return std::nullopt;
        }
        case packet_id::set_color: {
            if (packet.size() != 5) return malformed();
            // Byte 4 ends up highest: bytes 2, 3 and 4 of 0x10, 0x20 and 0x30 give 0x302010.
            player.color =
                (std::uint32_t{packet[4]} << 16) | (std::uint32_t{packet[3]} << 8) | packet[2];
            s.broadcast(wire::set_color(self, packet[4], packet[3], packet[2]), &player);
            return std::nullopt;
        }
        case packet_id::block_line: {
            // 1 id byte, 4 for the sequence, 1 passed over and two cells of 6 make 18.
            if (packet.size() != 18) return malformed();
            const auto sequence = reader.u32();
            reader.skip(1);
            bool ok = true;
            const auto start = read_cell(reader, ok);
            const auto end = read_cell(reader, ok);
            if (!ok || !sequence) return malformed();
            if (player.alive) s.build_cells(player, *sequence, start, end);
            return std::nullopt;
        }
        case packet_id::paint_block: {
            if (packet.size() != 14) return malformed();
            const auto sequence = reader.u32();
            bool ok = true;
            const auto cell = read_cell(reader, ok);
            if (!ok || !sequence) return malformed();
            // The colour follows the id, the sequence and the cell, 1 + 4 + 6 = 11 bytes, and so
            // sits at offsets 11 to 13, highest byte last.
            const std::uint32_t rgb =
                (std::uint32_t{packet[13]} << 16) | (std::uint32_t{packet[12]} << 8) | packet[11];
            if (player.alive) s.paint(*sequence, cell, rgb);
            return std::nullopt;
        }
        case packet_id::chat_message: {
            const auto who = reader.u8();
            const auto type = reader.u8();
            const auto text = reader.string(200);
            if (!who || !type || *type > 3 || !text || text->empty() || !reader.at_end())
                return malformed();
            // The message is credited to the sending player; the `who` byte only has to be there.
            s.chat(player, *type, *text);
            return std::nullopt;
        }
        case packet_id::change_team:
        case packet_id::change_class: {
            const auto who = reader.u8();
            const auto value = reader.u8();
            if (!who || !value || !reader.at_end()) return malformed();
            // Both packets carry a player byte and a value. Id 77 changes the team, the other one
            // the class.
            if (id == 77) {
                if (*value > 3) return malformed();
                player.team = *value == 1 ? blue_team : *value;
            } else {
                if (player.class_id != *value) player.loadout.clear();
                player.class_id = *value;
            }
            // A player in play is spawned again with the new team or class. One who has only
            // joined, or waits for a ticket answer, just has it stored until enter spawns it.
            if (player.phase == Phase::playing) s.spawn(player);
            return std::nullopt;
        }
        case packet_id::client_in_menu:
            // Checked for its form and then ignored: the menu state is not kept.
            if (packet.size() != 2 || packet[1] > 1) return malformed();
            return std::nullopt;
        case packet_id::place_ugc: {
            const auto sequence = reader.u32();
            bool ok = true;
            const auto cell = read_cell(reader, ok);
            const auto item = reader.u8();
            const auto add = reader.u8();
            if (!sequence || !ok || !item || !add || *add > 1 || !reader.at_end())
                return malformed();
            if (!s.config.map_creator) return "a PlaceUGC outside the map editor";
            auto& items = s.ugc_items;
            // What stood in the cell goes first, so a cell holds one item at most: adding
            // replaces, and removing is this erase alone.
            std::erase_if(items, [&](const auto& kept) { return kept.cell == cell; });
            if (*add == 1 && items.size() < 4096) items.push_back({cell, *item});
            // Nobody is left out, so the sender gets its own change back, unlike with the skybox
            // and the ground colours below.
            s.broadcast(wire::place_ugc(*sequence, cell, *item, *add == 1));
            return std::nullopt;
        }
        case packet_id::set_ugc_edit_mode: {
            if (packet.size() != 2) return malformed();
            if (!s.config.map_creator) return "a SetUGCEditMode outside the map editor";
            s.ugc_mode = packet[1];
            s.broadcast(wire::set_ugc_edit_mode(packet[1]));
            return std::nullopt;
        }
        case packet_id::skybox_data: {
            const auto name = reader.string(63);
            if (!name || !reader.at_end() || name->size() < 4 || !name->ends_with(".txt"))
                return malformed();
            if (!s.config.map_creator) return "a SkyboxData outside the map editor";
            // Kept as well as broadcast, because send_map_and_state gives it to those who join
            // later.
            s.skybox = *name;
            s.broadcast(wire::skybox_data(*name), &player);
            return std::nullopt;
        }
        case packet_id::set_ground_colors: {
            const auto count = reader.u8();
            if (!count) return malformed();
            // Four bytes an entry, so the one-byte count limits the list to 255 entries, 1020
            // bytes.
            const auto entries = reader.bytes(std::size_t{*count} * 4);
            if (!entries || !reader.at_end()) return malformed();
            if (!s.config.map_creator) return "a SetGroundColors outside the map editor";
            s.ground_colors.clear();
            for (std::size_t i = 0; i < *count; ++i)
                s.ground_colors.push_back({(*entries)[4 * i], (*entries)[4 * i + 1],
                                           (*entries)[4 * i + 2], (*entries)[4 * i + 3]});
            // The map gets the colours too, beside the list kept for players who join later.
            s.map->set_ground_colors(s.ground_colors);
            s.broadcast(wire::set_ground_colors(s.ground_colors), &player);
            return std::nullopt;
        }
        case packet_id::ugc_map_info: {  // the project's preview picture
            const auto length = reader.u32();
            // At most 8 MiB (8 x 1,048,576 bytes), tested before the picture's bytes are asked
            // for.
            if (!length || *length > (8u << 20)) return malformed();
            const auto image = reader.bytes(*length);
            if (!image || !reader.at_end()) return malformed();
            static constexpr std::uint8_t png[] = {0x89, 'P', 'N', 'G'};
            // Compares the first four bytes of the PNG signature; the size test before it
            // guarantees that they are there to read.
            if (image->size() < 8 || !std::equal(std::begin(png), std::end(png), image->begin()))
                return "a UGCMapInfo(102) that is not a PNG";
            if (!s.config.map_creator) return "a UGCMapInfo outside the map editor";
            s.preview_png.assign(image->begin(), image->end());
            return std::nullopt;
        }
        case packet_id::ugc_message: {  // command 0 asks for a save
            if (packet.size() != 2 || packet[1] > 4) return malformed();
            if (!s.config.map_creator) return "a UGCMessage outside the map editor";
            // The others (4 comes with the entity request on entering the
            // editor) are lifecycle notes that need no answer.
            if (packet[1] == 0) s.save_project(player);
            return std::nullopt;
        }
        default:
            break;
    }
    // The tool actions: explosives, deployables, prefab builds, pickups.
    static constexpr std::uint8_t tool_actions[] = {1,  30, 31, 32, 35, 71, 86, 87, 88,
                                                    89, 90, 91, 92, 93, 94, 95, 104};
    // These handlers read the packet themselves and answer as dispatch does: a sentence for a
    // refusal, nullopt otherwise.
    if (std::find(std::begin(tool_actions), std::end(tool_actions), id) != std::end(tool_actions))
        return s.tool_action(player, packet);
    if (id == 48) return s.initiate_kick(player, packet);
    if (id == 47) return s.cast_vote(player, packet);
    // The rest of the protocol that this server does not play (the editor's
    // requests, feedback it never asked for): quietly left alone, so a
    // player who uses them is not taken for a hostile one.
    static constexpr std::uint8_t not_played[] = {8, 9, 69, 99, 101};
    if (std::find(std::begin(not_played), std::end(not_played), id) != std::end(not_played))
        return std::nullopt;
    // Counts towards the malformed limit, which the ids listed above do not.
    return "a packet of unknown id " + std::to_string(id);
}

namespace {

// Takes one datagram through the rate limit, the hello, the frame check and the unmasking, in that
// order. The limit comes first, so datagrams that are later refused count as well. After a drop it
// must return, since the slot is no longer this player's.
void receive(StandInServer::State& s, Player& player, std::span<const std::uint8_t> datagram) {
    const std::uint8_t self = player_id(s, player);
    // A new window opens with the first packet a second or more after the last one opened. The
    // clock is match time, which moves only in tick, so it is exact to one tick.
    if (s.clock - player.window_start >= 1.0) {
        player.window_start = s.clock;
        player.window_packets = 0;
    }
    // The 1200th packet of a window still passes; the 1201st drops the player.
    if (++player.window_packets > flood_packets_per_second) {
        s.drop(player, "it sent more than " + std::to_string(flood_packets_per_second) +
                           " packets in a second");
        return;
    }
    const auto refuse = [&](const std::string& why) {
        log_line("refused " + why + " from player " + std::to_string(self));
        if (++player.malformed >= malformed_limit) s.drop(player, "too many malformed packets");
    };
    // The first datagram comes unframed and unmasked, because it brings the ticket that is needed
    // to unmask all later ones.
    if (player.phase == Phase::hello) {
        std::optional<Bytes> ticket = read_hello(datagram);
        if (!ticket) {
            s.drop(player, "its first packet was not a hello");
            return;
        }
        // These are the hello's bytes, handed to unmask_client_datagram below; they are not the
        // join ticket that admit looks for in a player's name.
        player.ticket = std::move(*ticket);
        if (!s.config.password.empty()) {
            player.phase = Phase::password;
            s.send(player, Bytes{112});
        } else {
            s.send_initial_info(player);
        }
        return;
    }
    // A framed datagram is a '0' and at least one byte behind it, so there is something left to
    // unmask.
    if (datagram.size() < 2 || datagram[0] != '0') {
        refuse("a datagram without the client frame");
        return;
    }
    const Bytes packet = wire::unmask_client_datagram(datagram, player.ticket);
    if (std::optional<std::string> why = dispatch(s, player, packet)) refuse(*why);
}

}  // namespace

// Waits up to wait_ms for the first event only, then takes the others that are ready with a wait
// of 0, so a burst is handled in one call without delaying the next tick by more waiting.
void StandInServer::service(std::uint32_t wait_ms) {
    State& s = *state;
    ENetEvent event;
    int got = enet_host_service(s.host, &event, wait_ms);
    while (got > 0) {
        switch (event.type) {
            case ENET_EVENT_TYPE_CONNECT: {
                Player* free = nullptr;
                std::size_t used = 0;
                for (Player& p : s.players) {
                    if (p.used)
                        ++used;
                    else if (!free &&
                             static_cast<std::size_t>(&p - s.players.data()) < s.player_capacity())
                        free = &p;
                }
                // Both tests are needed: `free` looks only at slots below the capacity, while
                // `used` counts the whole array, bots included.
                if (!free || used >= s.player_capacity()) {
                    log_line("refused a connection: the match is full");
                    // The peer is given no player, so whatever it still sends is discarded and its
                    // disconnect event removes nobody.
                    enet_peer_disconnect_later(event.peer, 0);
                    break;
                }
                *free = Player{};
                free->used = true;
                // A fresh number for each connection, which lets take_ticket_answers tell this
                // occupant from the slot's earlier ones.
                free->admission = ++s.admissions;
                free->peer = event.peer;
                free->window_start = s.clock;
                // Peer and slot now point at each other; whoever ends the connection has to clear
                // this pointer, or late events would reach the slot's next player.
                event.peer->data = free;
                // A client held up for a few seconds (a map decoded on a slow
                // machine, a sanitised client on a loaded one) acknowledges
                // late: it is kept through 30 s of silence and packets
                // unacknowledged for twice that, or longer where the
                // configuration asks it. A client that is gone is freed once
                // that time has passed.
                {
                    // With the default 10,000 ms the floor wins, and ENet gets a minimum of 30,000
                    // and a maximum of 60,000; a configured 45,000 gives 45,000 and 90,000. The 0
                    // leaves ENet's own retry limit in place.
                    const std::uint32_t kept_ms = std::max(s.config.timeout_ms, least_peer_wait_ms);
                    enet_peer_timeout(event.peer, 0, kept_ms, 2 * kept_ms);
                }
                break;
            }
            case ENET_EVENT_TYPE_DISCONNECT:
                // Finds nobody when drop has already freed the slot, so a player is not removed
                // twice.
                if (Player* player = player_of(event.peer)) {
                    log_line("player " + std::to_string(player_id(s, *player)) + " (" +
                             player->name + ") left");
                    // Cleared before remove_player, so that send skips this player, whose
                    // connection has ended.
                    player->peer = nullptr;
                    s.remove_player(*player);
                }
                event.peer->data = nullptr;
                break;
            case ENET_EVENT_TYPE_RECEIVE: {
                if (Player* player = player_of(event.peer))
                    receive(s, *player,
                            std::span<const std::uint8_t>(event.packet->data,
                                                          event.packet->dataLength));
                // A received packet belongs to the caller and is destroyed even when no player was
                // found. receive only gets a view of its bytes and must not keep it.
                enet_packet_destroy(event.packet);
                break;
            }
            default:
                break;
        }
        got = enet_host_service(s.host, &event, 0);
    }
    if (got < 0) log_line("the network service failed once; the match goes on");
}

// Adds up capacities, the memory held, rather than sizes: the file's bytes, the decoded map (0
// before it is loaded) and the compressed snapshot.
std::size_t StandInServer::map_memory_bytes() const {
    const State& s = *state;
    return s.map_file.capacity() + (s.map ? s.map->memory_bytes() : 0) + s.snapshot.capacity();
}

// Asks every client to disconnect, serves the network for up to half a second and then cuts off
// whoever is left. The host itself stays open until the destructor.
void StandInServer::shutdown() {
    State& s = *state;
    if (!s.host) return;
    for (Player& player : s.players)
        if (player.used && player.peer) {
            enet_peer_disconnect(player.peer, 0);
            player.peer->data = nullptr;
            player.peer = nullptr;
        }
    // Let the goodbyes go out and their acknowledgements come back.
    ENetEvent event;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    while (std::chrono::steady_clock::now() < until) {
        bool any = false;
        // Looks at ENet's peers rather than the players, so connections without a slot that are
        // still closing are waited for as well.
        for (std::size_t i = 0; i < s.host->peerCount; ++i)
            any = any || s.host->peers[i].state != ENET_PEER_STATE_DISCONNECTED;
        if (!any) break;
        // What clients still send is no longer played, but its packets must be destroyed all the
        // same.
        if (enet_host_service(s.host, &event, 10) > 0 && event.type == ENET_EVENT_TYPE_RECEIVE)
            enet_packet_destroy(event.packet);
    }
    // A reset sends nothing: a client that did not answer in time notices the end only through its
    // own timeout.
    for (std::size_t i = 0; i < s.host->peerCount; ++i)
        if (s.host->peers[i].state != ENET_PEER_STATE_DISCONNECTED)
            enet_peer_reset(&s.host->peers[i]);
}

// One step of match time. The clock moves by dt() whatever the real delay was, so a late tick is
// still one ordinary step. Ticket answers come first, so a player they admit is already in the
// match for the rest of the step.
void StandInServer::tick() {
    State& s = *state;
    ++s.loop;
    s.clock += s.dt();
    s.take_ticket_answers();
    s.step_charges();
    s.step_kick_vote();
    s.step_match();
    if (s.config.busy.any()) s.step_busy();
}

// Blocks until request_stop, a signal or the control channel ends the match. start must have
// succeeded, as the port written to the status file is the bound one.
int StandInServer::run() {
    State& s = *state;
    HostStatusFile status(s.config.status_path, s.config.session, s.config.port, s.config.mode);
    status.write("ready");
    log_line("ready on UDP port " + std::to_string(s.config.port) + ", mode " + s.config.mode +
             ", map " + s.config.map + ", " + std::to_string(bots()) + " bots");
    std::signal(SIGTERM, on_signal);
    std::signal(SIGINT, on_signal);
    // Writing to a pipe whose reader has gone then fails with an error instead of ending the
    // process.
    std::signal(SIGPIPE, SIG_IGN);
    // At 60 ticks a second this is 16,666,666 ns, rounded down. The rate must not be 0.
    const auto period = std::chrono::nanoseconds(1'000'000'000 / s.config.tick_rate);
    auto next = std::chrono::steady_clock::now() + period;
    std::string control;
    while (!s.stop && !signalled.load()) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= next) {
            tick();
            // Counted from the due time and not from now, so a late tick is made up for: the loop
            // runs ticks back to back until it has caught up.
            next += period;
            // More than ten periods behind, about 167 ms at 60 ticks, the backlog is given up, so
            // that the network is not left unserved during a long run of ticks.
            if (now - next > period * 10) next = now + period;  // fell far behind
            continue;
        }
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - now);
        // Capped at 5 ms so that the stop flags and standard input are looked at often even at a
        // slow tick rate. Under a millisecond the wait rounds down to 0 and the loop polls until
        // the tick is due.
        service(static_cast<std::uint32_t>(std::clamp<std::int64_t>(wait.count(), 0, 5)));
        if (s.config.control_stdin) {
            pollfd input{STDIN_FILENO, POLLIN, 0};
            // Polled with no wait, so that read is called only when it has something to report and
            // does not hold up the ticks.
            if (poll(&input, 1, 0) > 0) {
                char buffer[256];
                const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
                // End of input means that whoever held the control channel has gone, and the
                // server stops with it; a read error is treated the same way.
                if (n <= 0) {
                    log_line("the control channel closed; shutting down");
                    s.stop = true;
                } else {
                    // A command may arrive in pieces: what has no newline yet stays here for the
                    // next read.
                    control.append(buffer, static_cast<std::size_t>(n));
                    // Keeps the last 4096 bytes, so input without a newline cannot grow the buffer
                    // for ever.
                    if (control.size() > 4096) control.erase(0, control.size() - 4096);
                    for (std::size_t end; (end = control.find('\n')) != std::string::npos;) {
                        std::string line = control.substr(0, end);
                        control.erase(0, end + 1);
                        if (!line.empty() && line.back() == '\r') line.pop_back();
                        if (line == "shutdown") {
                            log_line("shutdown asked on the control channel");
                            s.stop = true;
                        } else if (!line.empty()) {
                            log_line("ignored an unknown control line");
                        }
                    }
                }
            }
        }
    }
    if (signalled.load()) log_line("stopped by a signal");
    status.write("stopping");
    shutdown();
    status.write("stopped");
    log_line("stopped");
    return exit_status::clean;
}

}  // namespace quarrion::stand_in
