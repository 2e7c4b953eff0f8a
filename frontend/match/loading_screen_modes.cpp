// The constant tables of the loading screens: modes, map pictures, map
// previews and the reward rows of the scores tab.
#include <algorithm>
#include <array>
#include <cmath>

#include "frontend/match/loading_screen.h"

namespace quarrion::frontend {
namespace {

// One row answers two lookups in resolve_server_mode: by `mode`, then by the normal form of
// `title_key`. The title key also picks the infographic, so changing it can change the picture as
// well as the caption.
struct ModeRow {
    std::string_view mode;
    std::string_view title_key;
    std::string_view description_key;
};

// Row order decides ties in the title pass. OCCUPATION_MODE_TITLE stands in two rows, so a lookup
// by that title gives "oc", the earlier one, while the id "occ" still finds its own row. Ids must
// be written in normal form, lower-case letters and digits, because they are compared with ==.
constexpr std::array<ModeRow, 15> mode_table{{
    {"nor", "ARENA", "ARENA_DESCRIPTION"},
    {"arena", "ARENA", "ARENA_DESCRIPTION"},
    {"zom", "ZOMBIE_MODE_TITLE", "ZOMBIE_MODE_DESCRIPTION"},
    {"tdm", "TDM_TITLE", "TDM_DESCRIPTION"},
    {"dia", "DIAMOND_MINE_TITLE", "DIAMOND_MINE_DESCRIPTION"},
    {"oc", "OCCUPATION_MODE_TITLE", "OCCUPATION_MODE_DESCRIPTION"},
    {"occ", "OCCUPATION_MODE_TITLE", "OCCUPATION_MODE_DESCRIPTION"},
    {"dem", "DEMOLITION_TITLE", "DEMOLITION_DESCRIPTION"},
    {"mh", "MULTIHILL_TITLE", "MULTIHILL_DESCRIPTION"},
    {"vip", "VIP_MODE_TITLE", "VIP_MODE_DESCRIPTION"},
    {"ctf", "CTF_TITLE", "CTF_DESCRIPTION"},
    {"cctf", "CLASSIC_CTF_TITLE", "CTF_DESCRIPTION"},
    {"tc", "TC_TITLE", "TC_DESCRIPTION"},
    {"tut", "TUTORIAL_MODE_TITLE", "TUTORIAL_DESCRIPTION"},
    {"ugc", "MAP_CREATOR", "UGC_DESCRIPTION"},
}};

// The position is the mode number of the protocol, so an entry put in the middle would renumber
// those after it. Each entry is also an id of mode_table.
constexpr std::array<std::string_view, 13> protocol_modes{
    "nor", "dem", "zom", "mh", "oc", "dia", "tdm", "vip", "ctf", "tc", "tut", "cctf", "ugc"};

// `map` may keep its capitals and spaces, since the lookup compares its normal form. `image` has
// neither folder nor extension; select_loading_textures adds both.
struct MapImage {
    std::string_view map;
    std::string_view image;
};

// The first row whose name matches wins, and a map without a row gets the default picture.
constexpr std::array<MapImage, 32> map_images{{
    {"Alcatraz", "loading_mapimage_alcatraz"},
    {"Ancient Egypt", "loading_mapimage_ancientegypt"},
    {"Arctic Base", "loading_mapimage_arcticbase"},
    {"Atlantis", "loading_mapimage_atlantis"},
    {"Block Ness", "loading_mapimage_blockness"},
    {"Bran Castle", "loading_mapimage_brancastle"},
    {"Castle Wars", "loading_mapimage_castlewars"},
    {"City Of Chicago", "loading_mapimage_cityofchicago"},
    {"Classic", "loading_mapimage_classic"},
    {"Crossroads", "loading_mapimage_crossroads"},
    {"Double Dragon", "loading_mapimage_doubledragon"},
    {"Dragon Island", "loading_mapimage_dragonisland"},
    {"Frontier", "loading_mapimage_frontier"},
    {"Great Wall", "loading_mapimage_greatwall"},
    {"Hiesville", "loading_mapimage_hiesville"},
    {"Ice Train", "loading_mapimage_icetrain"},
    {"Invasion", "loading_mapimage_invasion"},
    {"London", "loading_mapimage_london"},
    {"Lunar Base", "loading_mapimage_lunarbase"},
    {"Mall Of War", "loading_mapimage_mallowar"},
    {"Mayan Jungle", "loading_mapimage_mayanjungle"},
    {"Mount Rushmoore", "loading_mapimage_mayanjungle"},
    {"Orc Fortress", "loading_mapimage_orcfortress"},
    {"Pool Table", "loading_mapimage_pooltable"},
    {"Spooky Mansion", "loading_mapimage_spookymansion"},
    {"The Colosseum", "loading_mapimage_thecolosseum"},
    {"Tokyo Neon", "loading_mapimage_tokyoneon"},
    {"To The Bridge", "loading_mapimage_tothebridge"},
    {"Trenches", "loading_mapimage_trenches"},
    {"Winter Valley", "loading_mapimage_wintervalley"},
    {"WW1", "loading_mapimage_ww1"},
    {"Training", "loading_mapimage_tut"},
}};

// Unlike MapImage::map, `identity` is compared as it stands with a normalised key, so a capital,
// space or underscore here would keep the row from ever matching. `file` carries its own extension
// and exact case.
struct MapPreview {
    std::string_view identity;
    std::string_view file;
};

// Several identities may share a file, as "alcatraz" and "blocatraz" do. Keep the array size equal
// to the number of rows: a spare row would have an empty identity, which an empty map name would
// match.
constexpr std::array<MapPreview, 42> map_previews{{
    {"alcatraz", "Blocatraz.png"},
    {"blocatraz", "Blocatraz.png"},
    {"ancientegypt", "ancientegypt.png"},
    {"arcticbase", "arcticbase.png"},
    {"atlantis", "Atlantis.png"},
    {"blockness", "blockness.png"},
    {"brancastle", "brancastle.png"},
    {"castlewars", "castlewars.png"},
    {"cityofchicago", "midtownmassacre.png"},
    {"midtownmassacre", "midtownmassacre.png"},
    {"classic", "Classic.png"},
    {"thecolosseum", "colosseum.png"},
    {"colosseum", "colosseum.png"},
    {"crossroads", "crossroadcarnage.png"},
    {"crossroadcarnage", "crossroadcarnage.png"},
    {"doubledragon", "doubledragon.png"},
    {"dragonisland", "dragonisland.png"},
    {"frontier", "frontier.png"},
    {"greatwall", "greatwall.png"},
    {"hiesville", "hiesville.png"},
    {"invasion", "Invasion.png"},
    {"london", "london.png"},
    {"lunarbase", "lunarbase.png"},
    {"mayanjungle", "mayanjungle.png"},
    {"spookymansion", "spookymansion.png"},
    {"tokyoneon", "tokyoneon.png"},
    {"tothebridge", "tothebridge.png"},
    {"trenches", "Trenches.png"},
    {"wintervalley", "wintervalley.png"},
    {"ww1", "ww1.png"},
    {"desert", "DesertBaseplate.png"},
    {"desertbaseplate", "DesertBaseplate.png"},
    {"grassland", "GrasslandBaseplate.png"},
    {"grasslandbaseplate", "GrasslandBaseplate.png"},
    {"lunar", "LunarBaseplate.png"},
    {"lunarbaseplate", "LunarBaseplate.png"},
    {"mountain", "MountainBaseplate.png"},
    {"mountainbaseplate", "MountainBaseplate.png"},
    {"temple", "TempleBaseplate.png"},
    {"templebaseplate", "TempleBaseplate.png"},
    {"urban", "UrbanBaseplate.png"},
    {"urbanbaseplate", "UrbanBaseplate.png"},
}};

// Points are display text and not a number, which lets a row say "10% of VIP Score". Nothing here
// computes a score from them.
struct Reward {
    std::string_view label;
    std::string_view points;
};

// In this and the other reward tables the size has to follow the rows: too small does not compile,
// too large adds blank lines to the scores tab.
constexpr std::array<Reward, 1> tdm_rewards{{{"Distraction", "+50"}}};
constexpr std::array<Reward, 4> zom_rewards{{{"Survive", "+50 every 10 seconds"},
                                             {"Last Man Standing", "+150 every 5 seconds"},
                                             {"Kill Survivor", "+100"},
                                             {"LMS Zombie Kill", "+50"}}};
constexpr std::array<Reward, 6> tc_rewards{{{"Controlled Territories", "+35 every 5 seconds"},
                                            {"Contest hill", "+25 every 5 seconds"},
                                            {"Claim Territory", "+150"},
                                            {"Control Territory", "+100"},
                                            {"Defend Territory", "+100"},
                                            {"Assault Territory", "+50"}}};
constexpr std::array<Reward, 9> dia_rewards{{{"Carry diamond", "+50 every 5 seconds"},
                                             {"Diamond Escort", "+10 every 5 seconds"},
                                             {"Capture", "+100"},
                                             {"Uncover Diamond", "+10"},
                                             {"Diamond Distraction", "+100"},
                                             {"Carrier Defend", "+100"},
                                             {"Diamond Defend", "+50"},
                                             {"Diamond Assault", "+50"},
                                             {"Intercept Carrier", "+50"}}};
constexpr std::array<Reward, 6> vip_rewards{{{"VIP Survive", "+50 every 10 seconds"},
                                             {"VIP Escort", "+10 every 5 seconds"},
                                             {"Kill Enemy VIP", "10% of VIP Score"},
                                             {"VIP Distraction", "+50"},
                                             {"VIP Kill", "+100"},
                                             {"VIP Defend", "+150"}}};
constexpr std::array<Reward, 4> dem_rewards{{{"Destroy Base", "+25 every 50 blocks"},
                                             {"Repair Base", "+50 every 50 blocks"},
                                             {"Defend Base", "+100"},
                                             {"Assault Base", "+50"}}};
constexpr std::array<Reward, 10> ctf_rewards{{{"Carry Flag", "+50 every 5 seconds"},
                                              {"Flag Escort", "+10 every 5 seconds"},
                                              {"Capture Flag", "+10"},
                                              {"First to Claim Flag", "+100"},
                                              {"Flag Distraction", "+100"},
                                              {"Flag Defend", "+50"},
                                              {"Close to Flag", "+50"},
                                              {"Flag Assault", "+50"},
                                              {"Flag Carrier Defend", "+100"},
                                              {"Flag Intercept", "+50"}}};
constexpr std::array<Reward, 9> oc_rewards{{{"Occupy", "+50 every 5 seconds"},
                                            {"Carry Bomb", "+50 every 5 seconds"},
                                            {"BOOM!", "+50"},
                                            {"Bomb Distraction", "+100"},
                                            {"Carrier Defend", "+100"},
                                            {"Bomb Defend", "+50"},
                                            {"Close to Bomb", "+100"},
                                            {"Survive Blast", "+50"},
                                            {"Intercept Carrier", "+50"}}};
constexpr std::array<Reward, 7> mh_rewards{{{"Occupy", "+150 every 5 seconds"},
                                            {"First to Hill", "+250"},
                                            {"Claim Hill", "+150"},
                                            {"Control Hill", "+100"},
                                            {"Defend Hill", "+100"},
                                            {"Assault Hill", "+50"},
                                            {"Contest Hill", "+50"}}};
// These rows are listed for every mode once the generic section is expanded. The team kill penalty
// is not among them because score_rows adds it only when team kills count.
constexpr std::array<Reward, 9> generic_rewards{{{"Headshot", "+150"},
                                                 {"Melee", "+150"},
                                                 {"Kill", "+100"},
                                                 {"Assist", "+50"},
                                                 {"Death Revenge", "+50"},
                                                 {"Payback", "+50"},
                                                 {"Reloading Kill", "+50"},
                                                 {"Defend", "+50"},
                                                 {"Suicide", "-100"}}};

// Expects an id from canonical_mode; a title or an alias would find nothing. The spans view tables
// with static storage, so they stay valid. Modes without a table, such as "nor", "arena", "tut"
// and "ugc", give an empty span, which makes score_rows leave out the mode section.
std::span<const Reward> mode_rewards(std::string_view mode) {
    if (mode == "tdm") return tdm_rewards;
    if (mode == "zom") return zom_rewards;
    if (mode == "tc") return tc_rewards;
    if (mode == "dia") return dia_rewards;
    if (mode == "vip") return vip_rewards;
    if (mode == "dem") return dem_rewards;
    if (mode == "ctf" || mode == "cctf") return ctf_rewards;
    if (mode == "oc" || mode == "occ") return oc_rewards;
    if (mode == "mh") return mh_rewards;
    return {};
}

// A character of an identity: letters lowered, digits kept, anything else
// dropped (0).
char identity_char(char c) {
    // Plain ASCII ranges make the result independent of the locale. The bytes of a non-ASCII UTF-8
    // character fall outside them and are dropped.
    if (c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
    // The whole || expression is the condition of the ?:. The digit '0' is kept as a character and
    // differs from the '\0' that marks a dropped one.
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ? c : '\0';
}

// "Castle Wars" gives "castlewars" and "TDM_TITLE" gives "tdmtitle". Text without ASCII letters or
// digits gives an empty string, which callers have to handle.
std::string normalized_identity(std::string_view text) {
    std::string out;
    // Characters are only dropped or replaced one for one, so the result never outgrows this
    // reservation.
    out.reserve(text.size());
    for (char c : text)
        if (const char kept = identity_char(c)) out.push_back(kept);
    return out;
}

// Whether `text` normalises to `identity`, without building its normal form:
// the loading screen matches its map and mode against the tables on every
// frame it draws.
bool reads_as_identity(std::string_view text, std::string_view identity) {
    // Counts the characters of `identity` matched so far. `identity` must already be in normal
    // form, since only `text` is converted.
    std::size_t at = 0;
    for (char c : text) {
        const char kept = identity_char(c);
        if (kept == '\0') continue;
        // The length test comes first so that identity[at] is never read past the end; it also
        // rejects a text that goes on after the identity is used up.
        if (at == identity.size() || identity[at] != kept) return false;
        ++at;
    }
    // Rejects a text that is only a beginning: "WW" against "ww1" ends with at == 2 of 3.
    return at == identity.size();
}

// The part of a map's name that names it: no folders, no ".vxl".
std::string_view map_identity_part(std::string_view text) {
    // Both separators count, so paths of either style lose their folders. A text ending in a
    // separator leaves nothing.
    const auto slash = text.find_last_of("/\\");
    if (slash != std::string_view::npos) text.remove_prefix(slash + 1);
    // The four characters are compared in normal form, so the dot drops out and ".VXL" matches as
    // well as ".vxl". "avxl" keeps four characters and does not match. The size test keeps the
    // subtraction from wrapping round on shorter names.
    if (text.size() >= 4 && reads_as_identity(text.substr(text.size() - 4), "vxl"))
        text.remove_suffix(4);
    return text;
}

// Copies the row's views into strings the result owns. `classic` comes from the caller because it
// is not part of a row.
ServerModePresentation presentation_of(const ModeRow& row, bool classic) {
    return {std::string(row.mode), std::string(row.title_key), std::string(row.description_key),
            classic};
}

// Titles are compared exactly, case included, so this expects a key as mode_table spells it. The
// order of the tests matters: the special pictures are tried before the common one of the same
// mode. ARENA is not listed and ends at the tdm picture.
std::string_view infographic_name(std::string_view title, bool classic, std::string_view skin) {
    // The braced list lives until the end of the call, long enough for the search, so the lambda
    // must not keep it.
    const auto is = [&](std::initializer_list<std::string_view> names) {
        return std::find(names.begin(), names.end(), title) != names.end();
    };
    const bool corvella = skin == "corvella";
    // This skin has its own pictures for two modes only; with any other title it falls through to
    // the common ones.
    if (corvella && is({"VIP", "VIP_MODE_TITLE"})) return "infographic_corvella_vip";
    if (corvella && is({"TC", "TC_TITLE", "TERRITORY_CONTROL"})) return "infographic_corvella_tc";
    // The classic title is enough by itself, while the plain CTF title needs the flag. Placed
    // after the plain CTF test, the second case would never be reached.
    if (title == "CLASSIC_CTF_TITLE" || (classic && is({"CTF", "CTF_TITLE"})))
        return "infographic_classic_ctf";
    if (is({"DEM", "DEMOLITION_TITLE"})) return "infographic_dem";
    if (is({"ZOM", "ZOMBIE_MODE_TITLE"})) return "infographic_zom";
    if (is({"MH", "MULTIHILL_TITLE"})) return "infographic_mh";
    if (is({"OCC", "OCCUPATION_MODE_TITLE"})) return "infographic_oc";
    if (is({"DIA", "DIAMOND_MINE_TITLE"})) return "infographic_dia";
    if (is({"VIP", "VIP_MODE_TITLE"})) return "infographic_vip";
    if (is({"TC", "TC_TITLE", "TERRITORY_CONTROL"})) return "infographic_tc";
    if (is({"CTF", "CTF_TITLE"})) return "infographic_ctf";
    if (is({"TUTORIAL", "TUTORIAL_MODE_TITLE"})) return "infographic_tut";
    if (is({"MAP_CREATOR", "UGC"})) return "infographic_ugc";
    return "infographic_tdm";
}

}  // namespace

// The folder and extension must go before normalising, while the separators are still there.
// "maps/London.vxl" becomes "london"; the other way round it would be "mapslondonvxl".
std::string normalized_map_identity(std::string_view text) {
    return normalized_identity(map_identity_part(text));
}

// Accepts an id, an alias or a title key in any case and punctuation, and always returns a row's
// values or the tdm fallback. "Zombie" becomes "zombie", then "zom", and finds its row in the
// first pass.
ServerModePresentation resolve_server_mode(std::string_view name, bool classic) {
    std::string id = normalized_identity(name);
    // An empty name takes the normal path as tdm and keeps the caller's `classic`, whereas an
    // unknown name ends at the fallback, which clears it.
    if (id.empty()) id = "tdm";
    // These spellings match neither an id nor a normalised title ("tc" and "tctitle" here), so
    // they are mapped before the table is searched.
    if (id == "territorycontrol") id = "tc";
    if (id == "tutorial") id = "tut";
    if (id == "zombie") id = "zom";
    // The classic mode sets the flag even when the caller passed false, so the mode and the flag
    // cannot disagree.
    if (id == "cctf" || id == "classicctftitle") classic = true;
    // All ids are tried before any title. In a single pass "arena" would stop at the "nor" row,
    // whose title also reads "arena".
    for (const ModeRow& row : mode_table)
        if (row.mode == id) return presentation_of(row, classic);
    for (const ModeRow& row : mode_table)
        if (reads_as_identity(row.title_key, id)) return presentation_of(row, classic);
    return {"tdm", "TDM_TITLE", "TDM_DESCRIPTION", false};
}

// Number 11 is "cctf" and comes out classic whatever the flag says; number 6 is "tdm" and keeps
// the flag.
ServerModePresentation resolve_protocol168_mode(std::uint8_t number, bool classic) {
    // Position 8 of protocol_modes is "ctf". With the flag set it has to become "cctf" here, since
    // the lookup below would give the plain title.
    if (number == 8 && classic) return resolve_server_mode("cctf", true);
    // Guards the index below: the table ends at 12, so 13 to 255 give non-classic tdm.
    if (number >= protocol_modes.size()) return resolve_server_mode("tdm", false);
    return resolve_server_mode(protocol_modes[number], classic);
}

// The flag does not affect the id, so false will do. "oc" and "occ" are both ids and are not
// merged, which is why users of the result test for both.
std::string canonical_mode(std::string_view name) {
    return resolve_server_mode(name, false).mode;
}

std::array<std::string, 3> mode_captions(std::string_view mode) {
    const std::string m = canonical_mode(mode);
    // Also stays in force for "nor", "arena" and "tut", which have no branch below.
    std::string prefix = "TDM";
    if (m == "zom")
        prefix = "ZOM";
    else if (m == "ctf" || m == "cctf")
        prefix = "CTF";
    else if (m == "dem")
        prefix = "DEM";
    else if (m == "dia")
        prefix = "DIA";
    else if (m == "oc" || m == "occ")
        prefix = "OCC";
    else if (m == "vip")
        prefix = "VIP";
    else if (m == "tc")
        prefix = "TC";
    else if (m == "mh")
        prefix = "MH";
    else if (m == "ugc")
        prefix = "UGC";
    // For "Zombie" the keys are ZOM_INFOGRAPHIC_TEXT1 to ZOM_INFOGRAPHIC_TEXT3. They are keys and
    // not yet translated text.
    return {prefix + "_INFOGRAPHIC_TEXT1", prefix + "_INFOGRAPHIC_TEXT2",
            prefix + "_INFOGRAPHIC_TEXT3"};
}

LoadingTextureSet select_loading_textures(std::string_view map, std::string_view mode, bool classic,
                                          std::string_view ui_skin) {
    // Stays in place when the map name is empty or has no row, so a map picture is always named.
    std::string_view image = "loading_mapimage_default";
    // Normalised once here; the rows are then compared without building a string for each.
    const std::string key = normalized_map_identity(map);
    if (!key.empty()) {
        for (const MapImage& row : map_images) {
            if (reads_as_identity(map_identity_part(row.map), key)) {
                image = row.image;
                break;
            }
        }
    }
    // The infographic below uses the resolved flag and not the parameter: "cctf" turns it on and
    // an unknown mode turns it off.
    const ServerModePresentation presentation = resolve_server_mode(mode, classic);
    LoadingTextureSet set;
    set.map_image = "png/ui/game_loading/map_images/" + std::string(image) + ".png";
    set.infographic =
        "png/ui/game_loading/mode_infographics/" +
        std::string(infographic_name(presentation.title_key, presentation.classic, ui_skin)) +
        ".png";
    return set;
}

BootLoadingSnapshot boot_loading_snapshot(const assets::PreloadSnapshot& preload) {
    BootLoadingSnapshot snapshot;
    // Set before the progress is checked, so the state is reported even when the progress is
    // unusable.
    snapshot.batch_state = static_cast<std::uint8_t>(preload.state);
    const double p = preload.progress;
    // NaN and both infinities leave here with the steps and progress of a new snapshot. This has
    // to precede the conversion below, as converting NaN to an integer is undefined.
    if (!std::isfinite(p) || p < 0.0) return snapshot;
    if (p > 1.0) {
        snapshot.steps = boot_loading_steps;
        snapshot.progress = 1.0;
        return snapshot;
    }
    // Rounds down, so a step counts only once it is complete: 0.5 gives 18 and 0.99 gives 35 (from
    // 35.64). The minimum keeps the count within boot_loading_steps, while `progress` keeps the
    // exact fraction.
    snapshot.steps = std::min(static_cast<std::size_t>(std::floor(36.0 * p)), boot_loading_steps);
    snapshot.progress = p;
    return snapshot;
}

// Builds the whole list anew from the two flags: expanded[0] opens the mode section and
// expanded[1] the generic one. For "tdm" with both open and team kills scored it returns 13 rows:
// two headings, one mode reward, nine generic ones and the team kill row. With both closed only
// the headings remain.
std::vector<LoadingScoreRow> score_rows(std::string_view mode, const std::array<bool, 2>& expanded,
                                        bool team_kill_scoring) {
    std::vector<LoadingScoreRow> rows;
    const auto append = [&rows](std::span<const Reward> table) {
        for (const Reward& reward : table)
            rows.push_back({std::string(reward.label), std::string(reward.points), {}, false});
    };
    // The name is made canonical first because mode_rewards knows ids only. An unknown name
    // therefore lists the tdm rewards.
    const std::span<const Reward> table = mode_rewards(canonical_mode(mode));
    if (!table.empty()) {
        // A heading carries its section's index into `expanded` and the current flag; reward rows
        // leave the index empty, which tells the two kinds apart.
        rows.push_back({"MODE_SPECIFIC_SCORE_TYPES", {}, 0, expanded[0]});
        if (expanded[0]) append(table);
    }
    rows.push_back({"GENERIC_SCORE_TYPES", {}, 1, expanded[1]});
    if (expanded[1]) {
        append(generic_rewards);
        // Belongs to the generic section and is hidden along with it.
        if (team_kill_scoring) rows.push_back({"Team Kill", "-100", {}, false});
    }
    return rows;
}

// "maps/Crossroads.vxl" becomes "crossroads" and gives the path of crossroadcarnage.png. An empty
// or unlisted map gives an empty string and no default picture, so the caller has to check for
// that.
std::string resolve_server_map_preview_asset(std::string_view map) {
    const std::string key = normalized_map_identity(map);
    for (const MapPreview& row : map_previews)
        if (row.identity == key) return "png/ui/game_loading/map_previews/" + std::string(row.file);
    return {};
}

}  // namespace quarrion::frontend
