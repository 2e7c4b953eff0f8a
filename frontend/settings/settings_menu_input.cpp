// The settings menu's navigation keys, pointer and wheel, and the one-step
// change of each row's value.
#include <algorithm>
#include <cmath>
#include <utility>

#include "frontend/settings/settings_menu_layout.h"
#include "frontend/settings/settings_menu_model.h"

namespace quarrion::frontend {

namespace {

using settings::QualityLevel;
using settings::SettingsTab;
using settings::ShaderQuality;
using Kind = ui::InputEventKind;

// Five steps span 0 to 1, and adjust_row clamps at both ends, so 0.9 goes up to 1.0 and the next
// step down gives 0.8.
constexpr double volume_step = 0.2;
constexpr double sensitivity_step = 0.01;
using settings_menu_layout::scrollbar_bounds;
using settings_menu_layout::scrollbar_track_bounds;
// The area where the wheel scrolls the rows. It has to match the model's viewport constants (left
// 162, top 143, height 273), and its right edge at 636 takes in the scrollbar.
constexpr ui::Rect viewport{162, 143, 474, 273};

struct ArrowBoxes {
    ui::Rect left;
    ui::Rect right;
};

// Both boxes are k + 4 wide and flush with the control's ends. A control at x 337, 253 wide and 24
// high gives k = 16, a left box from 337 to 357 and a right box from 570 to 590.
ArrowBoxes arrow_boxes(ui::Rect c) {
    const std::int32_t k = std::max(c.height - 8, 0);
    return {{c.x, c.y, k + 4, c.height}, {c.x + c.width - 4 - k, c.y, k + 4, c.height}};
}

double clamp_unit(double value) {
    return std::clamp(value, 0.0, 1.0);
}

// A value missing from the list counts as the first entry. An empty list gives 0 as well, which is
// no valid subscript, so callers check for that first.
template <class T>
std::uint64_t position_in(const std::vector<T>& list, const T& value) {
    const auto found = std::find(list.begin(), list.end(), value);
    return found == list.end() ? 0 : static_cast<std::uint64_t>(found - list.begin());
}

// Steps a value through a fixed sequence; a value not in it counts as the first.
template <class T, std::size_t N>
T stepped(const T (&sequence)[N], T value, int direction) {
    // Starting at 0 makes an unknown value count as the first: for {0, 2, 4}, an 8 steps right to
    // 2 and left to 0.
    std::uint64_t at = 0;
    for (std::size_t i = 0; i < N; ++i)
        if (sequence[i] == value) at = i;
    return sequence[shifted_index(at, N, direction)];
}

// Rows that activate flips between off and on. A row added here needs a flag in main_flag or its
// own branch in activate, as favorite_server and vsync have, because activate dereferences
// main_flag's result without a test.
bool on_off_row(SettingsRowId row) {
    switch (row) {
        case SettingsRowId::fullscreen:
        case SettingsRowId::invert_mouse:
        case SettingsRowId::favorite_server:
        case SettingsRowId::show_skins:
        case SettingsRowId::show_other_skins:
        case SettingsRowId::weapon_motion:
        case SettingsRowId::ability_hints:
        case SettingsRowId::vsync:
            return true;
        default:
            return false;
    }
}

// Points into the struct passed in. Callers pass a copy of the draft's group, so a write takes
// effect only through set_main. Null tells adjust_row that the row has no flag here.
bool* main_flag(settings::MainSettings& main, SettingsRowId row) {
    switch (row) {
        case SettingsRowId::fullscreen:
            return &main.fullscreen;
        case SettingsRowId::invert_mouse:
            return &main.invert_mouse;
        case SettingsRowId::show_skins:
            return &main.show_skins;
        case SettingsRowId::show_other_skins:
            return &main.show_other_skins;
        case SettingsRowId::weapon_motion:
            return &main.weapon_motion;
        case SettingsRowId::ability_hints:
            return &main.ability_hints;
        default:
            return nullptr;
    }
}

}  // namespace

// Builds the ring that move_focus walks: tabs, enabled rows of the active tab, then buttons. Rows
// scrolled out of view are included, since set_focus scrolls to them. The tabs and buttons are
// there whatever the rows, so the list is never empty.
std::vector<SettingsMenuTarget> SettingsMenuModel::focus_order() const {
    std::vector<SettingsMenuTarget> order;
    for (int t = 0; t < 3; ++t)
        order.push_back(SettingsMenuTarget::of_tab(static_cast<SettingsTab>(t)));
    for (SettingsRowId row : expanded_rows(tab))
        if (target_enabled(SettingsMenuTarget::of_row(row)))
            order.push_back(SettingsMenuTarget::of_row(row));
    for (auto button : {SettingsMenuTargetKind::defaults, SettingsMenuTargetKind::cancel,
                        SettingsMenuTargetKind::done})
        order.push_back(SettingsMenuTarget::of_button(button));
    return order;
}

// Wraps at both ends: from done, +1 goes to the first tab, and -1 goes back. With no focus, or one
// no longer in the order, a step forward enters at the first tab and a step back at done. Focusing
// a tab this way does not switch to it.
void SettingsMenuModel::move_focus(int direction) {
    const auto order = focus_order();
    const auto found = focus ? std::find(order.begin(), order.end(), *focus) : order.end();
    std::size_t next = 0;
    if (found == order.end())
        next = direction < 0 ? order.size() - 1 : 0;
    else if (direction < 0)
        next = found == order.begin() ? order.size() - 1
                                      : static_cast<std::size_t>(found - order.begin()) - 1;
    else
        next = (static_cast<std::size_t>(found - order.begin()) + 1) % order.size();
    set_focus(order[next]);
}

// Returns true when the event is used up. Three states are asked in turn: a pending binding
// capture, an open text edit, then ordinary navigation. Releases are dropped at the start, so that
// one key press does not act twice.
bool SettingsMenuModel::handle(ui::InputEvent event) {
    if (event.phase == ui::InputPhase::Release) return false;
    // While a row waits for its new binding, Back calls off the capture and other events are
    // swallowed, so navigation can't move the focus away.
    if (capture_action) {
        if (event.kind == Kind::Back) cancel_binding_capture();
        return true;
    }
    if (text_edit) {
        switch (event.kind) {
            case Kind::Back:
                text_edit.reset();
                activate_menu_key();
                return true;
            case Kind::Activate:
                commit_text_edit();
                return true;
            case Kind::Left:
            case Kind::Right:
                return true;
            case Kind::Up:
            case Kind::Down:
            case Kind::Next:
            case Kind::Previous:
                // The break leaves only this inner switch, so the same key press commits the text
                // and then moves the focus in the switch below.
                commit_text_edit();
                break;
            default:
                return true;
        }
    }
    switch (event.kind) {
        case Kind::Up:
        case Kind::Previous:
            move_focus(-1);
            return true;
        case Kind::Down:
        case Kind::Next:
            move_focus(+1);
            return true;
        case Kind::Activate:
            return focus ? activate(*focus) : false;
        case Kind::Back:
            activate_menu_key();
            return true;
        case Kind::Left:
        case Kind::Right: {
            const int direction = event.kind == Kind::Left ? -1 : +1;
            if (!focus) {
                move_focus(direction);
                return true;
            }
            switch (focus->kind) {
                case SettingsMenuTargetKind::row:
                    // Left collapses and Right expands. A category already in that state still
                    // counts as handled, because set_category_expanded returns true for it.
                    if (focus->row == SettingsRowId::main_controls_category ||
                        focus->row == SettingsRowId::ugc_controls_category)
                        return set_category_expanded(focus->row, direction > 0);
                    // The result is passed on, so a press that can't change the value, such as
                    // Right at the last choice, is reported as not handled.
                    return adjust_row(focus->row, direction);
                case SettingsMenuTargetKind::tab: {
                    // The step is counted from the focused tab, which need not be the active one.
                    // With the first tab focused and the second active, Right reaches the active
                    // tab and changes nothing, but the key is still used up.
                    const int t = static_cast<int>(focus->tab) + direction;
                    if (t >= 0 && t <= 2 && static_cast<SettingsTab>(t) != tab)
                        set_active_tab(static_cast<SettingsTab>(t));
                    return true;
                }
                default:
                    move_focus(direction);
                    return true;
            }
        }
        default:
            return false;
    }
}

bool SettingsMenuModel::activate(SettingsMenuTarget target) {
    if (!target_enabled(target)) return false;
    switch (target.kind) {
        case SettingsMenuTargetKind::tab:
            if (target.tab != tab) set_active_tab(target.tab);
            return true;
        case SettingsMenuTargetKind::defaults:
            activate_defaults();
            return true;
        case SettingsMenuTargetKind::cancel:
            activate_cancel();
            return true;
        case SettingsMenuTargetKind::done:
            activate_done();
            return true;
        default:
            break;
    }
    const SettingsRowId row = target.row;
    if (row == SettingsRowId::main_controls_category || row == SettingsRowId::ugc_controls_category)
        return set_category_expanded(row, !category_expanded(row));
    if (settings_row_control_action(row)) {
        begin_binding_capture(row);
        return true;
    }
    if (row == SettingsRowId::fire_use || row == SettingsRowId::cycle_next_weapon ||
        row == SettingsRowId::inventory_slots)
        return false;
    if (on_off_row(row)) {
        // adjust_row sets a state by direction instead of flipping it, so the present state is
        // read first and the opposite direction passed.
        bool on = false;
        if (row == SettingsRowId::favorite_server)
            on = favorite;
        else if (row == SettingsRowId::vsync)
            on = edited->draft().graphics.vsync;
        else {
            settings::MainSettings main = edited->draft().main;
            on = *main_flag(main, row);
        }
        return adjust_row(row, on ? -1 : +1);
    }
    if (row == SettingsRowId::compatibility_shader)
        return adjust_row(
            row, edited->draft().graphics.shader_quality == ShaderQuality::compatibility ? -1 : +1);
    if (row == SettingsRowId::resolution) {
        if (dropdown_open)
            close_resolution_dropdown();
        else
            open_resolution_dropdown();
        return true;
    }
    // What is left steps up by one and stops at the last value: on antialiasing, Activate goes 0,
    // 2, 4 and then returns false.
    return adjust_row(row, +1);
}

// Changes copies of the draft's groups, hands the touched group back through its setter and
// compares the whole draft with its earlier state. Only a real difference gives a sound, a preview
// and true, so a step at the end of a range is silent. Only the sign of direction counts.
bool SettingsMenuModel::adjust_row(SettingsRowId row, int direction) {
    if (direction == 0 || !target_enabled(SettingsMenuTarget::of_row(row))) return false;
    // Headings, fixed bindings and bindings have no value to step. Numbers above 48 are the rows
    // of the second controls category, which are bindings as well.
    if (settings_row_kind(row) == SettingsRowKind::category ||
        settings_row_kind(row) == SettingsRowKind::fixed_binding ||
        settings_row_kind(row) == SettingsRowKind::binding || static_cast<int>(row) > 48)
        return false;
    // The favourite flag is kept in the model and not in the draft, so the comparison at the end
    // can't see it. It has its own test for a change here, and no preview is sent.
    if (row == SettingsRowId::favorite_server) {
        const bool next = direction > 0;
        if (next == favorite) return false;
        favorite = next;
        queue_sound(SettingsSound::scroll);
        return true;
    }
    const settings::ClientSettings before = edited->draft();
    settings::MainSettings main = before.main;
    settings::GraphicsSettings graphics = before.graphics;
    settings::ControlsSettings controls = before.controls;
    switch (row) {
        case SettingsRowId::language: {
            const auto& languages = env.languages;
            std::uint64_t at = 0;
            for (std::size_t i = 0; i < languages.size(); ++i)
                if (languages[i].code == main.language) {
                    at = i;
                    break;
                }
            // For an empty list shifted_index returns the index it was given, which can't be used
            // as a subscript, so this test has to stay.
            if (!languages.empty())
                main.language = languages[shifted_index(at, languages.size(), direction)].code;
            edited->set_main(main);
            break;
        }
        case SettingsRowId::master_volume:
        case SettingsRowId::music_volume: {
            double& value =
                row == SettingsRowId::master_volume ? main.master_volume : main.music_volume;
            value = clamp_unit(value + (direction > 0 ? volume_step : -volume_step));
            // Repeated steps of 0.2 leave a rounding remainder: five steps down from 1.0 end a
            // hair above zero. Snapping makes the lowest step an exact 0.0, which step_volume
            // tests for.
            if (value < 0.01) value = 0.0;
            edited->set_main(main);
            break;
        }
        case SettingsRowId::resolution: {
            close_resolution_dropdown();
            const auto& modes = env.resolutions;
            if (!modes.empty())
                graphics.resolution = modes[shifted_index(position_in(modes, graphics.resolution),
                                                          modes.size(), direction)];
            edited->set_graphics(graphics);
            break;
        }
        case SettingsRowId::graphics_api: {
            const auto& apis = env.graphics_apis;
            if (!apis.empty())
                graphics.graphics_api = apis[shifted_index(position_in(apis, graphics.graphics_api),
                                                           apis.size(), direction)];
            edited->set_graphics(graphics);
            break;
        }
        case SettingsRowId::antialiasing: {
            static constexpr std::uint8_t counts[] = {0, 2, 4};
            graphics.antialiasing = stepped(counts, graphics.antialiasing, direction);
            edited->set_graphics(graphics);
            break;
        }
        case SettingsRowId::effect_quality:
        case SettingsRowId::texture_quality:
        case SettingsRowId::model_quality: {
            static constexpr QualityLevel levels[] = {QualityLevel::low, QualityLevel::medium,
                                                      QualityLevel::high};
            QualityLevel& level = row == SettingsRowId::effect_quality    ? graphics.effect_quality
                                  : row == SettingsRowId::texture_quality ? graphics.texture_quality
                                                                          : graphics.model_quality;
            level = stepped(levels, level, direction);
            edited->set_graphics(graphics);
            break;
        }
        case SettingsRowId::draw_distance: {
            static constexpr std::uint16_t distances[] = {90, 128, 192};
            graphics.draw_distance = stepped(distances, graphics.draw_distance, direction);
            edited->set_graphics(graphics);
            break;
        }
        case SettingsRowId::shader_quality: {
            // Compatibility is not among the tiers. It does not reach this point, because
            // target_enabled turns this row off while it is selected.
            static constexpr ShaderQuality tiers[] = {ShaderQuality::low, ShaderQuality::medium,
                                                      ShaderQuality::high, ShaderQuality::ultra};
            graphics.shader_quality = stepped(tiers, graphics.shader_quality, direction);
            edited->set_graphics(graphics);
            break;
        }
        case SettingsRowId::vsync:
            graphics.vsync = direction > 0;
            edited->set_graphics(graphics);
            break;
        case SettingsRowId::compatibility_shader:
            if (direction > 0) {
                // The tier is saved before compatibility replaces it. The test keeps a second step
                // right from storing compatibility itself as the remembered tier.
                if (graphics.shader_quality != ShaderQuality::compatibility)
                    remembered_shader_quality = graphics.shader_quality;
                graphics.shader_quality = ShaderQuality::compatibility;
            } else {
                graphics.shader_quality = remembered_shader_quality;
            }
            edited->set_graphics(graphics);
            break;
        case SettingsRowId::mouse_sensitivity: {
            // Rounding to hundredths keeps the error of repeated 0.01 steps from building up, and
            // results outside 0 to 1 are held at the ends.
            const double value =
                controls.mouse_sensitivity + (direction > 0 ? sensitivity_step : -sensitivity_step);
            controls.mouse_sensitivity = value < 0.0   ? 0.0
                                         : value > 1.0 ? 1.0
                                                       : std::round(value * 100.0) / 100.0;
            edited->set_controls(controls);
            break;
        }
        default:
            if (bool* flag = main_flag(main, row)) {
                *flag = direction > 0;
                edited->set_main(main);
                break;
            }
            return false;
    }
    if (edited->draft() == before) return false;
    queue_sound(SettingsSound::scroll);
    emit_preview(row);
    return true;
}

bool SettingsMenuModel::step_volume(SettingsRowId row, int direction) {
    if (row != SettingsRowId::master_volume && row != SettingsRowId::music_volume) return false;
    const auto& main = edited->draft().main;
    const double value =
        row == SettingsRowId::master_volume ? main.master_volume : main.music_volume;
    if ((direction < 0 && value <= 0.0) || (direction > 0 && value >= 1.0)) return false;
    return adjust_row(row, direction);
}

// Sets a slider to the value under the pointer instead of stepping it. False means nothing
// changed: the row is out of view or disabled, the point is off the track, or the value is the
// same. A drag that strays off the track keeps its last value.
bool SettingsMenuModel::set_slider_from_pointer(SettingsRowId row, ui::Point point,
                                                bool with_sound) {
    const auto bounds = visible_row_bounds(row);
    if (!bounds || !target_enabled(SettingsMenuTarget::of_row(row))) return false;
    const ui::Rect c = control_bounds_for(*bounds);
    if (c.height <= 0 || point.y < c.y || point.y > c.y + c.height) return false;
    const settings::ClientSettings before = edited->draft();
    if (row == SettingsRowId::master_volume || row == SettingsRowId::music_volume) {
        // The same k as in arrow_boxes, which leaves the track two pixels clear of either box. A
        // control at x 337, 253 wide and 24 high has its track from 359 to 568, and a point at 380
        // gives 21 / 209, about 0.1.
        const std::int32_t k = std::max(c.height - 8, 0);
        const double left = c.x + k + 6;
        const double right = c.x + c.width - k - 6;
        if (!(left < right) || point.x < left || point.x > right) return false;
        double value = clamp_unit((point.x - left) / (right - left));
        if (value < 0.01) value = 0.0;
        settings::MainSettings main = before.main;
        (row == SettingsRowId::master_volume ? main.master_volume : main.music_volume) = value;
        edited->set_main(main);
    } else if (row == SettingsRowId::mouse_sensitivity) {
        const SettingsSliderGeometry slider = slider_geometry(c);
        // Unlike the volume track, this one accepts points 12 pixels to the left of its start and
        // 4 past its end. clamp_unit turns those into 0 and 1, so both ends are easier to reach.
        if (!(slider.track_width > 0.0) || point.x < c.x - 4 ||
            point.x > slider.track_x + slider.track_width + 4)
            return false;
        const double value = clamp_unit((point.x - slider.track_x) / slider.track_width);
        settings::ControlsSettings controls = before.controls;
        controls.mouse_sensitivity = std::round(value * 100.0) / 100.0;
        edited->set_controls(controls);
    } else {
        return false;
    }
    if (edited->draft() == before) return false;
    if (with_sound) queue_sound(SettingsSound::scroll);
    emit_preview(row);
    return true;
}

// An empty point clears the hover. Over an option of the open list the hover stays on the
// resolution row, so rows underneath don't light up, and over a scrollbar in use nothing is
// hovered.
void SettingsMenuModel::pointer_move(std::optional<ui::Point> point) {
    pointer = point;
    const bool over_scrollbar =
        point && maximum_scroll_index(tab) > 0 && scrollbar_bounds.contains(*point);
    if (point && dropdown_open && dropdown_option_at(*point))
        hover = SettingsMenuTarget::of_row(SettingsRowId::resolution);
    else if (point && !over_scrollbar)
        hover = hit_test(*point);
    else
        hover.reset();
}

// Mostly arms something that pointer_release carries out if the pointer is still there. Tabs,
// sliders and the sensitivity value box act on the press itself. An open text edit, an open
// resolution list and the scrollbar are dealt with first, in that order.
void SettingsMenuModel::pointer_press(ui::Point point) {
    pointer = point;
    step_direction = 0;
    const auto sensitivity_bounds = visible_row_bounds(SettingsRowId::mouse_sensitivity);
    if (text_edit) {
        // A press inside the value box leaves the edit open. A press anywhere else commits the
        // text and then goes on as an ordinary press.
        if (sensitivity_bounds &&
            slider_geometry(control_bounds_for(*sensitivity_bounds)).value_box.contains(point))
            return;
        commit_text_edit();
    }
    const auto resolution_row = SettingsMenuTarget::of_row(SettingsRowId::resolution);
    // The open list takes the whole press. An option is armed for the release, the row's own
    // control is armed so that the release closes the list, and a press elsewhere just closes it
    // without activating what lies there.
    if (dropdown_open) {
        pressed.reset();
        end_slider_drag();
        scrollbar_pressed = SettingsScrollbarPart::none;
        if (const auto option = dropdown_option_at(point)) {
            dropdown_pressed_option = option;
            hover = resolution_row;
            return;
        }
        const auto row = visible_row_bounds(SettingsRowId::resolution);
        if (row && control_bounds_for(*row).contains(point)) {
            pressed = hover = resolution_row;
            return;
        }
        close_resolution_dropdown();
        hover = hit_test(point);
        return;
    }
    scrollbar_pressed = scrollbar_hit_test(point);
    if (scrollbar_pressed != SettingsScrollbarPart::none) {
        hover.reset();
        pressed.reset();
        end_slider_drag();
        dropdown_pressed_option.reset();
        return;
    }
    hover = hit_test(point);
    pressed.reset();
    end_slider_drag();
    if (!hover || !target_enabled(*hover)) return;
    set_focus(*hover);
    pressed = hover;
    if (hover->kind == SettingsMenuTargetKind::tab && hover->tab != tab) {
        set_active_tab(hover->tab);
        pressed = hover;
        return;
    }
    if (hover->kind != SettingsMenuTargetKind::row) return;
    const SettingsRowId row = hover->row;
    if (row != SettingsRowId::mouse_sensitivity && row != SettingsRowId::master_volume &&
        row != SettingsRowId::music_volume)
        return;
    const auto bounds = visible_row_bounds(row);
    if (!bounds) return;
    const ui::Rect c = control_bounds_for(*bounds);
    if (row == SettingsRowId::mouse_sensitivity) {
        if (slider_geometry(c).value_box.contains(point)) {
            text_edit = sensitivity_text(edited->draft().controls.mouse_sensitivity);
            return;
        }
    } else {
        const ArrowBoxes arrows = arrow_boxes(c);
        if (arrows.left.contains(point)) {
            // The arrow is only remembered here; pointer_release takes the step if the pointer is
            // still in the same box.
            step_direction = -1;
            return;
        }
        if (arrows.right.contains(point)) {
            step_direction = +1;
            return;
        }
    }
    // The drag starts even when the press misses the track, so that moving onto the track later
    // sets the value. Only the press may make a sound; the drag updates are silent.
    slider_row = row;
    slider_dragging = true;
    set_slider_from_pointer(row, point, true);
}

// The thumb scrolls while it is held, but a held arrow or track waits for the release. An armed
// list option changes no setting here, only the hover.
void SettingsMenuModel::pointer_drag(ui::Point point) {
    pointer = point;
    if (scrollbar_pressed == SettingsScrollbarPart::thumb) {
        scroll_from_track_pointer(point, false);
        hover.reset();
        return;
    }
    if (dropdown_pressed_option) {
        if (dropdown_option_at(point))
            hover = SettingsMenuTarget::of_row(SettingsRowId::resolution);
        else
            hover.reset();
        return;
    }
    hover = hit_test(point);
    if (slider_dragging) set_slider_from_pointer(slider_row, point, false);
}

// Finishes what pointer_press armed. List option, scrollbar part, arrow, slider drag and plain
// click are tried in that order, and the first that applies is the only one carried out.
void SettingsMenuModel::pointer_release(ui::Point point) {
    pointer = point;
    if (dropdown_pressed_option) {
        const auto option = dropdown_option_at(point);
        // The choice counts only if the release is on the option that was pressed. Both indexes
        // are positions in env.resolutions, with the list's scroll offset included. The list
        // closes in either case.
        if (option && *option == *dropdown_pressed_option && *option < env.resolutions.size()) {
            const settings::ClientSettings before = edited->draft();
            settings::GraphicsSettings graphics = before.graphics;
            graphics.resolution = env.resolutions[*option];
            edited->set_graphics(graphics);
            if (!(edited->draft() == before)) {
                queue_sound(SettingsSound::scroll);
                emit_preview(SettingsRowId::resolution);
            }
        }
        close_resolution_dropdown();
        hover = hit_test(point);
        pressed.reset();
        end_slider_drag();
        return;
    }
    if (scrollbar_pressed != SettingsScrollbarPart::none) {
        const SettingsScrollbarPart released = scrollbar_hit_test(point);
        const std::uint64_t current = scroll_index[static_cast<std::size_t>(tab)];
        switch (scrollbar_pressed) {
            case SettingsScrollbarPart::up_arrow:
                // The index is unsigned, so current - 1 at 0 would wrap to a huge value and jump
                // to the bottom. The down arrow needs no such test, because set_scroll_index
                // limits the index to the maximum.
                if (released == SettingsScrollbarPart::up_arrow && current > 0)
                    set_scroll_index(current - 1, true);
                break;
            case SettingsScrollbarPart::down_arrow:
                if (released == SettingsScrollbarPart::down_arrow)
                    set_scroll_index(current + 1, true);
                break;
            case SettingsScrollbarPart::track:
                if (scrollbar_track_bounds.contains(point)) scroll_from_track_pointer(point, true);
                break;
            case SettingsScrollbarPart::thumb:
                scroll_from_track_pointer(point, false);
                break;
            default:
                break;
        }
        scrollbar_pressed = SettingsScrollbarPart::none;
        hover = hit_test(point);
        return;
    }
    hover = hit_test(point);
    if (step_direction != 0) {
        // The direction is taken and cleared in one go. The boxes are computed again from the
        // row's present bounds before the release point is tested.
        const int direction = std::exchange(step_direction, 0);
        if (pressed && pressed->kind == SettingsMenuTargetKind::row) {
            if (const auto bounds = visible_row_bounds(pressed->row)) {
                const ArrowBoxes arrows = arrow_boxes(control_bounds_for(*bounds));
                if ((direction < 0 ? arrows.left : arrows.right).contains(point))
                    step_volume(pressed->row, direction);
            }
        }
    } else if (slider_dragging) {
        set_slider_from_pointer(slider_row, point, false);
    } else if (pressed && hover == pressed && target_enabled(*pressed)) {
        const SettingsMenuTarget target = *pressed;
        const SettingsRowId row = target.row;
        // Tabs, buttons and category headings react over their whole area. Other rows react only
        // inside their control, so a click on a row's label gives it the focus and nothing more.
        if (target.kind != SettingsMenuTargetKind::row ||
            row == SettingsRowId::main_controls_category ||
            row == SettingsRowId::ugc_controls_category) {
            activate(target);
        } else if (const auto bounds = visible_row_bounds(row)) {
            const ui::Rect c = control_bounds_for(*bounds);
            const bool slider_row_released = row == SettingsRowId::master_volume ||
                                             row == SettingsRowId::music_volume ||
                                             row == SettingsRowId::mouse_sensitivity;
            // Sliders did their work on the press and drag. Without this test, a click that opened
            // the sensitivity value box would also step the value through activate.
            if (!slider_row_released && c.contains(point)) {
                const SettingsRowKind kind = settings_row_kind(row);
                if (static_cast<int>(row) > 48) {
                    activate(target);
                } else if (kind == SettingsRowKind::toggle &&
                           row != SettingsRowId::favorite_server) {
                    // The halves the control draws OFF and ON in, less
                    // the gap between them.
                    const double half = c.width * 0.5 - 2;
                    // A click picks the state directly, whatever it was before. For a control at x
                    // 337 and 253 wide, half is 124.5: up to 461.5 means off, from 465.5 means on,
                    // and the four pixels between do nothing.
                    if (point.y >= c.y && point.y <= c.y + c.height) {
                        if (point.x >= c.x && point.x <= c.x + half)
                            adjust_row(row, -1);
                        else if (point.x >= c.x + c.width - half && point.x <= c.x + c.width)
                            adjust_row(row, +1);
                    }
                } else if (kind == SettingsRowKind::choice && row == SettingsRowId::resolution) {
                    if (dropdown_open) {
                        close_resolution_dropdown();
                        queue_sound(SettingsSound::scroll);
                    } else {
                        open_resolution_dropdown();
                    }
                } else if (kind == SettingsRowKind::choice) {
                    // Only the two arrow boxes react; a click on the value between them does
                    // nothing.
                    const ArrowBoxes arrows = arrow_boxes(c);
                    if (arrows.left.contains(point))
                        adjust_row(row, -1);
                    else if (arrows.right.contains(point))
                        adjust_row(row, +1);
                } else {
                    activate(target);
                }
            }
        }
    }
    pressed.reset();
    end_slider_drag();
}

// Drops the press in progress without carrying it out. Values a drag has already set stay in the
// draft.
void SettingsMenuModel::cancel_pointer_capture() {
    step_direction = 0;
    pressed.reset();
    end_slider_drag();
    dropdown_pressed_option.reset();
    scrollbar_pressed = SettingsScrollbarPart::none;
    close_resolution_dropdown();
}

// Positive notches move towards the start of the list. True means that the pointer was over
// something that takes the wheel, even if it was already at its end and did not move.
bool SettingsMenuModel::mouse_wheel(ui::Point point, int notches) {
    if (notches == 0) return false;
    const auto resolution = visible_row_bounds(SettingsRowId::resolution);
    if (dropdown_open && (dropdown_panel_bounds().contains(point) ||
                          (resolution && control_bounds_for(*resolution).contains(point)))) {
        // Signed arithmetic keeps the subtraction from wrapping below zero. The 10 has to match
        // the model's dropdown_rows. With 25 modes and the first shown at 3, five notches up give
        // -2, held at 0, and twenty down give 23, held at 15.
        const std::int64_t n = static_cast<std::int64_t>(env.resolutions.size());
        const std::int64_t next =
            std::min(std::max<std::int64_t>(static_cast<std::int64_t>(dropdown_first) - notches, 0),
                     std::max<std::int64_t>(n - 10, 0));
        if (static_cast<std::uint64_t>(next) != dropdown_first) {
            dropdown_first = static_cast<std::uint64_t>(next);
            queue_sound(SettingsSound::scroll);
        }
        return true;
    }
    if (viewport.contains(point)) {
        const std::int64_t current =
            static_cast<std::int64_t>(scroll_index[static_cast<std::size_t>(tab)]);
        const std::int64_t maximum = static_cast<std::int64_t>(maximum_scroll_index(tab));
        set_scroll_index(
            static_cast<std::uint64_t>(std::clamp<std::int64_t>(current - notches, 0, maximum)),
            true);
        return true;
    }
    return false;
}

}  // namespace quarrion::frontend
