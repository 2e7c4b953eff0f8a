/*
 * Turns pointer, wheel and key input into a chosen class, four row choices and up to three
 * constructs. configure must run first: it filters the class list and fills the option lists that
 * hit testing and the other methods read. Input goes through hit_item and the scrollbar tests to
 * activate, select_class or the scroll methods, which change the state and queue one audio cue for
 * the caller to take. Leaving a class stores its choices, so coming back restores them. Scrolling
 * keeps two values in step: a continuous scroll_position that places the thumb and a whole
 * visible_offset that picks the first card.
 */
#include "frontend/screens/match_menus/class_selection_menu_model.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "world/gameplay/class_catalog.h"

namespace quarrion::frontend {

namespace {

constexpr std::size_t visible_cards = 5;
constexpr std::size_t row_cells = 6;
// Three columns by four rows, as laid out in construct_cell_bounds.
constexpr std::size_t constructs_per_page = 12;
constexpr double track_length = 612.0;
// The thumb's left edge travels from here, and with the track length added its right edge ends at
// 705, the limits used by on_thumb_travel.
constexpr double thumb_start_x = 93.0;
// The tool id that stands for the flare block construct. Loadouts can carry the block as this tool
// or by its construct name, and the code below translates between the two.
constexpr std::uint16_t flare_block_tool = 22;
constexpr std::size_t max_chosen_constructs = 3;

constexpr ui::Rect scrollbar_frame{70, 249, 660, 22};
constexpr ui::Rect scrollbar_track{94, 250, 612, 20};
constexpr ui::Rect left_scroll_button{70, 249, 22, 22};
constexpr ui::Rect right_scroll_button{708, 249, 22, 22};

// Inclusive ranges on both axes.
bool within(ui::Point p, int x0, int x1, int y0, int y1) {
    return p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1;
}

// Takes the thumb's position as a double, so the edges are not rounded before the test. The
// vertical range equals that of on_thumb_travel, so callers must test the thumb first to tell a
// grab from a jump.
bool on_thumb(ui::Point p, const ClassSelectionScrollbar& bar) {
    return p.x >= bar.thumb_x && p.x <= bar.thumb_x + bar.thumb_length && p.y >= 250 && p.y <= 270;
}

bool on_thumb_travel(ui::Point p) {
    return within(p, 93, 705, 250, 270);
}

bool on_joining_back_bar(ui::Point p) {
    return within(p, 54, 748, 541, 575);
}

// Cells step by 45 across and 53 down: row 1, cell 2 starts at x 171 + 90 = 261, y 294 + 53 = 347.
ui::Rect row_cell_bounds(std::size_t row, std::size_t cell) {
    return {static_cast<int>(171 + 45 * cell), static_cast<int>(294 + 53 * row), 42, 42};
}

// The cell counts within the page, not the whole list. Cell 7 is column 1, row 2, so it starts at
// x 469 + 41 = 510, y 313 + 86 = 399.
ui::Rect construct_cell_bounds(std::size_t cell) {
    return {static_cast<int>(469 + 41 * (cell % 3)), static_cast<int>(313 + 43 * (cell / 3)), 38,
            38};
}

// T is deduced from the span, and deduction does not look through a vector's conversion to a span,
// so callers holding a vector wrap it explicitly.
template <typename T>
bool span_contains(std::span<const T> values, const T& value) {
    return std::find(values.begin(), values.end(), value) != values.end();
}

}  // namespace

// The thumb covers the same share of the track as the visible cards do of all cards, rounded down
// to a whole unit. With 5 of 8 visible that is 62.5 percent of 612, or 382.5, giving 382. An empty
// list or one that fits gives the full track.
double retail_class_thumb_length(std::size_t total, std::size_t visible) {
    if (total == 0) {
        return track_length;
    }
    const double percent = 100.0 * static_cast<double>(visible) / static_cast<double>(total);
    if (percent > 100.0) {
        return track_length;
    }
    return std::floor(track_length * percent / 100.0);
}

std::size_t retail_drag_scroll_index(double position, std::size_t max) {
    if (position <= 0.0 || max == 0) {
        return 0;
    }
    const auto limit = static_cast<double>(max);
    if (position >= limit) {
        return max;
    }
    return static_cast<std::size_t>(position * (limit - 1.0) / limit) + 1;
}

void ClassSelectionMenuModel::configure(std::span<const std::uint8_t> classes, std::uint8_t team,
                                        std::uint8_t current_class,
                                        world::ClassSelectionRules rules, bool locked,
                                        bool in_game) {
    classes_.clear();
    // Ids without a definition and repeats are dropped, keeping the first occurrence, so indexes
    // into classes_ can differ from indexes into the caller's list.
    for (const std::uint8_t id : classes) {
        if (world::find_class_definition(id) != nullptr &&
            !span_contains(std::span<const std::uint8_t>(classes_), id)) {
            classes_.push_back(id);
        }
    }
    // The list is never left empty, so there is a class to select even when no offered id is
    // known.
    if (classes_.empty()) {
        classes_.push_back(world::find_class_definition(current_class) != nullptr ? current_class
                                                                                  : 0);
    }
    team_ = team;
    // The rules, the class list and the selected index must all be set before rebuild_options and
    // reset_loadout below, which read them.
    this->rules = std::move(rules);
    locked_ = locked;
    in_game_ = in_game;

    const auto current = std::find(classes_.begin(), classes_.end(), current_class);
    selected_index =
        current == classes_.end() ? 0 : static_cast<std::size_t>(current - classes_.begin());
    const std::size_t n = classes_.size();
    visible_offset = 0;
    // A selected class beyond the first five is placed in the last visible slot, as far as the
    // list allows. With 8 classes and index 6 the offset is min(3, 2) = 2, so cards 2 to 6 show.
    if (n > visible_cards && selected_index > 4) {
        visible_offset = std::min(n - visible_cards, selected_index - 4);
    }
    scroll_position = static_cast<double>(visible_offset);

    session_choices.clear();
    rebuild_options();
    reset_loadout();

    pointer.reset();
    hovered_item_.reset();
    dragging_thumb = false;
    pressed_scroll_button_.reset();
    select_pressed_ = false;
    back_pressed_ = false;
    press_point.reset();
    held_class_key_.reset();
    audio_cue.reset();
}

// Refreshes the cached option lists and must run after each change of selected class or rules. The
// construct page goes back to 0 because the old page may not exist in the new list.
void ClassSelectionMenuModel::rebuild_options() {
    const std::uint8_t id = selected_class();
    for (std::size_t row = 0; row < row_options_.size(); ++row) {
        row_options_[row] = world::class_row_options(id, row, rules);
    }
    construct_options_ = world::class_construct_options(id, rules);
    construct_page_ = 0;
}

// Replaces the live choices with those the rules give for the selected class. select_class uses it
// only for a class with no stored choices from this opening.
void ClassSelectionMenuModel::reset_loadout() {
    row_choices = world::saved_row_indices(selected_class(), rules);
    selected_prefabs_ = world::default_class_constructs(selected_class(), rules);
}

// Call it after configure, since it searches the cached options and overwrites the choices set
// there. A row in which no option is among the player's tools keeps its earlier choice, and if
// several match, the first in option order wins.
void ClassSelectionMenuModel::restore_playing_loadout(std::uint8_t player_team,
                                                      std::uint8_t player_class,
                                                      std::span<const std::uint8_t> tool_ids,
                                                      std::span<const std::string> prefab_names) {
    if ((player_team != 2 && player_team != 3) || classes_.empty() ||
        player_class != selected_class()) {
        return;
    }
    for (std::size_t row = 0; row < row_options_.size(); ++row) {
        const auto& options = row_options_[row];
        for (std::size_t i = 0; i < options.size(); ++i) {
            // Options are 16-bit and tool ids 8-bit. Without the range check an option such as 278
            // would narrow to 22 and match the wrong tool.
            if (options[i] <= 255 &&
                span_contains(tool_ids, static_cast<std::uint8_t>(options[i]))) {
                row_choices[row] = i;
                break;
            }
        }
    }
    const std::span<const std::string> offered(construct_options_);
    std::vector<std::string> constructs;
    const std::string flare_block(world::flare_block_construct);
    // The flare block is looked up among the tools and added first, so it takes one of the three
    // construct places. If prefab_names lists it too, the duplicate test below skips it.
    if (span_contains(offered, flare_block) &&
        span_contains(tool_ids, static_cast<std::uint8_t>(flare_block_tool))) {
        constructs.push_back(flare_block);
    }
    for (const std::string& name : prefab_names) {
        if (constructs.size() >= max_chosen_constructs) {
            break;
        }
        if (span_contains(offered, name) &&
            !span_contains(std::span<const std::string>(constructs), name)) {
            constructs.push_back(name);
        }
    }
    // With no offered construct among the player's, the defaults from configure stay, so the
    // selection is not emptied.
    if (!constructs.empty()) {
        selected_prefabs_ = std::move(constructs);
    }
}

// Asks the rules for the options instead of using row_options_, because session_loadouts also
// calls it for classes that are not selected. Rows without options add nothing, so the result can
// be shorter than four and its positions need not match row numbers.
std::vector<std::uint16_t> ClassSelectionMenuModel::chosen_tools(
    std::uint8_t class_id, const std::array<std::size_t, 4>& choices) const {
    std::vector<std::uint16_t> tools;
    for (std::size_t row = 0; row < choices.size(); ++row) {
        const auto options = world::class_row_options(class_id, row, rules);
        if (!options.empty()) {
            // The modulo keeps a choice beyond the list in range: choice 4 of 3 options picks
            // option 1.
            tools.push_back(options[choices[row] % options.size()]);
        }
    }
    return tools;
}

world::ClassSelection ClassSelectionMenuModel::selection() const {
    return world::make_class_selection(
        selected_class(), chosen_tools(selected_class(), row_choices), selected_prefabs_, rules);
}

std::map<std::uint8_t, world::SavedClassLoadout> ClassSelectionMenuModel::session_loadouts(
    bool include_current) const {
    // Works on a copy, so adding the live choices leaves session_choices as it was.
    std::map<std::uint8_t, SavedLoadout> visited = session_choices;
    if (include_current && !classes_.empty()) {
        // Overwrites an entry left by an earlier visit to this class. Without include_current,
        // such an older entry is returned as it stands, and a class never left is absent.
        visited[selected_class()] = SavedLoadout{row_choices, selected_prefabs_};
    }
    std::map<std::uint8_t, world::SavedClassLoadout> loadouts;
    for (const auto& [class_id, entry] : visited) {
        const world::ClassSelection chosen = world::make_class_selection(
            class_id, chosen_tools(class_id, entry.row_choices), entry.prefabs, rules);
        world::SavedClassLoadout& saved = loadouts[class_id];
        saved.tools = chosen.tools;
        // Writes the flare block tool as its construct name too, ahead of the other constructs.
        if (span_contains(std::span<const std::uint8_t>(chosen.tools),
                          static_cast<std::uint8_t>(flare_block_tool))) {
            saved.prefabs.emplace_back(world::flare_block_construct);
        }
        // The flare block may be among the chosen constructs too; it is kept once.
        for (const std::string& name : chosen.prefabs) {
            if (!span_contains(std::span<const std::string>(saved.prefabs), name)) {
                saved.prefabs.push_back(name);
            }
        }
    }
    return loadouts;
}

// Reads and clears in one step, so a cue is delivered once. There is room for one cue only: a
// later one replaces an earlier one not yet taken.
std::optional<ClassSelectionAudioCue> ClassSelectionMenuModel::take_audio_cue() {
    return std::exchange(audio_cue, std::nullopt);
}

std::uint8_t ClassSelectionMenuModel::selected_class() const {
    return classes_.empty() ? 0 : classes_[std::min(selected_index, classes_.size() - 1)];
}

// More than four classes switch to smaller cards so that five fit: the fifth starts at 85 + 4 *
// 134 = 621 and ends at 728. The larger size ends its fourth card at 81 + 3 * 167 + 136 = 718.
ClassCardLayout ClassSelectionMenuModel::card_layout() const {
    if (classes_.size() > 4) {
        return {85, 131, 107, 134, 104, 88, 0.8, 0.88};
    }
    return {81, 132, 136, 167, 108, 110, 1.0, 1.1};
}

ui::Rect ClassSelectionMenuModel::class_card_bounds(std::size_t slot) const {
    const ClassCardLayout layout = card_layout();
    return {layout.first_card_x + layout.card_stride * static_cast<int>(slot), layout.first_card_y,
            layout.card_size, layout.card_size};
}

std::span<const std::uint16_t> ClassSelectionMenuModel::row_options(std::size_t row) const {
    if (row >= row_options_.size()) {
        return {};
    }
    return row_options_[row];
}

// Rounds up, so 13 constructs need 2 pages. An empty list still counts as one page, which keeps
// page 0 valid.
std::size_t ClassSelectionMenuModel::construct_page_count() const {
    const std::size_t count = construct_options_.size();
    if (count <= constructs_per_page) {
        return 1;
    }
    return (count + constructs_per_page - 1) / constructs_per_page;
}

// The delay runs from the last change of hovered item, and a thumb drag hides the popup however
// long the pointer has rested.
bool ClassSelectionMenuModel::popup_visible(Clock::time_point now) const {
    return hovered_item_ && !dragging_thumb && now - hover_since > std::chrono::milliseconds(500);
}

// The thumb follows the continuous position, so it moves smoothly while the cards move in whole
// steps. With 8 classes the thumb is 382 long and its left edge runs from 93 to 323; at position
// 1.5 of 3 it sits at 93 + 230 / 2 = 208.
ClassSelectionScrollbar ClassSelectionMenuModel::scrollbar_geometry() const {
    const std::size_t n = classes_.size();
    ClassSelectionScrollbar bar;
    bar.frame = scrollbar_frame;
    bar.track = scrollbar_track;
    bar.left_button = left_scroll_button;
    bar.right_button = right_scroll_button;
    bar.thumb_length = retail_class_thumb_length(n, visible_cards);
    bar.thumb_min_x = thumb_start_x;
    bar.thumb_max_x = track_length - bar.thumb_length + thumb_start_x;
    const double m = n > visible_cards ? static_cast<double>(n - visible_cards) : 0.0;
    const double q = scroll_position;
    if (q <= 0.0 || m == 0.0) {
        bar.thumb_x = thumb_start_x;
    } else if (q >= m) {
        bar.thumb_x = bar.thumb_max_x;
    } else {
        bar.thumb_x = thumb_start_x + (bar.thumb_max_x - thumb_start_x) * q / m;
    }
    bar.can_scroll_left = q > 0.0;
    bar.can_scroll_right = m > q;
    return bar;
}

std::optional<ClassSelectionItem> ClassSelectionMenuModel::hit_item(ui::Point point) const {
    const std::size_t n = classes_.size();
    // The inner min keeps the unsigned subtraction from wrapping if the offset ever passed the
    // list's end.
    const std::size_t cards = std::min(classes_per_page(), n - std::min(n, visible_offset));
    for (std::size_t slot = 0; slot < cards; ++slot) {
        if (class_card_bounds(slot).contains(point)) {
            // The index is that of the class in the whole list, not the slot on screen, so it can
            // go straight to select_class.
            return ClassSelectionItem{ClassSelectionItemKind::ClassCard, 0, visible_offset + slot};
        }
    }
    for (std::size_t row = 0; row < row_options_.size(); ++row) {
        const std::size_t cells = std::min(row_options_[row].size(), row_cells);
        for (std::size_t cell = 0; cell < cells; ++cell) {
            if (row_cell_bounds(row, cell).contains(point)) {
                return ClassSelectionItem{ClassSelectionItemKind::RowOption, row, cell};
            }
        }
    }
    for (std::size_t cell = 0; cell < constructs_per_page; ++cell) {
        // Constructs are also indexed over the whole list: cell 2 on page 1 is construct 14.
        const std::size_t index = constructs_per_page * construct_page_ + cell;
        if (index >= construct_options_.size()) {
            break;
        }
        if (construct_cell_bounds(cell).contains(point)) {
            return ClassSelectionItem{ClassSelectionItemKind::ConstructOption, 0, index};
        }
    }
    return std::nullopt;
}

std::optional<std::uint8_t> ClassSelectionMenuModel::hit_scroll_button(ui::Point point) const {
    if (!has_scrollbar()) {
        return std::nullopt;
    }
    if (left_scroll_button.contains(point)) {
        return 0;
    }
    if (right_scroll_button.contains(point)) {
        return 1;
    }
    return std::nullopt;
}

void ClassSelectionMenuModel::pointer_move(std::optional<ui::Point> point, Clock::time_point now) {
    pointer = point;
    // Scrolls before the hit test below, so the hovered card is the one under the pointer after
    // the strip has moved.
    if (dragging_thumb && point) {
        drag_scroll_to(point->x);
    }
    if (!point) {
        if (hovered_item_) {
            hovered_item_.reset();
            hover_since = now;
        }
        return;
    }
    const std::optional<ClassSelectionItem> item = hit_item(*point);
    // Moving within one item leaves hover_since alone; otherwise each small movement would restart
    // the popup delay.
    if (item != hovered_item_) {
        hovered_item_ = item;
        hover_since = now;
    }
}

void ClassSelectionMenuModel::pointer_press(std::optional<ui::Point> point) {
    // Drops whatever an earlier press left behind, such as one whose release did not arrive.
    cancel_pointer();
    if (!point) {
        return;
    }
    press_point = point;
    if (has_scrollbar()) {
        const ClassSelectionScrollbar bar = scrollbar_geometry();
        if (const auto button = hit_scroll_button(*point)) {
            // A button that cannot step still consumes the press, but is not shown as pressed.
            if (can_step(*button)) {
                pressed_scroll_button_ = button;
            }
            return;
        }
        if (on_thumb(*point, bar)) {
            dragging_thumb = true;
            return;
        }
    }
    if (in_game_ && in_game_back_bounds.contains(*point)) {
        back_pressed_ = true;
    }
    if (!locked_ && select_bounds.contains(*point)) {
        select_pressed_ = true;
    }
}

// Does the work of a click, at the point of release. A held scroll button acts only if the pointer
// is still on that same button and a step remains. A release that ends a drag does nothing more,
// as pointer_move has already scrolled. Every path clears the press state, so the next press
// starts fresh.
std::optional<ClassSelectionAction> ClassSelectionMenuModel::pointer_release(
    std::optional<ui::Point> point) {
    const bool was_dragging = std::exchange(dragging_thumb, false);
    const bool counts = point.has_value() && !was_dragging;
    std::optional<ClassSelectionAction> action;
    if (const auto button = std::exchange(pressed_scroll_button_, std::nullopt)) {
        if (counts && hit_scroll_button(*point) == button && can_step(*button)) {
            step_page(*button == 0 ? -1 : 1);
        }
    } else if (counts) {
        // The track jumps the thumb to the release point. This is tested before activate, which
        // knows nothing of the scrollbar.
        if (has_scrollbar() && on_thumb_travel(*point)) {
            drag_scroll_to(point->x);
        } else if (press_point) {
            action = activate(*point);
        }
    }
    press_point.reset();
    select_pressed_ = false;
    back_pressed_ = false;
    return action;
}

void ClassSelectionMenuModel::cancel_pointer() {
    dragging_thumb = false;
    pressed_scroll_button_.reset();
    select_pressed_ = false;
    back_pressed_ = false;
    press_point.reset();
}

std::optional<ClassSelectionAction> ClassSelectionMenuModel::activate(ui::Point point) {
    // Back is tested first and has a different area in each mode: the button in game, a wide bar
    // across the bottom when joining.
    if (in_game_ ? in_game_back_bounds.contains(point) : on_joining_back_bar(point)) {
        queue(ClassSelectionAudioCue::Back);
        return ClassSelectionAction::Back;
    }
    if (select_bounds.contains(point)) {
        // Locking blocks only the confirmation: classes, options and constructs can still be
        // changed, and no cue is queued here.
        if (locked_) {
            return std::nullopt;
        }
        queue(ClassSelectionAudioCue::Confirm);
        return ClassSelectionAction::Select;
    }
    const std::optional<ClassSelectionItem> item = hit_item(point);
    if (!item) {
        // The page arrows lie just below the grid and react only when the constructs need more
        // than one page.
        if (construct_options_.size() <= constructs_per_page) {
            return std::nullopt;
        }
        if (within(point, 469, 482, 484, 497) && construct_page_ > 0) {
            --construct_page_;
            queue(ClassSelectionAudioCue::Scroll);
        } else if (within(point, 574, 587, 484, 497) &&
                   construct_page_ + 1 < construct_page_count()) {
            ++construct_page_;
            queue(ClassSelectionAudioCue::Scroll);
        }
        return std::nullopt;
    }
    switch (item->kind) {
        case ClassSelectionItemKind::ClassCard:
            select_class(item->index);
            queue(ClassSelectionAudioCue::Scroll);
            break;
        case ClassSelectionItemKind::RowOption:
            if (row_choices[item->row] != item->index) {
                row_choices[item->row] = item->index;
                queue(ClassSelectionAudioCue::Scroll);
            }
            break;
        case ClassSelectionItemKind::ConstructOption: {
            const std::string& name = construct_options_[item->index];
            const auto chosen = std::find(selected_prefabs_.begin(), selected_prefabs_.end(), name);
            if (chosen != selected_prefabs_.end()) {
                // The last chosen construct cannot be switched off, so a click leaves at least one
                // selected. No cue is queued, as nothing changed.
                if (selected_prefabs_.size() == 1) {
                    break;
                }
                selected_prefabs_.erase(chosen);
            } else {
                // A fourth choice pushes out the oldest, at the front: a, b, c followed by d gives
                // b, c, d. The name refers into construct_options_, so this erase does not
                // invalidate it.
                if (selected_prefabs_.size() >= max_chosen_constructs) {
                    selected_prefabs_.erase(selected_prefabs_.begin());
                }
                selected_prefabs_.push_back(name);
            }
            queue(ClassSelectionAudioCue::Scroll);
            break;
        }
    }
    return std::nullopt;
}

// Handles a whole click in one call, without the press state. A click on the thumb is swallowed,
// as without a drag there is nothing to move, and a click elsewhere on its travel jumps there.
std::optional<ClassSelectionAction> ClassSelectionMenuModel::click(ui::Point point) {
    if (has_scrollbar()) {
        const ClassSelectionScrollbar bar = scrollbar_geometry();
        if (const auto button = hit_scroll_button(point)) {
            if (can_step(*button)) {
                step_page(*button == 0 ? -1 : 1);
                return std::nullopt;
            }
        } else if (on_thumb(point, bar)) {
            return std::nullopt;
        } else if (on_thumb_travel(point)) {
            drag_scroll_to(point.x);
            return std::nullopt;
        }
    }
    return activate(point);
}

void ClassSelectionMenuModel::select_class(std::size_t index) {
    if (index >= classes_.size()) {
        return;
    }
    // Choosing the selected class again only scrolls it into view and keeps the live choices.
    if (index == selected_index) {
        reveal_selected_class();
        return;
    }
    // Must come before selected_index changes, because selected_class is derived from it and the
    // choices would otherwise be stored under the new class.
    session_choices[selected_class()] = SavedLoadout{row_choices, selected_prefabs_};
    selected_index = index;
    reveal_selected_class();
    rebuild_options();
    if (const auto visited = session_choices.find(selected_class());
        visited != session_choices.end()) {
        row_choices = visited->second.row_choices;
        selected_prefabs_ = visited->second.prefabs;
    } else {
        reset_loadout();
    }
    // The next pointer move finds the item afresh and restarts the popup delay, so no popup stays
    // up for an option of the previous class.
    hovered_item_.reset();
}

void ClassSelectionMenuModel::select_visible_class(std::size_t slot) {
    if (slot < classes_per_page() && visible_offset + slot < classes_.size()) {
        select_class(visible_offset + slot);
        queue(ClassSelectionAudioCue::Scroll);
    }
}

// Wraps at both ends, one class per call whatever the size of direction. Going back adds n - 1
// instead of subtracting, as the index is unsigned: from 0 of 5, (0 + 4) % 5 = 4.
void ClassSelectionMenuModel::cycle_class(int direction) {
    const std::size_t n = classes_.size();
    if (n == 0 || direction == 0) {
        return;
    }
    select_class((selected_index + (direction > 0 ? 1 : n - 1)) % n);
    queue(ClassSelectionAudioCue::Scroll);
}

void ClassSelectionMenuModel::cycle_group(std::size_t row, int direction) {
    if (direction == 0 || row >= row_options_.size() || row_options_[row].empty()) {
        return;
    }
    const std::size_t k = row_options_[row].size();
    // Reduces the stored choice first, as chosen_tools does, so the step starts from the option in
    // effect. Back from 0 of 3 gives (0 + 2) % 3 = 2.
    row_choices[row] = (row_choices[row] % k + (direction > 0 ? 1 : k - 1)) % k;
    queue(ClassSelectionAudioCue::Scroll);
}

// Scrolls no further than needed: a class past the right edge lands in the last slot, one past the
// left edge in the first. With offset 0, index 6 gives 6 - 4 = 2. The thumb snaps to the whole
// offset, and no cue is queued because callers add their own.
void ClassSelectionMenuModel::reveal_selected_class() {
    const std::size_t n = classes_.size();
    std::size_t offset = 0;
    if (n > visible_cards) {
        offset = visible_offset;
        if (selected_index >= offset + visible_cards) {
            offset = selected_index - (visible_cards - 1);
        } else if (selected_index < offset) {
            offset = selected_index;
        }
        offset = std::min(offset, n - visible_cards);
    }
    visible_offset = offset;
    scroll_position = static_cast<double>(offset);
}

// Judged by the continuous position, not the offset, so a thumb dragged slightly off an end can
// still be stepped back to it.
bool ClassSelectionMenuModel::can_step(std::uint8_t button) const {
    const ClassSelectionScrollbar bar = scrollbar_geometry();
    return button == 0 ? bar.can_scroll_left : bar.can_scroll_right;
}

void ClassSelectionMenuModel::set_offset(std::size_t offset) {
    if (offset != visible_offset) {
        visible_offset = offset;
        queue(ClassSelectionAudioCue::Scroll);
    }
}

// Moves by one card whatever the size of direction, and sets scroll_position to the whole offset,
// which drops any fraction left by a drag. At the ends the offset stays put and set_offset queues
// no cue.
void ClassSelectionMenuModel::step_page(int direction) {
    if (!has_scrollbar() || direction == 0) {
        return;
    }
    const std::size_t last = classes_.size() - visible_cards;
    std::size_t offset = visible_offset;
    if (direction > 0) {
        offset = std::min(offset + 1, last);
    } else if (offset > 0) {
        --offset;
    }
    scroll_position = static_cast<double>(offset);
    set_offset(offset);
}

void ClassSelectionMenuModel::scroll_classes(int delta) {
    step_page(delta);
}

void ClassSelectionMenuModel::set_scroll_int(int value) {
    if (!has_scrollbar()) {
        return;
    }
    const auto last = static_cast<int>(classes_.size() - visible_cards);
    const int clamped = std::clamp(value, 0, last);
    // Set even when the offset does not change, so the thumb still snaps to the whole position
    // after a drag.
    scroll_position = clamped;
    set_offset(static_cast<std::size_t>(clamped));
}

// Centres the thumb on x, wherever it was grabbed, and holds it within its travel. With 8 classes
// the thumb is 382 long and travels 230: x 399 puts the edge at 399 - 191 = 208, so the position
// is 115 * 3 / 230 = 1.5 and the first card is 2.
void ClassSelectionMenuModel::drag_scroll_to(int x) {
    if (!has_scrollbar()) {
        return;
    }
    const std::size_t last = classes_.size() - visible_cards;
    const double length = retail_class_thumb_length(classes_.size(), visible_cards);
    // Above zero because the check at the top guarantees at least six classes, so the thumb is
    // shorter than the track and the division below is valid.
    const double travel = track_length - length;
    const double edge =
        std::clamp(std::floor(x - length / 2.0), thumb_start_x, thumb_start_x + travel);
    scroll_position = (edge - thumb_start_x) * static_cast<double>(last) / travel;
    set_offset(retail_drag_scroll_index(scroll_position, last));
}

// Only records the held key; the class is selected on release.
void ClassSelectionMenuModel::class_key_press(std::size_t index) {
    if (index < classes_.size()) {
        held_class_key_ = index;
    }
}

void ClassSelectionMenuModel::class_key_release(std::size_t index) {
    // Cleared before the range check, so a release with an index outside the list still ends the
    // held state.
    held_class_key_.reset();
    if (index < classes_.size()) {
        select_class(index);
        queue(ClassSelectionAudioCue::Scroll);
    }
}

}  // namespace quarrion::frontend
