// The map editor's settings panel on the live editor session: filled from the
// live map, an applied draft sent to the editor server as one update of four
// packets and then taken over by the client, and the installed skydomes the
// panel offers.
#include <array>
#include <filesystem>
#include <span>

#include "frontend/input/scancodes.h"
#include "frontend/match/live_match_state.h"
#include "frontend/shell/editor/editor_room.h"
#include "frontend/shell/input/input_room.h"
#include "frontend/shell/live_match/live_match_room.h"
#include "frontend/shell/native_frontend_config.h"
#include "frontend/shell/projects/projects_room_impl.h"
#include "network/protocol168/connection/live_protocol168_connection.h"
#include "render/world/world_renderer.h"

namespace quarrion::frontend {
namespace {

constexpr ui::ColorRgba8 default_water{18, 67, 94, 255};

// The ground colours of a map that names none, the water's last.
constexpr std::array<std::array<std::uint8_t, 4>, 9> default_ground_colors{{
    {80, 96, 80, 0},
    {96, 88, 72, 148},
    {112, 80, 64, 240},
    {128, 72, 56, 168},
    {112, 64, 58, 199},
    {96, 56, 40, 220},
    {80, 48, 32, 240},
    {64, 40, 24, 254},
    {5, 85, 156, 255},
}};

}  // namespace

std::vector<std::string> ProjectsRoomImpl::available_ugc_skydomes() const {
    // A skydome is a folder under "mesh" holding its own "<Name>.txt".
    std::vector<std::string> names;
    std::error_code error;
    std::filesystem::directory_iterator it(services_.config.retail_asset_root / "mesh", error);
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        std::error_code kind;
        if (!it->is_directory(kind)) continue;
        const std::string file = it->path().filename().string() + ".txt";
        if (std::filesystem::is_regular_file(it->path() / file, kind)) names.push_back(file);
    }
    return names;
}

// The map settings are a panel over the match: the player reads what they
// could not do under the HUD.
void ProjectsRoomImpl::say_on_hud(std::string text) {
    services_.show_screen_notice(FrontendScreen::GameHud, std::move(text));
}

void ProjectsRoomImpl::open_ugc_ingame_settings() {
    if (!services_.editor.is_ugc_host()) {
        say_on_hud("Only the UGC editor host can change map settings");
        return;
    }
    UgcIngameSettingsDraft draft;
    draft.skydome = services_.live_match.environment_name;
    draft.water_color = default_water;
    if (!services_.live_match.ground_color_table.empty()) {
        const std::array<std::uint8_t, 4>& water = services_.live_match.ground_color_table.back();
        draft.water_color = {water[0], water[1], water[2], 255};
    }
    draft.mode = services_.live_match.ugc_mode;
    // A session this client joined rather than started from its own project
    // has no title of its own yet: the map's name as the server gave it
    // stands in, so any player the session lets edit can rename the map.
    draft.title = ugc_map_title.empty() ? services_.live_match.live_map_name : ugc_map_title;
    const bool title_fits = !draft.title.empty() && draft.title.size() <= ugc_map_title_limit;
    services_.editor.discard_pending_ugc_preview();
    if (!ugc_ingame_settings.open(true, std::move(draft), available_ugc_skydomes())) {
        say_on_hud(title_fits ? "No valid retail skydomes are installed"
                              : "This map has no title that fits the map settings");
        return;
    }
    services_.input.cancel_pointer_capture();
    services_.input.play_menu_sound(0);
}

void ProjectsRoomImpl::apply_ugc_ingame_settings() {
    const std::optional<UgcIngameSettingsDraft> applied = ugc_ingame_settings.apply();
    if (!applied) return;
    const std::optional<std::uint8_t> local = services_.live.local_player_id();
    if (!services_.live.has_connection() || !local) return;

    std::vector<std::array<std::uint8_t, 4>>& ground = services_.live_match.ground_color_table;
    if (ground.empty()) ground.assign(default_ground_colors.begin(), default_ground_colors.end());
    const std::array<std::uint8_t, 4> old_water = ground.back();
    ground.back()[0] = applied->water_color.r;
    ground.back()[1] = applied->water_color.g;
    ground.back()[2] = applied->water_color.b;

    // Every packet is encoded before any is sent, so that an update that
    // cannot be encoded whole sends nothing.
    const std::optional<UgcSettingsUpdate> packets =
        encode_ugc_settings_update(*applied, ground, *local);
    // Each packet goes only after the previous one was taken. What went is
    // the server's now, so the client takes over exactly that much: the
    // skydome once SkyboxData went, the water once SetGroundColors did.
    std::size_t sent = 0;
    while (packets && sent < packets->size() && services_.live.send_to_server((*packets)[sent]))
        ++sent;
    const bool skydome_sent = sent >= 1;
    const bool ground_sent = sent >= 2;
    const bool complete = packets && sent == packets->size();
    if (!ground_sent) ground.back() = old_water;
    if (skydome_sent) services_.live_match.environment_name = applied->skydome;
    if (complete) {
        services_.editor.commit_pending_ugc_preview();
        ugc_map_title = applied->title;
    }
    if (ground_sent) services_.live.apply_ground_color_table();
    if (skydome_sent && !services_.live.apply_live_map_environment(applied->skydome))
        say_on_hud("UGC skydome update failed: " +
                   std::string(services_.world_renderer.last_error()));
    if (skydome_sent || ground_sent) services_.live.queue_all_live_chunks();
    if (!complete) {
        say_on_hud("Failed to queue the atomic UGC settings update");
        return;
    }
    services_.input.play_menu_sound(0);
}

