// A stand-in for the Steamworks library, loaded exactly as the client loads
// the real one. Its standin_* exports let a test script what Steam answers:
// initialisation, callbacks, call results, friends, lobbies, presence, the
// overlay, and an in-process relay that pairs the listen sockets and
// connections of one process by Steam id or plain IP port and reports their
// state changes from RunFrame. A client run without a test beside it (the
// stand-in online world) is set up once, at the first initialisation, from
// the file QUARRION_STAND_IN_STEAM names (read_world_setup below).
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "apps/stand_in_steam/standin_calls.h"
#include "platform/steam/steamworks_flat.h"

namespace sw = quarrion::platform::steamworks;

// extern "C" keeps the exported names unmangled, so they can be looked up by the plain names Steam
// uses, and default visibility keeps them exported even in a build that hides symbols.
#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// One end of a connection. Two ends within this process are two entries that name each other in
// `peer`; an end whose other half lives in another process has `remote` set. An entry stays in the
// map after its connection has ended, until CloseConnection erases it.
struct Connection {
    sw::HSteamNetConnection peer = 0;
    // Nonzero marks the end that may be accepted; AcceptConnection refuses an end with 0 here.
    sw::HSteamListenSocket listen_socket = 0;  // server side only
    std::int32_t state = sw::state_connecting;
    std::int32_t end_reason = 0;
    std::string end_debug;
    // Null for a joiner the test owns; RunFrame then drops the end's events.
    sw::StatusChangedFunction callback = nullptr;
    // 0 means no group, and ReceiveMessagesOnPollGroup never matches it.
    sw::HSteamNetPollGroup poll_group = 0;
    // Whole messages in order of arrival; an empty message keeps its own entry.
    std::deque<std::vector<std::uint8_t>> inbound;
    std::uint64_t remote_steam_id = 0;
    // A connection to another process of the world: its peer is the handle
    // there, reached through that process's port (both 0 until it answers).
    bool remote = false;
    // In host byte order; send_peer converts it.
    std::uint16_t remote_port = 0;
};

// `ip` keeps two number spaces apart: virtual port 5 and IP port 5 can be open together, because
// the lookups compare the flag as well as the port.
struct ListenSocket {
    bool ip = false;
    std::int32_t port = 0;  // virtual port or IP port
    sw::StatusChangedFunction callback = nullptr;
};

// An answer waiting to be fetched. The fetch must name the same callback id, or the answer stays
// where it is.
struct CallResult {
    std::int32_t callback_id = 0;
    std::vector<std::uint8_t> bytes;
};

// Joining and leaving touch only the user's joined_lobbies, so `members` keeps its starting value
// of 1.
struct Lobby {
    std::map<std::string, std::string> data;
    std::int32_t members = 1;
    std::uint64_t owner = 0;
};

struct Friend {
    std::uint64_t id = 0;
    std::string name;
    std::map<std::string, std::string> presence;
};

// The record is filled when the change happens and carries its own copy of the callback. Several
// changes of one connection are thus reported one by one with their own states, even if the
// connection is erased before RunFrame delivers them.
struct PendingEvent {
    sw::StatusChangedFunction callback = nullptr;
    sw::SteamNetConnectionStatusChangedCallback record{};
};

// All that a test or the client can change lives in this one object, so standin_reset restores the
// defaults by assigning a fresh one. It is read and written with `lock` held.
struct State {
    // One scripted outcome for each coming SteamAPI_InitFlat, taken from the front; once it is
    // empty, initialisation succeeds.
    std::deque<std::pair<std::int32_t, std::string>> init_script;
    // One entry for each SteamAPI_InitFlat since the last reset. Being empty is also what marks
    // the first initialisation, the one that reads the world's setup.
    std::vector<std::string> init_app_ids;
    bool initialised = false;
    std::uint64_t steam_id = 76561197960287930ull;
    std::string persona = "Stand-in Player";
    bool relays_held = false;
    bool overlay_enabled = false;
    std::string launch_line;
    std::int32_t launch_count = -1;  // -1: the line's length

    std::deque<std::pair<std::int32_t, std::vector<std::uint8_t>>> callbacks;
    // The callback the dispatcher holds now. The client's message points into these bytes, so they
    // must stay put until FreeLastCallback.
    std::optional<std::pair<std::int32_t, std::vector<std::uint8_t>>> current_callback;
    std::map<sw::SteamAPICall, CallResult> call_results;
    // Answers kept back while hold_calls is set: neither their result nor their completion can be
    // seen until the hold ends.
    std::vector<std::pair<sw::SteamAPICall, CallResult>> held_results;
    bool hold_calls = false;
    bool answer_before_return = false;
    sw::SteamAPICall next_call = 5000;

    std::map<std::uint64_t, Lobby> lobbies;
    // The lobbies this user is in, by creating or joining them. Leaving one removes it here but
    // keeps it in `lobbies`.
    std::set<std::uint64_t> joined_lobbies;
    std::uint64_t next_lobby = 109775240000000000ull;
    std::int32_t create_result = 1;
    std::map<std::string, std::string> presence;
    std::set<std::string> refused_presence_keys;
    std::vector<Friend> friends;
    std::map<std::string, bool> achievements;
    std::map<std::string, std::int32_t> stats;
    // One entry per noted call, repeats included, for standin_call_count.
    std::vector<std::string> calls;

    std::map<sw::HSteamListenSocket, ListenSocket> listen_sockets;
    std::map<sw::HSteamNetConnection, Connection> connections;
    std::set<sw::HSteamNetPollGroup> poll_groups;
    // One counter serves listen sockets, connections and poll groups, so a handle of one kind is
    // not mistaken for another. It starts above 0, which stands for "none" throughout.
    std::uint32_t next_handle = 1000;
    std::vector<PendingEvent> events;
    std::string last_close_debug;

    // The folder the world's processes meet in, and this process's socket
    // there (-1 when alone).
    std::string peers_folder;
    int peer_socket = -1;
};

// Guards `state`. The exports take it; the helpers in the unnamed namespaces expect it to be held
// already, except returned_call, which takes it itself. It must not be held while the client's
// callbacks run.
std::recursive_mutex lock;
State state;
// The _any form is needed because a plain condition_variable waits only on a std::mutex, not on a
// recursive one.
std::condition_variable_any callback_freed;

// Its address serves as every interface pointer. The client needs only something that is not null,
// since the interface functions here ignore their first argument.
char interface_tag;
void* interface_pointer() {
    return &interface_tag;
}

// Only functions that call this can be counted by standin_call_count; the others leave no trace
// there.
void note(const char* name) {
    state.calls.emplace_back(name);
}

// Takes the first status-changed entry among the options. Null options, or none of that kind, give
// null, and the connection then changes state without telling anyone.
sw::StatusChangedFunction callback_option(std::int32_t count,
                                          const sw::SteamNetworkingConfigValue* options) {
    for (std::int32_t i = 0; options && i < count; ++i)
        if (options[i].value == sw::config_connection_status_changed)
            return reinterpret_cast<sw::StatusChangedFunction>(options[i].data.pointer);
    return nullptr;
}

// Records the connection as it is now, so the new state, end reason and end text must be in place
// before the call; only the old state is passed in. Nothing is delivered here: the event waits for
// RunFrame. A handle that is gone is ignored.
void queue_event(sw::HSteamNetConnection handle, std::int32_t old_state) {
    const auto found = state.connections.find(handle);
    if (found == state.connections.end()) return;
    const Connection& c = found->second;
    PendingEvent event;
    event.callback = c.callback;
    event.record.m_hConn = handle;
    event.record.m_info.m_hListenSocket = c.listen_socket;
    event.record.m_info.m_eState = c.state;
    event.record.m_info.m_eEndReason = c.end_reason;
    event.record.m_info.m_identityRemote.type = sw::identity_type_steam_id;
    event.record.m_info.m_identityRemote.steam_id = c.remote_steam_id;
    // Longer text is cut to the record's fixed array and still ends in a zero.
    std::snprintf(event.record.m_info.m_szEndDebug, sizeof(event.record.m_info.m_szEndDebug), "%s",
                  c.end_debug.c_str());
    event.record.m_eOldState = old_state;
    state.events.push_back(event);
}

// Every state change after a connection's creation goes through here, so that each one is
// reported. Set end_reason and end_debug first, because queue_event copies them at once. An
// unknown handle does nothing, which lets callers pass a peer that may already be closed.
void set_state(sw::HSteamNetConnection handle, std::int32_t new_state) {
    const auto found = state.connections.find(handle);
    if (found == state.connections.end()) return;
    const std::int32_t old = found->second.state;
    found->second.state = new_state;
    queue_event(handle, old);
}

