#pragma once
// The overlays of a running match: the chat feed and entry line, the server's
// votes, and the end-of-match results with the rank-up bar. Models hold the
// state and are ticked by the frontend; presentations are stateless.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "network/protocol168/packets/runtime.h"
#include "ui/draw_list.h"
#include "world/map/voxel_types.h"

namespace quarrion::network {
class Protocol168Roster;
}

namespace quarrion::text {
class TextRasterizer;
}

namespace quarrion::frontend {

struct ChangeTeamServerState;

// ---------------------------------------------------------------- chat

enum class ChatChannel : std::uint8_t { global = 0, team = 1 };

struct ChatTextRun {
    std::string text;
    ui::ColorRgba8 color;
};

// One display line of the feed.
struct ChatFeedEntry {
    std::string text;
    ui::ColorRgba8 color;
    double remaining = 5.0;         // seconds before it fades out; may go negative
    std::vector<ChatTextRun> runs;  // pieces of text in their colours; empty for one colour
    bool bold = false;
};

struct ChatSubmission {
    ChatChannel channel = ChatChannel::global;
    std::string text;
};

inline constexpr std::size_t chat_feed_capacity = 50;
inline constexpr double chat_line_seconds = 5.0;
inline constexpr std::size_t chat_wrap_code_points = 90;
inline constexpr std::size_t chat_line_bytes = 800;
inline constexpr std::size_t chat_name_bytes = 64;
inline constexpr std::size_t chat_input_bytes = 200;
inline constexpr std::size_t chat_input_code_points = 200;
// The font of the chat feed and the entry line.
inline constexpr std::string_view chat_font = "fonts/D750-Sans-Medium.ttf";

class GameChatModel {
public:
    std::vector<ChatFeedEntry> entries;  // newest first
    std::string input;
    ChatChannel channel = ChatChannel::global;
    bool active = false;
    std::function<bool(std::string_view)> filter;  // per typed code point

    void tick(double dt);
    void begin(ChatChannel line_channel);
    void cancel();
    bool append_text(std::string_view text);
    bool erase_code_point();
    std::optional<ChatSubmission> submit();
    void push_entry(const ChatFeedEntry& entry);
    void add(std::string text, ui::ColorRgba8 color);
    void add_player_message(std::string name, ui::ColorRgba8 name_color, std::string message,
                            bool team, std::uint8_t style);

private:
    ChatFeedEntry incoming;  // a player's line before it is wrapped, kept for its storage
};

// Where the live packet pump sends a ChatMessage: 0 system line, 1 big HUD
// message, 2 server line, 3 player line, 4 dropped.
std::uint8_t chat_message_lane(std::uint8_t chat_type, std::uint8_t player_id);
// The feed colour of a localised server message of a kind.
ui::ColorRgba8 localised_message_lane_color(std::uint8_t kind, ui::ColorRgba8 team_color);
// A team colour lightened for the text of a team message.
ui::ColorRgba8 lightened_team_color(ui::ColorRgba8 color);

// Text width in canvas pixels of (text, pixel size, font).
using ChatMeasure = std::function<double(std::string_view, double, std::string_view)>;

class GameChatPresentation {
public:
    std::string team_label;
    std::string global_label;

    ui::DrawList build(const GameChatModel& model, ui::PixelExtent extent,
                       const ChatMeasure& measure) const;
    // build written into a list, which is cleared first; a list kept from
    // frame to frame reuses its commands' storage.
    void build_into(ui::DrawList& list, const GameChatModel& model, ui::PixelExtent extent,
                    const ChatMeasure& measure) const;
};

// The entry line's filter: a code point passes when one of the fonts is
// loaded and can draw it unchanged; when none is loaded, everything passes.
// The fonts must outlive the filter.
std::function<bool(std::string_view)> chat_font_filter(
    std::vector<const text::TextRasterizer*> fonts);

// Sends what the entry line handed out as a ChatMessage. When the encoder or
// the connection refuses it, the line is opened again on the same channel
// with the text, so nothing typed is lost, and the result is false.
using PacketSink = std::function<bool(std::span<const std::uint8_t>)>;
bool queue_chat_submission(GameChatModel& chat, std::uint8_t player_id,
                           const ChatSubmission& submission, const PacketSink& send);
inline constexpr std::string_view chat_queue_failed = "failed to queue ChatMessage(49)";
inline constexpr std::string_view text_input_failed = "platform text input could not be enabled";

// ---------------------------------------------------------------- votes

struct GenericVoteOption {
    std::string key;    // as the server sent it; sent back on a cast
    std::string label;  // decoded
    std::int32_t votes = 0;
};

// The part of the voting state that a cast changes.
struct VoteCastState {
    std::optional<std::size_t> selected;
    bool can_vote = false;
    std::optional<double> close_timer;
};

inline constexpr std::size_t max_vote_options = 3;
inline constexpr double vote_result_seconds = 6.0;
inline constexpr double vote_close_seconds = 5.0;

class GenericVotingModel {
public:
    using Translator = std::function<std::string(std::string_view)>;

    Translator translator;
    std::vector<GenericVoteOption> options;
    std::string title;
    std::string description;
    std::string result_text;
    std::optional<std::size_t> selected;
    std::optional<double> result_timer;
    std::optional<double> close_timer;
    bool visible = false;
    bool can_vote = false;
    bool allow_change = false;
    bool close_after_cast = false;
    bool running = false;

