/*
 * Decides which settings rows exist, where they sit on the canvas and which can be used, and keeps
 * focus, scrolling, hover and the resolution list in step with that. A table indexed by row number
 * describes the rows. Positions are worked out afresh on request: inventory lists a tab's rows,
 * expanded_rows drops those in closed categories, and placed_rows lays out what fits from the
 * scroll index for the hit tests, scrollbar and list. Code that changes the set of rows has to
 * limit the scroll index, repair the focus and refresh the hover, as set_category_expanded does.
 */
#include "frontend/settings/settings_menu_model.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "frontend/settings/settings_menu_layout.h"

namespace quarrion::frontend {

namespace {

using settings::ControlAction;
using settings::SettingsTab;

// An entry's place in row_table is its row's number, because entry() subscripts with the enum
// value. The order has to follow SettingsRowId, and the number ranges in inventory, category_of
// and settings_row_for_action depend on it too.
struct RowEntry {
    std::string_view name;
    std::string_view label;
    SettingsRowKind kind;
    int action;  // a ControlAction, or -1
};

constexpr SettingsRowKind category = SettingsRowKind::category;
constexpr SettingsRowKind volume = SettingsRowKind::volume;
constexpr SettingsRowKind toggle = SettingsRowKind::toggle;
constexpr SettingsRowKind choice = SettingsRowKind::choice;
constexpr SettingsRowKind binding = SettingsRowKind::binding;
constexpr SettingsRowKind fixed = SettingsRowKind::fixed_binding;

// The label keys are the localisation catalogue's, spelling included.
constexpr RowEntry row_table[settings_row_count] = {
    {"language", "LANGUAGE", choice, -1},
    {"master_volume", "MASTER_VOLUME", volume, -1},
    {"music_volume", "MUSIC_VOLUME", volume, -1},
    {"fullscreen", "FULLSCREEN", toggle, -1},
    {"invert_mouse", "INVERT_MOUSE", choice, -1},
    {"favorite_server", "FAVORITE", toggle, -1},
    {"show_skins", "SHOW_SKINS", toggle, -1},
    {"show_other_skins", "SHOW_OTHER_SKINS", toggle, -1},
    {"weapon_motion", "WEAPON_MOTION", toggle, -1},
    {"ability_hints", "ABILITY_HINTS", toggle, -1},
    {"resolution", "RESOLUTION", choice, -1},
    {"graphics_api", "GRAPHICS_API", choice, -1},
    {"antialiasing", "ANTIALIAS", choice, -1},
    {"effect_quality", "EFFECT_QUALITY", choice, -1},
    {"draw_distance", "DRAW_DISTANCE", choice, -1},
    {"shader_quality", "SHADER_QUALITY", choice, -1},
    {"texture_quality", "TEXTURE_QUALITY", choice, -1},
    {"model_quality", "GRAPHICS_QUALITY", choice, -1},
    {"vsync", "VSYNC", toggle, -1},
    {"compatibility_shader", "COMPATIBILTY_SHADER", toggle, -1},
    {"main_controls_category", "MAIN_GAME_CONTROLS", category, -1},
    {"mouse_sensitivity", "MOUSE_SENSITIVITY", SettingsRowKind::sensitivity, -1},
    {"forward", "FORWARD", binding, 0},
    {"backward", "BACKWARD", binding, 1},
    {"move_left", "LEFT", binding, 2},
    {"move_right", "RIGHT", binding, 3},
    {"sneak", "SNEAK", binding, 4},
    {"crouch", "CROUCH", binding, 5},
    {"sprint", "SPRINT", binding, 6},
    {"jump", "JUMP", binding, 7},
    {"fire_use", "FIRE_USE", fixed, -1},
    {"aim", "AIM", binding, 8},
    {"reload", "RELOAD", binding, 9},
    {"cycle_next_weapon", "CYCLE_NEXT_WEAPON", fixed, -1},
    {"inventory_slots", "INVENTORY_SLOTS", fixed, -1},
    {"team_chat", "TEAM_CHAT", binding, 10},
    {"global_chat", "GLOBAL_CHAT", binding, 11},
    {"show_map", "VIEW_MAP", binding, 12},
    {"view_scores", "VIEW_SCORES", binding, 13},
    {"change_team", "CHANGE_TEAM", binding, 14},
    {"change_class", "CHANGE_CLASS", binding, 15},
    {"in_game_menu", "IN_GAME_MENU", binding, 16},
    {"pick_colour", "PICK_COLOUR", binding, 17},
    {"map_vote_1", "MAP_VOTE_1", binding, 18},
    {"map_vote_2", "MAP_VOTE_2", binding, 19},
    {"map_vote_3", "MAP_VOTE_3", binding, 20},
    {"kick_player", "KICK_PLAYER", binding, 21},
    {"toggle_hud", "TOGGLE_HUD", binding, 22},
    {"ugc_controls_category", "UGC_CONTROLS", category, -1},
    {"ugc_settings", "UGC_GAME_SETTINGS_KEY", binding, 23},
    {"tool_help", "TOOL_HELP", binding, 24},
    {"palette_left", "PALETTE_LEFT", binding, 25},
    {"palette_right", "PALETTE_RIGHT", binding, 26},
    {"palette_up", "PALETTE_UP", binding, 27},
    {"palette_down", "PALETTE_DOWN", binding, 28},
    {"cancel_prefab_placement", "CANCEL_PREFAB_PLACEMENT", binding, 29},
    {"carve_prefab", "CARVE_PREFAB", binding, 30},
    {"jetpack_hover", "HOVER_INPUT", binding, 31},
    {"quick_save", "SAVE", binding, 32},
};

const RowEntry* entry(SettingsRowId row) {
    const auto index = static_cast<std::size_t>(row);
    return index < settings_row_count ? &row_table[index] : nullptr;
}

SettingsRowId row_at(int index) {
    return static_cast<SettingsRowId>(index);
}

bool is_category(SettingsRowId row) {
    return row == SettingsRowId::main_controls_category ||
           row == SettingsRowId::ugc_controls_category;
}

std::int32_t layout_row_height(SettingsRowId row) {
    return is_category(row) ? 26 : 32;
}

// The three have to agree: 416 - 143 = 273. Rows are placed between top and bottom, and the height
// decides whether a tab scrolls.
constexpr std::int32_t viewport_top = 143;
constexpr std::int32_t viewport_bottom = 416;
constexpr std::int32_t viewport_height = 273;
constexpr std::int32_t rows_left = 162;
constexpr std::int32_t row_gap = 2;
using settings_menu_layout::scrollbar_bounds;
using settings_menu_layout::scrollbar_track_bounds;
using settings_menu_layout::tab_bounds;
constexpr ui::Rect scrollbar_up_bounds{614, 143, 22, 22};
constexpr ui::Rect scrollbar_down_bounds{614, 394, 22, 22};
constexpr std::int32_t scroll_track_length = 225;
// The most options the open list shows at once; mouse_wheel uses the same 10 when it limits
// scrolling.
constexpr std::uint64_t dropdown_rows = 10;

ui::Rect button_bounds(SettingsMenuTargetKind button, SettingsMenuContext context) {
    const bool in_game = context == SettingsMenuContext::pause_menu;
    switch (button) {
        case SettingsMenuTargetKind::defaults:
            return {151, 434, 80, 30};
        case SettingsMenuTargetKind::cancel:
            return in_game ? ui::Rect{160, 480, 232, 41} : ui::Rect{152, 492, 240, 60};
        default:
            return in_game ? ui::Rect{403, 480, 232, 41} : ui::Rect{405, 492, 240, 60};
    }
}

// Which category a controls row belongs to, if any.
std::optional<SettingsRowId> category_of(SettingsRowId row) {
    // Rows 21 to 47, mouse_sensitivity included, hide with the heading at 20, and 49 to 58 with
    // the one at 48. The headings have no owner, or collapsing would remove them as well.
    const auto index = static_cast<int>(row);
    if (index >= 21 && index <= 47) return SettingsRowId::main_controls_category;
    if (index >= 49 && index <= 58) return SettingsRowId::ugc_controls_category;
    return std::nullopt;
}

}  // namespace

ui::Rect settings_button_bounds(SettingsMenuTargetKind button, SettingsMenuContext context) {
    return button_bounds(button, context);
}

std::string_view settings_row_name(SettingsRowId row) {
    const RowEntry* e = entry(row);
    return e ? e->name : std::string_view{};
}

std::string_view label_for(SettingsRowId row) {
    const RowEntry* e = entry(row);
    return e ? e->label : std::string_view{};
}

// A number outside the table counts as a binding, which adjust_row refuses to step.
SettingsRowKind settings_row_kind(SettingsRowId row) {
    const RowEntry* e = entry(row);
    return e ? e->kind : SettingsRowKind::binding;
}

std::optional<ControlAction> settings_row_control_action(SettingsRowId row) {
    const RowEntry* e = entry(row);
    if (!e || e->action < 0) return std::nullopt;
    return static_cast<ControlAction>(e->action);
}

std::optional<SettingsRowId> settings_row_for_action(ControlAction action) {
    static constexpr int controls_order[] = {48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 20, 21,
                                             22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34,
                                             35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47};
    for (int index : controls_order)
        if (row_table[index].action == static_cast<int>(action)) return row_at(index);
    return std::nullopt;
}

std::string_view settings_control_action_label(ControlAction action) {
    const auto row = settings_row_for_action(action);
    return row ? label_for(*row) : std::string_view{};
}

// Leaves the left third plus 28 pixels to the label and 14 pixels free at the right. A row at 162,
// 143 of 442 by 32 has its control at 337, 147, sized 253 by 24.
ui::Rect control_bounds_for(ui::Rect row) {
    if (row.width <= 0 || row.height <= 0) return {};
    const std::int32_t third = row.width / 3;
    return {row.x + third + 28, row.y + 4, row.width - third - 42, row.height - 8};
}

// The track takes what the value box leaves. For a control 240 wide a sixth is 40: the track
// starts 8 pixels in and is 180 long, and the box starts at 196 and is 40 wide. Floor and ceil
// bring the box to whole pixels.
SettingsSliderGeometry slider_geometry(ui::Rect control) {
    const double sixth = control.width / 6.0;
    SettingsSliderGeometry geometry;
    geometry.track_x = control.x + 8.0;
    geometry.track_width = control.width - sixth - 20.0;
    geometry.value_box = {
        static_cast<std::int32_t>(std::floor(control.x + control.width - 4 - sixth)), control.y + 4,
        static_cast<std::int32_t>(std::ceil(sixth)), control.height - 8};
    return geometry;
}

// Steps stop at the ends instead of wrapping: with a count of 3, index 2 going up stays 2, and
// index 0 going down stays 0. For a count of zero the index comes back unchanged, so callers have
// to rule out an empty list before subscripting.
std::uint64_t shifted_index(std::uint64_t index, std::uint64_t count, int direction) {
    if (count == 0 || direction == 0) return index;
    if (direction < 0) return index == 0 ? 0 : index - 1;
    return std::min(index + 1, count - 1);
}

// Keeps a pointer to the session, which has to outlive the model. The offered lists are cleaned up
// here, and stepping relies on the result: sorted modes, and graphics APIs without duplicates.
SettingsMenuModel::SettingsMenuModel(settings::SettingsSession& session,
                                     SettingsMenuEnvironment environment)
    : edited(&session), env(std::move(environment)) {
    favorite = favorite_committed = env.favorite_initial;
    const auto shader = edited->draft().graphics.shader_quality;
    // A session that starts in compatibility mode has no earlier tier to return to, so medium
    // stands in for it.
    remembered_shader_quality =
        shader == settings::ShaderQuality::compatibility ? settings::ShaderQuality::medium : shader;
    focus = SettingsMenuTarget::of_tab(SettingsTab::main);
    set_languages(std::move(env.languages));

    auto& modes = env.resolutions;
    std::erase_if(modes, [](settings::Resolution r) { return r.width < 640 || r.height < 480; });
    const auto by_size = [](settings::Resolution a, settings::Resolution b) {
        return std::pair(a.width, a.height) < std::pair(b.width, b.height);
    };
    const auto sort_unique = [&] {
        std::sort(modes.begin(), modes.end(), by_size);
        modes.erase(std::unique(modes.begin(), modes.end()), modes.end());
    };
    sort_unique();
    const auto current = edited->draft().graphics.resolution;
    // The mode in use stays selectable even if it is below the minimum or was not offered. This
    // also keeps the list from being empty.
    if (std::find(modes.begin(), modes.end(), current) == modes.end()) {
        modes.push_back(current);
        sort_unique();
    }

    // Automatic leads, so position_in's fallback of 0 means automatic for an API that is not in
    // the list. The rest keep the order they were given in.
    std::vector<settings::GraphicsApi> apis{settings::GraphicsApi::automatic};
    for (settings::GraphicsApi api : env.graphics_apis) {
        if (static_cast<int>(api) > 5) continue;
        if (std::find(apis.begin(), apis.end(), api) == apis.end()) apis.push_back(api);
    }
    env.graphics_apis = std::move(apis);
}

// Carries focus, scroll and other menu state over to another session. Pending effects stay with
// the original, so that the same sounds are not handed out twice.
SettingsMenuModel SettingsMenuModel::rebound(settings::SettingsSession& other) const {
    SettingsMenuModel copy = *this;
    copy.edited = &other;
    copy.effects.clear();
    return copy;
}

// The stable sort keeps entries with the same code in the order given, so unique retains the first
// of them. English is added if nothing usable remains, so the stored list is never empty.
void SettingsMenuModel::set_languages(std::vector<SettingsLanguageOption> languages) {
    std::erase_if(languages, [](const SettingsLanguageOption& l) {
        return l.code.empty() || l.native_name.empty();
    });
    std::stable_sort(languages.begin(), languages.end(),
                     [](const auto& a, const auto& b) { return a.code < b.code; });
    languages.erase(std::unique(languages.begin(), languages.end(),
                                [](const auto& a, const auto& b) { return a.code == b.code; }),
                    languages.end());
    if (languages.empty()) languages.push_back({"en", "English"});
    env.languages = std::move(languages);
}

bool SettingsMenuModel::category_expanded(SettingsRowId row) const {
    if (row == SettingsRowId::main_controls_category) return main_controls_expanded;
    if (row == SettingsRowId::ugc_controls_category) return ugc_controls_expanded;
    return false;
}

// Lists a tab's rows in display order, whether or not their category is open. Controls starts with
// the heading at 48 and its rows, ahead of 20 to 47.
std::vector<SettingsRowId> SettingsMenuModel::inventory(SettingsTab of) const {
    std::vector<SettingsRowId> rows;
    switch (of) {
        case SettingsTab::main:
            for (int i = 0; i <= 9; ++i)
                rows.push_back(row_at(i));
            break;
        case SettingsTab::graphics:
            for (int i = 10; i <= 19; ++i) {
                if (i == 12 && !env.show_antialiasing) continue;
                if (i == 15 && !env.show_shader_quality) continue;
                rows.push_back(row_at(i));
            }
            break;
        case SettingsTab::controls:
            for (int i = 48; i <= 58; ++i)
                rows.push_back(row_at(i));
            for (int i = 20; i <= 47; ++i)
                rows.push_back(row_at(i));
            break;
    }
    return rows;
}

std::vector<SettingsRowId> SettingsMenuModel::expanded_rows(SettingsTab of) const {
    std::vector<SettingsRowId> rows = inventory(of);
    if (of != SettingsTab::controls) return rows;
    std::erase_if(rows, [this](SettingsRowId row) {
        const auto owner = category_of(row);
        return owner && !category_expanded(*owner);
    });
    return rows;
}

// A row has to be in the active tab with its category open, but may be scrolled out of view. That
// lets the keyboard reach rows that reveal_focused_row then brings into view.
bool SettingsMenuModel::target_enabled(SettingsMenuTarget target) const {
    switch (target.kind) {
        case SettingsMenuTargetKind::tab:
            return static_cast<int>(target.tab) <= 2;
        case SettingsMenuTargetKind::defaults:
        case SettingsMenuTargetKind::cancel:
        case SettingsMenuTargetKind::done:
            return true;
        case SettingsMenuTargetKind::row:
            break;
        default:
            return false;
    }
    const auto rows = expanded_rows(tab);
    if (std::find(rows.begin(), rows.end(), target.row) == rows.end()) return false;
    switch (target.row) {
        case SettingsRowId::fire_use:
        case SettingsRowId::cycle_next_weapon:
        case SettingsRowId::inventory_slots:
            return false;
        case SettingsRowId::favorite_server:
            return env.context == SettingsMenuContext::pause_menu && env.favorite_available;
        // The tier can't be stepped while compatibility is selected, because that choice is stored
        // in the same field.
        case SettingsRowId::shader_quality:
            return edited->draft().graphics.shader_quality !=
                   settings::ShaderQuality::compatibility;
        default:
            return true;
    }
}

std::uint64_t SettingsMenuModel::content_height(const std::vector<SettingsRowId>& rows,
                                                std::size_t from) const {
    std::uint64_t height = 0;
    for (std::size_t i = from; i < rows.size(); ++i)
        height += layout_row_height(rows[i]) + (i > from ? row_gap : 0);
    return height;
}

// Finds the first index from which the rest of the list fits. Ten rows of 32 with nine gaps take
// 338 pixels, more than 273; from index 1 it is 304 and from index 2 it is 270, so the answer is
// 2.
std::uint64_t SettingsMenuModel::maximum_scroll_index(SettingsTab of) const {
    const auto rows = expanded_rows(of);
    if (rows.empty() || content_height(rows, 0) <= viewport_height) return 0;
    for (std::size_t i = 1; i < rows.size(); ++i)
        if (content_height(rows, i) <= viewport_height) return i;
    return rows.size() - 1;
}

std::vector<SettingsMenuModel::PlacedRow> SettingsMenuModel::placed_rows(SettingsTab of) const {
    const auto rows = expanded_rows(of);
    // A tab that scrolls gives up 32 pixels of row width to the scrollbar.
    const std::int32_t width = maximum_scroll_index(of) > 0 ? 442 : 474;
    std::vector<PlacedRow> placed;
    std::int32_t y = viewport_top;
    const std::size_t index = static_cast<std::size_t>(of);
    const std::uint64_t start =
        std::min<std::uint64_t>(index < 3 ? scroll_index[index] : 0, rows.size());
    for (std::size_t i = start; i < rows.size(); ++i) {
        const std::int32_t h = layout_row_height(rows[i]);
        // Only whole rows are placed, so a row cut off by the bottom edge can't be hit. The eighth
        // row of 32 ends at 413 and stays; a ninth would end at 447.
        if (y + h > viewport_bottom) break;
        placed.push_back({rows[i], {rows_left, y, width, h}});
        y += h + row_gap;
    }
    return placed;
}

void SettingsMenuModel::clamp_scroll(SettingsTab of) {
    const auto index = static_cast<std::size_t>(of);
    if (index < 3) scroll_index[index] = std::min(scroll_index[index], maximum_scroll_index(of));
}

std::uint64_t SettingsMenuModel::visible_row_count(SettingsTab of) const {
    return placed_rows(of).size();
}

// The index is limited to the maximum, so callers may pass one too large. The hover is refreshed
// because the rows have moved under a resting pointer.
bool SettingsMenuModel::set_scroll_index(std::uint64_t index, bool with_sound) {
    auto& current = scroll_index[static_cast<std::size_t>(tab)];
    const std::uint64_t next = std::min(index, maximum_scroll_index(tab));
    if (next == current) return false;
    current = next;
    if (with_sound) queue_sound(SettingsSound::scroll);
    refresh_hover();
    return true;
}

bool SettingsMenuModel::scroll_from_track_pointer(ui::Point point, bool with_sound) {
    const std::int32_t h = scrollbar_thumb_bounds().height;
    const std::int32_t range = scroll_track_length - h;
    const std::uint64_t maximum = maximum_scroll_index(tab);
    if (range <= 0 || maximum == 0) return false;
    // Centres the thumb on the pointer; 167 is the top of the track. With a thumb of 180 and a
    // maximum of 2, the range is 45, and y = 290 gives an offset of 33, then 2 * 33 / 45 = 1.47
    // and so index 1.
    const std::int64_t offset =
        std::clamp<std::int64_t>(std::int64_t{point.y} - h / 2 - 167, 0, range);
    const auto index = std::lround(static_cast<double>(maximum) * static_cast<double>(offset) /
                                   static_cast<double>(range));
    return set_scroll_index(static_cast<std::uint64_t>(index), with_sound);
}

std::optional<ui::Rect> SettingsMenuModel::visible_row_bounds(SettingsRowId row) const {
    for (const PlacedRow& placed : placed_rows(tab))
        if (placed.id == row) return placed.bounds;
    return std::nullopt;
}

ui::Rect SettingsMenuModel::scrollbar_thumb_bounds() const {
    if (maximum_scroll_index(tab) == 0) return {};
    const std::uint64_t n = expanded_rows(tab).size();
    const std::uint64_t v = visible_row_count(tab);
    // The thumb's share of the track is the share of rows in view, held between 18 and 225. With 8
    // of 10 rows visible it is 180 high, and at scroll index 1 it moves down by floor(45 * 0.5) =
    // 22 pixels.
    const std::int32_t height = static_cast<std::int32_t>(std::clamp<std::uint64_t>(
        v * scroll_track_length / std::max<std::uint64_t>(n, 1), 18, 225));
    double fraction = 0.0;
    if (v < n) {
        const std::uint64_t last = n - v;
        fraction =
            static_cast<double>(std::min(scroll_index[static_cast<std::size_t>(tab)], last)) /
            static_cast<double>(last);
    }
    return {615,
            168 + static_cast<std::int32_t>(std::floor((scroll_track_length - height) * fraction)),
            20, height};
}

SettingsScrollbarPart SettingsMenuModel::scrollbar_hit_test(ui::Point point) const {
    if (maximum_scroll_index(tab) == 0 || !scrollbar_bounds.contains(point))
        return SettingsScrollbarPart::none;
    if (scrollbar_up_bounds.contains(point)) return SettingsScrollbarPart::up_arrow;
    if (scrollbar_down_bounds.contains(point)) return SettingsScrollbarPart::down_arrow;
    // The thumb is tested before the track because it lies on top of it.
    if (scrollbar_thumb_bounds().contains(point)) return SettingsScrollbarPart::thumb;
    if (scrollbar_track_bounds.contains(point)) return SettingsScrollbarPart::track;
    return SettingsScrollbarPart::none;
}

ui::Rect SettingsMenuModel::dropdown_panel_bounds() const {
    const auto row = visible_row_bounds(SettingsRowId::resolution);
    const std::uint64_t n = env.resolutions.size();
    if (!dropdown_open || !row || n == 0) return {};
    const ui::Rect c = control_bounds_for(*row);
    const std::uint64_t shown =
        dropdown_first > n ? 0 : std::min(n - dropdown_first, dropdown_rows);
    const std::int32_t height = static_cast<std::int32_t>(20 * shown);
    // The panel opens directly below the control but moves up if its bottom would pass 596. Ten
    // options of 20 pixels are 200 high, so such a panel starts at 396 at the lowest.
    return {c.x, std::min(c.y + c.height, 596 - height), c.width, height};
}

std::optional<std::uint64_t> SettingsMenuModel::dropdown_option_at(ui::Point point) const {
    if (!dropdown_open) return std::nullopt;
    const ui::Rect panel = dropdown_panel_bounds();
    if (panel.height <= 0 || !panel.contains(point)) return std::nullopt;
    // With dropdown_first at 3, a point 45 pixels down is on the third line shown, which gives 3 +
    // 2 = 5. The result is a position in env.resolutions, not a line of the panel.
    const std::uint64_t index =
        dropdown_first +
        static_cast<std::uint64_t>(std::clamp(point.y - panel.y, 0, panel.height - 1) / 20);
    if (index >= env.resolutions.size()) return std::nullopt;
    return index;
}

void SettingsMenuModel::open_resolution_dropdown() {
    if (tab != SettingsTab::graphics ||
        !target_enabled(SettingsMenuTarget::of_row(SettingsRowId::resolution)) ||
        env.resolutions.empty())
        return;
    const auto& modes = env.resolutions;
    const std::uint64_t n = modes.size();
    const auto found = std::find(modes.begin(), modes.end(), edited->draft().graphics.resolution);
    dropdown_first = 0;
    // Starts the list at the current mode, but no later than the last full page: of 25 modes,
    // index 12 opens at 12 and index 20 at 15.
    if (n > dropdown_rows && found != modes.end())
        dropdown_first = std::min<std::uint64_t>(n - dropdown_rows,
                                                 static_cast<std::uint64_t>(found - modes.begin()));
    dropdown_open = true;
    queue_sound(SettingsSound::scroll);
}

// Also forgets an armed option, so a later release can't pick from a closed list. It makes no
// sound; callers add one where it is wanted.
void SettingsMenuModel::close_resolution_dropdown() {
    dropdown_open = false;
    dropdown_pressed_option.reset();
}

// Reports disabled targets as well, so callers that act on the result have to ask target_enabled.
std::optional<SettingsMenuTarget> SettingsMenuModel::hit_test(ui::Point point) const {
    for (int t = 0; t < 3; ++t)
        if (tab_bounds[t].contains(point))
            return SettingsMenuTarget::of_tab(static_cast<SettingsTab>(t));
    for (auto button : {SettingsMenuTargetKind::defaults, SettingsMenuTargetKind::cancel,
                        SettingsMenuTargetKind::done})
        if (button_bounds(button, env.context).contains(point))
            return SettingsMenuTarget::of_button(button);
    for (const PlacedRow& placed : placed_rows(tab))
        if (placed.bounds.contains(point)) return SettingsMenuTarget::of_row(placed.id);
    return std::nullopt;
}

// Refuses disabled targets. Moving the focus off the resolution row closes its list, and moving it
// away from the row being bound drops the capture.
bool SettingsMenuModel::set_focus(SettingsMenuTarget target) {
    if (!target_enabled(target)) return false;
    focus = target;
    if (target.kind != SettingsMenuTargetKind::row) {
        close_resolution_dropdown();
        capture_action.reset();
        last_refusal.reset();
    } else {
        if (target.row != SettingsRowId::resolution) close_resolution_dropdown();
        const auto action = settings_row_control_action(target.row);
        if (capture_action != action) {
            capture_action.reset();
            last_refusal.reset();
        }
    }
    reveal_focused_row();
    return true;
}

void SettingsMenuModel::reveal_focused_row() {
    if (!focus || focus->kind != SettingsMenuTargetKind::row) return;
    const auto rows = expanded_rows(tab);
    const auto found = std::find(rows.begin(), rows.end(), focus->row);
    if (found == rows.end()) return;
    const auto index = static_cast<std::uint64_t>(found - rows.begin());
    auto& scroll = scroll_index[static_cast<std::size_t>(tab)];
    // A row above the window becomes the top row. For one below, the index rises a row at a time
    // until the row fits whole; visible_row_bounds sees each new value, because scroll refers to
    // the stored index.
    if (index < scroll) scroll = index;
    const std::uint64_t maximum = maximum_scroll_index(tab);
    while (!visible_row_bounds(focus->row) && scroll < maximum)
        ++scroll;
}

// Keeps a focus that is still usable and scrolls to it; otherwise falls back to the active tab.
void SettingsMenuModel::repair_focus() {
    if (focus && target_enabled(*focus))
        reveal_focused_row();
    else
        focus = SettingsMenuTarget::of_tab(tab);
}

bool SettingsMenuModel::set_category_expanded(SettingsRowId row, bool expanded) {
    if (!is_category(row)) return false;
    bool& flag = row == SettingsRowId::main_controls_category ? main_controls_expanded
                                                              : ugc_controls_expanded;
    if (flag == expanded) return true;
    flag = expanded;
    // Moves the focus to the heading before the repair, which would otherwise find the row gone
    // and send the focus to the tab.
    if (!expanded && focus && focus->kind == SettingsMenuTargetKind::row &&
        category_of(focus->row) == row)
        focus = SettingsMenuTarget::of_row(row);
    // The order matters: the scroll index is limited for the changed list first, then the focused
    // row is brought into view, and the hover is worked out last from the final positions.
    clamp_scroll(SettingsTab::controls);
    repair_focus();
    queue_sound(SettingsSound::scroll);
    refresh_hover();
    return true;
}

void SettingsMenuModel::refresh_hover() {
    hover = pointer ? hit_test(*pointer) : std::nullopt;
}

void SettingsMenuModel::queue_sound(SettingsSound sound) {
    effects.emplace_back(SettingsSoundEffect{sound});
}

}  // namespace quarrion::frontend
