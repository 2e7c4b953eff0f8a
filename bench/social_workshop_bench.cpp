// The social answer reader on a 2 MiB sync answer filled to every bound,
// against a plain JSON parse of the same bytes, and the client's drain of
// that answer against an 8 ms frame; then reading a 64 + 64 + 1 MiB map
// project for publishing against a plain read and SHA-256 of the same files.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <span>
#include <thread>

#include "bench/best_of.h"
#include "network/online/emberline_social_client.h"
#include "network/online/emberline_workshop_project.h"
#include "tests/support/temp_dir.h"
#include "updater/codecs/sha256.h"

namespace {

using namespace quarrion;

// The fastest of runs calls of each, taken in turns so that a load change
// of the shared machine falls on both.
template <typename A, typename B>
std::pair<double, double> best_of_alternating(int runs, A&& a, B&& b) {
    // Larger than any real time, so the first run always replaces it.
    double best_a = 1e30, best_b = 1e30;
    for (int i = 0; i < runs; ++i) {
        best_a = std::min(best_a, bench::best_of(1, a));
        best_b = std::min(best_b, bench::best_of(1, b));
    }
    return {best_a, best_b};
}
using nlohmann::json;

// Builds the answer from the reader's own bounds, so a changed bound changes the load with it.
// Each list is filled to its maximum count.
std::string sync_answer_at_bounds() {
    const network::EmberlineSocialBounds bounds = network::social_limits::bounds;
    json root = {{"cursor", "918273645"}};
    // The references into root stay valid while more keys are added, because nlohmann's default
    // object is a std::map, which does not move its elements.
    json& friends = root["friends"] = json::array();
    for (std::uint64_t i = 0; i < bounds.max_friends; ++i)
        friends.push_back({{"legacy_id", std::to_string(100000 + i)},
                           {"public_id", "pub-" + std::to_string(i)},
                           {"nickname", "Friend Ñame " + std::to_string(i)},
                           {"presence", "in_game"},
                           {"friendship_status", "accepted"},
                           {"current_server_id", "zhq://10.0.0.1:27015"}});
    json& invitations = root["invitations"] = json::array();
    for (std::uint64_t i = 0; i < bounds.max_invitations; ++i)
        invitations.push_back({{"id", "inv" + std::to_string(i)},
                               {"lobby_id", "lob" + std::to_string(i)},
                               {"inviter", {{"legacy_id", "7"}, {"nickname", "Host"}}}});
    // Built once, then copied into the first eight lobbies and the active lobby.
    json members = json::array();
    for (std::uint64_t i = 0; i < bounds.max_members; ++i)
        members.push_back({{"legacy_id", std::to_string(i)},
                           {"nickname", "Member " + std::to_string(i)},
                           {"member_data", {{"assigned_team", "blue"}, {"in-game", "1"}}}});
    json& lobbies = root["lobbies"] = json::array();
    // Only the first eight lobbies carry a full member list; the rest have an empty one, so the
    // lobby count reaches its bound without every lobby being full.
    for (std::uint64_t i = 0; i < bounds.max_lobbies; ++i)
        lobbies.push_back({{"id", "lob" + std::to_string(i)},
                           {"name", "Lobby " + std::to_string(i)},
                           {"revision", std::to_string(i)},
                           {"max_members", 64},
                           {"members", i < 8 ? members : json::array()}});
    root["lobby"] = {{"id", "lob0"}, {"revision", "42"}, {"members", members}};
    json& events = root["events"] = json::array();
    for (std::uint64_t i = 0; i < bounds.max_events; ++i)
        events.push_back({{"id", "ev" + std::to_string(i)},
                          {"type", "chat"},
                          {"payload", {{"text", std::string(200, 'x')}}}});
    std::string text = root.dump();
    // Pad with a last, ignored member up to the bound.
    const std::size_t limit = network::social_limits::max_response_bytes;
    if (text.size() + 16 < limit) {
        // Takes off the closing brace so that one more member can follow; the appended text brings
        // its own.
        text.pop_back();
        text += ",\"pad\":\"" + std::string(limit - text.size() - 3, 'p') + "\"}";
    }
    return text;
}

// Times the reader, then gives the parsed result to a client and times its drain. The second half
// depends on the first: the transport copies parsed, which must not change once the client is
// running.
void social_figures() {
    const std::string body = sync_answer_at_bounds();
    network::EmberlineSocialResult parsed;
    // The reader and the plain parse take turns nine times over the same bytes, so their ratio is
    // the cost of checking and converting on top of JSON.
    const auto [ours, plain] = best_of_alternating(
        9,
        [&] {
            parsed =
                network::parse_emberline_social_response({}, body, network::social_limits::bounds);
        },
        [&] {
            const json value = json::parse(body);
            if (!value.is_object()) std::abort();
        });
    // A message means the answer was refused. Stopping here keeps an early refusal from passing as
    // a fast parse.
    if (!parsed.message.empty()) std::abort();
    std::printf("social parse: %.2f MiB answer, %.2f ms, json::parse %.2f ms, ratio %.2f\n",
                static_cast<double>(body.size()) / (1 << 20), ours * 1e3, plain * 1e3,
                ours / plain);

    std::atomic<int> answered{0};
    network::EmberlineSocialClient client(
        [&](const network::EmberlineSocialRequest& request, std::stop_token) {
            // The large copy is made in the transport, before the result is handed to the client,
            // so it is not part of the drain's time.
            network::EmberlineSocialResult result = parsed;
            result.request = request;
            answered.fetch_add(1);
            return result;
        },
        {});
    client.set_available(true);
    // A made-up clock, moved by hand: the client sees only the times passed to it, so the runs
    // need no real waiting between syncs.
    auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    double best_drain = 1e30;
    for (int run = 0; run < 7; ++run) {
        const int before = answered.load();
        client.tick(now);
        // Both conditions are needed. The counter rises before the transport returns, so it shows
        // only that the request was taken up; read_busy going false shows that the client has
        // finished with it.
        while (answered.load() == before || client.status(now).read_busy)
            std::this_thread::yield();
        const auto start = bench::Clock::now();
        const auto results = client.drain(now);
        best_drain = std::min(best_drain, bench::seconds_since(start));
        // Each run must drain exactly one answer; none or two would make the time incomparable
        // with the others.
        if (results.size() != 1) std::abort();
        // Moves the made-up clock on so that the next tick has a new sync due, without which the
        // wait above would not end.
        now += std::chrono::seconds(10);
    }
    // A drain of 2 ms prints as 25% of the frame.
    std::printf("social drain: %.2f ms of an 8 ms frame (%.0f%%)\n", best_drain * 1e3,
                best_drain * 1e3 / 8.0 * 100.0);
}

// Fills the file with random words of 8 bytes. A size that is not a multiple of 8 would keep up to
// 7 zero bytes at its end; the 64 MiB used here divides evenly.
void write_bytes(const std::filesystem::path& file, std::size_t size, std::mt19937_64& random) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i + 8 <= size; i += 8) {
        const std::uint64_t word = random();
        std::memcpy(bytes.data() + i, &word, 8);
    }
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // file is complete when the function returns.
    std::ofstream(file, std::ios::binary) << bytes;
}

