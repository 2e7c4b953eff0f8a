#pragma once
// The lobby settings document: what a lobby's owner writes from the match
// configuration and every member reads back, the lobby's privacy words, the
// lobby actions the frontend builds, and whether a failed write may still
// have taken effect at the service.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "frontend/screens/create_match/create_match_configuration.h"
#include "frontend/ugc/ugc_editor_social.h"
#include "network/online/emberline_social_records.h"

namespace quarrion::frontend {

// The seven members, every one written every time; privacy, the player
// count and the custom map's details are not among them.
nlohmann::json social_settings(const CreateMatchConfiguration& configuration);

// A lobby as a configuration: the defaults member by member where the
// document lacks a value or holds one of the wrong type; never a custom map.
CreateMatchConfiguration social_configuration(const network::EmberlineSocialLobby& lobby);

// An integer member of 0 to 65535; none for anything else.
std::optional<std::uint16_t> social_u16(const nlohmann::json& document, std::string_view key);

// "friends", "open" or "invite"; read back, "open" and "public" are open,
// "friends" friends and any other text, an empty one too, invite.
std::string_view social_privacy(CreateMatchPrivacy privacy);
CreateMatchPrivacy social_privacy_from_text(std::string_view text);

// One lobby action as the service takes it: a write of kind lobby_action on
// the lobby, with its body; the target only for member actions.
network::EmberlineSocialRequest make_social_lobby_action(std::uint64_t id, std::string lobby_id,
                                                         std::string action, nlohmann::json body,
                                                         std::string target = {});

// The lobby's own members of a "start" or "update": the document, the
// player count, the privacy word and the revision the owner last saw.
nlohmann::json social_lobby_body(const CreateMatchConfiguration& configuration,
                                 const std::string& revision);

// A social lobby as the map editor's lobby reads it.
UgcSocialLobbyView ugc_social_lobby_view(const network::EmberlineSocialLobby& lobby);

// What a join_game operation ends with when the player leaves the lobby
// while the join still runs.
inline constexpr std::string_view social_join_cancelled =
    "The lobby join was cancelled because you left the lobby.";

// Whether a failed write may have been applied anyway, so that the caller
// waits for a later snapshot instead of reporting the failure.
bool social_write_may_have_committed(const network::EmberlineSocialResult& result);

}  // namespace quarrion::frontend