    void apply(const network::GenericVoteMessagePacket& packet);
    void tick(double dt);
    // The key to send; the view lives until the options change.
    std::optional<std::string_view> cast(std::size_t index);
    VoteCastState cast_state() const { return {selected, can_vote, close_timer}; }
    void restore_cast(const VoteCastState& state);
    void clear();

    // A server's vote text: a literal of a key and its arguments, decoded and
    // filled into the translated template; otherwise the text itself when it
    // is short and printable, else "Vote option". Never fails.
    static std::string decode_retail_literal(std::string_view text, const Translator& translator);
    static std::string decode_retail_literal(std::string_view text);

private:
    void rebuild_options(const network::GenericVoteMessagePacket& packet);
    std::string decode(std::string_view text) const;
};

class GenericVotingPresentation {
public:
    ui::DrawList build(const GenericVotingModel& model, ui::PixelExtent extent,
                       const std::array<std::string, 3>& key_names) const;
};

// Casts choice index and sends it. A cast the encoder or the connection
// refuses is taken back (the choice, the right to vote and the close timer),
// so the player can try again; false then.
bool queue_vote_cast(GenericVotingModel& voting, std::uint8_t player_id, std::size_t index,
                     const PacketSink& send, bool* cast_made = nullptr);
inline constexpr std::string_view vote_queue_failed = "failed to queue GenericVoteMessage(47) CAST";

// ---------------------------------------------------------------- results

struct MatchAward {
    std::uint8_t player_id = 0;
    std::int32_t award = 0;  // 0 to 29
    std::uint8_t team = 0;   // of the GameStats that listed it: 0, 2 or 3
    std::optional<std::string> player_name;
    std::uint8_t player_team = 0;
};

struct MatchRankUpFrame {
    std::int32_t reason = 0;
    std::int64_t from_score = 0;
    std::int64_t to_score = 0;
    double score = 0.0;
    double level_start = 0.0;
    double level_end = 0.0;
    std::int32_t level = 0;
    double opacity = 0.0;
    double pulse_time = 0.0;
    bool level_pulse = false;
    bool last_rank_up = false;
};

struct MatchResultCamera {
    world::Vec3 position;
    double yaw = 0.0;
    double pitch = 0.0;
    double roll = 0.0;
};

inline constexpr std::size_t max_match_awards = 256;
inline constexpr std::size_t max_rank_up_steps = 256;
inline constexpr double rank_up_step_seconds = 4.25;

class MatchResultsModel {
public:
    std::vector<MatchAward> awards;
    std::vector<network::RankUpEntry> rank_up_queue;  // served newest first
    network::RankUpEntry current_rank_up;
    bool has_current_rank_up = false;
    double rank_up_time = -1.25;
    double level_pulse_time = 0.0;
    std::uint32_t shown_level = 1;
    std::optional<std::uint8_t> text_message;
    std::int32_t winner = 0;
    std::uint8_t stats_teams = 0;
    bool rank_ups_received = false;
    bool level_pulse = false;
    bool last_rank_up = false;
    bool visible = false;
    std::uint8_t score_reset_teams = 0;

    void apply(const network::GameStatsPacket& packet);
    void apply(const network::GameStatsPacket& packet, const network::Protocol168Roster& roster);
    void apply(const network::RankUpsPacket& packet);
    void apply(const network::ShowTextMessagePacket& packet);
    void show(std::optional<int> winning_team);
    void on_map_ended(std::optional<int> winning_team);
    void observe_team_score(std::uint8_t team, std::int32_t score);
    void tick(double seconds);
    std::optional<MatchRankUpFrame> rank_up_frame() const;
    void clear();
};

void apply_map_ended_overlay_boundary(MatchResultsModel& results, GameChatModel& chat,
                                      GenericVotingModel& voting, int winning_team);
int match_result_winner_from_scores(const ChangeTeamServerState& teams);
std::optional<std::string_view> match_result_audio_stem(int winning_team, std::uint8_t local_team);
std::string_view retail_scoreboard_mode_title(std::uint8_t mode, bool);
std::string_view retail_game_stat_award_label(int award);
// The camera over point index, backed away along its view by up to 5 cells
// over 5 seconds.
std::optional<MatchResultCamera> resolve_match_result_camera(
    std::span<const std::array<double, 3>> positions,
    std::span<const std::array<double, 3>> orientations, std::size_t index, double elapsed);
std::string score_text(double value, unsigned decimals);

struct MatchScreenshotPreview {
    std::string map_name;
    std::size_t camera_index = 0;
    bool available = false;
};

class MatchResultsPresentation {
public:
    std::function<std::string(std::string_view)> localize;
    std::string scores_hint;

    ui::DrawList build(const MatchResultsModel& model, const ChangeTeamServerState& teams,
                       std::string title, const network::Protocol168Roster& roster,
                       ui::PixelExtent extent, MatchScreenshotPreview preview) const;
};

std::optional<std::string> retail_level_screenshot_asset(std::string map_name,
                                                         std::size_t camera_index);

}  // namespace quarrion::frontend
