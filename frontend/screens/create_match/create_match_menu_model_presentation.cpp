// The create-match menu's presentation record: every rectangle, the visible
// rows with their labels and values, and the buttons.
#include <algorithm>
#include <string>

#include "frontend/localization/english_text.h"
#include "frontend/screens/create_match/create_match_menu_model.h"
#include "frontend/screens/create_match/create_match_rules.h"

namespace quarrion::frontend {

namespace {

namespace tables = create_match_tables;

// These rows lead to a choice made elsewhere, so the settings page leaves them enabled for guests
// as well.
bool is_link(std::string_view key) {
    return key == "PLAYLIST" || key == "MAP_ROTATION_FILENAME" || key == "GAME_RULES";
}

bool is_map_group(std::string_view key) {
    return key == "STANDARD" || key == "A2362" || key == "CORVELLA_PACK" || key == "SAVED_MAPS" ||
           key == "SUBSCRIBED_MAPS";
}

// A value that is not in the table gives position 0, the same as the first entry, so the result is
// a valid index for any table that is not empty.
template <typename T, std::size_t N>
std::uint64_t table_position(const std::array<T, N>& table, const T& value) {
    const auto found = std::ranges::find(table, value);
    return found == table.end() ? 0 : static_cast<std::uint64_t>(found - table.begin());
}

}  // namespace

// Builds one visible row from its key. The page decides the kind, value and enabled flag; the
// geometry and control state are worked out afterwards because they depend on those.
// view.scrollbar_visible must already be set.
void CreateMatchMenuModel::append_row_presentation(CreateMatchMenuPresentation& view,
                                                   std::string key, std::int32_t top,
                                                   std::int32_t width) const {
    CreateMatchRowPresentation row;
    // The key doubles as the label until a case below replaces it, and has to be copied before the
    // next line moves it away.
    row.label = key;
    row.key = std::move(key);
    row.enabled = host;
    const CreateMatchModeDefinition& mode = selected_mode();
    // Views row.key and not the parameter, which has been moved from. row.key must stay unchanged
    // while k is in use.
    const std::string_view k = row.key;
    switch (current_page) {
        case CreateMatchPage::settings:
            row.kind = is_link(k) ? CreateMatchRowKind::link : CreateMatchRowKind::selector;
            if (is_link(k)) row.enabled = true;
            if (k == "PRIVACY") {
                row.value = std::string(privacy_value(current.privacy));
                // The index comes from the effective privacy and has to stay below the count of 3,
                // since the drawing code throws on an index outside its count.
                row.value_index = static_cast<std::uint64_t>(effective_privacy(current.privacy));
                row.value_count = 3;
            } else if (k == "PLAYLIST") {
                // Just the label differs; the key remains PLAYLIST, so state lookup by key still
                // matches.
                row.label = "MODE";
                row.value = std::string(mode.title_key);
            } else if (k == "MAX_PLAYERS") {
                row.value = std::to_string(current.max_players);
                row.value_index = table_position(tables::player_counts, current.max_players);
                row.value_count = tables::player_counts.size();
            } else if (k == "MATCH_LENGTH") {
                row.value = std::to_string(current.match_length);
                row.value_index = table_position(tables::match_lengths, current.match_length);
                row.value_count = tables::match_lengths.size();
            } else if (k == "BOTS") {
                row.value = std::to_string(current.bot_count);
                row.value_index = table_position(tables::bot_counts, current.bot_count);
                // Bot counts below max_players are offered, so at least one seat is left: with 8
                // players, 7 bots count and 8 do not. The index is a position in the whole table,
                // so it fits this count when the table ascends and the bot count is itself below
                // max_players.
                row.value_count = static_cast<std::uint64_t>(std::ranges::count_if(
                    tables::bot_counts, [&](std::uint16_t c) { return c < current.max_players; }));
            } else if (k == "BOT_DIFFICULTY") {
                row.value = current.bot_difficulty;
                row.value_index = table_position(tables::bot_difficulties,
                                                 std::string_view(current.bot_difficulty));
                row.value_count = tables::bot_difficulties.size();
            } else if (k == "SERVER_PORT") {
                row.value = std::to_string(current.server_port);
                row.value_index = table_position(tables::server_ports, current.server_port);
                row.value_count = tables::server_ports.size();
            } else if (k == "MAP_ROTATION_FILENAME") {
                row.label = "MAP";
                // A custom map is shown by its title, or by its map name if the title is empty.
                if (!current.custom_map)
                    row.value = current.map;
                else
                    row.value = literal_text(
                        current.custom_map_title.empty() ? current.map : current.custom_map_title);
            } else if (k == "GAME_RULES") {
                row.value = current.rules.empty() ? "DEFAULT" : "DEFINED";
            }
            break;
        case CreateMatchPage::mode:
            row.kind = CreateMatchRowKind::choice;
            // A key that matches no mode keeps the key as its label and is left unselected.
            if (const CreateMatchModeDefinition* row_mode = find_create_match_mode(k)) {
                row.label = std::string(row_mode->title_key);
                row.selected = current.mode_id == row_mode->id;
            }
            break;
        case CreateMatchPage::maps:
            // The order of the tests matters: group headings first, then listed custom maps, and
            // whatever remains is taken as a built-in map name.
            if (is_map_group(k)) {
                row.kind = CreateMatchRowKind::category;
                row.enabled = true;
                row.expanded = category_expanded(k);
            } else if (const std::optional<CreateMatchCustomMap> map = listed_custom_map(k)) {
                row.kind = CreateMatchRowKind::choice;
                row.label = literal_text(map->title);
                row.value = map->author.empty() ? std::string() : literal_text(map->author);
                // The name alone is not enough: a subscribed and an unsubscribed custom map may
                // share it, and both rows would then be highlighted.
                row.selected = current.custom_map &&
                               current.custom_map_subscribed == map->subscribed &&
                               current.map == map->name;
            } else {
                row.kind = CreateMatchRowKind::choice;
                // The custom flag keeps a built-in map unselected while a custom map of the same
                // name is chosen.
                row.selected = !current.custom_map && current.map == k;
            }
            break;
        case CreateMatchPage::rules:
            // Keys on this page are either rules or category headings; a key that is not a known
            // rule becomes a heading.
            if (const CreateMatchRuleDefinition* rule = find_create_match_rule(k)) {
                row.value = resolved_rule_value(*rule);
                row.value_index = index_of(rule->values, row.value);
                row.value_count = rule->values.size();
                row.kind = is_on_off_rule(*rule) ? CreateMatchRowKind::toggle
                                                 : CreateMatchRowKind::selector;
                // A rule can be locked even for the host, when rule_enabled says so for the
                // current settings.
                row.enabled = host && rule_enabled(*rule);
                // Drawing reads this for the tick of a toggle; a selector ignores it.
                row.selected = row.value == "ON";
            } else {
                row.kind = CreateMatchRowKind::category;
                // Guests can't edit rules but can still open and close the categories.
                row.enabled = true;
                row.expanded = category_expanded(k);
                // The category named by the mode's token is shown under the mode's title.
                if (k == mode.token) row.label = std::string(mode.title_key);
            }
            break;
    }

    // The value box moves left with the narrower row, keeping 14 units free at the right: 410 +
    // 288 - (534 + 150) = 14 with a scrollbar, and 410 + 320 - (544 + 172) = 14 without.
    if (current_page == CreateMatchPage::settings) {
        row.rect = {410, top, width, 32};
        row.value_rect = view.scrollbar_visible ? ui::Rect{534, top + 4, 150, 24}
                                                : ui::Rect{544, top + 4, 172, 24};
    } else {
        row.rect = {410, top, width, 26};
        // The tick box follows the row width: for 320 it spans 699 to 716, which is 14 short of
        // the row's right edge at 730.
        if (row.kind == CreateMatchRowKind::toggle)
            row.value_rect = {width + 379, top + 4, 17, 17};
        else if (row.kind == CreateMatchRowKind::selector)
            row.value_rect = view.scrollbar_visible ? ui::Rect{579, top + 2, 105, 21}
                                                    : ui::Rect{598, top + 2, 117, 21};
        else
            row.value_rect = row.rect;
    }
    // Has to come after the switch, which may still change the enabled flag.
    row.state = state_for(row.key, row.enabled, focused, hovered);
    view.rows.push_back(std::move(row));
}

void CreateMatchMenuModel::append_button_presentations(CreateMatchMenuPresentation& view) const {
    // Buttons made with stateful set to false stay in the normal state and don't react to focus or
    // hover. The state lookup uses b.key because key has been moved from by then.
    const auto button = [&](std::string key, std::string label, ui::Rect rect, bool enabled,
                            bool stateful = true) {
        CreateMatchButtonPresentation b{std::move(key), std::move(label), rect, enabled,
                                        CreateMatchControlState::normal};
        if (stateful) b.state = state_for(b.key, enabled, focused, hovered);
        view.buttons.push_back(std::move(b));
    };
    if (current_page == CreateMatchPage::settings || current_page == CreateMatchPage::rules)
        button("DEFAULTS", "DEFAULTS", {410, 415, 80, 30}, host);
    if (current_page != CreateMatchPage::settings) {
        button("CONFIRM", "CONFIRM", {405, 456, 332, 50}, true);
    } else {
        ui::Rect main{405, 456, 332, 50};
        // A host who is alone with no match to join gets a second button for a local match. The
        // two share the full width: 162 + 8 + 162 = 332.
        if (host && !join_available && lobby_players.size() <= 1) {
            button("START_LOCAL", "LOCAL MATCH", {405, 456, 162, 50}, true);
            main = {575, 456, 162, 50};
        }
        // One button serves both purposes, and joining wins when a match is available. A guest can
        // press it just to join; a host can also start. A join in progress disables it.
        button(join_available ? "JOIN_GAME" : "START_GAME",
               join_available ? "JOIN GAME" : "START_GAME", main,
               !join_busy && (host || join_available));
    }
    const std::uint64_t count = lobby_players.size();
    // The page buttons appear once the players no longer fit on one page, and each is disabled at
    // its end of the list.
    if (count > players_per_page) {
        button("PLAYERS_PREV", "<", {186, 367, 30, 20}, first_player > 0, false);
        button("PLAYERS_NEXT", ">", {246, 367, 30, 20}, first_player + players_per_page < count,
               false);
    }
    if (view.member_actions) {
        const std::uint64_t end = std::min(first_player + players_per_page, count);
        for (std::uint64_t i = first_player; i < end; ++i) {
            const CreateMatchPlayer& player = lobby_players[i];
            if (player.id == 0) continue;  // not addressable: nothing to act on
            // Player lines are 25 units apart and counted from the top of the current page, so the
            // third one shown is at 157 + 50 = 207.
            const std::int32_t top = 157 + 25 * static_cast<std::int32_t>(i - first_player);
            const std::string id = std::to_string(player.id);
            // The id is part of the key, which makes it unique per player. In a game the team
            // button is shown disabled, while the kick button is left out.
            button("TEAM:" + id, player.team, {277, top, 100, 21}, !player.in_game, false);
            // Same conditions under which request_member_action refuses a kick, so no button is
            // offered that would do nothing.
            if (!player.owner && !player.in_game)
                button("KICK:" + id, "Kick", {229, top, 43, 21}, true, false);
        }
    }
    button("INVITE", "INVITE", {300, 109, 80, 30}, count < current.max_players);
    button("BACK", current_page == CreateMatchPage::settings ? "LEAVE_LOBBY" : "BACK",
           {54, 541, 190, 32}, true);
}

// Copies the model's state into a self-contained record and changes nothing in the model. The
// order counts: member_actions and scrollbar_visible are read back from the record by the two
// append methods, so they must be set before those run.
CreateMatchMenuPresentation CreateMatchMenuModel::presentation() const {
    CreateMatchMenuPresentation view;
    view.page = current_page;
    view.title_key = create_match_page_title(current_page);
    if (current_page == CreateMatchPage::rules) {
        view.settings_panel_rect.height = 325;
        view.scrollbar_rect.height = 255;
    }
    view.lobby_name = name;
    view.players = lobby_players;
    view.player_scroll = first_player;
    view.member_actions = host && member_management;
    view.chat_lines = chat;
    view.chat_input = chat_text;
    view.chat_focused = chat_focus;
    view.row_scroll = scroll;
    const std::vector<std::string> keys = expanded_row_keys();
    const std::uint64_t capacity = visible_capacity();
    // The comparison keeps the unsigned subtraction from wrapping when all rows fit. With 20 rows
    // and room for 8, the largest scroll is 12.
    view.maximum_scroll = keys.size() > capacity ? keys.size() - capacity : 0;
    view.scrollbar_visible = view.maximum_scroll != 0;
    view.list_framed =
        current_page == CreateMatchPage::maps || current_page == CreateMatchPage::rules;
    view.reset_visible =
        current_page == CreateMatchPage::settings || current_page == CreateMatchPage::rules;
    view.modified = !(current == defaults);
    view.focused_key = focused;
    view.hovered_key = hovered;

    const std::uint64_t end = std::min<std::uint64_t>(scroll + capacity, keys.size());
    // Rows give up 32 units when the scrollbar is there, to leave it room.
    const std::int32_t width = view.scrollbar_visible ? 288 : 320;
    // Settings rows are 32 high, so a step of 34 leaves a gap of 2; the rows of the other pages
    // are 26 high and touch.
    const std::int32_t pitch = current_page == CreateMatchPage::settings ? 34 : 26;
    std::int32_t top = 155;
    // scroll can lie past the end if the list has shrunk; the test avoids a huge wrapped size, and
    // the loop below then adds no rows.
    view.rows.reserve(static_cast<std::size_t>(end > scroll ? end - scroll : 0));
    for (std::uint64_t i = scroll; i < end; ++i, top += pitch)
        append_row_presentation(view, keys[i], top, width);
    append_button_presentations(view);
    return view;
}

}  // namespace quarrion::frontend
