// The lobby settings document, the lobby actions and the two senders that
// need no state of their own: member actions and lobby chat.
#include "frontend/shell/social/social_settings.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "frontend/shell/social/social_room_impl.h"
#include "network/online/emberline_social_client.h"

namespace quarrion::frontend {

// The keys must stay in step with the ones social_configuration looks up. A key renamed on one
// side only raises no error there; the reader just keeps its default for that field.
nlohmann::json social_settings(const CreateMatchConfiguration& configuration) {
    // Starts as an object, so a configuration with no rules writes {} and not null.
    nlohmann::json rules = nlohmann::json::object();
    for (const auto& [key, value] : configuration.rules)
        rules[key] = value;
    return {{"retail_playlist_id", configuration.mode_id},
            {"match_minutes", configuration.match_length},
            {"bot_count", configuration.bot_count},
            {"bot_difficulty", configuration.bot_difficulty},
            {"server_port", configuration.server_port},
            {"map_name", configuration.map},
            {"rule_overrides", std::move(rules)}};
}

// The library stores an integer as signed or unsigned depending on how it was made, so both forms
// are taken. 65535 passes; 65536, -1, 5.0 and "5" give none. The range is tested at 64 bits,
// before the cast could wrap a large value into a plausible one.
std::optional<std::uint16_t> social_u16(const nlohmann::json& document, std::string_view key) {
    if (!document.is_object()) return std::nullopt;
    const auto found = document.find(key);
    if (found == document.end()) return std::nullopt;
    if (found->is_number_unsigned()) {
        const auto value = found->get<std::uint64_t>();
        if (value <= 65535) return static_cast<std::uint16_t>(value);
    } else if (found->is_number_integer()) {
        const auto value = found->get<std::int64_t>();
        if (value >= 0 && value <= 65535) return static_cast<std::uint16_t>(value);
    }
    return std::nullopt;
}

std::string_view social_privacy(CreateMatchPrivacy privacy) {
    switch (privacy) {
        case CreateMatchPrivacy::friends:
            return "friends";
        case CreateMatchPrivacy::open:
            return "open";
        case CreateMatchPrivacy::invite:
            // Leaves the switch for the return below it, so a value outside the enum also ends as
            // "invite", the narrowest of the three words.
            break;
    }
    return "invite";
}

CreateMatchPrivacy social_privacy_from_text(std::string_view text) {
    // An unknown word never opens a lobby to everyone.
    if (text == "open" || text == "public") return CreateMatchPrivacy::open;
    if (text == "friends") return CreateMatchPrivacy::friends;
    // Matching is exact and case-sensitive, so "Friends" ends here too.
    return CreateMatchPrivacy::invite;
}

CreateMatchConfiguration social_configuration(const network::EmberlineSocialLobby& lobby) {
    CreateMatchConfiguration configuration;
    configuration.privacy = social_privacy_from_text(lobby.privacy);
    // Clamped at 64 bits before narrowing: 65538 becomes 24, where a cast first would have wrapped
    // it to 2. A count of 0 becomes 2.
    configuration.max_players =
        static_cast<std::uint16_t>(std::clamp<std::uint64_t>(lobby.max_members, 2, 24));
    const nlohmann::json& document = lobby.settings;
    // Privacy and the player count come from the lobby itself and are already set, so they survive
    // a missing document.
    if (!document.is_object()) return configuration;
    const auto number = [&](std::string_view key, std::uint16_t& field) {
        if (const std::optional<std::uint16_t> value = social_u16(document, key)) field = *value;
    };
    number("retail_playlist_id", configuration.mode_id);
    number("match_minutes", configuration.match_length);
    number("bot_count", configuration.bot_count);
    number("server_port", configuration.server_port);
    const auto text = [&](std::string_view key, std::string& field) {
        const auto found = document.find(key);
        if (found != document.end() && found->is_string()) field = found->get<std::string>();
    };
    text("map_name", configuration.map);
    text("bot_difficulty", configuration.bot_difficulty);
    // Each rule is judged alone: one whose value is not a string is skipped and the others are
    // still taken.
    if (const auto rules = document.find("rule_overrides");
        rules != document.end() && rules->is_object())
        for (const auto& [key, value] : rules->items())
            if (value.is_string()) configuration.rules[key] = value.get<std::string>();
    return configuration;
}

// Privacy and the player count sit beside the settings, not inside them, which matches
// social_configuration reading them from the lobby's own fields.
nlohmann::json social_lobby_body(const CreateMatchConfiguration& configuration,
                                 const std::string& revision) {
    return {{"settings", social_settings(configuration)},
            {"max_members", configuration.max_players},
            {"privacy", social_privacy(configuration.privacy)},
            {"revision", revision}};
}

UgcSocialLobbyView ugc_social_lobby_view(const network::EmberlineSocialLobby& lobby) {
    UgcSocialLobbyView view;
    view.id = lobby.id;
    view.owner_id = lobby.owner_id;
    view.privacy = lobby.privacy;
    view.lobby_type = lobby.lobby_type;
    view.state = lobby.state;
    view.revision = lobby.revision;
    // Capped before the cast, since a count above the signed maximum would otherwise turn
    // negative.
    view.max_members = static_cast<std::int64_t>(
        std::min<std::uint64_t>(lobby.max_members, std::numeric_limits<std::int64_t>::max()));
    // A null document becomes the text "null", not an empty string. With its default arguments,
    // dump throws on a string that is not valid UTF-8.
    view.settings_json = lobby.settings.dump();
    view.members.reserve(lobby.members.size());
    for (const network::EmberlineSocialLobbyMember& member : lobby.members)
        view.members.push_back({member.legacy_id, member.nickname});
    return view;
}

network::EmberlineSocialRequest make_social_lobby_action(std::uint64_t id, std::string lobby_id,
                                                         std::string action, nlohmann::json body,
                                                         std::string target) {
    network::EmberlineSocialRequest request;
    request.operation_id = id;
    // The kind and action set here are what social_write_may_have_committed reads back from the
    // result's copy of the request.
    request.kind = network::EmberlineSocialRequestKind::lobby_action;
    request.write = true;
    request.lobby_id = std::move(lobby_id);
    request.action = std::move(action);
    request.target = std::move(target);
    request.payload = std::move(body);
    return request;
}

bool social_write_may_have_committed(const network::EmberlineSocialResult& result) {
    // An empty message marks a result that is no failure, and a request that never left cannot
    // have been applied.
    if (result.message.empty() || result.never_sent) return false;
    // Status 0 and every status from 500 up leave the outcome unknown. A create that ends with 503
    // may have worked; one refused with 403 did not, unless its error is the one named below.
    const bool no_answer = result.http_status == 0 || result.http_status >= 500;
    switch (result.request.kind) {
        case network::EmberlineSocialRequestKind::friend_action:
            // This error, like the two named below, describes the state the write itself would
            // leave behind if it had already gone through: the request is gone, the lobby exists,
            // or the lobby has been left.
            return no_answer || result.error == "friend_request_missing";
        case network::EmberlineSocialRequestKind::create_lobby:
            return no_answer || result.error == "active_lobby_exists";
        case network::EmberlineSocialRequestKind::lobby_action:
            return no_answer ||
                   (result.request.action == "leave" && result.error == "lobby_not_found");
        default:
            return false;
    }
}

std::uint64_t SocialRoomImpl::take_frontend_social_request_id() {
    return take_social_request_id(next_social_request_id);
}

std::uint64_t SocialRoomImpl::upcoming_social_request_id() const {
    // The step runs on a copy, so asking repeatedly gives the same id and uses none up.
    std::uint64_t counter = next_social_request_id;
    return take_social_request_id(counter);
}

void SocialRoomImpl::mark_social_request_id_taken(std::uint64_t id) {
    // The counter becomes this id itself, whether higher or lower than before, and
    // take_social_request_id derives the next one from it.
    next_social_request_id = id;
}

bool SocialRoomImpl::send_lobby_member_action(const CreateMatchMemberEffect& effect) {
    // Member 0 is one the lobby view could not address.
    if (!social_client || effect.member_id == 0) return false;
    // One local snapshot serves the checks and the request, so they agree on the lobby, and the
    // reference below stays valid while it lives.
    const network::EmberlineSocialSnapshot snapshot = social_client->snapshot();
    const std::optional<network::EmberlineSocialLobby>& lobby = snapshot.active_lobby;
    // Members can be moved or kicked only while the lobby is forming, and only by its owner.
    if (!lobby || lobby->state != "forming" ||
        lobby->owner_id != friends_lobby_menu.local_account_id())
        return false;
    // Member ids are text in the lobby, so the number is compared in its plain decimal form: 42
    // matches "42" but not "042".
    const std::string target = std::to_string(effect.member_id);
    const bool member = std::any_of(
        lobby->members.begin(), lobby->members.end(),
        [&](const network::EmberlineSocialLobbyMember& row) { return row.legacy_id == target; });
    // The owner may be given a team but not kicked.
    if (!member || (effect.kick && target == lobby->owner_id)) return false;
    // The id is taken after the checks, so a refusal above uses none up. The body carries the team
    // for a kick as well.
    return social_client->enqueue(make_social_lobby_action(
        take_frontend_social_request_id(), lobby->id, effect.kick ? "kick" : "assign_team",
        {{"target", target}, {"team", effect.team}}, target));
}

// Unlike a member action, chat needs neither ownership nor a forming lobby. True means the message
// was queued, not that the service accepted it.
bool SocialRoomImpl::send_active_lobby_chat(std::string_view text) {
    if (!social_client || text.empty()) return false;
    const network::EmberlineSocialSnapshot snapshot = social_client->snapshot();
    if (!snapshot.active_lobby) return false;
    return social_client->enqueue(make_social_lobby_action(take_frontend_social_request_id(),
                                                           snapshot.active_lobby->id, "chat",
                                                           {{"message", std::string(text)}}));
}

}  // namespace quarrion::frontend
