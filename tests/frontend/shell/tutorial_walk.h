#pragma once
// A newcomer's walk through the tutorial on the fixture tree, played through
// the shell's scripted window with the player's own key bindings, mouse and
// buttons: from the main menu's TUTORIAL tile, every lesson in order, to the
// main menu the finished course returns to. The frontend draws either into
// the recording device or, handed a real window, into that window, where a
// test reads each lesson's frame back.
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "frontend/hud/game_hud_assets.h"
#include "frontend/hud/game_hud_presentation.h"
#include "frontend/input/scancodes.h"
#include "frontend/shell/hud_room/hud_room.h"
#include "frontend/shell/input/input_room.h"
#include "frontend/shell/live_match/live_match_room.h"
#include "frontend/shell/menu/menu_room.h"
#include "frontend/shell/native_frontend_module.h"
#include "frontend/shell/native_frontend_module_impl.h"
#include "frontend/shell/world/world_room.h"
#include "tests/frontend/shell/frontend_driver.h"
#include "tests/frontend/shell/frontend_shell_fixture.h"
#include "tests/frontend/shell/tutorial_course.h"
#include "world/map/voxel_ray.h"
#include "world/map/vxl_map.h"
#include "world/session/tutorial_lessons.h"
#include "world/session/tutorial_world_session.h"

namespace quarrion::frontend::shell_fixture {

// A started frontend whose ticks a test drives through a scripted window.
// With `shown`, the port hands out that real window's handle and size, so
// the frontend draws into it while its events stay the test's.
struct DrivenFrontend : FrontendDriver {
    explicit DrivenFrontend(NativeFrontendConfig config,
                            const platform::WindowPort* shown = nullptr)
        : FrontendDriver(Unopened{}) {
        if (shown) {
            port.handle = shown->native_handle();
            port.drawable = shown->drawable_extent();
            port.logical = shown->logical_extent();
            config.record_only_graphics = false;
        }
        open(std::move(config));
        start();
    }

    const NativeFrontendModule::Impl& world() const { return FrontendDriver::impl(); }

    // Ticks until the loaded map waits for START, checking on every tick
    // that the shown fraction never runs ahead of the uploads. Each tick
    // lasts the wall time since the one before, as in the client's paced
    // loop: ticked flat out, a loader thread that a busy machine holds back
    // for a while would look stalled to the loading screen's stall timer.
    bool load(std::chrono::seconds limit = std::chrono::seconds(300)) {
        using Clock = std::chrono::steady_clock;
        const NativeFrontendModule::Impl& impl = world();
        const Clock::time_point deadline = Clock::now() + limit;
        Clock::time_point last = Clock::now();
        while (Clock::now() < deadline) {
            const Clock::time_point now = Clock::now();
            core::TickContext context = presenting_tick(++ticks);
            context.period = std::max<std::int64_t>(
                1, std::chrono::duration_cast<std::chrono::nanoseconds>(now - last).count());
            last = now;
            if (frontend->tick(context) != 0) return false;
            const double expected =
                static_cast<double>(impl.world_room->view().expected_chunk_count);
            if (expected > 0) {
                EXPECT_LE(
                    impl.live_room->view().match_loading.download_progress,
                    0.25 +
                        0.75 * static_cast<double>(impl.world_room->view().uploaded_chunk_count) /
                            expected +
                        1e-12);
            }
            if (impl.map && !impl.world_room->has_world_bootstrap()) return true;
            if (impl.live_room->view().match_loading.phase == MatchLoadingPhase::failed)
                return false;
        }
        return false;
    }
};

namespace course {

using settings::ControlAction;
using Stage = world::TutorialLessonStage;

// The HUD's window texts of the frame the frontend draws now, without the
// literal marker.
inline std::vector<const ui::TextDrawCommand*> hud_texts(const ui::DrawList& list) {
    std::vector<const ui::TextDrawCommand*> texts;
    for (const ui::DrawCommand& command : list.commands())
        if (const auto* text = std::get_if<ui::TextDrawCommand>(&command);
            text && text->space == ui::CoordinateSpace::Window)
            texts.push_back(text);
    return texts;
}

inline std::string shown_words(const ui::TextDrawCommand& text) {
    constexpr std::string_view literal = "LITERAL|";
    const std::string_view words = text.text;
    return std::string(words.starts_with(literal) ? words.substr(literal.size()) : words);
}

// The frontend on the fixture tree as the fixture program writes it, with
// the player's own key bindings, driven through the scripted window.
class NewcomerWalk : public DrivenFrontend {
public:
    // A frame the walk stops at: a lesson's hint in full view, or a board's
    // count-down, and where the frame must show which words in which ink.
    struct Shot {
        std::string name;  // for the picture's file
        std::string words;
        ui::DrawRect box;  // window pixels
        ui::ColorRgba8 ink;
    };
    // Called at every such frame, with the player standing where the walk
    // stopped to read it.
    using ShotTaken = std::function<void(NewcomerWalk&, const Shot&)>;

