/*
 * Translates between the editor's configuration and the JSON that a social-service lobby carries.
 * The make functions only fill in UgcSocialRequest values, with any body already dumped to text,
 * and send nothing themselves. In the other direction a lobby view's settings text is parsed
 * afresh on each call. Create, update and the comparison all build their settings through
 * ugc_social_settings_object, so what is sent and what is compared keep one shape.
 */
#include "frontend/ugc/ugc_editor_social.h"

#include <limits>
#include <nlohmann/json.hpp>

#include "core/json_nesting.h"

namespace quarrion::frontend {

std::uint64_t take_social_request_id(std::uint64_t& counter) {
    // A counter at 41 becomes 42, and 42 is the id. At the 64-bit maximum it restarts at
    // first_social_request_counter, so a wrap does not hand out 0.
    counter = counter == std::numeric_limits<std::uint64_t>::max() ? first_social_request_counter
                                                                   : counter + 1;
    return counter;
}

std::string_view ugc_privacy_word(std::uint8_t privacy) {
    // Values above 2 fall through to "invite": a 7 goes out as "invite" and reads back as 0.
    return privacy == 2 ? "open" : privacy == 1 ? "friends" : "invite";
}

std::uint8_t ugc_privacy_from_word(std::string_view word) {
    return word == "open" ? 2 : word == "friends" ? 1 : 0;
}

nlohmann::json ugc_social_settings_object(const UgcEditorConfiguration& configuration) {
    return {{"map_name", configuration.map_name},
            {"ugc_mode", configuration.mode},
            {"prefab_set", static_cast<unsigned>(configuration.prefab_set)},
            {"map_title", configuration.map_title}};
}

UgcSocialRequest make_ugc_lobby_list_request(std::uint64_t id) {
    UgcSocialRequest request;
    request.id = id;
    request.kind = UgcSocialRequestKind::list_lobbies;
    request.coalesce_key = "ugc-lobbies";
    return request;
}

UgcSocialRequest make_ugc_lobby_create_request(std::uint64_t id,
                                               const UgcEditorConfiguration& configuration) {
    UgcSocialRequest request;
    request.id = id;
    request.kind = UgcSocialRequestKind::create_lobby;
    request.write_lane = true;
    const nlohmann::json body = {{"lobby_type", "ugc"},
                                 {"name", "Map Creator"},
                                 {"privacy", "open"},
                                 {"max_members", std::int64_t{12}},
                                 {"settings", ugc_social_settings_object(configuration)}};
    // dump() throws on strings that are not valid UTF-8, so the configuration's text must be UTF-8
    // by this point.
    request.body_json = body.dump();
    return request;
}

UgcSocialRequest make_ugc_lobby_update_request(std::uint64_t id, const UgcSocialLobbyView& lobby,
                                               const UgcEditorConfiguration& configuration) {
    UgcSocialRequest request;
    request.id = id;
    request.kind = UgcSocialRequestKind::lobby_action;
    request.write_lane = true;
    request.coalesce_key = "ugc-settings";
    request.lobby_id = lobby.id;
    request.action = "update";
    // The revision is copied from the given view, so an older view sends an older revision.
    const nlohmann::json body = {{"revision", lobby.revision},
                                 {"settings", ugc_social_settings_object(configuration)},
                                 {"privacy", ugc_privacy_word(configuration.privacy)},
                                 {"max_members", static_cast<unsigned>(configuration.max_players)}};
    request.body_json = body.dump();
    return request;
}

namespace {

// The lobby's settings as the service holds them; discarded when they are
// not JSON or nest past the limit (the comparison below recurses).
nlohmann::json lobby_settings(const UgcSocialLobbyView& lobby) {
    // The nesting check runs on the raw text, before parsing builds anything. Both kinds of
    // failure give a discarded value, which is neither an object nor equal to one.
    if (core::json_nesting_fault(lobby.settings_json))
        return nlohmann::json(nlohmann::json::value_t::discarded);
    return nlohmann::json::parse(lobby.settings_json, nullptr, false);
}

}  // namespace

bool ugc_lobby_owned_by(const UgcSocialLobbyView& lobby, std::string_view account_id) {
    return !account_id.empty() && !lobby.owner_id.empty() && lobby.owner_id == account_id;
}

std::optional<UgcEditorConfiguration> ugc_lobby_configuration(const UgcSocialLobbyView& lobby) {
    const nlohmann::json settings = lobby_settings(lobby);
    if (!settings.is_object()) return std::nullopt;
    UgcEditorConfiguration configuration;
    // A missing key keeps the field's default and still succeeds; only a present value that is not
    // a string fails the whole conversion.
    const auto take_text = [&](const char* key, std::string& field) {
        const auto it = settings.find(key);
        if (it == settings.end()) return true;
        if (!it->is_string()) return false;
        field = it->get<std::string>();
        return true;
    };
    if (!take_text("map_name", configuration.map_name) ||
        !take_text("ugc_mode", configuration.mode) ||
        !take_text("map_title", configuration.map_title))
        return std::nullopt;
    configuration.prefab_set = 255;  // refused by the model unless the lobby names one
    if (const auto it = settings.find("prefab_set");
        it != settings.end() && it->is_number_integer()) {
        // An unsigned number past the int64 range turns negative here and fails the range test. A
        // 3.0 is a float and does not get this far. Both leave 255 in place.
        const std::int64_t value = it->get<std::int64_t>();
        if (value >= 0 && value <= 5) configuration.prefab_set = static_cast<std::uint8_t>(value);
    }
    // Clamped before the cast because a uint8 would wrap: 256 would become 0, while here it
    // becomes 24.
    configuration.max_players =
        static_cast<std::uint8_t>(lobby.max_members < 0    ? 0
                                  : lobby.max_members > 24 ? 24
                                                           : lobby.max_members);
    configuration.privacy = ugc_privacy_from_word(lobby.privacy);
    return configuration;
}

std::vector<std::pair<std::string, bool>> ugc_lobby_members(const UgcSocialLobbyView& lobby) {
    std::vector<std::pair<std::string, bool>> members;
    members.reserve(lobby.members.size());
    // The empty check keeps a member without an id from matching a lobby without an owner.
    for (const UgcSocialLobbyMember& member : lobby.members)
        members.emplace_back(member.nickname,
                             !member.legacy_id.empty() && member.legacy_id == lobby.owner_id);
    return members;
}

bool ugc_lobby_settings_match(const UgcSocialLobbyView& lobby,
                              const UgcEditorConfiguration& configuration) {
    const nlohmann::json settings = lobby_settings(lobby);
    // Key order does not matter to this comparison, but an extra key in the lobby's settings
    // counts as a difference. Unreadable settings compare unequal, so the answer is then false.
    return settings == ugc_social_settings_object(configuration) &&
           lobby.privacy == ugc_privacy_word(configuration.privacy) &&
           lobby.max_members == configuration.max_players;
}

}  // namespace quarrion::frontend
