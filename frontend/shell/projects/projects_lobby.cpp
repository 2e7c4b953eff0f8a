// The map editor's lobby browser and lobby in the frontend: opening the
// browser, its searches, joins and new lobbies; the lobby's saved projects,
// its leave, invite and start; and the social editor lobby behind it: the
// owner's settings pushed to the service, everyone else's model following
// the lobby's. Without a social lobby the editor runs locally.
#include <nlohmann/json.hpp>

#include "core/diagnostic.h"
#include "frontend/localization/english_text.h"
#include "frontend/localization/localization_catalog.h"
#include "frontend/screens/ugc/ugc_editor_lobby_presentation.h"
#include "frontend/shell/frontend_navigation_model.h"
#include "frontend/shell/identity/identity_room.h"
#include "frontend/shell/input/input_room.h"
#include "frontend/shell/native_frontend_config.h"
#include "frontend/shell/projects/projects_room_impl.h"
#include "frontend/shell/social/social_room.h"
#include "network/online/emberline_identity_service.h"
#include "network/online/emberline_social_client.h"

namespace quarrion::frontend {
namespace {

using Clock = std::chrono::steady_clock;

// Added to the time a create request is made; past it, ugc_lobby_create_expired answers true.
constexpr auto lobby_create_limit = std::chrono::seconds(20);

UgcEditorPresentationContext editor_context(ui::PixelExtent extent, std::string_view player) {
    return {extent.width, extent.height, 1000, player};
}

// The stem of a sidecar's name: the name without its last extension.
std::string sidecar_stem(const std::string& sidecar) {
    // Only the last dot counts: "castle.v2.json" gives "castle.v2", and a name without a dot is
    // returned whole.
    const std::size_t dot = sidecar.rfind('.');
    return dot == std::string::npos ? sidecar : sidecar.substr(0, dot);
}

}  // namespace

ui::DrawList ProjectsRoomImpl::ugc_editor_browser_draw_list(ui::PixelExtent extent) const {
    return UgcEditorBrowserPresentation::build(
        ugc_editor_browser, editor_context(extent, services_.config.player_name));
}

// Logs once each time START GAME becomes available, though it may be called again and again.
// Leaving the lobby screen, losing host authority or a running lobby request rearms it, so the
// line is written again when all three conditions next hold.
void ProjectsRoomImpl::note_start_ready() {
    const bool shown = services_.navigation.active() == FrontendScreen::UgcEditorLobby;
    if (!shown || !ugc_editor_lobby.host_authority() || services_.social->lobby_request_running()) {
        start_ready_said = false;
    } else if (!start_ready_said) {
        start_ready_said = true;
        core::diagnostic("editor_lobby", "START GAME ready");
    }
}

ui::DrawList ProjectsRoomImpl::ugc_editor_lobby_draw_list(ui::PixelExtent extent) const {
    // A refused start (no server bundle, the hosting gate, a session still
    // running) says why on the lobby, as the create-match screen does.
    return UgcEditorLobbyPresentation::build(ugc_editor_lobby,
                                             editor_context(extent, services_.config.player_name),
                                             lobby_notice.text());
}

// Asks the source afresh on every call instead of keeping a copy. Nothing is returned without a
// social client or an attached source, and callers take that to mean the editor runs locally.
std::optional<UgcSocialLobbyView> ProjectsRoomImpl::active_ugc_social_lobby() const {
    if (!services_.social->has_social_client() || !ugc_social_lobby_source) return std::nullopt;
    return ugc_social_lobby_source();
}

// False covers a missing client, a missing queue and a refusal by the queue alike. Callers must
// then undo whatever they set up for the request.
bool ProjectsRoomImpl::queue_ugc_social_request(const UgcSocialRequest& request) {
    return services_.social->has_social_client() && ugc_social_queue && ugc_social_queue(request);
}

// The first function attached stays: later calls fill only a slot that is still empty, each of the
// two on its own.
void ProjectsRoomImpl::attach_ugc_social_service(
    std::function<std::optional<UgcSocialLobbyView>()> lobby_source,
    std::function<bool(const UgcSocialRequest&)> queue) {
    if (!ugc_social_lobby_source) ugc_social_lobby_source = std::move(lobby_source);
    if (!ugc_social_queue) ugc_social_queue = std::move(queue);
}

// The id is set only by sync_ugc_social_lobby, so a non-empty one means a lobby's settings have
// been through the model.
bool ProjectsRoomImpl::ugc_social_lobby_synced() const {
    return !ugc_lobby_id.empty();
}

// Clears all ties to the social lobby, host authority included. The model's settings and members
// are left as they are.
void ProjectsRoomImpl::forget_ugc_social_lobby() {
    ugc_lobby_id.clear();
    ugc_lobby_owner_id.clear();
    ugc_settings_request.reset();
    pending_ugc_start.reset();
    ugc_editor_lobby.set_host_authority(false);
}

// Lighter than forget_ugc_social_lobby: the owner id and host authority stay. With the lobby id
// gone, pump_ugc_social_settings sends nothing until another sync.
void ProjectsRoomImpl::forget_left_ugc_lobby() {
    pending_ugc_start.reset();
    ugc_lobby_id.clear();
    ugc_settings_request.reset();
}

// With the owner unknown, the next sync no longer recognises the lobby and loads its settings
// again, even if the id is the same.
void ProjectsRoomImpl::forget_ugc_lobby_owner() {
    ugc_lobby_owner_id.clear();
}

// Accepts only the answer to the update in flight; any other id returns false and changes nothing.
// Accepting it frees the slot but holds the next update back for two seconds, which limits how
// often settings are sent.
bool ProjectsRoomImpl::take_ugc_settings_answer(std::uint64_t id, Clock::time_point now) {
    if (!ugc_settings_request || id != *ugc_settings_request) return false;
    ugc_settings_request.reset();
    ugc_settings_not_before = now + std::chrono::seconds(2);
    return true;
}

// Only the latest list request is accepted. A newer refresh replaces the id and leaving the
// browser clears it, so a late answer cannot overwrite newer rows.
bool ProjectsRoomImpl::take_ugc_lobby_list_answer(std::uint64_t id) {
    if (!ugc_lobby_list_request || id != *ugc_lobby_list_request) return false;
    ugc_lobby_list_request.reset();
    return true;
}

void ProjectsRoomImpl::complete_ugc_lobby_list(std::vector<UgcEditorLobbyRecord> records, bool ok) {
    ugc_editor_browser.complete_refresh(std::move(records), ok);
}

UgcEditorLobbySource ProjectsRoomImpl::ugc_lobby_list_source() const {
    return ugc_editor_browser.source();
}

// A default time point stands for no create request being waited on, so no separate flag is
// needed.
bool ProjectsRoomImpl::ugc_lobby_create_waiting() const {
    return ugc_lobby_create_deadline != Clock::time_point{};
}

bool ProjectsRoomImpl::ugc_lobby_create_expired(Clock::time_point now) const {
    return ugc_lobby_create_waiting() && now >= ugc_lobby_create_deadline;
}

void ProjectsRoomImpl::forget_ugc_lobby_create() {
    ugc_lobby_create_deadline = {};
}

// Gives up waiting for a create request. Clearing the deadline keeps ugc_lobby_create_expired from
// answering true again for the same request.
void ProjectsRoomImpl::abandon_ugc_lobby_create() {
    ugc_lobby_create_deadline = {};
    lobby_notice.say(
        "Tindervale could not confirm the editor lobby. Return to the browser and retry.");
    ugc_editor_lobby.set_host_authority(false);
    // Should the lobby still appear, it is left at once.
    ugc_lobby_abandoned = true;
}

// Set when a create request is abandoned or the player leaves while one is running. It stays set
// until forget_abandoned_ugc_lobby or a new Create clears it.
bool ProjectsRoomImpl::ugc_lobby_to_leave() const {
    return ugc_lobby_abandoned;
}

void ProjectsRoomImpl::forget_abandoned_ugc_lobby() {
    ugc_lobby_abandoned = false;
}

const std::optional<UgcEditorConfiguration>& ProjectsRoomImpl::pending_editor_start() const {
    return pending_ugc_start;
}

// Takes the settings from the lobby model as it stands now, whereas the Start intent brings its
// own copy.
void ProjectsRoomImpl::stage_ugc_start_from_lobby() {
    pending_ugc_start = ugc_editor_lobby.configuration();
}

void ProjectsRoomImpl::drop_pending_ugc_start() {
    pending_ugc_start.reset();
}

bool ProjectsRoomImpl::launch_pending_ugc_start() {
    if (!pending_ugc_start) return false;
    // Moved out and cleared before loading begins, so the same start cannot be launched twice. The
    // return value tells the caller whether there was one.
    const UgcEditorConfiguration editor = std::move(*pending_ugc_start);
    pending_ugc_start.reset();
    begin_ugc_editor_loading(editor);
    return true;
}

void ProjectsRoomImpl::handle_ugc_editor_browser_input(ui::InputEvent event) {
    consume_ugc_editor_browser_intent(ugc_editor_browser.handle(event));
}

void ProjectsRoomImpl::ugc_editor_browser_pointer_press(std::optional<ui::Point> point) {
    ugc_editor_browser.pointer_press(point);
}

void ProjectsRoomImpl::ugc_editor_browser_pointer_move(std::optional<ui::Point> point) {
    ugc_editor_browser.pointer_move(point);
}

// Press and move only update the model; a release can yield an intent, which takes the same path
// as one from handle_ugc_editor_browser_input.
void ProjectsRoomImpl::ugc_editor_browser_pointer_release(std::optional<ui::Point> point) {
    consume_ugc_editor_browser_intent(ugc_editor_browser.pointer_release(point));
}

void ProjectsRoomImpl::scroll_ugc_editor_browser_rows(int delta) {
    ugc_editor_browser.scroll_rows(delta);
}

void ProjectsRoomImpl::handle_ugc_editor_lobby_input(ui::InputEvent event) {
    consume_ugc_editor_lobby_intent(ugc_editor_lobby.handle(event));
}

void ProjectsRoomImpl::ugc_editor_lobby_pointer_press(std::optional<ui::Point> point) {
    ugc_editor_lobby.pointer_press(point);
}

void ProjectsRoomImpl::ugc_editor_lobby_pointer_move(std::optional<ui::Point> point) {
    ugc_editor_lobby.pointer_move(point);
}

// As in the browser, an action follows on release, not on press.
void ProjectsRoomImpl::ugc_editor_lobby_pointer_release(std::optional<ui::Point> point) {
    consume_ugc_editor_lobby_intent(ugc_editor_lobby.pointer_release(point));
}

bool ProjectsRoomImpl::editing_ugc_lobby_title() const {
    return ugc_editor_lobby.title_editing();
}

// Passes the text on one char at a time, so "Map" makes three calls. Each view points at the
// loop's own copy and is valid only during that call.
void ProjectsRoomImpl::type_ugc_lobby_title(std::string_view text) {
    for (const char c : text)
        ugc_editor_lobby.append_title_text(std::string_view(&c, 1));
}

void ProjectsRoomImpl::erase_ugc_lobby_title_character() {
    ugc_editor_lobby.erase_title_character();
}

// Starts from a new model, so rows and selection from an earlier visit are gone. Availability and
// the account requirement are set before the refresh is requested, since the model produces that
// request itself.
void ProjectsRoomImpl::open_ugc_editor_browser() {
    ugc_editor_browser = UgcEditorBrowserModel();
    // It searches where its requests can go: through a social client that
    // may reach the service (an online account signed in).
    const network::EmberlineSocialClient* client = services_.social->view().client;
    ugc_editor_browser.set_network_available(client && client->status(services_.clock()).enabled);
    ugc_editor_browser.set_account_required(services_.social->without_online_account());
    services_.navigation.push(FrontendScreen::UgcEditorBrowser);
    consume_ugc_editor_browser_intent(ugc_editor_browser.request_refresh());
}

// Reads the projects from disk on each call and replaces the model's titles and project lists.
void ProjectsRoomImpl::refresh_ugc_editor_saved_projects() {
    const std::filesystem::path root = ugc_maps_root();
    UgcProjectScan scan = scan_ugc_projects(root);
    std::vector<UgcEditorSavedProject> projects;
    projects.reserve(scan.maps.size());
    // The records are moved from, so the scan's strings must not be used after this loop.
    for (UgcLocalMapRecord& record : scan.maps)
        projects.push_back({sidecar_stem(record.sidecar_name), std::move(record.title),
                            std::move(record.baseplate), std::move(record.author),
                            record.prefab_set});
    std::vector<std::string> titles;
    titles.reserve(ugc_editor_template_title_keys().size());
    for (const std::string_view key : ugc_editor_template_title_keys()) {
        // A key the built-in table does not know comes back as itself; an
        // empty title lets the model keep its English one instead.
        const std::optional<std::string_view> text = services_.localization.lookup(key);
        std::string title = text ? std::string(*text) : english_text(key);
        // If neither the catalogue nor the built-in table knows a key, the title is emptied but
        // still added below, so titles stay in step with their keys by position. A catalogue text
        // that happens to equal its key is kept.
        if (!text && title == key) title.clear();
        titles.push_back(std::move(title));
    }
    ugc_editor_lobby.set_template_titles(titles);
    ugc_editor_lobby.set_saved_projects(std::move(projects), list_ugc_map_stems(root));
}

// Sends the owner's settings when they differ from the lobby's, and is meant to be called
// repeatedly. Only one update is in flight at a time, and none goes out while the title is being
// typed, so half-finished titles are not sent.
void ProjectsRoomImpl::pump_ugc_social_settings(Clock::time_point now) {
    if (!services_.social->has_social_client() || ugc_lobby_id.empty() || ugc_settings_request ||
        services_.social->lobby_match_start_running() ||
        services_.social->leaving_after_lobby_request() || now < ugc_settings_not_before ||
        ugc_editor_lobby.title_editing())
        return;
    // The lobby must be the one last synced. Otherwise settings belonging to an earlier lobby
    // could be pushed over those of a new one before it was loaded.
    const std::optional<UgcSocialLobbyView> lobby = active_ugc_social_lobby();
    if (!lobby || lobby->id != ugc_lobby_id || lobby->lobby_type != "ugc" ||
        lobby->state != "forming" ||
        !ugc_lobby_owned_by(*lobby, services_.social->view().friends_lobby.local_account_id()))
        return;
    const UgcEditorConfiguration& configuration = ugc_editor_lobby.configuration();
    // The comparison uses the current settings, so three changes made during the two-second wait
    // go out as one update.
    if (ugc_lobby_settings_match(*lobby, configuration)) return;
    // The id is taken only once the request is queued.
    const UgcSocialRequest request = make_ugc_lobby_update_request(
        services_.social->upcoming_social_request_id(), *lobby, configuration);
    // On a refusal the id has not been used up and no request is recorded, so the next call simply
    // tries again.
    if (!queue_ugc_social_request(request)) return;
    services_.social->mark_social_request_id_taken(request.id);
    ugc_settings_request = request.id;
}

// Brings the model in line with the lobby the service reports. Lobbies of another type are
// ignored.
void ProjectsRoomImpl::sync_ugc_social_lobby(const UgcSocialLobbyView& lobby) {
    if (lobby.lobby_type != "ugc") return;
    const bool owner =
        ugc_lobby_owned_by(lobby, services_.social->view().friends_lobby.local_account_id());
    // For anyone but the owner this is never true, so their model takes the lobby's settings on
    // every sync. The owner loads them only when the lobby or its owner changes; otherwise edits
    // not yet pushed would be overwritten.
    const bool known = owner && lobby.id == ugc_lobby_id && lobby.owner_id == ugc_lobby_owner_id;
    if (!known) {
        const std::optional<UgcEditorConfiguration> configuration = ugc_lobby_configuration(lobby);
        if (!configuration || !ugc_editor_lobby.apply_configuration(*configuration))
            lobby_notice.say("The editor lobby settings are invalid.");
        // Recorded even when the settings were invalid, so an owner is not given the same notice
        // on every sync.
        ugc_lobby_id = lobby.id;
        ugc_lobby_owner_id = lobby.owner_id;
    }
    // Authority is lost as soon as the lobby is no longer forming, even for its owner, which also
    // ends the START GAME readiness.
    ugc_editor_lobby.set_host_authority(owner && lobby.state == "forming");
    ugc_editor_lobby.set_members(ugc_lobby_members(lobby));
}

void ProjectsRoomImpl::consume_ugc_editor_lobby_intent(std::optional<UgcEditorLobbyIntent> intent) {
    if (!intent) return;
    switch (intent->kind) {
        case UgcEditorLobbyIntentKind::Invite:
            services_.social->enter_friends_lobby(services_.clock());
            services_.window.set_text_input_enabled(true);
            services_.navigation.push(FrontendScreen::FriendsLobby);
            return;
        case UgcEditorLobbyIntentKind::Start:
            // While the create request runs there may be no active lobby yet, and the start would
            // fall through to a local session; it is refused until the request is done.
            if (services_.social->lobby_request_running()) {
                lobby_notice.say("Waiting for the editor lobby to be created.");
                return;
            }
            if (active_ugc_social_lobby()) {
                // Has to be set before the social start, which reads it. If that start is refused
                // it is cleared again, so launch_pending_ugc_start finds nothing to launch.
                pending_ugc_start = intent->configuration;
                // The social start of an editor lobby is built from
                // pending_ugc_start; the match settings are placeholders.
                const CreateMatchConfiguration placeholder;
                if (!services_.social->start_active_social_lobby(placeholder, false))
                    pending_ugc_start.reset();
            } else {
                // Without a social lobby there is nobody to wait for, and loading begins at once.
                begin_ugc_editor_loading(intent->configuration);
            }
            services_.input.play_menu_sound(0);
            return;
        case UgcEditorLobbyIntentKind::Leave:
            pending_ugc_start.reset();
            // The lobby may still be created after the player has gone; the flag marks it to be
            // left when it appears.
            if (services_.social->lobby_request_running()) ugc_lobby_abandoned = true;
            // If leaving cannot be queued, the player stays on this screen with the notice and can
            // try again. The pending start is already dropped by then.
            if (active_ugc_social_lobby() && !services_.social->leave_active_social_lobby()) {
                lobby_notice.say("Could not queue Leave Lobby. Please retry.");
                return;
            }
            services_.navigation.pop();
            services_.input.play_menu_sound(1);
            return;
    }
}

void ProjectsRoomImpl::consume_ugc_editor_browser_intent(
    std::optional<UgcEditorBrowserIntent> intent) {
    if (!intent) return;
    switch (intent->kind) {
        case UgcEditorBrowserIntentKind::Refresh: {
            if (services_.social->has_social_client() && ugc_social_queue) {
                const UgcSocialRequest request = make_ugc_lobby_list_request(
                    services_.social->take_frontend_social_request_id());
                // Noted before queuing, so the answer can be matched. If queuing fails, the id is
                // cleared and the refresh completes as failed with no rows, which keeps the
                // browser from waiting for an answer that will not come.
                ugc_lobby_list_request = request.id;
                if (queue_ugc_social_request(request)) return;
            }
            ugc_lobby_list_request.reset();
            ugc_editor_browser.complete_refresh({}, false);
            return;
        }
        case UgcEditorBrowserIntentKind::Join:
            // The join goes through the friends lobby's own action, and no screen is opened here.
            services_.social->enter_friends_lobby(services_.clock());
            services_.social->submit_social_intent(
                {FriendsLobbyActionKind::join_lobby, intent->lobby_id, {}});
            return;
        case UgcEditorBrowserIntentKind::Create: {
            if (active_ugc_social_lobby()) {
                // Already in a lobby: that lobby's screen instead of a new one.
                services_.social->open_active_match_lobby();
                return;
            }
            // The new model comes first because the saved projects and titles are loaded into it,
            // and the create request further down is built from its settings.
            ugc_editor_lobby = UgcEditorLobbyModel();
            lobby_notice.clear();
            refresh_ugc_editor_saved_projects();
            // Makes the next sync treat the lobby as new and load its settings.
            ugc_lobby_id.clear();
            // Without this, a flag left from an earlier abandoned request would mark the new lobby
            // to be left too.
            ugc_lobby_abandoned = false;
            services_.navigation.push(FrontendScreen::UgcEditorLobby);
            // The lobby screen is already open at this point; without an online session no request
            // is made and it serves for local editing.
            if (services_.social->has_social_client() && services_.identity.has_online_session()) {
                const UgcSocialRequest request = make_ugc_lobby_create_request(
                    services_.social->take_frontend_social_request_id(),
                    ugc_editor_lobby.configuration());
                // Marked as running before queuing, so Start is held back meanwhile. A failed
                // queue ends it again, which lets Start go on to a local session.
                services_.social->begin_lobby_request();
                ugc_lobby_create_deadline = Clock::now() + lobby_create_limit;
                if (!queue_ugc_social_request(request)) {
                    services_.social->end_lobby_request();
                    lobby_notice.say(
                        "Could not create the editor lobby. Local editing remains available.");
                }
            }
            services_.input.play_menu_sound(0);
            return;
        }
        case UgcEditorBrowserIntentKind::Back:
            // Makes take_ugc_lobby_list_answer turn down an answer that arrives after the browser
            // is closed.
            ugc_lobby_list_request.reset();
            services_.navigation.pop();
            services_.input.play_menu_sound(1);
            return;
    }
}

// Takes messages for the editor lobby screen only; false tells the caller that the text was not
// shown here.
bool ProjectsRoomImpl::say_on_screen(FrontendScreen screen, std::string_view text) {
    if (screen != FrontendScreen::UgcEditorLobby) return false;
    lobby_notice.say(std::string(text));
    return true;
}

// Fills in two fixed members and touches nothing else: settings, authority and saved projects stay
// as they were.
void ProjectsRoomImpl::load_ugc_lobby_fixture() {
    ugc_editor_lobby.set_members({{"Map creator", true}, {"Builder", false}});
}

}  // namespace quarrion::frontend
