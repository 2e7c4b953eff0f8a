// Whole matches played through the real client under Xvfb on the fixture
// tree, its server the stand-in program laid in the bundle folder: a local
// match in which the player shoots a bot dead, seen in the kill feed, on the
// HUD's head count and on the scoreboard. Each step's screen is read back and
// checked where the client draws what it must show.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "frontend/match/server_password_prompt.h"
#include "frontend/match/server_password_prompt_presentation.h"
#include "tests/apps/client_walk.h"
#include "tests/support/fake_local_server.h"

namespace quarrion {
namespace {

using namespace std::chrono_literals;
using namespace walk;
using MatchWalk = ClientWalk;

// The text of the client's last line that starts with `said` (its part
// after it); empty before there is one.
std::string last_said(const std::string& err, std::string_view said) {
    const std::size_t at = err.rfind(said);
    if (at == std::string::npos) return {};
    const std::size_t end = err.find('\n', at);
    if (end == std::string::npos) return {};
    return err.substr(at + said.size(), end - at - said.size());
}

// Green's number on the HUD's head-count bar as the client last drew it
// ("[hud] head counts: <Blue> | <Green>"); none while it drew none.
std::optional<int> green_head_count(const std::string& err) {
    const std::string counts = last_said(err, "[hud] head counts: ");
    const std::size_t bar = counts.find(" | ");
    if (bar == std::string::npos) return std::nullopt;
    return std::atoi(counts.c_str() + bar + 3);
}

// The rows of the scoreboard the client drew last, as its log says them
// ("Blue Team 0: Bot Ash 0, ... | Green Team 1: Ada 1"); empty before it
// drew one.
std::string scoreboard_rows(const std::string& err) {
    return last_said(err, "[scoreboard] ");
}

// Whether those rows have `player` on Green, the second team, with `score`.
bool green_row(const std::string& rows, const std::string& player, std::int32_t score) {
    const std::size_t green = rows.find(" | ");
    const std::size_t listed = green == std::string::npos ? green : rows.find(':', green);
    if (listed == std::string::npos) return false;
    return (rows.substr(listed + 1) + ",").find(" " + player + " " + std::to_string(score) + ",") !=
           std::string::npos;
}

// The client's screens and hosting steps from its standard error.
std::string steps_of(const std::string& err) {
    std::istringstream lines(err);
    std::string steps;
    for (std::string line; std::getline(lines, line);)
        if (line.find("[nav] ") != std::string::npos ||
            line.find("[hosting] ") != std::string::npos)
            steps += line + "\n";
    return steps;
}

// The fire button pressed and released at the pace of a player firing again
// and again (one shot every 400 ms, each held for 100 ms), up to `shots`
// times: each press and each release waits for a gate the test opens on that
// pace once the player is in the world. Once the shot that counts has come,
// the test opens the rest at once: their steps fall due together and take no
// more time (at most one of them fires).
class PacedShots {
public:
    static constexpr int shots = 40;

    static std::string script(const testing::ScriptGates& gates) {
        std::string steps;
        for (int shot = 1; shot <= shots; ++shot)
            steps += gates.hold(press(shot)) + "0 button down left\n" + gates.hold(release(shot)) +
                     "0 button up left\n";
        return steps;
    }

    // Opens the gates due by now, the first shot 300 ms after the first call.
    void pace(const testing::ScriptGates& gates) {
        const auto now = std::chrono::steady_clock::now();
        if (!started) started = now;
        const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(now - *started);
        for (; opened < shots; ++opened) {
            const auto pressed = std::chrono::milliseconds(300 + 400 * opened);
            if (since < pressed) return;
            gates.open(press(opened + 1));
            if (since < pressed + 100ms) return;
            gates.open(release(opened + 1));
        }
    }

    // Opens every gate left: the firing is over.
    void stop(const testing::ScriptGates& gates) {
        for (; opened < shots; ++opened) {
            gates.open(press(opened + 1));
            gates.open(release(opened + 1));
        }
    }

private:
    static std::string press(int shot) { return "shot " + std::to_string(shot); }
    static std::string release(int shot) { return "shot " + std::to_string(shot) + " up"; }

