#pragma once
// Services the frontend would otherwise build for itself, handed in at
// start-up (NativeFrontendConfig::stand_ins) by a program that brings its
// own: a recording sound port, an identity service on another address, a
// scripted score or social service, a scripted map archive or relay. Each one
// unset keeps the frontend's own.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>

#include "frontend/shell/browser/browser_refresh.h"
#include "frontend/shell/inventory/inventory_preview_builder.h"
#include "frontend/shell/scores/score_queries.h"
#include "frontend/shell/shell_types.h"
#include "frontend/shell/social/social_transport.h"
#include "frontend/shell/steam/relay_lobby_service.h"
#include "frontend/sound/sound_port.h"
#include "frontend/ugc/ugc_editor_social.h"

namespace quarrion::network {
class EmberlineIdentityService;
}

namespace quarrion::frontend {

struct FrontendStandIns {
    // Made when audio starts, in place of the port over the audio device.
    std::function<std::unique_ptr<SoundPort>()> sound_port;
    // The identity service, with whatever session it holds, in place of the
    // one built over the configuration's address and state file; the sign-in
    // screen starts from that session as it would from a stored one.
    std::shared_ptr<network::EmberlineIdentityService> identity_service;
    // Each social client's transport, in place of the identity service's.
    std::function<SocialTransport()> social_transport;
    LeaderboardFetcher leaderboard_fetcher;
    ProfileScoreRequest profile_score_request;
    BrowserRefreshStarter browser_refresh;
    UgcPublisher ugc_publisher;
    InventoryPreviewBuilder inventory_preview_builder;
    // The relay lobbies a public match is listed through, in place of the
    // identity service's.
    RelayLobbyService relay_lobbies;
    // The map editor's lobby as the social service shows it, and the queue
    // its requests go to, in place of the social client's.
    std::function<std::optional<UgcSocialLobbyView>()> ugc_social_lobby_source;
    std::function<bool(const UgcSocialRequest&)> ugc_social_queue;
    // Sees each packet a player's action queues for the match's server
    // (chat, votes, team and class changes, the editor's updates) before the
    // connection does; false refuses it as a connection that cannot queue it
    // would. Unset: the connection alone decides.
    std::function<bool(std::span<const std::uint8_t>)> server_send_gate;
};

}  // namespace quarrion::frontend
