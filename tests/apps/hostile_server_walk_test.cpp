// The real client against a hostile server: the stand-in server's busy match
// with bots, seen through a relay on loopback that speaks ENet to both sides
// and, once the player is in the match, damages what the server sends. Its
// packets are flipped, cut short, lengthened, dropped, sent twice and out of
// order, and packets of every id with random bodies (or a real packet of the
// same id, damaged) are slipped in between, each re-framed as a server
// datagram so that the client's packet decoders, not only its framing, meet
// them; near the end the framing itself is damaged too. For
// QUARRION_HOSTILE_SECONDS (180 by default) of play the client must not
// crash or break a sanitizer's rule, no frame may take 100 ms or more of the
// frame thread's own time, its memory must stay bounded, and it must end in
// the match or on the loading screen's failure text; a run that stays in the
// match to its end has met every kind of damage and every packet id, the
// framing's damage before InitialInfo's, which may end the connection.
// QUARRION_HOSTILE_SEED replays one run's damage.
#include <enet/enet.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <numeric>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "apps/stand_in_server/stand_in_server.h"
#include "apps/stand_in_server/wire.h"
#include "frontend/match/live_match_state.h"
#include "frontend/match/loading_presentation.h"
#include "frontend/match/loading_screen.h"
#include "network/protocol168/framing.h"
#include "tests/apps/client_walk.h"

namespace quarrion {
namespace {

using namespace std::chrono_literals;
using namespace walk;
using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

std::uint64_t number_from_env(const char* name, std::uint64_t fallback) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return fallback;
    char* end = nullptr;
    const unsigned long long parsed = std::strtoull(value, &end, 10);
    return end != nullptr && *end == '\0' ? parsed : fallback;
}

// InitialInfo, which takes the client back through the handshake.
constexpr std::uint8_t initial_info_id = 114;

// What the relay did to the server's stream, for the report.
struct DamageCounts {
    std::uint64_t forwarded = 0;
    std::uint64_t dropped = 0;
    std::uint64_t duplicated = 0;
    std::uint64_t reordered = 0;
    std::uint64_t flipped = 0;
    std::uint64_t truncated = 0;
    std::uint64_t lengthened = 0;
    std::uint64_t framing = 0;
    std::uint64_t injected = 0;
    std::array<std::uint32_t, 256> injected_ids{};

    // How often the id injected least often was, InitialInfo aside (it
    // comes only with the framing damage).
    std::uint32_t fewest_injected() const {
        std::uint32_t fewest = injected_ids[0];
        for (std::size_t id = 0; id < injected_ids.size(); ++id)
            if (id != initial_info_id) fewest = std::min(fewest, injected_ids[id]);
        return fewest;
    }

    std::string summary() const {
        const std::uint32_t fewest = fewest_injected();
        return "forwarded " + std::to_string(forwarded) + ", dropped " + std::to_string(dropped) +
               ", duplicated " + std::to_string(duplicated) + ", reordered " +
               std::to_string(reordered) + ", flipped " + std::to_string(flipped) + ", truncated " +
               std::to_string(truncated) + ", lengthened " + std::to_string(lengthened) +
               ", framing damaged " + std::to_string(framing) + ", injected " +
               std::to_string(injected) + " (each id at least " + std::to_string(fewest) +
               " times, InitialInfo " + std::to_string(injected_ids[initial_info_id]) + ")";
    }
};

// A relay between one client and the server, one ENet host facing each. The
// client's packets pass unchanged; the server's pass unchanged until arm(),
// then are damaged as the file's comment says.
class HostileRelay {
public:
    HostileRelay(std::uint16_t server_port, std::uint64_t seed) : random(seed) {
        ENetAddress front_address{};
        enet_address_set_host_ip(&front_address, "127.0.0.1");
        front_address.port = 0;
        front = enet_host_create(&front_address, 2, 1, 0, 0);
        back = enet_host_create(nullptr, 1, 1, 0, 0);
        if (!front || !back || enet_host_compress_with_range_coder(front) != 0 ||
            enet_host_compress_with_range_coder(back) != 0)
            return;
        enet_address_set_host_ip(&server, "127.0.0.1");
        server.port = server_port;
        worker = std::thread([this] { loop(); });
    }
    ~HostileRelay() {
        stopping = true;
        if (worker.joinable()) worker.join();
        if (front) enet_host_destroy(front);
        if (back) enet_host_destroy(back);
    }
    HostileRelay(const HostileRelay&) = delete;
    HostileRelay& operator=(const HostileRelay&) = delete;