void workshop_figures() {
    const testing::TempDir folder;
    // A fixed seed gives the same file contents in every run of the program.
    std::mt19937_64 random(51);
    std::string sidecar = R"({"description":"Bench map","author":"Bench","tags":["ctf"],"pad":")";
    // Pads the sidecar to exactly 1 MiB: the 2 taken off leave room for the closing quote and
    // brace.
    sidecar += std::string((1u << 20) - sidecar.size() - 2, 'p') + "\"}";
    std::ofstream(folder.path() / "map.ugc", std::ios::binary) << sidecar;
    write_bytes(folder.path() / "map.vxl", 64u << 20, random);
    write_bytes(folder.path() / "map.txt", 64u << 20, random);

    std::size_t read_bytes = 0;
    const auto read_project = [&] {
        const network::EmberlineWorkshopProject project =
            network::read_emberline_workshop_project(folder.path(), "map.ugc");
        // The lambda runs once per round, so the sum starts again each time and ends as the size
        // of one project, not of all rounds.
        read_bytes = 0;
        for (const auto& file : project.files)
            read_bytes += file.bytes.size();
    };
    // The lower limit for the same work: each file is read whole into memory and hashed, with no
    // project checks.
    const auto [ours, plain] = best_of_alternating(7, read_project, [&] {
        for (const char* name : {"map.ugc", "map.vxl", "map.txt"}) {
            std::ifstream in(folder.path() / name, std::ios::binary);
            std::vector<std::uint8_t> bytes(std::filesystem::file_size(folder.path() / name));
            in.read(reinterpret_cast<char*>(bytes.data()),
                    static_cast<std::streamsize>(bytes.size()));
            updater::Sha256 hasher;
            hasher.update(std::span<const std::uint8_t>(bytes));
            // A SHA-256 digest is 32 bytes, so 64 hex digits. The test also uses the digest, so
            // the hashing can't be dropped.
            if (updater::to_hex(hasher.finish()).size() != 64) std::abort();
        }
    });
    // Prints 129 MiB when all three files are part of the project: 64 + 64 + 1.
    std::printf("workshop read: %.0f MiB in %.1f ms, plain read + SHA-256 %.1f ms, ratio %.2f\n",
                static_cast<double>(read_bytes) / (1 << 20), ours * 1e3, plain * 1e3, ours / plain);
}

}  // namespace

int main() {
    social_figures();
    workshop_figures();
    return 0;
}
