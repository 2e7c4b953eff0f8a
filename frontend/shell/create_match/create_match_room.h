#pragma once
// The create-match room: the create-match screens and what their effects do.
//
// Owns the four create-match screens (FrontendScreen::CreateMatch,
// CreateMatchRules, CreateMatchMaps and CreateMatchLobby): their model
// `create_match_menu`, the page shell `create_match_pages` that shows one
// page at a time (ui::ScreenId 1000 plus the page) and a kept page
// presentation. The screens are also the view of the player's social
// lobby, which the social room keeps in step through the show_lobby_...
// functions.
//
// Threads: the frontend thread runs every function here; the room starts no
// task or thread of its own (the custom maps are scanned on the frontend
// thread when the screen opens and when the Workshop sync finishes a pass).
//
// The pages' notice line is the room's own: what a refused route or action
// says, and what another room says there through say_on_screen.
//
// It is made with the services it uses (CreateMatchServices): the
// navigation (the leave route pops the screen), the configuration
// (player_name, retail_asset_root for the subscribed maps), the invite's
// confirm sound, the frontend's clock and the rooms it calls, all made after
// it.
//
// Other rooms:
// - social_room: social_snapshot, has_social_client, social_connected,
//   lobby_request_running, lobby_match_start_running,
//   queue_leave_after_lobby_request, submit_social_intent,
//   start_active_social_lobby, leave_active_social_lobby,
//   queue_social_settings, send_active_lobby_chat, send_lobby_member_action,
//   open_friends_lobby;
// - hosting_room: start_local_match and its local-match flags;
// - input_room: play_menu_sound, set_text_input;
// - projects_room: ugc_maps_root;
// - steam_room: request_workshop_sync and the hosted match's Steam invite.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/screens/create_match/create_match_configuration.h"
#include "frontend/screens/create_match/create_match_menu_model.h"
#include "frontend/shell/frontend_navigation_model.h"
#include "frontend/shell/screen_notice.h"
#include "frontend/shell/screen_room.h"
#include "ui/draw_list.h"
#include "ui/input_event.h"
#include "ui/screen_stack.h"

namespace quarrion::frontend {

class HostingRoom;
class InputRoom;
class ProjectsRoom;
class SocialRoom;
class SteamRoom;
struct NativeFrontendConfig;

// What the room uses of the frontend, valid while the room is.
struct CreateMatchServices {
    FrontendNavigationModel& navigation;
    const NativeFrontendConfig& config;
    // The menu's confirm sound, when the frontend's audio runs.
    std::function<void()> play_confirm_sound;
    const std::function<std::chrono::steady_clock::time_point()>& clock;
    // The slots of the rooms it calls: each is made after this one and
    // filled before any call.
    const std::unique_ptr<SocialRoom>& social;
    const std::unique_ptr<HostingRoom>& hosting;
    const std::unique_ptr<InputRoom>& input;
    const std::unique_ptr<ProjectsRoom>& projects;
    const std::unique_ptr<SteamRoom>& steam;
};

// What the create-match screens draw from and the other rooms and the tests
// read: the model (the page, the configuration, the lobby's name, players
// and chat, the custom maps), the page shell (the page shown, whether it
// takes input), the page presentation kept across a page change and the
// notice line under the pages, read-only, valid while the room is.
struct CreateMatchRoomView {
    const CreateMatchMenuModel& menu;
    const FrontendShellModel& pages;
    const std::optional<CreateMatchMenuPresentation>& presentation;
    const std::string& notice;
};

class CreateMatchRoom : public ScreenRoom {
public:
    CreateMatchRoom(const CreateMatchRoom&) = delete;
    CreateMatchRoom& operator=(const CreateMatchRoom&) = delete;
    // The room is made by the shell; its state and its private steps
    // are its own (create_match_room_impl.h, which only its sources include).
    static std::unique_ptr<CreateMatchRoom> make(CreateMatchServices services);
    virtual ~CreateMatchRoom() = default;

    virtual CreateMatchRoomView view() const = 0;

    // The screen opened afresh: an empty notice line, host controls, no
    // lobby match to join, the custom maps scanned (and a Workshop sync asked
    // for), the local player alone and the pages restarted.
    virtual void prepare_create_match() = 0;
    // The page shell started afresh on the model's page: it shows at once,
    // never sliding.
    virtual void restart_create_match_pages() = 0;
    // The page shell's screen for a create-match page: 1000 plus the page.
    static ui::ScreenId create_match_page_screen(CreateMatchPage page);
    // The create-match page of the model, with the notice line under it.
    static ui::DrawList page_draw_list(const CreateMatchMenuModel& model, ui::PixelExtent extent,
                                       std::string_view notice);
    // The saved and subscribed custom maps offered for hosting; rescanned
    // into the model.
    virtual std::vector<CreateMatchCustomMap> scan_create_match_custom_maps() = 0;
    virtual void rescan_create_match_custom_maps() = 0;
    // QUARRION_FIXTURE_SCREEN's "create_match/mode", "/maps" and "/rules":
    // the design preview on that page, shown at once.
    virtual void show_create_match_page(CreateMatchPage page) = 0;

    // The model's effects carried out: cues, page changes, the lobby and
    // local-match routes, the invite, the lobby's chat and member actions;
    // and one effect as they are carried out.
    virtual void consume_create_match_effects(
        std::optional<CreateMatchMenuPresentation> before) = 0;
    virtual void carry_out_create_match_effect(const CreateMatchEffect& effect) = 0;
    virtual void handle_create_match_route(const CreateMatchRouteEffect& route) = 0;
    virtual void invite_friends() = 0;
    // LOCAL MATCH, and a Steam player's START GAME: a match hosted here
    // (opened to Steam friends when Steam runs), unless one still starts.
    virtual void start_match_on_this_computer(const CreateMatchConfiguration& configuration) = 0;

    // The screen's input: the pointer (a release with nowhere to land drops
    // the press), the wheel and the menu keys, each with its effects
    // carried out.
    virtual void press_create_match_pointer(std::optional<ui::Point> pixels) = 0;
    virtual void move_create_match_pointer(std::optional<ui::Point> pixels) = 0;
    virtual void release_create_match_pointer(std::optional<ui::Point> pixels) = 0;
    virtual void cancel_create_match_pointer() = 0;
    virtual void scroll_create_match(std::int32_t steps) = 0;
    virtual void handle_create_match_input(ui::InputEvent event) = 0;
    // The lobby chat's line: typed into, a character erased, sent; its
    // typing ends: its focus and text go, text input off.
    virtual void type_create_match_chat(std::string_view text) = 0;
    virtual void erase_create_match_chat_character() = 0;
    virtual void send_create_match_chat() = 0;
    virtual void end_create_match_chat() = 0;

    // The player's social lobby shown: who may change the match, whether
    // its match can be joined (busy: a join runs), its members, chat and
    // name, whether the owner may manage members, and its settings (checked
    // by the model against its tables).
    virtual void show_lobby_host_authority(bool authority) = 0;
    virtual void show_lobby_match_join(bool available, bool busy) = 0;
    virtual void show_lobby_players(std::vector<CreateMatchPlayer> players) = 0;
    virtual void show_lobby_chat(std::vector<CreateMatchChatLine> lines) = 0;
    virtual void show_lobby_name(std::string name) = 0;
    virtual void enable_lobby_member_management(bool enabled) = 0;
    virtual void apply_lobby_configuration(CreateMatchConfiguration configuration) = 0;

protected:
    CreateMatchRoom() = default;
};

}  // namespace quarrion::frontend
