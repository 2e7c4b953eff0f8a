// The server's config.toml as the client writes it (byte for byte, and read
// back by Python's TOML reader), the rules that make a launch invalid, the
// environment the server inherits, and the room secrets.
#include "platform/hosting/local_server_launch_config.h"

#include <gtest/gtest.h>

#include "core/environment_lock.h"
#include "platform/hosting/local_room_secrets.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace quarrion::platform {
namespace {

using quarrion::testing::TempDir;

// The whole text is compared, so spacing, key order, the form 12.0 and the final line feed all
// count. A change to the writer's defaults has to be made here too. With no bots the [bots]
// section stays but is disabled, whereas [world], [game_rules], [admin] and [map_creator] are
// absent because the default launch has no values for them.
constexpr std::string_view default_toml = R"(# Disposable client-owned local match. Safe to delete.

[server]
name = "Local Quarrion Match"
port = 27015
max_players = 12
tick_rate = 60

[network]
max_connections = 12
timeout_ms = 10000

[game]
default_mode = "tdm"
default_map = "AncientEgypt"
bot_count = 0
movement_authority = "server"
map_sync_mode = "full"

[lobby]
map_rotation = ["AncientEgypt"]
match_length_minutes = 15
end_screen_seconds = 12.0

[bots]
enabled = false
population_mode = "fixed"
fill_target = 0
max_bots = 0
reserve_human_slots = 1
difficulty = "mixed"
worker = "process"

[steam]
enabled = false
public = false
require_registration = false

[emberline]
enabled = false
require_identity = false

[plugins]
enabled = false

[logging]
level = "INFO"
file = "server.log"
console = false
packet_trace = false
)";

// The smallest complete set for listing a server. The tests start from it and then drop, spoil or
// add one variable, so that a refusal has a single cause.
std::map<std::string, std::string> listing_environment() {
    return {{"ZHQ_MASTER_URL", "https://list.example/api"},
            {"ZHQ_MASTER_WRITE_TOKEN", "write-token"},
            {"ZHQ_PUBLIC_HOST", "relay.example"},
            {"ZHQ_PUBLIC_PORT", "40000"},
            {"ZHQ_PUBLIC_QUERY_PORT", "40000"},
            {"ZHQ_SERVER_ID", "server-1"}};
}

// A valid map-creator launch: its kind, the mode "ugc" and the settings go together, and changing
// one of them alone makes the launch invalid.
LocalServerLaunchConfig map_creator_launch() {
    LocalServerLaunchConfig config;
    config.kind = LocalServerLaunchKind::map_creator;
    config.mode = "ugc";
    // The settings are filled by position, so a new field in the middle of the type would shift
    // these values. The "tdm" here belongs to the map being made and is separate from the launch's
    // own mode. The empty last value leaves the prefab set out.
    config.map_creator = LocalMapCreatorLaunchConfig{
        "Fort", "desert", "tdm", "My Fort", "Ann", "/home/ann/maps", "/games/retail", {}};
    return config;
}

// What Python's TOML reader makes of the text, as JSON; empty when it
// refuses the text.
std::string python_reads(const std::string& text) {
    // A second, independent reader catches text that merely looks like TOML. It runs as a program
    // on a real file, so these tests need a system Python that has tomllib.
    TempDir dir;
    const auto file = dir.write("config.toml", text);
    const quarrion::testing::ProcessResult result = quarrion::testing::run_process(
        "/usr/bin/python3",
        {"-c",
         "import json,sys,tomllib; print(json.dumps(tomllib.load(open(sys.argv[1],'rb')), "
         "sort_keys=True, ensure_ascii=False))",
         file.string()});
    // Callers check for the empty text before they parse, because the JSON parser throws on empty
    // input.
    return result.exit_status == 0 ? result.out : std::string();
}

TEST(LocalServerConfiguration, TheDefaultLaunchWritesTheFileByteForByteAndTomlReadsIt) {
    const std::string text = build_local_server_toml(LocalServerLaunchConfig{}, 27015);
    EXPECT_EQ(text, default_toml);
    const std::string read = python_reads(text);
    ASSERT_FALSE(read.empty()) << "Python's TOML reader refused the file";
    const nlohmann::json value = nlohmann::json::parse(read);
    EXPECT_EQ(value["server"]["port"], 27015);
    // The JSON comparison treats 12 and 12.0 as equal numbers, so the decimal point itself is
    // guarded by the comparison of the whole text above.
    EXPECT_EQ(value["lobby"]["end_screen_seconds"], 12.0);
    EXPECT_EQ(value["lobby"]["map_rotation"], nlohmann::json::array({"AncientEgypt"}));
}

