// The map editor's lobby browser and lobby in the frontend: opening the
// browser, its searches, joins and new lobbies; the lobby's saved projects,
// its leave, invite and start; and the social editor lobby behind it: the
// owner's settings pushed to the service, everyone else's model following
// the lobby's. Without a social lobby the editor runs locally.
#include <nlohmann/json.hpp>

#include "frontend/localization/english_text.h"
#include "frontend/shell/native_frontend_module_impl.h"
#include "network/online/emberline_identity_service.h"
#include "network/online/emberline_social_client.h"

namespace quarrion::frontend {
namespace {

using Clock = std::chrono::steady_clock;

// Added to the current time when a create request goes out, giving ugc_lobby_create_deadline for
// the lobby_request_in_flight wait.
constexpr auto lobby_create_limit = std::chrono::seconds(20);

UgcEditorPresentationContext editor_context(ui::PixelExtent extent, std::string_view player) {
    return {extent.width, extent.height, 1000, player};
}

// The stem of a sidecar's name: the name without its last extension.
std::string sidecar_stem(const std::string& sidecar) {
    // Only the last dot counts: "fort.v2.json" gives "fort.v2", ".json" gives an empty stem, and a
    // name without a dot comes back whole.
    const std::size_t dot = sidecar.rfind('.');
    return dot == std::string::npos ? sidecar : sidecar.substr(0, dot);
}

}  // namespace

ui::DrawList NativeFrontendModule::Impl::ugc_editor_browser_draw_list(ui::PixelExtent extent) {
    return UgcEditorBrowserPresentation::build(ugc_editor_browser,
                                               editor_context(extent, config.player_name));
}

ui::DrawList NativeFrontendModule::Impl::ugc_editor_lobby_draw_list(ui::PixelExtent extent) {
    // A refused start (no server bundle, the hosting gate, a session still
    // running) says why on the lobby, as the create-match screen does.
    return UgcEditorLobbyPresentation::build(
        ugc_editor_lobby, editor_context(extent, config.player_name), status_message);
}

// Empty unless both the social client and the lobby source are set. Callers take an empty result
// as "no social lobby", which sends Start to the local editor and lets Create open a new lobby.
std::optional<UgcSocialLobbyView> NativeFrontendModule::Impl::active_ugc_social_lobby() const {
    if (!social_client || !ugc_social_lobby_source) return std::nullopt;
    return ugc_social_lobby_source();
}

// False means that nothing was queued, either because the client or the queue function is missing
// or because the queue refused. Callers use it to undo or skip the bookkeeping for a request that
// will get no answer.
bool NativeFrontendModule::Impl::queue_ugc_social_request(const UgcSocialRequest& request) {
    return social_client && ugc_social_queue && ugc_social_queue(request);
}

void NativeFrontendModule::Impl::open_ugc_editor_browser() {
    ugc_editor_browser = UgcEditorBrowserModel();
    // A new model knows nothing of the session, so this has to be set before request_refresh below
    // is asked for its intent.
    ugc_editor_browser.set_network_available(identity_service &&
                                             identity_service->has_online_session());
    navigation.push(FrontendScreen::UgcEditorBrowser);
    // The first search runs through the same path as a later refresh. If it cannot be queued, it
    // completes at once as failed, on the screen just pushed.
    consume_ugc_editor_browser_intent(ugc_editor_browser.request_refresh());
}

void NativeFrontendModule::Impl::refresh_ugc_editor_saved_projects() {
    const std::filesystem::path root = ugc_maps_root();
    UgcProjectScan scan = scan_ugc_projects(root);
    std::vector<UgcEditorSavedProject> projects;
    projects.reserve(scan.maps.size());
    // The strings are moved out of the scan's records, so scan.maps must not be read for them
    // after this loop.
    for (UgcLocalMapRecord& record : scan.maps)
        projects.push_back({sidecar_stem(record.sidecar_name), std::move(record.title),
                            std::move(record.baseplate), std::move(record.author),
                            record.prefab_set});
    std::vector<std::string> titles;
    titles.reserve(ugc_editor_template_title_keys().size());
    for (const std::string_view key : ugc_editor_template_title_keys()) {
        // A key the built-in table does not know comes back as itself; an
        // empty title lets the model keep its English one instead.
        const std::optional<std::string_view> text = localization.lookup(key);
        std::string title = text ? std::string(*text) : english_text(key);
        // Only a title that came from the built-in table is compared with its key. A localized
        // text is kept as it is, even if it happens to equal the key.
        if (!text && title == key) title.clear();
        // Each key adds one entry, empty or not, so a title's position still tells which template
        // key it belongs to.
        titles.push_back(std::move(title));
    }
    ugc_editor_lobby.set_template_titles(titles);
    ugc_editor_lobby.set_saved_projects(std::move(projects), list_ugc_map_stems(root));
}

// Sends the owner's settings, one update at a time. Nothing goes out while an earlier update is
// unanswered, a start or leave is under way, the retry time has not come, or the title is still
// being typed, so half-written titles are not sent.
void NativeFrontendModule::Impl::pump_ugc_social_settings(Clock::time_point now) {
    if (!social_client || ugc_lobby_id.empty() || ugc_settings_request || lobby_match_starting ||
        leave_after_lobby_request || now < ugc_settings_not_before ||
        ugc_editor_lobby.title_editing())
        return;
    // Read afresh on each call, because the lobby may have changed its state or owner since the
    // last one. Only the owner of a forming editor lobby may push settings.
    const std::optional<UgcSocialLobbyView> lobby = active_ugc_social_lobby();
    if (!lobby || lobby->id != ugc_lobby_id || lobby->lobby_type != "ugc" ||
        lobby->state != "forming" ||
        !ugc_lobby_owned_by(*lobby, friends_lobby_menu.local_account_id()))
        return;
    const UgcEditorConfiguration& configuration = ugc_editor_lobby.configuration();
    // This is what ends the updates: once the lobby shown by the service carries the same
    // settings, there is nothing left to send.
    if (ugc_lobby_settings_match(*lobby, configuration)) return;
    // The id is drawn from a copy of the counter, and the member is updated only after the request
    // is queued. A refused request therefore uses up no id, and the next call tries again with the
    // same counter.
    std::uint64_t counter = next_social_request_id;
    const UgcSocialRequest request =
        make_ugc_lobby_update_request(take_social_request_id(counter), *lobby, configuration);
    if (!queue_ugc_social_request(request)) return;
    next_social_request_id = counter;
    // Holding the id blocks the test at the top of this method until it is cleared, so edits made
    // meanwhile are compared and sent together afterwards.
    ugc_settings_request = request.id;
}

// Brings the editor's lobby model in line with the social lobby. Members and authority are
// refreshed on each call for an editor lobby, the settings only where the local model is not the
// one in charge.
void NativeFrontendModule::Impl::sync_ugc_social_lobby(const UgcSocialLobbyView& lobby) {
    if (lobby.lobby_type != "ugc") return;
    const bool owner = ugc_lobby_owned_by(lobby, friends_lobby_menu.local_account_id());
    // True only for an owner whose lobby and ownership were already taken in. Such an owner's
    // model leads, and applying the service's older settings would wipe out edits not yet sent.
    // Everyone else is never "known" and so takes the lobby's settings on each call, as does a
    // player who has just become owner.
    const bool known = owner && lobby.id == ugc_lobby_id && lobby.owner_id == ugc_lobby_owner_id;
    if (!known) {
        const std::optional<UgcEditorConfiguration> configuration = ugc_lobby_configuration(lobby);
        if (!configuration || !ugc_editor_lobby.apply_configuration(*configuration))
            status_message = "The editor lobby settings are invalid.";
        // The ids are stored even when the settings were refused, so an owner counts as known from
        // the next call on and is free to replace them.
        ugc_lobby_id = lobby.id;
        ugc_lobby_owner_id = lobby.owner_id;
    }
    // Authority goes away as soon as the lobby leaves "forming", even for the owner, in step with
    // the same test before settings are pushed.
    ugc_editor_lobby.set_host_authority(owner && lobby.state == "forming");
    ugc_editor_lobby.set_members(ugc_lobby_members(lobby));
}

void NativeFrontendModule::Impl::consume_ugc_editor_lobby_intent(
    std::optional<UgcEditorLobbyIntent> intent) {
    if (!intent) return;
    switch (intent->kind) {
        case UgcEditorLobbyIntentKind::Invite:
            friends_lobby_menu.enter(Clock::now());
            window.set_text_input_enabled(true);
            navigation.push(FrontendScreen::FriendsLobby);
            return;
        case UgcEditorLobbyIntentKind::Start:
            // Starting now would find no social lobby yet and open a local session while the lobby
            // was still being created.
            if (lobby_request_in_flight) {
                status_message = "Waiting for the editor lobby to be created.";
                return;
            }
            if (active_ugc_social_lobby()) {
                // Set before the start call, which needs it, and dropped again if the call fails
                // so that a later start does not pick up an old configuration.
                pending_ugc_start = intent->configuration;
                // The social start of an editor lobby is built from
                // pending_ugc_start; the match settings are placeholders.
                const CreateMatchConfiguration placeholder;
                if (!start_active_social_lobby(placeholder, false)) pending_ugc_start.reset();
            } else {
                begin_ugc_editor_loading(intent->configuration);
            }
            play_menu_sound(0);
            return;
        case UgcEditorLobbyIntentKind::Leave:
            pending_ugc_start.reset();
            // The create request is already out and its lobby has no id here yet, so there is
            // nothing to leave. The flag records that the player has gone.
            if (lobby_request_in_flight) ugc_lobby_abandoned = true;
            // If the leave cannot be queued the player stays on this screen, since they would
            // still be a member of the lobby.
            if (active_ugc_social_lobby() && !leave_active_social_lobby()) {
                status_message = "Could not queue Leave Lobby. Please retry.";
                return;
            }
            navigation.pop();
            play_menu_sound(1);
            return;
    }
}

void NativeFrontendModule::Impl::consume_ugc_editor_browser_intent(
    std::optional<UgcEditorBrowserIntent> intent) {
    if (!intent) return;
    switch (intent->kind) {
        case UgcEditorBrowserIntentKind::Refresh: {
            if (social_client && ugc_social_queue) {
                std::uint64_t counter = next_social_request_id;
                const UgcSocialRequest request =
                    make_ugc_lobby_list_request(take_social_request_id(counter));
                // Written back before the request is queued, so a refused search still uses up its
                // id.
                next_social_request_id = counter;
                ugc_lobby_list_request = request.id;
                if (queue_ugc_social_request(request)) return;
            }
            // Reached with no social client, with no queue, or with a refused request. The failed
            // completion ends the refresh the model is waiting on.
            ugc_lobby_list_request.reset();
            ugc_editor_browser.complete_refresh({}, false);
            return;
        }
        case UgcEditorBrowserIntentKind::Join:
            friends_lobby_menu.enter(Clock::now());
            submit_social_intent({FriendsLobbyActionKind::join_lobby, intent->lobby_id, {}});
            return;
        case UgcEditorBrowserIntentKind::Create: {
            if (active_ugc_social_lobby()) {
                // Already in a lobby: that lobby's screen instead of a new one.
                if (social_client) open_social_match_lobby(social_client->snapshot());
                return;
            }
            // The order matters: the new model gets its templates and projects first, then the
            // screen is shown, then its configuration goes into the create request.
            ugc_editor_lobby = UgcEditorLobbyModel();
            refresh_ugc_editor_saved_projects();
            // With no id, pump_ugc_social_settings stays idle, and sync_ugc_social_lobby treats
            // the next lobby as new and applies its settings.
            ugc_lobby_id.clear();
            ugc_lobby_abandoned = false;
            navigation.push(FrontendScreen::UgcEditorLobby);
            // Without an online session no request is made and the lobby screen works locally, so
            // Start goes straight to loading the editor.
            if (social_client && identity_service && identity_service->has_online_session()) {
                std::uint64_t counter = next_social_request_id;
                const UgcSocialRequest request = make_ugc_lobby_create_request(
                    take_social_request_id(counter), ugc_editor_lobby.configuration());
                next_social_request_id = counter;
                // Raised before queueing and lowered again on refusal. Left raised, it would make
                // Start keep asking the player to wait for a lobby that is not coming.
                lobby_request_in_flight = true;
                ugc_lobby_create_deadline = Clock::now() + lobby_create_limit;
                if (!queue_ugc_social_request(request)) {
                    lobby_request_in_flight = false;
                    status_message =
                        "Could not create the editor lobby. Local editing remains available.";
                }
            }
            play_menu_sound(0);
            return;
        }
        case UgcEditorBrowserIntentKind::Back:
            // Forgets the search along with the screen, so no list request counts as outstanding
            // once the browser is left.
            ugc_lobby_list_request.reset();
            navigation.pop();
            play_menu_sound(1);
            return;
    }
}

}  // namespace quarrion::frontend
