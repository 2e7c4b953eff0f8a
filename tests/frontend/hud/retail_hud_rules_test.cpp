/*
 * Checks the rules that turn numbers from the server into what the HUD shows: text keys for
 * scores, awards and disconnects, the crosshair's visibility, kill icons and kill announcements.
 * For kills, raw bytes are decoded into a packet, the packet and the players' names give a list of
 * announcements, and a lookup turns each of them into text. An empty key or list means there is
 * nothing to show. The text step takes the lookup as an argument, so the same rules work with
 * built-in English or a loaded catalogue.
 */
#include "frontend/hud/retail_hud_rules.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "frontend/localization/english_text.h"
#include "frontend/localization/localization_catalog.h"
#include "network/protocol168/packets/create_player.h"
#include "network/protocol168/packets/roster.h"
#include "network/protocol168/packets/runtime.h"
#include "tests/support/temp_dir.h"

namespace quarrion::frontend {
namespace {

TEST(RetailHudRules, KeyTables) {
    // Codes without an entry must give an empty key, both in gaps such as 35 and 47 and past the
    // last one, 82.
    for (const std::uint8_t empty : {0, 35, 47, 83, 255})
        EXPECT_TRUE(retail_score_reason_key(empty).empty());
    EXPECT_EQ(retail_score_reason_key(82), "MH_Contest");
    EXPECT_EQ(retail_score_reason_key(36), "Occ_Disposal");
    EXPECT_EQ(retail_score_reason_english_label(36), "Bomb Disposal");
    EXPECT_EQ(retail_score_reason_english_label(25), "Contest hill");
    EXPECT_EQ(retail_score_reason_english_label(82), "Contest Hill");
    // Keys and English labels must cover the same codes, or a score could have a key and no
    // fallback text. The counter is an int because a std::uint8_t would wrap at 255 and the loop
    // would never end.
    for (int reason = 0; reason < 256; ++reason)
        EXPECT_EQ(retail_score_reason_key(static_cast<std::uint8_t>(reason)).empty(),
                  retail_score_reason_english_label(static_cast<std::uint8_t>(reason)).empty())
            << reason;
    EXPECT_TRUE(retail_game_stat_award_key(-1).empty());
    EXPECT_TRUE(retail_game_stat_award_key(30).empty());
    EXPECT_EQ(retail_game_stat_award_key(29), "MOST_Dominations");
    // Unlisted codes as far apart as 31 and 0xFFFFFFFF share the general key of 20, but 18 gives
    // an empty key, so callers have to handle both results.
    EXPECT_EQ(retail_disconnect_status_key(20), "CONNECTION_CLOSED");
    EXPECT_EQ(retail_disconnect_status_key(31), "CONNECTION_CLOSED");
    EXPECT_EQ(retail_disconnect_status_key(0xFFFFFFFFu), "CONNECTION_CLOSED");
    EXPECT_TRUE(retail_disconnect_status_key(18).empty());
    EXPECT_EQ(retail_disconnect_status_key(21), "INVALID_SESSION_TICKET");
    EXPECT_EQ(retail_disconnect_status_key(25), "A958");
    // A code can have a kick reason besides its status key, as 25 does. Code 22 has no kick
    // reason.
    EXPECT_EQ(retail_disconnect_kick_reason_key(25), "KICK_REASON_ABUSE");
    EXPECT_TRUE(retail_disconnect_kick_reason_key(22).empty());
}

TEST(RetailHudRules, CrosshairModes) {
    struct Case {
        std::optional<int> mode;
        bool zoomed;
        bool usable;
        bool visible;
    };
    // Zoom decides for modes 1 and 2, whatever the usable flag says: mode 1 shows the crosshair
    // when zoomed and mode 2 when not. With no mode set the usable flag decides, even while
    // zoomed. Modes 5, -1 and 0 stay hidden when zoomed although the flag is true.
    const Case cases[] = {
        {1, false, true, false},          {1, true, false, true},
        {2, true, true, false},           {2, false, false, true},
        {3, false, false, true},          {std::nullopt, false, false, false},
        {std::nullopt, true, true, true}, {4, false, true, true},
        {5, true, true, false},           {-1, true, true, false},
        {0, true, true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(retail_crosshair_visible(c.mode, c.zoomed, c.usable), c.visible)
            << c.mode.value_or(-99) << c.zoomed << c.usable;
}

// Fills a roster with two players through the same packets a client would apply: the local player
// 3 on team 2 and a rival 7 on team 3. Their second loadout entries, 16 and 12, differ so that a
// test can tell whose loadout chose an icon.
class KillRulesTest : public ::testing::Test {
protected:
    void SetUp() override {
        add(3, "Local", {1, 16});
        add(7, "Rival", {2, 12});
    }

    // This has to return void because ASSERT_TRUE leaves the function with a plain return. Since
    // it runs from SetUp, a refused packet is a fatal failure there and the test body is not run.
    void add(std::uint8_t id, std::string name, std::vector<std::uint8_t> loadout) {
        network::CreatePlayerPacket packet;
        packet.player_id = id;
        packet.team = id == 3 ? 2 : 3;
        packet.orientation = {1.0f, 0.0f, 0.0f};
        packet.name = std::move(name);
        packet.loadout = std::move(loadout);
        std::string error;
        ASSERT_TRUE(roster.apply(packet, &error)) << error;
    }

    // Takes a whole packet with its leading id, 46. EXPECT is used because a function that returns
    // a value can't hold an ASSERT. Bytes that decode to another packet type make std::get throw,
    // which also fails the test.
    static network::KillActionPacket decode(std::vector<std::uint8_t> bytes) {
        const network::RuntimeDecodeResult result = network::decode_runtime_packet(bytes);
        EXPECT_TRUE(result.error.empty()) << result.error;
        return std::get<network::KillActionPacket>(*result.packet);
    }

    network::Protocol168Roster roster;
};

TEST_F(KillRulesTest, KillIconsFollowKillTypeLoadoutAndLastTool) {
    const network::RemotePlayerReplica* local = roster.player(3);
    const network::RemotePlayerReplica* rival = roster.player(7);
    ASSERT_NE(local, nullptr);
    ASSERT_NE(rival, nullptr);
    // Kill type 4 takes its icon from the killer's loadout: 16 for the local player, 12 for the
    // rival. Without a killer entry it falls back to 12.
    EXPECT_EQ(kill_icon_asset(4, local, std::nullopt), kill_tool_icon(16));
    EXPECT_EQ(kill_icon_asset(4, rival, std::nullopt), kill_tool_icon(12));
    EXPECT_EQ(kill_icon_asset(4, nullptr, std::nullopt), kill_tool_icon(12));
    EXPECT_EQ(kill_tool_icon(11), "png/ui/weapons/grenade.png");
    EXPECT_TRUE(kill_tool_icon(65).empty());
    // For type 0 the killer's last tool comes first, so 11 shows a grenade whatever the rival
    // holds now.
    EXPECT_EQ(kill_icon_asset(0, rival, 11), "png/ui/weapons/grenade.png");
    // A last tool without an icon falls back to the tool in hand.
    EXPECT_EQ(kill_icon_asset(0, rival, 200), kill_tool_icon(rival->tool_id));
    EXPECT_TRUE(kill_icon_asset(2, nullptr, std::nullopt).empty());
    // Types such as 1 and 24 fix the icon themselves and need neither a killer nor a tool.
    EXPECT_EQ(kill_icon_asset(1, nullptr, std::nullopt), "png/ui/kill_types/headshot.png");
    EXPECT_EQ(kill_icon_asset(24, nullptr, std::nullopt), kill_tool_icon(33));
    EXPECT_FALSE(kill_icon_asset(36, nullptr, std::nullopt).empty());
    // These types have no icon, and even a last tool with a valid one, 11, must not supply it.
    for (const std::uint8_t none : {11, 20, 27, 30, 37, 255})
        EXPECT_TRUE(kill_icon_asset(none, local, 11).empty()) << int(none);
}

TEST_F(KillRulesTest, LocalKillWithBothFlagsAnnouncesRevengeDominationAndStreak) {
    // Victim 7, killer 3 (local), type 0, respawn 5, streak 9, domination, revenge.
    const network::KillActionPacket packet = decode({46, 7, 3, 0, 5, 9, 1, 1});
    const std::vector<KillAnnouncement> said =
        kill_announcements(packet, 3, roster.player(7)->name, &roster.player(3)->name);
    ASSERT_EQ(said.size(), 3U);
    // The order is fixed: revenge, then domination, then streak. The streak has no sound, so it
    // doesn't compete with the other two.
    EXPECT_EQ(said[0].key, "YOU_GOT_REVENGE");
    EXPECT_EQ(said[1].key, "YOU_ARE_DOMINATING");
    EXPECT_EQ(said[2].key, "KILLM");
    EXPECT_EQ(said[2].argument, "9");
    EXPECT_EQ(said[0].sound, "ks_revenge");
    EXPECT_EQ(said[1].sound, "ks_domination");
    EXPECT_TRUE(said[2].sound.empty());
    const auto english = [](std::string_view key) { return english_text(key); };
    EXPECT_EQ(kill_announcement_text(said[0], english), "You got revenge on Rival!");
    EXPECT_EQ(kill_announcement_text(said[2], english), "9 kills in a row!");
}

TEST_F(KillRulesTest, AnnouncementsByCase) {
    const std::string rival = "Rival";
    // Killed by the rival with revenge: the killer's name.
    auto said = kill_announcements(decode({46, 3, 7, 0, 5, 9, 0, 1}), 3, "Local", &rival);
    ASSERT_EQ(said.size(), 1U);
    EXPECT_EQ(said[0].key, "THEY_GOT_REVENGE");
    EXPECT_EQ(said[0].argument, "Rival");
    // Streaks: 1 says nothing, 5 is its own key.
    EXPECT_TRUE(kill_announcements(decode({46, 7, 3, 0, 5, 1, 0, 0}), 3, "Rival", &rival).empty());
    // A streak of 5 has its own key, while 9 used the general "KILLM" with the number as its
    // argument.
    said = kill_announcements(decode({46, 7, 3, 0, 5, 5, 0, 0}), 3, "Rival", &rival);
    ASSERT_EQ(said.size(), 1U);
    EXPECT_EQ(said[0].key, "KILL5");
    // Someone else's kill, no local player, no killer entry: nothing.
    EXPECT_TRUE(kill_announcements(decode({46, 7, 9, 0, 5, 9, 1, 1}), 3, "Rival", &rival).empty());
    EXPECT_TRUE(kill_announcements(decode({46, 7, 3, 0, 5, 9, 1, 1}), std::nullopt, "Rival", &rival)
                    .empty());
    EXPECT_TRUE(kill_announcements(decode({46, 7, 3, 0, 5, 9, 1, 1}), 3, "Rival", nullptr).empty());
}

TEST_F(KillRulesTest, AnnouncementTextComesFromTheCatalogueWithTheEnglishFallback) {
    const testing::TempDir dir;
    // The catalogue holds "KILLM" alone, so one announcement finds its text there and the other
    // must fall back to English. The file has to exist before load() reads it.
    dir.write(
        "localization.json",
        R"({"schema_version": 1, "locales": {"en": {"strings": {"KILLM": "{0} in Folge"}}}})");
    LocalizationCatalog catalog(dir / "localization.json");
    ASSERT_TRUE(catalog.load()) << catalog.last_error();
    const auto localize = [&catalog](std::string_view key) { return localized_text(catalog, key); };
    const std::string rival = "Rival";
    // The domination byte is 0, which leaves two entries, revenge and the streak of 12. The victim
    // is named "{0}" to show that a name isn't mistaken for a placeholder.
    const auto said = kill_announcements(decode({46, 7, 3, 0, 5, 12, 0, 1}), 3, "{0}", &rival);
    ASSERT_EQ(said.size(), 2U);
    EXPECT_EQ(kill_announcement_text(said[0], localize), "You got revenge on {0}!");
    EXPECT_EQ(kill_announcement_text(said[1], localize), "12 in Folge");
}

TEST_F(KillRulesTest, AnnouncementTextShowsNamesAsWritten) {
    // The argument itself contains "{0}". If filling in were repeated on its own result, the name
    // would be expanded again and come out wrong.
    const KillAnnouncement announcement{"YOU_GOT_REVENGE", "{0}{1}", "ks_revenge"};
    const auto lookup = [](std::string_view) { return std::string("Revenge on {0}!"); };
    EXPECT_EQ(kill_announcement_text(announcement, lookup), "Revenge on {0}{1}!");
}

}  // namespace
}  // namespace quarrion::frontend
