// The ways into a match that start from the menus: the quick play search and
// its direct start, the direct connect screen. Each ends in one connect
// request handed to begin_match_loading; the search runs beside the main
// thread, which polls it without waiting.
#include <chrono>
#include <future>

#include "audio/openal_frontend_audio.h"
#include "frontend/shell/native_frontend_module_impl.h"
#include "network/server_discovery.h"
#include "network/server_endpoint.h"
#include "platform/steam_networking_runtime.h"

namespace quarrion::frontend {

void NativeFrontendModule::Impl::begin_quick_play_refresh(const QuickPlaySearchIntent& intent) {
    QuickPlaySearch& search = quick_play_search;
    if (search.task.valid()) {
        // A newer search waits for the running one to stop.
        search.stop.request_stop();
        search.queued = intent;
        return;
    }
    search.queued.reset();
    search.stop = std::stop_source{};
    network::PublicDiscoveryConfig discovery;
    discovery.address = config.server_list_url;
    search.task =
        std::async(std::launch::async, [intent, discovery, token = search.stop.get_token()] {
            QuickPlayRefreshOutcome outcome{intent, {}, {}};
            try {
                network::DiscoveryResult found = network::discover_public_servers(discovery, token);
                outcome.servers = std::move(found.servers);
                outcome.error = std::move(found.error);
            } catch (const std::exception& error) {
                outcome.error = error.what();
            }
            return outcome;
        });
}

void NativeFrontendModule::Impl::pump_quick_play_refresh() {
    QuickPlaySearch& search = quick_play_search;
    if (!search.task.valid() ||
        search.task.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return;
    const QuickPlayRefreshOutcome outcome = search.task.get();
    if (!outcome.error.empty()) {
        quick_play_menu.fail_search(outcome.intent);
        status_message = outcome.error;
    } else {
        // The model picks no server of its own yet: a finished search with
        // what was found.
        quick_play_menu.finish_search(outcome.intent);
    }
    if (search.queued) {
        const QuickPlaySearchIntent next = *search.queued;
        begin_quick_play_refresh(next);
    }
}

void NativeFrontendModule::Impl::stop_quick_play_refresh() {
    quick_play_search.stop.request_stop();
    quick_play_search.queued.reset();
}

void NativeFrontendModule::Impl::consume_quick_play_intent(
    const QuickPlayDirectStartIntent& intent) {
    network::ServerEndpoint endpoint;
    std::string error;
    if (!network::parse_server_endpoint(intent.identifier, endpoint, error,
                                        shell_limits::default_server_port))
        return;
    ServerConnectRequest request;
    request.identifier = intent.identifier;
    request.host = endpoint.host;
    request.port = endpoint.port;
    request.map = intent.map;
    request.mode = intent.mode;
    request.ui_skin = intent.texture_skin;
    request.classic = intent.classic;
    request.server_id = intent.server_id;
    request.identity_required = intent.identity_required;
    begin_match_loading(request);
}

void NativeFrontendModule::Impl::consume_direct_connect(std::optional<DirectConnectAction> action) {
    if (!action) return;
    if (action->kind == DirectConnectActionKind::back) {
        if (navigation.pop()) play_menu_sound(1);
        return;
    }
    if (platform::parse_steam_host_address(action->endpoint) != 0) {
        if (action->kind == DirectConnectActionKind::favourite) {
            direct_connect_menu.set_error("Steam matches cannot be saved as favorites");
            return;
        }
        // This build has no peer-to-peer tunnel to reach a Steam host through.
        direct_connect_menu.set_error("Could not reach that Steam host");
        return;
    }
    network::ServerEndpoint endpoint;
    std::string error;
    if (!network::parse_server_endpoint(action->endpoint, endpoint, error,
                                        shell_limits::default_server_port)) {
        direct_connect_menu.set_error(error);
        return;
    }
    if (action->kind == DirectConnectActionKind::favourite) {
        direct_connect_menu.set_error("server favorites are not available in this build");
        return;
    }
    ServerConnectRequest request;
    request.identifier = endpoint.identifier();
    request.host = endpoint.host;
    request.port = endpoint.port;
    begin_match_loading(request);
}

}  // namespace quarrion::frontend
