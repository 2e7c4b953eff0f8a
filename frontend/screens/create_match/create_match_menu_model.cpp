// The configuration's operations, the pages with their rows, focus and
// scrolling, value steps, keys and the pointer.
#include "frontend/screens/create_match/create_match_menu_model.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "frontend/screens/create_match/create_match_rules.h"

namespace quarrion::frontend {

namespace {

namespace tables = create_match_tables;

// Holds the state behind a match setup menu and turns key, pointer and wheel input into changes to
// one configuration. Input reaches a row or button operation, which checks host rights and rule
// availability, changes the current configuration and queues effects that the owner drains with
// take_effects. Row keys are the common currency: expanded_row_keys derives the current page's
// list from the mode, custom maps and expanded categories, and focus, scrolling and activation all
// work on that list. Whatever shortens or replaces the list must therefore clamp the scroll first
// and then repair the focus. Hit tests run against a freshly built presentation, so they match the
// state at that moment.
constexpr std::array<std::string_view, 14> category_keys{
    "tdm", "zom", "vip", "ctf",     "cctf",    "mh",      "tc",
    "dia", "dem", "oc",  "GENERAL", "CLASSES", "WEAPONS", "EQUIPMENT"};
// Rules filed under these categories can appear in any mode whose ruleset has them; a rule in
// another category needs the mode's own category.
constexpr std::array<std::string_view, 4> shared_rule_categories{"GENERAL", "CLASSES", "WEAPONS",
                                                                 "EQUIPMENT"};
// Tells a group header from a map on the maps page. It has to hold both custom group names and
// whatever stock_group_key can return, or activating a header would be handled as choosing a map.
constexpr std::array<std::string_view, 5> map_group_keys{"STANDARD", "A2362", "CORVELLA_PACK",
                                                         "SAVED_MAPS", "SUBSCRIBED_MAPS"};

// Gives the header for the mode's built-in maps. A mode has one ruleset, so one stock group is
// listed at a time.
std::string_view stock_group_key(CreateMatchRuleset ruleset) {
    switch (ruleset) {
        case CreateMatchRuleset::classic:
            return "A2362";
        case CreateMatchRuleset::corvella:
            return "CORVELLA_PACK";
        default:
            return "STANDARD";
    }
}

// One step_through through a list, never wrapping; a value missing from it counts as
// its first entry.
template <typename T>
std::optional<T> step_through(std::span<const T> list, const T& value, int delta) {
    // The empty check comes first because the code below indexes the list. An absent result means
    // there is nowhere to go, which callers report as no change.
    if (list.empty()) return std::nullopt;
    const auto found = std::ranges::find(list, value);
    // Treating a missing value as index 0 means a step forward lands on the second entry and a
    // step back does nothing. With the list 10, 20, 30 and the value 25, +1 gives 20 and -1 gives
    // no value.
    const std::size_t index = found == list.end() ? 0 : std::size_t(found - list.begin());
    if (delta < 0) return index == 0 ? std::nullopt : std::optional<T>(list[index - 1]);
    return index + 1 >= list.size() ? std::nullopt : std::optional<T>(list[index + 1]);
}

// Choice and category rows react across their full width, while the other kinds react only inside
// their value box. Hover and release both ask this, so what lights up is also what can be clicked.
bool whole_row_hit(const CreateMatchRowPresentation& row) {
    return row.kind == CreateMatchRowKind::choice || row.kind == CreateMatchRowKind::category;
}

}  // namespace

// The settings title doubles as the fallback, so a page value outside the enum still gets a valid
// key.
std::string_view create_match_page_title(CreateMatchPage page) {
    switch (page) {
        case CreateMatchPage::mode:
            return "CHOOSE_GAME_MODE";
        case CreateMatchPage::maps:
            return "MAPS";
        case CreateMatchPage::rules:
            return "RULES";
        default:
            return "MATCH_SETTINGS";
    }
}

// The order of the tests is the priority: disabled hides hover, and hover hides focus. An empty
// optional compares unequal to every key, so no hover or focus needs no separate check.
CreateMatchControlState state_for(std::string_view key, bool enabled,
                                  const std::optional<std::string>& focused_key,
                                  const std::optional<std::string>& hovered_key) {
    if (!enabled) return CreateMatchControlState::disabled;
    if (hovered_key == key) return CreateMatchControlState::hovered;
    if (focused_key == key) return CreateMatchControlState::focused;
    return CreateMatchControlState::normal;
}

// The incoming configuration is validated before anything reads it, since the focus repair below
// already derives rows from the mode. The defaults member keeps its own default-built
// configuration and does not take the one passed in.
CreateMatchMenuModel::CreateMatchMenuModel(CreateMatchConfiguration configuration)
    : current(validated_create_match_configuration(std::move(configuration))) {
    // Seeding the map matters beyond the initial state: activate_rule_row recognises a header by
    // its presence here, so a mode token missing from category_keys would give a header that
    // cannot be collapsed.
    for (const std::string_view key : category_keys)
        expanded_categories.emplace(std::string(key), true);
    repair_focus(true);
}

// --- configuration ----------------------------------------------------------

const CreateMatchModeDefinition& CreateMatchMenuModel::selected_mode() const {
    // The lookup has a fallback, so callers get a usable mode even when the stored id is unknown.
    return create_match_mode_or_tdm(current.mode_id);
}

void CreateMatchMenuModel::select_stock_map(const CreateMatchModeDefinition& mode) {
    // The qualifier picks the free function; without it, name lookup would stop at this member of
    // the same name. Nothing is queued here, so callers emit the change themselves.
    frontend::select_stock_map(current, mode);
}

void CreateMatchMenuModel::select_mode(const CreateMatchModeDefinition& mode) {
    // The old mode's default length has to be read before mode_id changes, because selected_mode
    // follows that id.
    const std::uint16_t old_default = selected_mode().default_match_length;
    current.mode_id = mode.id;
    // The map survives the switch if the new mode supports it. A custom map is checked against the
    // custom list, a stock map against the mode's own list.
    if (current.custom_map ? !custom_map_valid(mode) : !mode_lists_map(mode, current.map))
        select_stock_map(mode);
    // A length still at the old default follows the new mode, while a length the host chose is
    // kept. If the defaults are 10 and 15, a length of 10 becomes 15 but a length of 20 stays 20.
    if (current.match_length == old_default) current.match_length = mode.default_match_length;
    // This must run after mode_id is set, since rule_available judges by the selected mode.
    // Overrides for unknown rules are dropped too, so the emitted configuration carries no setting
    // the new mode cannot use.
    std::erase_if(current.rules, [&](const auto& entry) {
        const CreateMatchRuleDefinition* rule = find_create_match_rule(entry.first);
        return !rule || !rule_available(*rule);
    });
    emit_configuration_changed();
}

// The name alone does not identify a custom map: a saved and a subscribed map may share it, so the
// subscribed flag must match as well. A configuration on a stock map is not valid here.
bool CreateMatchMenuModel::custom_map_valid(const CreateMatchModeDefinition& mode) const {
    if (!current.custom_map) return false;
    return std::ranges::any_of(custom, [&](const CreateMatchCustomMap& map) {
        return map.name == current.map && map.subscribed == current.custom_map_subscribed &&
               custom_map_supports(map, mode);
    });
}

// Finds the map by its row key and then requires support from the selected mode, so a key left
// over from another mode yields nothing. The result is a copy and stays usable if the list is
// replaced.
std::optional<CreateMatchCustomMap> CreateMatchMenuModel::listed_custom_map(
    std::string_view key) const {
    const auto found = std::ranges::find_if(custom, [&](const CreateMatchCustomMap& map) {
        return create_match_custom_map_key(map) == key;
    });
    if (found == custom.end() || !custom_map_supports(*found, selected_mode())) return std::nullopt;
    return *found;
}

void CreateMatchMenuModel::set_custom_maps(std::vector<CreateMatchCustomMap> maps) {
    custom = listed_custom_maps(std::move(maps));
    // The new list may no longer contain the selected map. Falling back to a stock map keeps the
    // configuration from naming a custom map that is gone, and the change is announced only in
    // that case.
    if (current.custom_map && !custom_map_valid(selected_mode())) {
        select_stock_map(selected_mode());
        emit_configuration_changed();
    }
    // The list may have become shorter, so the scroll is brought into range before a lost focus is
    // placed by it. Passing false keeps the view where it is instead of jumping to the top.
    clamp_scroll();
    repair_focus(false);
}

// A rule needs two things: the flag for the mode's ruleset, and a category that is either shared
// or the mode's own. This decides whether the rule is listed at all; rule_enabled decides whether
// it can be changed.
bool CreateMatchMenuModel::rule_available(const CreateMatchRuleDefinition& rule) const {
    const CreateMatchModeDefinition& mode = selected_mode();
    const bool in_ruleset = mode.ruleset == CreateMatchRuleset::standard  ? rule.standard
                            : mode.ruleset == CreateMatchRuleset::classic ? rule.classic
                                                                          : rule.corvella;
    if (!in_ruleset) return false;
    return std::ranges::find(shared_rule_categories, rule.category) !=
               shared_rule_categories.end() ||
           rule.category == create_match_rule_category(mode);
}

bool CreateMatchMenuModel::rule_enabled(const CreateMatchRuleDefinition& rule) const {
    if (!rule_available(rule)) return false;
    // Dependencies count only in the standard ruleset; in the others an available rule is enabled
    // whatever its dependencies say.
    if (selected_mode().ruleset != CreateMatchRuleset::standard || rule.dependencies.empty())
        return true;
    // One dependency that is ON is enough. The value is resolved, so a dependency that is ON by
    // default counts without an override. Its own dependencies are not followed.
    return std::ranges::any_of(rule.dependencies, [&](std::string_view key) {
        const CreateMatchRuleDefinition* needed = find_create_match_rule(key);
        return needed && rule_available(*needed) && resolved_rule_value(*needed) == "ON";
    });
}

// Some modes replace a rule's general default. These values must be used wherever a default is
// compared, because set_rule_value decides by them whether an override is stored at all.
std::string CreateMatchMenuModel::playlist_default_value(
    const CreateMatchRuleDefinition& rule) const {
    const std::string_view token = selected_mode().token;
    if (token == "zom" && rule.key == "RULE_CRATES_SPAWN_TIME") return "60";
    if (token == "cctf" && rule.key == "RULE_CTF_ENABLE_SHOOT_WITH_INTEL") return "ON";
    if (token == "cctf" && rule.key == "RULE_CTF_ENABLE_INTEL_AUTO_RETURN") return "OFF";
    return std::string(rule.default_value);
}

// The override wins; without one the value comes from the mode. A rule the host has not touched
// can therefore change its value when the mode changes.
std::string CreateMatchMenuModel::resolved_rule_value(const CreateMatchRuleDefinition& rule) const {
    const auto found = current.rules.find(rule.key);
    return found != current.rules.end() ? found->second : playlist_default_value(rule);
}

bool CreateMatchMenuModel::set_rule_value(std::string_view key, std::string_view value) {
    if (!host) return false;
    const CreateMatchRuleDefinition* rule = find_create_match_rule(key);
    if (!rule || !rule_enabled(*rule)) return false;
    if (std::ranges::find(rule->values, value) == rule->values.end()) return false;
    // Setting the value already in force is refused, so no sound or change effect is queued for
    // it.
    if (value == resolved_rule_value(*rule)) return false;
    // Returning to the default removes the override instead of storing it. In the zom mode,
    // putting RULE_CRATES_SPAWN_TIME back to 60 erases its entry, and the rule then follows
    // whichever mode is selected next.
    if (value == playlist_default_value(*rule)) {
        const auto found = current.rules.find(key);
        if (found != current.rules.end()) current.rules.erase(found);
    } else {
        current.rules.insert_or_assign(std::string(key), std::string(value));
    }
    queue_sound(CreateMatchSound::scroll);
    emit_configuration_changed();
    return true;
}

void CreateMatchMenuModel::apply_authoritative_configuration(CreateMatchConfiguration incoming) {
    if (incoming == current) return;
    // An incoming configuration can carry the name of the custom map selected here without marking
    // it as custom. This must be worked out before current is overwritten and incoming is moved
    // from.
    const bool keep_custom =
        !incoming.custom_map && current.custom_map && incoming.map == current.map;
    const CreateMatchConfiguration before = current;
    current = validated_create_match_configuration(std::move(incoming));
    if (keep_custom) {
        // Validation may have replaced the map name, so its result is saved before the custom
        // fields are put back. If the custom map does not suit the incoming mode, that validated
        // name is restored and the stock selection runs on it.
        const std::string validated_map = current.map;
        current.map = before.map;
        current.custom_map = true;
        current.custom_map_subscribed = before.custom_map_subscribed;
        current.custom_map_title = before.custom_map_title;
        current.custom_map_author = before.custom_map_author;
        if (!custom_map_valid(selected_mode())) {
            current.map = validated_map;
            select_stock_map(selected_mode());
        }
    }
    defaults = CreateMatchConfiguration{};
    clamp_scroll();
    repair_focus(false);
}

void CreateMatchMenuModel::emit_configuration_changed() {
    // The effect holds a full copy of the configuration, so changes made before the queue is
    // drained do not alter it.
    effects.emplace_back(CreateMatchConfigurationChangedEffect{current});
}

void CreateMatchMenuModel::queue_sound(CreateMatchSound sound) {
    effects.emplace_back(CreateMatchSoundEffect{sound});
}

std::vector<CreateMatchEffect> CreateMatchMenuModel::take_effects() {
    // Swapping in an empty queue hands over the pending effects in order and leaves none to be
    // delivered twice.
    return std::exchange(effects, {});
}

// --- pages and rows ---------------------------------------------------------

std::uint64_t CreateMatchMenuModel::visible_capacity() const {
    // The number of rows that fit on each page. Scroll limits and reveal_focus depend on it, so it
    // has to agree with the number of rows the presentation lays out.
    switch (current_page) {
        case CreateMatchPage::mode:
        case CreateMatchPage::maps:
            return 10;
        case CreateMatchPage::rules:
            return 9;
        default:
            return 6;
    }
}

bool CreateMatchMenuModel::category_expanded(std::string_view key) const {
    const auto found = expanded_categories.find(key);
    // An unknown key counts as expanded. Map groups are not seeded by the constructor and so start
    // open, gaining an entry when they are first toggled.
    return found == expanded_categories.end() || found->second;
}

// Builds the page's rows in display order, including those scrolled out of view. An index into
// this list is what scroll and focus positions mean, so the order here is also the order of
// keyboard movement.
std::vector<std::string> CreateMatchMenuModel::expanded_row_keys() const {
    std::vector<std::string> keys;
    const CreateMatchModeDefinition& mode = selected_mode();
    switch (current_page) {
        case CreateMatchPage::settings:
            keys.assign(tables::setting_keys.begin(), tables::setting_keys.end());
            break;
        case CreateMatchPage::mode:
            for (const CreateMatchModeDefinition& row : retail_create_match_modes())
                keys.emplace_back(row.token);
            break;
        case CreateMatchPage::maps:
            for (const bool subscribed : {false, true}) {
                std::vector<std::string> group;
                for (const CreateMatchCustomMap& map : custom)
                    if (map.subscribed == subscribed && custom_map_supports(map, mode))
                        group.push_back(create_match_custom_map_key(map));
                // A custom group without a map for this mode gets no header, while the stock group
                // below is listed regardless.
                if (group.empty()) continue;
                const std::string_view group_key = subscribed ? "SUBSCRIBED_MAPS" : "SAVED_MAPS";
                keys.emplace_back(group_key);
                if (category_expanded(group_key))
                    keys.insert(keys.end(), std::make_move_iterator(group.begin()),
                                std::make_move_iterator(group.end()));
            }
            keys.emplace_back(stock_group_key(mode.ruleset));
            if (category_expanded(stock_group_key(mode.ruleset)))
                for (const std::string_view map : mode.maps)
                    keys.emplace_back(map);
            break;
        case CreateMatchPage::rules: {
            const std::array<std::string_view, 5> categories{mode.token, "GENERAL", "CLASSES",
                                                             "WEAPONS", "EQUIPMENT"};
            for (const std::string_view category : categories) {
                // The header shows the mode's token, but rules are filed under the category
                // returned for the mode, which may differ. The key stays the token, because the
                // expanded state is stored under it.
                const std::string_view filed =
                    category == mode.token ? create_match_rule_category(mode) : category;
                std::vector<std::string> rules;
                for (const CreateMatchRuleDefinition& rule : retail_create_match_rules())
                    if (rule.category == filed && rule_available(rule))
                        rules.emplace_back(rule.key);
                if (rules.empty()) continue;
                keys.emplace_back(category);
                if (category_expanded(category))
                    keys.insert(keys.end(), std::make_move_iterator(rules.begin()),
                                std::make_move_iterator(rules.end()));
            }
            break;
        }
    }
    return keys;
}

std::uint64_t CreateMatchMenuModel::maximum_scroll() const {
    const std::uint64_t rows = expanded_row_keys().size();
    // Comparing first avoids unsigned wraparound when the rows fit. With 14 rows on the rules page
    // and room for 9, the last scroll position is 5.
    return rows > visible_capacity() ? rows - visible_capacity() : 0;
}

void CreateMatchMenuModel::clamp_scroll() {
    scroll = std::min(scroll, maximum_scroll());
}

bool CreateMatchMenuModel::set_scroll(std::uint64_t value) {
    value = std::min(value, maximum_scroll());
    // The comparison follows the clamp, so pushing past either end changes nothing and makes no
    // sound.
    if (value == scroll) return false;
    scroll = value;
    queue_sound(CreateMatchSound::scroll);
    return true;
}

bool CreateMatchMenuModel::mouse_wheel(int steps) {
    if (steps == 0) return false;
    // Signed arithmetic lets the target fall below zero before it is clamped. From scroll 2, three
    // steps up give -1 and then 0; unsigned arithmetic would wrap and jump to the bottom.
    const std::int64_t target = static_cast<std::int64_t>(scroll) - steps;
    return set_scroll(static_cast<std::uint64_t>(
        std::clamp<std::int64_t>(target, 0, static_cast<std::int64_t>(maximum_scroll()))));
}

// --- focus ------------------------------------------------------------------

std::vector<std::string> CreateMatchMenuModel::focus_ring(
    const CreateMatchMenuPresentation& view) const {
    // Rows come before buttons, and rows outside the visible window are included so that the
    // keyboard can reach them. Disabled buttons are skipped, but rows are not filtered by whether
    // they are enabled.
    std::vector<std::string> ring = expanded_row_keys();
    for (const CreateMatchButtonPresentation& button : view.buttons)
        if (button.enabled) ring.push_back(button.key);
    return ring;
}

void CreateMatchMenuModel::reveal_focus() {
    if (!focused) return;
    const std::vector<std::string> keys = expanded_row_keys();
    const auto found = std::ranges::find(keys, *focused);
    // A focused button is not in the row list and needs no scrolling.
    if (found == keys.end()) return;
    const auto index = static_cast<std::uint64_t>(found - keys.begin());
    if (index < scroll) scroll = index;
    // Scrolls just far enough to make the row the last visible one. With room for 9 and scroll 0,
    // focusing index 12 gives scroll 4, which shows rows 4 to 12.
    if (index >= scroll + visible_capacity()) scroll = index - visible_capacity() + 1;
    clamp_scroll();
}

void CreateMatchMenuModel::repair_focus(bool reveal) {
    const std::vector<std::string> keys = expanded_row_keys();
    if (keys.empty()) {
        focused.reset();
        return;
    }
    // A focus that still names a row is kept. The presentation is built only when the focus might
    // be a button, and an enabled button keeps it too.
    if (focused && std::ranges::find(keys, *focused) != keys.end()) return;
    if (focused) {
        const CreateMatchMenuPresentation view = presentation();
        for (const CreateMatchButtonPresentation& button : view.buttons)
            if (button.enabled && button.key == *focused) return;
    }
    // When revealing, focus goes to the first row and the view follows. Otherwise it goes to the
    // topmost visible row and the scroll is left alone; the bound keeps the index inside the list.
    focused = reveal ? keys.front() : keys[std::min<std::uint64_t>(scroll, keys.size() - 1)];
    if (reveal) reveal_focus();
}

// Accepts only keys from the current ring, so a disabled button or a row in a collapsed category
// is refused and the old focus stays.
bool CreateMatchMenuModel::set_focus(std::string_view key) {
    const std::vector<std::string> ring = focus_ring(presentation());
    if (std::ranges::find(ring, key) == ring.end()) return false;
    focused = std::string(key);
    reveal_focus();
    return true;
}

bool CreateMatchMenuModel::move_focus(int direction) {
    const std::vector<std::string> ring = focus_ring(presentation());
    if (ring.empty()) return false;
    const std::size_t n = ring.size();
    std::size_t index = 0;
    if (focused) {
        const auto found = std::ranges::find(ring, *focused);
        if (found != ring.end()) index = static_cast<std::size_t>(found - ring.begin());
    }
    // Movement wraps at both ends: in a ring of 5, down from index 4 gives 0 and up from 0 gives
    // 4. Zero is tested separately because the index is unsigned.
    index = direction > 0 ? (index + 1) % n : (index == 0 ? n - 1 : index - 1);
    focused = ring[index];
    reveal_focus();
    return true;
}

// --- page changes and buttons -----------------------------------------------

void CreateMatchMenuModel::show_page(CreateMatchPage page) {
    // The page must change before repair_focus runs, since the rows are derived from it. Scroll,
    // focus and hover belong to the old page and are cleared, so the new page opens at its top
    // with the first row focused.
    previous_page = current_page;
    current_page = page;
    scroll = 0;
    focused.reset();
    hovered.reset();
    repair_focus(true);
}

bool CreateMatchMenuModel::open_page(CreateMatchPage page) {
    // The range check rejects values cast from outside the enum, and reopening the current page
    // queues nothing.
    if (static_cast<std::uint8_t>(page) > 3 || page == current_page) return false;
    const CreateMatchPage from = current_page;
    show_page(page);
    queue_sound(CreateMatchSound::confirm);
    effects.emplace_back(
        CreateMatchPageChangedEffect{from, page, page == CreateMatchPage::settings});
    return true;
}

// Subpages return to settings; from settings the same action asks to leave the menu. The
// configuration goes along with the leave route, so the receiver needs no second query.
bool CreateMatchMenuModel::activate_back() {
    queue_sound(CreateMatchSound::back);
    if (current_page != CreateMatchPage::settings) {
        const CreateMatchPage from = current_page;
        show_page(CreateMatchPage::settings);
        effects.emplace_back(CreateMatchPageChangedEffect{from, CreateMatchPage::settings, true});
    } else {
        effects.emplace_back(CreateMatchRouteEffect{CreateMatchRoute::leave, current});
    }
    return true;
}

bool CreateMatchMenuModel::activate_done() {
    // On a subpage the confirm button just returns to settings, so starting or joining a match is
    // possible from the settings page alone.
    if (current_page != CreateMatchPage::settings) return activate_back();
    // A join in progress blocks the action, and without a match to join only the host may go on.
    // When a match can be joined, joining takes precedence over starting one, even for the host.
    if (join_busy || (!host && !join_available)) return false;
    queue_sound(CreateMatchSound::confirm);
    effects.emplace_back(CreateMatchRouteEffect{
        join_available ? CreateMatchRoute::join_lobby_match : CreateMatchRoute::start_lobby_match,
        current});
    return true;
}

bool CreateMatchMenuModel::activate_local_game() {
    // A local match needs host rights, no match waiting to be joined and nobody else in the lobby;
    // a list of one player or none passes.
    if (current_page != CreateMatchPage::settings || !host || join_available ||
        lobby_players.size() > 1)
        return false;
    queue_sound(CreateMatchSound::confirm);
    effects.emplace_back(CreateMatchRouteEffect{CreateMatchRoute::start_local_match, current});
    return true;
}

void CreateMatchMenuModel::activate_defaults() {
    if (!host) return;
    if (current_page == CreateMatchPage::settings)
        current = defaults;
    else if (current_page == CreateMatchPage::rules)
        current.rules.clear();
    // A reset on the settings page can change the mode and with it the derived rows, so scroll and
    // focus are checked again before the effects are queued.
    clamp_scroll();
    repair_focus(true);
    queue_sound(CreateMatchSound::confirm);
    defaults_applied = true;
    emit_configuration_changed();
}

void CreateMatchMenuModel::press_button(std::string_view key) {
    if (key.starts_with("TEAM:") || key.starts_with("KICK:")) {
        // A member button works only if the press began on the same button; releasing over another
        // one does nothing. This matters because the action affects a player and the list can
        // shift in between.
        if (pressed_member_key != key) return;
        pressed_member_key.reset();
        const bool kick = key.starts_with("KICK:");
        for (const CreateMatchPlayer& player : lobby_players) {
            // Both prefixes are five characters long, so the rest of the key is the member id in
            // decimal. Searching the current list means a player who has left is not acted on, and
            // id 0 is passed over.
            if (player.id != 0 && key.substr(5) == std::to_string(player.id)) {
                request_member_action(player.id, kick);
                return;
            }
        }
    } else if (key == "PLAYERS_PREV") {
        // The comparison guards the unsigned subtraction: with 8 players per page, position 5 goes
        // to 0 instead of wrapping.
        first_player = first_player < players_per_page ? 0 : first_player - players_per_page;
    } else if (key == "PLAYERS_NEXT") {
        // Moves on only if the next page has someone on it. With 20 players the positions are 0, 8
        // and 16; 24 is refused.
        if (first_player + players_per_page < lobby_players.size())
            first_player += players_per_page;
    } else if (key == "DEFAULTS") {
        activate_defaults();
    } else if (key == "CONFIRM" || key == "START_GAME" || key == "JOIN_GAME") {
        activate_done();
    } else if (key == "START_LOCAL") {
        activate_local_game();
    } else if (key == "BACK") {
        activate_back();
    } else if (key == "INVITE") {
        queue_sound(CreateMatchSound::confirm);
        effects.emplace_back(CreateMatchPlatformActionEffect{});
    }
}

// --- rows -------------------------------------------------------------------

bool CreateMatchMenuModel::set_category_expanded(std::string_view key, bool expanded) {
    const auto found = expanded_categories.find(key);
    if (found == expanded_categories.end()) {
        // Only map group names may be added on first use, so an arbitrary key cannot create an
        // entry that would then pass for a header.
        if (std::ranges::find(map_group_keys, key) == map_group_keys.end()) return false;
        expanded_categories.emplace(std::string(key), expanded);
    } else {
        found->second = expanded;
    }
    clamp_scroll();
    repair_focus(true);
    queue_sound(CreateMatchSound::confirm);
    return true;
}

bool CreateMatchMenuModel::activate_map_row(std::string_view key) {
    // Headers are handled before the host check, so guests can still fold and unfold groups.
    if (std::ranges::find(map_group_keys, key) != map_group_keys.end())
        return set_category_expanded(key, !category_expanded(key));
    if (!host) return false;
    if (const std::optional<CreateMatchCustomMap> map = listed_custom_map(key)) {
        // Choosing the map already selected is confirmed with a sound but not announced as a
        // change. The subscribed flag is part of the comparison because two maps can share a name.
        if (!current.custom_map || current.map != map->name ||
            current.custom_map_subscribed != map->subscribed) {
            current.custom_map = true;
            current.custom_map_subscribed = map->subscribed;
            current.map = map->name;
            current.custom_map_title = map->title;
            current.custom_map_author = map->author;
            emit_configuration_changed();
        }
        queue_sound(CreateMatchSound::confirm);
        return true;
    }
    if (!mode_lists_map(selected_mode(), key)) return false;
    if (current.custom_map || current.map != key) {
        current.map = std::string(key);
        frontend::select_stock_map(current, selected_mode());
        emit_configuration_changed();
    }
    queue_sound(CreateMatchSound::confirm);
    return true;
}

bool CreateMatchMenuModel::activate_rule_row(std::string_view key) {
    // Folding a category is open to guests, so it precedes the host check. Past this point the key
    // must name an enabled rule.
    if (expanded_categories.contains(key))
        return set_category_expanded(key, !category_expanded(key));
    if (!host) return false;
    const CreateMatchRuleDefinition* rule = find_create_match_rule(key);
    if (!rule || !rule_enabled(*rule)) return false;
    if (is_on_off_rule(*rule))
        return set_rule_value(key, resolved_rule_value(*rule) == "ON" ? "OFF" : "ON");
    // Rules with more values step forward without wrapping, so activating one at its last value
    // changes nothing and returns false.
    return adjust_row(key, +1);
}

bool CreateMatchMenuModel::activate_row(std::string_view key) {
    switch (current_page) {
        case CreateMatchPage::settings:
            // These three rows open pages and need no host rights, so guests can look through
            // them. The remaining settings step forward, and adjust_row checks for the host.
            if (key == "PLAYLIST") return open_page(CreateMatchPage::mode);
            if (key == "MAP_ROTATION_FILENAME") return open_page(CreateMatchPage::maps);
            if (key == "GAME_RULES") return open_page(CreateMatchPage::rules);
            return adjust_row(key, +1);
        case CreateMatchPage::mode: {
            if (!host) return false;
            const CreateMatchModeDefinition* mode = find_create_match_mode(key);
            if (!mode) return false;
            if (mode->id != current.mode_id) select_mode(*mode);
            queue_sound(CreateMatchSound::confirm);
            return true;
        }
        case CreateMatchPage::maps:
            return activate_map_row(key);
        case CreateMatchPage::rules:
            return activate_rule_row(key);
    }
    return false;
}

bool CreateMatchMenuModel::adjust_setting(std::string_view key, int delta) {
    // Edits go to a copy, so a refused step leaves the current configuration untouched and
    // dependent values change together.
    CreateMatchConfiguration next = current;
    if (key == "PRIVACY") {
        constexpr std::array<CreateMatchPrivacy, 3> values{
            CreateMatchPrivacy::invite, CreateMatchPrivacy::friends, CreateMatchPrivacy::open};
        // Stepping starts from the effective privacy rather than the stored one, so that the step
        // begins at the value in force.
        const auto value =
            step_through<CreateMatchPrivacy>(values, effective_privacy(current.privacy), delta);
        if (!value) return false;
        next.privacy = *value;
    } else if (key == "MAX_PLAYERS") {
        const auto value =
            step_through<std::uint16_t>(tables::player_counts, current.max_players, delta);
        if (!value) return false;
        next.max_players = *value;
        // Bots must stay below the player limit. If the limit drops to 8 while 8 bots are set, the
        // bot count becomes 6.
        if (next.max_players <= next.bot_count)
            next.bot_count = static_cast<std::uint16_t>(next.max_players - 2);
    } else if (key == "MATCH_LENGTH") {
        const auto value =
            step_through<std::uint16_t>(tables::match_lengths, current.match_length, delta);
        if (!value) return false;
        next.match_length = *value;
    } else if (key == "BOTS") {
        // Counts the choices below the player limit and offers that many from the front of the
        // table. This relies on bot_counts being in ascending order; otherwise the prefix could
        // include a count that is too high.
        const auto below = static_cast<std::size_t>(std::ranges::count_if(
            tables::bot_counts, [&](std::uint16_t c) { return c < current.max_players; }));
        const auto value = step_through<std::uint16_t>(std::span(tables::bot_counts).first(below),
                                                       current.bot_count, delta);
        if (!value) return false;
        next.bot_count = *value;
    } else if (key == "BOT_DIFFICULTY") {
        const auto value = step_through<std::string_view>(
            tables::bot_difficulties, std::string_view(current.bot_difficulty), delta);
        if (!value) return false;
        next.bot_difficulty = std::string(*value);
    } else if (key == "SERVER_PORT") {
        const auto value =
            step_through<std::uint16_t>(tables::server_ports, current.server_port, delta);
        if (!value) return false;
        next.server_port = *value;
    } else {
        return false;
    }
    current = std::move(next);
    queue_sound(CreateMatchSound::scroll);
    emit_configuration_changed();
    return true;
}

bool CreateMatchMenuModel::adjust_row(std::string_view key, int delta) {
    if (delta == 0 || !host) return false;
    if (current_page == CreateMatchPage::settings) return adjust_setting(key, delta);
    if (current_page != CreateMatchPage::rules) return false;
    const CreateMatchRuleDefinition* rule = find_create_match_rule(key);
    if (!rule || !rule_enabled(*rule)) return false;
    // The temporary string from resolved_rule_value lives until the call ends. The view that comes
    // back refers to an entry of the rule's own value list, so it stays valid for the next line.
    const auto value =
        step_through<std::string_view>(rule->values, resolved_rule_value(*rule), delta);
    // The rule's host, range and default checks run again in set_rule_value, which also queues the
    // sound and the change.
    return value && set_rule_value(key, *value);
}

// --- keys -------------------------------------------------------------------

bool CreateMatchMenuModel::activate_focused() {
    if (!focused) return false;
    const CreateMatchMenuPresentation view = presentation();
    for (const CreateMatchButtonPresentation& button : view.buttons) {
        if (!button.enabled || button.key != *focused) continue;
        // A focused button is pressed through the pointer path, so member buttons are armed and
        // released as with a real click. Release tests the chat input and the rows before the
        // buttons, so a button's centre must not lie inside either.
        const ui::Point centre{button.rect.x + button.rect.width / 2,
                               button.rect.y + button.rect.height / 2};
        pointer_press(centre);
        pointer_release(centre);
        return true;
    }
    // The key is copied because activating a row can open a page, which resets focused while a
    // view into it would still be in use.
    const std::string key = *focused;
    return activate_row(key);
}

bool CreateMatchMenuModel::handle(ui::InputEvent event) {
    if (event.phase == ui::InputPhase::Release) return false;
    switch (event.kind) {
        case ui::InputEventKind::Back:
            // Back leaves the chat input first; a second press is needed to leave the page.
            if (chat_focus) {
                cancel_chat();
                return true;
            }
            return activate_back();
        case ui::InputEventKind::Activate:
            return activate_focused();
        case ui::InputEventKind::Left:
        case ui::InputEventKind::Right: {
            if (!focused) return false;
            const std::string key = *focused;
            return adjust_row(key, event.kind == ui::InputEventKind::Left ? -1 : 1);
        }
        case ui::InputEventKind::Up:
        case ui::InputEventKind::Previous:
            return move_focus(-1);
        case ui::InputEventKind::Down:
        case ui::InputEventKind::Next:
            return move_focus(+1);
    }
    return false;
}

// --- pointer ----------------------------------------------------------------

void CreateMatchMenuModel::scroll_from_pointer(ui::Point point) {
    const CreateMatchMenuPresentation view = presentation();
    if (!view.scrollbar_visible || view.maximum_scroll == 0) return;
    const ui::Rect bar = view.scrollbar_rect;
    // The 24 units at each end are kept off the track, so dragging beyond it holds the first or
    // last position.
    const std::int32_t y = std::clamp(point.y, bar.y + 24, bar.y + bar.height - 24);
    // For a bar at y 155 and 285 high, the track runs from 179 to 416. A pointer at 297 gives 118
    // / 237, about 0.498, which with a maximum scroll of 9 rounds to 4. The lower bound of 1
    // prevents division by zero.
    const double fraction =
        static_cast<double>(y - bar.y - 24) / static_cast<double>(std::max(1, bar.height - 48));
    set_scroll(static_cast<std::uint64_t>(
        std::round(fraction * static_cast<double>(view.maximum_scroll))));
}

void CreateMatchMenuModel::pointer_move(std::optional<ui::Point> point) {
    hovered.reset();
    if (!point) {
        // Losing the pointer ends a drag and disarms a member button, so neither carries over when
        // the pointer comes back.
        scrollbar_dragging = false;
        pressed_member_key.reset();
        return;
    }
    // While the scrollbar is being dragged, rows and buttons passing under the pointer are not
    // marked as hovered.
    if (scrollbar_dragging) {
        scroll_from_pointer(*point);
        return;
    }
    const CreateMatchMenuPresentation view = presentation();
    for (const CreateMatchRowPresentation& row : view.rows) {
        if ((whole_row_hit(row) ? row.rect : row.value_rect).contains(*point)) {
            hovered = row.key;
            return;
        }
    }
    for (const CreateMatchButtonPresentation& button : view.buttons) {
        if (button.rect.contains(*point)) {
            hovered = button.key;
            return;
        }
    }
}

void CreateMatchMenuModel::pointer_press(std::optional<ui::Point> point) {
    // Each press starts afresh, so a drag or armed button whose release never arrived cannot
    // affect this one.
    scrollbar_dragging = false;
    pressed_member_key.reset();
    if (!point) {
        hovered.reset();
        return;
    }
    const CreateMatchMenuPresentation view = presentation();
    for (const CreateMatchButtonPresentation& button : view.buttons) {
        // Only member buttons are armed on the press. Other buttons and rows act on release,
        // wherever the press began.
        if (button.enabled &&
            (button.key.starts_with("TEAM:") || button.key.starts_with("KICK:")) &&
            button.rect.contains(*point)) {
            pressed_member_key = button.key;
            return;
        }
    }
    const ui::Rect bar = view.scrollbar_rect;
    if (!view.scrollbar_visible || !bar.contains(*point)) return;
    // The 22 units at each end act as arrows and move one row per press. For a bar at y 155 and
    // 285 high, these are the points above 177 and from 418 down; between them a drag begins and
    // jumps straight to the pointer.
    if (point->y < bar.y + 22) {
        if (scroll > 0) set_scroll(scroll - 1);
    } else if (point->y >= bar.y + bar.height - 22) {
        set_scroll(scroll + 1);
    } else {
        scrollbar_dragging = true;
        scroll_from_pointer(*point);
    }
}

void CreateMatchMenuModel::pointer_release(ui::Point point) {
    // The release that ends a drag is used up here, so it cannot also activate a row or button
    // under the pointer.
    if (scrollbar_dragging) {
        scroll_from_pointer(point);
        scrollbar_dragging = false;
        return;
    }
    const CreateMatchMenuPresentation view = presentation();
    if (view.chat_input_rect.contains(point)) {
        // Taking chat focus clears the menu focus, so activation and left or right have no row to
        // act on while someone is typing. A release anywhere else ends chat focus.
        chat_focus = true;
        focused.reset();
        return;
    }
    chat_focus = false;
    for (const CreateMatchRowPresentation& row : view.rows) {
        if (!row.enabled) continue;
        const bool whole = whole_row_hit(row);
        if (!(whole ? row.rect : row.value_rect).contains(point)) continue;
        // Focus is set before the row acts, because activation may open another page and choose a
        // new focus there; setting it afterwards would overwrite that.
        focused = row.key;
        if (whole || row.kind == CreateMatchRowKind::toggle) {
            activate_row(row.key);
            return;
        }
        const ui::Rect v = row.value_rect;
        // The arrow boxes are squares inset by 4 at each end of the value box. For a box at x 500,
        // 200 wide and 32 high, both are 24 wide, starting at 504 and 672. A release between them
        // only focuses the row.
        const ui::Rect left{v.x + 4, v.y + 4, v.height - 8, v.height - 8};
        const ui::Rect right{v.x + v.width - v.height + 4, v.y + 4, v.height - 8, v.height - 8};
        if (row.kind == CreateMatchRowKind::selector) {
            if (left.contains(point))
                adjust_row(row.key, -1);
            else if (right.contains(point))
                adjust_row(row.key, +1);
        } else if (right.contains(point)) {
            // What remains is a link row, which opens through the right-hand box alone.
            activate_row(row.key);
        }
        return;
    }
    for (const CreateMatchButtonPresentation& button : view.buttons) {
        if (button.enabled && button.rect.contains(point)) {
            press_button(button.key);
            return;
        }
    }
}

}  // namespace quarrion::frontend
