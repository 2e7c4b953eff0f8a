#pragma once
// The editor lobby at the social service: the settings object its owner
// shares, the create and update bodies, the privacy words, the request ids,
// and what a lobby as the service holds it gives the lobby screen.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "frontend/screens/ugc/ugc_editor_menu.h"

namespace quarrion::frontend {

// The next id of the frontend-wide social request counter: one more, with
// 1,000,000,000 in place of a wrap to 0. Stores it in `counter`.
std::uint64_t take_social_request_id(std::uint64_t& counter);
inline constexpr std::uint64_t first_social_request_counter = 1'000'000'000;

// "open", "friends" or "invite", and back (any other text is invite only).
std::string_view ugc_privacy_word(std::uint8_t privacy);
std::uint8_t ugc_privacy_from_word(std::string_view word);

// One member of an editor lobby and the lobby itself, as the social
// service reports them.
struct UgcSocialLobbyMember {
    std::string legacy_id;
    std::string nickname;
};

struct UgcSocialLobbyView {
    std::string id;
    std::string owner_id;
    std::string privacy;
    std::string lobby_type;  // "ugc" for an editor lobby
    std::string state;       // "forming", ...
    std::string revision;
    std::int64_t max_members = 0;
    std::string settings_json;  // the lobby's "settings" value as JSON text
    std::vector<UgcSocialLobbyMember> members;
};

// A request towards the social service's lobby endpoints.
enum class UgcSocialRequestKind : std::uint8_t {
    list_lobbies = 4,
    create_lobby = 5,
    lobby_action = 6
};

struct UgcSocialRequest {
    std::uint64_t id = 0;
    UgcSocialRequestKind kind = UgcSocialRequestKind::list_lobbies;
    bool write_lane = false;
    std::string coalesce_key;
    std::string lobby_id;
    std::string action;
    std::string body_json;  // empty: no body
};

// The settings the owner shares: "map_name", "ugc_mode", "prefab_set",
// "map_title".
nlohmann::json ugc_social_settings_object(const UgcEditorConfiguration& configuration);
UgcSocialRequest make_ugc_lobby_list_request(std::uint64_t id);
UgcSocialRequest make_ugc_lobby_create_request(std::uint64_t id,
                                               const UgcEditorConfiguration& configuration);
UgcSocialRequest make_ugc_lobby_update_request(std::uint64_t id, const UgcSocialLobbyView& lobby,
                                               const UgcEditorConfiguration& configuration);

// Whether the local account owns the lobby. An empty id owns nothing: a
// player without an account id is never the owner.
bool ugc_lobby_owned_by(const UgcSocialLobbyView& lobby, std::string_view account_id);

// The configuration the lobby's settings describe, or nothing when they
// are not an object or a member has the wrong type. The caller hands it to
// the model, which checks the ranges.
std::optional<UgcEditorConfiguration> ugc_lobby_configuration(const UgcSocialLobbyView& lobby);

// The member list for the model: each nickname with whether that member is
// the owner (non-empty ids only).
std::vector<std::pair<std::string, bool>> ugc_lobby_members(const UgcSocialLobbyView& lobby);

// True when the lobby already holds what the configuration would send.
bool ugc_lobby_settings_match(const UgcSocialLobbyView& lobby,
                              const UgcEditorConfiguration& configuration);

}  // namespace quarrion::frontend