    bool ready() const { return worker.joinable(); }
    std::uint16_t port() const { return front->address.port; }
    // Starts the damage; with `framing`, datagrams' framing is damaged too.
    void arm(bool framing) {
        const std::lock_guard lock(mutex);
        armed = true;
        framing_damage = framing;
    }
    DamageCounts counts() const {
        const std::lock_guard lock(mutex);
        return damage;
    }

private:
    struct Held {
        Bytes bytes;
        std::uint32_t flags = 0;
    };

    void loop() {
        auto next_injection = Clock::now();
        while (!stopping) {
            ENetEvent event;
            for (int got = enet_host_service(front, &event, 1); got > 0;
                 got = enet_host_service(front, &event, 0))
                from_client(event);
            for (int got = enet_host_service(back, &event, 0); got > 0;
                 got = enet_host_service(back, &event, 0))
                from_server(event);
            const auto now = Clock::now();
            bool inject = false;
            {
                const std::lock_guard lock(mutex);
                inject = armed && now >= next_injection;
            }
            if (inject) {
                // About 150 a second: every id many times in a run.
                next_injection = now + std::chrono::microseconds(6667);
                inject_one();
            }
            if (held && now - held_since > 40ms) release_held();
            enet_host_flush(front);
            enet_host_flush(back);
        }
        if (client) enet_peer_disconnect_now(client, 0);
        if (upstream) enet_peer_disconnect_now(upstream, 0);
    }

    void from_client(ENetEvent& event) {
        switch (event.type) {
            case ENET_EVENT_TYPE_CONNECT:
                // A client that connects again (a map change) takes the
                // relay over with a new connection to the server.
                if (client) enet_peer_reset(client);
                if (upstream) enet_peer_reset(upstream);
                upstream = nullptr;
                upstream_connected = false;
                waiting.clear();
                held.reset();
                client = event.peer;
                upstream = enet_host_connect(back, &server, event.peer->channelCount, event.data);
                return;
            case ENET_EVENT_TYPE_RECEIVE:
                if (event.peer == client && upstream) {
                    if (upstream_connected) {
                        send(upstream, event.packet->data, event.packet->dataLength,
                             event.packet->flags);
                    } else {
                        waiting.push_back({Bytes(event.packet->data,
                                                 event.packet->data + event.packet->dataLength),
                                           event.packet->flags});
                    }
                }
                enet_packet_destroy(event.packet);
                return;
            case ENET_EVENT_TYPE_DISCONNECT:
                if (event.peer == client) {
                    client = nullptr;
                    if (upstream) enet_peer_disconnect(upstream, 0);
                }
                return;
            default:
                return;
        }
    }

    void from_server(ENetEvent& event) {
        switch (event.type) {
            case ENET_EVENT_TYPE_CONNECT:
                if (event.peer != upstream) return;
                upstream_connected = true;
                for (const Held& packet : waiting)
                    send(upstream, packet.bytes.data(), packet.bytes.size(), packet.flags);
                waiting.clear();
                return;
            case ENET_EVENT_TYPE_RECEIVE: {
                if (event.peer != upstream) {
                    enet_packet_destroy(event.packet);
                    return;
                }
                Bytes bytes(event.packet->data, event.packet->data + event.packet->dataLength);
                const std::uint32_t flags = event.packet->flags;
                enet_packet_destroy(event.packet);
                if (client) pass_on(std::move(bytes), flags);
                return;
            }
            case ENET_EVENT_TYPE_DISCONNECT:
                if (event.peer != upstream) return;
                upstream = nullptr;
                upstream_connected = false;
                if (client) enet_peer_disconnect_later(client, 0);
                return;
            default:
                return;
        }
    }