// Makes both ends of a connection inside this process and returns the client's. With no target the
// client still gets a valid handle, already in the failed state, and one event that says so; it
// must be closed like any other. With a target both ends start as connecting and wait for
// AcceptConnection on the server's handle.
sw::HSteamNetConnection connect_to(const ListenSocket* target, sw::HSteamListenSocket listen,
                                   sw::StatusChangedFunction callback) {
    const sw::HSteamNetConnection client = state.next_handle++;
    Connection& c = state.connections[client];
    c.callback = callback;
    c.remote_steam_id = state.steam_id;
    if (!target) {
        c.state = sw::state_problem_detected_locally;
        c.end_debug = "no host answers at that address";
        queue_event(client, sw::state_none);
        return client;
    }
    // After a reset, a listen socket takes 1000, the first client 1001 and its server end 1002.
    // The references into the map stay valid as entries are added, because std::map does not move
    // them.
    const sw::HSteamNetConnection server = state.next_handle++;
    Connection& s = state.connections[server];
    s.peer = client;
    s.listen_socket = listen;
    s.callback = target->callback;
    // Both ends carry the user's own id, since both belong to this process.
    s.remote_steam_id = state.steam_id;
    state.connections[client].peer = server;
    queue_event(client, sw::state_none);
    queue_event(server, sw::state_none);
    return client;
}

// Stores the answer under its call handle and queues the completion callback that tells the
// dispatcher to fetch it. While results are held it does neither. Expects the lock to be held.
void post_call_result(sw::SteamAPICall call, std::int32_t callback_id,
                      std::vector<std::uint8_t> bytes) {
    CallResult result{callback_id, std::move(bytes)};
    if (state.hold_calls) {
        state.held_results.emplace_back(call, std::move(result));
        return;
    }
    // The completion record is 16 bytes: the call handle at 0 to 7, the callback id at 8 to 11 and
    // the answer's size at 12 to 15. completion_queued reads the handle back from the first eight.
    std::vector<std::uint8_t> completed(16, 0);
    // Read the size before the result is moved into the map below, which empties it.
    const auto size = static_cast<std::uint32_t>(result.bytes.size());
    std::memcpy(completed.data(), &call, 8);
    std::memcpy(completed.data() + 8, &callback_id, 4);
    std::memcpy(completed.data() + 12, &size, 4);
    state.call_results[call] = std::move(result);
    state.callbacks.emplace_back(sw::callback_call_completed, std::move(completed));
}

// Tells whether a call's completion is still on its way through the dispatcher. It finds the
// completion by comparing the call handle in the first eight bytes of the record.
bool completion_queued(sw::SteamAPICall call) {
    const auto is_call = [call](const std::pair<std::int32_t, std::vector<std::uint8_t>>& entry) {
        return entry.first == sw::callback_call_completed && entry.second.size() >= 8 &&
               std::memcmp(entry.second.data(), &call, 8) == 0;
    };
    // The callback in the dispatcher's hands counts too, so the wait in returned_call ends when it
    // is freed, not when it is taken.
    return std::any_of(state.callbacks.begin(), state.callbacks.end(), is_call) ||
           (state.current_callback && is_call(*state.current_callback));
}

// A fast Steam answers before the asking call returns: with
// answer_before_return the call returns only once the dispatcher has taken
// and freed its completion. Called with the lock not held.
sw::SteamAPICall returned_call(sw::SteamAPICall call) {
    // A wait gives up just one level of a recursive lock. If the caller still held it, the
    // dispatching thread could never get in to free the completion, and the wait would run its
    // full time.
    std::unique_lock guard(lock);
    // The five seconds bound the wait when no other thread dispatches; the call is then returned
    // all the same. While results are held no completion is queued, so the condition is met at
    // once and nothing waits.
    if (state.answer_before_return)
        callback_freed.wait_for(guard, std::chrono::seconds(5),
                                [call] { return !completion_queued(call); });
    return call;
}

// Copies the record byte for byte, padding included, so T must be a plain struct without pointers
// it owns.
template <typename T>
std::vector<std::uint8_t> bytes_of(const T& record) {
    std::vector<std::uint8_t> bytes(sizeof(T));
    std::memcpy(bytes.data(), &record, sizeof(T));
    return bytes;
}

// Frees a message in the way take_messages made it: the payload with free, the message itself with
// delete. The two must change together.
void release_message(sw::SteamNetworkingMessage* message) {
    if (!message) return;
    std::free(message->m_pData);
    delete message;
}

// Moves waiting messages to the caller's array, starting at index `taken`, and returns the new
// total. That lets a poll group fill one array from several connections. The caller owns each
// message and gives it back through its m_pfnRelease.
std::int32_t take_messages(Connection& c, sw::HSteamNetConnection handle,
                           sw::SteamNetworkingMessage** out, std::int32_t max, std::int32_t taken) {
    while (taken < max && !c.inbound.empty()) {
        std::vector<std::uint8_t> bytes = std::move(c.inbound.front());
        c.inbound.pop_front();
        auto* message = new sw::SteamNetworkingMessage{};
        // malloc(0) may return null, so an empty message gets one byte and its data pointer is not
        // null for want of size; m_cbSize still says 0.
        message->m_pData = std::malloc(bytes.empty() ? 1 : bytes.size());
        std::memcpy(message->m_pData, bytes.data(), bytes.size());
        message->m_cbSize = static_cast<std::int32_t>(bytes.size());
        message->m_conn = handle;
        message->m_pfnRelease = &release_message;
        out[taken++] = message;
    }
    return taken;
}

// Looks up a value as Steam's text getters answer: a missing key gives an empty string, not null.
// The pointer leads into the map, so it holds only until that entry is changed or removed.
const char* stored(const std::map<std::string, std::string>& map, const char* key) {
    const auto found = map.find(key ? key : "");
    return found == map.end() ? "" : found->second.c_str();
}

// The fields of one tab-separated line.
std::vector<std::string> tab_fields(const std::string& line) {
    // There is at least one field, so callers may read the first without a check. Empty fields are
    // kept: "a<TAB><TAB>b" gives "a", "" and "b", and a tab at the end adds an empty last field.
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (true) {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string::npos ? tab : tab - start));
        if (tab == std::string::npos) return fields;
        start = tab + 1;
    }
}

}  // namespace

// Declared between the unnamed namespaces because inside one the name would have internal linkage
// and could not refer to a function defined elsewhere.
extern "C" void standin_ugc_reset(const char* install_root);

