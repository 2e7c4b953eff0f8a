/*
 * Keeps the HUD's state in plain public fields together with the calls that change it. Setters
 * replace a value that then stands until the next call, while event calls add rows that carry
 * their own remaining time. The feed steps of a tick take that time off and drop what has run out,
 * so lifetimes are counted in ticks and not in wall time. Sound requests travel the other way:
 * steps raise flags here and the owner collects them.
 */
#pragma once
// The state behind the in-match HUD. The frontend's HUD room owns the one
// model and writes it from what the other rooms tell it: every frame the
// session's status (team, minimap), from the live packet pump the server's
// events (health, kills, scores, objectives, messages); tick() ages the timed
// parts by a fixed 1/60 s. The presentation only reads it. Texts arrive final; score
// award labels are looked up by their retail key when drawn.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/hud/game_hud_minimap_state.h"
#include "frontend/hud/hud_layout.h"
#include "ui/draw_list.h"

namespace quarrion::frontend {

struct GameHudInventorySlot {
    std::string icon;       // empty: no image
    std::string key_label;  // empty: no label
    bool blueprint = false;
    double icon_scale = 0.0;
};

// The counter panel: ammunition or a build cost.
struct GameHudCounter {
    std::string icon;
    std::int32_t count = 0;
    // Absent means there is no reserve to state, which is not the same as a reserve of 0.
    std::optional<std::int32_t> reserve;
    double icon_scale = 0.1;
    std::optional<ui::ColorRgba8> icon_tint;
    bool sufficient = false;
    bool visible = false;
};

// Pending sound requests, drained by take_sounds().
struct GameHudSounds {
    // Raised by set_help_messages() when the new text yields at least one line.
    bool help_replaced = false;
    // Raised by tick_help() on the tick that uses up the delay. With a delay of 0 it is not
    // raised, because the panel starts to slide straight away.
    bool help_revealed = false;
    bool respawn_final_beep = false;
    bool respawn_beep = false;
    // Compares all the flags, so equality with a default-constructed object means that nothing is
    // pending.
    friend bool operator==(const GameHudSounds&, const GameHudSounds&) = default;
};

struct GameHudQueuedMessage {
    std::string text;
    double duration = 0.0;  // always above 0
};

struct GameHudKillEntry {
    // May be absent, for a death with no killer to name; the victim is required, and add_kill()
    // ignores an entry without one.
    std::optional<std::string> killer;
    ui::ColorRgba8 killer_color;
    std::string icon;
    double icon_width = 0.0;
    std::string victim;
    ui::ColorRgba8 victim_color;
    double remaining_seconds = 5.0;
};

struct GameHudScoreAward {
    std::string text;  // English label; the total row's formatted points
    // Points still to be added to score_award_total. tick_score_awards() adds a positive value
    // once the row is revealed and then sets it to 0, so a row counts once. The two rows that open
    // a group hold 0, because their points are in the total from the start.
    std::int32_t points = 0;
    double remaining_seconds = 1.5;
    double age_seconds = 0.0;
    // Compared with age_seconds: until the row is this old its points stay out of the total.
    double reveal_delay = 0.0;
    bool is_total = false;
    std::string label_key;  // retail key of the reason; empty for the total row
};

struct GameHudDamageIndicator {
    // A difference of two angles that is not wrapped, so it can lie outside -180 to 180; -270
    // points the same way as 90.
    double angle_degrees = 0.0;
    double remaining_seconds = 1.2;
};

struct GameHudTeamScore {
    hud_layout::Team team = hud_layout::Team::blue;
    std::int32_t score = 0;
    std::int32_t max_score = 0;
    bool has_max = false;
    std::optional<ui::ColorRgba8> color;
};

struct GameHudHeadCount {
    std::int32_t count = 0;
    bool visible = false;
};

enum class GameHudTeamProgressIcon : std::uint8_t { base = 0, diamond = 1 };

struct GameHudTeamProgress {
    hud_layout::Team team = hud_layout::Team::blue;
    bool visible = false;
    bool track_change = false;
    double current = 100.0;
    double previous = 100.0;
    GameHudTeamProgressIcon icon = GameHudTeamProgressIcon::base;
    std::optional<ui::ColorRgba8> color;
};

// A change to apply, not stored state. burst, percent and max_value have no field in
// GameHudTeamProgress; the model keeps a single progress_max and progress_percent beside its three
// entries, so the scale is not a per-team value.
struct GameHudTeamProgressUpdate {
    hud_layout::Team team = hud_layout::Team::blue;
    bool visible = false;
    bool burst = false;
    bool track_change = false;
    bool percent = false;
    double value = 0.0;
    double max_value = 0.0;
    std::optional<GameHudTeamProgressIcon> icon;
};

// Self-contained: a piece carries its own colour and rates and holds no link to the team entry it
// belongs to.
struct GameHudProgressDebris {
    double x = 0.0;
    double y = 0.0;
    double dir_x = 0.0;
    double dir_y = 0.0;
    double life = 0.0;
    double speed = 0.0;
    double scale = 0.0;
    double scale_rate = 0.0;
    double alpha = 0.0;
    double alpha_rate = 0.0;
    ui::ColorRgba8 color;
};

struct GameHudTerritoryBase {
    std::uint8_t index = 0;
    hud_layout::Team owner = hud_layout::Team::neutral;
    hud_layout::Team capturer = hud_layout::Team::neutral;
    double progress = 0.0;
    bool highlighted = false;
    bool visible = true;
    bool flashing = false;
    double flash_time = 0.0;
    double flash_strength = 0.0;
};

// index is usable only below territory_base_count: the type reaches 255, but the model's array
// ends at 9. The flash fields and visibility of GameHudTerritoryBase have no counterpart here, so
// they are not part of an update.
struct GameHudTerritoryBaseUpdate {
    std::uint8_t index = 0;
    std::uint8_t kind = 0;
    hud_layout::Team owner = hud_layout::Team::neutral;
    hud_layout::Team capturer = hud_layout::Team::neutral;
    double progress = 0.0;
};

inline constexpr ui::ColorRgba8 hit_crosshair_color{230, 40, 79, 255};
inline constexpr ui::ColorRgba8 normal_crosshair_color{255, 255, 255, 255};
// Players on neither playing team, on the minimap and in the kill feed.
inline constexpr ui::ColorRgba8 teamless_player_color{160, 160, 160, 255};

// The fields are open for direct reading, so the row limits and the pairing of related fields hold
// only for changes made through the methods. Code that writes a feed directly has to keep those
// rules itself.
class GameHudModel {
public:
    // Applied once per tick whatever real time has passed. It has no exact binary value, so sums
    // of it drift slightly, and comparisons with a full duration need a small tolerance.
    static constexpr double tick_seconds = 1.0 / 60.0;
    static constexpr std::size_t max_minimap_zones = 64;
    static constexpr std::size_t max_minimap_markers = 128;
    // Counts waiting messages only; the one on screen is not in the queue.
    static constexpr std::size_t max_queued_messages = 6;
    static constexpr std::size_t max_kill_rows = 5;
    // Includes the total row, so a group holds at most four reasons. An award that finds the group
    // full starts a new one.
    static constexpr std::size_t max_award_rows = 5;
    static constexpr std::size_t max_damage_indicators = 8;
    static constexpr std::size_t max_progress_debris = 100;
    static constexpr std::size_t territory_base_count = 10;

