/*
 * Looks up the fixed mode and map tables and brings a hosted match's settings and the scanned
 * custom maps into the form the menu can use. Validation settles the mode first, because the stock
 * map and the match length fall back to values of that mode, and settles the player count before
 * the bots that are measured against it. The mode lookups return pointers, references or spans
 * into constant tables, so the results stay valid for the whole program and must not be freed.
 * Name and token comparisons are exact, including case.
 */
#include "frontend/screens/create_match/create_match_configuration.h"

#include <algorithm>
#include <utility>

#include "core/utf8.h"
#include "frontend/screens/create_match/create_match_rules.h"

namespace quarrion::frontend {
namespace {

using Text = std::string_view;

constexpr std::array<Text, 6> ctf_maps{"Atlantis",     "BlockNess", "CastleWars",
                                       "DoubleDragon", "Invasion",  "TokyoNeon"};
constexpr std::array<Text, 7> classic_maps{"Crossroads",   "Hiesville", "ToTheBridge", "Trenches",
                                           "WinterValley", "WW1",       "Classic"};
constexpr std::array<Text, 9> demolition_maps{"Atlantis",     "BlockNess",    "CastleWars",
                                              "DoubleDragon", "DragonIsland", "Frontier",
                                              "GreatWall",    "LunarBase",    "TokyoNeon"};
constexpr std::array<Text, 16> diamond_maps{
    "AncientEgypt", "ArcticBase",    "Atlantis",     "BlockNess", "BranCastle", "CastleWars",
    "DoubleDragon", "DragonIsland",  "Frontier",     "GreatWall", "London",     "LunarBase",
    "MayanJungle",  "SpookyMansion", "TheColosseum", "TokyoNeon"};
constexpr std::array<Text, 15> multihill_maps{
    "AncientEgypt", "Atlantis",     "BlockNess",   "BranCastle",    "CastleWars",
    "DoubleDragon", "DragonIsland", "Frontier",    "GreatWall",     "Invasion",
    "London",       "LunarBase",    "MayanJungle", "SpookyMansion", "TheColosseum"};
constexpr std::array<Text, 14> occupation_maps{
    "AncientEgypt", "ArcticBase",  "Atlantis",      "BlockNess",   "BranCastle",
    "DragonIsland", "Frontier",    "GreatWall",     "Invasion",    "London",
    "LunarBase",    "MayanJungle", "SpookyMansion", "TheColosseum"};
constexpr std::array<Text, 16> tdm_maps{
    "AncientEgypt", "ArcticBase",    "Atlantis",     "BlockNess", "CastleWars", "DoubleDragon",
    "DragonIsland", "Frontier",      "GreatWall",    "Invasion",  "London",     "LunarBase",
    "MayanJungle",  "SpookyMansion", "TheColosseum", "TokyoNeon"};
constexpr std::array<Text, 2> corvella_maps{"Alcatraz", "CityOfChicago"};
constexpr std::array<Text, 16> zombie_maps{
    "AncientEgypt", "ArcticBase",    "Atlantis",     "BlockNess", "BranCastle", "CastleWars",
    "DoubleDragon", "DragonIsland",  "Frontier",     "GreatWall", "Invasion",   "London",
    "MayanJungle",  "SpookyMansion", "TheColosseum", "TokyoNeon"};

using R = CreateMatchRuleset;
// The order of rows is the order in which modes are handed out. Each row's span points at one of
// the arrays above, which therefore need static storage.
constexpr std::array<CreateMatchModeDefinition, 10> mode_table{{
    {3, "ctf", "CTF_TITLE", R::standard, ctf_maps, 30},
    {2, "cctf", "CLASSIC_CTF_TITLE", R::classic, classic_maps, 90},
    {4, "dem", "DEMOLITION_TITLE", R::standard, demolition_maps, 15},
    {5, "dia", "DIAMOND_MINE_TITLE", R::standard, diamond_maps, 15},
    {6, "mh", "MULTIHILL_TITLE", R::standard, multihill_maps, 25},
    {7, "oc", "OCCUPATION_MODE_TITLE", R::standard, occupation_maps, 15},
    {9, "tdm", "TDM_TITLE", R::standard, tdm_maps, 15},
    {8, "tc", "TC_TITLE", R::corvella, corvella_maps, 25},
    {12, "vip", "VIP_MODE_TITLE", R::corvella, corvella_maps, 15},
    {13, "zom", "ZOMBIE_MODE_TITLE", R::standard, zombie_maps, 10},
}};
// An index into mode_table, so it must be updated when rows are inserted, removed or moved ahead
// of tdm.
constexpr std::size_t tdm_row = 6;

template <typename T, std::size_t N>
bool in_table(const std::array<T, N>& table, const T& value) {
    return std::ranges::find(table, value) != table.end();
}

// Bytes that would let a map name leave its folder or name another file.
bool usable_map_name(std::string_view name) {
    // Banning every dot rules out ".." as well as extensions, so "Arena.v2" is dropped just like
    // "../x". Spaces are refused too, and the length is counted in bytes.
    return !name.empty() && name.size() <= create_match_tables::max_custom_map_name_bytes &&
           name.find_first_of(" ./:\\") == std::string_view::npos;
}

// Changes only A to Z, so the bytes of multi-byte UTF-8 characters pass through and the locale has
// no influence.
void lower_ascii(std::string& text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
}

}  // namespace

std::span<const CreateMatchModeDefinition> retail_create_match_modes() {
    return mode_table;
}

const CreateMatchModeDefinition* find_create_match_mode(std::uint16_t id) {
    const auto found = std::ranges::find(mode_table, id, &CreateMatchModeDefinition::id);
    return found == mode_table.end() ? nullptr : &*found;
}

const CreateMatchModeDefinition* find_create_match_mode(std::string_view token) {
    const auto found = std::ranges::find(mode_table, token, &CreateMatchModeDefinition::token);
    return found == mode_table.end() ? nullptr : &*found;
}

const CreateMatchModeDefinition& create_match_mode_or_tdm(std::uint16_t id) {
    const CreateMatchModeDefinition* mode = find_create_match_mode(id);
    return mode ? *mode : mode_table[tdm_row];
}

std::string_view create_match_rule_category(const CreateMatchModeDefinition& mode) {
    // Since cctf is looked up as ctf, a custom map that lists only "cctf" supports neither CTF
    // mode in custom_map_supports.
    return mode.token == "cctf" ? std::string_view("ctf") : mode.token;
}

bool mode_lists_map(const CreateMatchModeDefinition& mode, std::string_view map) {
    return std::ranges::find(mode.maps, map) != mode.maps.end();
}

CreateMatchPrivacy effective_privacy(CreateMatchPrivacy privacy) {
    // The default branch takes both invite and any number outside the enumeration, for instance
    // one cast from stored data.
    switch (privacy) {
        case CreateMatchPrivacy::friends:
        case CreateMatchPrivacy::open:
            return privacy;
        default:
            return CreateMatchPrivacy::invite;
    }
}

std::string_view privacy_value(CreateMatchPrivacy privacy) {
    // Going through effective_privacy keeps the index within 0 to 2. The strings must stay in the
    // order of the enumerators' values.
    return create_match_tables::privacy_values[static_cast<std::size_t>(
        effective_privacy(privacy))];
}

std::string create_match_custom_map_key(const CreateMatchCustomMap& map) {
    // The prefix keeps a subscribed and a saved map of the same name apart.
    return (map.subscribed ? "SUBSCRIBED_MAPS/" : "SAVED_MAPS/") + map.name;
}

bool custom_map_supports(const CreateMatchCustomMap& map, const CreateMatchModeDefinition& mode) {
    // The stored tokens must already be lower case, as listed_custom_maps leaves them; a raw "CTF"
    // would not match.
    return std::ranges::find(map.modes, create_match_rule_category(mode)) != map.modes.end();
}

std::vector<CreateMatchCustomMap> listed_custom_maps(std::vector<CreateMatchCustomMap> maps) {
    // The cut comes before the name check, so dropped maps are not replaced from beyond it: 5000
    // maps with 10 unusable names among the first 4096 leave 4086.
    if (maps.size() > create_match_tables::max_custom_maps)
        maps.resize(create_match_tables::max_custom_maps);
    std::erase_if(maps, [](const CreateMatchCustomMap& map) { return !usable_map_name(map.name); });
    constexpr std::size_t text_limit = create_match_tables::max_custom_map_text_code_points;
    for (CreateMatchCustomMap& map : maps) {
        map.title = core::utf8_code_point_prefix(map.title, text_limit);
        map.author = core::utf8_code_point_prefix(map.author, text_limit);
        // Tested after the trimming, so a title that trims to nothing also takes the name. This
        // must precede the sort, which then places untitled maps by name.
        if (map.title.empty()) map.title = map.name;
        for (std::string& token : map.modes)
            lower_ascii(token);
    }
    // Maps with equal titles keep the order in which they came in.
    std::ranges::stable_sort(maps, {}, &CreateMatchCustomMap::title);
    return maps;
}

bool valid_utf8_with_code_point_limit(std::string_view text, std::size_t limit) {
    // The prefix spans the whole text only if nothing is left over past the limit or after a
    // malformed sequence. Empty text needs its own test, as 0 == 0 would pass.
    return !text.empty() && core::utf8_code_point_prefix_length(text, limit) == text.size();
}

void select_stock_map(CreateMatchConfiguration& configuration,
                      const CreateMatchModeDefinition& mode) {
    configuration.custom_map = false;
    configuration.custom_map_subscribed = false;
    configuration.custom_map_title.clear();
    configuration.custom_map_author.clear();
    // A name the mode lists is kept even if it belonged to a custom map. The empty test also
    // protects the next line, since min_element on an empty range has nothing to dereference.
    if (mode_lists_map(mode, configuration.map) || mode.maps.empty()) return;
    // The smallest name by bytes need not be the first in display order: for cctf it is "Classic",
    // which is listed last.
    configuration.map = std::string(*std::ranges::min_element(mode.maps));
}

CreateMatchConfiguration validated_create_match_configuration(CreateMatchConfiguration incoming) {
    namespace tables = create_match_tables;
    const CreateMatchModeDefinition& mode = create_match_mode_or_tdm(incoming.mode_id);
    incoming.mode_id = mode.id;
    // A custom map never survives validation, so a caller that wants one has to set it again
    // afterwards.
    if (incoming.custom_map || !mode_lists_map(mode, incoming.map))
        select_stock_map(incoming, mode);
    if (!in_table(tables::player_counts, incoming.max_players)) incoming.max_players = 12;
    // The fallback depends on the mode: a length of 17 becomes 10 for zom but 90 for cctf.
    if (!in_table(tables::match_lengths, incoming.match_length))
        incoming.match_length = mode.default_match_length;
    // Compares with the corrected player count. With 7 players asked for, the maximum becomes 12,
    // so 10 bots stay while 12 bots become 0.
    if (!in_table(tables::bot_counts, incoming.bot_count) ||
        incoming.bot_count >= incoming.max_players)
        incoming.bot_count = 0;
    if (!in_table(tables::bot_difficulties, std::string_view(incoming.bot_difficulty)))
        incoming.bot_difficulty = "mixed";
    if (!in_table(tables::server_ports, incoming.server_port)) incoming.server_port = 27015;
    // An entry stays only if its key names a known rule and its value is one that rule lists.
    std::erase_if(incoming.rules, [](const auto& entry) {
        const CreateMatchRuleDefinition* rule = find_create_match_rule(entry.first);
        return !rule || std::ranges::find(rule->values, entry.second) == rule->values.end();
    });
    incoming.privacy = effective_privacy(incoming.privacy);
    return incoming;
}

}  // namespace quarrion::frontend