namespace {

// Also bounds the lines read from a friend's presence file.
constexpr std::size_t setup_line_limit = 64;
constexpr std::size_t setup_text_limit = 255;

// Declared early because read_world_setup calls it ahead of its definition.
void open_peer_socket();

// The world's setup, one tab-separated line each:
//   user     STEAM-ID  PERSONA
//   friend   STEAM-ID  NAME  STATUS  CONNECT   (STATUS and CONNECT may be empty)
//   overlay  on
//   workshop INSTALL-FOLDER
//   peers    FOLDER    (where the world's clients meet, below)
// Lines of another form, overlong fields and ids that are not numbers are
// skipped; a missing file leaves the defaults.
void read_world_setup() {
    const char* file = std::getenv("QUARRION_STAND_IN_STEAM");
    if (file == nullptr || *file == 0) return;
    std::ifstream in(file);
    std::string line;
    for (std::size_t read = 0; read < setup_line_limit && std::getline(in, line); ++read) {
        const std::vector<std::string> f = tab_fields(line);
        // One overlong field drops its whole line: 255 bytes pass, 256 do not.
        if (std::any_of(f.begin(), f.end(),
                        [](const std::string& x) { return x.size() > setup_text_limit; }))
            continue;
        char* end = nullptr;
        // `end` stays null on a line with a single field. Lines such as "overlay" are parsed too,
        // but their id is never looked at.
        const std::uint64_t id = f.size() >= 2 ? std::strtoull(f[1].c_str(), &end, 10) : 0;
        // The number must fill the field and may not be 0. "12x" stops at the x and is refused,
        // and an empty field gives 0 and is refused too.
        const bool numeric = id != 0 && end != nullptr && *end == 0;
        if (f[0] == "user" && f.size() == 3 && numeric) {
            state.steam_id = id;
            state.persona = f[2];
        } else if (f[0] == "friend" && f.size() == 5 && numeric) {
            // Empty fields add no key, so the friend simply lacks that presence.
            Friend person{id, f[2], {}};
            if (!f[3].empty()) person.presence["status"] = f[3];
            if (!f[4].empty()) person.presence["connect"] = f[4];
            state.friends.push_back(std::move(person));
        } else if (f[0] == "overlay" && f.size() == 2) {
            // Any word but "on" turns the overlay off.
            state.overlay_enabled = f[1] == "on";
        } else if (f[0] == "workshop" && f.size() == 2 && !f[1].empty()) {
            standin_ugc_reset(f[1].c_str());
        } else if (f[0] == "peers" && f.size() == 2 && !f[1].empty()) {
            state.peers_folder = f[1];
        }
    }
    // Done after the whole file is read, because the peer files are named by the user's id and a
    // "user" line may follow the "peers" line.
    if (!state.peers_folder.empty()) open_peer_socket();
}

// ---- the world's other processes ----------------------------------------------

// The clients of one world meet in its peers folder: each opens a loopback
// UDP socket, names its port in FOLDER/<steam id>.port and its rich presence
// in FOLDER/<steam id>.presence (one "key<TAB>value" line each). A friend who
// runs is seen with the presence he publishes; a peer-to-peer connection to
// his Steam id goes to his port, as Steam's relays would carry it. The
// datagrams, their fields in host order (one machine):
//   'C' from-id(8) client-handle(4) virtual-port(4)  asks to connect
//   'A' client-handle(4) server-handle(4)            accepted
//   'R' client-handle(4)                             no one listens there
//   'D' handle(4) bytes                              one message
//   'E' handle(4) reason(4) debug                    closed by the peer
constexpr std::size_t peer_datagram_limit = 65'507;

// With the folder /tmp/world and id 42, ".port" gives /tmp/world/42.port.
std::string peer_file(std::uint64_t id, const char* suffix) {
    return state.peers_folder + "/" + std::to_string(id) + suffix;
}

// Readers never see half a file: it is written beside and renamed.
void write_peer_file(const std::string& file, const std::string& text) {
    // The staged file lies in the same folder, so the rename stays within one file system and
    // replaces the old file in a single step.
    const std::string staged = file + ".partial";
    {
        // The stream lives in its own block so that it is flushed and closed before the rename
        // below.
        std::ofstream out(staged, std::ios::binary | std::ios::trunc);
        out << text;
        // When the staged file cannot be opened, the one already published stays as it was.
        if (!out) return;
    }
    std::rename(staged.c_str(), file.c_str());
}

// Rewrites the whole file from the current presence, so a removed key vanishes for friends as
// well. Without an open socket this user is not part of a world, and nothing is written.
void write_presence_file() {
    if (state.peer_socket < 0) return;
    std::string text;
    for (const auto& [key, value] : state.presence)
        text += key + "\t" + value + "\n";
    write_peer_file(peer_file(state.steam_id, ".presence"), text);
}

// Joins the world: opens the socket, then publishes its port and the presence. Any failure leaves
// peer_socket at -1 and the process runs on alone. The socket must not block, because
// pump_peer_socket reads until nothing is left.
void open_peer_socket() {
    const int socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (socket < 0) return;
    // The port is left at 0, so the system picks a free one and several clients can run side by
    // side; getsockname then tells which it was.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(address);
    if (::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        ::close(socket);
        return;
    }
    // Set before write_presence_file, which does nothing while the socket is -1. The port is
    // published only once the socket is bound, so a peer that reads it can send at once.
    state.peer_socket = socket;
    write_peer_file(peer_file(state.steam_id, ".port"), std::to_string(ntohs(address.sin_port)));
    write_presence_file();
}

// Leaves the world. With the port file gone, peer_port answers 0 and friends see this user as not
// running. It needs the folder and the user's id from `state`, so call it before either is
// cleared.
void close_peer_socket() {
    if (state.peer_socket < 0) return;
    ::close(state.peer_socket);
    state.peer_socket = -1;
    std::remove(peer_file(state.steam_id, ".port").c_str());
    std::remove(peer_file(state.steam_id, ".presence").c_str());
}

// The port a running friend listens on; 0 when he does not run.
std::uint16_t peer_port(std::uint64_t id) {
    // Without a socket here there is no world to look in, and the user's own id is served within
    // the process.
    if (state.peer_socket < 0 || id == state.steam_id) return 0;
    std::ifstream in(peer_file(id, ".port"));
    // Wider than a port, so that a number too large is refused rather than cut: 70000 would
    // otherwise become 4464. A missing file or one without a number gives 0 too.
    unsigned port = 0;
    return in >> port && port > 0 && port < 65'536 ? static_cast<std::uint16_t>(port) : 0;
}

// A running friend's presence replaces what the setup gave him.
void refresh_friend_presence(Friend& person) {
    if (state.peer_socket < 0) return;
    std::ifstream in(peer_file(person.id, ".presence"));
    // With no file to read, the friend keeps the presence he had.
    if (!in) return;
    std::map<std::string, std::string> presence;
    std::string line;
    // A line counts only if it has exactly a key and a value.
    for (std::size_t read = 0; read < setup_line_limit && std::getline(in, line); ++read)
        if (const std::vector<std::string> f = tab_fields(line); f.size() == 2)
            presence[f[0]] = f[1];
    person.presence = std::move(presence);
}

// Builds one datagram: the type byte, the fields' raw bytes in the order given, then `tail`. The
// tail comes before the fields among the parameters because a deduced pack must stand last, but it
// ends the datagram. The integer type of each argument fixes its width on the wire, so it must
// match what take_peer_datagram reads.
template <typename... Fields>
void send_peer(std::uint16_t port, char type, const std::string& tail, Fields... fields) {
    std::string datagram(1, type);
    (datagram.append(reinterpret_cast<const char*>(&fields), sizeof(fields)), ...);
    datagram += tail;
    // A datagram too large for UDP is dropped without notice; SendMessageToConnection checks the
    // size beforehand so that it can report it.
    if (datagram.size() > peer_datagram_limit) return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    (void)::sendto(state.peer_socket, datagram.data(), datagram.size(), 0,
                   reinterpret_cast<const sockaddr*>(&address), sizeof(address));
}

// Starts a connection to a friend's process. The client's end begins as connecting with peer 0,
// and stays so until an 'A' or 'R' arrives through a later RunFrame.
sw::HSteamNetConnection connect_to_peer(std::uint64_t id, std::int32_t virtual_port,
                                        sw::StatusChangedFunction callback) {
    const std::uint16_t port = peer_port(id);
    // A friend who does not run looks the same to the client as a missing listen socket: a handle
    // that has already failed.
    if (port == 0) return connect_to(nullptr, 0, callback);
    const sw::HSteamNetConnection client = state.next_handle++;
    Connection& c = state.connections[client];
    c.callback = callback;
    c.remote_steam_id = id;
    c.remote = true;
    c.remote_port = port;
    queue_event(client, sw::state_none);
    // Sends 17 bytes: the type, the user's id (8), our handle (4) and the virtual port (4). The
    // handle is what the other side will address its answers to.
    send_peer(port, 'C', {}, state.steam_id, client, virtual_port);
    return client;
}

// Reads the next field and moves `at` past it. On a datagram too short it changes neither `at` nor
// `out` and returns false. The copy goes through memcpy because the fields are not aligned, the
// first one starting at byte 1.
template <typename T>
bool read_field(const std::string& datagram, std::size_t& at, T& out) {
    if (datagram.size() < at + sizeof(T)) return false;
    std::memcpy(&out, datagram.data() + at, sizeof(T));
    at += sizeof(T);
    return true;
}

void take_peer_datagram(const std::string& d, std::uint16_t from_port) {
    // Byte 0 is the type; pump_peer_socket passes on no empty datagram, so it is there to read.
    std::size_t at = 1;
    sw::HSteamNetConnection handle = 0;
    if (d[0] == 'C') {
        std::uint64_t from = 0;
        std::int32_t virtual_port = 0;
        if (!read_field(d, at, from) || !read_field(d, at, handle) ||
            !read_field(d, at, virtual_port))
            return;
        for (const auto& [listen, socket] : state.listen_sockets) {
            // Peers reach only peer-to-peer sockets; IP sockets serve this process alone.
            if (socket.ip || socket.port != virtual_port) continue;
            const sw::HSteamNetConnection server = state.next_handle++;
            Connection& s = state.connections[server];
            // The joiner's handle comes with the request, so this end knows its peer from the
            // start, while the joiner learns ours only from the 'A' sent on acceptance.
            s.peer = handle;
            s.listen_socket = listen;
            s.callback = socket.callback;
            s.remote_steam_id = from;
            s.remote = true;
            s.remote_port = from_port;
            queue_event(server, sw::state_none);
            return;
        }
        // No socket matched, so the joiner is told at once instead of being left connecting.
        send_peer(from_port, 'R', {}, handle);
        return;
    }
    // The other types all begin with the handle of the connection on this side.
    if (!read_field(d, at, handle)) return;
    // A datagram may arrive after its connection was closed here. It is dropped then, as it is
    // when the handle names an end whose peer is in this process.
    const auto found = state.connections.find(handle);
    if (found == state.connections.end() || !found->second.remote) return;
    Connection& c = found->second;
    // Accepted only while connecting, so a second 'A' changes nothing. Reading the field stores
    // the host's handle, without which nothing could be sent. Both steps are reported, as for a
    // connection within the process.
    if (d[0] == 'A' && c.state == sw::state_connecting && read_field(d, at, c.peer)) {
        set_state(handle, sw::state_finding_route);
        set_state(handle, sw::state_connected);
    } else if (d[0] == 'R' && c.state == sw::state_connecting) {
        // The text goes in before the state change, whose event copies it.
        c.end_debug = "no host answers at that address";
        set_state(handle, sw::state_problem_detected_locally);
    } else if (d[0] == 'D' && c.state == sw::state_connected) {
        // The message is what follows the type and handle, from byte 5 on: a datagram of 8 bytes
        // carries 3. Messages for an end that is not connected are dropped.
        c.inbound.emplace_back(d.begin() + static_cast<std::ptrdiff_t>(at), d.end());
    } else if (d[0] == 'E' && c.state >= sw::state_connecting && c.state <= sw::state_connected &&
               read_field(d, at, c.end_reason)) {
        // What follows the reason, from byte 9 on, is the text; it may be empty.
        c.end_debug = d.substr(at);
        // With the peer cleared, closing this end later sends no 'E' back to a connection that is
        // gone.
        c.peer = 0;
        set_state(handle, sw::state_closed_by_peer);
    }
}

// Called by RunFrame, before the state changes it reports.
void pump_peer_socket() {
    if (state.peer_socket < 0) return;
    // Large enough for any UDP datagram, as recvfrom would cut off what does not fit.
    std::string datagram(peer_datagram_limit, '\0');
    // Bounds the work of one RunFrame; what is left waits in the socket for the next.
    for (int taken = 0; taken < 4096; ++taken) {
        sockaddr_in from{};
        socklen_t size = sizeof(from);
        const ssize_t n = ::recvfrom(state.peer_socket, datagram.data(), datagram.size(), 0,
                                     reinterpret_cast<sockaddr*>(&from), &size);
        // An error ends the round, above all the one that says nothing is waiting. So does an
        // empty datagram, which keeps the type byte readable in take_peer_datagram.
        if (n <= 0) return;
        // Answers go to the port the datagram came from, which is the one its sender published.
        take_peer_datagram(datagram.substr(0, static_cast<std::size_t>(n)), ntohs(from.sin_port));
    }
}

}  // namespace

