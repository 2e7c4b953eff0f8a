// The runtime's lobby, presence, friends, achievement, overlay and join
// operations. Each one does nothing (false, 0, empty) when the runtime is not
// started, its entry point is unbound or Steam hands back no interface.
#include <algorithm>
#include <cstring>

#include "core/diagnostic.h"
#include "platform/steam/steam_networking.h"
#include "platform/steam/steam_runtime_impl.h"

namespace quarrion::platform {

namespace {

// Values Steam hands back are copied at most this long.
constexpr std::size_t steam_text_limit = 8192;

// Steam keeps ownership of the buffers its getters return, so each text is turned into a string of
// our own at once and no caller holds on to the pointer.
std::string steam_text(const char* text) {
    return bounded_text(text, steam_text_limit);
}

// Picks one field out of a raw call result. The copy through memcpy is needed because a field can
// lie at an offset that does not suit its type: create_lobby reads a 64-bit id at offset 4.
// Nothing here checks the length, so the caller must first make sure that offset + sizeof(T) bytes
// are present, and T must be trivially copyable.
template <typename T>
T read_at(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    T value{};
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

}  // namespace

// unlock_achievement accepts a name only if it equals one of these entries exactly, including
// case. It searches from front to back, so the sorting is for readers only. Change the 77 together
// with the list: a larger number would leave empty entries at the end, and an empty name would
// then pass the check, while a smaller one does not compile.
const std::array<std::string_view, 77> retail_achievements = {"airborne_for_hour",
                                                              "airborne_rockets",
                                                              "ammo_drop_greedy",
                                                              "blocks_as_zombie",
                                                              "bomb_final_bomber",
                                                              "bomb_hotfoot",
                                                              "bomb_interceptor",
                                                              "bomb_survivor",
                                                              "classic_kills_with_intel",
                                                              "classic_rifle_headshots",
                                                              "demolition_damage_many_rounds",
                                                              "demolition_damage_one_round",
                                                              "demolition_final_damage",
                                                              "demolition_repair",
                                                              "diamond_collector",
                                                              "diamond_hotfoot",
                                                              "diamond_interceptor",
                                                              "diamond_thief",
                                                              "drillgun_demolition",
                                                              "dynamite_below",
                                                              "grenade_demolish",
                                                              "health_drop_greedy",
                                                              "hill_defender",
                                                              "hill_greedy",
                                                              "hill_interceptor",
                                                              "hill_kill_shooting_in",
                                                              "hill_kill_shooting_out",
                                                              "hill_strike_stay_put",
                                                              "hill_strike_survivor",
                                                              "intel_defence_easy",
                                                              "intel_defence_hard",
                                                              "jetpack_kill",
                                                              "jetpack_killed_using",
                                                              "jetpack_smg_kill",
                                                              "knife_zombies",
                                                              "landmine_hidden",
                                                              "lastman_kills_zombies_easy",
                                                              "lastman_kills_zombies_hard",
                                                              "low_health_killing",
                                                              "map_colosseum_kill",
                                                              "map_concrete_destroy",
                                                              "map_egypt_destroy",
                                                              "map_greatwall_destroy",
                                                              "map_isleofdoom_destroy",
                                                              "map_london_destroy",
                                                              "map_maya_kill",
                                                              "map_moon_destroy",
                                                              "map_zombieisland_destroy",
                                                              "map_zombieisland_zombie_kill",
                                                              "minigun_demolish",
                                                              "misc_fifteen_in_a_row",
                                                              "misc_five_in_a_row",
                                                              "misc_half_marathon",
                                                              "misc_marathon",
                                                              "misc_ten_in_a_row",
                                                              "misc_triple_explosion",
                                                              "pickaxe_kill",
                                                              "pistol_zombie_kill",
                                                              "rocket_fall",
                                                              "shotgun_headshots",
                                                              "sniper2_rapid_kill",
                                                              "sniper_accuracy",
                                                              "sniper_accuracy_hard",
                                                              "sniper_kill",
                                                              "sniper_kill_hard",
                                                              "spade_kill",
                                                              "turret_accuracy",
                                                              "turret_evasion",
                                                              "vip_mvp",
                                                              "vip_pacifist",
                                                              "zombie_fall",
                                                              "zombie_kills_humans",
                                                              "zombie_kills_in_water_ach",
                                                              "zombie_lms_multi_round",
                                                              "zombie_lms_one_round",
                                                              "zombie_mvp",
                                                              "zombie_survivor"};

// ---- lobbies -----------------------------------------------------------------

std::uint64_t SteamNetworkingRuntime::create_lobby(const std::string& status,
                                                   const std::string& connect,
                                                   std::int32_t max_members,
                                                   std::chrono::seconds timeout) {
    // Turns Steam's asynchronous lobby creation into one blocking call: ask, wait up to the
    // timeout, check the answer, then label the lobby. Zero stands for failure, and the other
    // lobby methods likewise take 0 as no lobby. After success the user remains a member until
    // leave_lobby is called with the returned id.
    if (!state) return 0;
    void* mm = state->matchmaking();
    if (!mm) return 0;
    const sw::SteamAPICall call = state->create_lobby(mm, sw::lobby_type_friends_only, max_members);
    // A zero handle means that no call was issued, so waiting on it could only run into the
    // timeout.
    if (call == 0) return 0;
    // The purpose goes along so that a lobby created after the timeout can still be undone; this
    // method returns 0 by then, and its caller never learns the id.
    const std::optional<std::vector<std::uint8_t>> result =
        state->wait_for_call_result(call, timeout, SteamCallPurpose::create_lobby);
    if (!result) {
        steam_log("Steam did not answer the lobby request in time");
        return 0;
    }
    // This check must come before the reads below, which do not look at the length themselves.
    if (result->size() < sizeof(sw::LobbyCreated)) return 0;
    const auto code = read_at<std::int32_t>(*result, 0);
    if (code != sw::result_ok) {
        steam_log("Steam refused the lobby, result " + std::to_string(code));
        return 0;
    }
    // The id follows the 32-bit result code directly: bytes 0 to 3 hold the code, bytes 4 to 11
    // the lobby.
    const auto lobby = read_at<std::uint64_t>(*result, 4);
    // These two keys are the ones list_lobbies and resolve_lobby_connect read back, so a renamed
    // key has to change there as well. Without "connect" a lobby is left out of the listing.
    state->set_lobby_data(mm, lobby, "status", status.c_str());
    state->set_lobby_data(mm, lobby, "connect", connect.c_str());
    steam_log("lobby " + std::to_string(lobby) + " open for friends: " + status);
    return lobby;
}

std::vector<SteamLobbyListing> SteamNetworkingRuntime::list_lobbies(std::int32_t max_results,
                                                                    std::chrono::seconds timeout) {
    std::vector<SteamLobbyListing> listings;
    // An empty list can mean a failure, a timeout or simply no joinable lobby; only the log tells
    // these apart.
    if (!state) return listings;
    void* mm = state->matchmaking();
    if (!mm) return listings;
    // Filters apply to the next lobby list request, so both must be set before request_lobby_list
    // and set again for each search.
    state->add_result_count_filter(mm, max_results);
    state->add_distance_filter(mm, sw::lobby_distance_worldwide);
    const sw::SteamAPICall call = state->request_lobby_list(mm);
    if (call == 0) return listings;
    // A late list leaves nothing behind that would need undoing, hence the purpose "other".
    const std::optional<std::vector<std::uint8_t>> result =
        state->wait_for_call_result(call, timeout, SteamCallPurpose::other);
    if (!result) {
        steam_log("Steam did not answer the lobby list in time");
        return listings;
    }
    // Only the leading 32-bit count is used from the result. The lobbies themselves are fetched by
    // index afterwards, and those indexes refer to the most recent list.
    if (result->size() < 4) return listings;
    const auto matching = read_at<std::int32_t>(*result, 0);
    // With a count of zero or less the loop does not run and the listing stays empty.
    for (std::int32_t i = 0; i < matching; ++i) {
        const std::uint64_t lobby = state->get_lobby_by_index(mm, i);
        if (lobby == 0) continue;
        // The braces fill the listing in order: id, status, connect text, member count. lobby_data
        // fetches the matchmaking interface again for each key, and a key that is not set gives an
        // empty text.
        SteamLobbyListing listing{lobby, lobby_data(lobby, "status"), lobby_data(lobby, "connect"),
                                  state->get_num_lobby_members(mm, lobby)};
        // A lobby without a connect text offers no way to reach its match, so it is dropped here.
        if (!listing.connect.empty()) listings.push_back(std::move(listing));
    }
    // The two numbers differ by the lobbies skipped above: with 5 matches, one with id 0 and one
    // without a connect text, the log says 3 of 5.
    steam_log("found " + std::to_string(listings.size()) + " joinable lobbies of " +
              std::to_string(matching));
    return listings;
}

std::string SteamNetworkingRuntime::resolve_lobby_connect(std::uint64_t lobby_id,
                                                          std::chrono::seconds timeout) {
    // Finds out how to reach a lobby's match by joining the lobby for a moment, reading its
    // connect text and leaving again. The join_lobby slot is optional and is therefore tested
    // before use. The result is empty on failure, and also when the lobby has neither a connect
    // text nor a known owner.
    if (!state || !state->join_lobby || lobby_id == 0) return {};
    void* mm = state->matchmaking();
    if (!mm) return {};
    const sw::SteamAPICall call = state->join_lobby(mm, lobby_id);
    if (call == 0) return {};
    // If the join succeeds only after the timeout, the purpose lets it be undone, as the user
    // would otherwise sit in a lobby that no caller will leave.
    const std::optional<std::vector<std::uint8_t>> result =
        state->wait_for_call_result(call, timeout, SteamCallPurpose::join_lobby);
    if (!result) {
        steam_log("Steam did not answer the lobby join in time");
        return {};
    }
    if (result->size() < sizeof(sw::LobbyEnter)) return {};
    // The response lies at offset 16, behind the lobby id and the other fields of the entry
    // result. Only 1 counts as entered; any other value ends the attempt before lobby data is
    // read.
    const auto response = read_at<std::uint32_t>(*result, 16);
    if (response != 1) {
        steam_log("Steam refused lobby " + std::to_string(lobby_id) + ", response " +
                  std::to_string(response));
        return {};
    }
    std::string connect = lobby_data(lobby_id, "connect");
    // Without a connect text the lobby's owner is taken as the host: owner 42 gives "+connect
    // steam:42". An owner of 0 leaves the text empty.
    if (connect.empty() && state->get_lobby_owner) {
        if (const std::uint64_t owner = state->get_lobby_owner(mm, lobby_id))
            connect = "+connect steam:" + std::to_string(owner);
    }
    // Leaving comes last because Steam names a lobby's owner only to its members. The membership
    // served the lookup alone, so it ends whether or not a connect text was found.
    leave_lobby(lobby_id);
    // The text was written by another player, so printable keeps its control characters from
    // breaking up the log.
    steam_log("lobby " + std::to_string(lobby_id) + " leads to " + printable(connect));
    return connect;
}

std::string SteamNetworkingRuntime::lobby_data(std::uint64_t lobby_id,
                                               const std::string& key) const {
    // An empty text covers a missing key as well as every early return, so callers cannot tell an
    // unset key from a runtime that is not started.
    if (!state || lobby_id == 0) return {};
    void* mm = state->matchmaking();
    if (!mm) return {};
    return steam_text(state->get_lobby_data(mm, lobby_id, key.c_str()));
}

void SteamNetworkingRuntime::leave_lobby(std::uint64_t lobby_id) {
    if (!state || lobby_id == 0) return;
    if (void* mm = state->matchmaking()) state->leave_lobby(mm, lobby_id);
}

// ---- presence and friends ---------------------------------------------------

bool SteamNetworkingRuntime::publish_presence(const std::string& status, const std::string& connect,
                                              const std::string& group) {
    // Sets the three keys friends see. True means that Steam accepted all of them.
    if (!state) return false;
    void* friends = state->friends();
    if (!friends) return false;
    // The chain stops at the first refusal: if "connect" is refused, the group is not sent, and
    // the status set just before stays in place. An empty group is passed as null, which makes
    // Steam remove the key, so a group from an earlier call does not linger.
    const bool ok = state->set_rich_presence(friends, "status", status.c_str()) &&
                    state->set_rich_presence(friends, "connect", connect.c_str()) &&
                    state->set_rich_presence(friends, "steam_player_group",
                                             group.empty() ? nullptr : group.c_str());
    if (!ok) {
        steam_log("presence was refused by Steam");
        return false;
    }
    steam_log("presence published: " + status + " (" + connect + ")");
    return true;
}

void SteamNetworkingRuntime::clear_presence() {
    if (!state) return;
    // Removes all rich presence keys at once, not just the ones publish_presence sets.
    if (void* friends = state->friends()) state->clear_rich_presence(friends);
}

std::vector<SteamFriendMatch> SteamNetworkingRuntime::friends() const {
    std::vector<SteamFriendMatch> listed;
    if (!state) return listed;
    void* friends = state->friends();
    if (!friends) return listed;
    // The same friend flag must be used for the count and for the lookup by index below, since an
    // index is only meaningful within the set that was counted.
    const std::int32_t count = state->get_friend_count(friends, sw::friend_flag_immediate);
    for (std::int32_t i = 0; i < count; ++i) {
        const std::uint64_t id = state->get_friend_by_index(friends, i, sw::friend_flag_immediate);
        if (id == 0) continue;
        // Friends without presence are listed too, with empty status and connect texts.
        // friend_matches relies on the empty connect text to sort them out.
        listed.push_back({id, steam_text(state->get_friend_persona_name(friends, id)),
                          steam_text(state->get_friend_rich_presence(friends, id, "status")),
                          steam_text(state->get_friend_rich_presence(friends, id, "connect"))});
    }
    return listed;
}

std::vector<SteamFriendMatch> SteamNetworkingRuntime::friend_matches() const {
    std::vector<SteamFriendMatch> matches = friends();
    // The count is taken before the filter runs so that the log can set the matches against the
    // whole list: 20 friends, 3 of them with a connect text, gives "3 of 20".
    const std::size_t count = matches.size();
    std::erase_if(matches, [](const SteamFriendMatch& f) { return f.connect.empty(); });
    steam_log("friends in a joinable match: " + std::to_string(matches.size()) + " of " +
              std::to_string(count));
    return matches;
}

bool SteamNetworkingRuntime::open_invite_dialog(const std::string& connect,
                                                std::uint64_t lobby_id) {
    // overlay_enabled also covers the test that the runtime is started, which is why state is used
    // without a check below. Without the overlay there is nothing in which Steam could show a
    // dialog.
    if (!overlay_enabled()) return false;
    void* friends = state->friends();
    if (!friends) return false;
    // The connect string takes precedence over the lobby, and the lobby is the fallback when the
    // text is empty or this slot is unbound. True means that the dialog was requested, not that
    // anyone was invited.
    if (!connect.empty() && state->invite_connect_string) {
        state->invite_connect_string(friends, connect.c_str());
        return true;
    }
    if (lobby_id != 0 && state->invite_lobby) {
        state->invite_lobby(friends, lobby_id);
        return true;
    }
    return false;
}

// ---- achievements and statistics ---------------------------------------------

bool SteamNetworkingRuntime::tracking_enabled() const {
    // Decides whether achievements and statistics may be touched; the five methods below all ask
    // it first. An active app id of 0 means none is set, and the fallback id is excluded so that a
    // session running under it leaves that app's statistics alone.
    if (!state) return false;
    // The atomic is read once, so both comparisons see the same id even if another thread changes
    // it in between.
    const std::uint32_t active = state->active_app_id;
    return active != 0 && active != state->config.fallback_app_id;
}

bool SteamNetworkingRuntime::unlock_achievement(const std::string& name) {
    if (!tracking_enabled()) return false;
    // The name is checked before Steam is asked, so an unknown one costs no call. It is logged
    // through printable because at this point it can be any text.
    if (std::find(retail_achievements.begin(), retail_achievements.end(), name) ==
        retail_achievements.end()) {
        steam_log("refusing to unlock " + printable(name) +
                  ", which the retail achievement list does not define");
        return false;
    }
    void* stats = state->user_stats();
    if (!stats) return false;
    bool achieved = false;
    // An achievement the user already has counts as success and causes no second store. If the
    // query itself fails, its flag is not used and the unlock is still attempted.
    if (state->get_achievement(stats, name.c_str(), &achieved) && achieved) return true;
    if (!state->set_achievement(stats, name.c_str())) {
        steam_log("Steam does not know the achievement " + name);
        return false;
    }
    // set_achievement changes only the local copy; storing sends it to Steam. If storing fails,
    // this returns false although the achievement is already set locally.
    return store_statistics();
}

bool SteamNetworkingRuntime::report_achievement_progress(const std::string& name,
                                                         std::uint32_t current,
                                                         std::uint32_t maximum) {
    // Only unfinished progress is reported: 4 of 10 goes through, 10 of 10 is refused, and so is
    // any call with a maximum of 0. Reaching the goal is the business of unlock_achievement, as
    // reporting progress does not unlock anything.
    if (!tracking_enabled() || current >= maximum) return false;
    void* stats = state->user_stats();
    return stats && state->indicate_achievement_progress(stats, name.c_str(), current, maximum);
}

bool SteamNetworkingRuntime::set_statistic(const std::string& name, std::int32_t value) {
    // Changes the local value only. Call store_statistics afterwards to send it; several values
    // can be set first and stored together.
    if (!tracking_enabled()) return false;
    void* stats = state->user_stats();
    return stats && state->set_stat_int32(stats, name.c_str(), value);
}

std::optional<std::int32_t> SteamNetworkingRuntime::statistic(const std::string& name) const {
    // An empty optional means that the value could not be read, which keeps a failure apart from a
    // statistic that really is 0.
    if (!tracking_enabled()) return std::nullopt;
    void* stats = state->user_stats();
    std::int32_t value = 0;
    if (!stats || !state->get_stat_int32(stats, name.c_str(), &value)) return std::nullopt;
    return value;
}

bool SteamNetworkingRuntime::store_statistics() {
    // Sends whatever statistics and achievements were changed since the last store.
    // unlock_achievement ends here too, so it also carries along values left by set_statistic.
    if (!tracking_enabled()) return false;
    void* stats = state->user_stats();
    return stats && state->store_stats(stats);
}

// ---- overlay, launch line and joins -------------------------------------------

bool SteamNetworkingRuntime::overlay_enabled() const {
    // Both slots are optional, so they are tested before the call. The answer comes from Steam
    // each time and not from the field of the same name in Impl, which belongs to the dispatch
    // thread.
    if (!state || !state->utils || !state->is_overlay_enabled) return false;
    void* utils = state->utils();
    return utils && state->is_overlay_enabled(utils);
}

bool SteamNetworkingRuntime::overlay_active() const {
    return state && state->overlay_active;
}

std::uint64_t SteamNetworkingRuntime::overlay_activations() const {
    // The counter is atomic, so it can be read from any thread without a lock.
    return state ? state->overlay_activations.load() : 0;
}

std::string SteamNetworkingRuntime::launch_command_line() const {
    return state ? state->read_launch_command_line() : std::string{};
}

std::vector<SteamJoinRequest> SteamNetworkingRuntime::take_join_requests() {
    if (!state) return {};
    // The lock is held across both the move and the clear. Otherwise a request queued between the
    // two would be erased without ever being handed out.
    const std::lock_guard guard(state->join_lock);
    // Moves the requests out in queue order. The emptied elements stay in the deque until clear
    // removes them, so each request is returned once.
    std::vector<SteamJoinRequest> taken(std::make_move_iterator(state->join_requests.begin()),
                                        std::make_move_iterator(state->join_requests.end()));
    state->join_requests.clear();
    return taken;
}

}  // namespace quarrion::platform
