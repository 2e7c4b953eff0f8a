// The stand-in server's reading of its command line and config.toml: the
// file the client writes, the keys other programs rely on, and refusals.
#include <gtest/gtest.h>

#include "apps/stand_in_server/stand_in_config.h"
#include "apps/stand_in_server/toml_reader.h"
#include "platform/hosting/local_room_secrets.h"
#include "platform/hosting/local_server_launch_config.h"
#include "tests/support/temp_dir.h"

namespace quarrion::stand_in {
namespace {

// Answers every environment lookup with nothing, so a result here depends only on the arguments
// and the file, not on variables set on the machine that runs the tests.
std::optional<std::string> no_environment(const char*) {
    return std::nullopt;
}

// Puts the text in config.toml and runs the loader on it as a real start would, with `extra` after
// the fixed arguments. The path is the same on each call, so the table tests can share one
// directory across their cases.
ConfigResult load(const testing::TempDir& dir, const std::string& text,
                  std::vector<std::string> extra = {}, std::string_view program = "Quarrion") {
    dir.write("config.toml", text);
    std::vector<std::string> args{"--config", (dir / "config.toml").string(), "--control-stdin"};
    args.insert(args.end(), extra.begin(), extra.end());
    return load_stand_in_config(program, args, no_environment);
}

TEST(StandInConfig, ReadsTheFileTheClientWrites) {
    platform::LocalServerLaunchConfig launch;
    // A quote, a backslash and a tab each need escaping in TOML, so the name compares equal below
    // only if the client's writer and this reader agree on the escapes.
    launch.name = "Quote \" and \\ and\ttab";
    launch.map = "Harbor";
    launch.max_players = 16;
    launch.bot_count = 5;
    launch.match_length_minutes = 20;
    launch.game_rules["RULE_SCORE_LIMIT"] = "7";
    launch.admin_password = platform::generate_local_room_admin_password();
    launch.creator_token = platform::generate_local_room_creator_token();
    const std::string text = platform::build_local_server_toml(launch, 27123);
    ASSERT_FALSE(text.empty());
    testing::TempDir dir;
    const ConfigResult result = load(dir, text);
    ASSERT_TRUE(result.config) << result.message;
    const StandInConfig& config = *result.config;
    EXPECT_EQ(config.name, launch.name);
    EXPECT_EQ(config.port, 27123);
    // The launch above sets no mode, so this checks what a match gets when none is chosen.
    EXPECT_EQ(config.mode, "tdm");
    EXPECT_EQ(config.map, "Harbor");
    EXPECT_EQ(config.max_players, 16);
    EXPECT_EQ(config.bots, 5);
    EXPECT_EQ(config.match_length_minutes, 20);
    // The rule travels as the text "7" and has to come out as a number.
    EXPECT_EQ(config.score_limit, 7);
    EXPECT_EQ(config.admin_password, launch.admin_password);
    EXPECT_EQ(config.creator_token, launch.creator_token);
    // This comes from the --control-stdin argument that load adds, not from the client's file.
    EXPECT_TRUE(config.control_stdin);
    EXPECT_FALSE(config.map_creator);
}

TEST(StandInConfig, ReadsAMapCreatorLaunchUnderEitherName) {
    platform::LocalServerLaunchConfig launch;
    launch.kind = platform::LocalServerLaunchKind::map_creator;
    launch.mode = "ugc";
    launch.map = "Custommap_3";
    // The initialiser goes by position: project, terrain, publish_root and prefab_set, checked
    // below, are its first, second, sixth and last values, so reordering the struct's members
    // breaks this test.
    launch.map_creator = platform::LocalMapCreatorLaunchConfig{
        "Custommap_3", "snowy", "ctf", "Frozen", "Me", "/tmp/maps", "/tmp/retail", 4};
    testing::TempDir dir;
    // Both rounds load the same text, so under the plain "Quarrion" name it must be the file that
    // makes this a map creator launch.
    for (const std::string_view program : {"QuarrionMapCreator", "Quarrion"}) {
        const ConfigResult result =
            load(dir, platform::build_local_server_toml(launch, 27124), {}, program);
        ASSERT_TRUE(result.config) << result.message;
        EXPECT_TRUE(result.config->map_creator);
        // A match whose bot_count is 0 gets three bots, as the next test shows; the editor must
        // get none.
        EXPECT_EQ(result.config->bots, 0);
        ASSERT_TRUE(result.config->creator);
        EXPECT_EQ(result.config->creator->project, "Custommap_3");
        EXPECT_EQ(result.config->creator->terrain, "snowy");
        EXPECT_EQ(result.config->creator->publish_root, "/tmp/maps");
        EXPECT_EQ(result.config->creator->prefab_set, 4);
    }
}

TEST(StandInConfig, TheBotCountComesFromTheFlagThenTheKeyThenTheClientsCount) {
    testing::TempDir dir;
    struct Case {
        const char* text;
        std::vector<std::string> extra;
        std::uint16_t bots;
    };
    // Zero differs by key: `bots = 0` is a real count and beats `bot_count = 4`, while `bot_count
    // = 0` falls back to three. The player limit caps even the flag: 9 bots asked for with
    // max_players 4 become 4 - 1 = 3.
    const Case cases[] = {
        {"[game]\nbot_count = 0\n", {}, 3},  // the client's "none": the default
        {"[game]\nbot_count = 4\n", {}, 4},
        {"bots = 0\n[game]\nbot_count = 4\n", {}, 0},         // the key, top level
        {"[game]\nbots = 6\nbot_count = 4\n", {}, 6},         // the key, in [game]
        {"bots = 2\n", {"--bots", "9"}, 9},                   // the flag over both
        {"[server]\nmax_players = 4\n", {"--bots", "9"}, 3},  // leaves a player's slot
    };
    for (const Case& c : cases) {
        const ConfigResult result = load(dir, c.text, c.extra);
        ASSERT_TRUE(result.config) << c.text << result.message;
        EXPECT_EQ(result.config->bots, c.bots) << c.text;
    }
}

TEST(StandInConfig, RefusesWhatItCannotRun) {
    testing::TempDir dir;
    struct Case {
        const char* text;
        // A fragment looked for anywhere in the message, so rewording a refusal in the loader
        // means changing it here too.
        const char* sentence;
    };
    const Case cases[] = {
        {"[server]\nport = 1\nport = 2\n", "line 3 of the configuration repeats a key"},
        {"[server]\nname = \"open\n", "line 2 of the configuration has a value"},
        {"[server]\nname = \"a\" trailing\n", "line 2 of the configuration has a value"},
        {"= 3\n", "does not start with a key"},
        {"[game]\ndefault_mode = \"ugc\"\n", "runs only in the map creator"},
        {"[game]\ndefault_map = \"../etc/passwd\"\n", "cannot name a map file"},
        {"[admin]\npassword = \"short\"\n", "admin password has the wrong form"},
        {"[game_rules]\nRULE_X = 3\n", "must be a text"},
        {"[server]\nbind_address = \"localhost\"\n", "is not an IPv4 address"},
        {"[emberline]\napi_base = \"http://127.0.0.1:1\"\nserver_id = \"zhq://a:1\"\n",
         "needs the match's server_key"},
    };
    for (const Case& c : cases) {
        const ConfigResult result = load(dir, c.text);
        EXPECT_FALSE(result.config) << c.text;
        EXPECT_EQ(result.exit_code, exit_status::failed) << c.text;
        EXPECT_NE(result.message.find(c.sentence), std::string::npos) << c.text << result.message;
    }
}

TEST(StandInConfig, TomlStringsKeepTheirEscapes) {
    std::string error;
    const auto document = parse_toml(
        "a = \"t\\tq\\\"b\\\\ \\u00e9\"\n[s]\nlist = [\"x\", \"y\"] # note\nf = 12.0\n", error);
    ASSERT_TRUE(document) << error;
    EXPECT_EQ(std::get<std::string>(*document->find("a")), "t\tq\"b\\ \xC3\xA9");
    // A key inside a section is found by its dotted path, and the note after # must not disturb
    // the list.
    EXPECT_EQ(std::get<std::vector<std::string>>(*document->find("s.list")),
              (std::vector<std::string>{"x", "y"}));
    // std::get throws if the variant holds another type, so 12.0 has to be kept as a double and
    // not turned into an integer.
    EXPECT_EQ(std::get<double>(*document->find("s.f")), 12.0);
}

}  // namespace
}  // namespace quarrion::stand_in
