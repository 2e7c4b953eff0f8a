#pragma once
// Quick play: eleven fixed playlists, the selected one, the server search of
// the moment and the pointer over the screen's controls. It hands out
// one-shot intents; the frontend runs the searches and starts the match. The
// servers a search finds arrive with the public server list.
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <variant>

#include "frontend/screens/menus/main_menu_model.h"
#include "ui/draw_list.h"
#include "ui/input_event.h"

namespace quarrion::frontend {

enum class QuickPlaySearchState : std::uint8_t {
    idle = 0,
    searching = 1,
    finished = 2,
    failed = 3,
    unavailable = 4
};

enum class QuickPlayFixedControl : std::uint8_t { refresh = 0, primary = 1, back = 2 };

struct QuickPlaySearchIntent {
    std::uint64_t generation = 0;
    std::uint8_t tag = 0;

    friend bool operator==(const QuickPlaySearchIntent&, const QuickPlaySearchIntent&) = default;
};

struct QuickPlayDirectStartIntent {
    std::string identifier;
    std::string map;
    std::string mode;
    std::string texture_skin;
    bool classic = false;
    std::string server_id;
    bool identity_required = false;

    friend bool operator==(const QuickPlayDirectStartIntent&,
                           const QuickPlayDirectStartIntent&) = default;
};

struct QuickPlayPlaylistStartIntent {
    std::uint64_t value = 0;

    friend bool operator==(const QuickPlayPlaylistStartIntent&,
                           const QuickPlayPlaylistStartIntent&) = default;
};

struct QuickPlayBackIntent {
    friend bool operator==(const QuickPlayBackIntent&, const QuickPlayBackIntent&) = default;
};

using QuickPlayIntent = std::variant<QuickPlaySearchIntent, QuickPlayDirectStartIntent,
                                     QuickPlayPlaylistStartIntent, QuickPlayBackIntent>;

inline constexpr std::size_t quick_play_playlist_count = 11;
inline constexpr std::uint32_t quick_play_seed = 168108050;

// Points in canvas subpixels, hit strictly inside. Answers of an older
// search generation are refused, so a late fetch never lands.
class QuickPlayMenuModel {
public:
    explicit QuickPlayMenuModel(std::uint32_t seed = quick_play_seed) : generator(seed) {}

    std::size_t selected_row() const { return selected; }
    bool select_row(std::size_t index);
    bool network_available() const { return online; }
    QuickPlaySearchState search_state() const { return state; }

    void set_network_available(bool available);
    std::optional<QuickPlaySearchIntent> begin_search();
    bool finish_search(const QuickPlaySearchIntent& intent);
    bool fail_search(const QuickPlaySearchIntent& intent);
    bool request_is_current(const QuickPlaySearchIntent& intent) const;

    bool refresh_enabled() const { return online && state != QuickPlaySearchState::searching; }
    // Starting needs a chosen server of the selected playlist.
    bool primary_enabled() const { return false; }
    std::optional<QuickPlayFixedControl> hovered_control() const { return hovered_control_; }
    std::optional<std::size_t> hovered_row() const { return hovered_row_; }
    WidgetVisualState visual_state(QuickPlayFixedControl control) const;
    static std::optional<std::size_t> row_hit_test(ui::Point point);
    static std::optional<QuickPlayFixedControl> control_hit_test(ui::Point point);

    void pointer_move(std::optional<ui::Point> point);
    void pointer_press(std::optional<ui::Point> point);
    std::optional<QuickPlayIntent> pointer_release(std::optional<ui::Point> point);
    std::optional<QuickPlayIntent> handle(ui::InputEvent event);
    std::optional<QuickPlayIntent> activate_primary() const;

private:
    std::size_t selected = 0;
    bool online = false;
    QuickPlaySearchState state = QuickPlaySearchState::unavailable;
    std::optional<QuickPlaySearchIntent> current;
    std::uint64_t next_generation = 1;
    std::mt19937 generator;
    std::optional<std::size_t> hovered_row_;
    std::optional<QuickPlayFixedControl> hovered_control_;
    bool pressed = false;
    bool refresh_armed = false;
    bool primary_armed = false;
    bool back_armed = false;
};

}  // namespace quarrion::frontend