// ---- scripting ---------------------------------------------------------------

STANDIN_EXPORT void standin_reset() {
    const std::lock_guard guard(lock);
    // Must come before the state is replaced, which would lose the socket and the names of its
    // files.
    close_peer_socket();
    for (auto& [handle, c] : state.connections)
        (void)handle, c.inbound.clear();
    // Forgets the initialisations as well, so the next one reads the world's setup again. Handles
    // and calls start over from their first numbers.
    state = State{};
}
// Each call adds one outcome for one later SteamAPI_InitFlat. To script a failure followed by a
// success, call it once with the error; the attempt after that succeeds by itself.
STANDIN_EXPORT void standin_script_init(std::int32_t result, const char* message) {
    const std::lock_guard guard(lock);
    state.init_script.emplace_back(result, message ? message : "");
}
STANDIN_EXPORT std::int32_t standin_init_count() {
    const std::lock_guard guard(lock);
    return static_cast<std::int32_t>(state.init_app_ids.size());
}
// Set the user before the initialisation that opens the peer socket, because the peer files take
// their name from the id. A "user" line in the setup, read at the first initialisation, replaces
// what is set here.
STANDIN_EXPORT void standin_set_user(std::uint64_t steam_id, const char* persona) {
    const std::lock_guard guard(lock);
    state.steam_id = steam_id;
    state.persona = persona ? persona : "";
}
// The folder where this user meets the world's other users, as the setup's
// "peers" line names it; taken at the next initialisation.
STANDIN_EXPORT void standin_meet_peers(const char* folder) {
    const std::lock_guard guard(lock);
    state.peers_folder = folder ? folder : "";
}
// Changes only what GetRelayNetworkStatus answers; connections can still be made.
STANDIN_EXPORT void standin_hold_relays(bool held) {
    const std::lock_guard guard(lock);
    state.relays_held = held;
}
STANDIN_EXPORT void standin_set_overlay_enabled(bool enabled) {
    const std::lock_guard guard(lock);
    state.overlay_enabled = enabled;
}
// The player opens (or closes) the overlay: its activation callback, as
// Steam posts it (active, user initiated, app id, the overlay's process).
STANDIN_EXPORT void standin_show_overlay(bool shown) {
    const std::lock_guard guard(lock);
    // Only the first two bytes are filled in; the app id and the process stay 0.
    std::vector<std::uint8_t> record(16, 0);
    record[0] = shown ? 1 : 0;
    record[1] = 1;
    state.callbacks.emplace_back(sw::callback_overlay_activated, std::move(record));
}
// A negative count makes GetLaunchCommandLine report the bytes it copied; any other is reported as
// it stands, whatever the line's length.
STANDIN_EXPORT void standin_set_launch_line(const char* line, std::int32_t reported_count) {
    const std::lock_guard guard(lock);
    state.launch_line = line ? line : "";
    state.launch_count = reported_count;
}
// Queues a callback with any id and content. The bytes are copied, so the caller may free them on
// return.
STANDIN_EXPORT void standin_post_callback(std::int32_t id, const void* bytes, std::int32_t size) {
    const std::lock_guard guard(lock);
    const auto* begin = static_cast<const std::uint8_t*>(bytes);
    state.callbacks.emplace_back(id, std::vector<std::uint8_t>(begin, begin + size));
}
// Includes the callback the dispatcher has taken but not yet freed, so 0 means that all of them
// are fully handled.
STANDIN_EXPORT std::int32_t standin_pending_callbacks() {
    const std::lock_guard guard(lock);
    return static_cast<std::int32_t>(state.callbacks.size() + (state.current_callback ? 1 : 0));
}
STANDIN_EXPORT void standin_hold_call_results(bool held) {
    const std::lock_guard guard(lock);
    // Cleared before the results are posted again below, or post_call_result would hold them once
    // more.
    state.hold_calls = held;
    if (held) return;
    auto held_results = std::move(state.held_results);
    state.held_results.clear();
    // Posted in the order they were held, so completions arrive in the order of the calls.
    for (auto& [call, result] : held_results)
        post_call_result(call, result.callback_id, std::move(result.bytes));
}
// Affects CreateLobby, which goes through returned_call. The callbacks must be dispatched on
// another thread: if the asking thread is also the one that dispatches, each call waits out the
// time limit.
STANDIN_EXPORT void standin_answer_before_return(bool answer) {
    const std::lock_guard guard(lock);
    state.answer_before_return = answer;
}
// Any value but result_ok makes CreateLobby answer with that result and id 0, and no lobby is
// made.
STANDIN_EXPORT void standin_set_create_lobby_result(std::int32_t result) {
    const std::lock_guard guard(lock);
    state.create_result = result;
}
// Adds a lobby the user is not in. For an id already known, a null status or connect keeps the old
// text, while the owner is replaced.
STANDIN_EXPORT void standin_add_lobby(std::uint64_t id, const char* status, const char* connect,
                                      std::uint64_t owner) {
    const std::lock_guard guard(lock);
    Lobby& lobby = state.lobbies[id];
    if (status) lobby.data["status"] = status;
    if (connect) lobby.data["connect"] = connect;
    lobby.owner = owner;
}
STANDIN_EXPORT bool standin_in_lobby(std::uint64_t id) {
    const std::lock_guard guard(lock);
    return state.joined_lobbies.contains(id);
}
// A null status or connect leaves that key out. Lookups by id take the first match, so a second
// friend with the same id shows only in the count and by index.
STANDIN_EXPORT void standin_add_friend(std::uint64_t id, const char* name, const char* status,
                                       const char* connect) {
    const std::lock_guard guard(lock);
    Friend f{id, name ? name : "", {}};
    if (status) f.presence["status"] = status;
    if (connect) f.presence["connect"] = connect;
    state.friends.push_back(std::move(f));
}
// The presence the client has set for its own user. Null says the key is not set, which an empty
// value could not tell apart. The pointer holds until the key is set again or removed.
STANDIN_EXPORT const char* standin_presence(const char* key) {
    const std::lock_guard guard(lock);
    const auto found = state.presence.find(key);
    return found == state.presence.end() ? nullptr : found->second.c_str();
}
// Makes later SetRichPresence calls with this key fail; a value already set stays.
STANDIN_EXPORT void standin_refuse_presence_key(const char* key) {
    const std::lock_guard guard(lock);
    state.refused_presence_keys.insert(key);
}
// Also declares the achievement: the client can neither set nor read a name that was not added
// here first.
STANDIN_EXPORT void standin_set_achievement(const char* name, bool achieved) {
    const std::lock_guard guard(lock);
    state.achievements[name] = achieved;
}
// Declares the statistic as well; unknown names are refused to the client.
STANDIN_EXPORT void standin_set_stat(const char* name, std::int32_t value) {
    const std::lock_guard guard(lock);
    state.stats[name] = value;
}
// Counts since the last reset, and only functions that note their name; for any other the answer
// is 0.
STANDIN_EXPORT std::int32_t standin_call_count(const char* name) {
    const std::lock_guard guard(lock);
    return static_cast<std::int32_t>(std::count(state.calls.begin(), state.calls.end(), name));
}
// Counts ends, not pairs: a connection within the process counts as two. Ended and failed ones
// count until they are closed, so this shows handles a client forgot.
STANDIN_EXPORT std::int32_t standin_open_connections() {
    const std::lock_guard guard(lock);
    return static_cast<std::int32_t>(state.connections.size());
}
// The debug text of the last CloseConnection, copied into the caller's buffer.
STANDIN_EXPORT void standin_last_close_debug(char* buffer, std::int32_t size) {
    const std::lock_guard guard(lock);
    std::snprintf(buffer, static_cast<std::size_t>(size), "%s", state.last_close_debug.c_str());
}