    static void send(ENetPeer* peer, const std::uint8_t* data, std::size_t size,
                     std::uint32_t flags) {
        ENetPacket* packet = enet_packet_create(
            data, size, flags & (ENET_PACKET_FLAG_RELIABLE | ENET_PACKET_FLAG_UNSEQUENCED));
        if (packet && enet_peer_send(peer, 0, packet) != 0) enet_packet_destroy(packet);
    }
    void to_client(const Bytes& bytes, std::uint32_t flags) {
        if (client && !bytes.empty()) send(client, bytes.data(), bytes.size(), flags);
    }

    std::uint32_t below(std::uint32_t bound) {
        return std::uniform_int_distribution<std::uint32_t>(0, bound - 1)(random);
    }
    std::uint8_t any_byte() { return static_cast<std::uint8_t>(below(256)); }

    // A packet's bytes damaged one way: some flipped, cut short or
    // lengthened with noise.
    Bytes damaged(Bytes packet) {
        const std::uint32_t way = below(3);
        if (way == 0 || packet.size() < 2) {
            const std::uint32_t flips = 1 + below(4);
            for (std::uint32_t i = 0; i < flips; ++i) {
                // The id is kept mostly, so the damage reaches its decoder.
                const std::size_t at =
                    packet.size() > 1 && below(8) != 0 ? 1 + below(packet.size() - 1) : 0;
                packet[at] ^= static_cast<std::uint8_t>(1u << below(8));
                if (below(4) == 0) packet[at] = any_byte();
            }
            ++damage.flipped;
        } else if (way == 1) {
            packet.resize(1 + below(static_cast<std::uint32_t>(packet.size() - 1)));
            ++damage.truncated;
        } else {
            const std::uint32_t more = 1 + below(below(8) == 0 ? 4096 : 32);
            for (std::uint32_t i = 0; i < more; ++i)
                packet.push_back(any_byte());
            ++damage.lengthened;
        }
        return packet;
    }

    void pass_on(Bytes datagram, std::uint32_t flags) {
        std::string error;
        const std::optional<Bytes> packet =
            network::decode_protocol168_server_datagram(datagram, error);
        const std::lock_guard lock(mutex);
        if (packet && !packet->empty()) latest[(*packet)[0]] = *packet;
        if (!armed || !packet) {
            ++damage.forwarded;
            forward(datagram, flags);
            return;
        }
        const char prefix = static_cast<char>(datagram[0]);
        const std::uint32_t roll = below(1000);
        if (roll < 20) {
            ++damage.dropped;
        } else if (roll < 40) {
            ++damage.duplicated;
            forward(datagram, flags);
            forward(datagram, flags);
        } else if (roll < 60 && !held) {
            ++damage.reordered;
            held = Held{std::move(datagram), flags};
            held_since = Clock::now();
        } else if (roll < 160) {
            forward(stand_in::wire::server_datagram(damaged(*packet), prefix), flags);
        } else if (framing_damage && roll < 166) {
            ++damage.framing;
            datagram[below(static_cast<std::uint32_t>(datagram.size()))] ^=
                static_cast<std::uint8_t>(1u << below(8));
            forward(datagram, flags);
        } else {
            ++damage.forwarded;
            forward(datagram, flags);
        }
    }

    // Sends, and lets a held packet follow the one that overtook it.
    void forward(const Bytes& datagram, std::uint32_t flags) {
        to_client(datagram, flags);
        if (held) release_held();
    }
    void release_held() {
        Held packet = std::move(*held);
        held.reset();
        to_client(packet.bytes, packet.flags);
    }

