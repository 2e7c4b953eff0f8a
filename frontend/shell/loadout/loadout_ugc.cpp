// The map editor's loadout screen, which takes the class cards' place in a map
// editing match: the model filled from the match on each occasion that opens
// it (the editor world's start, a team change, the pause menu's entries), its
// pointer, wheel and keys, its sounds, the server's objective reports and the
// submission of the chosen loadout; and the start-up screen "ugc_loadout" over
// the asset root's prefab pictures.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "core/diagnostic.h"
#include "frontend/match/live_match_state.h"
#include "frontend/screens/ugc/ugc_loadout_presentation.h"
#include "frontend/shell/cue/cue_room.h"
#include "frontend/shell/editor/editor_room.h"
#include "frontend/shell/frontend_navigation_model.h"
#include "frontend/shell/hud_room/hud_room.h"
#include "frontend/shell/input/input_room.h"
#include "frontend/shell/live_match/live_match_room.h"
#include "frontend/shell/loadout/loadout_room_impl.h"
#include "frontend/shell/native_frontend_config.h"
#include "frontend/shell/overlays/overlays_room.h"
#include "network/protocol168/connection/live_protocol168_connection.h"
#include "network/protocol168/packets/roster.h"
#include "network/protocol168/packets/weapons.h"
#include "world/motion/prefab_assets.h"

