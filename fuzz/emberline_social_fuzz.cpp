// Feeds arbitrary bytes to the social answer reader and checks that every
// list keeps its bound, every text its whole characters, and that a result
// fails exactly with an error code. A lobby without "max_members" keeps the
// default of 24 even under a smaller bound.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/utf8.h"
#include "network/online/emberline_social_records.h"

namespace {

using namespace quarrion;

// Parses the input once under small bounds and holds the result to its promises, aborting on the
// first one broken. check_text requires that cutting a text to its limit changes nothing, so an
// empty text passes and an overlong one fails. The snapshot is checked whether or not the parse
// reported an error, so a failed result must be well formed too.
void check_text(const std::string& text, std::uint64_t max) {
    if (core::utf8_code_point_prefix(text, max) != text) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const network::EmberlineSocialBounds bounds{16, 8, 8, 4, 16};
    const network::EmberlineSocialResult result = network::parse_emberline_social_response(
        {}, std::string_view(reinterpret_cast<const char*>(data), size), bounds);
    // Message and error must be both empty or both set.
    if (result.message.empty() != result.error.empty()) std::abort();
    const network::EmberlineSocialSnapshot& snapshot = result.snapshot;
    // The cursor must be filled even when the input is refused.
    if (snapshot.cursor.empty() || snapshot.friends.size() > bounds.max_friends ||
        result.players.size() > bounds.max_friends ||
        snapshot.invitations.size() > bounds.max_invitations ||
        snapshot.lobbies.size() > bounds.max_lobbies || snapshot.events.size() > bounds.max_events)
        std::abort();
    check_text(snapshot.cursor, 64);
    for (const network::EmberlineSocialFriend& person : snapshot.friends) {
        if (person.legacy_id.empty() || person.presence.empty()) std::abort();
        check_text(person.nickname, 32);
        check_text(person.current_server_id, 128);
    }
    for (const network::EmberlineSocialInvitation& invitation : snapshot.invitations)
        if (invitation.id.empty() || invitation.lobby_id.empty() || invitation.lobby_name.empty())
            std::abort();
    // Shared by the listed lobbies and the active one, which is held apart from the list and does
    // not count towards its bound.
    auto check_lobby = [&](const network::EmberlineSocialLobby& lobby) {
        // All bounds given above are 16 or less, so the limit on max_members works out at 24,
        // while the member list and member_count must keep to the smaller bound.
        if (lobby.id.empty() || lobby.state == "closed" ||
            lobby.members.size() > bounds.max_members ||
            lobby.max_members > std::max<std::uint64_t>(bounds.max_members, 24) ||
            lobby.member_count > bounds.max_members || !lobby.settings.is_object())
            std::abort();
        check_text(lobby.name, 64);
        for (const network::EmberlineSocialLobbyMember& member : lobby.members)
            if (member.legacy_id.empty() || member.nickname.empty() ||
                !member.member_data.is_object())
                std::abort();
    };
    for (const network::EmberlineSocialLobby& lobby : snapshot.lobbies)
        check_lobby(lobby);
    if (snapshot.active_lobby) check_lobby(*snapshot.active_lobby);
    // The payload must be an object even if the input gave none, so readers can look up keys
    // without testing its type.
    for (const network::EmberlineSocialEvent& event : snapshot.events)
        if (event.id.empty() || event.type.empty() || !event.payload.is_object()) std::abort();
    return 0;
}
