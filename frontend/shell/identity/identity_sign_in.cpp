// Identity: the identity service the client signs in with, the sign-in
// screen's operations as one background task at a time, the account made
// the frontend's identity, Steam sign-in, and the Steam runtime's first
// start and join queue.
#include <algorithm>
#include <array>
#include <charconv>
#include <exception>
#include <memory>
#include <utility>

#include "core/diagnostic.h"
#include "core/utf8.h"
#include "frontend/input/key_chords.h"
#include "frontend/screens/identity/identity_presentation.h"
#include "frontend/shell/frontend_navigation_model.h"
#include "frontend/shell/identity/identity_room_impl.h"
#include "frontend/shell/input/input_room.h"
#include "frontend/shell/inventory/inventory_room.h"
#include "frontend/shell/native_frontend_config.h"
#include "frontend/shell/scores/scores_room.h"
#include "frontend/shell/social/social_room.h"
#include "frontend/shell/steam/steam_room.h"
#include "network/online/emberline_identity_service.h"
#include "network/online/emberline_social_client.h"
#include "network/online/secret_store.h"
#include "platform/steam/native_steam_client.h"

namespace quarrion::frontend {

namespace identity_glue {
namespace {

using Operation = IdentityRoomImpl::IdentityOperation;

// The form's busy line for each operation. Every view returned is of a string literal or empty, so
// it outlives the call; launch_identity_operation still makes a string of it for the menu.
std::string_view busy_text(Operation operation) {
    switch (operation) {
        case Operation::refresh:
            return "Checking your Tindervale session...";
        case Operation::login:
            return "Signing in...";
        case Operation::register_account:
            return "Creating your account...";
        case Operation::guest:
            return "Preparing your signed guest...";
        case Operation::logout:
            return "Signing out...";
        case Operation::none:
            break;
    }
    return {};
}

// Runs on the task's thread with its own copies; the password's one copy
// moves into the service call.
network::EmberlineAuthResult run_operation(
    const std::shared_ptr<network::EmberlineIdentityService>& service, Operation operation,
    std::string username, std::string password) {
    // Without a service the operation answers like any failed one instead of throwing, so
    // pump_identity_operation shows this message by its usual path. The password is wiped here
    // because no service call will take it over.
    if (!service) {
        network::wipe_secret(password);
        network::EmberlineAuthResult refused;
        refused.error = "identity_unavailable";
        refused.message = "Online sign-in is not available.";
        return refused;
    }
    switch (operation) {
        case Operation::refresh:
            return service->refresh();
        case Operation::login:
            return service->login(std::move(username), std::move(password));
        case Operation::register_account:
            return service->register_account(std::move(username), std::move(password));
        case Operation::guest:
            return service->guest_login();
        // none shares the logout path only to complete the switch: launch_identity_operation turns
        // none away before a task is made.
        case Operation::logout:
        case Operation::none:
            break;
    }
    return service->logout();
}

// The account's decimal id, when the whole text is one.
std::optional<std::uint64_t> account_number(std::string_view text) {
    std::uint64_t id = 0;
    const char* const last = text.data() + text.size();
    const auto [end, error] = std::from_chars(text.data(), last, id);
    // from_chars takes digits only here: no sign, no leading space. It stops at the first other
    // character, so "765" gives 765 while "76a" leaves end short of last and gives nothing. An id
    // past 64 bits sets error and gives nothing either.
    if (text.empty() || error != std::errc{} || end != last) return std::nullopt;
    return id;
}

// A Steam persona as a nickname: 15 code points, fewer while it takes 32
// bytes or more.
std::string steam_nickname(std::string_view persona) {
    std::string name = core::utf8_code_point_prefix(persona, 15);
    // Each pass cuts to a quarter of the byte size less one code point. A code point takes at most
    // four bytes, so that count is below what the name holds and every pass shortens it. Fifteen
    // three-byte characters are 45 bytes, cut to 45 / 4 - 1 = 10 characters and 30 bytes, which
    // ends the loop. At 32 bytes the count is still 7, so the loop cannot empty a name.
    while (name.size() >= 32)
        name = core::utf8_code_point_prefix(name, name.size() / 4 - 1);
    return name.empty() ? "SteamPlayer" : name;
}

// Words for the diagnostic line of sync_identity_steam_button, using the numbers of
// native_steam_state. 0 and any number not listed read as "unavailable".
std::string_view native_state_word(std::uint8_t state) {
    switch (state) {
        case 2:
            return "ready";
        case 3:
            return "will retry";
        case 1:
            return "starting";
        default:
            return "unavailable";
    }
}

}  // namespace
}  // namespace identity_glue

void IdentityRoomImpl::create_identity_service() {
    if (stand_in_service) {
        identity_service = std::move(stand_in_service);
        return;
    }
    network::EmberlineIdentityConfig identity;
    identity.api_base = score_service_address("");
    identity.state_path = places.state_path;
    identity.timeout = std::chrono::milliseconds(5000);
    identity.max_response_bytes = 65'536;
    identity.ca_file = places.ca_file;
    network::EmberlineIdentityServiceResult created =
        network::EmberlineIdentityService::create(std::move(identity));
    // A refused API base leaves the client without online identity; the
    // sign-in form says why when the player first sees it.
    if (!created.service) {
        start_notice = "Online sign-in is not available: " + created.error;
        core::diagnostic("identity", created.error);
    }
    // After a refusal this stores null. The room's other methods therefore test identity_service
    // before calling it, and run_operation turns a null one into an error result.
    identity_service = std::move(created.service);
}

// Picks how the player gets in, in a fixed order: a stored online session is refreshed, a stored
// offline account is applied at once, and a ready Steam user is taken only when nothing is stored.
// What remains gets the form, including a stored account that is not offline but has no online
// session. The paths that apply an account raise return_to_main_menu_pending; the refresh leaves
// that to pump_identity_operation.
void IdentityRoomImpl::begin_identity_bootstrap() {
    identity_menu.reset_form();
    sync_identity_steam_button();
    identity_ready = false;
    return_to_main_menu_pending = false;
    const std::optional<network::EmberlineAccount> cached =
        identity_service ? identity_service->cached_account() : std::nullopt;
    // Text input is not switched on here: the menu is busy until the refresh answers, and
    // pump_identity_operation then sets it to suit the outcome.
    if (cached && identity_service->has_online_session()) {
        // The stored session is checked before the player is let in.
        launch_identity_operation(IdentityOperation::refresh);
        return;
    }
    if (cached && cached->offline) {
        apply_identity(*cached);
        return_to_main_menu_pending = true;
        return;
    }
    if (!cached) {
        if (const std::optional<network::EmberlineAccount> steam_user = steam_account()) {
            core::diagnostic("identity", "signing in as " + steam_user->nickname +
                                             " because Steam is authorized and no profile is "
                                             "stored");
            apply_identity(*steam_user);
            return_to_main_menu_pending = true;
            return;
        }
    }
    // The exchange empties start_notice, so a later bootstrap does not bring the old reason back.
    // A start that signed in through Steam returned above and leaves the notice waiting for the
    // first time the form is reached.
    if (!start_notice.empty()) show_sign_in_error(std::exchange(start_notice, {}));
    services_.input.set_text_input(true);
}

void IdentityRoomImpl::show_sign_in_error(std::string message) {
    identity_menu.set_error(std::move(message));
}

// Starts the operation on a thread of its own and returns at once; pump_identity_operation
// collects the answer on a later call. A request made while another operation runs, or while the
// menu is busy, is dropped and not queued, so identity_task is never overwritten while it still
// runs.
void IdentityRoomImpl::launch_identity_operation(IdentityOperation operation) {
    if (operation == IdentityOperation::none || identity_operation != IdentityOperation::none ||
        identity_menu.busy())
        return;
    // The fields are copied before anything below changes the form. The task must not read
    // identity_menu, which stays with the calling thread.
    std::string username(identity_menu.username());
    std::string password(identity_menu.password());
    // The form is reset before it is made busy, so the reset cannot undo the busy state or its
    // text.
    if (operation == IdentityOperation::logout) identity_menu.reset_form();
    identity_menu.set_busy(true, std::string(identity_glue::busy_text(operation)));
    // The task holds copies only; the password's one copy lives in it.
    identity_task = std::async(
        std::launch::async, [service = identity_service, operation, username = std::move(username),
                             password = std::move(password)]() mutable {
            return identity_glue::run_operation(service, operation, std::move(username),
                                                std::move(password));
        });
    // Cleared only now, since the copy for the task was taken above. The user name stays, so a
    // failed sign-in needs only the password typed again.
    if (operation == IdentityOperation::login || operation == IdentityOperation::register_account)
        identity_menu.clear_password();
    identity_operation = operation;
}

// Takes the account out of the other rooms and puts the default name and a zero id back in the
// configuration. It leaves the form alone; pump_identity_operation resets that itself once a
// sign-out has ended, whether it answered or threw.
void IdentityRoomImpl::sign_out_locally() {
    identity_ready = false;
    services_.inventory->forget_inventory();
    services_.social->sign_out_social();
    services_.config.player_name = "Player";
    services_.config.player_id = 0;
    services_.scores->set_score_account_id(0);
}

// Waits up to the given time for the running operation and tells whether its result can be
// collected; zero only polls. valid() is tested first because waiting on a future without a task
// is undefined. The task is started with launch::async, so the wait never reports a deferred one.
bool IdentityRoomImpl::operation_answered(std::chrono::milliseconds within) const {
    return identity_operation != IdentityOperation::none && identity_task.valid() &&
           identity_task.wait_for(within) == std::future_status::ready;
}

// Collects a finished operation and moves the form on; until one is finished it returns at once,
// so it can be called again and again. The cases are tested in order: a thrown failure, a
// sign-out, an account that was granted, a registration whose session was not kept, and last a
// plain refusal.
void IdentityRoomImpl::pump_identity_operation() {
    if (!operation_answered(std::chrono::milliseconds(0))) return;
    // Set back to none before get(), which may throw: whatever the outcome, the next operation can
    // be launched.
    const IdentityOperation operation = std::exchange(identity_operation, IdentityOperation::none);
    network::EmberlineAuthResult result;
    std::string failure;
    try {
        result = identity_task.get();
    } catch (const std::exception& thrown) {
        failure = "Authentication failed safely: " + std::string(thrown.what());
    } catch (...) {
        failure = "Authentication failed safely.";
    }
    identity_task = {};
    if (!failure.empty()) {
        // A sign-out that threw still signs out here: the account must not
        // stay applied behind a sign-in form.
        if (operation == IdentityOperation::logout) {
            sign_out_locally();
            identity_menu.reset_form();
        }
        identity_menu.set_error(std::move(failure));
        services_.input.set_text_input(true);
        return;
    }
    // The player is signed out on this machine whatever the service answered. A message in the
    // result is shown on the fresh form, and it is set after the reset so that it stands.
    if (operation == IdentityOperation::logout) {
        sign_out_locally();
        identity_menu.reset_form();
        if (!result.message.empty()) identity_menu.set_error(std::move(result.message));
        services_.input.set_text_input(true);
        return;
    }
    // An offline guest stands in when the service cannot be reached; its
    // message says why, and the player plays on this machine.
    const bool offline_guest = result.account && result.error == "offline_guest";
    // A message normally marks a failure even when an account came with it; the offline guest is
    // the one exception let through.
    if (result.account && (result.message.empty() || offline_guest)) {
        if (offline_guest)
            core::diagnostic("identity", "playing as an offline guest: " + result.message);
        apply_identity(*result.account);
        // A new registration does not raise return_to_main_menu_pending: the player has to see the
        // recovery code first, and submit_identity raises it on CONTINUE. The other successes go
        // to the main menu directly, and a code they might carry is wiped unseen.
        if (operation == IdentityOperation::register_account && !result.recovery_code.empty()) {
            // Moved, not copied: the menu's field is the code's one buffer.
            identity_menu.show_recovery_code(std::exchange(result.recovery_code, {}));
        } else {
            network::wipe_secret(result.recovery_code);
            identity_menu.reset_form();
            return_to_main_menu_pending = true;
        }
        services_.input.set_text_input(false);
        return;
    }
    if (operation == IdentityOperation::register_account && !result.recovery_code.empty()) {
        // The service made the account but this machine could not keep its
        // session: the code is still the password's one way back, so it is
        // shown with the failure, and CONTINUE returns to the form.
        unsaved_registration = true;
        identity_menu.show_recovery_code(std::exchange(result.recovery_code, {}),
                                         std::move(result.message));
        services_.input.set_text_input(false);
        return;
    }
    identity_menu.set_error(result.message.empty() ? "Authentication failed."
                                                   : std::move(result.message));
    network::wipe_secret(result.recovery_code);
    services_.input.set_text_input(true);
}

// Makes the account the one the other rooms work with. It takes online, offline and Steam accounts
// alike and does not navigate; callers raise return_to_main_menu_pending or show the recovery code
// themselves. identity_ready is set last, once the other rooms have the account.
void IdentityRoomImpl::apply_identity(const network::EmberlineAccount& account) {
    // The new account's inventory and cosmetics replace the previous ones.
    services_.inventory->load_inventory_for_new_account();
    // The social client has to exist before sign_in_social below is given the account.
    services_.social->ensure_social_client();
    services_.config.player_name = account.nickname;
    // The score id is cleared first, so an offline account, or one whose legacy_id is not a plain
    // number, cannot go on under the previous account's id. With legacy_id "42" on an account that
    // is not offline, both the scores and the configuration get 42.
    services_.scores->set_score_account_id(0);
    if (!account.offline)
        if (const std::optional<std::uint64_t> id =
                identity_glue::account_number(account.legacy_id)) {
            services_.scores->set_score_account_id(*id);
            services_.config.player_id = *id;
        }
    // An account that is not offline can still lack a session, as when Steam signs in while the
    // service holds none; the social room is then told it is not online.
    const bool online =
        !account.offline && identity_service && identity_service->has_online_session();
    services_.social->sign_in_social(account.legacy_id, online);
    identity_ready = true;
}

// Starts an upload when one is due and returns without waiting for it. It holds off while a
// sign-in operation runs.
void IdentityRoomImpl::pump_hosted_results() {
    if (!identity_service || identity_operation != IdentityOperation::none) return;
    const std::chrono::steady_clock::time_point time = services_.clock();
    // The order of the two tests matters: exchange sets the flag, and only a started worker clears
    // it. Testing the time second would leave the flag set on a call that is not yet due, and no
    // upload would start again.
    if (time < hosted_results.next_at || hosted_results.running->exchange(true)) return;
    hosted_results.next_at = time + std::chrono::seconds(30);
    // The previous worker clears the flag as its last step, so this join waits at most for its
    // thread to wind down. The worker holds its own references to the service and the flag and
    // does not touch the room.
    if (hosted_results.worker.joinable()) hosted_results.worker.join();  // it has ended
    // The results stay queued when the upload fails; the next one retries.
    hosted_results.worker =
        std::jthread([service = identity_service,
                      running = hosted_results.running](const std::stop_token& stop) {
            // An exception leaving a thread's function would end the program, so it stops here.
            // Swallowing it also makes sure the flag below is cleared and a later upload can
            // start.
            try {
                (void)service->flush_hosted_results(stop);
            } catch (...) {
            }
            running->store(false);
        });
}

// Carries out a button of the form or of the recovery code page. Signing in, registering and
// playing as a guest start a background operation; Steam and CONTINUE are settled within the call.
void IdentityRoomImpl::submit_identity(IdentityAction action) {
    switch (action) {
        case IdentityAction::sign_in:
            launch_identity_operation(IdentityOperation::login);
            return;
        case IdentityAction::register_account:
            launch_identity_operation(IdentityOperation::register_account);
            return;
        case IdentityAction::sign_in_through_steam:
            if (const std::optional<network::EmberlineAccount> steam_user = steam_account()) {
                apply_identity(*steam_user);
                identity_menu.reset_form();
                return_to_main_menu_pending = true;
                services_.input.set_text_input(false);
                return;
            }
            identity_menu.set_error(steam_client && !steam_client->last_error().empty()
                                        ? std::string(steam_client->last_error())
                                        : "Steam is unavailable. Start Steam and try again.");
            return;
        case IdentityAction::play_as_guest:
            launch_identity_operation(IdentityOperation::guest);
            return;
        case IdentityAction::continue_to_menu:
            identity_menu.reset_form();
            // The exchange makes this a single detour: the flag is cleared as it is read, so a
            // later CONTINUE leads to the main menu again. The error is set after the form's reset
            // above, so it is what the player sees.
            if (std::exchange(unsaved_registration, false)) {
                identity_menu.set_error(
                    "The session could not be saved. Sign in with the new account again.");
                services_.input.set_text_input(true);
                return;
            }
            return_to_main_menu_pending = true;
            services_.input.set_text_input(false);
            return;
    }
}

// Builds an account from whichever Steam source is ready, the native client first and the Steam
// room second; an id of 0 counts as no user. Id 42 gives public_id "steam:42" and legacy_id "42",
// which apply_identity reads back as the number 42. The service is not asked, so this works
// without one.
std::optional<network::EmberlineAccount> IdentityRoomImpl::steam_account() const {
    std::uint64_t id = 0;
    std::string persona;
    if (steam_client && steam_client->ready() && steam_client->identity() &&
        steam_client->identity()->steam_id != 0) {
        id = steam_client->identity()->steam_id;
        persona = steam_client->identity()->persona_name;
    } else if (services_.steam->steam_ready() && services_.steam->steam_id() != 0) {
        id = services_.steam->steam_id();
        persona = services_.steam->steam_persona_name();
    } else {
        return std::nullopt;
    }
    network::EmberlineAccount account;
    account.public_id = "steam:" + std::to_string(id);
    account.legacy_id = std::to_string(id);
    account.nickname = identity_glue::steam_nickname(persona);
    account.account_type = "steam";
    account.identity_type = "steam";
    account.ranked_eligible = true;
    return account;
}

void IdentityRoomImpl::sync_identity_steam_button() {
    if (steam_client) {
        const auto state = static_cast<std::uint8_t>(steam_client->state());
        // Only a change of state is logged, so repeated calls with the same state add no lines.
        if (state != native_steam_state) {
            // Falling from starting to unavailable counts as a failed start, and so does reaching
            // the retry state. The flag then stays set: going 1, 3, 1 shows connecting the first
            // time but not the second, so the button does not flicker between retries.
            if (state == 3 || (state == 0 && native_steam_state == 1)) native_steam_failed = true;
            std::string line =
                "retail runtime " + std::string(identity_glue::native_state_word(state));
            if (!steam_client->last_error().empty())
                line += ": " + std::string(steam_client->last_error());
            core::diagnostic("steam", line);
            native_steam_state = state;
        }
    } else if (native_steam_state != 0) {
        // A missing client is treated as state 0, and losing it while it was starting counts as a
        // failed start too.
        if (native_steam_state == 1) native_steam_failed = true;
        core::diagnostic("steam", "retail runtime unavailable");
        native_steam_state = 0;
    }
    // Either source is enough, matching the two that steam_account accepts.
    const bool available = native_steam_state == 2 || services_.steam->steam_ready();
    if (!available && native_steam_state == 1 && !native_steam_failed) {
        if (identity_menu.steam_state() != IdentitySteamState::connecting)
            identity_menu.set_steam_state(IdentitySteamState::connecting);
        return;
    }
    // The menu is written to only when something differs. Connecting is tested by itself because
    // leaving it must replace that state even when availability is unchanged.
    if (identity_menu.steam_state() == IdentitySteamState::connecting ||
        identity_menu.steam_available() != available)
        identity_menu.set_steam_available(available);
}

std::vector<platform::SteamJoinRequest> IdentityRoomImpl::take_native_steam_join_events() {
    if (!steam_client) return {};
    return steam_client->take_join_events();
}

// The upload flag is loaded atomically because the worker thread clears it; the rest is changed on
// the caller's side alone.
IdentityRoomView IdentityRoomImpl::view() const {
    return {identity_menu, identity_operation, identity_ready, return_to_main_menu_pending,
            hosted_results.running->load()};
}

std::shared_ptr<network::EmberlineIdentityService> IdentityRoomImpl::service() const {
    return identity_service;
}

bool IdentityRoomImpl::has_online_session() const {
    return identity_service && identity_service->has_online_session();
}

bool IdentityRoomImpl::account_ready() const {
    return identity_ready;
}

// The room raises this flag and does not open the main menu itself. Whoever acts on it calls
// main_menu_reached afterwards, or it stays due.
bool IdentityRoomImpl::main_menu_due() const {
    return return_to_main_menu_pending;
}

void IdentityRoomImpl::main_menu_reached() {
    return_to_main_menu_pending = false;
}

// The immediate half of a sign-out: the account stops counting as ready and a pending move to the
// main menu is dropped. The name, score id and social sign-out follow in sign_out_locally when the
// operation ends.
void IdentityRoomImpl::prepare_sign_out() {
    identity_ready = false;
    return_to_main_menu_pending = false;
    identity_menu.reset_form();
}

void IdentityRoomImpl::create_steam_client() {
    steam_client = std::make_unique<platform::NativeSteamClient>(
        platform::default_native_steam_config(places.program_folder));
}

void IdentityRoomImpl::start_steam_client() {
    if (steam_client && !steam_client->begin_start())
        core::diagnostic("steam", steam_client->last_error());
}

void IdentityRoomImpl::stop_steam_client() {
    if (steam_client) steam_client->stop();
}

// The stop request reaches flush_hosted_results through its token, and the join then blocks until
// that call returns. With no worker ever started, request_stop has no effect and the join is
// skipped.
void IdentityRoomImpl::stop_hosted_results_upload() {
    hosted_results.worker.request_stop();
    if (hosted_results.worker.joinable()) hosted_results.worker.join();
}

// Brings the next upload forward and never pushes it back: one due in 20 s becomes due in 2 s, one
// due in 1 s stays. The upload itself still starts from pump_hosted_results.
void IdentityRoomImpl::hurry_hosted_results() {
    hosted_results.next_at =
        std::min(hosted_results.next_at, services_.clock() + std::chrono::seconds(2));
}

IdentityPhase IdentityRoomImpl::identity_phase() const {
    return identity_menu.phase();
}

void IdentityRoomImpl::type_identity_text(std::string_view text) {
    identity_menu.append_text(text);
}

void IdentityRoomImpl::erase_identity_character() {
    identity_menu.erase_code_point();
}

void IdentityRoomImpl::focus_next_identity_field() {
    identity_menu.focus_next();
}

void IdentityRoomImpl::press_identity_pointer(std::optional<ui::Point> point) {
    identity_menu.pointer_press(point);
}

void IdentityRoomImpl::move_identity_pointer(std::optional<ui::Point> point) {
    identity_menu.pointer_move(point);
}

void IdentityRoomImpl::release_identity_pointer(std::optional<ui::Point> point) {
    if (const std::optional<IdentityAction> action = identity_menu.pointer_release(point))
        submit_identity(*action);
}

// Clears the hover and the press without choosing anything: the result of pointer_release is
// dropped here, whereas release_identity_pointer would submit it.
void IdentityRoomImpl::cancel_pointers() {
    identity_menu.pointer_move(std::nullopt);
    identity_menu.pointer_press(std::nullopt);
    identity_menu.pointer_release(std::nullopt);
}

namespace {

// Has static storage, so the span owned_screens returns stays valid.
constexpr std::array identity_screens{FrontendScreen::Identity};

}  // namespace

std::span<const FrontendScreen> IdentityRoomImpl::owned_screens() const {
    return identity_screens;
}

ui::DrawList IdentityRoomImpl::screen_draw_list(FrontendScreen, ui::PixelExtent extent) const {
    return IdentityPresentation::build(identity_menu, {window_extent_of(extent), 1000});
}

void IdentityRoomImpl::screen_pointer_press(FrontendScreen, const ScreenPointer& pointer) {
    press_identity_pointer(pointer.point);
}

void IdentityRoomImpl::screen_pointer_move(FrontendScreen, const ScreenPointer& pointer) {
    move_identity_pointer(pointer.point);
}

void IdentityRoomImpl::screen_pointer_release(FrontendScreen, const ScreenPointer& pointer,
                                              std::uint8_t) {
    release_identity_pointer(pointer.point);
}

bool IdentityRoomImpl::screen_input(FrontendScreen, ui::InputEvent event) {
    // Phases other than a press are reported as handled without acting, so one key or button does
    // not act twice.
    if (event.phase != ui::InputPhase::Press) return true;
    if (event.kind == ui::InputEventKind::Next)
        focus_next_identity_field();
    else if (event.kind == ui::InputEventKind::Activate)
        launch_identity_operation(IdentityOperation::login);
    return true;
}

void IdentityRoomImpl::screen_text(FrontendScreen, std::string_view text) {
    type_identity_text(text);
}

std::unique_ptr<IdentityRoom> IdentityRoom::make(
    IdentityServices services, IdentityPlaces places,
    std::shared_ptr<network::EmberlineIdentityService> stand_in) {
    return std::make_unique<IdentityRoomImpl>(services, std::move(places), std::move(stand_in));
}

// Only stores what it is given. identity_service and steam_client stay null until their create
// functions run.
IdentityRoomImpl::IdentityRoomImpl(IdentityServices services, IdentityPlaces places,
                                   std::shared_ptr<network::EmberlineIdentityService> stand_in)
    : services_(services), places(std::move(places)), stand_in_service(std::move(stand_in)) {}
// Members go in reverse order of declaration: the jthread asks the upload to stop and joins it,
// then the future from std::async blocks until a running operation has ended.
IdentityRoomImpl::~IdentityRoomImpl() = default;

// The form's keys: Enter signs in (or sends the recovery code), Backspace
// erases, Tab moves to the next field; a repeat goes on as a menu input.
ScreenKey IdentityRoomImpl::screen_key_down(FrontendScreen, const platform::WindowEvent& event) {
    if (event.repeat) return ScreenKey::onward;
    const std::uint32_t code = event.scancode;
    if (key_chord::enter(code)) {
        // Enter depends on the page shown; in any other phase it does nothing but is still taken.
        if (identity_phase() == IdentityPhase::form)
            launch_identity_operation(IdentityOperation::login);
        else if (identity_phase() == IdentityPhase::recovery_code)
            submit_identity();
    } else if (code == scancode::backspace) {
        erase_identity_character();
    } else if (code == scancode::tab) {
        focus_next_identity_field();
    }
    return ScreenKey::taken;
}

void IdentityRoomImpl::screen_pointer_cancel(std::chrono::steady_clock::time_point) {
    cancel_pointers();
}

// The main menu's LOG OUT: the sign-in screen comes back with the player
// signed out, the next one starting on an inventory of their own.
bool IdentityRoomImpl::screen_open(FrontendScreen, FrontendScreen) {
    services_.inventory->forget_inventory();
    prepare_sign_out();
    if (!services_.navigation.reset(FrontendScreen::Identity, NavigationDirection::Back))
        return false;
    services_.input.set_text_input(true);
    // Launched after prepare_sign_out has reset the form, so the busy text lands on the clean one.
    // pump_identity_operation finishes the sign-out when the service answers.
    launch_identity_operation(IdentityOperation::logout);
    return true;
}

}  // namespace quarrion::frontend