TEST(LocalServerConfiguration, HostileTextsStayStringsThatTomlReadsBack) {
    LocalServerLaunchConfig config = map_creator_launch();
    // A quote, a backslash, a tab and DEL need escaping. The rest would close a table header, open
    // an [admin] table and start a comment if the text ever got out of its quotes.
    config.name = "Fort \"x\" \\ \t\x7F caf\xC3\xA9 ] [admin] # not a comment";
    // The rules are given as B before A, so the order check at the end cannot pass just by keeping
    // the order of input.
    config.game_rules = {{"RULE_B", "two\tparts"}, {"RULE_A", "a = \"b\""}};
    config.map_creator->prefab_set = 5;
    config.admin_password = "abcdefghijkmnop2";
    config.creator_token = std::string(32, 'T');
    config.environment = listing_environment();
    // Port 1 is the lowest that is accepted; port 0 is refused in a later test.
    const std::string text = build_local_server_toml(config, 1);
    ASSERT_FALSE(text.empty());
    const std::string read = python_reads(text);
    ASSERT_FALSE(read.empty()) << text;
    const nlohmann::json value = nlohmann::json::parse(read);
    // Comparing the value read back with the original shows that escaping loses nothing, whichever
    // escapes the writer chose.
    EXPECT_EQ(value["server"]["name"], config.name);
    EXPECT_EQ(value["game_rules"]["RULE_A"], "a = \"b\"");
    EXPECT_EQ(value["map_creator"]["prefab_set"], 5);
    EXPECT_EQ(value["map_creator"]["publish_root"], "/home/ann/maps");
    EXPECT_EQ(value["emberline"]["enabled"], true);
    EXPECT_EQ(value["admin"]["creator_token"], config.creator_token);
    EXPECT_LT(text.find("RULE_A"), text.find("RULE_B")) << "rules in key order";
    EXPECT_LT(text.find("[admin]"), text.find("[map_creator]"));
}

TEST(LocalServerConfiguration, TomlQuoteEscapesControlBytesAndKeepsUtf8) {
    EXPECT_EQ(toml_quote("\x01"), "\"\\u0001\"");
    EXPECT_EQ(toml_quote("\x7F"), "\"\\u007F\"");
    // The two bytes of the accented letter pass through unchanged, since a TOML file is UTF-8.
    EXPECT_EQ(toml_quote("\xC3\xA9"), "\"\xC3\xA9\"");
    // The five control characters with a short TOML escape use it, the quote and the backslash get
    // a backslash, and 0x1B falls back to the four-digit form.
    EXPECT_EQ(toml_quote("\b\t\n\f\r\"\\\x1B"), "\"\\b\\t\\n\\f\\r\\\"\\\\\\u001B\"");
}