    // A world's frames are drawn only where the walk reads them: in a real
    // window each is a software-rendered frame.
    explicit NewcomerWalk(const platform::WindowPort* shown = nullptr)
        : DrivenFrontend(newcomer_program().config(), shown) {
        draws_world_frames = false;
    }

    const NativeFrontendModule::Impl& impl() const { return world(); }
    const world::TutorialWorldSession& session() const { return *world().world; }
    // The list the world's HUD draws now, in window pixels.
    ui::DrawList hud_list() const {
        return impl().build_screen_draw_list_base(FrontendScreen::GameHud, {});
    }

    bool step(int count = 1) {
        for (int i = 0; i < count; ++i)
            if (!tick(false)) return false;
        return true;
    }
    bool hold(ControlAction action, bool down) {
        return tick_with({key_event(
            down ? platform::WindowEventType::key_down : platform::WindowEventType::key_up,
            key_of(action))});
    }
    static platform::WindowEvent pointer(platform::WindowEventType type, float dx, float dy) {
        platform::WindowEvent event = event_of(type);
        event.delta_x = dx;
        event.delta_y = dy;
        event.button = platform::MouseButton::left;
        event.clicks = 1;
        return event;
    }

    // Turns the view with the mouse until it looks along these angles: each
    // move the distance left over the degrees a pixel turned so far.
    bool look_to(double yaw, double pitch) {
        const world::TutorialWorldSession& s = session();
        for (int i = 0; i < 12; ++i) {
            const double dyaw = std::remainder(yaw - s.yaw(), 360.0);
            const double dpitch = pitch - s.pitch();
            if (std::abs(dyaw) < 1e-3 && std::abs(dpitch) < 1e-3) return true;
            const double yaw_before = s.yaw(), pitch_before = s.pitch();
            const float dx = static_cast<float>(dyaw / yaw_per_pixel);
            const float dy = static_cast<float>(dpitch / pitch_per_pixel);
            if (!tick_with({pointer(platform::WindowEventType::mouse_motion, dx, dy)}))
                return false;
            const double turned = std::remainder(s.yaw() - yaw_before, 360.0);
            if (std::abs(dx) > 20.0F && std::abs(turned) > 1e-6) yaw_per_pixel = turned / dx;
            if (std::abs(dy) > 20.0F && std::abs(s.pitch() - pitch_before) > 1e-6)
                pitch_per_pixel = (s.pitch() - pitch_before) / dy;
        }
        return std::abs(std::remainder(yaw - s.yaw(), 360.0)) < 1e-2 &&
               std::abs(pitch - s.pitch()) < 1e-2;
    }
    bool look_at(world::Vec3 point) {
        const auto [yaw, pitch] = look_angles(session().player().position, point);
        return look_to(yaw, pitch);
    }

    // Lets W go and waits until the player stands still; learns from it how
    // far the player slides for the speed it had.
    bool halt() {
        const world::PlayerMovementState start = session().player();
        if (!hold(ControlAction::forward, false)) return false;
        for (int i = 0; i < 240; ++i) {
            const world::PlayerMovementState& now = session().player();
            if (std::hypot(now.velocity.x, now.velocity.y) < 0.02 && now.airborne == 0) {
                const double speed = std::hypot(start.velocity.x, start.velocity.y);
                if (speed > 0.5 && start.airborne == 0 && start.crouched == 0)
                    slide_per_speed = std::hypot(now.position.x - start.position.x,
                                                 now.position.y - start.position.y) /
                                      speed;
                return true;
            }
            if (!step()) return false;
        }
        return false;
    }

