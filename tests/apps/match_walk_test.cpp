// Whole matches played through the real client under Xvfb on the fixture
// tree, its server the stand-in program laid in the bundle folder: a local
// match in which the player shoots a bot dead, and the map creator whose
// blocks outlive the client. Each step's screen is read back and checked
// where the client draws what it must show.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "frontend/localization/english_text.h"
#include "frontend/screens/match_menus/team_presentations.h"
#include "frontend/screens/match_menus/team_state.h"
#include "tests/apps/client_walk.h"

namespace quarrion {
namespace {

using namespace std::chrono_literals;
using namespace walk;
using MatchWalk = ClientWalk;

// The newest file of this name in the hosted servers' session folders.
std::string session_file(const fs::path& program, const std::string& name) {
    std::error_code error;
    for (const fs::directory_entry& entry :
         fs::directory_iterator(program / "local-server-sessions", error)) {
        std::ifstream in(entry.path() / name, std::ios::binary);
        if (!in) continue;
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    return {};
}

// Pixels of this colour (each channel within `slack`) in a rectangle.
int pixels_like(const testing::ScreenPicture& picture, ui::DrawRect r, ui::ColorRgba8 color,
                int slack = 40) {
    int count = 0;
    for (auto y = static_cast<std::int32_t>(r.y); y < static_cast<std::int32_t>(r.y + r.height);
         ++y)
        for (auto x = static_cast<std::int32_t>(r.x); x < static_cast<std::int32_t>(r.x + r.width);
             ++x) {
            const auto [red, green, blue] = picture.at(x, y);
            count += std::abs(red - color.r) <= slack && std::abs(green - color.g) <= slack &&
                     std::abs(blue - color.b) <= slack;
        }
    return count;
}

// The box of a text drawn on its baseline: `size` pixels above it, a few
// below.
ui::DrawRect baseline_box(const ui::TextDrawCommand& text, double size) {
    return {text.rect.x, text.rect.y - size, text.rect.width, size + 3.0};
}

// The scoreboard as the client lays it out with the player alone on Green
// against the bots: the "Score" heading over the player's column, the
// player's name and the score beside it.
std::vector<ui::TextDrawCommand> scoreboard_row(const std::string& player, std::int32_t score,
                                                const std::vector<std::string>& bots) {
    frontend::ChangeTeamServerState state;
    state.team2_players.push_back({.name = player, .score = score, .player_id = 0});
    std::uint8_t id = 31;
    for (const std::string& bot : bots)
        state.team1_players.push_back({.name = bot, .player_id = id--});
    state.team2_score = score;
    state.local_team = 3;
    const ui::DrawList list = frontend::ScoreboardPresentation{}.build(
        state, "TDM", {window_width, window_height}, {}, 0);
    std::vector<ui::TextDrawCommand> headings;
    std::optional<ui::TextDrawCommand> name;
    std::optional<ui::TextDrawCommand> points;
    for (const ui::DrawCommand& command : list.commands())
        if (const auto* t = std::get_if<ui::TextDrawCommand>(&command)) {
            if (t->text == "Score") headings.push_back(*t);
            if (t->text == frontend::literal_text(player)) name = *t;
            if (name && !points && t->rect.y == name->rect.y && t->text == std::to_string(score))
                points = *t;
        }
    if (!name || !points || headings.empty()) return {};
    const auto above = std::ranges::min_element(headings, {}, [&](const ui::TextDrawCommand& t) {
        return std::abs(t.rect.x - points->rect.x);
    });
    return {*above, *name, *points};
}

TEST_F(MatchWalk, ALocalMatchCountsABotShotDeadByThePlayer) {
    // Into the match, then the fire button pressed again and again at the bot
    // straight ahead, then the scoreboard held on Tab.
    std::string script = into_a_local_match();
    ASSERT_FALSE(script.empty());
    script += repeated(40, "300 button down left\n100 button up left");
    script += "500 key 43 down\n15000 key 43 up\n60000 quit\n";
    std::optional<int> feed_before;
    std::string killer;
    bool feed_shown = false;
    bool scores_shown = false;
    std::string server_log;
    std::optional<testing::ScreenPicture> feed_picture;
    const ProcessResult result = run(
        script,
        [&](const ProcessResult& so_far) {
            if (so_far.err.find("[nav] game_hud\n") == std::string::npos) return false;
            const std::string log = session_file(program, "server-bootstrap.log");
            if (!log.empty()) server_log = log;
            const std::size_t kill = log.find(" was killed by ");
            if (kill == std::string::npos) {
                // The feed's corner just before the kill, for comparison.
                if (const auto picture = shot("local_match_before_the_kill"))
                    feed_before = pixels_like(*picture, {12, 61, 120, 18}, {255, 255, 255, 255});
                return false;
            }
            if (killer.empty()) {
                const std::size_t end = log.find('\n', kill);
                killer = log.substr(kill + 15, end - kill - 15);
                // The killer's name opens the newest row of the feed, in white.
                const double width = 7.0 * static_cast<double>(killer.size()) + 2.0;
                for (int frame = 0; frame < 20 && !feed_shown; ++frame) {
                    feed_picture = shot("local_match_kill_feed");
                    feed_shown = feed_picture && pixels_like(*feed_picture, {12, 61, width, 18},
                                                             {255, 255, 255, 255}) > 25;
                    if (!feed_shown) std::this_thread::sleep_for(100ms);
                }
            }
            // The scoreboard comes once the firing is over: the row's name and
            // score drawn where the feed's picture had no such pixels.
            std::int32_t kills = 0;
            for (std::size_t at = log.find(" was killed by " + killer); at != std::string::npos;
                 at = log.find(" was killed by " + killer, at + 1))
                ++kills;
            const std::vector<ui::TextDrawCommand> row =
                scoreboard_row(killer, kills, {"Bot Ash", "Bot Birch", "Bot Cedar"});
            if (row.size() != 3 || !feed_picture) return true;
            const auto inked = [&](const testing::ScreenPicture& picture, std::size_t i) {
                return pixels_like(picture, baseline_box(row[i], 11.0), row[i].color, 30);
            };
            const auto picture = shot("local_match_scoreboard");
            scores_shown = picture && inked(*picture, 0) > 15 + inked(*feed_picture, 0) &&
                           inked(*picture, 1) > 20 + inked(*feed_picture, 1) &&
                           inked(*picture, 2) > 4 + inked(*feed_picture, 2);
            return scores_shown;
        },
        {{"QUARRION_STAND_IN_TARGET_PRACTICE", "1"}});
    ASSERT_FALSE(killer.empty()) << "a bot was killed by the player's shots\n" << server_log;
    EXPECT_NE(killer.find("Bot "), 0U) << "the killer is the player, not a bot: " << killer;
    EXPECT_TRUE(feed_shown) << "the kill feed names the killer";
    EXPECT_TRUE(scores_shown) << "the scoreboard counts the kill beside " << killer;
    EXPECT_TRUE(feed_before && *feed_before < 10) << "the feed was empty before the kill";
}

}  // namespace
}  // namespace quarrion
