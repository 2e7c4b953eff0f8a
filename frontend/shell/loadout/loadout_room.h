#pragma once
// The loadouts: the map editor's loadout screen, shown in place of the class
// cards, and the player's saved class loadouts (the "class_loadouts.json"
// store beside the settings file and the loadouts it holds).
//
// The room's state is its own: the other rooms, the shell's routing and the
// screen's drawing change it through the named functions below and read it
// through view(). What the map editor's loadout could not do (a selection no
// server takes) is said on its screen, the class selection's notice.
//
// Thread: the frontend thread; the store reads and writes its file there,
// and the room starts no task or thread.
//
// It is made with the services it uses (LoadoutServices): the match state
// (the roster and the objective reports), the navigation, the configuration
// (the fixture screen and the asset root), the class selection's notice, the
// start-up screen's flags, the shared status line (read only: what the class
// selection's submission said) and the rooms it calls. A failed write of the
// saved loadouts is said in the match's banner; a loadout the server could
// not be sent after a mode change goes to the log.
//
// Other rooms:
// - overlays_room: show_ugc_loadout_from_pause, show_ugc_loadout_over_world,
//   selection_shows_ugc_loadout, submit_loadout_selection;
// - input_room: match_connected, play_menu_sound, handle_back_press;
// - live_room: local_player_id, and its connection and whether the first
//   player was sent;
// - editor_room: ugc_loadout_objectives, apply_ugc_mode_change;
// - cue_room: sound_access;
// - hud_room: show_banner.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frontend/screens/match_menus/class_loadout_store.h"
#include "frontend/screens/ugc/ugc_loadout_menu.h"
#include "frontend/shell/shell_types.h"
#include "ui/draw_list.h"
#include "ui/input_event.h"

namespace quarrion::frontend {

class CueRoom;
class EditorRoom;
class FrontendNavigationModel;
class HudRoom;
class InputRoom;
class LiveMatchRoom;
class OverlaysRoom;
struct LiveMatchState;
struct NativeFrontendConfig;

// What the room uses of the frontend, valid while the room is.
struct LoadoutServices {
    LiveMatchState& live_match;
    FrontendNavigationModel& navigation;
    const NativeFrontendConfig& config;
    // What a room says under a screen until the player leaves it.
    std::function<void(FrontendScreen, std::string)> show_screen_notice;
    // The start-up screen is opened once, past the boot preload.
    bool& fixture_screen_opened;
    const bool& boot_preload_active;
    HudRoom& hud;
    CueRoom& cue;
    // The slots of the rooms made after this one; filled before any call.
    const std::unique_ptr<InputRoom>& input;
    const std::unique_ptr<OverlaysRoom>& overlays;
    const std::unique_ptr<LiveMatchRoom>& live;
    const std::unique_ptr<EditorRoom>& editor;
};

// What the map editor's loadout screen draws from and the tests read: the
// room's state, read-only, valid while the room is.
struct LoadoutRoomView {
    const UgcLoadoutMenuModel& ugc_loadout;
    // The saved class loadouts' store (null while none is open) and the
    // loadouts it holds.
    const ClassLoadoutStore* class_loadouts;
    const ClassLoadoutMap& saved_class_loadouts;
};

class LoadoutRoom {
public:
    LoadoutRoom(const LoadoutRoom&) = delete;
    LoadoutRoom& operator=(const LoadoutRoom&) = delete;
    // The room is made by the shell; its state and its private steps
    // are its own (loadout_room_impl.h, which only its sources include).
    static std::unique_ptr<LoadoutRoom> make(LoadoutServices services);
    virtual ~LoadoutRoom() = default;

    virtual LoadoutRoomView view() const = 0;

    // The map editor's loadout in place of the class cards.
    // configure_ugc_loadout fills the model from the match (prefab names, the
    // mode's objectives, the player's current loadout when in game); false
    // when it cannot, so that the class cards are shown. The rest routes the
    // screen's input, sounds and objective reports and opens it from the
    // pause menu or at start-up.
    virtual bool configure_ugc_loadout(
        std::uint8_t team, bool in_game,
        UgcLoadoutLibrary library = UgcLoadoutLibrary::construct) = 0;
    virtual void open_ugc_loadout_from_pause(UgcLoadoutLibrary library) = 0;
    virtual ui::DrawList ugc_loadout_draw_list(ui::PixelExtent extent) const = 0;
    virtual void ugc_loadout_pointer_move(std::optional<ui::Point> pixels) = 0;
    virtual void ugc_loadout_pointer_release(std::optional<ui::Point> pixels) = 0;
    virtual void ugc_loadout_wheel(std::int32_t steps) = 0;
    virtual void ugc_loadout_input(ui::InputEvent event) = 0;
    virtual void handle_ugc_loadout_action(UgcLoadoutAction action) = 0;
    virtual void play_ugc_loadout_cue(std::optional<UgcLoadoutAudioCue> cue) = 0;
    virtual void apply_ugc_objectives_report(std::optional<std::uint8_t> previous_mode) = 0;
    virtual void open_fixture_screen() = 0;
    // The design preview's loadout: the screen shows `library` with these
    // prefabs, items and objectives for `team`, in the frame of a match's
    // (in_game) or of the menus (the start-up screen "ugc_loadout"), with
    // nothing carried yet.
    virtual void show_ugc_loadout_preview(UgcLoadoutLibrary library,
                                          const std::vector<std::string>& prefabs,
                                          const std::vector<std::uint8_t>& items, std::uint8_t team,
                                          bool in_game,
                                          const std::vector<UgcLoadoutObjective>& objectives) = 0;

    // The saved class loadouts: the store opened on `file` (and the loadouts
    // it holds read), closed, and whether it is open.
    virtual void open_class_loadouts(const std::filesystem::path& file) = 0;
    virtual void close_class_loadouts() = 0;
    virtual bool class_loadouts_open() const = 0;
    virtual const ClassLoadoutMap& saved_loadouts() const = 0;
    // The class screen's loadouts merged into the saved ones, and the store
    // written when they changed or the last write failed; a failed write
    // says so in the match's banner.
    virtual void keep_session_loadouts(const ClassLoadoutMap& session) = 0;

protected:
    LoadoutRoom() = default;
};

}  // namespace quarrion::frontend