    // Status (game_hud_status.cpp).
    void toggle_hud() { hud_visible = !hud_visible; }
    void set_health(std::int32_t value);
    void set_numeric_health_visible(bool visible) { numeric_health_visible = visible; }
    void set_health_damage_multiplier(double multiplier);
    void set_crosshair_visible(bool visible) { crosshair_visible = visible; }
    void set_crosshair_geometry(double spread, bool centre_dot);
    // Sets the time and does not add to it, so quick hits restart the quarter second instead of
    // piling up.
    void confirm_hit() { hit_confirm_seconds = 0.25; }
    void set_inventory_state(std::vector<GameHudInventorySlot> slots,
                             std::optional<std::size_t> selected, bool visible);
    void set_ammo_state(std::string icon, std::int32_t count, std::optional<std::int32_t> reserve,
                        bool visible);
    void set_block_cost_state(std::int32_t cost, bool affordable, ui::ColorRgba8 tint,
                              bool visible);
    void set_prefab_cost_state(std::string icon, std::int32_t cost, bool affordable,
                               ui::ColorRgba8 tint, bool visible);
    void set_flare_cost_state(std::string icon, std::int32_t count, ui::ColorRgba8 tint,
                              bool visible);
    void set_palette_state(std::vector<ui::ColorRgba8> colors, std::size_t columns,
                           std::optional<std::size_t> selection, bool visible, bool editor_layout);
    void set_player_score(std::int32_t score, bool visible);
    void set_team(hud_layout::Team team);
    void set_team_color(ui::ColorRgba8 color) { local_team_color = color; }
    void set_class_portrait(std::string texture, bool vip);
    void set_block_state(std::string icon, std::int32_t count, std::int32_t capacity, bool visible);
    void set_jetpack_fuel(double fraction, bool visible);
    void set_disguise_active(bool active) { disguise_active = active; }
    void set_parachute_active(bool active) { parachute_active = active; }
    void set_full_map_visible(bool visible) { minimap.full_map_visible = visible; }
    void set_minimap(GameHudMinimapState state);
    void set_inside_zone_tint(std::optional<ui::ColorRgba8> tint) { inside_zone_tint = tint; }
    void set_intel_carrier(std::uint8_t team, bool carrying);
    // The flags are plain booleans, so two requests of the same kind between two calls become one
    // sound. Collecting after each tick keeps them apart.
    GameHudSounds take_sounds();
    // Takes no elapsed time, so the caller must keep the rate: calling it twice as often makes
    // messages and rows vanish in half the time.
    void tick();