// ---- core ----------------------------------------------------------------------

STANDIN_EXPORT std::int32_t SteamAPI_InitFlat(char* message) {
    const std::lock_guard guard(lock);
    note("SteamAPI_InitFlat");
    const char* app = std::getenv("SteamAppId");
    // Must run before the app id is recorded below, since an empty list is the sign of the first
    // initialisation.
    if (state.init_app_ids.empty()) read_world_setup();
    // Opens the socket again after a shutdown, or for a folder given by standin_meet_peers. If the
    // setup has just opened it, there is nothing to do.
    if (!state.peers_folder.empty() && state.peer_socket < 0) open_peer_socket();
    state.init_app_ids.emplace_back(app ? app : "");
    if (state.init_script.empty()) {
        state.initialised = true;
        return sw::init_ok;
    }
    // This copies the pair, so the text survives the pop on the next line.
    const auto [result, text] = state.init_script.front();
    state.init_script.pop_front();
    if (message) std::snprintf(message, sw::init_message_size, "%s", text.c_str());
    state.initialised = result == sw::init_ok;
    return result;
}
// Friends in other processes see this user leave. The rest of the state stays, so a later
// initialisation does not read the setup again but does rejoin the peers folder.
STANDIN_EXPORT void SteamAPI_Shutdown() {
    const std::lock_guard guard(lock);
    note("SteamAPI_Shutdown");
    state.initialised = false;
    close_peer_socket();
}
STANDIN_EXPORT void SteamAPI_ManualDispatch_Init() {}
// A fixed handle; the dispatch functions here ignore the pipe they are given.
STANDIN_EXPORT sw::HSteamPipe SteamAPI_GetHSteamPipe() {
    return 7;
}
// Takes in what other processes sent, then delivers the state changes queued so far. Changes that
// a handler causes, such as by accepting a connection, go to the fresh queue and are reported by
// the next RunFrame.
STANDIN_EXPORT void SteamAPI_ManualDispatch_RunFrame(sw::HSteamPipe) {
    std::vector<PendingEvent> events;
    {
        const std::lock_guard guard(lock);
        pump_peer_socket();
        events = std::move(state.events);
        // A moved-from vector may hold anything, so it is emptied explicitly.
        state.events.clear();
    }
    // Outside the lock: the handlers call back into the library.
    for (PendingEvent& event : events)
        if (event.callback) event.callback(&event.record);
}
// Hands out one callback at a time: until FreeLastCallback is called, it returns false even if
// more are waiting.
STANDIN_EXPORT bool SteamAPI_ManualDispatch_GetNextCallback(sw::HSteamPipe, sw::CallbackMsg* out) {
    const std::lock_guard guard(lock);
    if (state.current_callback || state.callbacks.empty()) return false;
    state.current_callback = std::move(state.callbacks.front());
    state.callbacks.pop_front();
    out->m_hSteamUser = 1;
    out->m_iCallback = state.current_callback->first;
    // The pointer leads into current_callback and holds until FreeLastCallback. A callback without
    // data gets the tag's address, so the client does not see a null pointer.
    out->m_pubParam = state.current_callback->second.empty()
                          ? reinterpret_cast<std::uint8_t*>(&interface_tag)
                          : state.current_callback->second.data();
    out->m_cubParam = static_cast<std::int32_t>(state.current_callback->second.size());
    return true;
}
STANDIN_EXPORT void SteamAPI_ManualDispatch_FreeLastCallback(sw::HSteamPipe) {
    const std::lock_guard guard(lock);
    state.current_callback.reset();
    // Wakes a returned_call that waits for this completion; it checks for itself whether the freed
    // callback was its own.
    callback_freed.notify_all();
}
// Fetches an answer once: success erases it, and a second fetch returns false. An answer of
// another callback id is left in place for the right request.
STANDIN_EXPORT bool SteamAPI_ManualDispatch_GetAPICallResult(sw::HSteamPipe, sw::SteamAPICall call,
                                                             void* buffer, std::int32_t size,
                                                             std::int32_t callback_id,
                                                             bool* failed) {
    const std::lock_guard guard(lock);
    const auto found = state.call_results.find(call);
    if (found == state.call_results.end() || found->second.callback_id != callback_id) return false;
    // Copies no more than the caller's buffer holds, and a negative size counts as 0.
    const std::size_t n = std::min<std::size_t>(found->second.bytes.size(),
                                                static_cast<std::size_t>(std::max(size, 0)));
    std::memcpy(buffer, found->second.bytes.data(), n);
    if (failed) *failed = false;
    state.call_results.erase(found);
    return true;
}

// ---- interfaces ------------------------------------------------------------------

STANDIN_EXPORT void* SteamAPI_SteamNetworkingSockets_SteamAPI_v013() {
    return interface_pointer();
}
STANDIN_EXPORT void* SteamAPI_SteamNetworkingUtils_SteamAPI_v004() {
    return interface_pointer();
}
STANDIN_EXPORT void* SteamAPI_SteamUser_v023() {
    return interface_pointer();
}
STANDIN_EXPORT void* SteamAPI_SteamFriends_v018() {
    return interface_pointer();
}
STANDIN_EXPORT void* SteamAPI_SteamMatchmaking_v009() {
    return interface_pointer();
}
STANDIN_EXPORT void* SteamAPI_SteamUserStats_v013() {
    return interface_pointer();
}
STANDIN_EXPORT void* SteamAPI_SteamUtils_v010() {
    return interface_pointer();
}
// The two versions note their names, so a test can tell which one the client asked for.
STANDIN_EXPORT void* SteamAPI_SteamApps_v008() {
    const std::lock_guard guard(lock);
    note("SteamAPI_SteamApps_v008");
    return interface_pointer();
}
STANDIN_EXPORT void* SteamAPI_SteamApps_v009() {
    const std::lock_guard guard(lock);
    note("SteamAPI_SteamApps_v009");
    return interface_pointer();
}

STANDIN_EXPORT std::uint64_t SteamAPI_ISteamUser_GetSteamID(void*) {
    const std::lock_guard guard(lock);
    return state.steam_id;
}
#ifndef STANDIN_WITHOUT_PERSONA_NAME
// A build with STANDIN_WITHOUT_PERSONA_NAME lacks this export, so a lookup of its name finds
// nothing. The pointer holds until the persona is changed.
STANDIN_EXPORT const char* SteamAPI_ISteamFriends_GetPersonaName(void*) {
    const std::lock_guard guard(lock);
    return state.persona.c_str();
}
#endif

// ---- friends, presence, lobbies ----------------------------------------------------

