/*
 * Table tests for the launch command line and its usage text. Each row passes an argument list
 * through parse, then checks either the complete LaunchOptions or the exact error message, with
 * describe naming the row in a failure. Accepted rows state only what differs from the defaults in
 * Expected, so an option that disturbs an unrelated field fails as well. The usage text is checked
 * twice, once word for word and once for its column layout, so a new option has to satisfy both
 * tests.
 */
#include "core/command_line.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarrion::core {
namespace {

// The views borrow the characters of the caller's strings, so the arguments must outlive the
// parsing. The rows pass vectors held in their case table, which live until the test ends. The
// program name is not part of the list: the first element is already an argument.
ParseResult parse(const std::vector<std::string>& arguments) {
    std::vector<std::string_view> views(arguments.begin(), arguments.end());
    return parse_command_line(views);
}

// Every field of LaunchOptions, so a table row states the whole outcome.
struct Expected {
    // These initialisers are the outcome of an empty argument list, which the first accepted row
    // checks. Changing a default in the parser means changing it here, and that affects each row
    // which does not override the field.
    LaunchAction action = LaunchAction::run;
    // Nanoseconds per tick at 60 ticks a second: 1'000'000'000 / 60 = 16'666'666.67, with the
    // fraction dropped.
    std::int64_t period = 16'666'666;
    // An empty optional means no limit, which is what --run-forever produces.
    std::optional<std::uint64_t> tick_limit = 1;
    bool paced = false;
    bool headless = false;
    bool steam_only = false;
    // Separates a run length that was asked for from the default of one tick, which tick_limit
    // alone cannot show.
    bool explicit_run_length = false;
    // For the optional fields below, empty means the option was not given. The address keeps its
    // text exactly as typed, including a steam: prefix, while the lobby id is stored as a number,
    // so "00042" becomes 42.
    std::optional<std::string> connect_address;
    std::optional<std::string> server_password;
    std::optional<std::uint64_t> steam_lobby_id;
    std::optional<std::string> shader_quality;
};

// Uses EXPECT throughout, so one run reports every field that differs in a row rather than
// stopping at the first. A field added to LaunchOptions needs a line here and a default in
// Expected, or the tables will not notice it.
void expect_options(const LaunchOptions& got, const Expected& want, const std::string& row) {
    EXPECT_EQ(got.action, want.action) << row;
    EXPECT_EQ(got.runtime.period, want.period) << row;
    EXPECT_EQ(got.runtime.tick_limit, want.tick_limit) << row;
    EXPECT_EQ(got.runtime.paced, want.paced) << row;
    EXPECT_EQ(got.headless, want.headless) << row;
    EXPECT_EQ(got.steam_only, want.steam_only) << row;
    EXPECT_EQ(got.explicit_run_length, want.explicit_run_length) << row;
    EXPECT_EQ(got.connect_address, want.connect_address) << row;
    EXPECT_EQ(got.server_password, want.server_password) << row;
    EXPECT_EQ(got.steam_lobby_id, want.steam_lobby_id) << row;
    EXPECT_EQ(got.shader_quality, want.shader_quality) << row;
}

// The quotes keep empty and blank-padded arguments visible in a failure message: {"--ticks", ""}
// prints as ['--ticks' '' ].
std::string describe(const std::vector<std::string>& arguments) {
    std::string text = "[";
    for (const std::string& argument : arguments)
        text += "'" + argument + "' ";
    return text + "]";
}

// Starts from the defaults and lets the callable edit them in place. It runs before this function
// returns, so a row's lambda may capture the test's local strings by reference.
Expected with(auto change) {
    Expected expected;
    change(expected);
    return expected;
}

TEST(CommandLine, AcceptedArguments) {
    // The limits below sit exactly on the accepted side of each boundary: the largest 64-bit
    // count, a 64-byte password and a 16-character tier name. The refused table holds the
    // neighbours, one step further.
    const std::string max_u64 = std::to_string(std::numeric_limits<std::uint64_t>::max());
    const std::string password64(64, 'p');
    const std::string tier16(16, 't');
    struct Case {
        std::vector<std::string> arguments;
        Expected expected;
    };
    const Case cases[] = {
        {{}, {}},
        {{"--help"}, with([](Expected& e) { e.action = LaunchAction::help; })},
        {{"-h"}, with([](Expected& e) { e.action = LaunchAction::help; })},
        {{"--version"}, with([](Expected& e) { e.action = LaunchAction::version; })},
        // A later switch overwrites an earlier one.
        {{"--help", "--version"}, with([](Expected& e) { e.action = LaunchAction::version; })},
        {{"--version", "--headless"}, with([](Expected& e) {
             e.action = LaunchAction::version;
             e.headless = true;
         })},
        {{"--headless"}, with([](Expected& e) { e.headless = true; })},
        {{"--pace"}, with([](Expected& e) { e.paced = true; })},
        {{"--steam-only"}, with([](Expected& e) { e.steam_only = true; })},
        {{"--run-forever"}, with([](Expected& e) {
             // The option changes three fields at once: it removes the limit, turns pacing on and
             // marks the run length as chosen.
             e.tick_limit.reset();
             e.paced = true;
             e.explicit_run_length = true;
         })},
        {{"--run-forever", "--ticks", "5"}, with([](Expected& e) {
             // The later --ticks restores a limit, but the pacing that --run-forever switched on
             // stays. With --ticks 5 alone, paced would remain false.
             e.tick_limit = 5;
             e.paced = true;
             e.explicit_run_length = true;
         })},
        {{"--ticks", "5", "--run-forever"}, with([](Expected& e) {
             // In the opposite order the limit of 5 is cleared again, so for the run length the
             // last option wins.
             e.tick_limit.reset();
             e.paced = true;
             e.explicit_run_length = true;
         })},
        {{"--ticks", "300"}, with([](Expected& e) {
             e.tick_limit = 300;
             e.explicit_run_length = true;
         })},
        {{"--ticks", max_u64}, with([&](Expected& e) {
             e.tick_limit = std::numeric_limits<std::uint64_t>::max();
             e.explicit_run_length = true;
         })},
        {{"--tick-rate", "1"}, with([](Expected& e) { e.period = 1'000'000'000; })},
        {{"--tick-rate", "60"}, with([](Expected& e) { e.period = 16'666'666; })},
        {{"--tick-rate", "0060"},
         with([](Expected& e) { e.period = 16'666'666; })},  // leading zeros
        {{"--tick-rate", "144"}, with([](Expected& e) { e.period = 6'944'444; })},
        {{"--tick-rate", "1000"}, with([](Expected& e) { e.period = 1'000'000; })},
        {{"--shader-quality", "ULTRA"}, with([](Expected& e) { e.shader_quality = "ULTRA"; })},
        {{"--shader-quality", tier16}, with([&](Expected& e) { e.shader_quality = tier16; })},
        {{"--connect", "10.0.0.1:32887"},
         with([](Expected& e) { e.connect_address = "10.0.0.1:32887"; })},
        {{"+connect", "steam:7656"}, with([](Expected& e) { e.connect_address = "steam:7656"; })},
        // A value may begin with "-"; it is taken as typed.
        {{"--connect", "-x"}, with([](Expected& e) { e.connect_address = "-x"; })},
        {{"--connect", "host:1?password=a b"},
         with([](Expected& e) { e.connect_address = "host:1?password=a b"; })},
        {{"--password", "s"}, with([](Expected& e) { e.server_password = "s"; })},
        {{"+password", password64}, with([&](Expected& e) { e.server_password = password64; })},
        {{"--connect-lobby", "109775241"}, with([](Expected& e) { e.steam_lobby_id = 109775241; })},
        {{"+connect_lobby", "00042"}, with([](Expected& e) { e.steam_lobby_id = 42; })},
        // A bare steam: argument is a connect address, prefix and all.
        {{"steam:76561198000000001"},
         with([](Expected& e) { e.connect_address = "steam:76561198000000001"; })},
        {{"steam:007"}, with([](Expected& e) { e.connect_address = "steam:007"; })},
        {{"--connect", "a:1", "steam:9"}, with([](Expected& e) { e.connect_address = "steam:9"; })},
        // Executable names a launcher may pass are skipped in any letter case.
        {{"Game.exe"}, {}},
        {{"a.EXE"}, {}},
        {{"C:\\Games\\Client.ExE", "--headless"}, with([](Expected& e) { e.headless = true; })},
        {{"--steam-only", "--headless", "--pace", "--ticks", "2", "--tick-rate", "30"},
         with([](Expected& e) {
             e.steam_only = true;
             e.headless = true;
             e.paced = true;
             e.tick_limit = 2;
             e.explicit_run_length = true;
             // 1'000'000'000 / 30 = 33'333'333.3, truncated as in the other rates.
             e.period = 33'333'333;
         })},
    };
    for (const Case& c : cases) {
        const ParseResult result = parse(c.arguments);
        // Has to be an ASSERT because the options are dereferenced below. It also leaves the test,
        // so rows after the first refused one are not run.
        ASSERT_TRUE(result.options.has_value()) << describe(c.arguments) << ": " << result.error;
        EXPECT_TRUE(result.error.empty()) << describe(c.arguments);
        expect_options(*result.options, c.expected, describe(c.arguments));
    }
}

TEST(CommandLine, RefusedArguments) {
    // One more than the largest 64-bit unsigned value, so a parser that wrapped around would read
    // it as 0.
    const std::string past_u64 = "18446744073709551616";
    // Messages are compared in full. They repeat the switch as it was spelled, so --connect and
    // +connect have separate rows, and a missing value gives the same message as an invalid one.
    struct Case {
        std::vector<std::string> arguments;
        std::string error;
    };
    const Case cases[] = {
        {{"--ticks"}, "--ticks requires a positive integer"},
        {{"--ticks", "0"}, "--ticks requires a positive integer"},
        {{"--ticks", past_u64}, "--ticks requires a positive integer"},
        {{"--ticks", "-1"}, "--ticks requires a positive integer"},
        {{"--ticks", "+1"}, "--ticks requires a positive integer"},
        {{"--ticks", " 1"}, "--ticks requires a positive integer"},
        {{"--ticks", ""}, "--ticks requires a positive integer"},
        {{"--tick-rate"}, "--tick-rate requires an integer from 1 to 1000"},
        {{"--tick-rate", "0"}, "--tick-rate requires an integer from 1 to 1000"},
        {{"--tick-rate", "1001"}, "--tick-rate requires an integer from 1 to 1000"},
        {{"--tick-rate", "60Hz"}, "--tick-rate requires an integer from 1 to 1000"},
        {{"--tick-rate", past_u64}, "--tick-rate requires an integer from 1 to 1000"},
        {{"--shader-quality"}, "--shader-quality requires a tier name"},
        {{"--shader-quality", ""}, "--shader-quality requires a tier name"},
        {{"--shader-quality", std::string(17, 'u')}, "--shader-quality requires a tier name"},
        {{"--connect"}, "--connect requires HOST:PORT or steam:STEAMID"},
        {{"+connect"}, "+connect requires HOST:PORT or steam:STEAMID"},
        {{"--connect", ""}, "--connect requires HOST:PORT or steam:STEAMID"},
        {{"--password"}, "--password requires a server password of 1 to 64 bytes"},
        {{"--password", ""}, "--password requires a server password of 1 to 64 bytes"},
        {{"+password", std::string(65, 'p')},
         "+password requires a server password of 1 to 64 bytes"},
        {{"--connect-lobby"}, "--connect-lobby requires a Steam lobby id"},
        {{"+connect_lobby", "0"}, "+connect_lobby requires a Steam lobby id"},
        {{"+connect_lobby", "lobby"}, "+connect_lobby requires a Steam lobby id"},
        {{"--bogus"}, "unknown option: --bogus"},
        {{"-H"}, "unknown option: -H"},  // switches are case-sensitive
        {{"--HELP"}, "unknown option: --HELP"},
        {{"+connect_Lobby", "1"}, "unknown option: +connect_Lobby"},
        {{"--help", "--bogus"}, "unknown option: --bogus"},  // an earlier --help does not help
        {{"--bogus", "--ticks", "0"}, "unknown option: --bogus"},  // the first error wins
        {{"--ticks", "0", "--bogus"}, "--ticks requires a positive integer"},
        {{""}, "unknown option: "},
        {{"map"}, "unknown option: map"},
        {{".exe"}, "unknown option: .exe"},  // four characters are not a file name
        {{"-x.exe"}, "unknown option: -x.exe"},
        {{"+a.exe"}, "unknown option: +a.exe"},
        {{"a.exe2"}, "unknown option: a.exe2"},
        {{"steam:"}, "unknown option: steam:"},
        {{"steam:abc"}, "unknown option: steam:abc"},
        {{"steam:0"}, "unknown option: steam:0"},
        {{"steam:000"}, "unknown option: steam:000"},
        {{"steam:" + past_u64}, "unknown option: steam:" + past_u64},
        {{"Steam:12"}, "unknown option: Steam:12"},
    };
    for (const Case& c : cases) {
        const ParseResult result = parse(c.arguments);
        // A refusal yields no options at all, even when valid arguments came before the bad one.
        // Nothing is dereferenced here, so EXPECT suffices and the remaining rows still run.
        EXPECT_FALSE(result.options.has_value()) << describe(c.arguments);
        EXPECT_EQ(result.error, c.error) << describe(c.arguments);
    }
}

// Pins the wording byte for byte, including the final newline. Any edit to the help text must be
// repeated here.
TEST(CommandLine, UsageTextIsExact) {
    const std::string_view expected =
        "Usage: QuarrionClient [options]\n"
        "  --headless          Run without platform or graphics backends\n"
        "  --ticks N           Stop after N fixed simulation ticks (default: 1)\n"
        "  --tick-rate N       Fixed simulation frequency from 1 to 1000 Hz\n"
        "  --pace              Pace fixed ticks against the monotonic wall clock\n"
        "  --run-forever       Run paced until externally stopped\n"
        "  --shader-quality T  Force a tier: compatibility|low|medium|high|ultra\n"
        "  --connect ADDRESS   Open the live loader for HOST:PORT, or for\n"
        "                      steam:STEAMID to join a player-hosted match\n"
        "                      (+connect is the same switch, which is how\n"
        "                      Steam launches a friend who clicks Join)\n"
        "  --password TEXT     The password of the --connect server (also\n"
        "                      +password, or ADDRESS?password=TEXT)\n"
        "  +connect_lobby ID   Join the match behind a Steam lobby invite\n"
        "  --steam-only        Host a Local Match over Steam alone, with no\n"
        "                      Tindervale relay lobby (testing the Steam path)\n"
        "  --version           Print build version and profile\n"
        "  --help, -h          Show this help\n";
    EXPECT_EQ(command_line_usage(), expected);
}

TEST(CommandLine, UsageTextLayout) {
    const std::string_view usage = command_line_usage();
    // Calling back() on an empty view is undefined, so this check must stop the test first.
    ASSERT_FALSE(usage.empty());
    EXPECT_EQ(usage.back(), '\n');
    std::vector<std::string_view> lines;
    for (std::size_t begin = 0; begin < usage.size();) {
        const std::size_t end = usage.find('\n', begin);
        // The newline is left out of the stored line. After the final newline, begin equals the
        // size and the loop ends without adding an empty last entry.
        lines.push_back(usage.substr(begin, end - begin));
        begin = end + 1;
    }
    ASSERT_EQ(lines.size(), 18u);
    // Starts at 1 because the "Usage:" heading does not follow the column layout.
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        // Guards the indexing below: string_view does not check operator[], and index 22 needs at
        // least 23 characters.
        ASSERT_GT(line.size(), 22u) << line;
        // Descriptions start in column 23; option lines start with two blanks.
        EXPECT_EQ(line.substr(0, 2), "  ") << line;
        // Index 21 is the last column before the description and index 22 its first character. An
        // option name too long for its column would fail here.
        EXPECT_EQ(line[21], ' ') << line;
        EXPECT_NE(line[22], ' ') << line;
        // An option line has "-" or "+" at index 2, so a blank there marks a continuation of the
        // previous description, and nothing may stand in its option column.
        if (line[2] == ' ') {
            EXPECT_EQ(line.substr(0, 22), std::string(22, ' ')) << line;
        }
    }
}

}  // namespace
}  // namespace quarrion::core
