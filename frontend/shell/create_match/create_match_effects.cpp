// The create-match menu's effects carried out on the running client: cues,
// the page shell, the lobby and local-match routes, the invite action and the
// lobby's chat and member actions.
#include <array>
#include <chrono>
#include <filesystem>
#include <memory>
#include <utility>

#include "core/diagnostic.h"
#include "frontend/input/key_chords.h"
#include "frontend/screens/create_match/create_match_presentation.h"
#include "frontend/shell/create_match/create_match_room_impl.h"
#include "frontend/shell/hosting/hosting_room.h"
#include "frontend/shell/input/input_room.h"
#include "frontend/shell/native_frontend_config.h"
#include "frontend/shell/projects/projects_room.h"
#include "frontend/shell/social/social_room.h"
#include "frontend/shell/steam/steam_room.h"
#include "network/online/emberline_social_client.h"

namespace quarrion::frontend {

namespace {

// Joins several lambdas into one callable whose overloads std::visit chooses from by the type
// held. An effect type added to the variant without a handler that accepts it does not compile, so
// it cannot be overlooked.
template <typename... Handlers>
struct Overloaded : Handlers... {
    using Handlers::operator()...;
};
// Lets the handler types be deduced from the braces, since the type of a lambda cannot be written
// out.
template <typename... Handlers>
Overloaded(Handlers...) -> Overloaded<Handlers...>;

}  // namespace

CreateMatchRoomView CreateMatchRoomImpl::view() const {
    return {create_match_menu, create_match_pages, create_match_presentation, notice.text()};
}

// Called after whatever may make the menu record effects: a click, the wheel, an input, a page
// change or a sent chat line. It drains them in the order the menu gives them, and a call that
// finds none does nothing.
void CreateMatchRoomImpl::consume_create_match_effects(
    std::optional<CreateMatchMenuPresentation> before) {
    if (create_match_menu.take_defaults_applied())
        notice.say(create_match_menu.page() == CreateMatchPage::rules
                       ? "The game rules are back to their defaults."
                       : "The match options are back to their defaults.");
    for (const CreateMatchEffect& effect : create_match_menu.take_effects()) {
        if (std::holds_alternative<CreateMatchPageChangedEffect>(effect)) before.reset();
        carry_out_create_match_effect(effect);
    }
}

// Each kind of effect has one handler. The menu merely records what the player asked for; the
// calls into the other rooms are made here, and where one reports failure the player is told
// through the notice.
void CreateMatchRoomImpl::carry_out_create_match_effect(const CreateMatchEffect& effect) {
    std::visit(
        Overloaded{
            [&](const CreateMatchSoundEffect& sound) {
                services_.input->play_menu_sound(static_cast<std::uint8_t>(sound.sound));
            },
            [&](const CreateMatchPageChangedEffect& page) {
                // A new page shows at once and takes input at once: the
                // shell starts afresh, so it never slides.
                create_match_presentation.reset();
                // A new shell model is made rather than the old one moved on, because a running
                // model would treat the change of page as a transition and hold back input
                // meanwhile.
                create_match_pages = FrontendShellModel{};
                create_match_pages.start(create_match_page_screen(page.to));
            },
            [&](const CreateMatchConfigurationChangedEffect& changed) {
                services_.social->queue_social_settings(changed.configuration);
            },
            [&](const CreateMatchRouteEffect& route) { handle_create_match_route(route); },
            [&](const CreateMatchPlatformActionEffect& action) {
                // Inviting friends is the one platform action carried out here; any other passes
                // without effect.
                if (action.action == CreateMatchPlatformAction::invite_friends) invite_friends();
            },
            [&](const CreateMatchChatEffect& chat) {
                if (!services_.social->send_active_lobby_chat(chat.text))
                    notice.say("Could not send lobby chat. Please retry.");
            },
            [&](const CreateMatchMemberEffect& member) {
                if (!services_.social->send_lobby_member_action(member))
                    notice.say(
                        "The member action could not be queued. Refresh the lobby and retry.");
            },
        },
        effect);
}

// Opening a page may record effects, and they are carried out at once, so that the page shell does
// not lag behind the menu until the next input.
void CreateMatchRoomImpl::show_create_match_page(CreateMatchPage page) {
    create_match_menu.open_page(page);
    consume_create_match_effects(std::nullopt);
}

// The fixed offset keeps one id for each page: a page whose value is 2 becomes 1002. Starting the
// shell and restarting it both go through here, so the ids agree.
ui::ScreenId CreateMatchRoom::create_match_page_screen(CreateMatchPage page) {
    return 1000 + static_cast<ui::ScreenId>(page);
}

// Goes through the two folders with the same rules and gathers the maps into one list. A folder
// that does not exist adds nothing, and a map without a usable mode is still handed on, with its
// mode list empty.
std::vector<CreateMatchCustomMap> CreateMatchRoomImpl::scan_create_match_custom_maps() {
    // The player's saved projects, then the subscribed maps the Workshop sync
    // keeps under the asset tree. A project named like the other folder's
    // ("Subscribed_...") is left out of each: names and modes are checked and
    // sorted by the model.
    std::vector<CreateMatchCustomMap> maps;
    const std::pair<std::filesystem::path, bool> folders[] = {
        {services_.projects->ugc_maps_root(), false},
        {services_.config.retail_asset_root / "ugc" / "maps", true}};
    for (const auto& [folder, subscribed] : folders) {
        // With an error code the test answers false for a missing or unreadable folder, where the
        // form without one could throw.
        std::error_code error;
        if (!std::filesystem::is_directory(folder, error)) continue;
        for (const UgcLocalMapRecord& record : scan_ugc_projects(folder).maps) {
            // Takes the file name without its last extension: desert.json gives desert, and
            // desert.v2.json gives desert.v2.
            const std::string stem = std::filesystem::path(record.sidecar_name).stem().string();
            const bool named_subscribed = stem.size() >= 11 && stem.starts_with("Subscribed_");
            // Name and folder must agree. Subscribed_desert among the player's projects gives true
            // against false and is skipped, as is plain desert among the Workshop maps, with false
            // against true. So a map is not listed on the wrong side.
            if (named_subscribed != subscribed) continue;
            CreateMatchCustomMap map{stem, record.title, record.author, {}, subscribed};
            // The entry starts with no modes and gets the named ones here; a status with an empty
            // mode names nothing that could be played.
            for (const UgcPublishModeStatus& status : record.mode_statuses)
                if (!status.mode.empty()) map.modes.push_back(status.mode);
            maps.push_back(std::move(map));
        }
    }
    return maps;
}

void CreateMatchRoomImpl::rescan_create_match_custom_maps() {
    create_match_menu.set_custom_maps(scan_create_match_custom_maps());
}

void CreateMatchRoomImpl::handle_create_match_route(const CreateMatchRouteEffect& route) {
    // The snapshot is taken once, so every decision below rests on the same state of the lobby. It
    // must be read through active_lobby only after the check that both the snapshot and its lobby
    // exist.
    const std::optional<network::EmberlineSocialSnapshot> snapshot =
        services_.social->social_snapshot();
    const bool active_lobby = snapshot && snapshot->active_lobby.has_value();
    switch (route.route) {
        case CreateMatchRoute::join_lobby_match:
            // Joining needs a server id as well as a state in which the server can be entered,
            // ready or in_game. In any other case the join option is withdrawn, so that the player
            // does not press it again for a match that is gone.
            if (active_lobby && !snapshot->active_lobby->server_id.empty() &&
                (snapshot->active_lobby->state == "ready" ||
                 snapshot->active_lobby->state == "in_game")) {
                services_.social->submit_social_intent(
                    {FriendsLobbyActionKind::join_game, snapshot->active_lobby->server_id, {}});
                return;
            }
            create_match_menu.set_match_join_available(false, false);
            notice.say("The hosted match is no longer available. Waiting for the lobby to update.");
            return;
        case CreateMatchRoute::start_local_match:
            start_match_on_this_computer(route.configuration);
            return;
        case CreateMatchRoute::start_lobby_match:
            // Without an online account there is no online lobby; a Steam
            // player's friends join over Steam the match hosted here, which
            // the Steam host tunnel opens to them once it runs.
            if (services_.social->without_online_account() && services_.steam->steam_ready()) {
                core::diagnostic("hosting",
                                 "starting a match for Steam friends: no online "
                                 "account, so no online lobby");
                start_match_on_this_computer(route.configuration);
            } else if (!services_.social->has_social_client()) {
                notice.say(
                    "Online lobbies are unavailable. Use Local Match to play on this computer.");
            } else if (active_lobby) {
                if (!services_.social->start_active_social_lobby(route.configuration, false))
                    notice.say("Could not start the lobby. Please retry.");
            } else {
                services_.social->submit_social_intent(
                    {FriendsLobbyActionKind::create_lobby, {}, {}});
            }
            return;
        case CreateMatchRoute::leave:
            // Leaving has three cases. While a lobby request is still running and no lobby is
            // there yet, the leave is queued, because walking away now could leave the player in a
            // lobby that arrives later. With no client or no lobby the screen simply closes. With
            // a lobby, the leave is sent and the screen stays open here.
            if (services_.social->lobby_request_running() &&
                services_.social->has_social_client() && !active_lobby) {
                services_.social->queue_leave_after_lobby_request();
                notice.say("Finishing the lobby request, then leaving...");
            } else if (!services_.social->has_social_client() || !active_lobby) {
                services_.navigation.pop();
            } else if (!services_.social->leave_active_social_lobby()) {
                notice.say("Could not queue Leave Lobby. Please retry.");
            }
            return;
        default:
            return;
    }
}

// Both the local route and the Steam route of the lobby button end here. The checks keep a second
// match from starting beside one that is starting or being cleaned up, and each refusal tells the
// player why.
void CreateMatchRoomImpl::start_match_on_this_computer(
    const CreateMatchConfiguration& configuration) {
    // A pending cleanup is looked at first, and its message depends on whether the server is still
    // launching: a launch can be cancelled with Back, a cleanup just has to finish.
    if (services_.hosting->server_cleanup_pending()) {
        notice.say(services_.hosting->server_launching()
                       ? "A match is already starting. Use Back to cancel it first."
                       : "Finishing the previous server cleanup. Try Local Match again in a "
                         "moment.");
    } else if (services_.social->lobby_match_start_running() ||
               services_.hosting->match_starting()) {
        notice.say("A match is already starting. Use Back to cancel it first.");
    } else {
        // An empty error means that the start was accepted. Anything else is shown as it came from
        // the hosting room.
        if (RoomResult started = services_.hosting->start_local_match(configuration, false);
            !started.error.empty())
            notice.say(std::move(started.error));
    }
}

void CreateMatchRoomImpl::end_create_match_chat() {
    // Without this return, text input would be switched off even when the chat was not being typed
    // into, and another field that uses it would stop receiving text.
    if (!create_match_menu.chat_focused()) return;
    create_match_menu.cancel_chat();
    services_.input->set_text_input(false);
}

void CreateMatchRoomImpl::invite_friends() {
    const std::chrono::steady_clock::time_point time = services_.clock();
    // Offline from the social service, a match hosted over Steam invites
    // through the Steam overlay, and so does a player without an online
    // account, whose friends are Steam's; otherwise, or when the overlay does
    // not open, through the friends-and-lobby screen (which lists a Steam
    // player's Steam friends).
    const bool social_online = services_.social->social_connected(time);
    // Three cases: without an online account the Steam friends are invited directly; with an
    // account but no connection the match hosted over Steam is tried; with a connection the result
    // is false and no overlay is asked for. False leads on to the friends-and-lobby screen below.
    const bool invited = services_.social->without_online_account()
                             ? services_.steam->invite_steam_friends()
                             : !social_online && services_.steam->invite_to_hosted_match();
    if (invited) {
        services_.play_confirm_sound();
        core::diagnostic("steam", "the invite dialog is open");
        notice.say(
            "Steam's invite dialog is open: friends who accept join your match through Steam.");
        return;
    }
    services_.social->open_friends_lobby(time);
}

// Puts the menu into the state of a fresh host: no old notice, host rights, no match to join, and
// the local player alone in the list. Lobby updates that arrive afterwards overwrite these values,
// so this must run before the lobby is opened.
void CreateMatchRoomImpl::prepare_create_match() {
    notice.clear();
    create_match_menu.set_host_authority(true);
    create_match_menu.set_match_join_available(false, false);
    // The scan finds the maps on the disk at this moment. The sync is asked for afterwards, so
    // maps it brings in later are listed after another rescan.
    rescan_create_match_custom_maps();
    services_.steam->request_workshop_sync();
    create_match_menu.set_players(
        {CreateMatchPlayer{0, services_.config.player_name, "TEAM_NEUTRAL", true, true, false}});
    restart_create_match_pages();
}

// The create-match screens share one notice, so the screen asked for makes no difference and the
// text is always accepted.
bool CreateMatchRoomImpl::say_on_screen(FrontendScreen, std::string_view text) {
    notice.say(std::string(text));
    return true;
}

void CreateMatchRoomImpl::restart_create_match_pages() {
    // The pages show at once: the shell starts on the open page, never sliding.
    create_match_pages = FrontendShellModel{};
    create_match_pages.start(create_match_page_screen(create_match_menu.page()));
    create_match_presentation.reset();
}

void CreateMatchRoomImpl::show_lobby_host_authority(bool authority) {
    create_match_menu.set_host_authority(authority);
}

void CreateMatchRoomImpl::show_lobby_match_join(bool available, bool busy) {
    create_match_menu.set_match_join_available(available, busy);
}

void CreateMatchRoomImpl::show_lobby_players(std::vector<CreateMatchPlayer> players) {
    create_match_menu.set_players(std::move(players));
}

void CreateMatchRoomImpl::show_lobby_chat(std::vector<CreateMatchChatLine> lines) {
    create_match_menu.set_chat_lines(std::move(lines));
}

void CreateMatchRoomImpl::show_lobby_name(std::string name) {
    create_match_menu.set_lobby_name(std::move(name));
}

void CreateMatchRoomImpl::enable_lobby_member_management(bool enabled) {
    create_match_menu.set_member_management_enabled(enabled);
}

// Hands the lobby's settings to the menu without draining effects. Whatever the menu records for
// it waits for the next call to consume_create_match_effects.
void CreateMatchRoomImpl::apply_lobby_configuration(CreateMatchConfiguration configuration) {
    create_match_menu.apply_authoritative_configuration(std::move(configuration));
}

void CreateMatchRoomImpl::press_create_match_pointer(std::optional<ui::Point> pixels) {
    create_match_menu.pointer_press(pixels);
}

void CreateMatchRoomImpl::move_create_match_pointer(std::optional<ui::Point> pixels) {
    create_match_menu.pointer_move(pixels);
}

void CreateMatchRoomImpl::release_create_match_pointer(std::optional<ui::Point> pixels) {
    // No point means that the pointer was let go elsewhere. The press is dropped and nothing is
    // activated, so no effects need to be carried out.
    if (!pixels) {
        create_match_menu.pointer_press(std::nullopt);
        return;
    }
    CreateMatchMenuPresentation before = create_match_menu.presentation();
    create_match_menu.pointer_release(*pixels);
    // The click may have put the focus into the chat or taken it out, so text input is set from
    // the menu's state after the release rather than from the point that was hit.
    services_.input->set_text_input(create_match_menu.chat_focused());
    consume_create_match_effects(std::move(before));
}

// Ends hover and press without a release, so a button held down at that moment does not fire.
void CreateMatchRoomImpl::cancel_create_match_pointer() {
    create_match_menu.pointer_move(std::nullopt);
    create_match_menu.pointer_press(std::nullopt);
}

void CreateMatchRoomImpl::scroll_create_match(std::int32_t steps) {
    CreateMatchMenuPresentation before = create_match_menu.presentation();
    create_match_menu.mouse_wheel(steps);
    consume_create_match_effects(std::move(before));
}

void CreateMatchRoomImpl::handle_create_match_input(ui::InputEvent event) {
    CreateMatchMenuPresentation before = create_match_menu.presentation();
    create_match_menu.handle(event);
    consume_create_match_effects(std::move(before));
}

void CreateMatchRoomImpl::type_create_match_chat(std::string_view text) {
    create_match_menu.append_chat_text(text);
}

void CreateMatchRoomImpl::erase_create_match_chat_character() {
    create_match_menu.erase_chat_code_point();
}

// Submitting makes the menu record the line as an effect. It is carried out at once, which sends
// it to the lobby or tells the player that it could not be sent.
void CreateMatchRoomImpl::send_create_match_chat() {
    create_match_menu.submit_chat();
    consume_create_match_effects(std::nullopt);
}

namespace {

// The array has static storage, so the span that owned_screens returns stays valid.
// screen_event_done tests the same screens as a range from CreateMatch to CreateMatchLobby, so a
// screen added here must also lie between those two in the enumeration.
constexpr std::array create_match_screens{
    FrontendScreen::CreateMatch, FrontendScreen::CreateMatchRules, FrontendScreen::CreateMatchMaps,
    FrontendScreen::CreateMatchLobby};

}  // namespace

std::span<const FrontendScreen> CreateMatchRoomImpl::owned_screens() const {
    return create_match_screens;
}

// Draws from its arguments alone and touches no state of a room, so a page can be drawn from any
// menu model it is given.
ui::DrawList CreateMatchRoom::page_draw_list(const CreateMatchMenuModel& model,
                                             ui::PixelExtent extent, std::string_view notice) {
    return CreateMatchPresentation().build(model.presentation(),
                                           {window_extent_of(extent), 1000, notice});
}

ui::DrawList CreateMatchRoomImpl::screen_draw_list(FrontendScreen, ui::PixelExtent extent) const {
    return page_draw_list(create_match_menu, extent, notice.text());
}

// The pointer, wheel and input handlers ignore which of the screens is shown, because one menu
// model stands behind all of them and knows its own page.
void CreateMatchRoomImpl::screen_pointer_press(FrontendScreen, const ScreenPointer& pointer) {
    press_create_match_pointer(pointer.pixels);
}

void CreateMatchRoomImpl::screen_pointer_move(FrontendScreen, const ScreenPointer& pointer) {
    move_create_match_pointer(pointer.pixels);
}

void CreateMatchRoomImpl::screen_pointer_release(FrontendScreen, const ScreenPointer& pointer,
                                                 std::uint8_t) {
    release_create_match_pointer(pointer.pixels);
}

void CreateMatchRoomImpl::screen_wheel(FrontendScreen, ui::Point, std::int32_t steps) {
    scroll_create_match(steps);
}

bool CreateMatchRoomImpl::screen_input(FrontendScreen, ui::InputEvent event) {
    handle_create_match_input(event);
    return true;
}

void CreateMatchRoomImpl::screen_text(FrontendScreen, std::string_view text) {
    // Text that arrives while the chat has no focus is dropped here, so stray typing does not end
    // up in the line.
    if (create_match_menu.chat_focused()) type_create_match_chat(text);
}

std::unique_ptr<CreateMatchRoom> CreateMatchRoom::make(CreateMatchServices services) {
    return std::make_unique<CreateMatchRoomImpl>(std::move(services));
}

CreateMatchRoomImpl::CreateMatchRoomImpl(CreateMatchServices services)
    : services_(std::move(services)) {}
CreateMatchRoomImpl::~CreateMatchRoomImpl() = default;

// While the lobby chat is typed into, it has every key: Enter sends the
// line, Escape ends the typing, Backspace erases.
ScreenKey CreateMatchRoomImpl::screen_key_down(FrontendScreen, const platform::WindowEvent& event) {
    // Without chat focus the key is passed on, and the usual menu handling gets it.
    if (!create_match_menu.chat_focused()) return ScreenKey::onward;
    const bool first = !event.repeat;
    // Enter and Escape count on the first press, so holding Enter does not send again and again.
    // Backspace has no such test and keeps erasing while it is held.
    if (first && key_chord::enter(event.scancode)) {
        send_create_match_chat();
    } else if (first && event.scancode == scancode::escape) {
        end_create_match_chat();
    } else if (event.scancode == scancode::backspace) {
        erase_create_match_chat_character();
    }
    // Keys with no meaning for the chat are taken as well; passed on, a typed letter could also
    // work as a menu shortcut.
    return ScreenKey::taken;
}

void CreateMatchRoomImpl::screen_pointer_cancel(std::chrono::steady_clock::time_point) {
    cancel_create_match_pointer();
}

// The create-match screens for a match this player hosts, and its lobby.
bool CreateMatchRoomImpl::screen_open(FrontendScreen, FrontendScreen) {
    // A leave still queued from an earlier visit is cancelled first, or it could take the player
    // out of the lobby about to be opened. The menu is then prepared before the screen is pushed,
    // and the lobby is asked for last, so that its first update is not wiped by the preparation.
    services_.social->cancel_leave_after_lobby_request();
    prepare_create_match();
    services_.navigation.push(FrontendScreen::CreateMatch);
    services_.social->open_or_create_match_lobby();
    return true;
}

// Input is gated by the page shell, which restart_create_match_pages starts afresh on the open
// page.
bool CreateMatchRoomImpl::screen_accepts_input(FrontendScreen) const {
    return create_match_pages.accepts_input();
}

std::optional<ui::ScreenId> CreateMatchRoomImpl::screen_page(FrontendScreen) const {
    return create_match_pages.active();
}

// The lobby chat is typed into only while a create-match screen shows: a
// screen left by this event, or by anything since the last one, ends the
// typing before another key can reach the hidden field.
void CreateMatchRoomImpl::screen_event_done(std::optional<FrontendScreen> active) {
    // With no active screen the optional is empty and compares less than any screen, so the range
    // test fails and the typing ends, just as it does for a screen outside the range.
    if (create_match_menu.chat_focused() &&
        !(active >= FrontendScreen::CreateMatch && active <= FrontendScreen::CreateMatchLobby))
        end_create_match_chat();
}

}  // namespace quarrion::frontend
