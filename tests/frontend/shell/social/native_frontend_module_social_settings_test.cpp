// The lobby settings document written from a configuration and read back
// member by member, the privacy words, the request counter and the test of
// a failed write that may still have been applied.
#include "frontend/shell/social/social_settings.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "frontend/ugc/ugc_editor_social.h"

namespace quarrion::frontend {
namespace {

using network::EmberlineSocialLobby;
using network::EmberlineSocialRequestKind;
using network::EmberlineSocialResult;

// Pins the conversions between a match configuration, the lobby the social service holds, and the
// requests sent to it. A configuration goes through social_settings into the lobby's JSON and
// comes back through social_configuration, with privacy and player limit travelling in the lobby's
// own fields beside that document. Table-driven cases then feed the reader missing and malformed
// values, and the failure test separates writes that may have taken effect from those that cannot
// have. The tests share no state, so they can run in any order.
TEST(SocialLobbyDocument, AConfigurationIsWrittenWithEveryMemberAndItsRulesInKeyOrder) {
    CreateMatchConfiguration configuration;
    configuration.mode_id = 3;
    configuration.map = "Fort_1";
    configuration.custom_map = true;
    configuration.custom_map_title = "Sand Fort";
    // Given out of order on purpose: the written rules must come out as a, then b.
    configuration.rules = {{"b", "2"}, {"a", "1"}};
    const nlohmann::json document = social_settings(configuration);
    // Comparing the dumped text works because nlohmann::json keeps object keys sorted. It also
    // pins the exact member set: a new, renamed or dropped setting fails here. Bot count,
    // difficulty, minutes and port were not set above, so these are the configuration's defaults.
    EXPECT_EQ(document.dump(),
              R"({"bot_count":0,"bot_difficulty":"mixed","map_name":"Fort_1","match_minutes":15,)"
              R"("retail_playlist_id":3,"rule_overrides":{"a":"1","b":"2"},"server_port":27015})");
    // A missing member would be read as null here, and null does not equal an empty object.
    EXPECT_EQ(social_settings(CreateMatchConfiguration{})["rule_overrides"],
              nlohmann::json::object())
        << "no rules: an empty object, never a missing member";

    // Read back: a stock configuration whose map is the custom map's name.
    EmberlineSocialLobby lobby;
    lobby.privacy = "friends";
    // The expected configuration keeps its own max_players, so this 12 has to match the default of
    // CreateMatchConfiguration.
    lobby.max_members = 12;
    lobby.settings = document;
    CreateMatchConfiguration expected = configuration;
    expected.privacy = CreateMatchPrivacy::friends;
    // The document has no member for the custom map flag or its title, so neither survives the
    // round trip.
    expected.custom_map = false;
    expected.custom_map_title.clear();
    EXPECT_EQ(social_configuration(lobby), expected);
}

TEST(SocialLobbyDocument, ALobbyIsReadMemberByMemberWithDefaultsAndBounds) {
    struct Case {
        const char* name;
        std::string privacy;
        std::uint64_t max_members;
        nlohmann::json settings;
        CreateMatchPrivacy privacy_read;
        std::uint16_t players;
        std::uint16_t mode;
        std::map<std::string, std::string, std::less<>> rules;
    };
    // Takes any JSON value, so a row can pass a number, a fraction or a string as the playlist id.
    const auto with_mode = [](nlohmann::json value) {
        return nlohmann::json{{"retail_playlist_id", std::move(value)}};
    };
    // Settings given as {} are JSON null, not an empty object, so the reader must cope with a
    // document that has no members. The player limit is clamped to 2 through 24: 0 reads as 2 and
    // 100 as 24. Mode 9 is the fallback, and playlist 4 shows that a valid id replaces it. An id
    // must fit 16 bits: a bare cast would turn 70000 into 4464 and -1 into 65535, but both fall
    // back to 9.
    const std::vector<Case> cases = {
        {"open", "open", 12, {}, CreateMatchPrivacy::open, 12, 9, {}},
        {"public", "public", 12, {}, CreateMatchPrivacy::open, 12, 9, {}},
        {"friends", "friends", 12, {}, CreateMatchPrivacy::friends, 12, 9, {}},
        {"empty privacy fails closed", "", 12, {}, CreateMatchPrivacy::invite, 12, 9, {}},
        {"unknown privacy fails closed", "x", 12, {}, CreateMatchPrivacy::invite, 12, 9, {}},
        {"max 0", "invite", 0, {}, CreateMatchPrivacy::invite, 2, 9, {}},
        {"max 100", "invite", 100, {}, CreateMatchPrivacy::invite, 24, 9, {}},
        {"playlist 9", "open", 12, with_mode(9), CreateMatchPrivacy::open, 12, 9, {}},
        {"playlist 4", "open", 12, with_mode(4), CreateMatchPrivacy::open, 12, 4, {}},
        {"playlist 70000", "open", 12, with_mode(70000), CreateMatchPrivacy::open, 12, 9, {}},
        {"playlist -1", "open", 12, with_mode(-1), CreateMatchPrivacy::open, 12, 9, {}},
        {"playlist 9.5", "open", 12, with_mode(9.5), CreateMatchPrivacy::open, 12, 9, {}},
        {"playlist \"9\"", "open", 12, with_mode("9"), CreateMatchPrivacy::open, 12, 9, {}},
        {"an array",
         "open",
         12,
         nlohmann::json::array({1, 2}),
         CreateMatchPrivacy::open,
         12,
         9,
         {}},
        {"rules of other types skipped",
         "open",
         12,
         nlohmann::json{{"rule_overrides", {{"x", 1}, {"y", "2"}}}},
         CreateMatchPrivacy::open,
         12,
         9,
         {{"y", "2"}}},
    };
    for (const Case& c : cases) {
        EmberlineSocialLobby lobby;
        lobby.privacy = c.privacy;
        lobby.max_members = c.max_members;
        lobby.settings = c.settings;
        const CreateMatchConfiguration read = social_configuration(lobby);
        EXPECT_EQ(read.privacy, c.privacy_read) << c.name;
        EXPECT_EQ(read.max_players, c.players) << c.name;
        EXPECT_EQ(read.mode_id, c.mode) << c.name;
        EXPECT_EQ(read.rules, c.rules) << c.name;
        // No row supplies a map_name, so every one gets the default map.
        EXPECT_EQ(read.map, "AncientEgypt") << c.name;
    }
    EXPECT_EQ(social_privacy(CreateMatchPrivacy::open), "open");
    EXPECT_EQ(social_privacy(CreateMatchPrivacy::friends), "friends");
    // A value outside the enumeration is written as the most restrictive word, matching how
    // unknown words are read above.
    EXPECT_EQ(social_privacy(static_cast<CreateMatchPrivacy>(7)), "invite");
}

TEST(SocialLobbyDocument, TheRequestCounterStartsPastABillionAndWrapsBackToIt) {
    std::uint64_t counter = first_social_request_counter;
    // The counter is stepped first and the new value returned, so the first id is one past the
    // wrap value.
    EXPECT_EQ(take_social_request_id(counter), 1'000'000'001U);
    // A plain increment from the maximum would give 0; the counter restarts at a billion instead,
    // keeping clear of low ids.
    counter = std::numeric_limits<std::uint64_t>::max();
    EXPECT_EQ(take_social_request_id(counter), 1'000'000'000U);
    // The wrapped value is stored as well as returned, so the next call continues with
    // 1'000'000'001.
    EXPECT_EQ(counter, 1'000'000'000U);
}

TEST(SocialLobbyDocument, AFailedWriteMayHaveCommittedOnlyWithoutAnAnswerOrForItsOwnCode) {
    struct Case {
        EmberlineSocialRequestKind kind;
        const char* action;
        std::int64_t status;
        const char* error;
        const char* message;
        bool committed;
        bool never_sent = false;  // the transfer failed before the request went out
    };
    using Kind = EmberlineSocialRequestKind;
    // A 502 or status 0 leaves the outcome open, while a plain refusal such as 409 conflict
    // settles it. Some refusals hint that the write already happened: leaving a lobby that is not
    // found, answering a friend request that is missing, or creating a lobby when one is active.
    // The same lobby_not_found says nothing of the kind for a kick. Empty error and message mean
    // no failure to judge, a sync changes nothing, and a request that never went out cannot have
    // committed.
    const std::vector<Case> cases = {
        {Kind::lobby_action, "start", 502, "bad_gateway", "failed", true},
        {Kind::lobby_action, "start", 409, "conflict", "failed", false},
        {Kind::lobby_action, "start", 0, "network_error", "failed", true},
        {Kind::lobby_action, "leave", 404, "lobby_not_found", "failed", true},
        {Kind::lobby_action, "kick", 404, "lobby_not_found", "failed", false},
        {Kind::lobby_action, "start", 502, "", "", false},
        {Kind::friend_action, "", 404, "friend_request_missing", "failed", true},
        {Kind::create_lobby, "", 409, "active_lobby_exists", "failed", true},
        {Kind::create_lobby, "", 400, "bad_request", "failed", false},
        {Kind::sync, "", 0, "network_error", "failed", false},
        {Kind::create_lobby, "", 0, "network_error", "failed", true},
        {Kind::create_lobby, "", 0, "network_error", "failed", false, true},
        {Kind::lobby_action, "leave", 0, "network_error", "failed", false, true},
    };
    for (const Case& c : cases) {
        EmberlineSocialResult result;
        // The request's write flag stays at its default in every row, so the kind must decide:
        // sync and create_lobby with the same network error differ in nothing else.
        result.request.kind = c.kind;
        result.request.action = c.action;
        result.http_status = c.status;
        result.error = c.error;
        result.message = c.message;
        result.never_sent = c.never_sent;
        EXPECT_EQ(social_write_may_have_committed(result), c.committed)
            << c.action << " " << c.status << " " << c.error << " " << c.never_sent;
    }
}

TEST(SocialLobbyDocument, ALobbyActionIsAWriteOnTheLobbyWithItsBodyAndTarget) {
    // The target is passed twice, once inside the body and once as its own argument, and each must
    // land in its own field.
    const network::EmberlineSocialRequest kick = make_social_lobby_action(
        1'000'000'001, "lobby-1", "kick", {{"target", "42"}, {"team", 2}}, "42");
    EXPECT_EQ(kick.operation_id, 1'000'000'001U);
    EXPECT_EQ(kick.kind, EmberlineSocialRequestKind::lobby_action);
    EXPECT_TRUE(kick.write);
    EXPECT_EQ(kick.lobby_id, "lobby-1");
    EXPECT_EQ(kick.action, "kick");
    EXPECT_EQ(kick.target, "42");
    // The extra parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_EQ(kick.payload, (nlohmann::json{{"target", "42"}, {"team", 2}}));
    // The builder fills in no dedupe key of its own.
    EXPECT_TRUE(kick.dedupe_key.empty());
}

}  // namespace
}  // namespace quarrion::frontend