    // One packet that the server never sent: the next id of a shuffled round
    // of all 256, its body random or a damaged copy of the last real packet
    // of that id.
    void inject_one() {
        const std::lock_guard lock(mutex);
        if (!client) return;
        if (round.empty()) {
            round.resize(256);
            std::iota(round.begin(), round.end(), 0);
            std::shuffle(round.begin(), round.end(), random);
        }
        const auto id = static_cast<std::uint8_t>(round.back());
        round.pop_back();
        // A map change sends the client back through the handshake, where a
        // damaged one ends the connection: it comes at the end of the run,
        // once the framing damage has begun to reach the client.
        if (id == initial_info_id && (!framing_damage || damage.framing == 0)) return;
        Bytes packet;
        const auto real = latest.find(id);
        if (real != latest.end() && below(2) == 0) {
            packet = damaged(real->second);
            packet[0] = id;
        } else {
            packet.push_back(id);
            const std::uint32_t size = below(10) == 0 ? below(4096) : below(48);
            for (std::uint32_t i = 0; i < size; ++i)
                packet.push_back(any_byte());
        }
        ++damage.injected;
        ++damage.injected_ids[id];
        to_client(stand_in::wire::server_datagram(packet, '0'),
                  below(4) == 0 ? 0u : static_cast<std::uint32_t>(ENET_PACKET_FLAG_RELIABLE));
    }

    ENetHost* front = nullptr;
    ENetHost* back = nullptr;
    ENetAddress server{};
    ENetPeer* client = nullptr;
    ENetPeer* upstream = nullptr;
    bool upstream_connected = false;
    std::vector<Held> waiting;
    std::optional<Held> held;
    Clock::time_point held_since;
    std::vector<std::uint32_t> round;
    std::map<std::uint8_t, Bytes> latest;

    mutable std::mutex mutex;  // guards the fields below, which arm() and counts() reach
    std::mt19937_64 random;
    bool armed = false;
    bool framing_damage = false;
    DamageCounts damage;

    std::atomic<bool> stopping{false};
    std::thread worker;
};

// The stand-in server in this process on its own thread: a busy match with
// bots on both teams that build, blow craters, drop slabs and chat.
class BusyServer {
public:
    explicit BusyServer(const fs::path& maps) {
        stand_in::StandInConfig config;
        config.port = 0;
        config.bind_address = "127.0.0.1";
        config.map = "AncientEgypt";
        config.maps_path = maps;
        config.bots = 8;
        config.max_players = 12;
        config.busy = {0.5, 6.0, 2.0};
        server = std::make_unique<stand_in::StandInServer>(std::move(config));
        started = server->start(error);
        if (started) loop = std::thread([this] { status = server->run(); });
    }
    ~BusyServer() {
        if (!started) return;
        server->request_stop();
        loop.join();
    }
    BusyServer(const BusyServer&) = delete;
    BusyServer& operator=(const BusyServer&) = delete;

    std::unique_ptr<stand_in::StandInServer> server;
    bool started = false;
    std::string error;
    int status = -1;
    std::thread loop;
};

// The client's resident memory in MiB, from /proc; none once it is gone.
std::optional<std::uint64_t> resident_mib(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.starts_with("VmRSS:")) return std::stoull(line.substr(6)) / 1024;
    return std::nullopt;
}

// The frames of `err` from `from` on, each a "[frame-trace] frontend_tick"
// line (the tick and its drawing) less the device's end of the frame in it
// ("frame_end"): on the software rasterizer of the tests, that share is the
// rasterizing, done partly on the frame thread, that a graphics card does
// beside the client.
struct Frames {
    double longest_cpu_ms = 0.0;  // the frame thread's own processor time
    int stalls = 0;               // frames whose own time reached the limit
    int count = 0;
    double longest_wall_ms = 0.0;
};