// The writer is also the validator: it answers a launch that breaks a rule with empty text. Most
// limits are tried from the refused side, and some from the accepted side as well.
TEST(LocalServerConfiguration, RefusesEveryLaunchThatBreaksARule) {
    using Change = void (*)(LocalServerLaunchConfig&);
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        Change change;
        bool valid;
    };
    // The bots must leave a seat for a person: 23 of 24 pass and 24 of 24 do not. The overlong
    // name is the bytes C0 AF, which a careless decoder turns into 0x2F, a slash, although UTF-8
    // allows just the one-byte form. A rule key may have nothing after RULE_, but lower-case
    // letters are refused.
    const Case cases[] = {
        {"23 bots of 24", [](auto& c) { c.max_players = 24, c.bot_count = 23; }, true},
        {"24 bots of 24", [](auto& c) { c.max_players = 24, c.bot_count = 24; }, false},
        {"one player", [](auto& c) { c.max_players = 1; }, false},
        {"25 players", [](auto& c) { c.max_players = 25; }, false},
        {"no minutes", [](auto& c) { c.match_length_minutes = 0; }, false},
        {"91 minutes", [](auto& c) { c.match_length_minutes = 91; }, false},
        {"a line feed in the name", [](auto& c) { c.name = "a\nb"; }, false},
        {"a 513-byte name", [](auto& c) { c.name = std::string(513, 'n'); }, false},
        {"a stray byte in the name", [](auto& c) { c.name = "Lobby \xFF"; }, false},
        {"a cut character in the map", [](auto& c) { c.map = "caf\xC3"; }, false},
        {"an overlong encoding", [](auto& c) { c.name = "\xC0\xAF"; }, false},
        {"a UTF-8 name", [](auto& c) { c.name = "Caf\xC3\xA9 \xE2\x9C\x93"; }, true},
        {"an unknown mode", [](auto& c) { c.mode = "TDM"; }, false},
        {"an unknown difficulty", [](auto& c) { c.difficulty = "insane"; }, false},
        {"the rule key RULE_", [](auto& c) { c.game_rules["RULE_"] = "1"; }, true},
        {"a lower-case rule key", [](auto& c) { c.game_rules["RULE_a"] = "1"; }, false},
        {"a rule key without the prefix", [](auto& c) { c.game_rules["GRAVITY"] = "1"; }, false},
        {"a rule value with a stray byte", [](auto& c) { c.game_rules["RULE_X"] = "\xFE"; }, false},
        {"five listing variables",
         [](auto& c) {
             // The listing variables come as a whole set or not at all. With five of the six the
             // launch is refused, not started unlisted.
             c.environment = listing_environment();
             c.environment.erase("ZHQ_SERVER_ID");
         },
         false},
        {"six listing variables", [](auto& c) { c.environment = listing_environment(); }, true},
        {"an environment value with a tab",
         [](auto& c) {
             c.environment = listing_environment();
             c.environment["ZHQ_SERVER_ID"] = "a\tb";
         },
         false},
        {"only the owner id",
         [](auto& c) {
             c.environment = {{"ZHQ_UGC_OWNER_ID", "7"}};
         },
         false},
        {"a variable the start sets",
         [](auto& c) {
             // The full set is there, so the extra variable alone causes the refusal. The start
             // gives the server its own value for that name.
             c.environment = listing_environment();
             c.environment["ZHQ_NATIVE_HOST_STATUS"] = "/x";
         },
         false},
        {"an 11-character password", [](auto& c) { c.admin_password = "abcdefghij2"; }, false},
        {"a match with map-creator settings",
         [](auto& c) { c.map_creator = map_creator_launch().map_creator; }, false},
        {"a map creator", [](auto& c) { c = map_creator_launch(); }, true},
        {"a map creator for tdm",
         [](auto& c) {
             // Starts from the valid map-creator launch, so that the mode is the one thing wrong;
             // the cases below follow the same pattern.
             c = map_creator_launch();
             c.mode = "tdm";
         },
         false},
        {"a map creator with a bot",
         [](auto& c) {
             c = map_creator_launch();
             c.bot_count = 1;
         },
         false},
        {"prefab set 6",
         [](auto& c) {
             c = map_creator_launch();
             c.map_creator->prefab_set = 6;
         },
         false},
        {"no publish root",
         [](auto& c) {
             c = map_creator_launch();
             c.map_creator->publish_root.clear();
         },
         false},
        {"a map creator with staged maps",
         [](auto& c) {
             c = map_creator_launch();
             c.maps_path = "/tmp/maps";
         },
         false},
        {"a map creator without settings",
         [](auto& c) {
             // The kind still says map creator, but its settings are gone. The opposite mismatch,
             // settings on an ordinary match, is refused further up.
             c = map_creator_launch();
             c.map_creator.reset();
         },
         false},
    };
    for (const Case& c : cases) {
        // A fresh default launch for each case keeps one change from leaking into the next.
        LocalServerLaunchConfig config;
        c.change(config);
        EXPECT_EQ(!build_local_server_toml(config, 27015).empty(), c.valid) << c.name;
    }
    EXPECT_TRUE(build_local_server_toml(LocalServerLaunchConfig{}, 0).empty());
}

TEST(LocalServerConfiguration, OptionalSectionsAppearOnlyWithTheirValues) {
    LocalServerLaunchConfig config;
    config.bot_count = 3;
    config.maps_path = "/srv/session/maps";
    config.admin_password = "abcdefghijkmnop2";
    std::string text = build_local_server_toml(config, 27015);
    // The search text spans the end of [game] and the start of [lobby], so it checks the place of
    // [world] as well as its content.
    EXPECT_NE(text.find("bot_count = 3\nmovement_authority = \"server\"\nmap_sync_mode = "
                        "\"full\"\n\n[world]\nmaps_path = \"/srv/session/maps\"\n\n[lobby]\n"),
              std::string::npos)
        << text;
    // The one count of 3 appears as the fill target and the maximum, and it turns the section on;
    // the default file has 0, 0 and false.
    EXPECT_NE(text.find("[bots]\nenabled = true\npopulation_mode = \"fixed\"\nfill_target = 3\n"
                        "max_bots = 3\n"),
              std::string::npos);
    // Without map-creator settings, [admin] closes the file.
    EXPECT_TRUE(
        text.ends_with("packet_trace = false\n\n[admin]\npassword = "
                       "\"abcdefghijkmnop2\"\n"));
    config = map_creator_launch();
    text = build_local_server_toml(config, 27015);
    // A prefab set that was not chosen leaves no line at all, neither an empty value nor a zero.
    // Once chosen, it is the last line of the file.
    EXPECT_EQ(text.find("prefab_set"), std::string::npos);
    config.map_creator->prefab_set = 5;
    EXPECT_TRUE(build_local_server_toml(config, 27015).ends_with("prefab_set = 5\n"));
}

