#pragma once
// Quick play: eleven fixed playlists, the selected one, the server search of
// the moment and the pointer over the screen's controls. It hands out
// one-shot intents; the frontend runs the searches, offers every listed server
// to the playlists and starts the chosen one.
#include <array>
#include <cstdint>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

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

enum class QuickPlayPrimaryKind : std::uint8_t { start = 0, none = 1 };

// One constant playlist: the servers it accepts and what its screen shows.
struct QuickPlayPlaylistDefinition {
    std::int32_t id = 0;  // matched against an answer's playlist_id
    std::string_view title_key;
    std::span<const std::string_view> modes;
    std::span<const std::string_view> maps;
    std::span<const std::string_view> rules;  // localisation keys; mostly none
    bool classic = false;                     // the servers' classic flag must equal it
};

// The eleven playlists in screen order ("RANDOM" first).
std::span<const QuickPlayPlaylistDefinition> quick_play_playlist_definitions();

// One server of the public list as quick play files it.
struct QuickPlayServerResponse {
    std::uint32_t playlist_id = 0;
    std::string name;
    std::string host;
    std::uint16_t port = 0;
    std::uint16_t query_port = 0;
    double latency = 0.0;  // seconds
    std::string map;
    std::string mode_title_key;
    std::string mode;
    std::uint16_t players = 0;
    std::uint16_t max_players = 0;
    std::string texture_skin;
    bool classic = false;
    bool eligible = true;
    std::string server_id;
    bool identity_required = false;

    // "zhq://" host ":" port, which the frontend parses back as an endpoint.
    std::string identifier() const;
};

struct QuickPlayPlaylistRow {
    const QuickPlayPlaylistDefinition* definition = nullptr;
    double best_latency = 1000.0;                    // seconds; 1000 with no answers
    std::vector<QuickPlayServerResponse> responses;  // at most 512
    std::optional<std::size_t> chosen;
    std::optional<std::uint32_t> chosen_latency_ms;
    std::string occupancy;  // "players/max" of the chosen server

    const QuickPlayServerResponse* chosen_server() const;
};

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
inline constexpr std::size_t quick_play_row_capacity = 512;
inline constexpr std::uint32_t quick_play_seed = 168108050;

// Points in canvas subpixels, hit strictly inside. Answers of an older
// search generation are refused, so a late fetch never lands.
class QuickPlayMenuModel {
public:
    explicit QuickPlayMenuModel(std::uint32_t seed = quick_play_seed);

    std::span<const QuickPlayPlaylistRow> rows() const { return rows_; }
    std::size_t selected_row() const { return selected_index; }
    const QuickPlayPlaylistRow& selected() const { return rows_[selected_index]; }
    bool select_row(std::size_t index);
    bool network_available() const { return online; }
    QuickPlaySearchState search_state() const { return state; }

    void set_network_available(bool available);
    std::optional<QuickPlaySearchIntent> begin_search();
    bool finish_search(const QuickPlaySearchIntent& intent);
    bool fail_search(const QuickPlaySearchIntent& intent);
    bool request_is_current(const QuickPlaySearchIntent& intent) const;
    // Empties every row; selection, search state and hover stay.
    void clear_discovery();

    // Offers one listed server to every playlist it fits; the count of rows
    // that filed it.
    std::size_t accept_public_server(const QuickPlaySearchIntent& intent,
                                     const QuickPlayServerResponse& response);
    // Files one answer into the row of its playlist_id and chooses again.
    bool accept_server(const QuickPlaySearchIntent& intent,
                       const QuickPlayServerResponse& response);
    void choose_server(QuickPlayPlaylistRow& row);

    bool refresh_enabled() const { return online && state != QuickPlaySearchState::searching; }
    QuickPlayPrimaryKind primary_kind() const {
        return rows_.empty() ? QuickPlayPrimaryKind::none : QuickPlayPrimaryKind::start;
    }
    // Starting needs a chosen server of the selected playlist.
    bool primary_enabled() const;
    bool control_enabled(QuickPlayFixedControl control) const;
    bool control_visible(QuickPlayFixedControl control) const;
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
    std::array<QuickPlayPlaylistRow, quick_play_playlist_count> rows_;
    std::size_t selected_index = 0;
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
