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
// Services: shell.navigation (the leave route pops the screen), shell.config
// (player_name, retail_asset_root for the subscribed maps), shell.audio and
// shell.audio_ready (the invite's confirm sound), shell.frontend_clock.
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
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/screens/create_match/create_match_configuration.h"
#include "frontend/screens/create_match/create_match_menu_model.h"
#include "frontend/shell/frontend_navigation_model.h"
#include "frontend/shell/native_frontend_module.h"
#include "frontend/shell/screen_notice.h"
#include "frontend/shell/screen_room.h"
#include "ui/draw_list.h"
#include "ui/input_event.h"
#include "ui/screen_stack.h"

namespace quarrion::frontend {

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

class CreateMatchRoom final : public ScreenRoom {
public:
    explicit CreateMatchRoom(NativeFrontendModule::Impl& shell);
    CreateMatchRoom(const CreateMatchRoom&) = delete;
    CreateMatchRoom& operator=(const CreateMatchRoom&) = delete;
    ~CreateMatchRoom();

    CreateMatchRoomView view() const;

    // The create-match pages (mode, rules, maps, the lobby): the page shell
    // takes the pointer and the wheel, the model its keys and Back, and the
    // lobby chat its typing.
    std::span<const FrontendScreen> owned_screens() const override;
    ui::DrawList screen_draw_list(FrontendScreen screen, ui::PixelExtent extent) override;
    void screen_pointer_press(FrontendScreen screen, const ScreenPointer& pointer) override;
    void screen_pointer_move(FrontendScreen screen, const ScreenPointer& pointer) override;
    void screen_pointer_release(FrontendScreen screen, const ScreenPointer& pointer,
                                std::uint8_t clicks) override;
    void screen_wheel(FrontendScreen screen, ui::Point pixels, std::int32_t steps) override;
    bool screen_input(FrontendScreen screen, ui::InputEvent event) override;
    void screen_text(FrontendScreen screen, std::string_view text) override;
    // Every page draws the one line under it.
    bool say_on_screen(FrontendScreen screen, std::string_view text) override;

    // The screen opened afresh: an empty notice line, host controls, no
    // lobby match to join, the custom maps scanned (and a Workshop sync asked
    // for), the local player alone and the pages restarted.
    void prepare_create_match();
    // The page shell started afresh on the model's page: it shows at once,
    // never sliding.
    void restart_create_match_pages();
    // The page shell's screen for a create-match page: 1000 plus the page.
    static ui::ScreenId create_match_page_screen(CreateMatchPage page);
    // The saved and subscribed custom maps offered for hosting; rescanned
    // into the model.
    std::vector<CreateMatchCustomMap> scan_create_match_custom_maps();
    void rescan_create_match_custom_maps();
    // QUARRION_FIXTURE_SCREEN's "create_match/mode", "/maps" and "/rules":
    // the design preview on that page, shown at once.
    void show_create_match_page(CreateMatchPage page);

    // The model's effects carried out: cues, page changes, the lobby and
    // local-match routes, the invite, the lobby's chat and member actions;
    // and one effect as they are carried out.
    void consume_create_match_effects(std::optional<CreateMatchMenuPresentation> before);
    void carry_out_create_match_effect(const CreateMatchEffect& effect);
    void handle_create_match_route(const CreateMatchRouteEffect& route);
    void invite_friends();
    // LOCAL MATCH, and a Steam player's START GAME: a match hosted here
    // (opened to Steam friends when Steam runs), unless one still starts.
    void start_match_on_this_computer(const CreateMatchConfiguration& configuration);

    // The screen's input: the pointer (a release with nowhere to land drops
    // the press), the wheel and the menu keys, each with its effects
    // carried out.
    void press_create_match_pointer(std::optional<ui::Point> pixels);
    void move_create_match_pointer(std::optional<ui::Point> pixels);
    void release_create_match_pointer(std::optional<ui::Point> pixels);
    void cancel_create_match_pointer();
    void scroll_create_match(std::int32_t steps);
    void handle_create_match_input(ui::InputEvent event);
    // The lobby chat's line: typed into, a character erased, sent; its
    // typing ends: its focus and text go, text input off.
    void type_create_match_chat(std::string_view text);
    void erase_create_match_chat_character();
    void send_create_match_chat();
    void end_create_match_chat();

    // The player's social lobby shown: who may change the match, whether
    // its match can be joined (busy: a join runs), its members, chat and
    // name, whether the owner may manage members, and its settings (checked
    // by the model against its tables).
    void show_lobby_host_authority(bool authority);
    void show_lobby_match_join(bool available, bool busy);
    void show_lobby_players(std::vector<CreateMatchPlayer> players);
    void show_lobby_chat(std::vector<CreateMatchChatLine> lines);
    void show_lobby_name(std::string name);
    void enable_lobby_member_management(bool enabled);
    void apply_lobby_configuration(CreateMatchConfiguration configuration);

private:
    // The frontend's services, and the other rooms through their functions.
    NativeFrontendModule::Impl& shell;

    CreateMatchMenuModel create_match_menu;
    FrontendShellModel create_match_pages;
    // A page's presentation kept across a page change; every restart of the
    // pages clears it.
    std::optional<CreateMatchMenuPresentation> create_match_presentation;
    ScreenNotice notice;
};

}  // namespace quarrion::frontend
