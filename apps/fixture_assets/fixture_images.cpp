// The fixture's images: every picture the screens, the HUD and the world
// renderer read, listed from the client's own asset tables, drawn as
// placeholder art in one muted palette, and the small TGA textures of the
// world renderer.
//
// What a picture looks like follows from its path by a small rule table
// (button, panel, icon, bar, background and a few more); how large it is
// follows the layout table below where a screen's layout gives the size, and
// the role's default elsewhere. Only the missing-texture case of the client
// shows a checkerboard; nothing here does.
#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <numbers>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "apps/fixture_assets/fixture_canvas.h"
#include "apps/fixture_assets/fixture_parts.h"
#include "apps/fixture_assets/fixture_tree_writer.h"
#include "frontend/hud/game_hud.h"
#include "frontend/hud/game_hud_assets.h"
#include "frontend/hud/game_hud_presentation.h"
#include "frontend/layout/screen_composition.h"
#include "frontend/match/loading_presentation.h"
#include "frontend/match/loading_screen.h"
#include "frontend/screens/menus/identity_menu_model.h"
#include "frontend/screens/menus/identity_presentation.h"
#include "frontend/screens/menus/main_menu_presentation.h"
#include "frontend/settings/settings_apply.h"
#include "frontend/settings/settings_menu_model.h"
#include "frontend/settings/settings_screen.h"
#include "frontend/ui_text/frontend_text.h"
#include "render/world/world_renderer_assets.h"
#include "text/text_rasterizer.h"
#include "world/gameplay/class_catalog.h"
#include "world/gameplay/weapon_catalog.h"

