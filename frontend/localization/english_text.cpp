/*
 * Turns a text key into the words a player reads, with English as the last resort behind a
 * catalogue. localized_text takes literal text first, then the catalogue, then english_text, which
 * tries composed objective keys, the fixed table and the prefab names before it makes words out of
 * the key itself. The literal functions go the other way: they wrap free text in a prefix so that
 * it passes through this chain without being looked up. Keys that no source knew are reported to
 * the living FallbackKeyObserver objects through a list shared under one mutex.
 */
#include "frontend/localization/english_text.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/utf8.h"
#include "frontend/localization/fallback_keys.h"
#include "frontend/localization/localization_catalog.h"
#include "frontend/ugc/ugc_prefab_names.h"

namespace quarrion::frontend {

namespace {

// The first 108 keys read exactly as readable_key_text makes them; the rest
// carry texts of their own.
constexpr std::array<EnglishTextEntry, 329> english_table{{
    {"PLAYER_PROFILE", "Player Profile"},
    {"CREATE_MATCH", "Create Match"},
    {"JOIN_MATCH", "Join Match"},
    {"WELCOME", "Welcome"},
    {"QUIT", "Quit"},
    {"SETTINGS", "Settings"},
    {"DEFAULTS", "Defaults"},
    {"CANCEL", "Cancel"},
    {"DONE", "Done"},
    {"CONFIRM", "Confirm"},
    {"KEEP_SETTING", "Keep Setting"},
    {"REVERT", "Revert"},
    {"MASTER_VOLUME", "Master Volume"},
    {"MUSIC_VOLUME", "Music Volume"},
    {"FULLSCREEN", "Fullscreen"},
    {"INVERT_MOUSE", "Invert Mouse"},
    {"RESOLUTION", "Resolution"},
    {"EFFECT_QUALITY", "Effect Quality"},
    {"DRAW_DISTANCE", "Draw Distance"},
    {"SHADER_QUALITY", "Shader Quality"},
    {"TEXTURE_QUALITY", "Texture Quality"},
    {"VSYNC", "Vsync"},
    {"COMPATIBILITY_SHADER", "Compatibility Shader"},
    {"MAIN_GAME_CONTROLS", "Main Game Controls"},
    {"MOUSE_SENSITIVITY", "Mouse Sensitivity"},
    {"FORWARD", "Forward"},
    {"BACKWARD", "Backward"},
    {"LEFT", "Left"},
    {"RIGHT", "Right"},
    {"SNEAK", "Sneak"},
    {"CROUCH", "Crouch"},
    {"SPRINT", "Sprint"},
    {"JUMP", "Jump"},
    {"AIM", "Aim"},
    {"RELOAD", "Reload"},
    {"CYCLE_NEXT_WEAPON", "Cycle Next Weapon"},
    {"INVENTORY_SLOTS", "Inventory Slots"},
    {"TEAM_CHAT", "Team Chat"},
    {"GLOBAL_CHAT", "Global Chat"},
    {"VIEW_MAP", "View Map"},
    {"VIEW_SCORES", "View Scores"},
    {"CHANGE_TEAM", "Change Team"},
    {"CHANGE_CLASS", "Change Class"},
    {"PICK_COLOUR", "Pick Colour"},
    {"KICK_PLAYER", "Kick Player"},
    {"TOOL_HELP", "Tool Help"},
    {"PALETTE_LEFT", "Palette Left"},
    {"PALETTE_RIGHT", "Palette Right"},
    {"PALETTE_UP", "Palette Up"},
    {"PALETTE_DOWN", "Palette Down"},
    {"SAVE", "Save"},
    {"BACK", "Back"},
    {"SELECT", "Select"},
    {"SERVER_BROWSER", "Server Browser"},
    {"CUSTOM_MATCH", "Custom Match"},
    {"HISTORY", "History"},
    {"FRIENDS", "Friends"},
    {"LOCAL", "Local"},
    {"EUROPE", "Europe"},
    {"AUSTRALIA", "Australia"},
    {"REFRESH", "Refresh"},
    {"CONNECT", "Connect"},
    {"START_GAME", "Start Game"},
    {"MATCH_LOBBY", "Match Lobby"},
    {"MATCH_SETTINGS", "Match Settings"},
    {"MATCH_LENGTH", "Match Length"},
    {"PLAYERS", "Players"},
    {"RULES", "Rules"},
    {"CHOOSE_GAME_MODE", "Choose Game Mode"},
    {"GAME_INFO", "Game Info"},
    {"GAME_RULES", "Game Rules"},
    {"PRIVACY", "Privacy"},
    {"MAX_PLAYERS", "Max Players"},
    {"PREFAB_SET", "Prefab Set"},
    {"MODE", "Mode"},
    {"MAP", "Map"},
    {"LEAVE_LOBBY", "Leave Lobby"},
    {"INVITE", "Invite"},
    {"HOST", "Host"},
    {"LEADERBOARD_RANK", "Rank"},
    {"LEADERBOARD_NAME", "Name"},
    {"LEADERBOARD_TOTAL", "Total"},
    {"LEADERBOARD_KILLS", "Kills"},
    {"LEADERBOARD_DEATHS", "Deaths"},
    {"LEADERBOARD_KDR", "KDR"},
    {"LEADERBOARD_WINS", "Wins"},
    {"LEADERBOARD_LOSSES", "Losses"},
    {"LEADERBOARD_HEADSHOT", "Headshot"},
    {"LEADERBOARD_MELEE", "Melee"},
    {"LEADERBOARD_ASSIST", "Assist"},
    {"LEADERBOARD_RETRIBUTION", "Retribution"},
    {"LEADERBOARD_DEFENCE", "Defence"},
    {"LEADERBOARD_SURVIVAL", "Survival"},
    {"LEADERBOARD_ASSAULT", "Assault"},
    {"LEADERBOARD_DEFEND", "Defend"},
    {"LEADERBOARD_ESCORT", "Escort"},
    {"LEADERBOARD_OCCUPY", "Occupy"},
    {"LEADERBOARD_CLAIM", "Claim"},
    {"LEADERBOARD_CONTROL", "Control"},
    {"LEADERBOARD_CONTEST", "Contest"},
    {"LEADERBOARD_BOMB", "Bomb"},
    {"LEADERBOARD_CARRY", "Carry"},
    {"LEADERBOARD_CAPTURE", "Capture"},
    {"LEADERBOARD_UNCOVER", "Uncover"},
    {"LEADERBOARD_STEAL", "Steal"},
    {"LEADERBOARD_DESTROY", "Destroy"},
    {"LEADERBOARD_REPAIR", "Repair"},
    {"LEADERBOARD_FIRST", "First"},
    {"UGC_MAIN_MENU_UGC_BUTTON", "Map Creator"},
    {"WINDOWED", "(windowed)"},
    {"SHOW_SKINS", "Show skins"},
    {"SHOW_OTHER_SKINS", "Show other players' skins"},
    {"WEAPON_MOTION", "Weapon movement"},
    {"ABILITY_HINTS", "Ability key hints"},
    {"ABILITY_HINT_PARACHUTE_DEPLOYED", "Parachute deployed"},
    {"ABILITY_HINT_PARACHUTE_PENDING", "Parachute opens on descent"},
    {"ABILITY_HINT_PARACHUTE_DEPLOY", "{0}: deploy parachute in air"},
    {"ABILITY_HINT_JETPACK", "{0}: thrust"},
    {"ABILITY_HINT_JETPACK_RECHARGE", "{0}: thrust; release + land to recharge"},
    {"SERVER_PASSWORD_PROMPT", "Type the server password and press enter to continue."},
    {"SERVER_PASSWORD_WRONG", "Wrong password. Try again."},
    {"SERVER_PASSWORD_REFUSED", "Wrong server password"},
    {"SERVER_PASSWORD_TIMEOUT", "No server password was entered in time"},
    {"ARENA_DESCRIPTION", "Eliminate all enemies to win the round!"},
    {"LOAD_FAILED", "Loading failed"},
    {"FAVORITE", "Favourite"},
    {"ANTIALIAS", "Anti-alias"},
    {"GRAPHICS_QUALITY", "Model Detail"},
    {"COMPATIBILTY_SHADER", "Compatibility Shader"},
    {"FIRE_USE", "Fire / Use"},
    {"IN_GAME_MENU", "In-Game Menu"},
    {"MAP_VOTE_1", "Vote 1"},
    {"MAP_VOTE_2", "Vote 2"},
    {"MAP_VOTE_3", "Vote 3"},
    {"TOGGLE_HUD", "Toggle HUD"},
    {"UGC_CONTROLS", "Map Creator Controls"},
    {"UGC_GAME_SETTINGS_KEY", "Map Settings"},
    {"UGC_GAME_SETTINGS_HINT", "Press {key_ugc_settings} for the map settings"},
    {"UGC_MAP_SAVE_SUCCESSFULLY", "The map was saved."},
    {"UGC_MAP_SAVE_ERROR", "The map could not be saved."},
    {"UGC_QUIT_WITHOUT_SAVING", "Quit without saving the map?"},
    {"CANCEL_PREFAB_PLACEMENT", "Cancel Construct Placement"},
    {"CARVE_PREFAB", "Carve Construct"},
    {"HOVER_INPUT", "Hover / Parachute"},
    {"OPTION_ONLY_IN_PLAY", "This option is only changeable during play"},
    {"SETTINGS_MESSAGE", "Done to confirm changes or Cancel to exit without saving."},
    {"SETTINGS_GRAPHICS_DISABLED_MESSAGE", "Graphics settings are not changeable during gameplay."},
    {"KEEP_RESOLUTION_PROMPT", "Do you want to keep this resolution setting?"},
    {"PRESS_KEY", "press key"},
    {"PREFABS_MENU", "Construct Library"},
    {"UGC_GAME_DATA", "Game Data Library"},
    {"UGC_BACKPACK_HINT", "Hint - click icons below to remove constructs from your inventory"},
    {"UGC_CAT_BUILDINGSANDWALLS", "Buildings and Walls"},
    {"UGC_CAT_LANDSCAPE", "Landscape"},
    {"UGC_CAT_NATURE", "Nature"},
    {"UGC_CAT_PROPS", "Props"},
    {"UGC_CAT_ROADRAILANDBRIDGES", "Road, Rail and Bridges"},
    {"UGC_CAT_SIGNSANDBANNERS", "Signs and Banners"},
    {"UGC_TOOL_CAT_SPAWNS", "Spawns"},
    {"UGC_TOOL_CAT_BASES", "Bases"},
    {"UGC_TOOL_CAT_CRATE_DROPS", "Crate Drops"},
    {"UGC_TAB_OBJECTIVES_TITLE", "Objectives"},
    {"UGC_PREFAB_SIZE", "Size"},
    {"UGC_PREFAB_SIZE_SMALLEST", "Tiny"},
    {"UGC_PREFAB_SIZE_SMALL", "Small"},
    {"UGC_PREFAB_SIZE_MEDIUM", "Medium"},
    {"UGC_PREFAB_SIZE_LARGE", "Large"},
    {"UGC_PREFAB_SIZE_LARGEST", "Huge"},
    {"UGC_OBJECTIVE_TEAM1_SPAWN_POINTS", "Blue Team Spawn Areas"},
    {"UGC_OBJECTIVE_TEAM2_SPAWN_POINTS", "Green Team Spawn Areas"},
    {"UGC_OBJECTIVE_TEAM1_ZONE", "Blue Team Zone"},
    {"UGC_OBJECTIVE_TEAM2_ZONE", "Green Team Zone"},
    {"UGC_OBJECTIVE_TC_NEUTRAL_ZONES", "Neutral Zone"},
    {"UGC_OBJECTIVE_MH_NEUTRAL_ZONES", "Neutral Zone"},
    {"UGC_OBJECTIVE_DIA_NEUTRAL_ZONES", "Neutral Zone"},
    {"UGC_OBJECTIVE_AMMOCRATE_SPAWNS", "Ammo Crate Spawn Point"},
    {"UGC_OBJECTIVE_HEALTHCRATE_SPAWNS", "Health Crate Spawn Point"},
    {"UGC_OBJECTIVE_BLOCKCRATE_SPAWNS", "Block Crate Spawn Point"},
    {"UGC_OBJECTIVE_BLOCKCOUNT", "Block Count"},
    {"UGC_OBJECTIVE_BOMB_SPAWNS", "Bomb Spawn Point"},
    {"A482", "Health Crate"},
    {"A483", "Ammo Crate"},
    {"A484", "Block Crate"},
    {"A485", "Bomb Spawn Point"},
    {"A486", "Green Spawn Small"},
    {"A487", "Green Spawn Medium"},
    {"A488", "Green Spawn Large"},
    {"A489", "Blue Spawn Small"},
    {"A490", "Blue Spawn Medium"},
    {"A491", "Blue Spawn Large"},
    {"A492", "Green Base Small"},
    {"A493", "Green Base Medium"},
    {"A494", "Green Base Large"},
    {"A495", "Blue Base Small"},
    {"A496", "Blue Base Medium"},
    {"A497", "Blue Base Large"},
    {"A498", "Neutral Base Small"},
    {"A499", "Neutral Base Medium"},
    {"A500", "Neutral Base Large"},
    {"BUTTON_CONNECT_IP", "Connect to IP"},
    {"PUBLIC_MATCH", "Random Match"},
    {"PLAY_ONLINE", "Choose Match"},
    {"INTERNET_ALL", "Online (All)"},
    {"INTERNET_OFFICIAL", "Official"},
    {"INTERNET_USER", "Community"},
    {"FAVORITES", "Favourites"},
    {"US_WEST", "US West"},
    {"US_EAST", "US East"},
    {"EMPTY_SERVERS", "Show Empty Servers"},
    {"FULL_SERVERS", "Show Full Servers"},
    {"NO_SERVERS_FOUND", "No servers found"},
    {"GETTING_SERVER_LIST", "Getting server list"},
    {"QUERYING_LOCAL_SERVERS", "Querying local servers"},
    {"SERVER_CONNECTION_FAILED", "Server connection failed"},
    {"SEARCHING_FOR_PUBLIC_MATCH", "Searching for a public match"},
    {"SEARCHING_FOR_CUSTOM_MATCH", "Searching for a custom match"},
    {"SERVER_SEARCH_FAILED", "Server search failed"},
    {"NETWORK_UNAVAILABLE", "Network unavailable"},
    {"PLAYLISTS", "Ranked Servers"},
    {"RESET_OPTIONS", "Reset all options to their primary state"},
    {"SQUAD_LIST", "Custom Match Lobbies"},
    {"AVAILABLE_SQUADS", "Open Matches"},
    {"JOIN_SQUAD", "Join Match Lobby"},
    {"MATCHMAKING_OFFLINE", "Matchmaking offline"},
    {"MATCHMAKING_READY_TO_REFRESH", "Ready to refresh"},
    {"SEARCHING_FOR_MATCH_LOBBIES", "Searching for match lobbies"},
    {"MATCHMAKING_UNAVAILABLE", "Matchmaking unavailable"},
    {"NO_MATCH_LOBBIES_FOUND", "No open matches found"},
    {"LOBBY_DETAILS_UNAVAILABLE", "Lobby details unavailable"},
    {"CONTENT_REQUIRED", "Content required"},
    {"UGC_MENU_SUBSCRIBE", "Browse Workshop"},
    {"UGC_MENU_PUBLISH_MAP", "Publish Map"},
    {"UGC_MENU_MAP_EDITOR", "Map Editor"},
    {"UGC_SQUADS_MENU_TITLE", "Map Creator Lobbies"},
    {"UGC_SQUADS_LOBBY_TITLE", "Map Creator Lobby"},
    {"UGC_SQUADS_MENU_JOIN", "Join Lobby"},
    {"UGC_SQUADS_MENU_NEW_LOBBY", "New Lobby"},
    {"UGC_OPEN_LOBBIES", "Available Lobbies"},
    {"UGC_SETTINGS", "Map Creator Settings"},
    {"UGC_MAP_TITLE", "Map Title"},
    {"UGC_PREFAB_SET_LUNAR", "Lunar"},
    {"UGC_PREFAB_SET_DESERT", "Desert"},
    {"UGC_PREFAB_SET_GRASSLAND", "Grassland"},
    {"UGC_PREFAB_SET_MOUNTAIN", "Mountain"},
    {"UGC_PREFAB_SET_TEMPLE", "Temple"},
    {"UGC_PREFAB_SET_URBAN", "Urban"},
    {"CTF_AND_CLASSIC_CTF", "CTF and Classic CTF"},
    {"SEARCHING_FOR_UGC_LOBBIES", "Searching for map creator lobbies"},
    {"NO_UGC_LOBBIES_FOUND", "No available lobbies"},
    {"SELECT_UGC_LOBBY", "Select a lobby"},
    {"MAP_CREATOR_LOBBY_INFO", "Lobby Info"},
    {"NO_LOCAL_MAPS", "No local maps found"},
    {"NO_LOCAL_UGC_MAPS", "No local maps available"},
    {"SELECT_A_LOCAL_MAP", "Select a local map"},
    {"MAP_PREVIEW_UNAVAILABLE", "Map preview unavailable"},
    {"UGC_PREVIEW_PUBLISH", "Preview"},
    {"KICK_YES", "Yes"},
    {"KICK_NO", "No"},
    {"UGC_CHANGED_SINCE_PUBLISH", "Changed since publishing"},
    {"UGC_PUBLISH_CONFIRMATION", "Publish this map to the Workshop?"},
    {"VUDOZEVIR_LICENSE_MESSAGE",
     "Publishing confirms that you have the rights to share this content."},
    {"UGC_UPLOADING_MAP_MESSAGE", "Uploading map to the Workshop"},
    {"UGC_UPLOAD_ERROR", "The map could not be uploaded"},
    {"UGC_DELETE_MAP_CONFIMATION", "Delete this local map?"},
    {"UGC_DELETING_MAP_MESSAGE", "Deleting local map"},
    {"UGC_MAP_DELETED_SUCCESSFULLY", "Map deleted successfully"},
    {"UGC_OPERATION_ERROR", "The operation could not be completed"},
    {"LEADERBOARD_UNAVAILABLE", "Leaderboard unavailable"},
    {"LEADERBOARD_LASTMANSTANDING", "Last Man Standing"},
    {"LEADERBOARD_KILLSURVIVOR", "Kill Survivor"},
    {"LEADERBOARD_KILLSASLASTMAN", "Kills as Last Man"},
    {"CONNECTING_PLEASE_WAIT", "Connecting, please wait"},
    {"PROFILE_NOT_FOUND", "Profile not found"},
    {"KILL_DEATH_RATIO", "Kill / Death Ratio"},
    {"CTF_TITLE", "Capture the Flag"},
    {"CLASSIC_CTF_TITLE", "Classic CTF"},
    {"TDM_TITLE", "Team Deathmatch!"},
    {"TC_TITLE", "Territory Control"},
    {"MULTIHILL_TITLE", "Multi-Hill!"},
    {"OCCUPATION_MODE_TITLE", "Occupation!"},
    {"VIP_MODE_TITLE", "VIP"},
    {"ZOMBIE_MODE_TITLE", "Zombie!"},
    {"DIAMOND_MINE_TITLE", "Diamond Mine!"},
    {"DEMOLITION_TITLE", "Demolition!"},
    {"TUTORIAL_MODE_TITLE", "Tutorial"},
    {"TDM_DESCRIPTION", "Work together to eliminate the enemy team!"},
    {"CTF_DESCRIPTION",
     "Grab the enemy intel and return it to your base while defending your own!"},
    {"ZOMBIE_MODE_DESCRIPTION", "Zombies spread the virus; survivors try to stay alive!"},
    {"VIP_MODE_DESCRIPTION", "Protect your VIP while hunting the enemy VIP."},
    {"TC_DESCRIPTION", "Occupy enemy territories and defend your own."},
    {"MULTIHILL_DESCRIPTION", "Fight to control the changing hill points."},
    {"OCCUPATION_MODE_DESCRIPTION", "Green controls the base; Blue must bomb it."},
    {"DIAMOND_MINE_DESCRIPTION", "Mine diamonds and cash them in at drop-off points."},
    {"DEMOLITION_DESCRIPTION", "Destroy the enemy base before they destroy yours!"},
    {"TUTORIAL_DESCRIPTION", "Learn the basics of Harrowdeep."},
    {"UGC_DESCRIPTION", "Create and test a custom voxel map."},
    {"INITIALISING_MAP", "Initialising map"},
    {"RECEIVING_MAP", "Receiving map"},
    {"SYNCING_MAP", "Synchronising map"},
    {"RECEIVING_SERVER_PACKS", "Receiving server content"},
    {"CHECKING_MAP", "Checking map"},
    {"MAP_READY", "Map ready"},
    {"CONNECTING_TO_SERVER", "Connecting to server"},
    {"ASSET_PRELOAD_FAILED", "Asset preload failed"},
    {"ERROR_TIMEOUT", "Connection timed out"},
    {"YOU_GOT_REVENGE", "You got revenge on {0}!"},
    {"YOU_ARE_DOMINATING", "You are dominating {0}!"},
    {"THEY_GOT_REVENGE", "{0} got revenge on you!"},
    {"THEY_ARE_DOMINATING", "{0} is dominating you!"},
    {"KILL2", "Double kill!"},
    {"KILL3", "Triple kill!"},
    {"KILL4", "Quadruple kill!"},
    {"KILL5", "Rampage!"},
    {"KILLM", "{0} kills in a row!"},
    {"RECEIVED_N_SERVERS", "Received {0} servers"},
    {"RECEIVED_ONE_SERVER", "Received {0} server"},
    // A refused key binding: the key's name, then what already holds it.
    {"A959", "{0} is already used for {1}."},
    // The friends list's one-word states, in capitals as its other states
    // ("IN GAME", "REQUEST SENT") are drawn.
    {"ONLINE", "ONLINE"},
    {"OFFLINE", "OFFLINE"},
    {"FOUND", "FOUND"},
    {"INCOMING", "INCOMING"},
    {"PAUSE_REASON_MATCH_ENDED", "The match has ended"},
    {"PAUSE_REASON_JOIN_TEAM_FIRST", "Join a team first"},
    {"PAUSE_REASON_CLASSES_LOCKED", "Your team's class is locked"},
    {"PAUSE_REASON_ONE_CLASS", "Your team offers one class"},
    {"PAUSE_REASON_EDITOR_TEAM", "The map editor keeps your team"},
    {"PAUSE_REASON_VIP_TEAM", "The VIP stays with the team"},
    {"PAUSE_REASON_TEAMS_LOCKED", "Both teams are locked"},
    {"DEATH_CLASS_CHANGE_HINT", "Press {key_change_class} to change class before you respawn"},
}};

// Lower case is left out on purpose: english_text uses this test to tell a plain key, which may be
// turned into words, from mixed-case names and sentences, which it returns untouched. The bytes of
// a multi-byte UTF-8 character fail it too, whether char is signed or not.
bool is_key_byte(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Replaces from left to right in place. The from text must not be empty, since find would then
// match at every position and the loop would not end.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
    // The search goes on behind the inserted text, so a replacement that contains the searched
    // text is not found again. The acronym pair "C4" to "C4" relies on this to finish.
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// Both prefixes end in '|', which is_key_byte rejects, so a key made only of key bytes can never
// be taken for a composed one. The fields after the prefix are split by '|' as well.
constexpr std::string_view objective_row = "UGC_OBJECTIVE_ROW|";
constexpr std::string_view objective_value = "UGC_OBJECTIVE_VALUE|";
// Counted in code points, not bytes: a literal in UTF-8 may take up to four times as many bytes,
// 1024 here, plus the prefix.
constexpr std::size_t max_literal_code_points = 256;

}  // namespace

// The span looks into constant static data, so it stays valid for the whole run and lists the
// entries in table order.
std::span<const EnglishTextEntry> english_text_table() {
    return english_table;
}

// Makes title case words from the key alone, with no lookup and no report to the observers. For
// example "MAX_PLAYERS" gives "Max Players". An empty key gives an empty string.
std::string readable_key_text(std::string_view key) {
    // At most one of the two group prefixes is dropped, because they name the family of the key
    // and not the thing shown: "LEADERBOARD_LOSSES" reads "Losses". The counts passed to
    // remove_prefix are the prefix lengths, 5 and 12, and must change along with the strings.
    if (key.size() > 4 && key.starts_with("RULE_")) {
        key.remove_prefix(5);
    } else if (key.starts_with("LEADERBOARD_")) {
        key.remove_prefix(12);
    }
    std::string words;
    words.reserve(key.size());
    bool word_start = true;
    for (const char c : key) {
        // Each underscore becomes one blank, so a doubled underscore leaves two blanks and a
        // leading one leaves a blank in front.
        if (c == '_') {
            words += ' ';
            word_start = true;
            continue;
        }
        // The case tests cover ASCII letters only. Digits, punctuation and the bytes of multi-byte
        // characters go to the last branch and are copied unchanged.
        const bool upper = c >= 'A' && c <= 'Z';
        const bool lower = c >= 'a' && c <= 'z';
        if (word_start && lower) {
            words += static_cast<char>(c - 'a' + 'A');
        } else if (!word_start && upper) {
            words += static_cast<char>(c - 'A' + 'a');
        } else {
            words += c;
        }
        // Cleared after a digit too, so only the first character of a word can be a capital:
        // "3D_VIEW" becomes "3d View".
        word_start = false;
    }
    // Written in the form the loop above leaves them, with one capital in front. Capitals stand
    // only at the start of a word there, so an entry matches only at a word's start, but also when
    // the word goes on: a new short entry changes every longer word that begins with it.
    static constexpr std::array<std::array<std::string_view, 2>, 8> acronyms{{
        {"Ctf", "CTF"},
        {"Tdm", "TDM"},
        {"Vip", "VIP"},
        {"Ugc", "UGC"},
        {"Kdr", "KDR"},
        {"Rpg", "RPG"},
        {"C4", "C4"},
        {"Smg", "SMG"},
    }};
    // Runs after the title casing, which would otherwise lower the capitals again: "CTF_SCORE" is
    // first "Ctf Score" and then "CTF Score".
    for (const auto& [from, to] : acronyms)
        replace_all(words, from, to);
    return words;
}

// The order of the steps matters: composed forms are taken apart first, then the exact lookups
// run, and the key is spelled out only when these fail. A result is always returned, so a caller
// needs no error path; what could not be resolved shows up through record_fallback_key.
std::string english_text(std::string_view key) {
    if (key.size() > 7 && key.starts_with(literal_prefix))
        return std::string(key.substr(literal_prefix.size()));
    // A row holds a title key and a maximum: "UGC_OBJECTIVE_ROW|UGC_OBJECTIVE_TEAM1_ZONE|4" reads
    // "Blue Team Zone (Max: 4)". The title goes through english_text again, so it may be any form
    // this function accepts.
    if (key.starts_with(objective_row)) {
        const std::string_view rest = key.substr(objective_row.size());
        // Split at the last bar, so the title part may hold bars of its own. Without a second bar
        // the key is not composed and goes on to the lookups below.
        const std::size_t bar = rest.rfind('|');
        if (!rest.empty() && bar != std::string_view::npos)
            return english_text(rest.substr(0, bar)) +
                   " (Max: " + std::string(rest.substr(bar + 1)) + ")";
    }
    // A value holds the current count and the maximum, both as text: "UGC_OBJECTIVE_VALUE|3|8"
    // reads "3 / 8". Neither part is looked up or parsed as a number.
    if (key.starts_with(objective_value)) {
        const std::string_view rest = key.substr(objective_value.size());
        const std::size_t bar = rest.find('|');
        if (!rest.empty() && bar != std::string_view::npos) {
            const std::string_view current = rest.substr(0, bar);
            const std::string_view maximum = rest.substr(bar + 1);
            // A maximum of "0" shows the count alone, so "UGC_OBJECTIVE_VALUE|3|0" reads "3". The
            // comparison is on the text, so only the single digit counts as zero.
            if (maximum == "0") return std::string(current);
            return std::string(current) + " / " + std::string(maximum);
        }
    }
    // Asked for many keys every frame: the table by key, made once.
    static const std::unordered_map<std::string_view, std::string_view> by_key = [] {
        // The static initialiser runs on the first call that gets this far, and the language makes
        // it safe when several threads arrive together. The map holds views into english_table,
        // which outlives it, so no text is copied.
        std::unordered_map<std::string_view, std::string_view> map;
        map.reserve(english_table.size());
        // emplace keeps the entry already there, so if a key were listed twice in the table, the
        // earlier text would win.
        for (const EnglishTextEntry& entry : english_table)
            map.emplace(entry.key, entry.text);
        return map;
    }();
    // A hit returns before anything is recorded. That is why it matters to list keys whose text
    // equals their spelled-out form: "QUIT" would read "Quit" either way, but without its entry it
    // would be reported as a fallback.
    if (const auto found = by_key.find(key); found != by_key.end())
        return std::string(found->second);
    // Asked after the table, so a table entry overrides a prefab name, and before the test of the
    // key's bytes, so a known prefab is neither returned raw nor reported.
    if (const auto prefab = ugc_prefab_display_name(key)) return std::string(*prefab);
    // all_of is true for an empty key, which therefore goes on to readable_key_text and comes back
    // empty without a report.
    if (!std::all_of(key.begin(), key.end(), is_key_byte)) {
        // A key in mixed case ("GAME_Wins_Total") is shown as it stands;
        // a sentence (it has blanks) is text, not a key.
        if (key.find('_') != std::string_view::npos &&
            key.find_first_of(" \t\n") == std::string_view::npos)
            record_fallback_key(key);
        return std::string(key);
    }
    // Reached only by plain keys that no lookup knows, such as "RULE_SOMETHING_NEW", which reads
    // "Something New" and is reported. "CTF" comes back as "CTF" and is not.
    std::string words = readable_key_text(key);
    // A key shown as its own words (a number, a single letter) is no loss.
    if (words != key) record_fallback_key(key);
    return words;
}

// The literal test must come before the catalogue. Otherwise a player named "PLAYERS" would be
// looked up as a key and shown as the menu word instead of the name.
std::string localized_text(const LocalizationCatalog& catalog, std::string_view key) {
    if (key.starts_with(literal_prefix)) return std::string(key.substr(literal_prefix.size()));
    if (const auto text = catalog.lookup(key)) return std::string(*text);
    return english_text(key);
}

// The result is a key for localized_text and not text to draw directly, since it still carries the
// prefix.
std::string literal_text(std::string_view text) {
    std::string out;
    assign_literal_text(out, text);
    return out;
}

// Writes into the caller's string, so one that is filled again and again can reuse its buffer. The
// text must not be a view into out, because the first assign overwrites out before the text is
// read.
void assign_literal_text(std::string& out, std::string_view text) {
    out.assign(literal_prefix);
    // The prefix length is used as a byte count, so the cut falls between code points and leaves
    // no half character at the end.
    out.append(text.substr(0, core::utf8_code_point_prefix_length(text, max_literal_code_points)));
    // Starts behind the prefix, so the marker itself is never altered. Control bytes such as tabs
    // and line breaks become one blank each, which keeps the length: "a\tb" is stored as "a b".
    for (std::size_t i = literal_prefix.size(); i < out.size(); ++i) {
        // Where char is signed, the bytes of multi-byte characters are negative and would pass the
        // test below 0x20. The cast keeps them from being blanked.
        const auto byte = static_cast<unsigned char>(out[i]);
        if (byte < 0x20 || byte == 0x7F) out[i] = ' ';
    }
}

// Cuts at the first line break before the text is wrapped, since assign_literal_text would turn
// the break into a blank and run the lines together. With no break find_first_of gives npos and
// the whole text is kept; a text that starts with a break gives a literal with nothing in it.
std::string literal_first_line(std::string_view text) {
    return literal_text(text.substr(0, text.find_first_of("\r\n")));
}

// ---- The observers of keys that reached the general fallback.

struct FallbackKeyObserver::Shared {
    // Read and changed only under fallback_observers_mutex. The transparent comparison lets find
    // take a string_view without building a string.
    std::set<std::string, std::less<>> keys;
};

namespace {

// The installed observers behind one lock; the flag, read without it, keeps
// a key nobody observes at one atomic load.
std::atomic<bool> fallback_observed{false};
// Guards the list and the key set of each observer in it. It is not recursive, so code that holds
// it must not call english_text, which may record a key and lock it again.
std::mutex fallback_observers_mutex;
// Pointers that are not owned: each one belongs to a FallbackKeyObserver, which adds it when
// constructed and takes it out before the set is freed.
std::vector<FallbackKeyObserver::Shared*> fallback_observers;

}  // namespace

// May be called from several threads. The flag is only a shortcut: a stale value costs a needless
// lock or misses a key that races with an observer being installed, while the list itself is only
// walked under the lock.
void record_fallback_key(std::string_view key) {
    if (!fallback_observed.load(std::memory_order_acquire)) return;
    const std::lock_guard lock(fallback_observers_mutex);
    // Each installed observer gets the key, so nested ones do not take keys from each other. The
    // find comes first because a key drawn every frame is normally there already, and emplace
    // would build a string for it each time.
    for (FallbackKeyObserver::Shared* observer : fallback_observers)
        if (observer->keys.find(key) == observer->keys.end()) observer->keys.emplace(key);
}

// Collecting starts here: keys that fell back earlier are not in the set. The list gets the
// address of Shared on the heap, not of this object.
FallbackKeyObserver::FallbackKeyObserver() : shared(std::make_unique<Shared>()) {
    const std::lock_guard lock(fallback_observers_mutex);
    fallback_observers.push_back(shared.get());
    fallback_observed.store(true, std::memory_order_release);
}

// The body runs before the member shared is destroyed, so the pointer leaves the list while its
// set still exists. Taking the lock also waits for a record_fallback_key that is writing to this
// set.
FallbackKeyObserver::~FallbackKeyObserver() {
    const std::lock_guard lock(fallback_observers_mutex);
    std::erase(fallback_observers, shared.get());
    // Worked out from the list and not simply cleared, so other observers that are still alive go
    // on receiving keys.
    fallback_observed.store(!fallback_observers.empty(), std::memory_order_release);
}

// Returns a copy made under the lock, sorted and without duplicates, that later keys do not
// change. The set is not emptied, so a second call gives the earlier keys again along with any new
// ones.
std::vector<std::string> FallbackKeyObserver::keys() const {
    const std::lock_guard lock(fallback_observers_mutex);
    return {shared->keys.begin(), shared->keys.end()};
}

}  // namespace quarrion::frontend