STANDIN_EXPORT bool SteamAPI_ISteamFriends_SetRichPresence(void*, const char* key,
                                                           const char* value) {
    const std::lock_guard guard(lock);
    note("SteamAPI_ISteamFriends_SetRichPresence");
    // Refused before anything is touched, so the old value and the published file stay.
    if (!key || state.refused_presence_keys.contains(key)) return false;
    if (value)
        state.presence[key] = value;
    else
        state.presence.erase(key);
    // Every change is published at once, so friends see it at their next query.
    write_presence_file();
    return true;
}
STANDIN_EXPORT void SteamAPI_ISteamFriends_ClearRichPresence(void*) {
    const std::lock_guard guard(lock);
    state.presence.clear();
    write_presence_file();
}
STANDIN_EXPORT std::int32_t SteamAPI_ISteamFriends_GetFriendCount(void*, std::int32_t) {
    const std::lock_guard guard(lock);
    return static_cast<std::int32_t>(state.friends.size());
}
STANDIN_EXPORT std::uint64_t SteamAPI_ISteamFriends_GetFriendByIndex(void*, std::int32_t index,
                                                                     std::int32_t) {
    const std::lock_guard guard(lock);
    if (index < 0 || index >= static_cast<std::int32_t>(state.friends.size())) return 0;
    return state.friends[static_cast<std::size_t>(index)].id;
}
// Null for an id that is not among the friends, unlike the presence getter, which answers with an
// empty string.
STANDIN_EXPORT const char* SteamAPI_ISteamFriends_GetFriendPersonaName(void*, std::uint64_t id) {
    const std::lock_guard guard(lock);
    for (const Friend& f : state.friends)
        if (f.id == id) return f.name.c_str();
    return nullptr;
}
STANDIN_EXPORT const char* SteamAPI_ISteamFriends_GetFriendRichPresence(void*, std::uint64_t id,
                                                                        const char* key) {
    const std::lock_guard guard(lock);
    for (Friend& f : state.friends)
        if (f.id == id) {
            // Read from the friend's file on every query, so his changes show without any
            // callback. It may replace the whole map, so a pointer returned earlier for this
            // friend must not be kept across a second query.
            refresh_friend_presence(f);
            return stored(f.presence, key);
        }
    return "";
}
STANDIN_EXPORT void SteamAPI_ISteamFriends_ActivateGameOverlayInviteDialogConnectString(
    void*, const char*) {
    const std::lock_guard guard(lock);
    note("SteamAPI_ISteamFriends_ActivateGameOverlayInviteDialogConnectString");
}
STANDIN_EXPORT void SteamAPI_ISteamFriends_ActivateGameOverlayInviteDialog(void*, std::uint64_t) {
    const std::lock_guard guard(lock);
    note("SteamAPI_ISteamFriends_ActivateGameOverlayInviteDialog");
}
STANDIN_EXPORT bool SteamAPI_ISteamUtils_IsOverlayEnabled(void*) {
    const std::lock_guard guard(lock);
    return state.overlay_enabled;
}

STANDIN_EXPORT sw::SteamAPICall SteamAPI_ISteamMatchmaking_CreateLobby(void*, std::int32_t,
                                                                       std::int32_t) {
    sw::SteamAPICall call = 0;
    {
        // The block ends before returned_call, which needs the lock to be free.
        const std::lock_guard guard(lock);
        note("SteamAPI_ISteamMatchmaking_CreateLobby");
        call = state.next_call++;
        sw::LobbyCreated created{};
        created.m_eResult = state.create_result;
        if (state.create_result == sw::result_ok) {
            // The record is packed: its id is copied, not bound.
            const std::uint64_t lobby = state.next_lobby++;
            created.m_ulSteamIDLobby = lobby;
            state.lobbies[lobby].owner = state.steam_id;
            state.joined_lobbies.insert(lobby);
        }
        // The id given here is the one the client must name when it fetches the answer.
        post_call_result(call, 513, bytes_of(created));
    }
    return returned_call(call);
}
STANDIN_EXPORT sw::SteamAPICall SteamAPI_ISteamMatchmaking_JoinLobby(void*, std::uint64_t lobby) {
    const std::lock_guard guard(lock);
    const sw::SteamAPICall call = state.next_call++;
    sw::LobbyEnter entered{};
    entered.m_ulSteamIDLobby = lobby;
    // An unknown lobby is still answered, but with 2 in place of 1, and the user does not join it.
    entered.m_EChatRoomEnterResponse = state.lobbies.contains(lobby) ? 1 : 2;
    if (entered.m_EChatRoomEnterResponse == 1) state.joined_lobbies.insert(lobby);
    post_call_result(call, 504, bytes_of(entered));
    return call;
}
STANDIN_EXPORT bool SteamAPI_ISteamMatchmaking_SetLobbyData(void*, std::uint64_t lobby,
                                                            const char* key, const char* value) {
    const std::lock_guard guard(lock);
    if (!key || !value) return false;
    state.lobbies[lobby].data[key] = value;
    return true;
}
STANDIN_EXPORT const char* SteamAPI_ISteamMatchmaking_GetLobbyData(void*, std::uint64_t lobby,
                                                                   const char* key) {
    const std::lock_guard guard(lock);
    const auto found = state.lobbies.find(lobby);
    return found == state.lobbies.end() ? "" : stored(found->second.data, key);
}
// Only the membership ends; the lobby stays in the list with its data and owner.
STANDIN_EXPORT void SteamAPI_ISteamMatchmaking_LeaveLobby(void*, std::uint64_t lobby) {
    const std::lock_guard guard(lock);
    note("SteamAPI_ISteamMatchmaking_LeaveLobby");
    state.joined_lobbies.erase(lobby);
}
// The answer carries only the number of lobbies; the client then reads each by index. All known
// lobbies are counted, because the filter functions below have no effect.
STANDIN_EXPORT sw::SteamAPICall SteamAPI_ISteamMatchmaking_RequestLobbyList(void*) {
    const std::lock_guard guard(lock);
    const sw::SteamAPICall call = state.next_call++;
    sw::LobbyMatchList list{static_cast<std::uint32_t>(state.lobbies.size())};
    post_call_result(call, 510, bytes_of(list));
    return call;
}
STANDIN_EXPORT std::uint64_t SteamAPI_ISteamMatchmaking_GetLobbyByIndex(void*, std::int32_t index) {
    const std::lock_guard guard(lock);
    if (index < 0 || index >= static_cast<std::int32_t>(state.lobbies.size())) return 0;
    // Lobbies come in ascending order of id, so adding one with a lower id shifts the indices
    // after it.
    return std::next(state.lobbies.begin(), index)->first;
}
STANDIN_EXPORT void SteamAPI_ISteamMatchmaking_AddRequestLobbyListResultCountFilter(void*,
                                                                                    std::int32_t) {}
STANDIN_EXPORT void SteamAPI_ISteamMatchmaking_AddRequestLobbyListDistanceFilter(void*,
                                                                                 std::int32_t) {}
STANDIN_EXPORT std::int32_t SteamAPI_ISteamMatchmaking_GetNumLobbyMembers(void*,
                                                                          std::uint64_t lobby) {
    const std::lock_guard guard(lock);
    const auto found = state.lobbies.find(lobby);
    return found == state.lobbies.end() ? 0 : found->second.members;
}
STANDIN_EXPORT std::uint64_t SteamAPI_ISteamMatchmaking_GetLobbyOwner(void*, std::uint64_t lobby) {
    const std::lock_guard guard(lock);
    const auto found = state.lobbies.find(lobby);
    return found == state.lobbies.end() ? 0 : found->second.owner;
}

// ---- achievements, statistics, apps ---------------------------------------------------

STANDIN_EXPORT bool SteamAPI_ISteamUserStats_SetAchievement(void*, const char* name) {
    const std::lock_guard guard(lock);
    note("SteamAPI_ISteamUserStats_SetAchievement");
    // Uses find rather than the index operator, which would quietly create an unknown name instead
    // of refusing it.
    const auto found = state.achievements.find(name);
    if (found == state.achievements.end()) return false;
    found->second = true;
    return true;
}
// For an unknown name it returns false and leaves `achieved` as it was.
STANDIN_EXPORT bool SteamAPI_ISteamUserStats_GetAchievement(void*, const char* name,
                                                            bool* achieved) {
    const std::lock_guard guard(lock);
    const auto found = state.achievements.find(name);
    if (found == state.achievements.end()) return false;
    *achieved = found->second;
    return true;
}
STANDIN_EXPORT bool SteamAPI_ISteamUserStats_SetStatInt32(void*, const char* name,
                                                          std::int32_t value) {
    const std::lock_guard guard(lock);
    // Only statistics declared through standin_set_stat can be written.
    if (!state.stats.contains(name)) return false;
    state.stats[name] = value;
    return true;
}
STANDIN_EXPORT bool SteamAPI_ISteamUserStats_GetStatInt32(void*, const char* name,
                                                          std::int32_t* value) {
    const std::lock_guard guard(lock);
    const auto found = state.stats.find(name);
    if (found == state.stats.end()) return false;
    *value = found->second;
    return true;
}
STANDIN_EXPORT bool SteamAPI_ISteamUserStats_IndicateAchievementProgress(void*, const char*,
                                                                         std::uint32_t,
                                                                         std::uint32_t) {
    const std::lock_guard guard(lock);
    note("SteamAPI_ISteamUserStats_IndicateAchievementProgress");
    return true;
}
// There is nothing to write out: the values live in memory until the next reset.
STANDIN_EXPORT bool SteamAPI_ISteamUserStats_StoreStats(void*) {
    const std::lock_guard guard(lock);
    note("SteamAPI_ISteamUserStats_StoreStats");
    return true;
}
STANDIN_EXPORT std::int32_t SteamAPI_ISteamApps_GetLaunchCommandLine(void*, char* buffer,
                                                                     std::int32_t size) {
    const std::lock_guard guard(lock);
    const std::size_t n = std::min<std::size_t>(state.launch_line.size(),
                                                static_cast<std::size_t>(std::max(size, 0)));
    std::memcpy(buffer, state.launch_line.data(), n);
    // The text is terminated only if there is room. "+join 42" in a buffer of 8 fills it without a
    // zero, so the client must go by the returned count, here 8.
    if (n < static_cast<std::size_t>(size)) buffer[n] = 0;
    return state.launch_count >= 0 ? state.launch_count : static_cast<std::int32_t>(n);
}

