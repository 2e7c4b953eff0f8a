// The create-match menu's effects carried out on the running client: cues,
// the page shell, the lobby and local-match routes, the invite action and the
// lobby's chat and member actions.
#include <chrono>
#include <filesystem>
#include <utility>

#include "audio/openal_frontend_audio.h"
#include "frontend/shell/native_frontend_module_impl.h"
#include "network/online/emberline_social_client.h"

namespace quarrion::frontend {

namespace {

// Inherits the call operator of each lambda it is built from, so std::visit picks the handler by
// the effect's type. An effect type that no lambda accepts stops the build instead of being
// dropped at run time.
template <typename... Handlers>
struct Overloaded : Handlers... {
    using Handlers::operator()...;
};
// Lets Overloaded{...} deduce its template arguments from the lambdas, whose types cannot be
// written out.
template <typename... Handlers>
Overloaded(Handlers...) -> Overloaded<Handlers...>;

}  // namespace

void NativeFrontendModule::Impl::consume_create_match_effects(
    std::optional<CreateMatchMenuPresentation> before) {
    // The page is read when the message is made, so the wording follows the page the menu is on by
    // now.
    if (create_match_menu.take_defaults_applied())
        status_message = create_match_menu.page() == CreateMatchPage::rules
                             ? "The game rules are back to their defaults."
                             : "The match options are back to their defaults.";
    // take_effects runs once, before the first handler, and the effects are carried out in the
    // order they were queued. Handlers share the one status message: when a chat line and then a
    // member action both fail, only the member action's text remains.
    for (const CreateMatchEffect& effect : create_match_menu.take_effects()) {
        std::visit(
            Overloaded{
                [&](const CreateMatchSoundEffect& sound) {
                    play_menu_sound(static_cast<std::uint8_t>(sound.sound));
                },
                [&](const CreateMatchPageChangedEffect& page) {
                    // A new page shows at once and takes input at once: the
                    // shell starts afresh, so it never slides.
                    create_match_presentation.reset();
                    before.reset();
                    create_match_pages = FrontendShellModel{};
                    create_match_pages.start(create_match_page_screen(page.to));
                },
                [&](const CreateMatchConfigurationChangedEffect& changed) {
                    queue_social_settings(changed.configuration);
                },
                [&](const CreateMatchRouteEffect& route) { handle_create_match_route(route); },
                [&](const CreateMatchPlatformActionEffect& action) {
                    // Any other platform action passes through here without effect.
                    if (action.action == CreateMatchPlatformAction::invite_friends)
                        invite_friends();
                },
                [&](const CreateMatchChatEffect& chat) {
                    if (!send_active_lobby_chat(chat.text))
                        status_message = "Could not send lobby chat. Please retry.";
                },
                [&](const CreateMatchMemberEffect& member) {
                    if (!send_lobby_member_action(member))
                        status_message =
                            "The member action could not be queued. Refresh the lobby and retry.";
                },
            },
            effect);
    }
}

// The screen id is the page's enumerator value plus 1000, so a page with value 2 becomes screen
// 1002 and no two pages with different values share an id.
ui::ScreenId NativeFrontendModule::Impl::create_match_page_screen(CreateMatchPage page) {
    return 1000 + static_cast<ui::ScreenId>(page);
}

std::vector<CreateMatchCustomMap> NativeFrontendModule::Impl::scan_create_match_custom_maps() {
    // The player's saved projects, then the subscribed maps the Workshop sync
    // keeps under the asset tree. A project named like the other folder's
    // ("Subscribed_...") is left out of each: names and modes are checked and
    // sorted by the model.
    std::vector<CreateMatchCustomMap> maps;
    // The flag beside each folder tells whether it holds subscribed maps. The player's own folder
    // comes first, so its maps come first in the result.
    const std::pair<std::filesystem::path, bool> folders[] = {
        {ugc_maps_root(), false}, {config.retail_asset_root / "ugc" / "maps", true}};
    for (const auto& [folder, subscribed] : folders) {
        std::error_code error;
        // The overload with an error code does not throw for a folder that is missing or cannot be
        // read. Such a folder is skipped and the other one is still scanned.
        if (!std::filesystem::is_directory(folder, error)) continue;
        for (const UgcLocalMapRecord& record : scan_ugc_projects(folder).maps) {
            const std::string stem = std::filesystem::path(record.sidecar_name).stem().string();
            // The prefix is 11 characters long. In the player's folder "Subscribed_arena" gives
            // true against a false flag and is skipped, while "arena" is kept; in the subscribed
            // folder it is the other way round.
            const bool named_subscribed = stem.size() >= 11 && stem.starts_with("Subscribed_");
            if (named_subscribed != subscribed) continue;
            CreateMatchCustomMap map{stem, record.title, record.author, {}, subscribed};
            // Entries without a mode name are passed over. A map left with no modes at all is
            // still returned.
            for (const UgcPublishModeStatus& status : record.mode_statuses)
                if (!status.mode.empty()) map.modes.push_back(status.mode);
            maps.push_back(std::move(map));
        }
    }
    return maps;
}

void NativeFrontendModule::Impl::handle_create_match_route(const CreateMatchRouteEffect& route) {
    // One snapshot serves the whole route, so the lobby's presence, server id and state are read
    // from the same moment. active_lobby can only be true when the snapshot exists, which is what
    // allows the branches below to dereference it after testing that flag alone.
    const std::optional<network::EmberlineSocialSnapshot> snapshot =
        social_client ? std::optional(social_client->snapshot()) : std::nullopt;
    const bool active_lobby = snapshot && snapshot->active_lobby.has_value();
    switch (route.route) {
        case CreateMatchRoute::join_lobby_match:
            // Joining needs both a server id and a state of "ready" or "in_game". A lobby that is
            // "ready" with an empty id still ends in the message below.
            if (active_lobby && !snapshot->active_lobby->server_id.empty() &&
                (snapshot->active_lobby->state == "ready" ||
                 snapshot->active_lobby->state == "in_game")) {
                submit_social_intent(
                    {FriendsLobbyActionKind::join_game, snapshot->active_lobby->server_id, {}});
                return;
            }
            // The menu offered a join that the snapshot does not support, so the offer is
            // withdrawn along with the explanation.
            create_match_menu.set_match_join_available(false, false);
            status_message =
                "The hosted match is no longer available. Waiting for the lobby to update.";
            return;
        case CreateMatchRoute::start_local_match:
            // Cleanup is tested before the other start flags, because a new server must wait for
            // the previous one to be gone. The launching flag only chooses which of the two texts
            // the player reads.
            if (local_server_cleanup_pending) {
                status_message =
                    local_server_launching
                        ? "A match is already starting. Use Back to cancel it first."
                        : "Finishing the previous server cleanup. Try Local Match again in a "
                          "moment.";
            } else if (lobby_match_starting || local_match_starting) {
                status_message = "A match is already starting. Use Back to cancel it first.";
            } else {
                begin_local_match(route.configuration, false);
            }
            return;
        case CreateMatchRoute::start_lobby_match:
            if (!social_client) {
                status_message =
                    "Online lobbies are unavailable. Use Local Match to play on this computer.";
            } else if (active_lobby) {
                if (!start_active_social_lobby(route.configuration, false))
                    status_message = "Could not start the lobby. Please retry.";
            } else {
                // Without an active lobby this route only asks for one to be created. The match is
                // not started here, and the configuration is not passed on.
                submit_social_intent({FriendsLobbyActionKind::create_lobby, {}, {}});
            }
            return;
        case CreateMatchRoute::leave:
            // A lobby request still under way may yet produce a lobby, so leaving is noted in the
            // flag and put off. With no social client or no lobby the screen simply closes. With
            // an active lobby the leave is queued and the screen is not popped here.
            if (lobby_request_in_flight && social_client && !active_lobby) {
                leave_after_lobby_request = true;
                status_message = "Finishing the lobby request, then leaving...";
            } else if (!social_client || !active_lobby) {
                navigation.pop();
            } else if (!leave_active_social_lobby()) {
                status_message = "Could not queue Leave Lobby. Please retry.";
            }
            return;
        default:
            return;
    }
}

void NativeFrontendModule::Impl::end_create_match_chat() {
    // Without this test, text input that belongs to another field would be switched off too.
    if (!create_match_menu.chat_focused()) return;
    create_match_menu.cancel_chat();
    set_text_input(false);
}

void NativeFrontendModule::Impl::invite_friends() {
    const std::chrono::steady_clock::time_point time = frontend_clock();
    // Offline from the social service, a match hosted over Steam invites
    // through the Steam overlay; otherwise, or when the overlay does not
    // open, through the friends-and-lobby screen.
    const bool social_online = social_client && social_client->status(time).connected;
    // The overlay needs either a lobby id or a connect string. The dialog is opened as the last
    // operand, so it is tried only when the other conditions hold, and a refusal falls through to
    // the friends-and-lobby screen.
    if (!social_online && steam.ready() &&
        (hosted_steam_lobby != 0 || !hosted_steam_connect.empty()) &&
        steam.open_invite_dialog(hosted_steam_connect, hosted_steam_lobby)) {
        if (audio_ready && audio) audio->play_menu_confirm();
        return;
    }
    friends_lobby_menu.enter(time);
    window.set_text_input_enabled(true);
    // The menu is entered and text input switched on before the push, so a refused push has to
    // undo both.
    if (!navigation.push(FrontendScreen::FriendsLobby)) {
        friends_lobby_menu.leave();
        window.set_text_input_enabled(false);
    }
}

}  // namespace quarrion::frontend