    // Walks with W held to a point on the ground, steering with the mouse
    // on the way, and stops there.
    bool walk_to(double x, double y, double within = 0.12) {
        if (!hold(ControlAction::forward, true)) return false;
        for (int i = 0; i < 3'000; ++i) {
            const world::Vec3 p = session().player().position;
            const double dx = x - p.x, dy = y - p.y;
            const world::Vec3 v = session().player().velocity;
            // What the player slides on once W is let go.
            const double coasting = std::hypot(v.x, v.y) * slide_per_speed;
            if (std::hypot(dx, dy) < std::max(within, coasting)) break;
            const double yaw = look_angles(p, {x, y, p.z}).first;
            if (std::abs(std::remainder(yaw - session().yaw(), 360.0)) > 0.2) {
                if (!look_to(yaw, 0.0)) {
                    ADD_FAILURE() << "the mouse does not turn the view to " << yaw;
                    return false;
                }
            } else if (!step()) {
                return false;
            }
        }
        if (!halt()) {
            ADD_FAILURE() << "the player does not come to a stop";
            return false;
        }
        const world::Vec3 p = session().player().position;
        if (std::hypot(x - p.x, y - p.y) < 0.35) return true;
        ADD_FAILURE() << "the player stopped at " << p.x << ',' << p.y << ',' << p.z;
        return false;
    }

    // Shoots the boards down with the pistol until this many are down: aims
    // with the mouse at a red cell in reach and fires with the left button;
    // every such shot brings its board down.
    bool shoot_down_targets(std::uint32_t until = 5) {
        const world::TutorialWorldSession& s = session();
        for (int shot = 0; shot < 30 && s.targets_destroyed() < until; ++shot) {
            const std::optional<world::Vec3> aim = reachable_red_cell(s);
            if (!aim) {
                ADD_FAILURE() << "no board in sight from " << s.player().position.x << ','
                              << s.player().position.y;
                return false;
            }
            if (!look_at(*aim)) return false;
            const std::uint32_t before = s.targets_destroyed();
            // The pistol's next shot waits for its interval and its reload.
            for (int i = 0; i < 120 && !ready_to_fire(); ++i)
                if (!step()) return false;
            if (!click_button()) return false;
            for (int i = 0; i < 10 && s.targets_destroyed() == before; ++i)
                if (!step()) return false;
            EXPECT_EQ(s.targets_destroyed(), before + 1)
                << "the shot at " << aim->x << ',' << aim->y << ',' << aim->z << " missed";
        }
        return s.targets_destroyed() == until;
    }

    bool ready_to_fire() {
        const world::TutorialWorldSession& s = session();
        return s.seconds_since_primary() >= 0.45 && !s.pistol_reloading();
    }

    // Selects a tool of the tutorial's toolbar by its number key.
    bool equip_by_number(world::TutorialTool tool) {
        const std::vector<world::TutorialTool> tools = session().unlocked_tools();
        const auto at = std::find(tools.begin(), tools.end(), tool);
        if (at == tools.end()) return false;
        const auto slot = static_cast<std::uint32_t>(at - tools.begin());
        if (!press_key(scancode::digit_1 + slot)) return false;
        return step(30) && session().equipped_tool() == tool;
    }
    // The next or previous tool by the mouse wheel.
    bool wheel(float amount) {
        platform::WindowEvent event = event_of(platform::WindowEventType::mouse_wheel);
        event.delta_y = amount;
        return tick_with({event}) && step(30);
    }

