#pragma once
// The state of the class and loadout screen: the strip of class cards with its
// scrollbar, four option rows, the paged construct grid, Select and Back. The
// model does all hit testing on the 800 x 600 design canvas in whole units,
// remembers the choices made in every class visited during one opening, and
// draws nothing.
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ui/draw_list.h"
#include "world/gameplay/class_selection.h"

namespace quarrion::frontend {

enum class ClassSelectionItemKind : std::uint8_t {
    ClassCard = 0,
    RowOption = 1,
    ConstructOption = 2
};

struct ClassSelectionItem {
    ClassSelectionItemKind kind = ClassSelectionItemKind::ClassCard;
    std::size_t row = 0;    // the option row of a RowOption, else 0
    std::size_t index = 0;  // class index, row cell 0-5, or construct index
    friend bool operator==(const ClassSelectionItem&, const ClassSelectionItem&) = default;
};

enum class ClassSelectionAudioCue : std::uint8_t { Scroll = 0, Confirm = 1, Back = 2 };

enum class ClassSelectionAction : std::uint8_t { Select = 0, Back = 1 };

struct ClassCardLayout {
    int first_card_x = 0;
    int first_card_y = 0;
    int card_size = 0;
    int card_stride = 0;
    int name_x = 0;
    int name_width = 0;
    double icon_scale = 0.0;
    double frame_scale = 0.0;
};

struct ClassSelectionScrollbar {
    ui::Rect frame;
    ui::Rect track;
    ui::Rect left_button;
    ui::Rect right_button;
    double thumb_x = 0.0;
    double thumb_length = 0.0;
    double thumb_min_x = 0.0;
    double thumb_max_x = 0.0;
    bool can_scroll_left = false;
    bool can_scroll_right = false;
};

class ClassSelectionMenuModel {
public:
    using Clock = std::chrono::steady_clock;

    struct SavedLoadout {
        std::array<std::size_t, 4> row_choices{};
        std::vector<std::string> prefabs;
    };

    static constexpr ui::Rect select_bounds{599, 461, 124, 40};
    static constexpr ui::Rect in_game_back_bounds{338, 522, 125, 45};

    // Resets the model for one opening of the screen.
    void configure(std::span<const std::uint8_t> classes, std::uint8_t team,
                   std::uint8_t current_class, world::ClassSelectionRules rules, bool locked,
                   bool in_game);
    // Preselects the loadout the player is playing with, when the player is on
    // a team and the selected class is the one played.
    void restore_playing_loadout(std::uint8_t player_team, std::uint8_t player_class,
                                 std::span<const std::uint8_t> tool_ids,
                                 std::span<const std::string> prefab_names);

    world::ClassSelection selection() const;
    std::map<std::uint8_t, world::SavedClassLoadout> session_loadouts(bool include_current) const;
    std::optional<ClassSelectionAudioCue> take_audio_cue();

    std::span<const std::uint8_t> classes() const { return classes_; }
    std::uint8_t team() const { return team_; }
    std::uint8_t selected_class() const;
    std::size_t selected_class_index() const { return selected_index; }
    std::size_t classes_per_page() const { return classes_.size() > 4 ? 5 : 4; }
    ClassCardLayout card_layout() const;
    ui::Rect class_card_bounds(std::size_t slot) const;
    std::size_t visible_class_offset() const { return visible_offset; }
    const std::array<std::size_t, 4>& option_indices() const { return row_choices; }
    std::span<const std::uint16_t> row_options(std::size_t row) const;
    std::span<const std::string> construct_options() const { return construct_options_; }
    std::size_t construct_page() const { return construct_page_; }
    std::size_t construct_page_count() const;
    std::span<const std::string> selected_prefabs() const { return selected_prefabs_; }
    const std::optional<ui::Point>& hovered() const { return pointer; }
    const std::optional<ClassSelectionItem>& hovered_item() const { return hovered_item_; }
    bool popup_visible(Clock::time_point now) const;
    bool has_scrollbar() const { return classes_.size() > 5; }
    ClassSelectionScrollbar scrollbar_geometry() const;
    std::optional<ClassSelectionItem> hit_item(ui::Point point) const;
    std::optional<std::uint8_t> hit_scroll_button(ui::Point point) const;

    bool locked() const { return locked_; }
    bool in_game() const { return in_game_; }
    std::optional<std::uint8_t> pressed_scroll_button() const { return pressed_scroll_button_; }
    bool select_pressed() const { return select_pressed_; }
    bool back_pressed() const { return back_pressed_; }
    std::optional<std::size_t> held_class_key() const { return held_class_key_; }

    void pointer_move(std::optional<ui::Point> point, Clock::time_point now);
    void pointer_press(std::optional<ui::Point> point);
    std::optional<ClassSelectionAction> pointer_release(std::optional<ui::Point> point);
    void cancel_pointer();
    void scroll_classes(int delta);
    void class_key_press(std::size_t index);
    void class_key_release(std::size_t index);

    std::optional<ClassSelectionAction> activate(ui::Point point);
    std::optional<ClassSelectionAction> click(ui::Point point);
    void select_class(std::size_t index);
    void select_visible_class(std::size_t slot);
    void cycle_class(int direction);
    void cycle_group(std::size_t row, int direction);
    void reveal_selected_class();
    void set_scroll_int(int value);
    void drag_scroll_to(int x);

private:
    void rebuild_options();
    void reset_loadout();
    bool can_step(std::uint8_t button) const;
    void step_page(int direction);
    void set_offset(std::size_t offset);
    void queue(ClassSelectionAudioCue cue) { audio_cue = cue; }
    std::vector<std::uint16_t> chosen_tools(std::uint8_t class_id,
                                            const std::array<std::size_t, 4>& choices) const;

    std::vector<std::uint8_t> classes_;
    std::size_t selected_index = 0;
    std::size_t visible_offset = 0;
    double scroll_position = 0.0;
    std::uint8_t team_ = 0;
    world::ClassSelectionRules rules;
    bool locked_ = false;
    bool in_game_ = false;
    std::array<std::vector<std::uint16_t>, 4> row_options_;
    std::array<std::size_t, 4> row_choices{};
    std::vector<std::string> construct_options_;
    std::size_t construct_page_ = 0;
    std::vector<std::string> selected_prefabs_;
    std::map<std::uint8_t, SavedLoadout> session_choices;
    std::optional<ui::Point> pointer;
    std::optional<ClassSelectionItem> hovered_item_;
    Clock::time_point hover_since{};
    bool dragging_thumb = false;
    std::optional<std::uint8_t> pressed_scroll_button_;
    bool select_pressed_ = false;
    bool back_pressed_ = false;
    std::optional<ui::Point> press_point;
    std::optional<std::size_t> held_class_key_;
    std::optional<ClassSelectionAudioCue> audio_cue;
};

// The thumb's length on a 612-unit track showing `visible` of `total` cards.
double retail_class_thumb_length(std::size_t total, std::size_t visible);
// The first visible card for a continuous scroll position q in 0..max: any
// position strictly inside maps to at least 1.
std::size_t retail_drag_scroll_index(double position, std::size_t max);

}  // namespace quarrion::frontend