// ---- relay network and sockets ------------------------------------------------------------

STANDIN_EXPORT void SteamAPI_ISteamNetworkingUtils_InitRelayNetworkAccess(void*) {}
STANDIN_EXPORT std::int32_t SteamAPI_ISteamNetworkingUtils_GetRelayNetworkStatus(
    void*, sw::SteamRelayNetworkStatus* status) {
    const std::lock_guard guard(lock);
    // The same value goes into the status record and the return, so a client may check either.
    const std::int32_t availability = state.relays_held ? 2 : sw::availability_current;
    if (status) {
        status->m_eAvail = availability;
        std::snprintf(status->m_debugMsg, sizeof(status->m_debugMsg), "%s",
                      state.relays_held ? "stand-in relays held back" : "stand-in relays ready");
    }
    return availability;
}
// Virtual ports are not checked for repeats; of two sockets with the same one, the lookups take
// the lower handle, as the map is ordered by it.
STANDIN_EXPORT sw::HSteamListenSocket SteamAPI_ISteamNetworkingSockets_CreateListenSocketP2P(
    void*, std::int32_t virtual_port, std::int32_t count,
    const sw::SteamNetworkingConfigValue* options) {
    const std::lock_guard guard(lock);
    const sw::HSteamListenSocket handle = state.next_handle++;
    state.listen_sockets[handle] = {false, virtual_port, callback_option(count, options)};
    return handle;
}
// No real socket is bound: the port is only matched against ConnectByIPAddress within this
// process.
STANDIN_EXPORT sw::HSteamListenSocket SteamAPI_ISteamNetworkingSockets_CreateListenSocketIP(
    void*, const sw::SteamNetworkingIPAddr* address, std::int32_t count,
    const sw::SteamNetworkingConfigValue* options) {
    const std::lock_guard guard(lock);
    for (const auto& [handle, socket] : state.listen_sockets)
        if (socket.ip && socket.port == address->port) return 0;  // port in use
    const sw::HSteamListenSocket handle = state.next_handle++;
    state.listen_sockets[handle] = {true, address->port, callback_option(count, options)};
    return handle;
}
// Takes one of three ways: the user's own id with a matching listen socket connects within the
// process, another id goes to that friend's process, and the own id without a listener gives a
// handle that has already failed.
STANDIN_EXPORT sw::HSteamNetConnection SteamAPI_ISteamNetworkingSockets_ConnectP2P(
    void*, const sw::SteamNetworkingIdentity* identity, std::int32_t virtual_port,
    std::int32_t count, const sw::SteamNetworkingConfigValue* options) {
    const std::lock_guard guard(lock);
    // Another kind of identity gives 0: no handle, no event, nothing to close.
    if (!identity || identity->type != sw::identity_type_steam_id) return 0;
    for (const auto& [handle, socket] : state.listen_sockets)
        if (!socket.ip && socket.port == virtual_port && identity->steam_id == state.steam_id)
            return connect_to(&socket, handle, callback_option(count, options));
    if (identity->steam_id != state.steam_id)
        return connect_to_peer(identity->steam_id, virtual_port, callback_option(count, options));
    return connect_to(nullptr, 0, callback_option(count, options));
}
// Only the port is compared; the address itself plays no part.
STANDIN_EXPORT sw::HSteamNetConnection SteamAPI_ISteamNetworkingSockets_ConnectByIPAddress(
    void*, const sw::SteamNetworkingIPAddr* address, std::int32_t count,
    const sw::SteamNetworkingConfigValue* options) {
    const std::lock_guard guard(lock);
    for (const auto& [handle, socket] : state.listen_sockets)
        if (socket.ip && socket.port == address->port)
            return connect_to(&socket, handle, callback_option(count, options));
    return connect_to(nullptr, 0, callback_option(count, options));
}
STANDIN_EXPORT sw::EResult SteamAPI_ISteamNetworkingSockets_AcceptConnection(
    void*, sw::HSteamNetConnection handle) {
    const std::lock_guard guard(lock);
    const auto found = state.connections.find(handle);
    // Only a server's end that still waits can be accepted. A client's end, a second accept and a
    // joiner who has already left are all refused.
    if (found == state.connections.end() || found->second.listen_socket == 0 ||
        found->second.state != sw::state_connecting)
        return 3;
    const sw::HSteamNetConnection peer = found->second.peer;
    // The joiner's process gets its own handle first, to find the connection by, and ours second,
    // to answer to. It reports its own state changes when the 'A' arrives.
    if (found->second.remote) {
        set_state(handle, sw::state_connected);
        send_peer(found->second.remote_port, 'A', {}, peer, handle);
        return sw::result_ok;
    }
    // The events come out in this order: the client finding its route, the server connected, then
    // the client connected.
    set_state(peer, sw::state_finding_route);
    set_state(handle, sw::state_connected);
    set_state(peer, sw::state_connected);
    return sw::result_ok;
}
STANDIN_EXPORT bool SteamAPI_ISteamNetworkingSockets_CloseConnection(void*,
                                                                     sw::HSteamNetConnection handle,
                                                                     std::int32_t reason,
                                                                     const char* debug, bool) {
    const std::lock_guard guard(lock);
    // Kept even when the handle is unknown, so a test sees the text of the very last call.
    state.last_close_debug = debug ? debug : "";
    const auto found = state.connections.find(handle);
    if (found == state.connections.end()) return false;
    // Copied out because the entry is erased before the peer is dealt with.
    const sw::HSteamNetConnection peer = found->second.peer;
    // The peer is 0 before the other process has answered and after it has closed; there is then
    // no handle to send the end to.
    if (found->second.remote && peer != 0)
        send_peer(found->second.remote_port, 'E', debug ? debug : "", peer, reason);
    const bool remote = found->second.remote;
    state.connections.erase(found);
    if (remote) return true;
    const auto other = state.connections.find(peer);
    // Only a peer still under way or connected is told; one that has already ended keeps its own
    // reason. The test relies on the order of the state values from connecting to connected.
    if (other != state.connections.end() && other->second.state >= sw::state_connecting &&
        other->second.state <= sw::state_connected) {
        other->second.end_reason = reason;
        other->second.end_debug = debug ? debug : "";
        // The peer's entry stays, with its reason and unread messages, until its owner closes it.
        // The closing side gets no event of its own.
        other->second.peer = 0;
        set_state(peer, sw::state_closed_by_peer);
    }
    return true;
}
// Connections that came in through the socket live on and must be closed one by one.
STANDIN_EXPORT bool SteamAPI_ISteamNetworkingSockets_CloseListenSocket(
    void*, sw::HSteamListenSocket handle) {
    const std::lock_guard guard(lock);
    return state.listen_sockets.erase(handle) == 1;
}
STANDIN_EXPORT sw::HSteamNetPollGroup SteamAPI_ISteamNetworkingSockets_CreatePollGroup(void*) {
    const std::lock_guard guard(lock);
    const sw::HSteamNetPollGroup group = state.next_handle++;
    state.poll_groups.insert(group);
    return group;
}
STANDIN_EXPORT bool SteamAPI_ISteamNetworkingSockets_DestroyPollGroup(
    void*, sw::HSteamNetPollGroup group) {
    const std::lock_guard guard(lock);
    return state.poll_groups.erase(group) == 1;
}
// Group 0 takes the connection out of its group, since receiving ignores 0.
STANDIN_EXPORT bool SteamAPI_ISteamNetworkingSockets_SetConnectionPollGroup(
    void*, sw::HSteamNetConnection handle, sw::HSteamNetPollGroup group) {
    const std::lock_guard guard(lock);
    const auto found = state.connections.find(handle);
    if (found == state.connections.end()) return false;
    found->second.poll_group = group;
    return true;
}
// Empties the connections in order of their handles until the array is full. With max 3 and two
// connections holding 2 messages each, it returns both of the first and one of the second; the
// last waits for the next call.
STANDIN_EXPORT std::int32_t SteamAPI_ISteamNetworkingSockets_ReceiveMessagesOnPollGroup(
    void*, sw::HSteamNetPollGroup group, sw::SteamNetworkingMessage** out, std::int32_t max) {
    const std::lock_guard guard(lock);
    std::int32_t taken = 0;
    for (auto& [handle, c] : state.connections)
        if (group != 0 && c.poll_group == group) taken = take_messages(c, handle, out, max, taken);
    return taken;
}
// -1 for an unknown handle, 0 when no message waits.
STANDIN_EXPORT std::int32_t SteamAPI_ISteamNetworkingSockets_ReceiveMessagesOnConnection(
    void*, sw::HSteamNetConnection handle, sw::SteamNetworkingMessage** out, std::int32_t max) {
    const std::lock_guard guard(lock);
    const auto found = state.connections.find(handle);
    if (found == state.connections.end()) return -1;
    return take_messages(found->second, handle, out, max, 0);
}
// Within the process the message is copied straight into the peer's queue and can be received at
// once. To another process it goes as a datagram, and arrives when that process next runs
// RunFrame.
STANDIN_EXPORT sw::EResult SteamAPI_ISteamNetworkingSockets_SendMessageToConnection(
    void*, sw::HSteamNetConnection handle, const void* data, std::uint32_t size, std::int32_t,
    std::int64_t*) {
    const std::lock_guard guard(lock);
    const auto found = state.connections.find(handle);
    if (found == state.connections.end() || found->second.state != sw::state_connected) return 3;
    if (found->second.remote) {
        const auto* bytes = static_cast<const char*>(data);
        // The 5 are the type byte and the peer's handle, so the largest message to another process
        // is 65,502 bytes.
        if (found->second.peer == 0 || size + 5 > peer_datagram_limit) return 3;
        send_peer(found->second.remote_port, 'D', std::string(bytes, size), found->second.peer);
        return sw::result_ok;
    }
    const auto peer = state.connections.find(found->second.peer);
    if (peer == state.connections.end()) return 3;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    peer->second.inbound.emplace_back(bytes, bytes + size);
    return sw::result_ok;
}
// The ping is a fixed 7. A null status still tells whether the handle is known.
STANDIN_EXPORT sw::EResult SteamAPI_ISteamNetworkingSockets_GetConnectionRealTimeStatus(
    void*, sw::HSteamNetConnection handle, sw::SteamNetConnectionRealTimeStatus* status,
    std::int32_t, void*) {
    const std::lock_guard guard(lock);
    const auto found = state.connections.find(handle);
    if (found == state.connections.end()) return 3;
    if (status) {
        *status = {};
        status->m_eState = found->second.state;
        status->m_nPing = 7;
    }
    return sw::result_ok;
}
STANDIN_EXPORT void SteamAPI_SteamNetworkingMessage_t_Release(sw::SteamNetworkingMessage* message) {
    // Goes through the message's own function, so it is freed the way it was made.
    if (message && message->m_pfnRelease) message->m_pfnRelease(message);
}
// Also answers for a connection that has ended, with its reason and text, until it is closed.
STANDIN_EXPORT bool SteamAPI_ISteamNetworkingSockets_GetConnectionInfo(
    void*, sw::HSteamNetConnection handle, sw::SteamNetConnectionInfo* info) {
    const std::lock_guard guard(lock);
    const auto found = state.connections.find(handle);
    if (found == state.connections.end() || !info) return false;
    *info = {};
    info->m_eState = found->second.state;
    info->m_hListenSocket = found->second.listen_socket;
    info->m_eEndReason = found->second.end_reason;
    std::snprintf(info->m_szEndDebug, sizeof(info->m_szEndDebug), "%s",
                  found->second.end_debug.c_str());
    return true;
}