    std::optional<std::chrono::steady_clock::time_point> started;
    int opened = 0;
};

TEST_F(MatchWalk, ALocalMatchCountsABotShotDeadByThePlayer) {
    // Into the match, then the fire button pressed again and again at the bot
    // straight ahead until it is dead, then the scoreboard held on Tab.
    std::string script = into_a_local_match(gates);
    ASSERT_FALSE(script.empty());
    // Tab once the kill feed and the HUD have been read: the scoreboard
    // covers them.
    script += "0 wait captured\n" + PacedShots::script(gates) + gates.hold("feed read");
    script += "500 key 43 down\n15000 key 43 up\n60000 quit\n";
    PacedShots firing;
    std::optional<std::string> hud_before;
    std::string killer;
    std::optional<std::chrono::steady_clock::time_point> killed_at;
    bool feed_shown = false;
    std::optional<int> green_before;
    std::optional<int> green_after;
    bool scores_shown = false;
    std::string scoreboard;
    std::string server_log;
    const ProcessResult result = run_on_screens(
        script,
        [&](const ProcessResult& so_far) {
            if (so_far.err.find("[nav] game_hud\n") == std::string::npos) return false;
            // Until the kill, the client's lines are read before the server's
            // log: the server writes a kill to its log before it sends it, so
            // the lines read before a log without one show the HUD before it.
            std::optional<std::string> before_the_log;
            if (killer.empty()) before_the_log = so_far.err;
            const std::string log = session_file(program, "server-bootstrap.log");
            if (!log.empty()) server_log = log;
            const std::size_t kill = log.find(" was killed by ");
            if (kill == std::string::npos) {
                firing.pace(gates);
                hud_before = std::move(before_the_log);
                return false;
            }
            if (killer.empty()) {
                firing.stop(gates);
                const std::size_t end = log.find('\n', kill);
                killer = log.substr(kill + 15, end - kill - 15);
                killed_at = std::chrono::steady_clock::now();
                if (hud_before) green_before = green_head_count(*hud_before);
            }
            // The killer's name opens the newest row of the feed, over a bot,
            // and Green's number on the head-count bar is no longer the 0 it
            // was; they are given a few seconds to come.
            if (!gates.is_open("feed read")) {
                feed_shown =
                    last_said(so_far.err, "[hud] kill feed: ").starts_with(killer + " killed Bot ");
                green_after = green_head_count(so_far.err);
                const bool counted = green_after && green_before && *green_after > *green_before;
                if (!(feed_shown && counted) && std::chrono::steady_clock::now() - *killed_at < 10s)
                    return false;
                (void)shot("local_match_kill_feed");
                gates.open("feed read");
            }
            // The scoreboard comes once the firing is over: the killer's row
            // on Green, with a point a kill.
            std::int32_t kills = 0;
            for (std::size_t at = log.find(" was killed by " + killer); at != std::string::npos;
                 at = log.find(" was killed by " + killer, at + 1))
                ++kills;
            scoreboard = scoreboard_rows(so_far.err);
            scores_shown = green_row(scoreboard, killer, kills);
            if (scores_shown) shot("local_match_scoreboard");
            return scores_shown;
        },
        {{"QUARRION_STAND_IN_TARGET_PRACTICE", "1"}});
    ASSERT_FALSE(killer.empty()) << "a bot was killed by the player's shots\n"
                                 << server_log << steps_of(result.err);
    EXPECT_NE(killer.find("Bot "), 0U) << "the killer is the player, not a bot: " << killer;
    EXPECT_TRUE(feed_shown) << "the kill feed names the killer: "
                            << last_said(result.err, "[hud] kill feed: ");
    EXPECT_TRUE(green_before && green_after && *green_after > *green_before)
        << "the HUD counts the kill for Green: " << green_before.value_or(-1) << " before, "
        << green_after.value_or(-1) << " after";
    EXPECT_EQ(green_before, 0) << "Green's head count was 0 before the kill";
    EXPECT_TRUE(scores_shown) << "the scoreboard counts the kill beside " << killer
                              << "; its rows drawn last: " << scoreboard << "\n"
                              << steps_of(result.err);
    EXPECT_TRUE(hud_before && hud_before->find("[hud] kill feed: ") == std::string::npos)
        << "the feed was empty before the kill";
}

// The loading screen's password prompt as the client draws it: a wrong
// password refused with the entry `typed` in the field.
ui::DrawList password_prompt(bool refused, const std::string& typed) {
    frontend::ServerPasswordPromptModel prompt;
    prompt.open(refused);
    if (!typed.empty()) prompt.append_text(typed);
    ui::DrawList list;
    frontend::append_server_password_prompt(list, prompt, {!typed.empty(), false});
    return list;
}

// The stand-in server of the fixture bundle on its own, asking every player
// for a password, until the test ends.
class PasswordedServer {
public:
    PasswordedServer(const fs::path& program, const fs::path& folder, std::string password) {
        testing::HeldUdpPort held;
        port = held.port();
        held.release();
        const fs::path config = folder / "config.toml";
        std::ofstream(config) << "[server]\nport = " << port << "\npassword = \"" << password
                              << "\"\n[game]\nbots = 0\n";
        std::promise<bool> ready;
        std::future<bool> ready_seen = ready.get_future();
        thread = std::thread([this, program, config, ready = std::move(ready)]() mutable {
            ProcessOptions options;
            options.working_dir = program / "server";
            options.timeout = testing::window_deadline * 2;
            bool told = false;
            options.stop_when = [&](const ProcessResult& so_far) {
                log = so_far.err;
                if (!told && so_far.err.find("ready on UDP port") != std::string::npos) {
                    ready.set_value(true);
                    told = true;
                }
                return done.load();
            };
            const ProcessResult result = run_process(program / "server" / "Quarrion",
                                                     {"--config", config.string()}, options);
            log = result.err;
            if (!told) ready.set_value(false);
        });
        up = ready_seen.wait_for(testing::window_deadline) == std::future_status::ready &&
             ready_seen.get();
    }
    ~PasswordedServer() { stop(); }
    // Ends the server; its log.
    std::string stop() {
        done = true;
        if (thread.joinable()) thread.join();
        return log;
    }

