#pragma once
// The developer browser over the retail interface catalogue: a filtered list
// of rows with a window of 13, the details of the selected row with a window
// of 11 lines, the open and hitbox buttons and back. Geometry in canvas units.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/screens/parity/retail_ui_catalog.h"
#include "ui/draw_list.h"
#include "ui/input_event.h"

namespace quarrion::frontend {

enum class ParityDebugFilter : std::uint8_t {
    all = 0,
    screens = 1,
    components = 2,
    widgets = 3,
    services = 4,
};

enum class ParityDebugIntentKind : std::uint8_t {
    close = 0,
    open_native = 1,
    hitboxes_toggled = 2
};

struct ParityDebugIntent {
    ParityDebugIntentKind kind = ParityDebugIntentKind::close;
    std::string entry_id;  // the selected row's id for open_native

    friend bool operator==(const ParityDebugIntent&, const ParityDebugIntent&) = default;
};

namespace parity_debug_layout {
inline constexpr std::size_t visible_rows = 13;
inline constexpr std::size_t detail_lines = 11;
inline constexpr ui::Rect row_area{66, 155, 320, 325};
inline constexpr ui::Rect filter_button{242, 114, 130, 24};
inline constexpr ui::Rect open_button{405, 456, 162, 50};
inline constexpr ui::Rect hitbox_button{575, 456, 162, 50};
inline constexpr ui::Rect back_button{54, 541, 105, 32};
}  // namespace parity_debug_layout

class ParityDebugMenuModel {
public:
    ParityDebugMenuModel();

    ParityDebugFilter filter() const { return filter_; }
    std::string_view filter_label() const;
    std::span<const std::uint64_t> filtered_rows() const { return filtered; }
    std::uint64_t first_visible_row() const { return first_visible; }
    std::optional<std::uint64_t> selected_filtered_row() const { return selected; }
    const ParityCatalogEntry* selected_entry() const;
    bool show_hitboxes() const { return show_hitboxes_; }
    std::uint64_t detail_first_row() const { return detail_first; }
    std::uint64_t detail_line_count() const;
    std::optional<std::uint64_t> hovered_visible_row() const { return hovered_row; }
    bool filter_hovered() const { return filter_hovered_; }
    bool open_hovered() const { return open_hovered_; }
    bool hitbox_hovered() const { return hitbox_hovered_; }
    std::optional<std::uint64_t> hit_visible_row(ui::Point point) const;
    // OPEN NATIVE acts on a native row the client can open from here; by
    // default on every native row.
    void set_openable(std::function<bool(std::string_view id)> can_open);
    bool selected_openable() const;

    void rebuild_filter();
    void cycle_filter(std::int32_t step);
    bool select_filtered_row(std::uint64_t position);
    bool select_visible_row(std::uint64_t row);
    void reveal_selection();
    void scroll_rows(std::int32_t delta);
    void scroll_details(std::int32_t delta);

    std::optional<ParityDebugIntent> handle(ui::InputEvent event);
    void pointer_move(std::optional<ui::Point> point);
    void pointer_press(std::optional<ui::Point> point);
    // A click acts where it is released, wherever the press began.
    std::optional<ParityDebugIntent> pointer_release(std::optional<ui::Point> point);
    std::optional<ParityDebugIntent> activate_at(ui::Point point);

private:
    ParityDebugFilter filter_ = ParityDebugFilter::all;
    std::vector<std::uint64_t> filtered;
    std::optional<std::uint64_t> selected;
    std::uint64_t first_visible = 0;
    std::uint64_t detail_first = 0;
    std::optional<std::uint64_t> hovered_row;
    bool show_hitboxes_ = false;
    bool filter_hovered_ = false;
    bool open_hovered_ = false;
    bool hitbox_hovered_ = false;
    bool pointer_pressed = false;
    std::function<bool(std::string_view id)> openable;
};

}  // namespace quarrion::frontend