    // A block on the face of `against` that looks towards `cell`, aimed at
    // the face's middle with the mouse and placed with the left button.
    bool build(std::array<std::uint32_t, 3> cell, std::array<std::uint32_t, 3> against) {
        const world::Vec3 face{(cell[0] + against[0]) * 0.5 + 0.5,
                               (cell[1] + against[1]) * 0.5 + 0.5,
                               (cell[2] + against[2]) * 0.5 + 0.5};
        if (!look_at(face)) return false;
        const std::optional<world::VoxelRayHit> hit = aimed(4.0);
        if (!hit || hit->cell != against) {
            ADD_FAILURE() << "the aim does not reach the face for " << cell[0] << ',' << cell[1]
                          << ',' << cell[2];
            return false;
        }
        const std::uint32_t blocks = session().blocks_remaining();
        for (int i = 0; i < 60 && session().seconds_since_primary() < 0.55; ++i)
            if (!step()) return false;
        if (!click_button() || !step(2)) return false;
        if (session().map()->solid(cell[0], cell[1], cell[2]) &&
            session().blocks_remaining() == blocks - 1)
            return true;
        ADD_FAILURE() << "no block at " << cell[0] << ',' << cell[1] << ',' << cell[2] << ": "
                      << session().blocks_remaining() << " blocks left of " << blocks << ", tool "
                      << int(session().selected_tool_id().value_or(0));
        return false;
    }

    // A point on a face of the cell that the aim from where the player
    // stands reaches before anything else, within the reach.
    std::optional<world::Vec3> reachable_face_point(std::array<std::uint32_t, 3> cell,
                                                    double reach) {
        const world::VxlMap& map = *session().map();
        const world::Vec3 from = session().player().position;
        for (int axis = 0; axis < 3; ++axis)
            for (const int side : {0, 1})
                for (const auto& [u, v] :
                     {std::pair{0.5, 0.5}, {0.2, 0.5}, {0.8, 0.5}, {0.5, 0.2}, {0.5, 0.8}}) {
                    double point[3] = {0, 0, 0};
                    point[axis] = cell[axis] + (side ? 1.0 - 1e-3 : 1e-3);
                    point[(axis + 1) % 3] = cell[(axis + 1) % 3] + u;
                    point[(axis + 2) % 3] = cell[(axis + 2) % 3] + v;
                    const world::Vec3 to{point[0], point[1], point[2]};
                    const world::Vec3 d{to.x - from.x, to.y - from.y, to.z - from.z};
                    const std::optional<world::VoxelRayHit> hit =
                        world::raycast_voxels(map, from, d, reach);
                    if (hit && hit->cell == cell) return to;
                }
        return std::nullopt;
    }

    // Digs a cell out with the spade: aimed with the mouse at a face the
    // spade reaches, one swing at a time until it is gone.
    bool dig(std::array<std::uint32_t, 3> cell) {
        const std::optional<world::Vec3> aim = reachable_face_point(cell, 3.9);
        if (!aim) {
            ADD_FAILURE() << "the spade does not reach " << cell[0] << ',' << cell[1] << ','
                          << cell[2];
            return false;
        }
        if (!look_at(*aim)) return false;
        for (int swing = 0; swing < 6 && session().map()->solid(cell[0], cell[1], cell[2]);
             ++swing) {
            const std::optional<world::VoxelRayHit> hit = aimed(4.0);
            if (!hit || hit->cell != cell) {
                ADD_FAILURE() << "the aim left " << cell[0] << ',' << cell[1] << ',' << cell[2];
                return false;
            }
            for (int i = 0; i < 90 && session().seconds_since_primary() < 0.85; ++i)
                if (!step()) return false;
            if (!click_button() || !step(2)) return false;
        }
        return !session().map()->solid(cell[0], cell[1], cell[2]);
    }

    std::optional<world::VoxelRayHit> aimed(double reach) {
        const world::TutorialWorldSession& s = session();
        return world::raycast_voxels(*s.map(), s.player().position, s.player().orientation, reach);
    }