// Connects a joiner by Steam id as a different user would, for tests that
// stand in for a remote player: the connection is owned by the test.
STANDIN_EXPORT sw::HSteamNetConnection standin_connect_joiner(std::int32_t virtual_port) {
    // The joiner has no callback, so a test follows it with standin_connection_state. 0 means that
    // no listen socket has this virtual port.
    const std::lock_guard guard(lock);
    for (const auto& [handle, socket] : state.listen_sockets)
        if (!socket.ip && socket.port == virtual_port) return connect_to(&socket, handle, nullptr);
    return 0;
}
// A joiner whose connection ends before the host has taken it: the host
// hears of the connection and of its end (`end_state`: closed by the peer, or
// a problem found on the host's side) in one go, and never accepts it. The
// host's handle, for standin_connection_state.
STANDIN_EXPORT sw::HSteamNetConnection standin_connect_and_end_joiner(std::int32_t virtual_port,
                                                                      std::int32_t end_state) {
    const std::lock_guard guard(lock);
    for (const auto& [handle, socket] : state.listen_sockets) {
        if (socket.ip || socket.port != virtual_port) continue;
        // Queues the server's first event, from none to connecting; set_state below adds the
        // second, from connecting to `end_state`. The next RunFrame delivers both, and by then
        // AcceptConnection refuses the handle.
        const sw::HSteamNetConnection client = connect_to(&socket, handle, nullptr);
        const sw::HSteamNetConnection server = state.connections[client].peer;
        // The joiner's end is removed directly, not through CloseConnection, which would choose
        // the server's end state itself.
        state.connections.erase(client);
        state.connections[server].peer = 0;
        state.connections[server].end_debug = "joiner gave up";
        set_state(server, end_state);
        return server;
    }
    return 0;
}
// -1 once the connection is closed or if it never existed.
STANDIN_EXPORT std::int32_t standin_connection_state(sw::HSteamNetConnection handle) {
    const std::lock_guard guard(lock);
    const auto found = state.connections.find(handle);
    return found == state.connections.end() ? -1 : found->second.state;
}
STANDIN_EXPORT void standin_connection_end_debug(sw::HSteamNetConnection handle, char* buffer,
                                                 std::int32_t size) {
    const std::lock_guard guard(lock);
    const auto found = state.connections.find(handle);
    std::snprintf(buffer, static_cast<std::size_t>(size), "%s",
                  found == state.connections.end() ? "" : found->second.end_debug.c_str());
}
// A test-owned joiner sends and receives as a remote player would.
STANDIN_EXPORT bool standin_send(sw::HSteamNetConnection handle, const void* data,
                                 std::int32_t size) {
    // Goes through the client's own send function, so the same checks apply: it fails until the
    // host has accepted the joiner.
    return SteamAPI_ISteamNetworkingSockets_SendMessageToConnection(
               nullptr, handle, data, static_cast<std::uint32_t>(size), 0, nullptr) ==
           sw::result_ok;
}
// Returns the message's full length, even when the buffer took less: 10 bytes into a buffer of 4
// copies 4, returns 10 and drops the rest. -1 means that nothing waits, while 0 is an empty
// message.
STANDIN_EXPORT std::int32_t standin_receive(sw::HSteamNetConnection handle, void* buffer,
                                            std::int32_t size) {
    const std::lock_guard guard(lock);
    const auto found = state.connections.find(handle);
    if (found == state.connections.end() || found->second.inbound.empty()) return -1;
    std::vector<std::uint8_t> bytes = std::move(found->second.inbound.front());
    found->second.inbound.pop_front();
    const std::size_t n = std::min<std::size_t>(bytes.size(), static_cast<std::size_t>(size));
    std::memcpy(buffer, bytes.data(), n);
    return static_cast<std::int32_t>(bytes.size());
}

// ---- shared with the stand-in's other sources ------------------------------------------

namespace standin {

// Takes a handle from the same counter as the calls above, so they cannot clash. Being apart from
// post_call, it lets a function return its handle first and answer later.
sw::SteamAPICall reserve_call() {
    const std::lock_guard guard(lock);
    return state.next_call++;
}
// Takes the lock itself and obeys standin_hold_call_results like the answers posted above.
void post_call(sw::SteamAPICall call, std::int32_t callback_id, std::vector<std::uint8_t> bytes) {
    const std::lock_guard guard(lock);
    post_call_result(call, callback_id, std::move(bytes));
}
// True from the posting of an answer until it is fetched; an answer still held back does not
// count.
bool call_result_waiting(sw::SteamAPICall call) {
    const std::lock_guard guard(lock);
    return state.call_results.contains(call);
}

}  // namespace standin
