#pragma once
// The boot and match loading screens' state: the server mode names, the
// pictures of a map and a mode, the match loading model with its stall
// watchdog and tab strip, and the snapshots the presentations draw.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "assets/preload_service.h"
#include "ui/draw_list.h"

namespace quarrion::frontend {

// One mode as every list and screen names it.
struct ServerModePresentation {
    std::string mode;  // canonical key: "tdm", "ctf", "cctf", ...
    std::string title_key;
    std::string description_key;
    bool classic = false;
};

// Any spelling of a mode (a key, an alias, a title key) resolves; anything
// else is team deathmatch without the classic rules.
ServerModePresentation resolve_server_mode(std::string_view name, bool classic);
// The mode byte of the server's initial information; numbers above 12 are
// team deathmatch.
ServerModePresentation resolve_protocol168_mode(std::uint8_t number, bool classic);

struct LoadingTextureSet {
    std::string map_image;
    std::string infographic;
};

LoadingTextureSet select_loading_textures(std::string_view map, std::string_view mode, bool classic,
                                          std::string_view ui_skin);

// The letters and digits of a map reference's file name, lower-cased, without
// its folders and a ".vxl" suffix.
std::string normalized_map_identity(std::string_view text);
// The key of a mode's canonical name ("tdm" for anything unknown).
std::string canonical_mode(std::string_view name);
// The three default infographic caption keys of a mode.
std::array<std::string, 3> mode_captions(std::string_view mode);

// The boot screen draws its progress as this many bullets.
inline constexpr std::size_t boot_loading_steps = 36;

struct BootLoadingSnapshot {
    std::size_t steps = 0;
    double progress = 0.0;
    std::uint8_t batch_state = 0;
};

BootLoadingSnapshot boot_loading_snapshot(const assets::PreloadSnapshot& preload);

enum class MatchLoadingPhase : std::uint8_t {
    connecting = 0,
    checking_map = 1,
    receiving_packs = 2,
    receiving_map = 3,
    syncing_map = 4,
    initialising = 5,
    ready = 6,
    timed_out = 7,
    failed = 8
};

enum class MatchLoadingTab : std::uint8_t { map = 0, mode = 1, scores = 2 };

// One line of the custom rules panel.
struct LoadingCustomRuleRow {
    std::string text;   // a rule key, a mode title key or a rule category
    std::string value;  // "LITERAL|" and the lobby's value; empty on headings
    bool header = false;
    bool uppercase = false;
    friend bool operator==(const LoadingCustomRuleRow&, const LoadingCustomRuleRow&) = default;
};

// One row of the scores tab.
struct LoadingScoreRow {
    std::string label;
    std::string points;
    std::optional<std::size_t> section;  // only on the two section headings
    bool expanded = false;
};

struct MatchLoadingSnapshot {
    MatchLoadingPhase phase = MatchLoadingPhase::connecting;
    std::string map_name;
    std::string mode;
    std::string status;
    std::vector<MatchLoadingTab> tabs;
    std::size_t selected_tab = 0;
    LoadingTextureSet textures;
    double network_progress = 0.0;
    double world_progress = 0.0;
    double progress = 0.0;
    double stall_seconds_left = 0.0;
    bool ready = false;
    std::array<std::string, 3> captions;
    std::vector<LoadingScoreRow> score_rows;
    std::size_t score_scroll = 0;
    std::string map_preview;
    std::string map_tagline;
    std::vector<LoadingCustomRuleRow> custom_rules;
    std::string mode_title_key;
};

// Lobby rules shown on the loading screen: the first this many pairs, each
// key and value cut to a byte limit at a code-point boundary.
inline constexpr std::size_t max_loading_custom_rules = 128;
inline constexpr std::size_t max_loading_custom_rule_bytes = 128;
inline constexpr double loading_stall_seconds = 30.0;
inline constexpr double loading_tab_seconds = 3.0;
inline constexpr std::size_t loading_visible_score_rows = 10;
inline constexpr std::size_t max_loading_caption_code_points = 256;

// The state of the match loading screen for a join, a hosted match, the map
// editor or the tutorial. Fed by the frontend's connection and tutorial code;
// drawn only through snapshot().
class MatchLoadingModel {
public:
    MatchLoadingPhase phase = MatchLoadingPhase::connecting;
    std::string map_name;
    std::string map_preview_texture;
    std::string mode;
    std::string mode_title_key;
    std::string ui_skin;
    std::string status = "CONNECTING_TO_SERVER";
    bool classic = false;
    std::vector<MatchLoadingTab> tabs{MatchLoadingTab::map};
    std::uint64_t selected_tab = 0;
    bool tab_chosen = false;
    double tab_elapsed = 0.0;
    double download_progress = 0.0;
    double sync_progress = 0.0;
    double build_progress = 0.0;
    assets::PreloadSnapshot preload;
    double best_progress = 0.0;
    double stall_seconds_left = loading_stall_seconds;
    bool waiting_for_player = false;
    std::array<bool, 2> expanded_score_groups{true, true};
    std::uint64_t score_scroll = 0;
    bool team_kill_scoring = false;
    std::array<std::string, 3> captions;
    std::vector<LoadingCustomRuleRow> custom_rules;

    void begin(std::string map, std::string mode_name, bool classic_rules, std::string skin);
    void initial_info(std::string map, std::string mode_name, bool classic_rules, std::string skin,
                      bool hide_scores, bool team_kills_score);
    void set_status(std::string text);
    void fail(std::string text);
    void receiving_packs();
    void checking_map();
    void loading_map();
    void receiving_map();
    void map_sync_started();
    void syncing_map();
    void map_sync_finished();
    void begin_asset_preload();
    void map_progress(double fraction);
    void map_sync_progress(double fraction);
    void world_build_progress(double fraction);
    void set_preload_snapshot(assets::PreloadSnapshot snapshot);
    void set_waiting_for_player(bool waiting);
    bool select_tab(std::uint64_t index);
    void tick(double seconds);
    void rebuild_tabs(bool hide_scores);
    void set_infographic_captions(std::array<std::string, 3> texts);
    void observe_progress();
    double initialising_progress() const;
    void set_custom_game_rules(std::vector<std::pair<std::string, std::string>> rules);

    MatchLoadingSnapshot snapshot() const;
    bool scroll_scores(int rows);
    bool set_score_scroll(double fraction);
    bool handle_score_click(double x, double y);

private:
    double partial_progress() const;
    bool scores_tab_selected() const;
};

// The match loading screen that the start-up preload prepares, so that its
// pictures are in memory before the first join: a capture the flag match on
// Atlantis in the classic skin, its initial information in.
MatchLoadingSnapshot sample_match_loading_snapshot();

// The rows of the scores tab: the mode's rewards (when it has any) and the
// generic rewards, each under a heading that may be collapsed.
std::vector<LoadingScoreRow> score_rows(std::string_view mode, const std::array<bool, 2>& expanded,
                                        bool team_kill_scoring);

// The built-in preview picture of a server map, empty when it has none.
std::string resolve_server_map_preview_asset(std::string_view map);

namespace loading_layout {
// The scroll thumb of the scores list, in canvas units.
ui::DrawRect score_thumb(const MatchLoadingSnapshot& snapshot);
}  // namespace loading_layout

}  // namespace quarrion::frontend