    std::int32_t displayed_health() const;
    ui::ColorRgba8 health_text_color() const;
    ui::ColorRgba8 crosshair_color() const;

    // Event feeds (game_hud_feeds.cpp).
    void set_big_message(std::string text, bool replace, double duration);
    // Replaces whatever is showing and leaves the queue alone. The duration is used as given; the
    // default for a missing one is applied by the callers that need it, such as set_big_message().
    void start_big_message(std::string text, double duration);
    void set_background_big_message(std::string text, double duration);
    void hide_big_message_if(std::string_view text);
    void add_kill(std::optional<std::string> killer, ui::ColorRgba8 killer_color, std::string icon,
                  double icon_width, std::string victim, ui::ColorRgba8 victim_color);
    void add_score_award(std::int32_t points, std::uint8_t reason);
    void add_damage_indicator(double angle_degrees);
    void set_help_messages(std::vector<std::string> messages, std::string close_hint, double delay);
    // Changes only the target state. tick_help() then slides the panel by 8 a tick, so a full
    // opening or closing takes 13 ticks, and help_lines stays filled while it closes.
    void toggle_help() { help_open = !help_open; }
    void set_help_open(bool open) { help_open = open; }

    // Match objectives (game_hud_objectives.cpp).
    void set_team_scores(GameHudTeamScore first, GameHudTeamScore second, bool visible);
    void update_team_progress(const GameHudTeamProgressUpdate& update);
    void reset_team_progress();
    void update_territory_base(const GameHudTerritoryBaseUpdate& update);
    void reset_territory_bases();
    void set_match_clock(double seconds, bool active, hud_layout::TimerPlacement placement,
                         bool below_minimap);
    void set_respawn_time(std::uint8_t seconds);
    void clear_respawn();

    // Status.
    bool hud_visible = true;
    bool crosshair_visible = false;
    double crosshair_spread = 6.0;
    bool crosshair_centre_dot = true;
    double hit_confirm_seconds = 0.0;
    std::int32_t health = 100;
    bool numeric_health_visible = true;
    double health_damage_multiplier = 1.0;
    std::vector<GameHudInventorySlot> inventory_slots;
    std::optional<std::size_t> selected_slot;
    bool toolbar_visible = false;
    // One panel serves both ammunition and build costs, so only one of them can be shown at a
    // time.
    GameHudCounter counter;
    std::vector<ui::ColorRgba8> palette_colors;
    std::size_t palette_columns = 8;
    std::optional<std::size_t> palette_selection;
    bool palette_visible = false;
    bool palette_editor_layout = false;
    std::int32_t player_score = 0;
    bool score_visible = false;
    hud_layout::Team local_team = hud_layout::Team::blue;
    ui::ColorRgba8 local_team_color{44, 117, 179, 255};
    std::string portrait_texture;
    bool portrait_vip = false;
    std::string block_icon;
    std::int32_t block_count = 0;
    std::int32_t block_capacity = 0;
    bool blocks_visible = false;
    double jetpack_fuel = 0.0;
    bool jetpack_visible = false;
    bool disguise_active = false;
    bool parachute_active = false;
    std::string ability_hint;  // written by the frontend
    GameHudMinimapState minimap;
    std::optional<ui::ColorRgba8> inside_zone_tint;
    std::optional<ui::ColorRgba8> damage_tint;   // written by the frontend
    std::optional<ui::ColorRgba8> healing_tint;  // written by the frontend
    std::uint8_t intel_team = 0;
    bool intel_carried = false;
    GameHudSounds sounds;

