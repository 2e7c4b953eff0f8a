/*
 * Turns numeric game codes into what the HUD shows: text keys, labels and icon paths, and also
 * decides on the crosshair and the messages after a kill. Score reasons, awards and disconnect
 * statuses index fixed tables, so an entry's position is its code. Kill icons come from a switch
 * that uses either a fixed picture or the icon of a catalogue tool, with an empty string for no
 * icon. Kill messages take two steps: first the keys and arguments meant for the local player,
 * then the localized text of each. The functions keep no state.
 */
#include "frontend/hud/retail_hud_rules.h"

#include <array>

#include "frontend/hud/retail_template.h"
#include "network/protocol168/packets/roster.h"
#include "network/protocol168/packets/runtime.h"
#include "world/gameplay/weapon_catalog.h"

namespace quarrion::frontend {

namespace {

// Score reasons by byte: the retail key and the English label.
struct ScoreReason {
    // Empty for a byte without a reason; such an entry still holds its slot so that the bytes
    // after it match.
    std::string_view key;
    // Labels repeat, as "Carrier Defend" does at 30 and 43, so a reason has to be told apart by
    // its key.
    std::string_view label;
};

// The position is the reason byte, so entries must not be removed or inserted midway: without the
// empty one at 35, Occ_Disposal would slip from 36 to 35 and the later reasons with it. The
// compiler would not object to a missing entry, since the written size fills the end with an empty
// one.
constexpr std::array<ScoreReason, 83> score_reasons{{
    {"", ""},
    {"TDM_Kill", "Kill"},
    {"TDM_Suicide", "Suicide"},
    {"TDM_Headshot", "Headshot"},
    {"TDM_Melee", "Melee"},
    {"TDM_Assist", "Assist"},
    {"TDM_TeamKill", "Team Kill"},
    {"TDM_Revenge", "Death Revenge"},
    {"TDM_Distract", "Distraction"},
    {"TDM_Payback", "Payback"},
    {"TDM_Reload", "Reloading Kill"},
    {"TDM_Defend", "Defend"},
    {"VIP_Survive", "VIP Survive"},
    {"VIP_Escort", "VIP Escort"},
    {"VIP_KillEnemyVIP", "Kill Enemy VIP"},
    {"VIP_Distract", "VIP Distraction"},
    {"VIP_Kill", "VIP Kill"},
    {"VIP_Assault", "Close to VIP"},
    {"VIP_Assault_Enemy", "VIP Assault"},
    {"VIP_Defend", "VIP Defend"},
    {"TC_Occupy", "Controlled Territories"},
    {"TC_Claim", "Claim Territory"},
    {"TC_Control", "Control Territory"},
    {"TC_Defend", "Defend Territory"},
    {"TC_Assault", "Assault Territory"},
    {"TC_Contend", "Contest hill"},
    {"OCC_Occupy", "Occupy"},
    {"OCC_Carry", "Carry Bomb"},
    {"OCC_Boom", "BOOM!"},
    {"OCC_Distract", "Bomb Distraction"},
    {"OCC_Carrier_Defend", "Carrier Defend"},
    {"OCC_Defend", "Bomb Defend"},
    {"OCC_Assault", "Close to Bomb"},
    {"OCC_Survive", "Survive Blast"},
    {"OCC_Intercept", "Intercept Carrier"},
    {"", ""},
    {"Occ_Disposal", "Bomb Disposal"},
    {"Occ_Intercept_Disposal", "Intercept Disposal"},
    {"DIA_Capture", "Capture"},
    {"DIA_Uncover", "Uncover Diamond"},
    {"DIA_Carry", "Carry diamond"},
    {"DIA_Escort", "Diamond Escort"},
    {"DIA_Distract", "Diamond Distraction"},
    {"DIA_Carrier_Defend", "Carrier Defend"},
    {"DIA_Defend", "Diamond Defend"},
    {"DIA_Assault", "Diamond Assault"},
    {"DIA_Intercept", "Intercept Carrier"},
    {"", ""},
    {"", ""},
    {"CTF_Capture", "Capture Flag"},
    {"CTF_Carry", "Carry Flag"},
    {"CTF_Escort", "Flag Escort"},
    {"CTF_Claim", "First to Claim Flag"},
    {"CTF_Distract", "Flag Distraction"},
    {"CTF_Defend", "Flag Defend"},
    {"CTF_Assault", "Close to Flag"},
    {"CTF_Assault_Enemy", "Flag Assault"},
    {"CTF_Carrier_Defend", "Flag Carrier Defend"},
    {"CTF_Intercept", "Flag Intercept"},
    {"ZOM_Survive", "Survive"},
    {"ZOM_LastMan", "Last Man Standing"},
    {"ZOM_KillSurvivor", "Kill Survivor"},
    {"ZOM_LastManZombieKill", "LMS Zombie Kill"},
    {"", ""},
    {"", ""},
    {"", ""},
    {"", ""},
    {"", ""},
    {"", ""},
    {"DEM_Destroy", "Destroy Base"},
    {"DEM_Repair", "Repair Base"},
    {"DEM_Defend", "Defend Base"},
    {"DEM_Assault", "Assault Base"},
    {"", ""},
    {"", ""},
    {"", ""},
    {"MH_Occupy", "Occupy"},
    {"MH_First", "First to Hill"},
    {"MH_Claim", "Claim Hill"},
    {"MH_Control", "Control Hill"},
    {"MH_Defend", "Defend Hill"},
    {"MH_Assault", "Assault Hill"},
    {"MH_Contest", "Contest Hill"},
}};

// Indexed by award number, from MOST_DistanceTravelled at 0 to MOST_Dominations at 29.
constexpr std::array<std::string_view, 30> game_stat_award_keys{
    "MOST_DistanceTravelled",
    "MOST_TimeInAir",
    "MOST_HealthCratesCollected",
    "MOST_AmmoCratesCollected",
    "MOST_BlockCratesCollected",
    "MOST_Kills",
    "MOST_KillsAtLowHealth",
    "MOST_Teabags",
    "MOST_Headshots",
    "MOST_BlocksPlaced",
    "MOST_BlocksDestroyed",
    "BIGGEST_KillStreak",
    "BIGGEST_CollapsingObject",
    "BIGGEST_RangedKill",
    "MOST_MeleeKills",
    "MOST_BrainsEaten",
    "MOST_Distractions",
    "MOST_Defends",
    "MOST_Assists",
    "MOST_AirStrikesSurvived",
    "MOST_DamageTaken",
    "HIGHEST_Block",
    "MOST_HeadshotsReceived",
    "MOST_SnipersKilled",
    "FEWEST_ShotsFired",
    "MOST_Suicides",
    "MOST_KillSteals",
    "MOST_TimeOnFire",
    "MOST_Dominated",
    "MOST_Dominations",
};

// Statuses 0 to 30; every other status closes the connection plainly.
constexpr std::array<std::string_view, 31> disconnect_status_keys{
    "CONNECTION_CLOSED",
    "A940",
    "KICKED_ERROR",
    "SERVER_OUT_OF_DATE",
    "SERVERFULL_ERROR",
    "NO_STEAM_CONNECTION",
    "NO_VAC_CONNECTION",
    "CONNECTION_CLOSED",
    "INVALID_SESSION_TICKET",
    "YOU_HAVE_BEEN_VAC_BANNED",
    "CLIENT_OUT_OF_DATE",
    "UNABLE_TO_CONNECT_TO_SERVER",
    "RANKED_CONNECTION",
    "INVALID_DATA",
    "A953",
    "A954",
    "A955",
    "CUSTOM_CONNECTION",
    "",
    "A958",
    "CONNECTION_CLOSED",
    "INVALID_SESSION_TICKET",
    "A961",
    "A958",
    "A958",
    "A958",
    "LOBBY_ERROR_CLOSED",
    "LOBBY_ERROR_LOBBY_FULL",
    "LOBBY_ERROR_UNKNOWN",
    "LOBBY_ERROR_SERVER_CONNECTION_FAILED",
    "UGC_LOBBY_PUBLISHING_ERROR",
};

// Ends in a slash because the bare name is appended directly: "fall" becomes
// png/ui/kill_types/fall.png.
constexpr std::string_view kill_type_icon_prefix = "png/ui/kill_types/";

std::string kill_type_icon(std::string_view name) {
    std::string path(kill_type_icon_prefix);
    path += name;
    path += ".png";
    return path;
}

// An unknown killer counts as not carrying the tool, so the caller needs no null check of its own.
bool loadout_has(const network::RemotePlayerReplica* killer, std::uint8_t tool) {
    if (killer == nullptr) return false;
    for (const std::uint8_t id : killer->loadout)
        if (id == tool) return true;
    return false;
}

// The tool of each kill type whose icon is a catalogue tool's; 0 for none.
std::uint8_t kill_type_tool(std::uint8_t kill_type) {
    // Consulted from the default branch of kill_icon_asset, so kill types with a fixed picture or
    // a tool that depends on the killer are absent here. Types such as 11 and 20 end at 0 and get
    // no icon.
    switch (kill_type) {
        case 3:
            return 11;
        case 5:
            return 13;
        case 6:
            return 14;
        case 14:
            return 20;
        case 15:
            return 21;
        case 17:
            return 25;
        case 18:
            return 16;
        case 21:
            return 29;
        case 22:
            return 31;
        case 23:
            return 32;
        case 24:
        case 25:
            return 33;
        // From here on the tool is the kill type plus 23: 31 gives 54 and 36 gives 59.
        case 31:
            return 54;
        case 32:
            return 55;
        case 33:
            return 56;
        case 34:
            return 57;
        case 35:
            return 58;
        case 36:
            return 59;
        default:
            return 0;
    }
}

}  // namespace

// A byte can reach 255 while the table ends at 82, hence the bound; past it the key is empty, as
// for an unassigned byte. The view refers to a string literal and stays valid for the whole run.
std::string_view retail_score_reason_key(std::uint8_t reason) {
    return reason < score_reasons.size() ? score_reasons[reason].key : std::string_view{};
}

// Reads the same entry as the key lookup, so key and label are empty for the same bytes.
std::string_view retail_score_reason_english_label(std::uint8_t reason) {
    return reason < score_reasons.size() ? score_reasons[reason].label : std::string_view{};
}

// The award is signed, so negatives are turned away before the cast, which would make a huge index
// of -1.
std::string_view retail_game_stat_award_key(int award) {
    if (award < 0 || award >= static_cast<int>(game_stat_award_keys.size())) return {};
    return game_stat_award_keys[static_cast<std::size_t>(award)];
}

// The result can be empty: status 18 lies inside the table but has no key. Statuses from 31 up
// give CONNECTION_CLOSED.
std::string_view retail_disconnect_status_key(std::uint32_t status) {
    if (status < disconnect_status_keys.size()) return disconnect_status_keys[status];
    return "CONNECTION_CLOSED";
}

// Statuses 23 to 25 share the key A958 in the status table, and this second key tells them apart.
// Status 19 has the same A958 but no kick reason.
std::string_view retail_disconnect_kick_reason_key(std::uint32_t status) {
    switch (status) {
        case 23:
            return "KICK_REASON_GRIEFING";
        case 24:
            return "KICK_REASON_HACKING";
        case 25:
            return "KICK_REASON_ABUSE";
        default:
            return {};
    }
}

bool retail_crosshair_visible(std::optional<int> mode, bool zoomed, bool usable) {
    // Without a mode, usable alone decides, just as for has_ammunition.
    if (!mode) return usable;
    // The two zoom modes ignore usable, so a zoomed_only crosshair shows while zoomed even if
    // usable is false. A value outside the four modes hides it.
    switch (*mode) {
        case world::crosshair_mode::zoomed_only:
            return zoomed;
        case world::crosshair_mode::unzoomed:
            return !zoomed;
        case world::crosshair_mode::always:
            return true;
        case world::crosshair_mode::has_ammunition:
            return usable;
        default:
            return false;
    }
}

// Copies the catalogue's icon path. An id without a definition gives an empty string, which
// kill_icon_asset can take as the cue to try its next source.
std::string kill_tool_icon(std::uint8_t tool) {
    const world::WeaponDefinition* definition = world::find_weapon_definition(tool);
    return definition != nullptr ? std::string(definition->hud_icon) : std::string();
}

// The killer may be null: the fixed pictures and the tools tied to a kill type do not need one.
std::string kill_icon_asset(std::uint8_t kill_type, const network::RemotePlayerReplica* killer,
                            std::optional<std::uint8_t> last_tool) {
    switch (kill_type) {
        case 0:
        case 2: {
            // last_tool takes precedence; the killer's own tool_id is asked when last_tool is
            // absent or has no icon. Without a killer to fall back on, the result is empty.
            if (last_tool) {
                std::string icon = kill_tool_icon(*last_tool);
                if (!icon.empty()) return icon;
            }
            return killer != nullptr ? kill_tool_icon(killer->tool_id) : std::string();
        }
        case 1:
            return kill_type_icon("headshot");
        case 4:
            // Two tools share this kill type and the loadout decides: 16 if the killer carries it,
            // otherwise 12, also for an unknown killer.
            return kill_tool_icon(loadout_has(killer, 16) ? 16 : 12);
        case 7:
            return kill_type_icon("fall");
        case 8:
        case 9:
            return kill_type_icon("change_team");
        case 10:
            return kill_type_icon("change_class");
        case 12:
            return kill_type_icon("corpse");
        case 13:
            return kill_type_icon("grave");
        case 16:
            // This picture sits in the weapons folder, so its path is written out instead of built
            // by kill_type_icon.
            return "png/ui/weapons/air_struke.png";
        case 19:
            return kill_type_icon("shrapnel");
        case 26:
            return kill_type_icon("sudden_death");
        default: {
            const std::uint8_t tool = kill_type_tool(kill_type);
            // 0 means no mapping here, so it must not reach the catalogue as a tool id.
            return tool != 0 ? kill_tool_icon(tool) : std::string();
        }
    }
}

// Lists the messages in the order revenge, domination, streak: up to two for a local victim and
// three for a local killer. A kill between two other players gives none.
std::vector<KillAnnouncement> kill_announcements(const network::KillActionPacket& packet,
                                                 std::optional<std::uint8_t> local_player,
                                                 std::string_view victim_name,
                                                 const std::string* killer_name) {
    std::vector<KillAnnouncement> out;
    // Without a killer name nothing is announced, not even a streak, although streaks do not use
    // the name.
    if (!local_player || killer_name == nullptr) return out;
    const bool domination = packet.first_relationship;
    const bool revenge = packet.second_relationship;
    // The victim's side is checked first and returns, so local players who kill themselves get the
    // victim's messages and no streak.
    if (packet.victim_id == *local_player) {
        if (revenge) out.push_back({"THEY_GOT_REVENGE", *killer_name, "ks_revenge"});
        if (domination) out.push_back({"THEY_ARE_DOMINATING", *killer_name, "ks_domination"});
        return out;
    }
    if (packet.killer_id != *local_player) return out;
    if (revenge) out.push_back({"YOU_GOT_REVENGE", std::string(victim_name), "ks_revenge"});
    if (domination)
        out.push_back({"YOU_ARE_DOMINATING", std::string(victim_name), "ks_domination"});
    static constexpr std::array<std::string_view, 4> streak_keys{"KILL2", "KILL3", "KILL4",
                                                                 "KILL5"};
    const std::uint8_t streak = packet.fifth_value;
    // Streaks of 2 to 5 have a key each and need no argument: 3 picks index 1, KILL3. The range
    // keeps the subtraction inside the four entries, and a streak of 0 or 1 adds nothing.
    if (streak >= 2 && streak <= 5) {
        out.push_back({streak_keys[streak - 2], {}, {}});
    } else if (streak > 5) {
        // From 6 on, one key serves every streak and carries the count: 7 gives KILLM with the
        // argument "7".
        out.push_back({"KILLM", std::to_string(streak), {}});
    }
    return out;
}

std::string kill_announcement_text(const KillAnnouncement& announcement,
                                   const std::function<std::string(std::string_view)>& localize) {
    // Calling an empty std::function would throw, so without a localizer the key itself serves as
    // the template.
    const std::string text = localize ? localize(announcement.key) : std::string(announcement.key);
    // One argument is passed even when it is empty, as it is for KILL2 to KILL5.
    const std::string arguments[] = {announcement.argument};
    return format_retail_template(text, arguments);
}

}  // namespace quarrion::frontend
