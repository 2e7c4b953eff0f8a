// The hosted match's configuration: its checks against the tables, the rule
// catalogue's values, rulesets and class dependencies, and the custom maps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/screens/create_match/create_match_configuration.h"
#include "frontend/screens/create_match/create_match_menu_model.h"
#include "frontend/screens/create_match/create_match_rules.h"

namespace quarrion::frontend {
namespace {

// Finds a mode's row, or records a failure and returns a fallback row. The result is a reference,
// so there must be a row to return, and ASSERT cannot be used outside a void function.
const CreateMatchModeDefinition& mode(std::string_view token) {
    const CreateMatchModeDefinition* found = find_create_match_mode(token);
    EXPECT_NE(found, nullptr) << token;
    return found ? *found : create_match_mode_or_tdm(0);
}

// Works like mode() above: an unknown key fails the test but still yields a real rule, the first
// of the catalogue, so the caller can go on.
const CreateMatchRuleDefinition& rule(std::string_view key) {
    const CreateMatchRuleDefinition* found = find_create_match_rule(key);
    EXPECT_NE(found, nullptr) << key;
    return found ? *found : retail_create_match_rules().front();
}

TEST(CreateMatchConfiguration, EachFieldFallsBackOnItsOwn) {
    // A configuration as given and as it must come out of the checks; the name is printed on
    // failure.
    struct Case {
        const char* name;
        CreateMatchConfiguration in;
        CreateMatchConfiguration out;
    };
    std::vector<Case> cases;
    // Starts from the default configuration and applies one change, so a case spells out just the
    // fields that matter to it. An expected value of {} means the bad field went back to its
    // default.
    const auto with = [](auto change) {
        CreateMatchConfiguration c;
        change(c);
        return c;
    };
    cases.push_back({"unknown mode", with([](auto& c) { c.mode_id = 1; }),
                     with([](auto& c) { c.mode_id = 9; })});
    cases.push_back({"13 players", with([](auto& c) { c.max_players = 13; }), {}});
    // The length falls back to 30, the value for this mode, while the mode and the map beside it
    // stay.
    cases.push_back(
        {"length 7 in ctf",
         with([](auto& c) { c.mode_id = 3, c.match_length = 7, c.map = "Atlantis"; }),
         with([](auto& c) { c.mode_id = 3, c.match_length = 30, c.map = "Atlantis"; })});
    // The bot count must be less than the player limit; 12 is not below the default limit, so it
    // is refused.
    cases.push_back({"bots not below players", with([](auto& c) { c.bot_count = 12; }), {}});
    cases.push_back({"difficulty", with([](auto& c) { c.bot_difficulty = "brutal"; }), {}});
    cases.push_back({"port 27016", with([](auto& c) { c.server_port = 27016; }), {}});
    cases.push_back({"port 0", with([](auto& c) { c.server_port = 0; }), {}});
    cases.push_back({"tdm map elsewhere", with([](auto& c) { c.map = "Alcatraz"; }), {}});
    cases.push_back({"cctf unknown map", with([](auto& c) { c.mode_id = 2, c.map = "Nowhere"; }),
                     with([](auto& c) { c.mode_id = 2, c.map = "Classic"; })});
    // The stock name wins: the map stays, while the custom flag and the title are cleared.
    cases.push_back({"custom map named like a stock one", with([](auto& c) {
                         c.mode_id = 3, c.map = "Atlantis", c.custom_map = true,
                         c.custom_map_title = "Mine";
                     }),
                     with([](auto& c) { c.mode_id = 3, c.map = "Atlantis"; })});
    // An unknown key and an unknown value for a known key are both dropped, which leaves no rules.
    cases.push_back({"unknown rule and value",
                     with([](auto& c) {
                         c.rules = {{"RULE_NOPE", "ON"}, {"RULE_ONE_HIT_KILL", "MAYBE"}};
                     }),
                     {}});
    // The checks accept a known rule even where the mode does not use it. Dropping such rules is
    // left to the selection of a new mode, tested further down.
    cases.push_back({"a rule of another mode stays", with([](auto& c) {
                         c.rules = {{"RULE_TC_MAX_ACTIVE_BASES", "3"}};
                     }),
                     with([](auto& c) {
                         c.rules = {{"RULE_TC_MAX_ACTIVE_BASES", "3"}};
                     })});
    // Privacy fails closed: an unknown value never opens the lobby.
    cases.push_back({"privacy 7", with([](auto& c) { c.privacy = CreateMatchPrivacy{7}; }),
                     with([](auto& c) { c.privacy = CreateMatchPrivacy::invite; })});
    for (const Case& c : cases) {
        // The free function and the menu's constructor must agree, so a menu cannot start from a
        // configuration that the checks would change.
        EXPECT_EQ(validated_create_match_configuration(c.in), c.out) << c.name;
        EXPECT_EQ(CreateMatchMenuModel(c.in).configuration(), c.out) << c.name;
    }
    EXPECT_EQ(privacy_value(CreateMatchPrivacy{7}), "INVITE");
}

TEST(CreateMatchConfiguration, TheCatalogueHoldsEveryRuleWithItsValuesAndRulesets) {
    const auto rules = retail_create_match_rules();
    ASSERT_EQ(rules.size(), 98U);
    // The first and last keys pin the order of the table as well as its size.
    EXPECT_EQ(rules[0].key, "RULE_ENABLE_BLOCKS");
    EXPECT_EQ(rules[97].key, "RULE_BOMB_FUSE_TIME");
    EXPECT_EQ(rule("RULE_BUILD_STATE_LENGTH").values.size(), 13U);
    EXPECT_EQ(rule("RULE_BUILD_STATE_LENGTH").values.back(), "120");
    EXPECT_EQ(rule("RULE_ENABLE_FLARE_BLOCKS").dependencies.size(), 6U);
    EXPECT_TRUE(rule("RULE_ENABLE_FLARE_BLOCKS").corvella);
    EXPECT_FALSE(rule("RULE_ENABLE_FLARE_BLOCKS").classic);

    // The bomb fuse rule belongs to mode 7: it is available here with its default of 10, and not
    // in the default mode.
    CreateMatchConfiguration oc;
    oc.mode_id = 7;
    const CreateMatchMenuModel model(oc);
    EXPECT_TRUE(model.rule_available(rule("RULE_BOMB_FUSE_TIME")));
    EXPECT_EQ(model.resolved_rule_value(rule("RULE_BOMB_FUSE_TIME")), "10");
    EXPECT_FALSE(CreateMatchMenuModel().rule_available(rule("RULE_BOMB_FUSE_TIME")));
    // These three rules are in the catalogue, yet no mode offers them, so the loop asks a menu for
    // each row of the mode table.
    for (const std::string_view never :
         {"RULE_ENABLE_CLASS_ROCKETEER", "RULE_ENABLE_EQUIPMENT_GLIDE_JETPACK",
          "RULE_ENABLE_EQUIPMENT_JUMP_JETPACK"})
        for (const CreateMatchModeDefinition& row : retail_create_match_modes()) {
            CreateMatchConfiguration c;
            c.mode_id = row.id;
            EXPECT_FALSE(CreateMatchMenuModel(c).rule_available(rule(never))) << never;
        }
}

TEST(CreateMatchConfiguration, ClassicCtfDefaultsAndRuleValuesNeverStoreTheDefault) {
    CreateMatchConfiguration cctf;
    cctf.mode_id = 2;
    CreateMatchMenuModel model(cctf);
    const CreateMatchRuleDefinition& intel = rule("RULE_CTF_ENABLE_SHOOT_WITH_INTEL");
    EXPECT_EQ(model.resolved_rule_value(intel), "ON");
    // Setting the value a rule already resolves to counts as no change and returns false, even
    // though nothing is stored for it.
    EXPECT_FALSE(model.set_rule_value(intel.key, "ON")) << "already its value";
    EXPECT_TRUE(model.set_rule_value(intel.key, "OFF"));
    EXPECT_EQ(model.configuration().rules.at(std::string(intel.key)), "OFF");
    // Going back to the default removes the entry instead of storing ON, so the rules hold just
    // what differs from the mode.
    EXPECT_TRUE(model.set_rule_value(intel.key, "ON"));
    EXPECT_TRUE(model.configuration().rules.empty()) << "the mode's default is not stored";
    EXPECT_FALSE(model.set_rule_value(intel.key, "MAYBE"));
    model.set_host_authority(false);
    EXPECT_FALSE(model.set_rule_value(intel.key, "OFF"));
}

TEST(CreateMatchConfiguration, ClassRulesEnableTheirWeaponsInStandardModesOnly) {
    CreateMatchMenuModel model;
    // A weapon rule is enabled while a class that needs it is on. Without the marksman the pistol
    // has no such class left; the knife still has the commando until that is turned off too.
    ASSERT_TRUE(model.set_rule_value("RULE_ENABLE_CLASS_MARKSMAN", "OFF"));
    EXPECT_TRUE(model.rule_available(rule("RULE_ENABLE_WEAPON_PISTOL")));
    EXPECT_FALSE(model.rule_enabled(rule("RULE_ENABLE_WEAPON_PISTOL")));
    EXPECT_TRUE(model.rule_enabled(rule("RULE_ENABLE_WEAPON_KNIFE"))) << "the commando needs it";
    // The pistol is still available, but it is not enabled, so its value cannot be changed.
    EXPECT_FALSE(model.set_rule_value("RULE_ENABLE_WEAPON_PISTOL", "OFF"));
    ASSERT_TRUE(model.set_rule_value("RULE_ENABLE_CLASS_COMMANDO", "OFF"));
    EXPECT_FALSE(model.rule_enabled(rule("RULE_ENABLE_WEAPON_KNIFE")));

    CreateMatchConfiguration tc;
    tc.mode_id = 8;
    tc.rules = {{"RULE_ENABLE_CLASS_COMMANDO", "OFF"}};
    EXPECT_TRUE(CreateMatchMenuModel(tc).rule_enabled(rule("RULE_ENABLE_FLARE_BLOCKS")))
        << "dependencies apply to standard modes only";
}

TEST(CreateMatchConfiguration, SelectingAModeKeepsAChangedLengthAndDropsForeignRules) {
    struct Case {
        std::uint16_t length;
        std::uint16_t after;
    };
    // 30 is the length ctf starts with, so it counts as untouched and becomes 15, the value for
    // tdm. 20 was chosen by the host and is kept.
    for (const Case c : {Case{30, 15}, Case{20, 20}}) {
        CreateMatchConfiguration ctf;
        ctf.mode_id = 3;
        ctf.map = "Atlantis";
        ctf.match_length = c.length;
        // The first rule belongs to another mode and goes with the change; the second also applies
        // in tdm and stays.
        ctf.rules = {{"RULE_TC_MAX_ACTIVE_BASES", "3"}, {"RULE_ONE_HIT_KILL", "ON"}};
        CreateMatchMenuModel model(ctf);
        model.select_mode(mode("tdm"));
        EXPECT_EQ(model.configuration().match_length, c.after) << c.length;
        EXPECT_EQ(model.configuration().map, "Atlantis");
        EXPECT_EQ(model.configuration().rules.size(), 1U) << "the TC rule went";
    }
}

TEST(CreateMatchConfiguration, StrictUtf8RefusesOverlongFormsAndSurrogates) {
    struct Case {
        std::string text;
        std::size_t limit;
        bool valid;
    };
    // The limit counts code points, not bytes: the last case is two bytes long and passes with a
    // limit of 1. Empty text is refused.
    const Case cases[] = {
        {"", 19, false},
        {std::string(19, 'a'), 19, true},
        {std::string(20, 'a'), 19, false},
        {"\xC0\x80", 19, false},
        {"\xE0\x80\x80", 19, false},  // overlong: the lobby's JSON writer throws on it
        {"\xED\xA0\x80", 19, false},  // a surrogate
        {"\xC3\xA9", 1, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(valid_utf8_with_code_point_limit(c.text, c.limit), c.valid) << c.text.size();

    CreateMatchMenuModel model;
    model.pointer_release(ui::Point{100, 480});
    // Text is also refused while the chat is not focused, so without this check the refusal below
    // could have the wrong cause.
    ASSERT_TRUE(model.chat_focused());
    EXPECT_FALSE(model.append_chat_text("\xED\xA0\x80"));
    EXPECT_FALSE(model.set_lobby_name("\xE0\x80\x80"));
    EXPECT_TRUE(model.chat_input().empty());
}

TEST(CreateMatchConfiguration, CustomMapsAreCheckedSortedAndFollowTheMode) {
    // Six names must be refused: five for a character and one for its 65 characters, one more than
    // allowed. The three that remain are listed out of order, and one spells its mode in upper
    // case, to show that modes are made lower case.
    std::vector<CreateMatchCustomMap> maps{
        {"with space", "", "", {"ctf"}, false},
        {"dot.name", "", "", {"ctf"}, false},
        {"sl/ash", "", "", {"ctf"}, false},
        {"co:lon", "", "", {"ctf"}, false},
        {"back\\slash", "", "", {"ctf"}, false},
        {std::string(65, 'n'), "", "", {"ctf"}, false},
        {std::string(64, 'k'), "kept", "", {"CTF"}, false},
        {"b", "beta", "Ann", {"tdm"}, true},
        {"a", "Zulu", "", {"tdm"}, false},
    };
    CreateMatchMenuModel model;
    model.set_custom_maps(maps);
    ASSERT_EQ(model.custom_maps().size(), 3U);
    EXPECT_EQ(model.custom_maps()[0].title, "Zulu") << "upper case sorts first";
    EXPECT_EQ(model.custom_maps()[1].title, "beta");
    EXPECT_EQ(model.custom_maps()[2].modes.front(), "ctf");

    // The entries share a name, yet 4096 of them are kept: the limit cuts the list, and equal
    // names are not merged.
    std::vector<CreateMatchCustomMap> many(5000, {"m", "", "", {"tdm"}, false});
    many[4096].name = "late";
    model.set_custom_maps(many);
    EXPECT_EQ(model.custom_maps().size(), 4096U);

    model.set_custom_maps(maps);
    // Empties the effects gathered so far, so that those read at the end come from the last change
    // alone.
    model.take_effects();
    model.open_page(CreateMatchPage::maps);
    // The last field of the entry is true for this map, which puts it in the subscribed group
    // instead of the saved one.
    ASSERT_TRUE(model.activate_row("SUBSCRIBED_MAPS/b"));
    EXPECT_TRUE(model.configuration().custom_map);
    EXPECT_EQ(model.configuration().custom_map_title, "beta");
    model.take_effects();
    // Index 7 is still "b": the menu sorted its own list, not this vector.
    maps[7].modes = {"ctf"};
    model.set_custom_maps(maps);
    EXPECT_FALSE(model.configuration().custom_map) << "the map left the mode";
    EXPECT_EQ(model.configuration().map, "AncientEgypt");
    // Losing the map raises one change effect and no sound, since no input caused it.
    const std::vector<CreateMatchEffect> effects = model.take_effects();
    ASSERT_EQ(effects.size(), 1U);
    EXPECT_TRUE(std::holds_alternative<CreateMatchConfigurationChangedEffect>(effects[0]));
}

}  // namespace
}  // namespace quarrion::frontend
