// The social pump against the 16.7 ms tick and against two copies of the
// social snapshot (the pump takes two each tick): a player with 512 friends
// on the create-match screen of a 24-member lobby, once a tick with nothing
// answered, and once with a sync answer of 32 new chat events and a search
// answer of 512 players handed over.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench/best_of.h"
#include "bench/fixture_frontend.h"
#include "bench/frontend_bench_window.h"
#include "frontend/shell/create_match/create_match_room.h"
#include "frontend/shell/frontend_stand_ins.h"
#include "frontend/shell/native_frontend_module.h"
#include "frontend/shell/native_frontend_module_impl.h"
#include "frontend/shell/social/social_room.h"
#include "network/online/emberline_social_client.h"

namespace {

using namespace quarrion;
namespace fs = std::filesystem;
using network::EmberlineSocialRequest;
using network::EmberlineSocialResult;
using network::EmberlineSocialSnapshot;

constexpr int rounds = 200;
constexpr double tick_ms = 16.7;

// Rows differ by index: 3 has legacy id 100003 and is online, 4 has 100004 and is offline. Of 512
// friends, 171 are online.
network::EmberlineSocialFriend player(int index) {
    network::EmberlineSocialFriend row;
    row.legacy_id = std::to_string(100'000 + index);
    row.public_id = "public-" + row.legacy_id;
    row.nickname = "Player " + std::to_string(index);
    row.username = "player" + std::to_string(index);
    row.presence = index % 3 == 0 ? "online" : "offline";
    row.friendship_status = "accepted";
    return row;
}

EmberlineSocialSnapshot full_snapshot() {
    EmberlineSocialSnapshot snapshot;
    for (int i = 0; i < 512; ++i)
        snapshot.friends.push_back(player(i));
    // emplace makes the optional lobby in place, and the reference then fills it inside the
    // snapshot.
    network::EmberlineSocialLobby& lobby = snapshot.active_lobby.emplace();
    lobby.id = "lobby-1";
    lobby.owner_id = "7";
    lobby.name = "Bench Lobby";
    lobby.state = "forming";
    lobby.revision = "12";
    lobby.max_members = 24;
    for (int i = 0; i < 24; ++i) {
        network::EmberlineSocialLobbyMember member;
        // The first member is "7", the same id as owner_id and the account main signs in with, so
        // the player is both owner and member. The others, 100001 to 100023, are also ids from the
        // friends list.
        member.legacy_id = i == 0 ? "7" : std::to_string(100'000 + i);
        member.nickname = "Member " + std::to_string(i);
        // Alternates 2 and 3, which gives twelve members to each.
        member.member_data = {{"assigned_team", 2 + i % 2}};
        lobby.members.push_back(member);
    }
    return snapshot;
}

void chat_events(EmberlineSocialSnapshot& snapshot, int round) {
    snapshot.events.clear();
    for (int i = 0; i < 32; ++i)
        snapshot.events.push_back({"chat-" + std::to_string(round) + "-" + std::to_string(i),
                                   "lobby.chat", "lobby-1", std::to_string(100'000 + i % 24),
                                   nlohmann::json{{"message", "line " + std::to_string(i)}}});
}

// Sets one time against both yardsticks: 0.167 ms prints as ratio 0.0100, and as 2.00 if the two
// copies took 0.0835 ms.
void report(const char* what, double ms, double copies_ms) {
    std::printf("%-58s %8.4f ms  ratio %.4f of 16.7 ms  %.2f x two snapshot copies\n", what, ms,
                ms / tick_ms, ms / copies_ms);
}

}  // namespace

int main() {
    const std::optional<fs::path> fixture = bench::fresh_fixture_folder("social_pump_bench");
    if (!fixture) return 1;
    const fs::path& folder = *fixture;
    bench::FixedPort port;
    // The transport below holds a reference to this, so it must outlive the frontend; being
    // declared earlier, it is destroyed later.
    const EmberlineSocialSnapshot served = full_snapshot();
    frontend::NativeFrontendConfig config = bench::fixture_frontend_config(folder, true);
    auto stand_ins = config.stand_ins
                         ? std::make_shared<frontend::FrontendStandIns>(*config.stand_ins)
                         : std::make_shared<frontend::FrontendStandIns>();
    // A factory: it returns the transport, which answers every request at once with the whole
    // served snapshot. The request is copied into the result so the answer carries the request it
    // belongs to.
    stand_ins->social_transport = [&served] {
        return [&served](const EmberlineSocialRequest& request, std::stop_token) {
            EmberlineSocialResult result;
            result.request = request;
            result.snapshot = served;
            result.has_friends = true;
            result.has_lobby = true;
            return result;
        };
    };
    config.stand_ins = std::move(stand_ins);
    frontend::NativeFrontendModule frontend(port, std::move(config));
    if (!bench::start_frontend(frontend, "social_pump_bench")) return 1;
    frontend::NativeFrontendModule::Impl& impl = frontend.implementation();
    // Signed in as the online account "7", the lobby's owner.
    impl.social_room->sign_in_social("7", true);
    // The create-match screen goes up before the first pump, so the lobby's arrival and all
    // measured pumps happen with it shown.
    impl.navigation.push_instant(frontend::FrontendScreen::CreateMatch);
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Pumps until an answer has put the lobby into the client's snapshot. The loop also ends after
    // 20 s, so the check after it has to tell success from time-out.
    while (!impl.social_room->view().client->snapshot().active_lobby &&
           std::chrono::steady_clock::now() < limit) {
        impl.social_room->pump_social();
        std::this_thread::yield();
    }
    if (!impl.social_room->view().client->snapshot().active_lobby) {
        std::fprintf(stderr, "social_pump_bench: the lobby never synchronised\n");
        return 1;
    }
    // The clock stands still: no further sync comes due while measuring.
    const auto now = std::chrono::steady_clock::now();
    // Captures now by value, so every later reading gives the same instant; the measured rounds
    // pass that instant to dispatch_social_result too.
    impl.frontend_clock = [now] { return now; };
    // One unmeasured pump under the stopped clock, so that its work does not fall into the first
    // measured batch.
    impl.social_room->pump_social();

    std::size_t friends = 0;
    // The yardstick: two full copies each round, held at the same time. The friend count is
    // printed afterwards, so the copies have a visible use.
    const double copies = bench::best_of(5, [&] {
        for (int i = 0; i < rounds; ++i) {
            const EmberlineSocialSnapshot first = impl.social_room->view().client->snapshot();
            const EmberlineSocialSnapshot second = impl.social_room->view().client->snapshot();
            friends = first.friends.size() + second.friends.size();
        }
    });
    const double copies_ms = copies * 1000.0 / rounds;
    std::printf("%-58s %8.4f ms  (%zu friends)\n", "two snapshot copies", copies_ms, friends);

    // No result is dispatched between these pumps, so this is the cost of a tick in which nothing
    // has changed.
    const double idle = bench::best_of(5, [&] {
        for (int i = 0; i < rounds; ++i)
            impl.social_room->pump_social();
    });
    report("pump_social, nothing answered", idle * 1000.0 / rounds, copies_ms);

    // Both answers are built once, outside the timing; only the chat events change from round to
    // round.
    EmberlineSocialResult sync;
    sync.request.kind = network::EmberlineSocialRequestKind::sync;
    sync.snapshot = served;
    EmberlineSocialResult search;
    search.request.operation_id = 42;
    search.request.kind = network::EmberlineSocialRequestKind::find_friends;
    search.request.query = "player";
    search.players = served.friends;
    // Lives outside the timed lambda, so it keeps counting over best_of's repeated batches.
    // Restarting it in each batch would send chat ids that were already delivered.
    int round = 0;
    const double answered = bench::best_of(5, [&] {
        for (int i = 0; i < rounds; ++i) {
            // Making the 32 events and handing over both results is timed along with the pump, so
            // this figure is an upper bound for the pump itself.
            chat_events(sync.snapshot, ++round);
            impl.social_room->dispatch_social_result(sync, now);
            impl.social_room->dispatch_social_result(search, now);
            impl.social_room->pump_social();
        }
    });
    report("pump_social with 32 chat events and 512 search rows", answered * 1000.0 / rounds,
           copies_ms);
    // Shows what reached the lobby's view, a check that the measured answers were really taken in.
    std::printf("%-58s %zu players, %zu chat lines\n", "lobby view",
                impl.create_match_room->view().menu.players().size(),
                impl.create_match_room->view().menu.chat_lines().size());
    // The frontend is stopped before its fixture folder is deleted, so nothing is still running on
    // those files.
    frontend.stop();
    fs::remove_all(folder);
    return 0;
}
