// Identity, social and Steam: the parts the shell starts and stops. Accounts,
// tickets and lobbies arrive with the online service clients.
#include <charconv>
#include <exception>

#include "core/diagnostic.h"
#include "frontend/shell/native_frontend_config.h"
#include "frontend/shell/native_frontend_module_impl.h"
#include "network/online/emberline_identity_service.h"
#include "network/online/emberline_social_client.h"
#include "platform/steam/native_steam_client.h"

namespace quarrion::frontend {

// Must run before initialize_social_client, which copies the service pointer into its transport.
// Requests are bounded by a five-second time-out and a 65,536-byte response.
void NativeFrontendModule::Impl::create_identity_service() {
    network::EmberlineIdentityConfig identity;
    identity.api_base = score_service_address("");
    identity.timeout = std::chrono::milliseconds(5000);
    identity.max_response_bytes = 65'536;
    identity.ca_file = config.ca_file;
    network::EmberlineIdentityServiceResult created =
        network::EmberlineIdentityService::create(std::move(identity));
    // A refused API base leaves the client without online identity; the
    // frontend runs on as a guest and says why.
    if (!created.service) {
        status_message = created.error;
        core::diagnostic("identity", created.error);
    }
    // Assigned on failure too, leaving the pointer null; the social transport tests for that.
    identity_service = std::move(created.service);
}

void NativeFrontendModule::Impl::initialize_social_client() {
    // The transport holds the identity service while the client lives;
    // without one every request answers that an online account is needed.
    social_client = std::make_unique<network::EmberlineSocialClient>(
        [service = identity_service](const network::EmberlineSocialRequest& request,
                                     std::stop_token stop) {
            if (service) return service->social_request(request, std::move(stop));
            network::EmberlineSocialResult result;
            // The refusal carries its request back, as the caller would otherwise have only the
            // error to go by.
            result.request = request;
            result.error = "authentication_required";
            result.message = "Social features require an online Emberline account.";
            return result;
        },
        network::EmberlineSocialClientConfig{});
}

// Starts no task: it sets the flags that a finished sign-in would otherwise lead to.
void NativeFrontendModule::Impl::begin_identity_bootstrap() {
    // No stored account and no Steam sign-in: the player goes on without an
    // account, straight to the main menu.
    identity_ready = true;
    identity_operation_in_flight = false;
    return_to_main_menu_pending = true;
}

// Reports through the outcome alone and touches no frontend state. The two unnamed strings, the
// user name and password, are ignored. Guest returns an account, logout an empty outcome, and
// everything else a message, which pump_identity_operation shows as an error.
NativeFrontendModule::Impl::IdentityOutcome NativeFrontendModule::Impl::run_identity_operation(
    IdentityOperation operation, std::string, std::string) {
    // Until the identity service answers accounts, a guest plays under an
    // account of this machine and signing out only forgets the local one.
    IdentityOutcome outcome;
    switch (operation) {
        case IdentityOperation::guest:
            // The account is marked offline, so apply_identity does not try to read a numeric id
            // from it.
            outcome.account = IdentityAccount{"", "", "Player", true};
            break;
        case IdentityOperation::logout:
            break;
        default:
            outcome.message = "Online accounts are not available in this build.";
            break;
    }
    return outcome;
}

// Starts at most one operation at a time: a call made while one is recorded or the menu is busy is
// dropped, not queued. The result is collected later by pump_identity_operation.
void NativeFrontendModule::Impl::launch_identity_operation(IdentityOperation operation) {
    if (identity_operation != IdentityOperation::none || identity_menu.busy()) return;
    std::string_view busy_text;
    switch (operation) {
        case IdentityOperation::none:
            // Leaves before the form is read or the menu is marked busy.
            return;
        case IdentityOperation::refresh:
            busy_text = "Checking your Tindervale session...";
            break;
        case IdentityOperation::login:
            busy_text = "Signing in...";
            break;
        case IdentityOperation::register_account:
            busy_text = "Creating your account...";
            break;
        case IdentityOperation::guest:
            busy_text = "Preparing your signed guest...";
            break;
        case IdentityOperation::logout:
            busy_text = "Signing out...";
            break;
    }
    // Both are copied before the form is reset or the password cleared below, so the task does not
    // depend on the menu's text.
    std::string username(identity_menu.username());
    std::string password(identity_menu.password());
    if (operation == IdentityOperation::logout) identity_menu.reset_form();
    identity_menu.set_busy(true, std::string(busy_text));
    // The task holds copies only; the password's one copy lives in it.
    identity_task = std::async(
        std::launch::async, [runner = identity_runner, operation, username = std::move(username),
                             password = std::move(password)]() mutable {
            return runner(operation, std::move(username), std::move(password));
        });
    // Only these two operations use the password. The form is not reset for them here, so the rest
    // of it remains if the attempt fails.
    if (operation == IdentityOperation::login || operation == IdentityOperation::register_account)
        identity_menu.clear_password();
    // Recorded once the task exists; from here on the pump polls it and further launches are
    // refused.
    identity_operation = operation;
}

// Waits zero seconds, so the frontend's thread is not held up by a running task. Until the task is
// ready the call changes nothing.
void NativeFrontendModule::Impl::pump_identity_operation() {
    if (identity_operation == IdentityOperation::none || !identity_task.valid() ||
        identity_task.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return;
    // Cleared before the result is read, so each path below, the exceptions included, leaves no
    // operation recorded.
    const IdentityOperation operation = std::exchange(identity_operation, IdentityOperation::none);
    IdentityOutcome outcome;
    try {
        // Rethrows whatever the task threw and leaves the future invalid, so the same result
        // cannot be read twice.
        outcome = identity_task.get();
    } catch (const std::exception& failure) {
        identity_menu.set_error("Authentication failed safely: " + std::string(failure.what()));
        set_text_input(true);
        return;
    } catch (...) {
        identity_menu.set_error("Authentication failed safely.");
        set_text_input(true);
        return;
    }
    // Signing out takes effect locally whatever the outcome says; a message is only shown
    // afterwards, on the reset form.
    if (operation == IdentityOperation::logout) {
        identity_ready = false;
        inventory_load_pending = false;
        if (inventory_session) inventory_session->cancel();
        inventory_session.reset();
        inventory_menu = InventoryMenuModel{};
        // The stopped client is kept, and apply_identity replaces it when the next account
        // arrives.
        if (social_client) social_client->shutdown(std::chrono::milliseconds(0));
        config.player_name = "Player";
        config.player_id = 0;
        player_id = 0;
        identity_menu.reset_form();
        if (!outcome.message.empty()) identity_menu.set_error(outcome.message);
        set_text_input(true);
        return;
    }
    // Success needs an account and no message; an outcome with both counts as a failure.
    if (outcome.account && outcome.message.empty()) {
        apply_identity(*outcome.account);
        // With a recovery code the return to the main menu is not requested yet: the player must
        // first see the code, and continue_to_menu in submit_identity makes the request later.
        if (operation == IdentityOperation::register_account && !outcome.recovery_code.empty()) {
            identity_menu.show_recovery_code(std::move(outcome.recovery_code));
        } else {
            identity_menu.reset_form();
            return_to_main_menu_pending = true;
        }
        set_text_input(false);
        return;
    }
    // The general sentence is used only when the outcome gives no reason of its own, for instance
    // when it holds neither account nor message.
    identity_menu.set_error(outcome.message.empty() ? "Authentication failed."
                                                    : std::move(outcome.message));
    set_text_input(true);
}

void NativeFrontendModule::Impl::apply_identity(const IdentityAccount& account) {
    // The new account's inventory and cosmetics replace the previous ones.
    inventory_fixture = false;
    // The old session is cancelled before it is released, and the pending flag then asks for a
    // load under the new account.
    if (inventory_session) inventory_session->cancel();
    inventory_session.reset();
    inventory_menu = InventoryMenuModel{};
    inventory_load_pending = true;
    drop_cosmetic_models();
    // Covers both the first account, when no client may exist, and an account after a sign-out,
    // which shut the client down.
    if (!social_client || social_client->status(std::chrono::steady_clock::now()).stopped)
        initialize_social_client();
    config.player_name = account.nickname;
    // Zero stands unless the id below parses completely.
    player_id = 0;
    std::uint64_t id = 0;
    const char* const first = account.legacy_id.data();
    const char* const last = first + account.legacy_id.size();
    if (!account.offline && !account.legacy_id.empty()) {
        const auto [end, error] = std::from_chars(first, last, id);
        // The whole text must be a number: "1234" is accepted, while "12ab" stops at the letter,
        // so end differs from last and the id is refused. A value too large for 64 bits sets the
        // error and is refused as well.
        if (error == std::errc{} && end == last) {
            player_id = id;
            config.player_id = id;
        }
    }
    identity_ready = true;
}

// Maps the menu's choices to operations. Signing in, registering and playing as a guest go through
// launch_identity_operation and are dropped while another operation runs; the other two act at
// once, without a task.
void NativeFrontendModule::Impl::submit_identity(IdentityAction action) {
    switch (action) {
        case IdentityAction::sign_in:
            launch_identity_operation(IdentityOperation::login);
            return;
        case IdentityAction::register_account:
            launch_identity_operation(IdentityOperation::register_account);
            return;
        case IdentityAction::sign_in_through_steam:
            // This build's Steam client never has a signed-in user.
            identity_menu.set_error(steam_client && !steam_client->last_error().empty()
                                        ? std::string(steam_client->last_error())
                                        : "Steam is unavailable. Start Steam and try again.");
            return;
        case IdentityAction::play_as_guest:
            launch_identity_operation(IdentityOperation::guest);
            return;
        // Applies no account, since pump_identity_operation did that before showing the recovery
        // code; it only closes the form and requests the main menu.
        case IdentityAction::continue_to_menu:
            identity_menu.reset_form();
            return_to_main_menu_pending = true;
            set_text_input(false);
            return;
    }
}

}  // namespace quarrion::frontend
