#include "frontend/localization/english_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "frontend/hud/retail_input_rules.h"
#include "frontend/localization/fallback_keys.h"
#include "frontend/localization/localization_catalog.h"
#include "tests/support/temp_dir.h"

namespace quarrion::frontend {
namespace {

TEST(EnglishText, TableKeysAndReadableRule) {
    const auto table = english_text_table();
    ASSERT_EQ(table.size(), 329U);
    std::set<std::string_view> keys;
    std::size_t readable = 0;
    for (const auto& entry : table) {
        EXPECT_TRUE(keys.insert(entry.key).second) << entry.key;
        if (readable_key_text(entry.key) == entry.text) ++readable;
    }
    EXPECT_EQ(readable, 108U);
    // The first 108 are exactly the readable ones, in table order.
    for (std::size_t i = 0; i < 108; ++i)
        EXPECT_EQ(readable_key_text(table[i].key), table[i].text) << table[i].key;
}

// Every key of the table reads as the table's own entry for it, as the scan
// in table order found it.
TEST(EnglishText, EveryTableKeyReadsItsEntry) {
    for (const auto& entry : english_text_table()) {
        const auto first = std::find_if(english_text_table().begin(), english_text_table().end(),
                                        [&](const auto& e) { return e.key == entry.key; });
        EXPECT_EQ(english_text(entry.key), first->text) << entry.key;
    }
}

TEST(EnglishText, Rules) {
    struct Case {
        std::string key;
        std::string text;
    };
    const Case cases[] = {
        {"LITERAL|hello | World", "hello | World"},
        {"LITERAL|", ""},
        {"UGC_OBJECTIVE_ROW|UGC_OBJECTIVE_BLOCKCOUNT|50", "Block Count (Max: 50)"},
        {"UGC_OBJECTIVE_ROW|LITERAL|a|b|7", "a|b (Max: 7)"},  // split at the last '|'
        {"UGC_OBJECTIVE_ROW|", "UGC_OBJECTIVE_ROW|"},
        {"UGC_OBJECTIVE_VALUE|3|0", "3"},
        {"UGC_OBJECTIVE_VALUE|3|5", "3 / 5"},
        {"COMPATIBILITY_SHADER", "Compatibility Shader"},
        {"COMPATIBILTY_SHADER", "Compatibility Shader"},
        {"LEADERBOARD_KDR", "KDR"},
        {"LEADERBOARD_HEADSHOTS", "Headshots"},
        {"CTF_VIPERS", "CTF VIPers"},
        {"GAME_MODE_TDM", "Game Mode TDM"},
        {"RULE_FRIENDLY_FIRE", "Friendly Fire"},
        {"TEAM1_ZONE", "Team1 Zone"},
        {"2D_MAP", "2d Map"},
        {"", ""},
        {"PlayerName", "PlayerName"},
        {"TDM_TITLE", "Team Deathmatch!"},
        {"RECEIVED_N_SERVERS", "Received {0} servers"},  // a template: the count goes in
    };
    for (const Case& c : cases)
        EXPECT_EQ(english_text(c.key), c.text) << c.key;
}

TEST(EnglishText, LocalizedTextAsksTheCatalogueFirstButNeverForLiterals) {
    quarrion::testing::TempDir dir;
    dir.write("loc.json", R"({"schema_version": 1, "locales": {"en": {"strings": {
        "QUIT": "Leave", "LITERAL|QUIT": "hijacked",
        "UGC_OBJECTIVE_VALUE|3|5": "drei"}}}})");
    LocalizationCatalog catalog(dir / "loc.json");
    ASSERT_TRUE(catalog.load()) << catalog.last_error();
    EXPECT_EQ(localized_text(catalog, "QUIT"), "Leave");
    EXPECT_EQ(localized_text(catalog, "LITERAL|QUIT"), "QUIT");
    EXPECT_EQ(localized_text(catalog, "UGC_OBJECTIVE_VALUE|3|5"), "drei");
    EXPECT_EQ(localized_text(catalog, "SETTINGS"), "Settings");
}

TEST(EnglishText, LiteralTextIsBoundedAndClean) {
    EXPECT_EQ(literal_text("a\nb\tc\x7F"), "LITERAL|a b c ");
    EXPECT_EQ(literal_text("ok\xC3"), "LITERAL|ok");  // stops before a cut sequence
    std::string long_name;
    for (int i = 0; i < 300; ++i)
        long_name += "\xC3\xA9";
    EXPECT_EQ(literal_text(long_name).size(), 8U + 256U * 2U);
    EXPECT_EQ(english_text(literal_text("QUIT")), "QUIT");
}

// The map editor's own lines (its settings hint over the HUD, the save's
// answers in the pause menu and the feed) read as sentences, never as the
// words of their keys.
TEST(EnglishText, TheMapEditorsLinesHaveTexts) {
    const FallbackKeyObserver fallback;
    for (const std::string_view key : {"UGC_GAME_SETTINGS_HINT", "UGC_MAP_SAVE_SUCCESSFULLY",
                                       "UGC_MAP_SAVE_ERROR", "UGC_QUIT_WITHOUT_SAVING"})
        (void)english_text(key);
    EXPECT_TRUE(fallback.keys().empty()) << fallback.keys().front();
    // The hint names the key bound to the settings panel.
    EXPECT_EQ(resolve_control_placeholders(english_text("UGC_GAME_SETTINGS_HINT"), {}),
              "Press [X] for the map settings");
}

}  // namespace
}  // namespace quarrion::frontend