Frames frames_of(const std::string& err, std::size_t from, double limit_ms) {
    constexpr std::string_view tick = "[frame-trace] frontend_tick ";
    constexpr std::string_view device = "[frame-trace] frame_end ";
    // "<wall> ms (cpu <own> ms)"
    const auto times = [](std::string_view rest) {
        const double wall = std::strtod(rest.data(), nullptr);
        const std::size_t own = rest.find("(cpu ");
        const double cpu =
            own == std::string_view::npos ? wall : std::strtod(rest.data() + own + 5, nullptr);
        return std::pair{wall, cpu};
    };
    Frames frames;
    std::pair<double, double> device_ms{};
    // From the whole log: the frame that ends just after `from` began before.
    std::size_t begin = 0;
    for (std::size_t end = err.find('\n'); end != std::string::npos;
         begin = end + 1, end = err.find('\n', begin)) {
        const std::string_view line(err.data() + begin, end - begin);
        if (const std::size_t at = line.find(device); at != std::string::npos) {
            device_ms = times(line.substr(at + device.size()));
        } else if (const std::size_t at = line.find(tick); at != std::string::npos) {
            const auto [wall, cpu] = times(line.substr(at + tick.size()));
            const double own_wall = wall - device_ms.first;
            const double own_cpu = cpu - device_ms.second;
            device_ms = {};
            if (begin < from) continue;
            frames.longest_wall_ms = std::max(frames.longest_wall_ms, own_wall);
            frames.longest_cpu_ms = std::max(frames.longest_cpu_ms, own_cpu);
            frames.stalls += own_cpu >= limit_ms;
            ++frames.count;
        }
    }
    return frames;
}

// The loading screen as it stands after a lost or broken connection: its
// status line says the connection failed.
ui::DrawList failed_loading_screen() {
    frontend::MatchLoadingModel model;
    model.begin("AncientEgypt", "tdm", false, "default");
    model.fail("SERVER_CONNECTION_FAILED");
    frontend::LoadingPresentationContext context;
    context.extent = {window_width, window_height};
    context.translate = [](std::string_view key) { return std::string(key); };
    return frontend::build_match_loading_screen(model.snapshot(), context);
}