    // Waits for the lesson's hint to be in full view, checks that the HUD
    // draws its lines as words, and hands the frame to the test.
    void read_lesson(Stage stage) {
        const NativeFrontendModule::Impl& i = impl();
        for (int t = 0; t < 240 && !(i.hud_room->view().help_reveal >= 100.0 &&
                                     i.hud_room->view().help_delay <= 0.0);
             ++t)
            ASSERT_TRUE(step());
        ASSERT_EQ(session().lessons().stage(), stage);
        ASSERT_GE(i.hud_room->view().help_reveal, 100.0) << "the hint slid in";
        const std::span<const std::string_view> keys = world::TutorialLessons::message_keys(stage);
        ASSERT_EQ(i.hud_room->view().help_lines.size(), keys.size());
        std::string shown;
        const ui::DrawList list = hud_list();
        for (const ui::TextDrawCommand* text : hud_texts(list))
            shown += shown_words(*text) + ' ';
        for (std::size_t k = 0; k < keys.size(); ++k) {
            const std::string& line = i.hud_room->view().help_lines[k];
            EXPECT_EQ(line.find(keys[k]), std::string::npos) << "a key, not words: " << line;
            EXPECT_EQ(line.find('{'), std::string::npos) << line;
            EXPECT_NE(line.find(' '), std::string::npos) << line;
            // Every word of the line is drawn, wrapped or not.
            std::size_t at = 0;
            while (at < line.size()) {
                const std::size_t space = std::min(line.find(' ', at), line.size());
                const std::string word = line.substr(at, space - at);
                EXPECT_NE(shown.find(word), std::string::npos) << word << " of " << line;
                at = space + 1;
            }
        }
        EXPECT_NE(shown.find(i.hud_room->view().help_close_hint), std::string::npos)
            << "the close hint";
        // The hint's rows, at a size that reads.
        const std::vector<const ui::TextDrawCommand*> rows = help_rows(list);
        ASSERT_GE(rows.size(), keys.size() + 1);
        for (const ui::TextDrawCommand* row : rows)
            EXPECT_GE(row->size, min_help_text_size) << shown_words(*row);
        if (shot_taken)
            shot_taken(*this, {std::string(stage_name(stage)), shown_words(*rows.front()),
                               rows.front()->rect, rows.front()->color});
    }

    // The help panel's texts, rows and close hint, in its ink.
    static std::vector<const ui::TextDrawCommand*> help_rows(const ui::DrawList& list) {
        std::vector<const ui::TextDrawCommand*> rows;
        for (const ui::TextDrawCommand* text : hud_texts(list))
            if (text->color == ui::ColorRgba8{244, 236, 187, 255}) rows.push_back(text);
        return rows;
    }

    static std::string_view stage_name(Stage stage) {
        constexpr std::string_view names[] = {"intro",    "basic_controls", "jump",    "crouch",
                                              "shooting", "climb",          "complete"};
        const auto index = static_cast<std::size_t>(stage);
        return index < std::size(names) ? names[index] : "other";
    }

    // The count-down of the boards left, drawn clear of the lesson's hint.
    void read_count_down(std::uint32_t left) {
        const std::string words = "Target destroyed. " + std::to_string(left) + " left.";
        const ui::DrawList list = hud_list();
        const ui::SpriteDrawCommand* frame = nullptr;
        const ui::SpriteDrawCommand* backdrop = nullptr;
        for (const ui::DrawCommand& command : list.commands())
            if (const auto* sprite = std::get_if<ui::SpriteDrawCommand>(&command)) {
                if (sprite->asset == game_hud_assets::big_text_frame) frame = sprite;
                if (sprite->asset == game_hud_assets::white_pixel &&
                    sprite->opacity_permille == 588)
                    backdrop = sprite;
            }
        ASSERT_TRUE(drawn_hud_text(words)) << words;
        ASSERT_TRUE(frame) << "the message's frame";
        ASSERT_TRUE(backdrop) << "the hint's panel";
        EXPECT_GE(frame->rect.y, backdrop->rect.y + backdrop->rect.height)
            << "the message starts below the hint";
        if (shot_taken)
            shot_taken(*this,
                       {"target_destroyed", words, frame->rect, ui::ColorRgba8{231, 74, 25, 255}});
    }

    // The window text whose words are these, as drawn now.
    std::optional<ui::TextDrawCommand> drawn_hud_text(std::string_view words) {
        const ui::DrawList list = hud_list();
        for (const ui::TextDrawCommand* text : hud_texts(list))
            if (shown_words(*text) == words) return *text;
        return std::nullopt;
    }

