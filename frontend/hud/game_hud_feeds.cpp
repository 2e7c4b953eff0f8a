// The HUD's short-lived feeds: big messages, kill feed, score awards, damage
// indicators and the help panel.
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "frontend/hud/game_hud.h"
#include "frontend/hud/retail_hud_rules.h"

namespace quarrion::frontend {

namespace {

constexpr double default_message_seconds = 4.0;
constexpr double message_fade_cap = 1.5;
constexpr double kill_row_seconds = 5.0;
constexpr double award_row_seconds = 1.5;
constexpr double award_extended_seconds = 1.75;
// With less than this left on the front row, a new award opens a new group instead of joining one
// that is about to vanish.
constexpr double award_restart_threshold = 0.2;
constexpr double award_reveal_spacing = 0.25;
constexpr double damage_indicator_seconds = 1.2;
constexpr double help_slide_step = 8.0;

bool message_showing(const std::string& text, double remaining) {
    return !text.empty() && remaining > 0.0;
}

// Ages every row by one tick and drops those that ran out.
template <typename Row>
void age_rows(std::vector<Row>& rows) {
    for (Row& row : rows)
        row.remaining_seconds -= GameHudModel::tick_seconds;
    // Removal keeps the order of the remaining rows, which the kill feed and the damage indicators
    // rely on for their newest and oldest ends.
    std::erase_if(rows, [](const Row& row) { return row.remaining_seconds <= 0.0; });
}

}  // namespace

std::string format_score_delta(std::int32_t points) {
    std::string text = std::to_string(points);
    // Negative numbers already bring their sign from to_string, and 0 stays bare.
    if (points > 0) text.insert(text.begin(), '+');
    return text;
}

double damage_indicator_angle_degrees(double to_source_x, double to_source_y, double facing_x,
                                      double facing_y) {
    // With the source at (0, 1) and the facing (1, 0) this is 90 - 0 = 90 degrees. Source (-1, -1)
    // and facing (-1, 1) give -135 - 135 = -270.
    return (std::atan2(to_source_y, to_source_x) - std::atan2(facing_y, facing_x)) *
           57.29577951308232;
}

void GameHudModel::set_big_message(std::string text, bool replace, double duration) {
    if (text.empty()) return;
    // Written as a negated test so that a NaN duration takes the default too.
    if (!(duration > 0.0)) duration = default_message_seconds;
    if (replace) {
        message_queue.clear();
        start_big_message(std::move(text), duration);
        return;
    }
    // The queue is tested as well, so a message arriving in the gap between two others cannot jump
    // ahead of those waiting.
    if (message_showing(big_message, big_message_remaining) || !message_queue.empty()) {
        // The back is the newest waiting message. With six waiting, the new one takes the place of
        // the sixth and the five older ones stay.
        if (message_queue.size() >= max_queued_messages) message_queue.pop_back();
        message_queue.push_back({std::move(text), duration});
        return;
    }
    start_big_message(std::move(text), duration);
}

void GameHudModel::start_big_message(std::string text, double duration) {
    big_message = std::move(text);
    big_message_elapsed = 0.0;
    big_message_duration = duration;
    big_message_remaining = duration;
    big_message_fade = std::min(message_fade_cap, duration);
}

void GameHudModel::set_background_big_message(std::string text, double duration) {
    if (text.empty()) return;
    // The text is copied here because it is still needed for background_message below.
    if (!message_showing(big_message, big_message_remaining) && message_queue.empty())
        start_big_message(text, duration);
    background_message = std::move(text);
    background_remaining = duration;
    background_active = true;
}

void GameHudModel::hide_big_message_if(std::string_view text) {
    // The text must match, so a late request to hide one message cannot remove another that has
    // since replaced it.
    if (big_message.empty() || big_message != text) return;
    big_message.clear();
    // A remaining time of 0 makes the next tick_big_message() treat the message as ended and bring
    // up whatever waits.
    big_message_remaining = 0.0;
    big_message_elapsed = 0.0;
}

void GameHudModel::add_kill(std::optional<std::string> killer, ui::ColorRgba8 killer_color,
                            std::string icon, double icon_width, std::string victim,
                            ui::ColorRgba8 victim_color) {
    if (victim.empty()) return;
    GameHudKillEntry entry{std::move(killer),         killer_color,      std::move(icon),
                           std::max(0.0, icon_width), std::move(victim), victim_color,
                           kill_row_seconds};
    kill_feed.insert(kill_feed.begin(), std::move(entry));
    // The newest entry is at the front, so shrinking drops the oldest.
    if (kill_feed.size() > max_kill_rows) kill_feed.resize(max_kill_rows);
}

void GameHudModel::add_score_award(std::int32_t points, std::uint8_t reason) {
    const std::string_view label = retail_score_reason_english_label(reason);
    if (label.empty() || points == 0) return;
    const std::string key(retail_score_reason_key(reason));
    const bool joins = !score_awards.empty() && score_awards.size() < max_award_rows &&
                       score_awards.front().remaining_seconds >= award_restart_threshold;
    if (joins) {
        // The total row is counted too: the first award to join a group of two waits 0.5 s, the
        // next 0.75 s and the last 1.0 s, so the points arrive one after another.
        const double delay = award_reveal_spacing * static_cast<double>(score_awards.size());
        score_awards.push_back(
            {std::string(label), points, award_row_seconds, 0.0, delay, false, key});
        // Refreshes the older rows along with the new one. Even a row that waits 1.0 s to be
        // revealed then has 0.75 s left to be seen.
        if (score_awards.front().remaining_seconds < award_extended_seconds)
            for (GameHudScoreAward& row : score_awards)
                row.remaining_seconds = award_extended_seconds;
        return;
    }
    score_awards.clear();
    // The opening award is in the total at once, so both rows below are given 0 points and the
    // tick adds nothing for them.
    score_award_total = points;
    score_awards.push_back({format_score_delta(points), 0, award_row_seconds, 0.0, 0.0, true, {}});
    score_awards.push_back({std::string(label), 0, award_row_seconds, 0.0, 0.0, false, key});
}

void GameHudModel::add_damage_indicator(double angle_degrees) {
    // A NaN or infinite angle has no direction to draw.
    if (!std::isfinite(angle_degrees)) return;
    if (damage_indicators.size() >= max_damage_indicators)
        damage_indicators.erase(damage_indicators.begin());
    damage_indicators.push_back({angle_degrees, damage_indicator_seconds});
}

void GameHudModel::set_help_messages(std::vector<std::string> messages, std::string close_hint,
                                     double delay) {
    help_lines.clear();
    for (const std::string& message : messages) {
        std::size_t start = 0;
        while (true) {
            const std::size_t end = message.find('\n', start);
            // Without a further line break, substr receives npos and takes the rest of the
            // message.
            std::string line = message.substr(start, end == std::string::npos ? end : end - start);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            // No stored line is empty. "a\r\n\nb" becomes "a", a single space and "b", and an
            // empty message still gives one line.
            if (line.empty()) line.assign(1, ' ');
            help_lines.push_back(std::move(line));
            if (end == std::string::npos) break;
            start = end + 1;
        }
    }
    help_close_hint = std::move(close_hint);
    help_open = true;
    help_delay = delay;
    if (!help_lines.empty()) sounds.help_replaced = true;
}

void GameHudModel::tick_damage_indicators() {
    age_rows(damage_indicators);
}

void GameHudModel::tick_kill_feed() {
    age_rows(kill_feed);
}

void GameHudModel::tick_score_awards() {
    if (score_awards.empty()) return;
    for (GameHudScoreAward& row : score_awards) {
        row.remaining_seconds -= tick_seconds;
        row.age_seconds += tick_seconds;
    }
    for (GameHudScoreAward& row : score_awards) {
        if (row.is_total || row.points <= 0 || row.remaining_seconds <= 0.0 ||
            row.age_seconds < row.reveal_delay)
            continue;
        // Added in 64 bits because the sum can pass the 32-bit range. Only positive points get
        // here, so the upper limit is the only one needed.
        const std::int64_t sum = static_cast<std::int64_t>(score_award_total) + row.points;
        score_award_total = static_cast<std::int32_t>(
            std::min<std::int64_t>(sum, std::numeric_limits<std::int32_t>::max()));
        row.points = 0;
    }
    // The front row speaks for the group: once it runs out all rows go, including those with time
    // left.
    if (score_awards.front().remaining_seconds <= 0.0) {
        score_awards.clear();
        score_award_total = 0;
    }
}

void GameHudModel::tick_big_message() {
    bool ended = false;
    if (message_showing(big_message, big_message_remaining)) {
        big_message_elapsed += tick_seconds;
        // A waiting message shortens the limit at once: a 4 s message already showing for 2 s ends
        // on the next tick. The small tolerance makes 1.5 s end on tick 90 even if the summed
        // ticks fall just short.
        const double limit =
            (message_queue.empty() ? big_message_duration : big_message_fade) - 1e-9;
        if (big_message_elapsed > limit) {
            ended = true;
        } else if (big_message_duration - big_message_elapsed > 0.0) {
            big_message_remaining = big_message_duration - big_message_elapsed;
        } else {
            ended = true;
        }
    } else if (big_message_remaining <= 0.0) {
        // Having nothing on screen counts as ended too, so waiting text is picked up after a
        // message was hidden.
        ended = true;
    }
    bool background_shown = false;
    if (ended) {
        big_message_remaining = 0.0;
        // Queued messages go before the background text, which appears only when the queue is
        // empty.
        if (!message_queue.empty()) {
            GameHudQueuedMessage next = std::move(message_queue.back());
            message_queue.pop_back();
            start_big_message(std::move(next.text),
                              next.duration > 0.0 ? next.duration : default_message_seconds);
        } else if (background_active) {
            start_big_message(background_message, background_remaining);
            background_active = false;
            background_shown = true;
        } else if (!big_message.empty()) {
            big_message.clear();
            big_message_elapsed = 0.0;
        }
    }
    if (!background_shown && background_active) {
        // The time also runs while the text is covered, so a background message can expire without
        // being shown again.
        background_remaining -= tick_seconds;
        if (background_remaining <= 0.0) background_active = false;
    }
}

void GameHudModel::tick_help() {
    if (!help_lines.empty() && help_open) {
        // The delay runs only while the panel is open and resumes where it stopped. A panel that
        // is already out keeps its position during a new delay.
        if (help_delay > 0.0) {
            help_delay -= tick_seconds;
            if (help_delay <= 0.0) sounds.help_revealed = true;
        } else {
            help_reveal = std::min(100.0, help_reveal + help_slide_step);
        }
    } else {
        help_reveal = std::max(0.0, help_reveal - help_slide_step);
    }
}

}  // namespace quarrion::frontend