// The client's last network line ("[network] <text>").
std::string last_network_line(const std::string& err) {
    constexpr std::string_view tag = "[network] ";
    const std::size_t at = err.rfind(tag);
    if (at == std::string::npos) return {};
    const std::size_t from = at + tag.size();
    const std::size_t end = err.find('\n', from);
    return err.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

bool in_match(const std::string& screen) {
    return screen == "game_hud" || screen == "class_selection" || screen == "change_team" ||
           screen == "pause_menu";
}

// The client draws every tick, as a player's does by default: each tick's
// frame is measured.
class HostileServerWalk : public ClientWalk {
protected:
    void SetUp() override {
        ClientWalk::SetUp();
        if (!IsSkipped() && !HasFatalFailure())
            testing::write_walk_settings(program, "", testing::WalkFrames::every_tick);
    }
};

TEST_F(HostileServerWalk, TheClientOutlastsAServerThatSendsItDamagedAndForeignPackets) {
    const auto seconds =
        static_cast<std::int64_t>(number_from_env("QUARRION_HOSTILE_SECONDS", 180));
    const std::uint64_t seed = number_from_env("QUARRION_HOSTILE_SEED", std::random_device{}());
    std::printf("hostile server: %lld s, seed %llu\n", static_cast<long long>(seconds),
                static_cast<unsigned long long>(seed));
    RecordProperty("seed", std::to_string(seed));

    BusyServer server(program / "server" / "maps");
    ASSERT_TRUE(server.started) << server.error;
    ASSERT_TRUE(enet_initialize() == 0);
    HostileRelay relay(server.server->port(), seed);
    ASSERT_TRUE(relay.ready());

    // Into the match through the loading screen's START once the map has
    // loaded, then the first team and class, each once its screen takes the
    // click; then, once the player is in the world, play: run, jump, fire,
    // look at the scoreboard, until the test ends the client. The play keeps
    // its pace whatever the damage does: a connection lost to the loading
    // screen meets its presses too, as a player's would.
    std::string script = into_the_spawn(gates, 1) + "0 wait captured\n";
    const std::string play =
        "200 key 26 down\n700 key 26 up\n100 button down left\n"
        "400 button up left\n100 key 7 down\n500 key 7 up\n"
        "100 key 44 down\n100 key 44 up\n100 key 43 down\n400 key 43 up\n"
        "100 key 4 down\n500 key 4 up\n";
    script += repeated(static_cast<int>(seconds + 120) / 3, play);

    constexpr double stall_ms = 100.0;
    // The framing damage takes the run's last tenth, and at least a few
    // seconds, so that a short run meets it (and InitialInfo) too.
    const auto framing_from =
        std::min(std::chrono::seconds(seconds) * 9 / 10, std::chrono::seconds(seconds) - 6s);
    // The memory the client settles at once the damage has gone on a while.
    const auto baseline_after = std::min(std::chrono::seconds(seconds) / 6, 30s);
    // The world's first frames compile and upload what it draws: the damage
    // starts once a run of frames has stayed under half the limit, or after
    // a few seconds whatever they took.
    const auto settle = 5s;
    constexpr int settled_frames = 30;
    std::optional<Clock::time_point> hud_at;
    std::size_t settling_from = 0;
    std::optional<Clock::time_point> armed_at;
    std::size_t armed_offset = 0;
    bool framing = false;
    pid_t client = 0;
    std::optional<std::uint64_t> baseline_mib;
    std::uint64_t peak_mib = 0;
    std::string end_screen;
    std::chrono::seconds damaged_for{0};
    bool failure_drawn = false;
    std::optional<Clock::time_point> loading_since;
    const std::string reconnecting = frontend::live_match_messages::map_changing;
    const ui::DrawList failed = failed_loading_screen();

    std::map<std::string, std::string> env = {{"QUARRION_FRAME_TRACE", "1"}};
    const auto stop_when = [&](const ProcessResult& so_far) {
        const std::string screen = testing::current_screen(so_far.err);
        const auto now = Clock::now();
        if (!armed_at) {
            if (screen != "game_hud") return false;
            if (!hud_at) {
                hud_at = now;
                settling_from = so_far.err.size();
            }
            const Frames settling = frames_of(so_far.err, settling_from, stall_ms / 2);
            if (settling.stalls > 0) settling_from = so_far.err.size();
            if (now - *hud_at < settle && (settling.stalls > 0 || settling.count < settled_frames))
                return false;
            armed_at = now;
            armed_offset = so_far.err.size();
            relay.arm(false);
            const std::vector<pid_t> found = testing::processes_of(program / "QuarrionClient");
            if (found.size() == 1) client = found.front();
            return false;
        }
        if (!framing && now - *armed_at >= framing_from) {
            framing = true;
            relay.arm(true);
        }
        if (client != 0) {
            if (const auto mib = resident_mib(client)) {
                if (!baseline_mib && now - *armed_at >= baseline_after) baseline_mib = *mib;
                peak_mib = std::max(peak_mib, *mib);
            }
        }
        const bool over = now - *armed_at >= std::chrono::seconds(seconds);
        // A lost or broken connection takes the player back to the loading
        // screen, which says so once it has slid in; a damaged map change
        // first tries the server again, saying so on the loading screen and
        // in the log.
        if (screen != "game_loading") {
            loading_since.reset();
        } else if (!loading_since) {
            loading_since = now;
        }
        const bool failed_for_good = loading_since && now - *loading_since >= 3s &&
                                     !last_network_line(so_far.err).starts_with(reconnecting);
        if (failed_for_good && !failure_drawn) {
            const auto picture = shot("hostile_failure");
            failure_drawn =
                picture && testing::draws_text(*picture, failed, "SERVER_CONNECTION_FAILED");
        }
        if (!over && !(failed_for_good && failure_drawn)) return false;
        // At the end, a reconnection under way, or a loading screen still
        // sliding in, is given its time.
        if (loading_since && !(failed_for_good && failure_drawn) &&
            now - *armed_at < std::chrono::seconds(seconds) + 60s)
            return false;
        if (!failed_for_good) failure_drawn = false;
        end_screen = screen;
        damaged_for = std::chrono::duration_cast<std::chrono::seconds>(now - *armed_at);
        shot("hostile_end");
        return true;
    };
    // The client runs for the whole run, after its start and join.
    client_deadline = std::chrono::seconds(seconds) + testing::window_deadline;
    const ProcessResult result = run_on_screens(
        script, stop_when, env, {"--connect", "127.0.0.1:" + std::to_string(relay.port())});

    // The client's log beside the screenshots, for a failure's reading.
    testing::write_file(shots / "hostile_client.log", result.err);
    const DamageCounts counts = relay.counts();
    std::printf("hostile server: %s\n", counts.summary().c_str());
    ASSERT_TRUE(armed_at) << "the client never reached the match:\n" << result.err;
    EXPECT_EQ(result.signal, 0) << result.err;
    EXPECT_EQ(result.exit_status, 0) << result.err;
    for (const char* fault : {"ERROR: AddressSanitizer", "runtime error:", "ERROR: LeakSanitizer"})
        EXPECT_EQ(result.err.find(fault), std::string::npos) << result.err;
    EXPECT_GT(counts.injected, 0u);

    const Frames frames = frames_of(result.err, armed_offset, stall_ms);
    std::printf(
        "hostile server: longest frame %.1f ms of the frame thread's own time, %d at or "
        "over %.0f ms; longest in wall time %.1f ms\n",
        frames.longest_cpu_ms, frames.stalls, stall_ms, frames.longest_wall_ms);
    EXPECT_EQ(frames.stalls, 0) << "a frame took " << frames.longest_cpu_ms << " ms";

    std::printf("hostile server: resident memory %llu MiB after %lld s, at most %llu MiB\n",
                static_cast<unsigned long long>(baseline_mib.value_or(0)),
                static_cast<long long>(baseline_after.count()),
                static_cast<unsigned long long>(peak_mib));
    if (baseline_mib) {
        EXPECT_LE(peak_mib, *baseline_mib + 512) << "memory grew without bound";
    }

    std::printf(
        "hostile server: ended %s after %lld s of damage\n",
        in_match(end_screen) ? ("in the match on " + end_screen).c_str() : "on the failure text",
        static_cast<long long>(damaged_for.count()));
    EXPECT_TRUE(in_match(end_screen) || failure_drawn)
        << "ended on " << end_screen << " without the failure text:\n"
        << result.err.substr(armed_offset);

    // A run that lasted to the framing damage met every other kind of
    // damage and every packet id but InitialInfo; one that stayed in the
    // match to its end met the framing damage and InitialInfo too.
    if (framing) {
        for (const std::uint64_t kind : {counts.dropped, counts.duplicated, counts.reordered,
                                         counts.flipped, counts.truncated, counts.lengthened})
            EXPECT_GT(kind, 0u) << counts.summary();
        EXPECT_GT(counts.fewest_injected(), 0u) << counts.summary();
    }
    if (in_match(end_screen) && damaged_for >= std::chrono::seconds(seconds)) {
        EXPECT_GT(counts.framing, 0u) << counts.summary();
        EXPECT_GT(counts.injected_ids[initial_info_id], 0u) << counts.summary();
    }
}

}  // namespace
}  // namespace quarrion