namespace quarrion::frontend {

namespace {

constexpr std::string_view ugc_loadout_fixture_screen = "ugc_loadout";
constexpr std::uint8_t ugc_fixture_team = 2;
// The folder list of one start-up screen is bounded like a server's list.
constexpr std::size_t max_fixture_prefabs = 4096;
// What the match says when the class loadouts could not be written.
constexpr std::string_view loadout_save_failed = "Could not save class loadouts";

// The item ids that count for the objectives the server reports, each once,
// in order of first appearance.
std::vector<std::uint8_t> reported_objective_ids(
    const std::optional<network::UgcObjectivesPacket>& report) {
    std::vector<std::uint8_t> ids;
    if (!report) return ids;
    for (const network::UgcObjective& objective : report->objectives)
        for (const std::uint8_t id : ugc_loadout_entity_ids_for_objective(objective.text))
            if (std::ranges::find(ids, id) == ids.end()) ids.push_back(id);
    return ids;
}

// Sorted stems of the "prefabs/*.png" files that name a prefab safely.
std::vector<std::string> fixture_prefab_stems(const std::filesystem::path& asset_root) {
    std::vector<std::string> stems;
    std::error_code ec;
    std::filesystem::directory_iterator it(asset_root / "prefabs", ec);
    for (; !ec && it != std::filesystem::directory_iterator() && stems.size() < max_fixture_prefabs;
         it.increment(ec)) {
        const std::filesystem::path& file = it->path();
        if (file.extension() != ".png") continue;
        std::string stem = file.stem().string();
        if (world::valid_prefab_name(stem)) stems.push_back(std::move(stem));
    }
    std::ranges::sort(stems);
    return stems;
}

}  // namespace

bool LoadoutRoomImpl::configure_ugc_loadout(std::uint8_t team, bool in_game,
                                            UgcLoadoutLibrary library) {
    const LiveMatchState& live = services_.live_match;
    std::vector<std::string> chosen_prefabs;
    std::vector<std::uint8_t> chosen_items;
    const std::optional<std::uint8_t> local = services_.live->local_player_id();
    if (const network::RemotePlayerReplica* entry = local ? live.roster.player(*local) : nullptr;
        in_game && entry) {
        chosen_prefabs = entry->prefabs;
        chosen_items = entry->items;
    }
    const std::vector<std::uint8_t> ids = reported_objective_ids(live.ugc_objectives);
    const std::vector<UgcLoadoutObjective> objectives = services_.editor->ugc_loadout_objectives();
    ugc_loadout_menu.configure(library, live.state_info.prefab_names, ids, chosen_prefabs,
                               chosen_items, team, in_game, objectives);
    return true;
}

void LoadoutRoomImpl::open_ugc_loadout_from_pause(UgcLoadoutLibrary library) {
    const std::optional<std::uint8_t> local = services_.live->local_player_id();
    const network::RemotePlayerReplica* entry =
        local ? services_.live_match.roster.player(*local) : nullptr;
    if (!services_.input->match_connected() || services_.live_match.ugc_role == 0 || !entry) return;
    if (!configure_ugc_loadout(entry->team, true, library)) return;
    services_.overlays->show_ugc_loadout_from_pause();
    if (services_.navigation.push(FrontendScreen::ClassSelection))
        services_.input->play_menu_sound(menu_sound::confirm);
}

ui::DrawList LoadoutRoomImpl::ugc_loadout_draw_list(ui::PixelExtent extent) const {
    return UgcLoadoutPresentation().build(ugc_loadout_menu, extent);
}

void LoadoutRoomImpl::ugc_loadout_pointer_release(std::optional<ui::Point> pixels) {
    if (!pixels) {
        ugc_loadout_menu.pointer_move(std::nullopt);
        return;
    }
    const std::optional<UgcLoadoutAction> action = ugc_loadout_menu.click(*pixels);
    if (!action) {
        play_ugc_loadout_cue(ugc_loadout_menu.take_audio_cue());
        return;
    }
    // The action's own handling plays its sound.
    (void)ugc_loadout_menu.take_audio_cue();
    handle_ugc_loadout_action(*action);
}

void LoadoutRoomImpl::ugc_loadout_pointer_move(std::optional<ui::Point> pixels) {
    ugc_loadout_menu.pointer_move(pixels);
}

void LoadoutRoomImpl::ugc_loadout_wheel(std::int32_t steps) {
    ugc_loadout_menu.scroll_rows(steps > 0 ? -1 : 1);
    play_ugc_loadout_cue(ugc_loadout_menu.take_audio_cue());
}

void LoadoutRoomImpl::ugc_loadout_input(ui::InputEvent event) {
    if (event.phase == ui::InputPhase::Release) return;
    if (event.kind == ui::InputEventKind::Activate) {
        if (event.phase == ui::InputPhase::Press)
            handle_ugc_loadout_action(UgcLoadoutAction::select);
        return;
    }
    if (event.kind != ui::InputEventKind::Left && event.kind != ui::InputEventKind::Right) return;
    const std::size_t count = ugc_loadout_menu.tabs().size();
    if (count == 0) return;
    const std::size_t current = ugc_loadout_menu.current_tab_index();
    const bool left = event.kind == ui::InputEventKind::Left;
    ugc_loadout_menu.select_tab(left ? (current + count - 1) % count : (current + 1) % count);
    play_ugc_loadout_cue(UgcLoadoutAudioCue::scroll);
}

void LoadoutRoomImpl::handle_ugc_loadout_action(UgcLoadoutAction action) {
    if (action == UgcLoadoutAction::back) {
        services_.input->handle_back_press();
        return;
    }
    // The loadout is the editor server's to take: without one, or before it
    // gave this client a player, Select says so rather than doing nothing.
    if (!services_.live->has_connection() || !services_.live->local_player_id()) {
        services_.show_screen_notice(FrontendScreen::ClassSelection,
                                     "The loadout could not be selected: no map editor server is "
                                     "connected to take it.");
        return;
    }
    // A choice the server cannot be sent is said on this screen by the
    // team selection that sends it.
    services_.overlays->submit_loadout_selection(ugc_loadout_menu.selection(),
                                                 ugc_loadout_menu.team());
}

void LoadoutRoomImpl::play_ugc_loadout_cue(std::optional<UgcLoadoutAudioCue> cue) {
    SoundPort* port = services_.cue.sound_access().live();
    if (!cue || !port) return;
    switch (*cue) {
        case UgcLoadoutAudioCue::scroll:
            port->play_menu_scroll();
            return;
        case UgcLoadoutAudioCue::confirm:
            port->play_menu_confirm();
            return;
        case UgcLoadoutAudioCue::back:
            port->play_menu_back();
            return;
    }
}

void LoadoutRoomImpl::apply_ugc_objectives_report(std::optional<std::uint8_t> previous_mode) {
    const LiveMatchState& live = services_.live_match;
    if (!live.ugc_objectives || live.ugc_role == 0) return;
    const bool shown = services_.overlays->selection_shows_ugc_loadout() &&
                       services_.navigation.active() == FrontendScreen::ClassSelection;
    const bool mode_changed = previous_mode && *previous_mode != live.ugc_objectives->ugc_mode;
    if (mode_changed) services_.editor->apply_ugc_mode_change(live.ugc_objectives->ugc_mode);
    const std::optional<std::uint8_t> local = services_.live->local_player_id();
    const network::RemotePlayerReplica* entry = local ? live.roster.player(*local) : nullptr;
    const std::optional<std::uint8_t> team =
        entry ? std::optional<std::uint8_t>(entry->team) : std::nullopt;
    if (mode_changed && entry && !entry->items.empty() && services_.live->has_connection()) {
        // The new mode may not need the items carried for the old one: the
        // loadout goes back to the server without them, whether the player
        // is still waiting for the spawn or already in the world.
        network::SetClassLoadoutPacket packet;
        packet.player_id = *local;
        packet.class_id = entry->class_id;
        packet.tools = entry->loadout;
        packet.prefabs = entry->prefabs;
        if (services_.live->send_to_server(network::encode_packet(packet)))
            services_.live_match.roster.update_loadout(*local, packet.class_id, packet.tools,
                                                       packet.prefabs, {});
        else
            core::diagnostic("network",
                             "failed to queue SetClassLoadout(13) after the mode change");
    }
    if (!shown) return;
    if (mode_changed && team && ugc_loadout_menu.library() != UgcLoadoutLibrary::construct) {
        configure_ugc_loadout(*team, true, UgcLoadoutLibrary::game_data);
        return;
    }
    ugc_loadout_menu.set_objectives(services_.editor->ugc_loadout_objectives());
}

void LoadoutRoomImpl::open_fixture_screen() {
    // Opened over the main menu once it has settled, as a player would.
    if (!services_.fixture_screen_opened && services_.config.fixture_screen == "custom_match" &&
        !services_.boot_preload_active &&
        services_.navigation.active() == FrontendScreen::MainMenu &&
        !services_.navigation.shell().transitioning()) {
        // No menu leads to the lobby list yet; this opens it for a look.
        services_.fixture_screen_opened = true;
        services_.navigation.push(FrontendScreen::CustomMatch);
        return;
    }
    if (services_.fixture_screen_opened ||
        services_.config.fixture_screen != ugc_loadout_fixture_screen ||
        services_.boot_preload_active ||
        services_.navigation.active() != FrontendScreen::MainMenu ||
        services_.navigation.shell().transitioning())
        return;
    services_.fixture_screen_opened = true;
    show_ugc_loadout_preview(UgcLoadoutLibrary::construct,
                             fixture_prefab_stems(services_.config.retail_asset_root), {},
                             ugc_fixture_team, false, {});
    // Leaving goes back to the menu below, as from a match's pause menu.
    services_.overlays->show_ugc_loadout_over_world();
    if (!services_.navigation.push(FrontendScreen::ClassSelection))
        core::diagnostic("ui", "the start-up screen ugc_loadout could not be opened");
}

void LoadoutRoomImpl::show_ugc_loadout_preview(UgcLoadoutLibrary library,
                                               const std::vector<std::string>& prefabs,
                                               const std::vector<std::uint8_t>& items,
                                               std::uint8_t team, bool in_game,
                                               const std::vector<UgcLoadoutObjective>& objectives) {
    ugc_loadout_menu.configure(library, prefabs, items, {}, {}, team, in_game, objectives);
}

LoadoutRoomView LoadoutRoomImpl::view() const {
    return {ugc_loadout_menu, class_loadouts.get(), saved_class_loadouts};
}

void LoadoutRoomImpl::open_class_loadouts(const std::filesystem::path& file) {
    class_loadouts = std::make_unique<ClassLoadoutStore>(file);
    saved_class_loadouts = class_loadouts->load();
}

void LoadoutRoomImpl::close_class_loadouts() {
    class_loadouts.reset();
}

bool LoadoutRoomImpl::class_loadouts_open() const {
    return class_loadouts != nullptr;
}

const ClassLoadoutMap& LoadoutRoomImpl::saved_loadouts() const {
    return saved_class_loadouts;
}

void LoadoutRoomImpl::keep_session_loadouts(const ClassLoadoutMap& session) {
    if (!class_loadouts) return;
    // Loadouts a failed write left unsaved are written again with the next.
    if (!ClassLoadoutStore::merge(saved_class_loadouts, session) && !loadouts_unsaved) return;
    std::string error;
    loadouts_unsaved = !class_loadouts->save(saved_class_loadouts, error);
    if (loadouts_unsaved) {
        // The player reads the short line in the match; the log keeps why.
        core::diagnostic("ui", error);
        services_.hud.show_banner(std::string(loadout_save_failed), false, failure_notice_seconds);
    }
}

std::unique_ptr<LoadoutRoom> LoadoutRoom::make(LoadoutServices services) {
    return std::make_unique<LoadoutRoomImpl>(std::move(services));
}

LoadoutRoomImpl::LoadoutRoomImpl(LoadoutServices services) : services_(std::move(services)) {}
LoadoutRoomImpl::~LoadoutRoomImpl() = default;

}  // namespace quarrion::frontend
