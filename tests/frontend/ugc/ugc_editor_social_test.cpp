// The editor lobby at the social service: request ids, the privacy words,
// the exact create and update bodies, a lobby's settings read into the
// lobby model (caps, missing and mistyped members), ownership, which never
// goes to an empty id, and the host badges.
#include "frontend/ugc/ugc_editor_social.h"

#include <gtest/gtest.h>

#include <limits>
#include <nlohmann/json.hpp>

namespace quarrion::frontend {
namespace {

// Settings are passed as raw text so that tests can hand in arrays, mistyped members or plain
// non-JSON. The remaining fields form a valid lobby, and each test changes just the one it is
// about.
UgcSocialLobbyView lobby_with(std::string settings) {
    UgcSocialLobbyView lobby;
    lobby.id = "L1";
    lobby.owner_id = "owner";
    lobby.privacy = "friends";
    lobby.lobby_type = "ugc";
    lobby.state = "forming";
    lobby.revision = "7";
    lobby.max_members = 12;
    lobby.settings_json = std::move(settings);
    return lobby;
}

TEST(UgcEditorSocial, RequestIdsStartAfterTheCounterAndSkipZeroOnTheWrap) {
    std::uint64_t counter = first_social_request_counter;
    EXPECT_EQ(take_social_request_id(counter), 1'000'000'001U);
    // One step past the largest counter would be 0, so the id restarts at 1,000,000,000, one lower
    // than the first id given out above.
    counter = std::numeric_limits<std::uint64_t>::max();
    EXPECT_EQ(take_social_request_id(counter), 1'000'000'000U);
    // Unknown and empty words fall back to 0, the invite setting, so a word that is not understood
    // never opens a lobby. The byte 7 below falls back the same way in the other direction.
    const std::pair<const char*, std::uint8_t> words[] = {
        {"invite", 0}, {"", 0}, {"secret", 0}, {"friends", 1}, {"open", 2}};
    for (const auto& [word, byte] : words)
        EXPECT_EQ(ugc_privacy_from_word(word), byte) << word;
    EXPECT_EQ(ugc_privacy_word(7), "invite");
}

TEST(UgcEditorSocial, TheCreateAndUpdateBodiesAreExactlyTheSharedSettings) {
    UgcEditorConfiguration configuration;
    const UgcSocialRequest create = make_ugc_lobby_create_request(5, configuration);
    EXPECT_EQ(create.kind, UgcSocialRequestKind::create_lobby);
    EXPECT_TRUE(create.write_lane);
    // Both sides are parsed, so member order and spacing do not matter, but an extra, missing or
    // differently typed member still fails.
    EXPECT_EQ(nlohmann::json::parse(create.body_json),
              nlohmann::json::parse(R"({"lobby_type":"ugc","name":"Map Creator","privacy":"open",
                 "max_members":12,"settings":{"map_name":"DesertBaseplate","ugc_mode":"tdm",
                 "prefab_set":1,"map_title":"Desert"}})"));
    configuration.privacy = 1;
    configuration.max_players = 8;
    // The update takes the id and revision "7" from the lobby, and the privacy, count and settings
    // from the configuration: 8 is sent although the lobby holds 12.
    const UgcSocialRequest update =
        make_ugc_lobby_update_request(6, lobby_with("{}"), configuration);
    EXPECT_EQ(update.coalesce_key, "ugc-settings");
    EXPECT_EQ(update.lobby_id, "L1");
    EXPECT_EQ(update.action, "update");
    EXPECT_EQ(nlohmann::json::parse(update.body_json),
              nlohmann::json::parse(R"({"revision":"7","privacy":"friends","max_members":8,
                 "settings":{"map_name":"DesertBaseplate","ugc_mode":"tdm","prefab_set":1,
                 "map_title":"Desert"}})"));
    EXPECT_EQ(make_ugc_lobby_list_request(9).coalesce_key, "ugc-lobbies");
    // Built from the configuration's own settings object, so the lobby matches once its count is 8
    // as well. Changing only the count to 10 must then break the match, although the settings text
    // is still equal.
    UgcSocialLobbyView same =
        lobby_with(nlohmann::json(ugc_social_settings_object(configuration)).dump());
    same.max_members = 8;
    EXPECT_TRUE(ugc_lobby_settings_match(same, configuration));
    same.max_members = 10;
    EXPECT_FALSE(ugc_lobby_settings_match(same, configuration));
}

TEST(UgcEditorSocial, ALobbysSettingsBecomeAConfigurationTheModelChecks) {
    // One model serves the whole test, so the configuration accepted first is what the refused
    // ones must leave in place.
    UgcEditorLobbyModel model;
    // Missing text members keep their defaults; the count is capped at 24.
    UgcSocialLobbyView lobby = lobby_with(R"({"map_name":"LunarBaseplate","prefab_set":0})");
    lobby.max_members = 30;
    std::optional<UgcEditorConfiguration> read = ugc_lobby_configuration(lobby);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->max_players, 24);
    EXPECT_EQ(read->map_title, "Desert");
    // The lobby's word "friends" is read back as 1; privacy comes from the lobby itself and not
    // from its settings text.
    EXPECT_EQ(read->privacy, 1);
    EXPECT_TRUE(model.apply_configuration(*read));
    // There are two stages of refusal. Rows marked readable give a configuration that the model
    // then turns down, such as prefab set 9 or a count of 7; the others already fail in the
    // reading, because of a wrong type or text that is no JSON object.
    const struct {
        const char* settings;
        std::int64_t max_members;
        bool readable;
    } refused[] = {
        {R"({"map_name":"LunarBaseplate"})", 12, true},  // no prefab set
        {R"({"prefab_set":9})", 12, true},
        {R"({"prefab_set":1})", 7, true},  // odd count
        {R"({"prefab_set":1,"map_title":5})", 12, false},
        {R"([1,2])", 12, false},
        {"not json", 12, false},
    };
    for (const auto& c : refused) {
        UgcSocialLobbyView bad = lobby_with(c.settings);
        bad.max_members = c.max_members;
        read = ugc_lobby_configuration(bad);
        EXPECT_EQ(read.has_value(), c.readable) << c.settings;
        if (read) {
            EXPECT_FALSE(model.apply_configuration(*read)) << c.settings;
        }
    }
    // The second and third rows name no map and so carry the default, DesertBaseplate. Had either
    // been applied in part, the map name would have changed here.
    EXPECT_EQ(model.configuration().map_name, "LunarBaseplate");
}

TEST(UgcEditorSocial, AnEmptyIdNeverOwnsALobbyNorMarksAHost) {
    UgcSocialLobbyView lobby = lobby_with("{}");
    // The member with the empty id sits in the middle so that the checks can tell it from the real
    // owner at index 0.
    lobby.members = {{"owner", "Olga"}, {"", "Nobody"}, {"guest", "Gus"}};
    EXPECT_TRUE(ugc_lobby_owned_by(lobby, "owner"));
    EXPECT_FALSE(ugc_lobby_owned_by(lobby, "owner2"));
    EXPECT_FALSE(ugc_lobby_owned_by(lobby, ""));
    const auto members = ugc_lobby_members(lobby);
    ASSERT_EQ(members.size(), 3U);
    EXPECT_TRUE(members[0].second);
    EXPECT_FALSE(members[1].second);
    // With the owner cleared, a plain comparison would find the empty id equal to the empty owner,
    // so emptiness has to be ruled out first.
    lobby.owner_id.clear();
    EXPECT_FALSE(ugc_lobby_owned_by(lobby, ""));
    EXPECT_FALSE(ugc_lobby_members(lobby)[1].second) << "an empty owner marks no id-less member";
}

}  // namespace
}  // namespace quarrion::frontend