namespace quarrion::fixture_assets {

namespace {

namespace p = palette;

// --- which pictures --------------------------------------------------------

// The sprite cache's white pixel, read at every texture quality tier.
constexpr std::array<std::string_view, 3> white_pixel_tiers = {
    "png/low/white.png", "png/med/white.png", "png/high/white.png"};

constexpr std::array<std::string_view, 3> png_tiers = {"png/low/", "png/med/", "png/high/"};
constexpr std::array<std::string_view, 3> ambient_occlusion = {
    "tga/low/ao_cube512.tga", "tga/med/ao_cube512.tga", "tga/ao_cube512.tga"};
constexpr std::string_view spot_shadow = "tga/spot_shadow.tga";
constexpr std::string_view cursor = "png/ui/cursor.png";
constexpr std::string_view logo = "png/ui/splash.png";

namespace hud = frontend::game_hud_assets;

// The HUD's named pictures that its start-up list does not hold.
constexpr std::array<std::string_view, 36> hud_images = {
    hud::intel_blue,
    hud::intel_green,
    hud::head_count_team1_face,
    hud::head_count_team1_tint,
    hud::head_count_team2_face,
    hud::head_count_team2_tint,
    hud::white_pixel,
    hud::zone_tint,
    hud::target_top_left,
    hud::target_top_right,
    hud::target_bottom_left,
    hud::target_bottom_right,
    hud::target_centre,
    hud::health_bar_frame,
    hud::health_bar,
    hud::ammo_frame,
    hud::jetpack_frame,
    hud::jetpack_bar,
    hud::disguise,
    hud::parachute,
    hud::head_count_frame,
    hud::progress_diamond,
    hud::progress_base,
    hud::territory_backplate,
    hud::territory_frame,
    hud::timer_frame,
    hud::timer,
    hud::score_frame,
    hud::damage_indicator,
    hud::minimap_frame,
    hud::map_frame,
    hud::big_text_frame,
    hud::weapon_frame,
    hud::weapon_frame_selected,
    hud::blueprint,
    hud::debris_block,
};

// Pictures the presentations name in their own sources: the square buttons
// of the settings screen and of class selection.
constexpr std::array<std::string_view, 3> presentation_images = {
    "png/ui/common_elements/buttons/button_square.png",
    "png/ui/common_elements/buttons/button_square_hover.png",
    "png/ui/common_elements/buttons/button_square_press.png",
};

// An image under png/<tier>/ is read at the tier the settings choose.
void insert_with_tiers(std::set<std::string>& images, std::string_view path) {
    for (const std::string_view tier : png_tiers) {
        if (!path.starts_with(tier)) continue;
        const std::string_view rest = path.substr(tier.size());
        for (const std::string_view other : png_tiers)
            images.insert(std::string(other) + std::string(rest));
        return;
    }
    images.insert(std::string(path));
}

// The pictures a screen's own presentation draws, from a draw list built
// the way the client builds it: the identity screen, the boot and match
// loading screens (the tutorial's, and a match of every server mode) and the
// in-match HUD. A presentation that refuses its input adds nothing.
void insert_sprites(std::set<std::string>& images, const ui::DrawList& list) {
    for (const ui::DrawCommand& command : list.commands()) {
        if (const auto* sprite = std::get_if<ui::SpriteDrawCommand>(&command))
            insert_with_tiers(images, sprite->asset);
        else if (const auto* plate = std::get_if<ui::PlayerNamePlateDrawRequest>(&command))
            insert_with_tiers(images, plate->background);
    }
}

void insert_drawn_screens(std::set<std::string>& images) {
    const ui::PixelExtent pixels{800, 600};
    const platform::WindowExtent window{800, 600};
    const auto harvest = [&](auto build) {
        try {
            insert_sprites(images, build());
        } catch (const std::exception&) {
            // The presentation refused the sample: it adds no pictures.
        }
    };
    harvest([&] {
        return frontend::IdentityPresentation::build(frontend::IdentityMenuModel{}, {window, 1000});
    });
    const frontend::LoadingPresentationContext loading{pixels, 1000, false, {}};
    harvest([&] { return frontend::build_boot_loading_screen({}, loading); });
    harvest([&] {
        frontend::MatchLoadingModel model;
        model.begin("Training", "TUTORIAL_MODE_TITLE", false, "");
        model.initial_info("Training", "TUTORIAL_MODE_TITLE", false, "", false, false);
        model.receiving_map();
        return frontend::build_match_loading_screen(model.snapshot(), loading);
    });
    // The match the start-up preload draws ahead of the first real one.
    harvest([&] {
        return frontend::build_match_loading_screen(frontend::sample_match_loading_snapshot(),
                                                    loading);
    });
    for (std::uint8_t mode = 0; mode <= 13; ++mode)
        for (const bool classic : {false, true}) {
            const frontend::ServerModePresentation m =
                frontend::resolve_protocol168_mode(mode, classic);
            const frontend::LoadingTextureSet set =
                frontend::select_loading_textures("Training", m.mode, classic, "");
            for (const std::string& image : {set.map_image, set.infographic})
                if (!image.empty()) insert_with_tiers(images, image);
        }
    harvest([&] {
        const frontend::GameHudModel model;
        frontend::GameHudPresentationContext context;
        context.extent = pixels;
        return frontend::GameHudPresentation{}.build(model, context);
    });
}

std::set<std::string> image_paths() {
    std::set<std::string> images;
    for (const world::WeaponDefinition& weapon : world::weapon_catalog()) {
        if (!weapon.hud_icon.empty()) insert_with_tiers(images, weapon.hud_icon);
        for (const std::string_view image : weapon.ui_images)
            if (!image.empty()) insert_with_tiers(images, image);
    }
    for (const world::ClassDefinition& definition : world::class_catalog())
        for (const auto& set : {definition.card_icons, definition.portraits})
            for (const std::string_view image : set)
                if (!image.empty()) insert_with_tiers(images, image);
    for (const std::string_view white : white_pixel_tiers)
        images.insert(std::string(white));
    for (const frontend::MainMenuAsset& asset : frontend::main_menu_assets::required())
        if (asset.kind == 0) insert_with_tiers(images, asset.path);
    {
        settings::SettingsSession session(settings::retail_default_settings());
        const frontend::SettingsMenuModel menu(session, frontend::settings_menu_environment({}));
        for (const std::string& image :
             frontend::settings_screen_textures(menu, {{800, 600}, 1000}))
            insert_with_tiers(images, image);
    }
    for (const std::string_view image : frontend::in_match_hud_textures)
        insert_with_tiers(images, image);
    for (const std::string_view image : hud_images)
        insert_with_tiers(images, image);
    for (const std::string_view image : presentation_images)
        insert_with_tiers(images, image);
    for (const std::string_view image : frontend::objective_billboard_assets)
        insert_with_tiers(images, image);
    for (const std::string_view image : frontend::game_hud_assets::territory_letters)
        insert_with_tiers(images, image);
    for (const std::string_view image :
         {frontend::loading_screen_assets::boot_title, frontend::loading_screen_assets::boot_bullet,
          frontend::loading_screen_assets::boot_bullet_dark})
        insert_with_tiers(images, image);
    for (const std::string_view tier : png_tiers)
        for (const std::string_view texture : render::world_renderer_png_files)
            images.insert(std::string(tier) + std::string(texture));
    insert_drawn_screens(images);
    images.insert(std::string(frontend::shared_background_asset));
    images.insert(std::string(cursor));
    images.erase(std::string());
    return images;
}

// --- sizes ------------------------------------------------------------------

// Pixel sizes of the pictures whose screen gives their size, in the screen's
// canvas units (800 x 600) unless noted; drawn 1:1 at that size, so frames
// and borders keep their width. A path ending in "*" names every picture that
// starts with it. Adjust here when a layout changes.
struct LayoutSize {
    std::string_view path;
    std::uint32_t width;
    std::uint32_t height;
};

constexpr std::array<LayoutSize, 16> layout_sizes = {{
    // The main menu: the background's 768 x 576 area, the menu frame, the
    // name plate, the logo at twice its 293.25 x 193.5 units.
    {"png/ui/ugc_splash.png", 768, 576},
    {"png/ui/main_menu/frame_main_menu.png", 340, 451},
    {"png/ui/main_menu/frame_player_name.png", 120, 31},
    {"png/ui/splash.png", 586, 387},
    // Wide buttons: 37-unit end caps of the 58-unit height, a middle that
    // stretches; the settings screen draws the same pieces.
    {"png/ui/common_elements/buttons/button_large_left.png", 37, 58},
    {"png/ui/common_elements/buttons/button_large_hover_left.png", 37, 58},
    {"png/ui/common_elements/buttons/button_large_press_left.png", 37, 58},
    {"png/ui/common_elements/buttons/button_large_right.png", 37, 58},
    {"png/ui/common_elements/buttons/button_large_hover_right.png", 37, 58},
    {"png/ui/common_elements/buttons/button_large_press_right.png", 37, 58},
    {"png/ui/common_elements/buttons/button_large_*", 16, 58},
    // The main menu's tiles (63.75 units) and the icons drawn over them.
    {"png/ui/common_elements/buttons/mm_button_square_*", 64, 64},
    {"png/ui/icons/icon_*", 64, 64},
    // The navigation bar's 25-unit icons.
    {"png/ui/common_elements/nav_bar/*", 25, 25},
    // The settings screen's square buttons and the pointer.
    {"png/ui/common_elements/buttons/button_square*", 24, 24},
    {"png/ui/cursor.png", 32, 32},  // beyond the hotspot at (6, 4)
}};

const LayoutSize* layout_size(std::string_view path) {
    for (const LayoutSize& size : layout_sizes) {
        if (size.path.ends_with('*')) {
            if (path.starts_with(size.path.substr(0, size.path.size() - 1))) return &size;
        } else if (path == size.path) {
            return &size;
        }
    }
    return nullptr;
}

// --- roles --------------------------------------------------------------------

enum class Role : std::uint8_t {
    white,
    cursor,
    logo,
    background,
    wide_button,
    square_button,
    crosshair,
    bar,
    tint,
    bullet,
    letter,
    world_texture,
    icon,
    panel,
};

struct RoleRule {
    std::string_view fragment;  // found anywhere in the path
    Role role;
};

// The first rule whose fragment the path holds decides; a panel otherwise.
constexpr std::array<RoleRule, 34> role_rules = {{
    {"/white.png", Role::white},
    {"png/ui/cursor.png", Role::cursor},
    {"png/ui/splash.png", Role::logo},
    {"title_and_copyright", Role::logo},
    {"ugc_splash", Role::background},
    {"/map_images/", Role::background},
    {"button_large", Role::wide_button},
    {"button_square", Role::square_button},
    {"png/ui/target_", Role::crosshair},
    {"_frame", Role::panel},
    {"frame_", Role::panel},
    {"backplate", Role::panel},
    {"health_bar.png", Role::bar},
    {"_bar.png", Role::bar},
    {"volume_bar", Role::bar},
    {"timer/timer.png", Role::bar},
    {"alpha_block", Role::tint},
    {"bullet", Role::bullet},
    {"tc_text_", Role::letter},
    {"tc_billboard_", Role::letter},
    {"tc_minimap_", Role::letter},
    {"_anim", Role::world_texture},
    {"_lut", Role::world_texture},
    {"laser_", Role::world_texture},
    {"block128", Role::world_texture},
    {"/icons/", Role::icon},
    {"icon", Role::icon},
    {"/weapons/", Role::icon},
    {"marker_", Role::icon},
    {"minimap_", Role::icon},
    {"map_", Role::icon},
    {"select_class/", Role::icon},
    {"star", Role::icon},
    {"arrow", Role::icon},
}};

Role role_of(std::string_view path) {
    for (const RoleRule& rule : role_rules)
        if (path.find(rule.fragment) != std::string_view::npos) return rule.role;
    // Objective billboards and the other named pictures at the HUD's root.
    if (path.starts_with("png/ui/") && path.find('/', 7) == std::string_view::npos &&
        !path.ends_with("_frame.png"))
        return Role::icon;
    return Role::panel;
}

struct Size {
    std::uint32_t width;
    std::uint32_t height;
};

Size default_size(Role role, std::string_view path) {
    switch (role) {
        case Role::white:
            return {4, 4};
        case Role::background:
            if (path.find("/map_images/") != std::string_view::npos) return {384, 288};
            return {768, 576};
        case Role::logo:
            return {586, 387};
        case Role::crosshair:
            return {32, 32};
        case Role::bar:
            return {64, 16};
        case Role::bullet:
            return {16, 16};
        case Role::tint:
            return {32, 32};
        case Role::world_texture:
            if (path.find("laser_sight") != std::string_view::npos) return {64, 8};
            return {128, 128};
        case Role::cursor:
            return {32, 32};
        case Role::square_button:
        case Role::icon:
        case Role::letter:
            return {64, 64};
        case Role::wide_button:
            return {37, 58};
        case Role::panel:
            break;
    }
    return {128, 128};
}

// --- drawing ----------------------------------------------------------------

enum class State : std::uint8_t { idle, hover, press, disabled };

State state_of(std::string_view path) {
    if (path.find("press") != std::string_view::npos) return State::press;
    if (path.find("hover") != std::string_view::npos ||
        path.find("selected") != std::string_view::npos)
        return State::hover;
    if (path.find("disabled") != std::string_view::npos) return State::disabled;
    return State::idle;
}

// A calm landscape of blocks under a hazy sky: the menus' backdrop.
void draw_background(Canvas& c) {
    const int w = static_cast<int>(c.width()), h = static_cast<int>(c.height());
    c.vertical_gradient({96, 120, 146}, {196, 200, 196});
    const auto ridge = [&](double base, double amplitude, double frequency, double phase,
                           Rgba colour, int step) {
        for (int x = 0; x < w; x += step) {
            const double u = static_cast<double>(x) / w;
            const double y =
                base + amplitude * (std::sin(2.0 * std::numbers::pi * frequency * u + phase) * 0.6 +
                                    0.4 * std::sin(2.0 * std::numbers::pi * (frequency * 2.3) * u +
                                                   phase * 1.7));
            const int top = static_cast<int>(y) / step * step;
            c.fill_rect(x, top, step, h - top, colour);
        }
    };
    ridge(h * 0.55, h * 0.06, 1.3, 0.4, {128, 140, 136}, 8);
    ridge(h * 0.64, h * 0.07, 1.9, 2.1, {106, 122, 104}, 12);
    ridge(h * 0.76, h * 0.05, 2.7, 4.0, {88, 106, 80}, 16);
    // A tower of blocks on the middle ridge.
    const int tower_x = w * 7 / 10;
    c.fill_rect(tower_x, h * 45 / 100, 36, h, {118, 112, 104});
    for (int k = 0; k < 3; ++k)
        c.fill_rect(tower_x - 6 + k * 18, h * 45 / 100 - 12, 12, 12, {118, 112, 104});
    c.frame_rect(tower_x + 12, h * 52 / 100, 12, 18, 2, {78, 74, 70});
    // The near ground: earth under a grass edge.
    const int ground = h * 86 / 100;
    for (int x = 0; x < w; x += 24) {
        const int lift = ((x / 24) * 7919) % 3 * 8;
        c.fill_rect(x, ground - lift, 24, h, p::earth);
        c.fill_rect(x, ground - lift, 24, 6, {110, 134, 84});
        c.frame_rect(x, ground - lift, 24, h, 1, shade(p::earth, 0.85));
    }
}

// The HUD's frames sit over the world and let it show through.
constexpr std::array<std::string_view, 10> hud_folders = {
    "ammo/",  "health_bar/", "jetpack_fuel/", "head_count/",    "score/",
    "timer/", "mini_map/",   "map/",          "weapon_select/", "modes/"};

// A flat fill with a frame and corner marks: menus, HUD frames, tooltips.
void draw_panel(Canvas& c, State state, std::string_view path) {
    const int w = static_cast<int>(c.width()), h = static_cast<int>(c.height());
    const bool hud_frame = std::any_of(hud_folders.begin(), hud_folders.end(), [&](auto folder) {
        return path.find(folder) != std::string_view::npos;
    });
    Rgba fill = p::slate;
    fill.a = hud_frame ? 150 : 236;
    if (state == State::disabled) fill = mix(fill, p::steel, 0.3);
    c.fill_rect(0, 0, w, h, fill);
    const int border = std::max(1, std::min(w, h) / 64) + 1;
    const Rgba edge = state == State::hover ? p::ochre : shade(p::steel, 0.85);
    c.frame_rect(0, 0, w, h, border, edge);
    c.frame_rect(border, border, w - 2 * border, h - 2 * border, 1, {255, 255, 255, 36});
    // Corner marks in the accent colour, along the frame.
    const int mark = std::max(4, std::min(w, h) / 8);
    const Rgba accent = shade(p::ochre, state == State::disabled ? 0.6 : 1.0);
    for (const bool right : {false, true})
        for (const bool bottom : {false, true}) {
            const int x = right ? w - mark : 0, y = bottom ? h - border : 0;
            c.fill_rect(x, y, mark, border, accent);
            c.fill_rect(right ? w - border : 0, bottom ? h - mark : 0, border, mark, accent);
        }
}

// One piece of a wide three-slice button: the caps carry the side frames,
// every piece the top and bottom frame; the face shows the state.
void draw_wide_piece(Canvas& c, State state, std::string_view path) {
    const int w = static_cast<int>(c.width()), h = static_cast<int>(c.height());
    const bool left = path.ends_with("_left.png"), right = path.ends_with("_right.png");
    Rgba face = p::sand, frame = p::slate;
    if (state == State::hover) {
        face = p::sand_light;
        frame = p::ochre;
    } else if (state == State::press) {
        face = p::sand_dark;
        frame = p::ink;
    }
    const int inset = 3;  // transparent margin around the button
    c.fill_rect(left ? inset : 0, inset, w - (left ? inset : 0) - (right ? inset : 0),
                h - 2 * inset, face);
    const int x0 = left ? inset : 0, x1 = right ? w - inset : w;
    const int t = state == State::hover ? 3 : 2;
    c.fill_rect(x0, inset, x1 - x0, t, frame);
    c.fill_rect(x0, h - inset - t, x1 - x0, t, frame);
    if (left) c.fill_rect(inset, inset, t, h - 2 * inset, frame);
    if (right) c.fill_rect(w - inset - t, inset, t, h - 2 * inset, frame);
    // Raised face: light top, shaded bottom; a pressed face the other way.
    const Rgba light = shade(face, 1.12), dark = shade(face, 0.78);
    const int bx0 = x0 + (left ? t : 0), bx1 = x1 - (right ? t : 0);
    if (state == State::press) {
        c.fill_rect(bx0, inset + t, bx1 - bx0, 3, dark);
    } else {
        c.fill_rect(bx0, inset + t, bx1 - bx0, 2, light);
        c.fill_rect(bx0, h - inset - t - 4, bx1 - bx0, 4, dark);
    }
}

// A square tile or button face; the icon drawn over it brings the picture.
void draw_square(Canvas& c, State state) {
    const int w = static_cast<int>(c.width()), h = static_cast<int>(c.height());
    Rgba face = p::slate_light, frame = p::steel;
    if (state == State::hover) {
        face = shade(p::slate_light, 1.25);
        frame = p::ochre;
    } else if (state == State::press) {
        face = p::slate;
        frame = p::sand_dark;
    }
    const int inset = std::max(1, w / 32);
    const int t = std::max(2, w / (state == State::hover ? 16 : 24));
    c.fill_rect(inset, inset, w - 2 * inset, h - 2 * inset, frame);
    c.fill_rect(inset + t, inset + t, w - 2 * (inset + t), h - 2 * (inset + t), face);
    const int bevel = std::max(1, w / 24);
    if (state == State::press) {
        c.fill_rect(inset + t, inset + t, w - 2 * (inset + t), bevel, shade(face, 0.7));
    } else {
        c.fill_rect(inset + t, inset + t, w - 2 * (inset + t), bevel, shade(face, 1.3));
        c.fill_rect(inset + t, h - inset - t - bevel, w - 2 * (inset + t), bevel,
                    shade(face, 0.75));
    }
}

void draw_cursor(Canvas& c) {
    // The tip at the hotspot (6, 4).
    const std::array<double, 2> tip{6.0, 4.0}, bottom{6.0, 26.0}, side{21.0, 19.0};
    c.fill_triangle({tip[0] - 1.5, tip[1] - 2.5}, {bottom[0] - 1.5, bottom[1] + 2.0},
                    {side[0] + 2.5, side[1] + 1.0}, p::ink);
    c.fill_triangle(tip, bottom, side, p::bone);
    c.line(10.0, 20.0, 14.0, 28.0, 3.0, p::bone);
}

void draw_crosshair(Canvas& c, std::string_view path) {
    const double w = c.width(), h = c.height();
    const Rgba line{236, 232, 220, 230};
    if (path.find("centre") != std::string_view::npos) {
        c.fill_disc(w / 2, h / 2, 2.5, line);
        return;
    }
    const bool top = path.find("top") != std::string_view::npos;
    const bool left = path.find("left") != std::string_view::npos;
    const double x = left ? 4 : w - 4, y = top ? 4 : h - 4;
    c.line(x, y, left ? w * 0.6 : w * 0.4, y, 3.0, line);
    c.line(x, y, x, top ? h * 0.6 : h * 0.4, 3.0, line);
}

void draw_bar(Canvas& c, std::string_view path) {
    Rgba colour = p::ochre;
    if (path.find("health") != std::string_view::npos) colour = p::moss;
    if (path.find("jetpack") != std::string_view::npos) colour = p::sky;
    if (path.find("timer") != std::string_view::npos) colour = p::bone;
    const int w = static_cast<int>(c.width()), h = static_cast<int>(c.height());
    for (int y = 0; y < h; ++y)
        c.fill_rect(0, y, w, 1, shade(colour, 1.2 - 0.4 * y / std::max(1, h - 1)));
}

void draw_bullet(Canvas& c, std::string_view path) {
    const double r = c.width() / 2.0;
    const bool dark = path.find("dark") != std::string_view::npos ||
                      path.find("disabled") != std::string_view::npos;
    c.fill_disc(r, r, r - 0.5, dark ? p::slate : p::ink);
    c.fill_disc(r, r, r * 0.6, dark ? p::steel : p::ochre);
}

void draw_world_texture(Canvas& c, std::string_view path) {
    const double w = c.width(), h = c.height();
    if (path.find("_lut") != std::string_view::npos) {
        for (std::uint32_t x = 0; x < c.width(); ++x)
            c.fill_rect(static_cast<int>(x), 0, 1, static_cast<int>(c.height()),
                        mix(p::white, p::ink, x / w));
        return;
    }
    if (path.find("laser_sight") != std::string_view::npos) {
        Rgba beam{236, 80, 64, 200};
        if (path.find("blue") != std::string_view::npos) beam = {90, 150, 236, 200};
        if (path.find("green") != std::string_view::npos) beam = {110, 220, 110, 200};
        for (std::uint32_t y = 0; y < c.height(); ++y) {
            Rgba row = beam;
            row.a = static_cast<std::uint8_t>(beam.a * (1.0 - std::abs(2.0 * (y + 0.5) / h - 1.0)));
            c.fill_rect(0, static_cast<int>(y), static_cast<int>(w), 1, row);
        }
        return;
    }
    if (path.find("laser_spot") != std::string_view::npos) {
        c.fill_disc(w / 2, h / 2, w / 2, {255, 255, 255, 90});
        c.fill_disc(w / 2, h / 2, w / 5, {255, 255, 255, 230});
        return;
    }
    if (path.find("block128") != std::string_view::npos) {
        c.fill_rect(0, 0, static_cast<int>(w), static_cast<int>(h), {200, 200, 200});
        c.frame_rect(0, 0, static_cast<int>(w), static_cast<int>(h), 6, {150, 150, 150});
        return;
    }
    // Animation sheets: a soft puff in every cell, growing along the sheet.
    const int cells = path.find("4x4") != std::string_view::npos ? 4 : 8;
    const double cell = w / cells;
    for (int row = 0; row < cells; ++row)
        for (int col = 0; col < cells; ++col) {
            const double t = (row * cells + col + 1.0) / (cells * cells);
            const double cx = (col + 0.5) * cell, cy = (row + 0.5) * cell;
            c.fill_disc(cx, cy, cell * (0.2 + 0.25 * t), {255, 255, 255, 110});
            c.fill_disc(cx, cy, cell * (0.1 + 0.15 * t), {255, 255, 255, 200});
        }
}

// --- icons --------------------------------------------------------------------

// Simple shapes by what the file's name says it shows; a shape picked by the
// name's hash for the rest, so two unknown icons still differ.
void draw_icon(Canvas& c, std::string_view path) {
    const std::string name = std::filesystem::path(path).stem().string();
    const double w = c.width(), h = c.height();
    const double cx = w / 2, cy = h / 2, r = std::min(w, h) * 0.32;
    const Rgba ink = p::bone, accent = p::ochre;
    const auto has = [&](std::string_view word) { return name.find(word) != std::string::npos; };
    const bool team2 = has("team2") || has("_2") || has("green");
    const Rgba team = team2 ? p::moss : p::sky;

    if (has("tutorial")) {  // a flag on its pole
        c.line(cx - r * 0.7, cy - r, cx - r * 0.7, cy + r * 1.1, w / 16, ink);
        c.fill_triangle({cx - r * 0.6, cy - r}, {cx + r, cy - r * 0.5}, {cx - r * 0.6, cy}, accent);
    } else if (has("friends")) {  // two figures
        for (const double dx : {-r * 0.45, r * 0.45}) {
            c.fill_disc(cx + dx, cy - r * 0.4, r * 0.32, ink);
            c.fill_disc(cx + dx, cy + r * 0.65, r * 0.55, ink);
        }
        c.erase_rect(0, static_cast<int>(cy + r * 0.9), static_cast<int>(w), static_cast<int>(h));
    } else if (has("leaderboard")) {  // a podium of bars
        const double bar = r * 0.55;
        const std::array<double, 3> heights{1.1, 1.7, 0.7};
        for (int i = 0; i < 3; ++i) {
            const double x = cx - bar * 1.5 + i * bar;
            c.fill_rect(static_cast<int>(x + 1), static_cast<int>(cy + r - heights[i] * r),
                        static_cast<int>(bar - 2), static_cast<int>(heights[i] * r),
                        i == 1 ? accent : ink);
        }
    } else if (has("options") || has("settings")) {  // a gear
        for (int k = 0; k < 8; ++k) {
            const double a = k * std::numbers::pi / 4;
            c.line(cx, cy, cx + std::cos(a) * r * 1.05, cy + std::sin(a) * r * 1.05, w / 9, ink);
        }
        c.fill_disc(cx, cy, r * 0.8, ink);
        c.fill_disc(cx, cy, r * 0.35, p::slate);
    } else if (has("quit")) {  // a door with an arrow out of it
        c.frame_rect(static_cast<int>(cx - r * 0.8), static_cast<int>(cy - r), static_cast<int>(r),
                     static_cast<int>(2 * r), std::max(2, int(w / 12)), ink);
        c.line(cx - r * 0.1, cy, cx + r, cy, w / 10, accent);
        c.fill_triangle({cx + r * 1.15, cy}, {cx + r * 0.6, cy - r * 0.45},
                        {cx + r * 0.6, cy + r * 0.45}, accent);
    } else if (has("back") || has("left")) {  // an arrow to the left
        c.line(cx - r * 0.3, cy, cx + r, cy, w / 8, ink);
        c.fill_triangle({cx - r, cy}, {cx - r * 0.2, cy - r * 0.7}, {cx - r * 0.2, cy + r * 0.7},
                        ink);
    } else if (has("right")) {
        c.line(cx - r, cy, cx + r * 0.3, cy, w / 8, ink);
        c.fill_triangle({cx + r, cy}, {cx + r * 0.2, cy - r * 0.7}, {cx + r * 0.2, cy + r * 0.7},
                        ink);
    } else if (has("arrow_up") || has("pointer") || has("spawn")) {
        const double flip = has("spawn") ? -1.0 : 1.0;
        c.fill_triangle({cx, cy - flip * r}, {cx - r * 0.8, cy + flip * r * 0.6},
                        {cx + r * 0.8, cy + flip * r * 0.6}, has("spawn") ? team : accent);
    } else if (has("arrow_down")) {
        c.fill_triangle({cx, cy + r}, {cx - r * 0.8, cy - r * 0.6}, {cx + r * 0.8, cy - r * 0.6},
                        ink);
    } else if (has("heart") || has("medpack") || has("health")) {  // a cross
        c.fill_rect(static_cast<int>(cx - r * 0.3), static_cast<int>(cy - r),
                    static_cast<int>(r * 0.6), static_cast<int>(2 * r), p::brick);
        c.fill_rect(static_cast<int>(cx - r), static_cast<int>(cy - r * 0.3),
                    static_cast<int>(2 * r), static_cast<int>(r * 0.6), p::brick);
    } else if (has("diamond")) {
        c.fill_triangle({cx, cy - r}, {cx + r * 0.75, cy}, {cx, cy + r}, {126, 196, 214});
        c.fill_triangle({cx, cy - r}, {cx - r * 0.75, cy}, {cx, cy + r}, {96, 168, 190});
    } else if (has("base") || has("dropoff")) {  // a house
        c.fill_triangle({cx, cy - r}, {cx - r, cy - r * 0.1}, {cx + r, cy - r * 0.1}, team);
        c.fill_rect(static_cast<int>(cx - r * 0.7), static_cast<int>(cy - r * 0.1),
                    static_cast<int>(r * 1.4), static_cast<int>(r * 1.1), team);
    } else if (has("grave")) {
        c.fill_disc(cx, cy - r * 0.3, r * 0.6, p::steel);
        c.fill_rect(static_cast<int>(cx - r * 0.6), static_cast<int>(cy - r * 0.3),
                    static_cast<int>(r * 1.2), static_cast<int>(r * 1.3), p::steel);
    } else if (has("intel") || has("c4") || has("bomb") || has("dynamite") || has("mine")) {
        const Rgba body = has("intel") ? team : p::brick;
        c.fill_rect(static_cast<int>(cx - r), static_cast<int>(cy - r * 0.6),
                    static_cast<int>(2 * r), static_cast<int>(r * 1.4), body);
        c.frame_rect(static_cast<int>(cx - r * 0.35), static_cast<int>(cy - r),
                     static_cast<int>(r * 0.7), static_cast<int>(r * 0.5), 2, ink);
    } else if (has("vip") || has("star")) {  // a star
        const bool off = has("off");
        for (int k = 0; k < 5; ++k) {
            const double a = -std::numbers::pi / 2 + k * 2 * std::numbers::pi / 5;
            c.fill_triangle({cx + std::cos(a) * r, cy + std::sin(a) * r},
                            {cx + std::cos(a + 2.5) * r * 0.4, cy + std::sin(a + 2.5) * r * 0.4},
                            {cx + std::cos(a - 2.5) * r * 0.4, cy + std::sin(a - 2.5) * r * 0.4},
                            off ? p::steel : accent);
        }
        c.fill_disc(cx, cy, r * 0.42, off ? p::steel : accent);
    } else if (has("turret") || has("radar")) {
        c.fill_disc(cx, cy + r * 0.2, r * 0.6, p::steel);
        c.line(cx, cy, cx + r, cy - r * 0.8, w / 9, ink);
    } else if (has("player") || has("head") || has("character") ||
               has("icon_team")) {  // a head and shoulders
        c.fill_disc(cx, cy - r * 0.35, r * 0.45, has("colour") ? p::white : p::sand);
        c.fill_disc(cx, cy + r * 0.9, r * 0.85, has("colour") ? p::white : team);
        c.erase_rect(0, static_cast<int>(cy + r), static_cast<int>(w), static_cast<int>(h));
    } else if (has("view_cone")) {
        c.fill_triangle({cx, cy}, {cx - r, cy - r * 1.4}, {cx + r, cy - r * 1.4},
                        {236, 232, 220, 90});
    } else if (has("height")) {
        c.fill_triangle({cx, cy - r}, {cx - r * 0.5, cy - r * 0.2}, {cx + r * 0.5, cy - r * 0.2},
                        ink);
        c.fill_triangle({cx, cy + r}, {cx - r * 0.5, cy + r * 0.2}, {cx + r * 0.5, cy + r * 0.2},
                        ink);
    } else if (has("collapse")) {
        c.fill_rect(static_cast<int>(cx - r), static_cast<int>(cy - r * 0.15),
                    static_cast<int>(2 * r), static_cast<int>(r * 0.3), ink);
        if (has("plus"))
            c.fill_rect(static_cast<int>(cx - r * 0.15), static_cast<int>(cy - r),
                        static_cast<int>(r * 0.3), static_cast<int>(2 * r), ink);
    } else if (path.find("/weapons/") != std::string_view::npos) {
        // A tool silhouette: blades and spades, throwables, or a gun.
        if (has("spade") || has("pickaxe") || has("knife") || has("machete") || has("crowbar") ||
            has("shield") || has("stick") || has("hand")) {
            c.line(cx - r, cy + r, cx + r * 0.4, cy - r * 0.4, w / 10, p::sand_dark);
            c.fill_triangle({cx + r * 0.1, cy - r * 0.7}, {cx + r, cy - r},
                            {cx + r * 0.7, cy - r * 0.1}, ink);
        } else if (has("grenade") || has("molotov") || has("snow") || has("bomb")) {
            c.fill_disc(cx, cy + r * 0.15, r * 0.7, p::moss);
            c.fill_rect(static_cast<int>(cx - r * 0.15), static_cast<int>(cy - r * 0.8),
                        static_cast<int>(r * 0.3), static_cast<int>(r * 0.4), ink);
        } else if (has("block") || has("prefab") || has("disguise")) {
            c.fill_rect(static_cast<int>(cx - r * 0.8), static_cast<int>(cy - r * 0.8),
                        static_cast<int>(r * 1.6), static_cast<int>(r * 1.6), p::sand);
            c.frame_rect(static_cast<int>(cx - r * 0.8), static_cast<int>(cy - r * 0.8),
                         static_cast<int>(r * 1.6), static_cast<int>(r * 1.6), 2, p::sand_dark);
        } else {
            c.fill_rect(static_cast<int>(cx - r * 1.2), static_cast<int>(cy - r * 0.35),
                        static_cast<int>(r * 2.2), static_cast<int>(r * 0.45), ink);
            c.fill_rect(static_cast<int>(cx + r * 0.2), static_cast<int>(cy),
                        static_cast<int>(r * 0.45), static_cast<int>(r * 0.8), p::sand_dark);
        }
    } else {
        // Not named above: a shape and colour of its own from the name.
        std::uint32_t hash = 2166136261u;
        for (const char ch : name)
            hash = (hash ^ static_cast<std::uint8_t>(ch)) * 16777619u;
        const std::array<Rgba, 5> colours{p::ochre, p::moss, p::sky, p::brick, p::sand};
        const Rgba colour = colours[hash % colours.size()];
        switch ((hash / 7) % 4) {
            case 0:
                c.fill_disc(cx, cy, r, colour);
                break;
            case 1:
                c.fill_rect(static_cast<int>(cx - r * 0.85), static_cast<int>(cy - r * 0.85),
                            static_cast<int>(r * 1.7), static_cast<int>(r * 1.7), colour);
                break;
            case 2:
                c.fill_triangle({cx, cy - r}, {cx - r, cy + r * 0.8}, {cx + r, cy + r * 0.8},
                                colour);
                break;
            default:
                c.fill_triangle({cx, cy - r}, {cx + r, cy}, {cx, cy + r}, colour);
                c.fill_triangle({cx, cy - r}, {cx - r, cy}, {cx, cy + r}, colour);
                break;
        }
        c.fill_ring(cx, cy, r * 1.1, r * 1.1 - 2.0, {236, 232, 220, 120});
    }
}

// --- text ---------------------------------------------------------------------

// Draws the word centred in the rectangle at the given pixel height, with an
// ink border; false when the font cannot set it.
bool draw_word(Canvas& c, text::TextRasterizer& font, std::string_view word,
               std::uint32_t pixel_height, int x, int y, int w, int h, Rgba fill) {
    text::TextRasterRequest request;
    request.text = std::string(word);
    request.pixel_height = pixel_height;
    const text::TextRasterResult body = font.rasterize(request);
    request.outside_stroke = true;
    const text::TextRasterResult stroke = font.rasterize(request);
    if (!body.raster || !stroke.raster) return false;
    const auto blit = [&](const text::RasterizedText& raster, Rgba colour, int left, int top) {
        const auto& bitmap = raster.bitmap;
        for (int row = 0; row < bitmap.height; ++row)
            for (int col = 0; col < bitmap.width; ++col) {
                const std::uint8_t alpha =
                    bitmap.pixels[static_cast<std::size_t>(row) * bitmap.stride + col * 4 + 3];
                if (alpha == 0) continue;
                Rgba pixel = colour;
                pixel.a = static_cast<std::uint8_t>(colour.a * alpha / 255);
                c.blend(left + col, top + row, pixel);
            }
    };
    // Both bitmaps share the pen origin and baseline; centre the body.
    const auto& b = body.raster->bitmap;
    const int left = x + (w - b.width) / 2;
    const int top = y + (h - b.height) / 2;
    const auto& s = *stroke.raster;
    blit(s, p::ink, left + body.raster->metrics.origin_x - s.metrics.origin_x,
         top + body.raster->metrics.baseline_y - s.metrics.baseline_y);
    blit(*body.raster, fill, left, top);
    return true;
}

// The logo: QUARRION in the button font above a rule, on a clear ground.
void draw_logo(Canvas& c, text::TextRasterizer* font) {
    const int w = static_cast<int>(c.width()), h = static_cast<int>(c.height());
    const int rule_y = h * 62 / 100;
    c.fill_rect(w / 8, rule_y, w * 3 / 4, 4, p::ink);
    c.fill_rect(w / 8, rule_y, w * 3 / 4, 2, p::ochre);
    if (!font || !draw_word(c, *font, "QUARRION", static_cast<std::uint32_t>(h / 5), 0, h / 4, w,
                            h * 3 / 8, p::sand_light)) {
        // Without the font, a row of blocks stands in for the word.
        for (int k = 0; k < 8; ++k)
            c.fill_rect(w / 8 + k * w * 3 / 32 + 4, h / 3, w * 3 / 32 - 8, h / 5, p::sand_light);
    }
}

void draw_letter(Canvas& c, std::string_view path, text::TextRasterizer* font) {
    const std::string stem = std::filesystem::path(path).stem().string();
    const std::string letter(1, static_cast<char>(std::toupper(stem.back())));
    const double w = c.width(), h = c.height();
    c.fill_disc(w / 2, h / 2, w * 0.42, {48, 54, 62, 200});
    c.fill_ring(w / 2, h / 2, w * 0.46, w * 0.40, p::ochre);
    if (font)
        draw_word(c, *font, letter, static_cast<std::uint32_t>(h * 0.5), 0, 0, static_cast<int>(w),
                  static_cast<int>(h), p::bone);
}

// --- one picture --------------------------------------------------------------

std::vector<std::uint8_t> draw_image(std::string_view path, text::TextRasterizer* font) {
    const Role role = role_of(path);
    Size size = default_size(role, path);
    if (const LayoutSize* layout = layout_size(path)) size = {layout->width, layout->height};
    Canvas c(size.width, size.height, role == Role::white ? p::white : p::clear);
    const State state = state_of(path);
    switch (role) {
        case Role::white:
            break;
        case Role::cursor:
            draw_cursor(c);
            break;
        case Role::logo:
            draw_logo(c, font);
            break;
        case Role::background:
            draw_background(c);
            break;
        case Role::wide_button:
            draw_wide_piece(c, state, path);
            break;
        case Role::square_button:
            draw_square(c, state);
            break;
        case Role::crosshair:
            draw_crosshair(c, path);
            break;
        case Role::bar:
            draw_bar(c, path);
            break;
        case Role::tint:
            c.fill_rect(0, 0, static_cast<int>(size.width), static_cast<int>(size.height),
                        {255, 255, 255,
                         static_cast<std::uint8_t>(path.find("solid") != path.npos ? 200 : 90)});
            break;
        case Role::bullet:
            draw_bullet(c, path);
            break;
        case Role::letter:
            draw_letter(c, path, font);
            break;
        case Role::world_texture:
            draw_world_texture(c, path);
            break;
        case Role::icon:
            draw_icon(c, path);
            break;
        case Role::panel:
            draw_panel(c, state, path);
            break;
    }
    return c.png();
}

struct DrawnImage {
    std::string path;
    std::shared_ptr<const std::vector<std::uint8_t>> png;
};

// The path below its quality tier: the tiers of one picture look alike.
std::string_view without_tier(std::string_view path) {
    for (const std::string_view tier : png_tiers)
        if (path.starts_with(tier)) return path.substr(tier.size());
    return path;
}

std::vector<DrawnImage> draw_images(const std::filesystem::path& font_file) {
    std::unique_ptr<text::TextRasterizer> font;
    if (!font_file.empty()) {
        text::TextRasterizerConfig config;
        config.asset_root = font_file.parent_path();
        config.font_asset = font_file.filename();
        font = std::make_unique<text::TextRasterizer>(config);
        if (!font->ready()) font.reset();
    }
    std::map<std::string, std::shared_ptr<const std::vector<std::uint8_t>>, std::less<>> drawn;
    std::vector<DrawnImage> images;
    for (const std::string& path : image_paths()) {
        const std::string_view key = without_tier(path);
        auto found = drawn.find(key);
        if (found == drawn.end())
            found =
                drawn
                    .emplace(std::string(key), std::make_shared<const std::vector<std::uint8_t>>(
                                                   draw_image(path, font.get())))
                    .first;
        images.push_back({path, found->second});
    }
    return images;
}

}  // namespace

bool write_images(TreeWriter& tree) {
    // Drawn once a process with the tree's button font (the packaged bold
    // face, written before the images).
    static const std::vector<DrawnImage> images =
        draw_images(tree.folder() / std::string(frontend::font_assets::button));
    for (const DrawnImage& image : images)
        if (!tree.add(image.path, *image.png)) return false;
    for (const std::string_view occlusion : ambient_occlusion)
        if (!tree.add(occlusion, tga_rgb(Canvas(4, 4, p::white)))) return false;
    return tree.add(spot_shadow, tga_rgb(Canvas(4, 4, {0, 0, 0})));
}

}  // namespace quarrion::fixture_assets
