// Quick play's playlists and how one list's servers become one chosen server
// per playlist: filing by classic flag, mode and map, then a seeded draw among
// the best group of each row.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "frontend/screens/menus/quick_play_menu_model.h"

namespace quarrion::frontend {

namespace {

using PlaylistNames = std::string_view;

// A server has to match both the mode list and the map list of a playlist to be filed there. The
// random list leaves out tc and vip, so those servers can reach only their own rows.
constexpr PlaylistNames random_modes[] = {"zom", "tdm", "dia", "mh", "oc", "dem", "ctf"};
constexpr PlaylistNames random_maps[] = {
    "AncientEgypt", "ArcticBase",   "Atlantis",      "BlockNess",    "BranCastle", "CastleWars",
    "DoubleDragon", "DragonIsland", "Frontier",      "GreatWall",    "Invasion",   "London",
    "LunarBase",    "MayanJungle",  "SpookyMansion", "TheColosseum", "TokyoNeon"};
constexpr PlaylistNames ctf_modes[] = {"ctf"};
constexpr PlaylistNames ctf_maps[] = {"Atlantis",     "BlockNess", "CastleWars",
                                      "DoubleDragon", "Invasion",  "TokyoNeon"};
constexpr PlaylistNames classic_maps[] = {"Crossroads",   "Hiesville", "ToTheBridge", "Trenches",
                                          "WinterValley", "WW1",       "Classic"};
constexpr PlaylistNames classic_rules[] = {"RULE_CTF_ENABLE_SHOOT_WITH_INTEL", "ON",
                                           "RULE_CTF_ENABLE_INTEL_AUTO_RETURN", "OFF"};
constexpr PlaylistNames demolition_modes[] = {"dem"};
constexpr PlaylistNames demolition_maps[] = {"Atlantis",     "BlockNess",    "CastleWars",
                                             "DoubleDragon", "DragonIsland", "Frontier",
                                             "GreatWall",    "LunarBase",    "TokyoNeon"};
constexpr PlaylistNames diamond_modes[] = {"dia"};
constexpr PlaylistNames diamond_maps[] = {
    "AncientEgypt", "ArcticBase",    "Atlantis",     "BlockNess", "BranCastle", "CastleWars",
    "DoubleDragon", "DragonIsland",  "Frontier",     "GreatWall", "London",     "LunarBase",
    "MayanJungle",  "SpookyMansion", "TheColosseum", "TokyoNeon"};
constexpr PlaylistNames multihill_modes[] = {"mh"};
constexpr PlaylistNames multihill_maps[] = {
    "AncientEgypt", "Atlantis",     "BlockNess",   "BranCastle",    "CastleWars",
    "DoubleDragon", "DragonIsland", "Frontier",    "GreatWall",     "Invasion",
    "London",       "LunarBase",    "MayanJungle", "SpookyMansion", "TheColosseum"};
constexpr PlaylistNames occupation_modes[] = {"oc"};
constexpr PlaylistNames occupation_maps[] = {
    "AncientEgypt", "ArcticBase",  "Atlantis",      "BlockNess",   "BranCastle",
    "DragonIsland", "Frontier",    "GreatWall",     "Invasion",    "London",
    "LunarBase",    "MayanJungle", "SpookyMansion", "TheColosseum"};
constexpr PlaylistNames tdm_modes[] = {"tdm"};
constexpr PlaylistNames tdm_maps[] = {"AncientEgypt", "ArcticBase",    "Atlantis",     "BlockNess",
                                      "CastleWars",   "DoubleDragon",  "DragonIsland", "Frontier",
                                      "GreatWall",    "Invasion",      "London",       "LunarBase",
                                      "MayanJungle",  "SpookyMansion", "TheColosseum", "TokyoNeon"};
constexpr PlaylistNames territory_modes[] = {"tc"};
constexpr PlaylistNames corvella_maps[] = {"Alcatraz", "CityOfChicago"};
constexpr PlaylistNames vip_modes[] = {"vip"};
constexpr PlaylistNames zombie_modes[] = {"zom"};
constexpr PlaylistNames zombie_maps[] = {
    "AncientEgypt", "ArcticBase",    "Atlantis",     "BlockNess", "BranCastle", "CastleWars",
    "DoubleDragon", "DragonIsland",  "Frontier",     "GreatWall", "Invasion",   "London",
    "MayanJungle",  "SpookyMansion", "TheColosseum", "TokyoNeon"};
constexpr PlaylistNames zombie_rules[] = {"RULE_CRATES_SPAWN_TIME"};

// The rows are not in id order: 3 stands before 2 and 9 before 8. An answer is therefore matched
// to its row by id, not by position. Both capture the flag rows share ctf_modes, and only the last
// field, the classic flag, decides which of them a ctf server may enter.
constexpr QuickPlayPlaylistDefinition playlist_definitions[quick_play_playlist_count] = {
    {1, "RANDOM", random_modes, random_maps, {}, false},
    {3, "CTF_TITLE", ctf_modes, ctf_maps, {}, false},
    {2, "CLASSIC_CTF_TITLE", ctf_modes, classic_maps, classic_rules, true},
    {4, "DEMOLITION_TITLE", demolition_modes, demolition_maps, {}, false},
    {5, "DIAMOND_MINE_TITLE", diamond_modes, diamond_maps, {}, false},
    {6, "MULTIHILL_TITLE", multihill_modes, multihill_maps, {}, false},
    {7, "OCCUPATION_MODE_TITLE", occupation_modes, occupation_maps, {}, false},
    {9, "TDM_TITLE", tdm_modes, tdm_maps, {}, false},
    {8, "TC_TITLE", territory_modes, corvella_maps, {}, false},
    {12, "VIP_MODE_TITLE", vip_modes, corvella_maps, {}, false},
    {13, "ZOMBIE_MODE_TITLE", zombie_modes, zombie_maps, zombie_rules, false},
};

// Letters folded to lower case, digits kept, everything else dropped: Tokyo
// Neon, tokyo_neon and TokyoNeon are one map.
std::string map_identity(std::string_view text) {
    std::string identity;
    identity.reserve(text.size());
    for (const char c : text) {
        // The ranges are tested by hand, so the result does not depend on the locale. A text with
        // no ASCII letters or digits folds to an empty identity, which equals no listed map.
        if (c >= 'A' && c <= 'Z')
            identity += static_cast<char>(c - 'A' + 'a');
        else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
            identity += c;
    }
    return identity;
}

// Limits an answer to values the later arithmetic can use. A latency that is not a number would
// upset the minimum and the threshold comparison. A full server passes, because players may equal
// max_players; it is held in its row but left out of the draw.
bool usable_answer(const QuickPlayServerResponse& response) {
    return !response.host.empty() && response.port != 0 && response.max_players != 0 &&
           response.players <= response.max_players && std::isfinite(response.latency) &&
           response.latency >= 0.0;
}

// A uniform index below n from the generator's 32-bit outputs by multiply and
// reject, so that every run draws the same servers from the same answers.
std::size_t uniform_index(std::mt19937& generator, std::uint32_t n) {
    // The 32-bit output times n is a 64-bit number whose upper half is the index, 0 to n - 1. With
    // n = 3 an output of 2147483648 gives 6442450944, whose upper half is 1. The caller passes
    // only group sizes above zero.
    std::uint64_t product = static_cast<std::uint64_t>(generator()) * n;
    auto low = static_cast<std::uint32_t>(product);
    if (low < n) {
        // This is 2^32 modulo n, the count of low halves that must be rejected for each index to
        // be equally likely. For n = 3 it is 1, so only a low half of 0 is drawn again. It is less
        // than n, which is why the division can be skipped when low is at least n.
        const std::uint32_t threshold = static_cast<std::uint32_t>(-n) % n;
        while (low < threshold) {
            product = static_cast<std::uint64_t>(generator()) * n;
            low = static_cast<std::uint32_t>(product);
        }
    }
    return static_cast<std::size_t>(product >> 32);
}

}  // namespace

std::span<const QuickPlayPlaylistDefinition> quick_play_playlist_definitions() {
    return playlist_definitions;
}

std::string QuickPlayServerResponse::identifier() const {
    return "zhq://" + host + ":" + std::to_string(port);
}

// The choice is kept as an index because a growing vector may move its elements. The returned
// pointer holds only until the row's responses change.
const QuickPlayServerResponse* QuickPlayPlaylistRow::chosen_server() const {
    return chosen && *chosen < responses.size() ? &responses[*chosen] : nullptr;
}

// Files one answer under each playlist it fits and returns how many rows took it. A ctf server on
// Atlantis without the classic flag fits the random and the ctf playlist, so it can count 2.
std::size_t QuickPlayMenuModel::accept_public_server(const QuickPlaySearchIntent& intent,
                                                     const QuickPlayServerResponse& response) {
    // Two mode spellings are folded into the ones the tables use. All three branches are string
    // views on purpose: mixing in the std::string would create a temporary and leave mode pointing
    // at freed text.
    const std::string_view mode = response.mode == "cctf"  ? std::string_view("ctf")
                                  : response.mode == "occ" ? std::string_view("oc")
                                                           : std::string_view(response.mode);
    const std::string map = map_identity(response.map);
    std::size_t count = 0;
    for (const QuickPlayPlaylistDefinition& definition : playlist_definitions) {
        // The flag must agree in both directions, so a classic server does not enter the random
        // playlist even when its mode and map would fit.
        if (response.classic != definition.classic) continue;
        if (std::ranges::find(definition.modes, mode) == definition.modes.end()) continue;
        if (std::ranges::none_of(definition.maps,
                                 [&](std::string_view name) { return map_identity(name) == map; }))
            continue;
        // The id is overwritten on a copy, since accept_server finds the row by it and the same
        // answer may go on to another playlist.
        QuickPlayServerResponse copy = response;
        copy.playlist_id = static_cast<std::uint32_t>(definition.id);
        if (accept_server(intent, copy)) ++count;
    }
    return count;
}

// Adds or refreshes one server in the row its playlist_id names. False means that nothing changed;
// true also means that the row's choice was made anew, so the chosen server may differ after each
// accepted answer.
bool QuickPlayMenuModel::accept_server(const QuickPlaySearchIntent& intent,
                                       const QuickPlayServerResponse& response) {
    if (!request_is_current(intent) || !response.eligible || !usable_answer(response)) return false;
    const auto row = std::ranges::find_if(rows_, [&](const QuickPlayPlaylistRow& candidate) {
        return static_cast<std::uint32_t>(candidate.definition->id) == response.playlist_id;
    });
    if (row == rows_.end()) return false;
    // Host and port together identify a server within a row. A repeated answer replaces the held
    // one in its place, which works even when the row is at capacity.
    const auto same =
        std::ranges::find_if(row->responses, [&](const QuickPlayServerResponse& held) {
            return held.port == response.port && held.host == response.host;
        });
    if (same != row->responses.end()) {
        *same = response;  // its old latency may have been the best
        // The whole row is searched again because the replaced answer may have been the fastest.
        // If 0.03 becomes 0.09 beside a server at 0.05, the best is now 0.05.
        row->best_latency =
            std::ranges::min(row->responses, {}, &QuickPlayServerResponse::latency).latency;
    } else if (row->responses.size() >= quick_play_row_capacity) {
        return false;
    } else {
        row->responses.push_back(response);
        // The first answer sets the best latency outright, as there is no earlier measurement in
        // the row to compare with.
        row->best_latency = row->responses.size() == 1
                                ? response.latency
                                : std::min(row->best_latency, response.latency);
    }
    // This has to follow the update of best_latency, from which the near threshold is computed.
    choose_server(*row);
    return true;
}

void QuickPlayMenuModel::choose_server(QuickPlayPlaylistRow& row) {
    // Near servers answer within three times the row's best latency; a near
    // empty server is preferred to a far populated one, full ones never.
    // Groups: populated near, empty near, populated far, empty far. The draw
    // is among the first group that has members, in answer order.
    const double threshold = 3.0 * row.best_latency;
    // Far adds 2 and empty adds 1, so a lower number is a better group. With a best latency of
    // 0.25 the threshold is 0.75: an empty server at 0.5 is in group 1, a populated one at exactly
    // 0.75 in group 2.
    const auto group_of = [&](const QuickPlayServerResponse& r) -> int {
        if (r.players >= r.max_players) return -1;
        return (r.latency < threshold ? 0 : 2) + (r.players == 0 ? 1 : 0);
    };
    std::array<std::uint32_t, 4> sizes{};
    for (const QuickPlayServerResponse& r : row.responses)
        if (const int group = group_of(r); group >= 0) ++sizes[static_cast<std::size_t>(group)];
    for (std::size_t group = 0; group < sizes.size(); ++group) {
        if (sizes[group] == 0) continue;
        // The draw picks the wanted-th member, counted from 0. For servers in groups 0, 2, 0, 0
        // and a wanted of 1 it stops at index 2, because wanted is lowered only at members of the
        // group. As wanted is below the group's size, the loop ends on a member.
        std::size_t wanted = uniform_index(generator, sizes[group]);
        std::size_t picked = 0;
        for (; picked < row.responses.size(); ++picked)
            if (group_of(row.responses[picked]) == static_cast<int>(group) && wanted-- == 0) break;
        const QuickPlayServerResponse& chosen = row.responses[picked];
        row.chosen = picked;
        // Latency is held in seconds and cut to whole milliseconds, so 0.0625 becomes 62. The
        // clamp comes before the cast because converting a double beyond the integer's range is
        // undefined.
        const double ms = std::trunc(chosen.latency * 1000.0);
        row.chosen_latency_ms = static_cast<std::uint32_t>(std::clamp(ms, 0.0, 4294967295.0));
        row.occupancy = std::to_string(chosen.players) + "/" + std::to_string(chosen.max_players);
        return;
    }
    // Reached when every server in the row is full. An earlier choice is cleared together with its
    // latency and occupancy, so the three stay in step.
    row.chosen.reset();
    row.chosen_latency_ms.reset();
    row.occupancy.clear();
}

}  // namespace quarrion::frontend
