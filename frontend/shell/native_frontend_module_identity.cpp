// Identity, social and Steam: the parts the shell starts and stops. Accounts,
// tickets and lobbies arrive with the online service clients.
#include "core/diagnostic.h"
#include "frontend/shell/native_frontend_config.h"
#include "frontend/shell/native_frontend_module_impl.h"
#include "network/emberline_identity_service.h"
#include "network/emberline_social_client.h"

namespace quarrion::frontend {

void NativeFrontendModule::Impl::create_identity_service() {
    network::EmberlineIdentityConfig identity;
    identity.api_base = score_service_address("");
    identity.request_timeout_ms = 5000;
    identity.max_response_bytes = 65'536;
    network::EmberlineIdentityServiceResult created =
        network::EmberlineIdentityService::create(std::move(identity));
    // A refused API base leaves the client without online identity; the
    // frontend runs on as a guest and says why.
    if (!created.service) {
        status_message = created.error;
        core::diagnostic("identity", created.error);
    }
    identity_service = std::move(created.service);
}

void NativeFrontendModule::Impl::initialize_social_client() {
    social_client = std::make_unique<network::EmberlineSocialClient>(identity_service);
}

void NativeFrontendModule::Impl::begin_identity_bootstrap() {
    // No stored account and no Steam sign-in: the player goes on without an
    // account, straight to the main menu.
    identity_ready = true;
    identity_operation_in_flight = false;
    return_to_main_menu_pending = true;
}

void NativeFrontendModule::Impl::pump_identity_operation() {}

bool NativeFrontendModule::Impl::ensure_steam_runtime(std::chrono::duration<double> budget) {
    if (steam.ready()) return true;
    if (steam_runtime_start_attempted) return false;
    steam_runtime_start_attempted = true;
    if (steam.start(budget)) return true;
    core::diagnostic("steam",
                     "unavailable, using the Tindervale relay: " + std::string(steam.last_error()));
    return false;
}

void NativeFrontendModule::Impl::queue_steam_join(std::uint64_t steam_id, bool lobby,
                                                  std::string password, std::string_view source) {
    if (steam_id == 0) {
        core::diagnostic("steam", "ignored an unrecognised join from " + std::string(source));
        return;
    }
    core::diagnostic("steam", "join queued from " + std::string(source));
    pending_steam_join = PendingSteamJoin{steam_id, lobby, std::move(password)};
}

}  // namespace quarrion::frontend