    std::uint16_t port = 0;
    bool up = false;

private:
    std::atomic<bool> done{false};
    std::string log;
    std::thread thread;
};

TEST_F(MatchWalk, APasswordedServerAsksAgainAfterAWrongPasswordAndLetsTheRightOneIn) {
    const fs::path folder = temp.make_dir("passworded server");
    std::optional<ProcessResult> result;
    {
        PasswordedServer server(program, folder, "sesame");
        ASSERT_TRUE(server.up) << server.stop();
        // The launch joins the server once the main menu takes input; on the
        // loading screen the player types a wrong password, then, once the
        // refusal is drawn, the right one, and takes START into the match.
        std::string script = gates.hold("asked drawn") + "300 text nope\n500 tap 40\n" +
                             gates.hold("refusal drawn", 500) + "0 text sesame\n" +
                             gates.hold("typed drawn", 300) + "0 tap 40\n" +
                             into_the_spawn(gates, 1) + "60000 quit\n";
        const ui::DrawList asked = password_prompt(false, "");
        const ui::DrawList refused = password_prompt(true, "");
        const ui::DrawList retyped = password_prompt(true, "sesame");
        bool asked_drawn = false;
        bool refusal_drawn = false;
        bool typed_drawn = false;
        result = run_on_screens(
            script,
            [&](const ProcessResult& so_far) {
                if (so_far.err.find("[nav] game_loading") == std::string::npos) return false;
                if (!asked_drawn) {
                    const auto picture = shot("password_prompt_asked");
                    asked_drawn = picture && draws_text(*picture, asked, "SERVER_PASSWORD_PROMPT");
                    if (asked_drawn) gates.open("asked drawn");
                    return false;
                }
                if (!refusal_drawn) {
                    const auto picture = shot("password_prompt_refused");
                    refusal_drawn = picture &&
                                    draws_text(*picture, refused, "SERVER_PASSWORD_WRONG") &&
                                    draws_text(*picture, refused, "SERVER_PASSWORD_PROMPT");
                    if (refusal_drawn) gates.open("refusal drawn");
                    return false;
                }
                if (!typed_drawn) {
                    const auto picture = shot("password_prompt_typed");
                    typed_drawn = picture && draws_text(*picture, retyped, "******") &&
                                  draws_text(*picture, retyped, "SERVER_PASSWORD_WRONG");
                    if (typed_drawn) gates.open("typed drawn");
                    return false;
                }
                return so_far.err.find("[nav] game_hud\n") != std::string::npos;
            },
            {}, {"--connect", "127.0.0.1:" + std::to_string(server.port)});
        EXPECT_TRUE(asked_drawn) << "the prompt asks for the password";
        EXPECT_TRUE(refusal_drawn) << "a wrong password is refused on the screen";
        EXPECT_TRUE(typed_drawn) << "the typed password is shown masked";
        EXPECT_TRUE(in_order(result->err, {"[nav] game_loading", "[nav] game_hud\n"}))
            << "the right password lets the player in\n"
            << steps_of(result->err);
        const std::string log = server.stop();
        EXPECT_EQ(log.find("gave a wrong password"), log.rfind("gave a wrong password"))
            << "one wrong password\n"
            << log;
        EXPECT_NE(log.find("gave a wrong password"), std::string::npos) << log;
    }
}

}  // namespace
}  // namespace quarrion
