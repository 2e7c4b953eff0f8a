// Every screen the frontend draws, at four window sizes, drawn one command at
// a time through the frontend's own text and sprite drawing on the recording
// device, with the fixture tree's fonts and the built-in English texts:
// nothing lands outside the window, and the labels the menus put on their
// buttons stay on those buttons.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <numbers>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "frontend/hud/game_hud_assets.h"
#include "frontend/match/loading_presentation.h"
#include "frontend/screens/inventory/inventory_view.h"
#include "frontend/screens/inventory/inventory_view_impl.h"
#include "frontend/screens/menus/menu_draw.h"
#include "frontend/settings/settings_presentation.h"
#include "frontend/shell/frontend_stand_ins.h"
#include "frontend/shell/identity/identity_room.h"
#include "frontend/shell/live_match/live_match_room.h"
#include "frontend/shell/menu/menu_room.h"
#include "frontend/shell/native_frontend_module.h"
#include "frontend/shell/native_frontend_module_impl.h"
#include "frontend/shell/overlays/overlays_room.h"
#include "frontend/shell/settings/settings_room.h"
#include "frontend/shell/social/social_room.h"
#include "network/protocol168/packets/runtime.h"
#include "render/gpu/device.h"
#include "render/ui_renderer_limits.h"
#include "tests/frontend/hud/hud_model_fixture.h"
#include "tests/frontend/screens/draw_list_probe.h"
#include "tests/frontend/screens/roster_fixture.h"
#include "tests/frontend/shell/frontend_driver.h"
#include "tests/frontend/shell/frontend_shell_fixture.h"
#include "tests/frontend/shell/loopback_identity.h"
#include "tests/frontend/shell/screen_walk.h"
#include "tests/frontend/shell/stored_identity.h"
#include "tests/network/protocol168/test_server.h"

namespace quarrion::frontend {
namespace {
namespace screen_layout_test {

using namespace shell_fixture;
namespace ui_limits = render::ui_renderer_limits;

constexpr ui::PixelExtent window_sizes[] = {{640, 480}, {800, 600}, {1280, 800}, {1920, 1080}};

// The sizes a player's window has most often, the design size first, and
// two wider than the canvas's shape.
constexpr ui::PixelExtent walk_sizes[] = {{800, 600},  {1024, 600}, {1024, 768},
                                          {1280, 800}, {1600, 900}, {1920, 1080}};

// Rounding of the single-precision vertices and of the renderer's pixel grid.
constexpr double tolerance = 0.5;

// A rectangle in window pixels by its edges.
struct Box {
    double left = 0.0;
    double top = 0.0;
    double right = 0.0;
    double bottom = 0.0;