bool ProjectsRoomImpl::route_ugc_settings_key(const platform::WindowEvent& event) {
    const std::uint32_t code = event.scancode;
    const bool first = !event.repeat;
    const bool settings_key =
        services_.input.binding_matches(settings::ControlAction::ugc_settings, code);
    UgcIngameSettingsModel& panel = ugc_ingame_settings;
    if (!panel.visible()) {
        if (!first || !settings_key || !services_.live.live_match_running() ||
            services_.live_match.ugc_role == 0)
            return false;
        open_ugc_ingame_settings();
        return true;
    }
    if (code == scancode::escape || settings_key) {
        if (!first) return true;
        panel.cancel();
        services_.editor.discard_pending_ugc_preview();
        services_.input.play_menu_sound(1);
    } else if (code == scancode::backspace && panel.title_editing()) {
        panel.erase_title_character();
    } else if (code == scancode::return_key || code == scancode::keypad_enter) {
        if (!first) return true;
        if (panel.title_editing())
            panel.finish_title_edit();
        else if (panel.focused_field() == UgcIngameSettingField::Title)
            panel.begin_title_edit();
        else if (panel.focused_field() == UgcIngameSettingField::PreviewImage)
            services_.editor.capture_ugc_overhead_preview();
        else
            apply_ugc_ingame_settings();
    } else if (code == scancode::up || code == scancode::down) {
        panel.move_focus(code == scancode::up ? -1 : 1);
        services_.input.play_menu_sound(2);
    } else if (code == scancode::left || code == scancode::right) {
        if (panel.adjust_focused(code == scancode::left ? -1 : 1))
            services_.input.play_menu_sound(2);
    }
    // The open panel has the keyboard.
    return true;
}

bool ProjectsRoomImpl::route_ugc_settings_text(std::string_view text) {
    if (!ugc_ingame_settings.visible() || !ugc_ingame_settings.title_editing()) return false;
    ugc_ingame_settings.append_title_text(text);
    return true;
}

bool ProjectsRoomImpl::route_ugc_settings_press(std::optional<ui::Point> eighths) {
    UgcIngameSettingsModel& panel = ugc_ingame_settings;
    if (!panel.visible()) return false;
    if (!eighths) return true;
    const double x = eighths->x / 8.0;
    const double y = eighths->y / 8.0;
    const auto inside = [&](const ui::DrawRect& r) {
        return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
    };
    const UgcIngameSettingsClassicLayout layout = ugc_ingame_settings_classic_layout();
    if (inside(layout.cancel_button)) {
        panel.cancel();
        services_.editor.discard_pending_ugc_preview();
        services_.input.play_menu_sound(1);
        return true;
    }
    if (inside(layout.apply_button)) {
        apply_ugc_ingame_settings();
        return true;
    }
    for (std::uint8_t i = 0; i <= static_cast<std::uint8_t>(UgcIngameSettingField::PreviewImage);
         ++i) {
        const auto field = static_cast<UgcIngameSettingField>(i);
        const std::optional<ui::DrawRect> bounds =
            UgcIngameSettingsPresentation::field_bounds(panel, field);
        if (!bounds || !inside(*bounds)) continue;
        const bool was_focused = panel.focused_field() == field;
        panel.set_focused_field(field);
        if (field == UgcIngameSettingField::Title) {
            if (panel.begin_title_edit()) services_.input.play_menu_sound(0);
        } else if (field == UgcIngameSettingField::PreviewImage) {
            services_.editor.capture_ugc_overhead_preview();
        } else {
            services_.input.play_menu_sound(2);
            if (was_focused) panel.adjust_focused(x < bounds->x + bounds->width / 2 ? -1 : 1);
        }
        break;
    }
    return true;
}

const UgcIngameSettingsModel& ProjectsRoomImpl::ingame_settings_model() const {
    return ugc_ingame_settings;
}

bool ProjectsRoomImpl::ugc_settings_panel_open() const {
    return ugc_ingame_settings.visible();
}

void ProjectsRoomImpl::set_aside_ugc_settings() {
    kept_ugc_settings_draft = ugc_ingame_settings.draft();
    ugc_ingame_settings.cancel();
}

void ProjectsRoomImpl::restore_ugc_settings() {
    if (!kept_ugc_settings_draft) return;
    UgcIngameSettingsDraft draft = std::move(*kept_ugc_settings_draft);
    kept_ugc_settings_draft.reset();
    if (!ugc_ingame_settings.open(true, std::move(draft), available_ugc_skydomes()))
        say_on_hud("No valid retail skydomes are installed");
}

}  // namespace quarrion::frontend