    ShotTaken shot_taken;
    double yaw_per_pixel = 0.1;
    double pitch_per_pixel = 0.1;
    double slide_per_speed = 0.0;
};

// The whole course as a newcomer plays it, from the main menu of the
// fixture tree to the main menu the finished course returns to; the test's
// hook sees every lesson once, its hint in full view.
inline void play_the_course(NewcomerWalk& run) {
    using platform::WindowEventType;
    const NativeFrontendModule::Impl& impl = run.impl();
    ASSERT_TRUE(settle_screens(impl, run.ticker())) << impl.last_error;
    ASSERT_EQ(impl.navigation.active(), FrontendScreen::MainMenu);

    // TUTORIAL shows the loading screen, not the main menu.
    const std::optional<std::size_t> tile =
        impl.menu_room->view().main_menu.index_of(MainMenuAction::tutorial);
    ASSERT_TRUE(tile);
    ASSERT_TRUE(run.click_subpixels(impl.menu_room->view().main_menu.controls()[*tile].bounds));
    ASSERT_EQ(impl.navigation.active(), FrontendScreen::GameLoading) << impl.status_message;
    ASSERT_TRUE(settle_screens(impl, run.ticker()));
    for (const std::string_view text : {"LOADING", "TUTORIAL_MODE_TITLE", "START"})
        EXPECT_TRUE(drawn_text(impl, text)) << text;
    EXPECT_FALSE(drawn_text(impl, "TUTORIAL")) << "no main menu tile label";

    // START enters the world once the map is in.
    ASSERT_TRUE(run.load()) << impl.status_message;
    ASSERT_TRUE(click_drawn_text(run.port, impl, run.ticker(), "START"));
    ASSERT_TRUE(impl.world) << impl.status_message;
    EXPECT_EQ(impl.navigation.active(), FrontendScreen::GameHud);
    const world::TutorialWorldSession& session = *impl.world;
    ASSERT_TRUE(run.tick_with({}));
    EXPECT_TRUE(run.port.relative) << "the mouse is captured for the world";

    // The mouse turns the view.
    const double yaw = session.yaw();
    const double pitch = session.pitch();
    ASSERT_TRUE(run.tick_with({NewcomerWalk::pointer(WindowEventType::mouse_motion, 40, 0)}));
    EXPECT_NE(session.yaw(), yaw);
    run.yaw_per_pixel = std::remainder(session.yaw() - yaw, 360.0) / 40.0;
    ASSERT_TRUE(run.tick_with({NewcomerWalk::pointer(WindowEventType::mouse_motion, 0, 40)}));
    EXPECT_NE(session.pitch(), pitch);
    run.pitch_per_pixel = (session.pitch() - pitch) / 40.0;
    ASSERT_TRUE(run.look_to(yaw, 0.0));

    // The welcome; H, as its "[H] Close" says, closes the hint, which slides
    // away while the intro runs on.
    ASSERT_NO_FATAL_FAILURE(run.read_lesson(Stage::intro));
    EXPECT_EQ(impl.hud_room->view().help_close_hint, "[H] Close");
    ASSERT_TRUE(run.press_key(run.key_of(ControlAction::tool_help)));
    EXPECT_FALSE(impl.hud_room->view().help_open);
    for (int i = 0; i < 60 && impl.hud_room->view().help_reveal > 0.0; ++i)
        ASSERT_TRUE(run.step());
    EXPECT_EQ(impl.hud_room->view().help_reveal, 0.0);
    ASSERT_EQ(session.lessons().stage(), Stage::intro);
    const ui::DrawList closed = run.hud_list();
    EXPECT_TRUE(NewcomerWalk::help_rows(closed).empty()) << "the hint is gone";
    EXPECT_FALSE(run.drawn_hud_text("[H] Close"));

    // The moving lesson follows the intro with its own hint.
    for (int i = 0; i < 240 && session.lessons().stage() == Stage::intro; ++i)
        ASSERT_TRUE(run.step());
    ASSERT_NO_FATAL_FAILURE(run.read_lesson(Stage::basic_controls));

    // W walks the course towards its targets, through the jump (over the
    // trench, at its edge) and the crouch (through the bunker's tunnel) the
    // next two lessons ask for, to the pistol's; the walker stops to read
    // each lesson as it comes.
    const world::Vec3 spawn = session.player().position;
    ASSERT_TRUE(run.hold(ControlAction::forward, true));
    ASSERT_TRUE(run.step(60));
    EXPECT_LT(session.player().position.x, spawn.x - 1.0) << "a second of W";
    EXPECT_NEAR(session.player().position.y, spawn.y, 0.5);
    NewcomerMoves moves;
    Stage read = Stage::basic_controls;
    for (int i = 0; i < 3'000 && !NewcomerMoves::done(session); ++i) {
        if (session.lessons().stage() != read && session.lessons().stage() < Stage::shooting) {
            read = session.lessons().stage();
            ASSERT_TRUE(run.halt());
            ASSERT_NO_FATAL_FAILURE(run.read_lesson(read));
            ASSERT_TRUE(run.hold(ControlAction::forward, true));
        }
        const NewcomerMoves::Keys keys = moves.next(session);
        if (keys.jump) {
            ASSERT_TRUE(run.hold(ControlAction::jump, true));
            ASSERT_TRUE(run.hold(ControlAction::jump, false));
        }
        if (keys.crouch_down) {
            ASSERT_TRUE(run.hold(ControlAction::crouch, true));
        }
        if (keys.crouch_up) {
            ASSERT_TRUE(run.hold(ControlAction::crouch, false));
        }
        ASSERT_TRUE(run.step());
    }
    ASSERT_TRUE(NewcomerMoves::done(session))
        << "stage " << static_cast<int>(session.lessons().stage()) << " at x "
        << session.player().position.x;
    EXPECT_EQ(read, Stage::crouch) << "every lesson on the way was read";
    ASSERT_TRUE(run.halt());
    ASSERT_EQ(session.selected_tool_id(), std::optional<std::uint8_t>(17));
    ASSERT_TRUE(run.look_at({53.5, 78.5, 229.5}));  // the range and its boards
    ASSERT_NO_FATAL_FAILURE(run.read_lesson(Stage::shooting));

    // Fire hits the ground ahead.
    ASSERT_TRUE(run.look_to(yaw, 30.0));
    const std::optional<world::VoxelRayHit> aimed = run.aimed(200.0);
    ASSERT_TRUE(aimed) << "the ground is in reach";
    const auto [x, y, z] = aimed->cell;
    EXPECT_FALSE(session.map()->damaged_health(x, y, z));
    ASSERT_TRUE(run.tick_with({NewcomerWalk::pointer(WindowEventType::mouse_button_down, 0, 0)}));
    ASSERT_TRUE(run.step(10));
    ASSERT_TRUE(run.tick_with({NewcomerWalk::pointer(WindowEventType::mouse_button_up, 0, 0)}));
    EXPECT_TRUE(session.map()->damaged_health(x, y, z) || !session.map()->solid(x, y, z))
        << "the aimed cell " << x << ',' << y << ',' << z << " took the shot";

    // Escape opens the pause menu, whose RESUME gives the world the mouse
    // back.
    ASSERT_TRUE(run.press_key(run.key_of(ControlAction::menu)));
    ASSERT_EQ(impl.navigation.active(), FrontendScreen::PauseMenu);
    EXPECT_FALSE(run.port.relative) << "the pointer is the menu's";
    const ui::Rect resume = PauseMenuModel::action_bounds(PauseMenuAction::resume);
    ASSERT_TRUE(
        run.click_subpixels({resume.x * 8, resume.y * 8, resume.width * 8, resume.height * 8}));
    ASSERT_TRUE(settle_screens(impl, run.ticker()));
    ASSERT_EQ(impl.navigation.active(), FrontendScreen::GameHud);
    ASSERT_TRUE(run.tick_with({}));
    EXPECT_TRUE(run.port.relative) << "the mouse is the world's again";

    // The five boards shot down by mouse aim and the fire button, each
    // counted down on the screen below the lesson's hint.
    ASSERT_TRUE(run.shoot_down_targets(1)) << session.targets_destroyed() << " boards down";
    ASSERT_TRUE(run.step());
    ASSERT_NO_FATAL_FAILURE(run.read_count_down(4));
    ASSERT_TRUE(run.shoot_down_targets()) << session.targets_destroyed() << " boards down";
    EXPECT_EQ(impl.world_room->view().destroyed_targets_shown, 5U);
    ASSERT_TRUE(run.step());
    ASSERT_EQ(session.lessons().stage(), Stage::climb);
    EXPECT_EQ(session.selected_tool_id(), std::optional<std::uint8_t>(2)) << "the spade";
    EXPECT_EQ(session.blocks_remaining(), 50U);
    ASSERT_NO_FATAL_FAILURE(run.read_lesson(Stage::climb));

    // Up the tower's ramp: round the range's end to its foot, the first
    // break bridged with two blocks against the tower's wall, the second
    // with one, the earth plug on the last stretch dug out with the spade.
    for (const auto& [wx, wy] :
         {std::pair{98.5, 76.5}, {98.5, 61.5}, {126.5, 61.5}, {126.5, 57.5}, {117.7, 57.5}}) {
        ASSERT_TRUE(run.walk_to(wx, wy)) << wx << ',' << wy;
    }
    using Cell = std::array<std::uint32_t, 3>;
    ASSERT_TRUE(run.equip_by_number(world::TutorialTool::block));
    ASSERT_TRUE(run.build(Cell{116, 57, 223}, Cell{116, 56, 223}));
    ASSERT_TRUE(run.build(Cell{115, 57, 222}, Cell{115, 56, 222}));
    for (const auto& [wx, wy] :
         {std::pair{113.5, 57.5}, {112.5, 57.5}, {112.5, 56.5}, {113.5, 55.5}, {113.5, 52.7}}) {
        ASSERT_TRUE(run.walk_to(wx, wy)) << wx << ',' << wy;
    }
    ASSERT_TRUE(run.build(Cell{113, 51, 213}, Cell{114, 51, 213}));
    ASSERT_TRUE(run.walk_to(113.5, 46.5));
    ASSERT_TRUE(run.wheel(-1.0F));  // wheel down: the next tool
    ASSERT_EQ(session.equipped_tool(), world::TutorialTool::spade);
    for (const std::uint32_t z : {204U, 205U, 206U})
        for (const std::uint32_t x : {113U, 112U})
            ASSERT_TRUE(run.dig(Cell{x, 45, z})) << x << ',' << z;
    for (const auto& [wx, wy] : {std::pair{113.5, 45.5}, {117.5, 45.5}, {117.5, 48.5}}) {
        ASSERT_TRUE(run.walk_to(wx, wy)) << wx << ',' << wy;
    }

    // On the tower's top the course is complete; ten seconds later the
    // frontend is back in the main menu without the tutorial's world.
    ASSERT_EQ(session.lessons().stage(), Stage::complete);
    EXPECT_LE(session.player().position.z, 200.0);
    EXPECT_TRUE(impl.world_room->view().tutorial_end_pending);
    ASSERT_TRUE(run.look_at({70.5, 76.5, 233.5}));  // the course below
    ASSERT_NO_FATAL_FAILURE(run.read_lesson(Stage::complete));
    // The ticks of the last lesson: those it has run, then those to the menu.
    int shown_for = static_cast<int>(std::lround(session.lessons().elapsed() * 60.0));
    for (int i = 0; i < 700 && impl.navigation.active() != FrontendScreen::MainMenu; ++i) {
        ASSERT_TRUE(run.step());
        ++shown_for;
    }
    EXPECT_NEAR(shown_for, 600, 3) << "ten seconds";
    ASSERT_EQ(impl.navigation.active(), FrontendScreen::MainMenu);
    ASSERT_TRUE(settle_screens(impl, run.ticker()));
    EXPECT_EQ(impl.navigation.active(), FrontendScreen::MainMenu);
    EXPECT_FALSE(impl.world) << "the tutorial's world is gone";
    EXPECT_FALSE(run.port.relative) << "the pointer is the menu's";
}

}  // namespace course
}  // namespace quarrion::frontend::shell_fixture