    // Event feeds.
    std::string big_message;
    // A message counts as showing while this is above 0 and its text is not empty; both are tested
    // together.
    double big_message_remaining = 0.0;
    double big_message_elapsed = 0.0;
    double big_message_duration = 0.0;
    // The shorter life that applies while other messages wait: the duration, but at most 1.5 s. A
    // message of 4 s then leaves after 1.5 s, one of 1 s still after 1 s.
    double big_message_fade = 0.0;
    std::vector<GameHudQueuedMessage> message_queue;  // a stack: the back shows next
    std::string background_message;
    // Keeps running down while another message covers the text. A background text of 3 s that
    // waits behind one with 1 s left appears for about 2 s.
    double background_remaining = 0.0;
    bool background_active = false;
    std::vector<GameHudKillEntry> kill_feed;  // newest first
    // Either empty or led by the total row, followed by the reasons in order of arrival. The front
    // row's time decides when the whole group goes.
    std::vector<GameHudScoreAward> score_awards;
    // Grows as rows are revealed, so it can lag behind the awards already received; it returns to
    // 0 when the group expires.
    std::int32_t score_award_total = 0;
    std::vector<GameHudDamageIndicator> damage_indicators;  // oldest first
    bool help_open = false;
    std::vector<std::string> help_lines;
    std::string help_close_hint;
    double help_delay = 0.0;
    double help_reveal = 0.0;  // 0 hidden to 100 shown

    // Match objectives.
    GameHudTeamScore first_team_score{hud_layout::Team::blue, 0, 0, false, std::nullopt};
    GameHudTeamScore second_team_score{hud_layout::Team::green, 0, 0, false, std::nullopt};
    bool team_scores_visible = false;
    std::array<GameHudTeamProgress, 3> team_progress = default_team_progress();
    double progress_max = 100.0;
    bool progress_percent = true;
    std::vector<GameHudProgressDebris> progress_debris;
    // An empty entry is a slot without a base, which differs from a base that is present with
    // visible set to false.
    std::array<std::optional<GameHudTerritoryBase>, territory_base_count> territory_bases{};
    double match_clock_seconds = 0.0;
    bool match_clock_active = false;
    hud_layout::TimerPlacement timer_placement = hud_layout::TimerPlacement::centre;
    bool clock_below_minimap = false;
    double respawn_seconds = 0.0;
    bool respawn_visible = false;
    bool respawn_never = false;

    static std::array<GameHudTeamProgress, 3> default_team_progress();

private:
    // The steps of tick() that belong to the feeds and the objectives.
    void tick_debris();
    void tick_territory_bases();
    void tick_match_clock();
    void tick_respawn();
    void tick_damage_indicators();
    void tick_kill_feed();
    void tick_score_awards();
    void tick_big_message();
    void tick_help();
};

double retail_jetpack_fuel_fraction(double fuel);
// A view and not a copy; set_palette_state() takes a vector, so the colours have to be copied to
// be handed to it.
std::span<const ui::ColorRgba8> retail_block_palette();

// "+10", "0", "-5".
std::string format_score_delta(std::int32_t points);
// The damage source's direction relative to the facing, in degrees, unwrapped.
double damage_indicator_angle_degrees(double to_source_x, double to_source_y, double facing_x,
                                      double facing_y);

// The design preview's HUD: crosshair, ammunition, blocks, jetpack, scores,
// clock, a kill, a big message and the minimap, with fixed sample values.
GameHudModel sample_game_hud_model();

GameHudHeadCount resolve_game_hud_head_count(std::uint8_t score_mode, std::int32_t server_value,
                                             std::int32_t roster_count);
std::optional<GameHudTeamProgressIcon> team_progress_icon_from_wire(std::uint8_t wire);

}  // namespace quarrion::frontend