    bool inside(const Box& outer, double slack = tolerance) const {
        return left >= outer.left - slack && top >= outer.top - slack &&
               right <= outer.right + slack && bottom <= outer.bottom + slack;
    }
    bool empty() const { return !(right > left) || !(bottom > top); }
};

std::ostream& operator<<(std::ostream& out, const Box& box) {
    return out << '(' << box.left << ", " << box.top << ") - (" << box.right << ", " << box.bottom
               << ')';
}

Box intersection(const Box& a, const Box& b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

std::string name_of(const ui::DrawCommand& command) {
    if (const auto* sprite = std::get_if<ui::SpriteDrawCommand>(&command)) return sprite->asset;
    if (const auto* text = std::get_if<ui::TextDrawCommand>(&command)) return text->text;
    return "name plate";
}

// A started frontend past its boot over the shared fixture tree, with its own
// settings file and the saved map projects beside it. As the walk's visitor
// it builds each screen at the window's size and hands it to the check.
class LayoutRun final : public screen_walk::Visitor,
                        private OwnProgramFolder,
                        public FrontendDriver {
public:
    // With an address the frontend joins that server from its command line
    // and the run waits only for the boot; with a text, its settings file
    // holds it at start. With `identity`, the player signs in there (see
    // sign_in_as), starting as the guest its state file holds.
    explicit LayoutRun(std::string connect_address = {}, std::string settings_text = {},
                       const LoopbackIdentity* identity = nullptr)
        : FrontendDriver(Unopened{}), identity(identity) {
        NativeFrontendConfig config = fixture_program().config();
        config.settings_file = folder / "settings.toml";
        if (!settings_text.empty()) folder.write("settings.toml", settings_text);
        if (identity) {
            store_offline_guest(identity->state_path());
            auto stand_ins = std::make_shared<FrontendStandIns>();
            stand_ins->identity_service = identity->service();
            config.stand_ins = std::move(stand_ins);
        }
        screen_walk::refuse_leaderboards(config);
        screen_walk::answer_server_lists(config);
        if (!connect_address.empty()) config.connect_address = connect_address;
        std::filesystem::copy(fixture_program().dir / "hosted_ugc", folder / "hosted_ugc",
                              std::filesystem::copy_options::recursive);
        open(std::move(config));
        start();
        const bool joining = !connect_address.empty();
        for (std::uint64_t frame = 1;
             (impl().boot_preload_active ||
              (!joining && impl().navigation.active() != FrontendScreen::MainMenu)) &&
             frame < 4000;
             ++frame)
            EXPECT_TRUE(tick()) << frontend->last_error();
        EXPECT_FALSE(impl().boot_preload_active);
    }

    void screen(FrontendScreen which) override {
        screen_walk::show_on_main_menu(impl(), which);
        walked = layout_screen_name(which);
        if (check) check(impl().build_screen_draw_list(which, extent()));
    }
    void list(const ui::DrawList& list) override {
        walked = "loading";
        if (check) check(list);
    }
    ui::PixelExtent extent() override { return impl().frame_extent; }

    std::function<void(const ui::DrawList&)> check;
    std::optional<Box> unclipped;  // the last drawn box before its scissors
    // A piece of the last drawn box one texel to a pixel (whole pixels wide
    // and tall) whose corner lies between pixels.
    std::optional<Box> off_grid;
    std::vector<Box> pieces;  // the last drawn box's sprites, one a line of wrapped text
    std::string walked;       // the screen being checked
    NativeFrontendModule::Impl& impl() { return shell(); }

    // The window takes the size and the renderer follows it in one frame.
    void resize(ui::PixelExtent extent) {
        port.drawable = {static_cast<std::uint32_t>(extent.width),
                         static_cast<std::uint32_t>(extent.height)};
        impl().tick_record = {++ticks, false, {}, 16'666'667};
        EXPECT_TRUE(impl().render_frame()) << impl().last_error;
        ASSERT_EQ(impl().frame_extent, extent);
    }

    ui::CanvasViewport viewport() { return *impl().canvas.viewport(extent()); }

    Box window() {
        const ui::PixelExtent e = extent();
        return {0.0, 0.0, static_cast<double>(e.width), static_cast<double>(e.height)};
    }

    // A rectangle of a coordinate space in window pixels.
    Box to_window(const ui::DrawRect& rect, ui::CoordinateSpace space) {
        if (space == ui::CoordinateSpace::Window)
            return {rect.x, rect.y, rect.x + rect.width, rect.y + rect.height};
        const ui::CanvasViewport v = viewport();
        return {v.x + rect.x * v.scale, v.y + rect.y * v.scale,
                v.x + (rect.x + rect.width) * v.scale, v.y + (rect.y + rect.height) * v.scale};
    }

    // Where a sprite's pixels may land: its rectangle turned about its
    // centre, within its clip.
    Box sprite_box(const ui::SpriteDrawCommand& sprite) {
        const Box plain = to_window(sprite.rect, sprite.space);
        const double radians = sprite.rotation_degrees * std::numbers::pi / 180.0;
        const double c = std::abs(std::cos(radians)), s = std::abs(std::sin(radians));
        const double half_w = (plain.right - plain.left) / 2.0;
        const double half_h = (plain.bottom - plain.top) / 2.0;
        const double cx = plain.left + half_w, cy = plain.top + half_h;
        const double w = half_w * c + half_h * s, h = half_w * s + half_h * c;
        const Box turned{cx - w, cy - h, cx + w, cy + h};
        return sprite.clip ? intersection(turned, to_window(*sprite.clip, sprite.space)) : turned;
    }

    // The pixels one text command or name plate covers, drawn alone in a
    // frame of its own: the union of its sprites in window pixels, cut by
    // their scissors. Empty when it draws nothing.
    std::optional<Box> drawn_box(const ui::DrawCommand& command) {
        NativeFrontendModule::Impl& i = impl();
        // Each command is a frame of its own, so none of them trims the cache.
        if (i.text.text_texture_count() > 256) i.text.release_text_textures();
        if (!i.prepare_command(command)) {
            ADD_FAILURE() << "prepare " << name_of(command) << ": " << i.last_error;
            return std::nullopt;
        }
        EXPECT_TRUE(i.ui_renderer.begin_frame()) << i.ui_renderer.last_error();
        const bool drawn = i.draw_command(command);
        EXPECT_TRUE(i.ui_renderer.end_frame()) << i.ui_renderer.last_error();
        if (!drawn) {
            ADD_FAILURE() << "draw " << name_of(command) << ": " << i.last_error;
            return std::nullopt;
        }
        const gpu::Frame& frame = *i.ui_renderer.device()->last_recorded_frame();
        const ui::CanvasViewport v = viewport();
        std::optional<Box> box;
        unclipped.reset();
        off_grid.reset();
        pieces.clear();
        for (const gpu::DrawRecord& draw : frame.draws) {
            const bool canvas = draw.view == ui_limits::classic_view;
            if (!canvas && draw.view != ui_limits::window_layer_view &&
                draw.view != ui_limits::window_overlay_view)
                continue;
            const auto bytes = frame.vertex_bytes(draw);
            std::vector<render::UiVertex> vertices(bytes.size() / sizeof(render::UiVertex));
            std::memcpy(vertices.data(), bytes.data(), vertices.size() * sizeof(render::UiVertex));
            if (vertices.empty()) continue;
            Box piece{1e300, 1e300, -1e300, -1e300};
            for (const render::UiVertex& vertex : vertices) {
                const double x = canvas ? v.x + vertex.x * v.scale : vertex.x;
                const double y = canvas ? v.y + vertex.y * v.scale : vertex.y;
                piece = {std::min(piece.left, x), std::min(piece.top, y), std::max(piece.right, x),
                         std::max(piece.bottom, y)};
            }
            const auto whole = [](double value) {
                return std::abs(value - std::round(value)) < 1e-3;
            };
            if (whole(piece.right - piece.left) && whole(piece.bottom - piece.top) &&
                !(whole(piece.left) && whole(piece.top)))
                off_grid = piece;
            unclipped = unclipped ? Box{std::min(unclipped->left, piece.left),
                                        std::min(unclipped->top, piece.top),
                                        std::max(unclipped->right, piece.right),
                                        std::max(unclipped->bottom, piece.bottom)}
                                  : piece;
            if (draw.has_scissor)
                piece = intersection(
                    piece,
                    {static_cast<double>(draw.scissor.x), static_cast<double>(draw.scissor.y),
                     static_cast<double>(draw.scissor.x + draw.scissor.width),
                     static_cast<double>(draw.scissor.y + draw.scissor.height)});
            if (piece.empty()) continue;
            pieces.push_back(piece);
            box = box ? Box{std::min(box->left, piece.left), std::min(box->top, piece.top),
                            std::max(box->right, piece.right), std::max(box->bottom, piece.bottom)}
                      : piece;
        }
        return box;
    }

    // The drawn box of the first text command with the key.
    std::optional<Box> text_box(const ui::DrawList& list, std::string_view key) {
        for (const ui::DrawCommand& command : list.commands())
            if (const auto* text = std::get_if<ui::TextDrawCommand>(&command))
                if (text->text == key) return drawn_box(command);
        ADD_FAILURE() << "no text " << key;
        return std::nullopt;
    }

    // Every command of the list lies within the window. A window-space
    // sprite that covers the whole window is a background cropped on
    // purpose; commands placed by the world anchor track are the world's.
    void expect_inside_window(const ui::DrawList& list, std::string_view screen) {
        const Box window_box = window();
        EXPECT_FALSE(list.empty()) << screen << " draws nothing";
        for (const ui::DrawCommand& command : list.commands()) {
            std::optional<Box> box;
            if (const auto* sprite = std::get_if<ui::SpriteDrawCommand>(&command)) {
                if (sprite->world_anchor != 0) continue;
                box = sprite_box(*sprite);
                if (sprite->space == ui::CoordinateSpace::Window && window_box.inside(*box))
                    continue;
            } else if (const auto* text = std::get_if<ui::TextDrawCommand>(&command)) {
                if (text->world_anchor != 0) continue;
                box = drawn_box(command);
            } else {
                box = drawn_box(command);
            }
            if (!box || box->empty()) continue;
            EXPECT_TRUE(box->inside(window_box))
                << screen << " at " << window_box.right << " x " << window_box.bottom << ": "
                << name_of(command) << " covers " << *box;
        }
    }

    // The screen on top of the main menu, as a player reaches it.
    ui::DrawList built(FrontendScreen which) {
        NativeFrontendModule::Impl& i = impl();
        i.navigation.reset(FrontendScreen::MainMenu, NavigationDirection::Back);
        if (which != FrontendScreen::MainMenu) {
            EXPECT_TRUE(i.navigation.push_instant(which));
        }
        return i.build_screen_draw_list(which, extent());
    }

    ui::DrawList settings(SettingsMenuContext context, settings::SettingsTab tab) {
        screen_walk::open_settings(impl(), context, tab);
        return impl().build_screen_draw_list(FrontendScreen::Settings, extent());
    }

    // The player signed in as an account named `name`: from the main menu's
    // LOG OUT to the sign-in form, where the identity service answers with
    // that account. Nothing to do when the player has that name already.
    ::testing::AssertionResult sign_in_as(const std::string& name) {
        if (impl().config.player_name == name) return ::testing::AssertionSuccess();
        if (!identity) return ::testing::AssertionFailure() << "no identity service to sign in at";
        nlohmann::json account = LoopbackIdentity::session(name, 4021);
        account["authenticated"] = true;
        identity->server.set_routes({{"/api/auth/login", LoopbackIdentity::route(account)},
                                     {"/api/auth/me", LoopbackIdentity::route(account)}});
        screen_walk::show_on_main_menu(impl(), FrontendScreen::MainMenu);
        if (!click_main_menu(MainMenuAction::logout) || !tick_until([this] {
                return impl().navigation.active() == FrontendScreen::Identity &&
                       !impl().identity_room->view().menu.busy();
            }))
            return ::testing::AssertionFailure() << "LOG OUT did not lead to the sign-in form";
        // The form keeps the name of the last player who signed in here: the
        // password is all there is to type.
        const bool remembered = impl().identity_room->view().menu.username() == "walker";
        const bool signed_in =
            remembered ? click_text("Password") && type_text("secret") && click_text("SIGN IN") &&
                             tick_until([this] { return identity_ready(impl()); }) && settle()
                       : sign_in("walker", "secret");
        if (!signed_in)
            return ::testing::AssertionFailure()
                   << "the sign-in as " << name << " did not end on the main menu: "
                   << impl().identity_room->view().menu.status() << " "
                   << impl().identity_room->view().menu.error();
        if (impl().config.player_name != name)
            return ::testing::AssertionFailure() << "signed in as " << impl().config.player_name;
        return ::testing::AssertionSuccess();
    }

    const LoopbackIdentity* identity;
};

// The identity service the shared run's player signs in at.
const LoopbackIdentity& walk_identity() {
    static const LoopbackIdentity identity;
    return identity;
}

LayoutRun& shared_run() {
    static LayoutRun run({}, {}, &walk_identity());
    return run;
}

MatchLoadingSnapshot joined_match(std::uint8_t tab) {
    MatchLoadingModel model;
    model.begin("Atlantis", "ctf", false, "");
    model.initial_info("Atlantis", "ctf", false, "", false, false);
    MatchLoadingSnapshot snapshot = model.snapshot();
    snapshot.selected_tab = tab;
    snapshot.progress = 0.5;
    snapshot.status = "LOADING_MAP";
    return snapshot;
}

TEST(ScreenLayout, EveryScreenStaysInsideTheWindowAtEverySize) {
    LayoutRun& run = shared_run();
    NativeFrontendModule::Impl& impl = run.impl();
    screen_walk::prepare_match_menus(impl);
    const auto translate = [&impl](std::string_view key) { return impl.localized_text(key); };
    for (const ui::PixelExtent size : window_sizes) {
        run.resize(size);
        if (HasFatalFailure()) return;
        run.expect_inside_window(run.built(FrontendScreen::MainMenu), "main menu");
        run.expect_inside_window(run.built(FrontendScreen::Identity), "sign-in");
        for (const SettingsMenuContext context :
             {SettingsMenuContext::main_menu, SettingsMenuContext::pause_menu})
            for (const settings::SettingsTab tab :
                 {settings::SettingsTab::main, settings::SettingsTab::graphics,
                  settings::SettingsTab::controls})
                run.expect_inside_window(run.settings(context, tab), "settings");
        run.expect_inside_window(run.built(FrontendScreen::ResolutionConfirmation),
                                 "resolution confirmation");
        // The join's class cards; those opened from the world are walked in
        // the live match.
        impl.overlays_room->begin_joining_selection();
        run.expect_inside_window(run.built(FrontendScreen::ClassSelection), "class selection");
        run.expect_inside_window(run.built(FrontendScreen::ChangeTeam), "change team");
        run.expect_inside_window(run.built(FrontendScreen::GameHud), "HUD");
        const LoadingPresentationContext loading{size, 1000, false, translate};
        run.expect_inside_window(build_boot_loading_screen({36, 0.5, 2}, loading), "boot loading");
        for (std::uint8_t tab = 0; tab < 3; ++tab)
            run.expect_inside_window(build_match_loading_screen(joined_match(tab), loading),
                                     "match loading");
    }
}

// The commands drawn over a rectangle of the canvas, in drawing order.
std::vector<std::string> sprites_over(const ui::DrawList& list, const ui::DrawRect& rect) {
    std::vector<std::string> names;
    for (const ui::DrawCommand& command : list.commands())
        if (const auto* sprite = std::get_if<ui::SpriteDrawCommand>(&command))
            if (sprite->space == ui::CoordinateSpace::Canvas && sprite->rect == rect)
                names.push_back(sprite->asset);
    return names;
}

double centre_y(const Box& box) {
    return (box.top + box.bottom) / 2.0;
}

TEST(ScreenLayout, MainMenuLabelsStayOnTheirControlsAndTheLogoOnTheCanvas) {
    LayoutRun& run = shared_run();
    NativeFrontendModule::Impl& impl = run.impl();
    constexpr ui::DrawRect canvas{0, 0, 800, 600};
    for (const ui::PixelExtent size : window_sizes) {
        run.resize(size);
        if (HasFatalFailure()) return;
        // Each wide button once pressed: its label drops by two units and
        // must still sit inside.
        for (const bool pressed : {false, true}) {
            if (pressed) {
                // The left button held down on the first wide button of
                // the main menu on top, settled.
                run.built(FrontendScreen::MainMenu);
                ASSERT_TRUE(run.settle());
                const std::optional<WindowPoint> at =
                    window_centre(impl, {400.0F, 208.0F, 1.0F, 1.0F});
                ASSERT_TRUE(at);
                WindowEvent press = event_of(WindowEventType::mouse_button_down);
                press.button = platform::MouseButton::left;
                press.x = at->x;
                press.y = at->y;
                ASSERT_TRUE(run.tick_with({press}));
                const MainMenuModel& menu = impl.menu_room->view().main_menu;
                ASSERT_TRUE(menu.hovered());
                ASSERT_EQ(menu.visual_state(*menu.hovered()), WidgetVisualState::pressed);
            }
            const ui::DrawList list = run.built(FrontendScreen::MainMenu);
            for (const MainMenuControl& control : impl.menu_room->view().main_menu.controls()) {
                const ui::DrawRect r = menu_draw::canvas_rect(control.bounds);
                const Box button = run.to_window(r, ui::CoordinateSpace::Canvas);
                switch (control.style) {
                    case MainMenuControlStyle::wide: {
                        // Inside the button, clear of the outer 14 units of
                        // either end cap, and centred on its height.
                        const std::optional<Box> label = run.text_box(list, control.label);
                        ASSERT_TRUE(label);
                        const Box room = run.to_window({r.x + 14, r.y, r.width - 28, r.height},
                                                       ui::CoordinateSpace::Canvas);
                        // The fit is found at the design size and drawn at
                        // the window's: rounding may widen it by a hair.
                        EXPECT_TRUE(label->inside(room, 0.01 * (room.right - room.left)))
                            << control.label << " at " << size.width << ": " << *label
                            << " outside " << room;
                        EXPECT_NEAR(centre_y(*label), centre_y(button),
                                    0.15 * (button.bottom - button.top))
                            << control.label << " at " << size.width;
                        break;
                    }
                    case MainMenuControlStyle::nav_bar: {
                        const std::optional<Box> label = run.text_box(list, control.label);
                        ASSERT_TRUE(label);
                        EXPECT_TRUE(
                            label->inside(run.to_window(canvas, ui::CoordinateSpace::Canvas)))
                            << control.label << " at " << size.width << ": " << *label;
                        EXPECT_NEAR(centre_y(*label), centre_y(button),
                                    0.25 * (button.bottom - button.top))
                            << control.label << " at " << size.width;
                        break;
                    }
                    case MainMenuControlStyle::tile:
                        // A tile's name is its icon's picture, drawn over
                        // the whole tile on top of the tile's background.
                        EXPECT_EQ(sprites_over(list, r),
                                  (std::vector<std::string>{
                                      "png/ui/common_elements/buttons/mm_button_square_default.png",
                                      std::string(control.icon)}))
                            << control.icon;
                        break;
                }
            }
            const auto& logo = std::get<ui::SpriteDrawCommand>(list.commands().back());
            EXPECT_EQ(logo.asset, "png/ui/splash.png");
            EXPECT_TRUE(
                run.sprite_box(logo).inside(run.to_window(canvas, ui::CoordinateSpace::Canvas)));
        }
        // The pointer leaves the window: the press is forgotten, nothing fires.
        ASSERT_TRUE(run.tick_with({event_of(WindowEventType::mouse_left)}));
        ASSERT_EQ(impl.navigation.active(), FrontendScreen::MainMenu);
    }
}

// The welcome plate of a player signed in from the sign-in form, at every
// window size: the name keeps all its letters at the largest size at which
// it fits the room left beside the logo, and only a name too long even at the
// readable size is cut, at that size. In the design window a name as long as
// a Steam persona's often is shrinks, and a longer one is cut.
TEST(ScreenLayout, TheWelcomePlateShrinksANameBeforeItCutsIt) {
    LayoutRun run({}, {}, &walk_identity());
    NativeFrontendModule::Impl& impl = run.impl();
    const struct {
        std::string name;
        bool cut_in_the_design_window;
    } cases[] = {{"Stand-in Player", false}, {"Abcdefghijklmnopqrstuvwx", true}};
    for (const auto& c : cases) {
        ASSERT_TRUE(run.sign_in_as(c.name));
        for (const ui::PixelExtent size : window_sizes) {
            run.resize(size);
            if (HasFatalFailure()) return;
            SCOPED_TRACE(c.name + " at " + std::to_string(size.width) + " x " +
                         std::to_string(size.height));
            const ui::DrawList list = impl.build_screen_draw_list(FrontendScreen::MainMenu, size);
            const ui::PlayerNamePlateDrawRequest* plate = nullptr;
            for (const ui::DrawCommand& command : list.commands())
                if (const auto* p = std::get_if<ui::PlayerNamePlateDrawRequest>(&command))
                    plate = p;
            ASSERT_NE(plate, nullptr) << "the main menu welcomes the player";
            const std::optional<FittedNamePlate> fitted = impl.text.fitted_name_plate(*plate);
            ASSERT_TRUE(fitted) << impl.last_error;
            EXPECT_EQ(fitted->label, "Welcome ");
            const auto width = [&](const std::string& name, std::uint32_t pixel_size) {
                const text::TextRasterResult r = fitted->font->rasterize(
                    {fitted->label + name, text::TextCase::preserve, pixel_size, false});
                return r.raster ? r.raster->metrics.ink_width : 1e9;
            };
            EXPECT_GE(fitted->pixel_size, min_readable_text_size);
            EXPECT_LE(fitted->pixel_size, plate->text_size);
            EXPECT_LE(width(fitted->name, fitted->pixel_size), plate->max_text_width);
            const bool design = size.width == 800 && size.height == 600;
            if (fitted->name == c.name) {
                EXPECT_FALSE(design && c.cut_in_the_design_window) << "not cut";
                if (fitted->pixel_size < plate->text_size)
                    EXPECT_GT(width(c.name, fitted->pixel_size + 1), plate->max_text_width)
                        << "drawn smaller than it needs at " << fitted->pixel_size;
                if (design) EXPECT_LT(fitted->pixel_size, plate->text_size) << "shrunk";
            } else {
                EXPECT_TRUE(c.cut_in_the_design_window) << "cut short: " << fitted->name;
                EXPECT_EQ(fitted->pixel_size, min_readable_text_size) << "cut before shrunk";
                ASSERT_TRUE(fitted->name.ends_with("..."));
                EXPECT_TRUE(c.name.starts_with(fitted->name.substr(0, fitted->name.size() - 3)));
                EXPECT_GT(fitted->name.size(), 10u) << "the cut keeps what fits";
            }
        }
    }
}

TEST(ScreenLayout, SettingsButtonLabelsSitOnTheirButtons) {
    LayoutRun& run = shared_run();
    const auto expect_on = [&](const ui::DrawList& list, std::string_view key, ui::DrawRect rect) {
        const std::optional<Box> label = run.text_box(list, key);
        ASSERT_TRUE(label);
        const Box button = run.to_window(rect, ui::CoordinateSpace::Canvas);
        EXPECT_TRUE(label->inside(button))
            << key << " at " << run.extent().width << ": " << *label << " outside " << button;
        EXPECT_NEAR(centre_y(*label), centre_y(button), 0.15 * (button.bottom - button.top))
            << key << " at " << run.extent().width;
        // The whole word is drawn: a label cut to "DE..." sits on its
        // button and still cannot be read.
        for (const ui::DrawCommand& command : list.commands())
            if (const auto* text = std::get_if<ui::TextDrawCommand>(&command))
                if (text->text == key)
                    for (const text::TextRasterResult& line :
                         run.impl().text.fitted_retail_wrapped_text(*text).lines)
                        EXPECT_FALSE(line.raster && line.raster->text.ends_with("..."))
                            << key << " at " << run.extent().width << " is cut to \""
                            << line.raster->text << '"';
    };
    for (const ui::PixelExtent size : window_sizes) {
        run.resize(size);
        if (HasFatalFailure()) return;
        for (const SettingsMenuContext context :
             {SettingsMenuContext::main_menu, SettingsMenuContext::pause_menu}) {
            const ui::DrawList list = run.settings(context, settings::SettingsTab::main);
            const SettingsClassicLayout layout =
                settings_classic_layout(context == SettingsMenuContext::pause_menu);
            expect_on(list, "DEFAULTS", layout.defaults_button);
            expect_on(list, "CANCEL", layout.cancel_button);
            expect_on(list, "DONE", layout.done_button);
        }
        const ui::DrawList confirmation = run.built(FrontendScreen::ResolutionConfirmation);
        expect_on(confirmation, "KEEP_SETTING", {161, 431, 236, 61});
        expect_on(confirmation, "REVERT", {402, 431, 236, 61});
    }
}

// Outside a match the favourite row is disabled and says why in its box: the
// whole sentence, on two lines if it must, never cut short.
TEST(ScreenLayout, TheFavouriteRowsReasonIsReadWhole) {
    LayoutRun& run = shared_run();
    for (const ui::PixelExtent size : window_sizes) {
        run.resize(size);
        if (HasFatalFailure()) return;
        const ui::DrawList list =
            run.settings(SettingsMenuContext::main_menu, settings::SettingsTab::main);
        const auto& reasons = test::texts_of(list, "OPTION_ONLY_IN_PLAY");
        ASSERT_EQ(reasons.size(), 1u) << "at " << run.extent().width;
        const FittedWrappedText fitted =
            run.impl().text.fitted_retail_wrapped_text(reasons.front());
        ASSERT_FALSE(fitted.lines.empty()) << "at " << run.extent().width;
        std::string drawn;
        for (const text::TextRasterResult& line : fitted.lines) {
            ASSERT_TRUE(line.raster);
            drawn += (drawn.empty() ? "" : " ") + line.raster->text;
        }
        EXPECT_EQ(drawn, "This option is only changeable during play")
            << "at " << run.extent().width;
    }
}

// The size in canvas units a text command's glyphs are drawn at.
double drawn_text_size(FrontendText& text, const ui::TextDrawCommand& command) {
    if (command.wrap == ui::TextWrap::None) {
        const FittedText fitted = text.fitted_text(command);
        if (!fitted.raster.raster) return 0.0;
        return fitted.raster.raster->pixel_height * fitted.raster_scale * fitted.fit_scale;
    }
    const FittedWrappedText fitted = text.fitted_retail_wrapped_text(command);
    if (fitted.lines.empty() || !fitted.lines.front().raster) return 0.0;
    return fitted.lines.front().raster->pixel_height * fitted.raster_scale * fitted.fit_scale;
}

// A player without an online account opens the friends screen from the main
// menu: the line beside the back button says why it is offline, the whole
// sentence on one line at a readable size, at every window size; and the
// controls the service would serve say that an account, not a wait, lets
// them act.
TEST(ScreenLayout, TheFriendsScreenWithoutAnOnlineAccountSaysSoWhole) {
    LayoutRun run;
    NativeFrontendModule::Impl& impl = run.impl();
    ASSERT_TRUE(run.click_main_menu(MainMenuAction::friends));
    ASSERT_TRUE(
        run.tick_until([&] { return impl.navigation.active() == FrontendScreen::FriendsLobby; }));
    ASSERT_TRUE(impl.social_room->without_online_account());
    const std::string sentence = "OFFLINE: FRIENDS NEED AN ONLINE ACCOUNT";
    for (const ui::PixelExtent size : window_sizes) {
        run.resize(size);
        if (HasFatalFailure()) return;
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        const ui::DrawList list = impl.build_screen_draw_list(FrontendScreen::FriendsLobby, size);
        const ui::TextDrawCommand* line = nullptr;
        for (const ui::DrawCommand& command : list.commands())
            if (const auto* text = std::get_if<ui::TextDrawCommand>(&command))
                if (impl.localized_text(text->text) == sentence) line = text;
        ASSERT_NE(line, nullptr) << "the friends screen says it is offline";
        const std::string words = drawn_words(list);
        EXPECT_NE(words.find("CREATE LOBBY, DECLINE: Sign in with an online account first."),
                  std::string::npos)
            << words;
        EXPECT_EQ(words.find("Wait until"), std::string::npos) << words;
        const FittedText fitted = impl.text.fitted_text(*line);
        ASSERT_TRUE(fitted.raster.raster);
        EXPECT_EQ(fitted.raster.raster->text, sentence) << "cut short";
        const double scale = std::min(size.width / 800.0, size.height / 600.0);
        EXPECT_GE(drawn_text_size(impl.text, *line) * run.viewport().scale,
                  std::max(10.0, 8.0 * scale) - tolerance);
    }
}

TEST(ScreenLayout, ALongStatusLineKeepsAReadableSize) {
    // A settings file asking for what this machine cannot give: the settings
    // screen's message line says both in one sentence, which on one line of
    // the status box would shrink to 6 of its 11 units and on two keeps 8.
    LayoutRun run({}, "[graphics]\nresolution = \"1024x768\"\ngraphics_api = \"direct3d12\"\n");
    NativeFrontendModule::Impl& impl = run.impl();
    const std::string error = impl.settings_room->view().load_notice;
    ASSERT_EQ(error,
              "graphics API 'direct3d12' is unavailable on this platform; using auto; saved "
              "display mode could not be applied");
    for (const ui::PixelExtent size : window_sizes) {
        run.resize(size);
        if (HasFatalFailure()) return;
        for (const SettingsMenuContext context :
             {SettingsMenuContext::main_menu, SettingsMenuContext::pause_menu}) {
            run.settings(context, settings::SettingsTab::main);
            const ui::DrawList list =
                impl.build_screen_draw_list(FrontendScreen::Settings, run.extent());
            const auto& texts = test::texts_of(list, error);
            ASSERT_EQ(texts.size(), 1u);
            EXPECT_GE(drawn_text_size(impl.text, texts[0]), 8.0) << size.width;
            const std::optional<Box> drawn = run.text_box(list, error);
            ASSERT_TRUE(drawn);
            const SettingsClassicLayout layout =
                settings_classic_layout(context == SettingsMenuContext::pause_menu);
            EXPECT_TRUE(
                drawn->inside(run.to_window(layout.message_box, ui::CoordinateSpace::Canvas)))
                << size.width << ": " << *drawn;
        }
    }
}

// One text of a screen as the player sees it.
struct DrawnText {
    std::string text;            // as drawn, after the lookup
    Box box;                     // its glyphs
    Box rect;                    // the box it was given
    std::optional<Box> control;  // the smallest plate under its box's centre
};

// The faults of one screen's texts: too small to read, out of their box or
// the window, over one another, wider than the control they sit on.
class TextChecks {
public:
    explicit TextChecks(LayoutRun& run) : run(run) {}

    void check(const ui::DrawList& list) {
        NativeFrontendModule::Impl& impl = run.impl();
        const Box window = run.window();
        const ui::CanvasViewport v = run.viewport();
        const double scale = std::min(window.right / 800.0, window.bottom / 600.0);
        // Ten pixels in any window, the smallest included, and in a larger
        // one no less than eight canvas units grown with it.
        const double smallest = std::max(10.0, 8.0 * scale) - tolerance;
        // A glyph's bearing, the bitmap's margin around the ink and the pixel
        // grid may take a text a hair past its box.
        const double slack = 3.0 * scale;
        // Ink this close to the window's edge reads as cut off.
        constexpr double edge_margin = 3.0;
        const double window_area = window.right * window.bottom;
        const Box canvas = run.to_window({0, 0, 800, 600}, ui::CoordinateSpace::Canvas);
        std::vector<Box> plates;
        // Framed panels and tabs by picture, and the plates drawn over them,
        // each with its place in the list.
        struct Frame {
            Box box;
            std::string picture;
            std::size_t order = 0;
            double border = 0.0;  // three units of its own space, in pixels
        };
        std::vector<Frame> frames;
        std::vector<std::pair<Box, std::size_t>> backings;
        std::size_t order = 0;
        std::vector<DrawnText> drawn;
        for (const ui::DrawCommand& command : list.commands()) {
            ++order;
            if (const auto* sprite = std::get_if<ui::SpriteDrawCommand>(&command)) {
                if (sprite->world_anchor != 0 || sprite->rotation_degrees != 0.0) continue;
                const Box box = run.sprite_box(*sprite);
                const double area = (box.right - box.left) * (box.bottom - box.top);
                if (box.empty()) continue;
                // The menus' panels and tabs; the HUD's slot rings overlap
                // their neighbours on purpose.
                if (sprite->asset.find("frame") != std::string::npos &&
                    sprite->space == ui::CoordinateSpace::Canvas &&
                    box.right - box.left < window.right - 2.0)
                    frames.push_back(
                        {box, sprite->asset, order,
                         3.0 * (sprite->space == ui::CoordinateSpace::Canvas ? v.scale : 1.0)});
                if (sprite->opacity_permille == 1000) backings.emplace_back(box, order);
                // A background may be cropped, and the logo's picture is clear
                // around its letters; nothing else leaves the window.
                if (!box.inside(window) && !window.inside(box) &&
                    sprite->asset != "png/ui/splash.png")
                    fault("leaves the window at " + describe(box), sprite->asset);
                if (area >= window_area / 6.0) {
                    // A dialog drawn over the page hides the texts under it.
                    std::erase_if(drawn, [&box](const DrawnText& earlier) {
                        return earlier.box.inside(box);
                    });
                    std::erase_if(frames, [&box](const Frame& earlier) {
                        return earlier.box.inside(box) && !box.inside(earlier.box);
                    });
                    continue;
                }
                // A later sprite over a text hides it. The logo's picture is
                // clear at its foot, where the menus put their first button.
                const bool logo = sprite->asset == "png/ui/splash.png";
                for (const DrawnText& earlier : logo ? std::vector<DrawnText>{} : drawn) {
                    const Box hidden = intersection(earlier.box, box);
                    if (hidden.right - hidden.left > 2.0 && hidden.bottom - hidden.top > 2.0 &&
                        sprite->opacity_permille == 1000)
                        fault("is covered by " + sprite->asset + " at " + describe(hidden),
                              earlier.text);
                }
                // The pieces of a sliced plate are one control.
                const auto piece_of = [&box](const Box& plate) {
                    return std::abs(plate.top - box.top) < 1.0 &&
                           std::abs(plate.bottom - box.bottom) < 1.0 &&
                           plate.left <= box.right + 1.0 && box.left <= plate.right + 1.0;
                };
                if (const auto it = std::find_if(plates.begin(), plates.end(), piece_of);
                    it != plates.end()) {
                    it->left = std::min(it->left, box.left);
                    it->right = std::max(it->right, box.right);
                    continue;
                }
                plates.push_back(box);
                continue;
            }
            if (const auto* plate = std::get_if<ui::PlayerNamePlateDrawRequest>(&command)) {
                if (const std::optional<Box> box = run.drawn_box(command); box && !box->empty())
                    drawn.push_back({"name plate " + plate->player_name, *box, *box, {}});
                continue;
            }
            const auto* text = std::get_if<ui::TextDrawCommand>(&command);
            if (!text || text->world_anchor != 0) continue;
            const std::string shown = impl.localized_text(text->text);
            if (shown.find_first_not_of(" \n") == std::string::npos) continue;
            const std::optional<Box> box = run.drawn_box(command);
            if (!box || box->empty()) continue;
            const double units = drawn_text_size(impl.text, *text) * text->scale;
            const double pixels =
                text->space == ui::CoordinateSpace::Canvas ? units * v.scale : units;
            if (pixels < smallest)
                fault("is " + number(pixels) + " px tall, below " + number(smallest), shown);
            // A box without width or height, or a baseline for its top, is
            // where the text starts, not room it must stay in.
            Box rect = run.to_window(text->rect, text->space);
            Box room = rect;
            if (!(room.right - room.left > 0.0)) room.left = -1e300, room.right = 1e300;
            if (!(room.bottom - room.top > 0.0) ||
                text->vertical == ui::VerticalTextAlignment::Baseline)
                room.top = -1e300, room.bottom = 1e300;
            // An outline's stroke reaches three units past the glyphs.
            const double stroke = text->outline ? 3.0 * v.scale : 0.0;
            if (!box->inside(room, slack + stroke))
                fault("leaves its box " + describe(rect) + " at " + describe(*box), shown);
            if (!box->inside(window))
                fault("leaves the window at " + describe(*box), shown);
            else if (!box->inside({window.left + edge_margin, window.top + edge_margin,
                                   window.right - edge_margin, window.bottom - edge_margin},
                                  0.0))
                fault("touches the window's edge at " + describe(*box), shown);
            // The box is the room the layout gives: one reaching past the
            // canvas (the window, for window text) promises room that is not
            // there, however short the text in it is today.
            const bool on_canvas = text->space == ui::CoordinateSpace::Canvas;
            Box bounds = on_canvas ? canvas : window;
            if (text->vertical == ui::VerticalTextAlignment::Baseline)
                bounds.top = -1e300, bounds.bottom = 1e300;
            if (!rect.empty() && !rect.inside(bounds))
                fault("has its box " + describe(rect) + " past the " +
                          (on_canvas ? "canvas " : "window ") + describe(bounds),
                      shown);
            if (run.unclipped && !run.unclipped->inside(*box))
                fault(
                    "is cut by its clip to " + describe(*box) + " from " + describe(*run.unclipped),
                    shown);
            // Between pixels the sampler shows each texel row one pixel late:
            // the text's top row of ink is lost and its bottom row doubled.
            if (run.off_grid)
                fault("lies between window pixels at " + describe(*run.off_grid), shown);
            if (text->wrap != ui::TextWrap::None) {
                check_words_kept(*text, shown);
                for (std::size_t a = 0; a < run.pieces.size(); ++a)
                    for (std::size_t b = a + 1; b < run.pieces.size(); ++b) {
                        const Box both = intersection(run.pieces[a], run.pieces[b]);
                        if (both.right - both.left > 1.0 && both.bottom - both.top > 1.0)
                            fault("has its lines over one another at " + describe(both), shown);
                    }
            }
            const double cx = (rect.left + rect.right) / 2.0, cy = (rect.top + rect.bottom) / 2.0;
            std::optional<Box> control;
            for (const Box& plate : plates)
                if (cx > plate.left && cx < plate.right && cy > plate.top && cy < plate.bottom &&
                    (!control ||
                     (plate.right - plate.left) * (plate.bottom - plate.top) <
                         (control->right - control->left) * (control->bottom - control->top)))
                    control = plate;
            // A text on a frame keeps clear of its border, and one beside it
            // off its edge, unless a plate drawn over the frame carries it.
            for (const auto& [frame, picture, drawn_at, border] : frames) {
                const Box both = intersection(*box, frame);
                if (!(both.right - both.left > 2.0 && both.bottom - both.top > 2.0) ||
                    frame.inside(*box))
                    continue;
                // The pieces of a sliced plate cover it together.
                std::optional<Box> carrier;
                for (const auto& [plate, plate_at] : backings) {
                    const Box under = intersection(*box, plate);
                    if (plate_at <= drawn_at || under.empty()) continue;
                    carrier = carrier ? Box{std::min(carrier->left, plate.left),
                                            std::min(carrier->top, plate.top),
                                            std::max(carrier->right, plate.right),
                                            std::max(carrier->bottom, plate.bottom)}
                                      : plate;
                }
                if (carrier && box->inside(*carrier, slack)) continue;
                if (!box->inside(frame, 0.0))
                    fault("runs over the edge of " + picture + " " + describe(frame) + " at " +
                              describe(*box),
                          shown);
                else if (!box->inside({frame.left + border, frame.top + border,
                                       frame.right - border, frame.bottom - border},
                                      0.0))
                    fault("touches the border of " + picture + " " + describe(frame) + " at " +
                              describe(*box),
                          shown);
            }
            if (control &&
                (box->left < control->left - slack || box->right > control->right + slack))
                fault("is wider than its control " + describe(*control) + " at " + describe(*box),
                      shown);
            drawn.push_back({shown, *box, rect, control});
        }
        for (std::size_t a = 0; a < drawn.size(); ++a)
            for (std::size_t b = a + 1; b < drawn.size(); ++b) {
                // A text drawn again over itself is its outline or shadow.
                if (drawn[a].text == drawn[b].text) continue;
                const Box both = intersection(drawn[a].box, drawn[b].box);
                if (both.right - both.left > 1.0 && both.bottom - both.top > 1.0)
                    fault("overlaps \"" + drawn[b].text + "\" at " + describe(both), drawn[a].text);
            }
    }

    // Each fault once, with the first place it was seen.
    std::string report() const {
        std::string all;
        for (const std::string& line : lines)
            all += "\n  " + line;
        return all;
    }
    std::size_t count() const { return lines.size(); }

private:
    // The words of a text, lower-cased, split at blanks.
    static std::vector<std::string> words_of(std::string_view text) {
        std::vector<std::string> words;
        std::string word;
        for (const char c : std::string(text) + " ") {
            if (c == ' ' || c == '\n') {
                if (!word.empty()) words.push_back(std::move(word));
                word.clear();
            } else {
                word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            }
        }
        return words;
    }
    // The lines a wrapped text breaks into hold its words in order, none run
    // into the next; the last may be cut short and end with an ellipsis.
    void check_words_kept(const ui::TextDrawCommand& command, const std::string& shown) {
        const FittedWrappedText fitted = run.impl().text.fitted_retail_wrapped_text(command);
        std::string joined;
        for (const text::TextRasterResult& line : fitted.lines)
            if (line.raster) joined += line.raster->text + " ";
        const std::vector<std::string> given = words_of(shown);
        const std::vector<std::string> drawn = words_of(joined);
        for (std::size_t i = 0; i < drawn.size(); ++i) {
            const std::string& word = drawn[i];
            const bool cut = i + 1 == drawn.size() && word.ends_with("...");
            const std::string start = cut ? word.substr(0, word.size() - 3) : word;
            if (i >= given.size() || (cut ? !given[i].starts_with(start) : given[i] != word)) {
                fault("is drawn in lines \"" + joined + "\" that change its words", shown);
                return;
            }
        }
    }
    static std::string number(double value) {
        std::ostringstream out;
        out.precision(3);
        out << value;
        return out.str();
    }
    static std::string describe(const Box& box) {
        std::ostringstream out;
        out << box;
        return out.str();
    }
    void fault(const std::string& what, const std::string& text) {
        const std::string key = run.walked + "|" + text + "|" + what.substr(0, what.find(' ', 3));
        if (!seen.insert(key).second) return;
        const ui::PixelExtent e = run.extent();
        lines.push_back(run.walked + " at " + std::to_string(e.width) + " x " +
                        std::to_string(e.height) + ": \"" + text + "\" " + what);
    }

    LayoutRun& run;
    std::set<std::string> seen;
    std::vector<std::string> lines;
};

TEST(ScreenLayout, EveryTextOfEveryScreenIsReadableInItsBoxAndClearOfTheOthers) {
    LayoutRun& run = shared_run();
    TextChecks checks(run);
    run.check = [&checks](const ui::DrawList& list) { checks.check(list); };
    // Each walk's player signed in under the walk's name, at every size.
    for (const screen_walk::WalkTexts& texts :
         {screen_walk::WalkTexts{}, screen_walk::long_texts()}) {
        ASSERT_TRUE(run.sign_in_as(texts.player_name));
        for (const ui::PixelExtent size : walk_sizes) {
            run.resize(size);
            if (HasFatalFailure()) break;
            screen_walk::walk_every_screen(run.impl(), run, texts);
        }
    }
    run.check = nullptr;
    EXPECT_EQ(checks.count(), 0u) << checks.report();
}

// Every text node a document shows, each line as far as the boxes that clip
// it (a scrolled list's) leave it to be seen, in the document's pixels.
struct DocumentText {
    const ui::Element* node = nullptr;
    std::vector<std::pair<std::string, Box>> lines;
};
void document_texts(const ui::Element& node, std::vector<DocumentText>& out) {
    if (!node.displayed()) return;
    if (node.is_text() && node.text.find_first_not_of(" \n\t") != std::string::npos) {
        DocumentText text{&node, {}};
        for (const ui::TextRun& run : node.runs) {
            Box seen{run.x, run.y, run.x + run.width, run.y + run.height};
            for (const ui::Element* up = node.parent; up != nullptr; up = up->parent)
                if (up->style.layout.overflow != ui::Overflow::visible) {
                    const ui::BoxRect& clip = up->box.padding;
                    seen = intersection(
                        seen, {clip.x, clip.y, clip.x + clip.width, clip.y + clip.height});
                }
            if (!seen.empty()) text.lines.emplace_back(run.text, seen);
        }
        if (!text.lines.empty()) out.push_back(std::move(text));
    }
    for (const auto& child : node.children)
        document_texts(*child, out);
}

// The inventory's document screen, each of its pages at every size: its
// texts are drawn as large as every other screen's, inside the window and
// clear of one another.
TEST(ScreenLayout, TheInventoryDocumentsTextIsReadableAtEverySize) {
    LayoutRun& run = shared_run();
    NativeFrontendModule::Impl& impl = run.impl();
    screen_walk::show_on_main_menu(impl, FrontendScreen::PlayerProfile);
    impl.scores_room->select_profile_tab(PlayerProfileTab::inventory);
    for (const ui::PixelExtent size : walk_sizes) {
        run.resize(size);
        if (HasFatalFailure()) break;
        ASSERT_TRUE(impl.inventory_room->markup_inventory_active())
            << impl.inventory_room->view().menu.error;
        InventoryView& view = *impl.inventory_room->view().document;
        const ui::CanvasViewport v = run.viewport();
        const double smallest =
            std::max(10.0, 8.0 * std::min(size.width / 800.0, size.height / 600.0)) - tolerance;
        for (const std::string_view section : {"section0", "section1", "section2", "section3"}) {
            SCOPED_TRACE(std::string(section) + " at " + std::to_string(size.width) + " x " +
                         std::to_string(size.height));
            // The player's click on the page's tab, in design units.
            const ui::Element* tab = view.state().document->get_element_by_id(section);
            ASSERT_NE(tab, nullptr);
            const ui::BoxRect& box = tab->box.border;
            view.pointer_move({static_cast<int>((box.x + box.width / 2) / v.scale),
                               static_cast<int>((box.y + box.height / 2) / v.scale)});
            view.pointer_button(true);
            view.pointer_button(false);
            run.resize(size);
            run.resize(size);
            std::vector<DocumentText> texts;
            document_texts(*view.state().document, texts);
            ASSERT_FALSE(texts.empty());
            for (const DocumentText& text : texts) {
                const double px = text.node->parent->style.layout.font_size;
                EXPECT_GE(px, smallest)
                    << '"' << text.node->text << "\" is drawn at " << px << " px";
                for (const auto& [line, box] : text.lines) {
                    const Box drawn{v.x + box.left, v.y + box.top, v.x + box.right,
                                    v.y + box.bottom};
                    EXPECT_TRUE(drawn.inside(run.window()))
                        << '"' << line << "\" leaves the window at " << drawn;
                }
            }
            for (std::size_t a = 0; a < texts.size(); ++a)
                for (std::size_t b = a + 1; b < texts.size(); ++b)
                    for (const auto& [one, first] : texts[a].lines)
                        for (const auto& [two, second] : texts[b].lines) {
                            const Box both = intersection(first, second);
                            EXPECT_FALSE(both.right - both.left > 1.0 &&
                                         both.bottom - both.top > 1.0)
                                << '"' << one << "\" overlaps \"" << two << '"';
                        }
        }
    }
    screen_walk::show_on_main_menu(impl, FrontendScreen::MainMenu);
}

// A run joined from its command line to a loopback server's match.
struct LiveLayoutRun {
    quarrion::testing::Protocol168TestServer server;
    bool started = server.start(quarrion::testing::join_and_spawn_steps());
    LayoutRun run{"127.0.0.1:" + std::to_string(server.port())};

    // The match loaded, a team and a class chosen by clicks, and the player
    // spawned in the world.
    void spawn() {
        ASSERT_TRUE(started);
        NativeFrontendModule::Impl& impl = run.impl();
        ASSERT_TRUE(run.tick_until([&] {
            return impl.live_match.world_map_waiting &&
                   impl.live_room->view().match_loading.snapshot().ready;
        })) << impl.status_message;
        ASSERT_TRUE(shell_fixture::start_live_and_join(run.port, impl, [&] { return run.tick(); }))
            << impl.status_message;
        ASSERT_TRUE(run.tick_until([&] { return impl.world != nullptr; })) << impl.status_message;
    }
};

TEST(ScreenLayout, TheLiveHudsFirstFrameAfterTheSpawnIsReadableInItsBoxesAtEverySize) {
    LiveLayoutRun live;
    live.spawn();
    if (HasFatalFailure()) return;
    LayoutRun& run = live.run;
    NativeFrontendModule::Impl& impl = run.impl();
    const ui::DrawList first = impl.build_screen_draw_list(FrontendScreen::GameHud, run.extent());
    EXPECT_TRUE(std::ranges::any_of(first.commands(), [](const ui::DrawCommand& command) {
        return std::holds_alternative<ui::TextDrawCommand>(command);
    })) << "the first frame's HUD draws no text";

    TextChecks checks(run);
    run.check = [&checks](const ui::DrawList& list) { checks.check(list); };
    for (const ui::PixelExtent size : walk_sizes) {
        run.resize(size);
        if (HasFatalFailure()) break;
        screen_walk::walk_live_hud(impl, run);
    }
    run.check = nullptr;
    EXPECT_EQ(checks.count(), 0u) << checks.report();
}

// A server's long announcement reaches the HUD as its big message: in a
// narrow window it wraps into lines whose frame keeps clear of the minimap in
// the corner beside it, and every word of it is drawn.
TEST(ScreenLayout, ABigMessageKeepsClearOfTheMinimapInANarrowWindow) {
    const std::string announcement =
        "The server restarts in five minutes: finish your round and save your maps";
    LiveLayoutRun live;
    live.spawn();
    if (HasFatalFailure()) return;
    LayoutRun& run = live.run;
    NativeFrontendModule::Impl& impl = run.impl();
    // Chat type 3 is the server's message for the middle of the screen.
    live.server.push({quarrion::testing::ServerStep::send(
        network::encode_packet(network::ChatMessagePacket{255, 3, announcement}))});
    ASSERT_TRUE(run.tick_until([&] { return impl.hud_room->view().big_message == announcement; }))
        << impl.hud_room->view().big_message;

    for (const ui::PixelExtent size : {ui::PixelExtent{800, 600}, ui::PixelExtent{1024, 600},
                                       ui::PixelExtent{1024, 768}, ui::PixelExtent{1280, 800}}) {
        run.resize(size);
        if (HasFatalFailure()) return;
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        const ui::DrawList list = impl.build_screen_draw_list(FrontendScreen::GameHud, size);
        std::optional<Box> minimap;
        std::optional<Box> frame;
        std::string lines;
        for (const ui::DrawCommand& command : list.commands()) {
            if (const auto* sprite = std::get_if<ui::SpriteDrawCommand>(&command)) {
                if (sprite->asset == game_hud_assets::minimap_frame)
                    minimap = run.sprite_box(*sprite);
                if (sprite->asset == game_hud_assets::big_text_frame)
                    frame = run.sprite_box(*sprite);
            } else if (const auto* text = std::get_if<ui::TextDrawCommand>(&command)) {
                // The message's lines in its colour, after their shadows.
                if (text->font == game_hud_assets::message_font &&
                    text->color == ui::ColorRgba8{231, 74, 25, 255})
                    lines += (lines.empty() ? "" : " ") + impl.localized_text(text->text);
            }
        }
        ASSERT_TRUE(minimap) << "the match's HUD draws its minimap";
        ASSERT_TRUE(frame) << "the big message is drawn";
        EXPECT_TRUE(intersection(*frame, *minimap).empty())
            << "the message's frame " << *frame << " is over the minimap " << *minimap;
        EXPECT_TRUE(frame->inside(run.window())) << *frame;
        EXPECT_EQ(lines, announcement);
    }
}

TEST(ScreenLayout, AChatLineKeepsTheSpaceBetweenItsSenderAndItsText) {
    LayoutRun& run = shared_run();
    NativeFrontendModule::Impl& impl = run.impl();
    run.resize({800, 600});
    if (HasFatalFailure()) return;
    impl.overlays_room->add_chat_player_message("Blue", {60, 120, 255, 255}, "hello there", false,
                                                0);
    const ui::DrawList list = run.built(FrontendScreen::GameHud);
    // Each run is drawn eight times for its stroke, then once in its colour.
    const auto last_box = [&](std::string_view shown) -> std::optional<Box> {
        const ui::DrawCommand* found = nullptr;
        for (const ui::DrawCommand& command : list.commands())
            if (const auto* text = std::get_if<ui::TextDrawCommand>(&command))
                if (impl.localized_text(text->text) == shown) found = &command;
        if (!found) return std::nullopt;
        return run.drawn_box(*found);
    };
    const std::optional<Box> sender = last_box("Blue: ");
    const std::optional<Box> message = last_box("hello there");
    ASSERT_TRUE(sender && message);
    // A space of the 12 pixel chat font is at least two pixels wide.
    EXPECT_GE(message->left - sender->right, 2.0) << *sender << " then " << *message;
    // The line's five seconds pass: it is no longer drawn for the next test.
    impl.overlays_room->tick_hud_overlays(5.0);
}

}  // namespace screen_layout_test
}  // namespace
}  // namespace quarrion::frontend