TEST(LocalServerEnvironment, OverridesReplaceTheClientsOwnAndComeLastInNameOrder) {
    const std::optional<std::string> path = core::environment_value("PATH");
    // PATH has to exist already, or the test would not show a replacement and the count below
    // would be wrong.
    ASSERT_TRUE(path);
    const std::vector<std::string> entries =
        child_environment_entries({{"ZHQ_B", "2"}, {"PATH", "/only"}, {"ZHQ_A", "1"}});
    const std::vector<std::string> own = core::environment_snapshot();
    // Of the three overrides PATH takes the place of an existing entry and the other two are new,
    // so the list grows by two and not by three.
    ASSERT_EQ(entries.size(), own.size() + 2);
    // The old entry must go. With two entries for one name, which of them counts would depend on
    // the program that reads them.
    EXPECT_EQ(std::count(entries.begin(), entries.end(), "PATH=" + *path), 0);
    // The overrides were given as ZHQ_B, PATH, ZHQ_A and come out sorted by name.
    const std::vector<std::string> tail(entries.end() - 3, entries.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"PATH=/only", "ZHQ_A=1", "ZHQ_B=2"}));
}

TEST(LocalServerPaths, SafePathsAndTheirText) {
    EXPECT_FALSE(safe_path({}));
    // The limit is inclusive: 4096 bytes pass and 4097 do not.
    EXPECT_TRUE(safe_path(std::string(4'096, 'p')));
    EXPECT_FALSE(safe_path(std::string(4'097, 'p')));
    // The length 3 is given because the literal would otherwise end at the NUL. A path with a NUL
    // would be cut short by system calls, which read it as a C string.
    EXPECT_FALSE(safe_path(std::string("a\0b", 3)));
    EXPECT_EQ(utf8_text("/"), "/");
    EXPECT_EQ(utf8_text("/srv/caf\xC3\xA9/maps"), "/srv/caf\xC3\xA9/maps");
}

TEST(LocalRoomSecrets, GeneratedSecretsHaveTheirFormsAndTheClaimPrefersTheToken) {
    // The secrets are random, so several rounds make it likelier that a wrong character shows up.
    for (int round = 0; round < 20; ++round) {
        const std::string password = generate_local_room_admin_password();
        const std::string token = generate_local_room_creator_token();
        EXPECT_EQ(password.size(), 16U);
        // The alphabet leaves out characters that are easily confused when a person reads or types
        // the password.
        EXPECT_EQ(password.find_first_of("lIO01"), std::string::npos) << password;
        EXPECT_TRUE(valid_local_room_admin_password(password));
        EXPECT_EQ(token.size(), 32U);
        EXPECT_TRUE(valid_local_room_creator_token(token));
    }
    // An alphabet must have at least one character, and 257 are too many; both mistakes give an
    // empty secret instead of a weak one.
    EXPECT_TRUE(generate_local_server_secret(4, "").empty());
    EXPECT_TRUE(generate_local_server_secret(4, std::string(257, 'a')).empty());
    // With a single letter to choose from, the random result is known in advance, so length and
    // content can be compared exactly.
    EXPECT_EQ(generate_local_server_secret(5, "z"), "zzzzz");

    const std::string token24(24, 'T');
    const std::string password = "abcdefghijkmnop2";
    struct Case {
        const char* name;
        std::string token;
        std::string password;
        bool claimed;
        std::string command;
    };
    // A valid token wins as long as the room is unclaimed. Lengths 24 and 128 are accepted, 23 and
    // 129 are not. The token with a hyphen has 25 characters, so its length is fine and the hyphen
    // decides. Otherwise the password is used if it is valid, and failing that the command is
    // empty. The non-ASCII password is 13 bytes long, so it is not refused for being as short as
    // the 11-character one.
    const Case cases[] = {
        {"a 24-character token", token24, password, false, "/claimhost " + token24},
        {"a 128-character token", std::string(128, 'T'), password, false,
         "/claimhost " + std::string(128, 'T')},
        {"already claimed", token24, password, true, "/admin " + password},
        {"a 23-character token", std::string(23, 'T'), password, false, "/admin " + password},
        {"a 129-character token", std::string(129, 'T'), password, false, "/admin " + password},
        {"a token with a hyphen", token24 + "-", password, false, "/admin " + password},
        {"a 64-character password", "", std::string(64, 'p'), false,
         "/admin " + std::string(64, 'p')},
        {"an 11-character password", "", "abcdefghij2", false, ""},
        {"a 65-character password", "", std::string(65, 'p'), false, ""},
        {"a non-ASCII password", "", "abcdefghijk\xC3\xA9", false, ""},
        {"claimed without a password", token24, "", true, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(local_room_admin_command(c.token, c.password, c.claimed), c.command) << c.name;
}

}  // namespace
}  // namespace quarrion::platform
