/*
 * Checks how launcher arguments are split into the launcher's own switches, a Steam command and
 * extra arguments, and how command lines are put together again as text. The first free-standing
 * argument that looks like a Windows program becomes the Steam command. Quoting follows the
 * Windows rules, with a small parser here to prove the round trip, and the last table merges a
 * command with the player's launch options.
 */
#include "updater/launch/launcher_arguments.h"

#include <gtest/gtest.h>

namespace quarrion::updater {
namespace {

using Args = std::vector<std::string>;

TEST(LauncherArguments, Empty) {
    const LauncherArguments a = parse_launcher_arguments({});
    EXPECT_FALSE(a.no_update || a.rollback || a.update_only || a.choose || a.reset_launch_choice);
    EXPECT_TRUE(a.install_components.empty() && a.extra_arguments.empty() &&
                a.steam_command_line.empty());
    EXPECT_EQ(a.steam_command, "");
    EXPECT_EQ(a.error, "");
}

TEST(LauncherArguments, SteamCommandAndOptions) {
    const LauncherArguments a =
        parse_launcher_arguments({"--choose", "C:\\Games\\Game.EXE", "-windowed", "--no-update"});
    EXPECT_TRUE(a.choose);
    EXPECT_TRUE(a.no_update);
    EXPECT_EQ(a.steam_command, "C:\\Games\\Game.EXE");
    // The command line keeps everything from the program onwards, the launcher's own switches
    // included. So --no-update is both obeyed and kept here, while extra_arguments leaves it out.
    EXPECT_EQ(a.steam_command_line, (Args{"C:\\Games\\Game.EXE", "-windowed", "--no-update"}));
    EXPECT_EQ(a.extra_arguments, Args{"-windowed"});

    // An option takes the next argument as its value whatever it looks like, so the second
    // --install-component takes "--rollback" as a name, and the rollback flag comes from the
    // earlier switch. Components add up, but the last manifest URL wins. Once g.exe is the
    // command, second.exe is just an extra argument.
    const LauncherArguments b = parse_launcher_arguments(
        {"+connect", "host:1", "-x.exe", "+y.exe", "--rollback", "--update-only",
         "--reset-launch-choice", "--install-component", "server", "--install-component",
         "--rollback", "--update-manifest", "a", "--update-manifest", "b", "--update-api", "",
         "g.exe", "second.exe"});
    EXPECT_EQ(b.error, "");
    EXPECT_TRUE(b.rollback && b.update_only && b.reset_launch_choice);
    EXPECT_EQ(b.install_components, (Args{"server", "--rollback"}));
    EXPECT_EQ(b.update_manifest, "b");
    EXPECT_EQ(b.update_api, "");
    EXPECT_EQ(b.steam_command, "g.exe");
    EXPECT_EQ(b.steam_command_line, (Args{"g.exe", "second.exe"}));
    EXPECT_EQ(b.extra_arguments, (Args{"+connect", "host:1", "-x.exe", "+y.exe", "second.exe"}));
}

TEST(LauncherArguments, Errors) {
    struct Case {
        Args args;
        const char* error;
    };
    // A component name must be present and not empty. A URL only has to be present, so an empty
    // one is accepted.
    const Case cases[] = {
        {{"--install-component"}, "--install-component requires a component name"},
        {{"--install-component", ""}, "--install-component requires a component name"},
        {{"--update-api"}, "--update-api requires a URL"},
        {{"--choose", "--update-manifest"}, "--update-manifest requires a URL"},
        {{"--update-manifest", ""}, ""},
        {{"--update-api", "x", "--install-component", "", "--rollback"},
         "--install-component requires a component name"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parse_launcher_arguments(c.args).error, c.error) << c.args[0];
    const LauncherArguments partial = parse_launcher_arguments({"--choose", "--update-api"});
    EXPECT_TRUE(partial.choose);  // what came before the fault stays
    const LauncherArguments stopped =
        parse_launcher_arguments({"--install-component", "", "--rollback"});
    EXPECT_FALSE(stopped.rollback);  // parsing stops at the fault
}

TEST(LauncherArguments, LooksLikeSteamCommand) {
    // At least one character must precede the ending, which matches in either letter case and must
    // close the argument. A leading minus or plus marks an option instead.
    const std::pair<const char*, bool> cases[] = {
        {".exe", false},   {"a.exe", true},   {"A.ExE", true}, {"-a.exe", false},
        {"+a.exe", false}, {"a.exe ", false}, {"a.ex", false}, {"path/to/game.exe", true},
        {"", false},
    };
    for (const auto& [arg, steam] : cases)
        EXPECT_EQ(looks_like_steam_command(arg), steam) << arg;
}

TEST(WindowsCommandLine, Quoting) {
    // Quotes are added only for an empty argument, or one with whitespace or a quote in it.
    // Backslashes matter only in front of a quote: a run of n becomes 2n+1 before an inner quote
    // and 2n before the closing one.
    const std::pair<const char*, const char*> cases[] = {
        {"plain", "plain"},
        {"C:\\path\\to\\", "C:\\path\\to\\"},  // no quoting needed: backslashes stay
        {"", "\"\""},
        {"a b", "\"a b\""},
        {"a\tb", "\"a\tb\""},
        {"a\nb", "\"a\nb\""},
        {"a\vb", "\"a\vb\""},
        {"with space\\", "\"with space\\\\\""},  // a final run is doubled
        {"say \\\"hi", "\"say \\\\\\\"hi\""},    // \" becomes \\\"
        {"\"", "\"\\\"\""},                      // a lone quote
        {"a\\\\b c", "\"a\\\\b c\""},            // a run before another character stays
        {"x\\\\\"y", "\"x\\\\\\\\\\\"y\""},      // two backslashes then a quote: five
        {"a&b^c", "a&b^c"},                      // not shell escaping
    };
    for (const auto& [arg, quoted] : cases)
        EXPECT_EQ(quote_windows_argument(arg), quoted) << arg;
}

// Parses a command-line token back by the documented Windows rules, to check
// that quoting round-trips.
std::string parse_back(std::string_view token) {
    std::string out;
    bool quoted = false;
    std::size_t i = 0;
    while (i < token.size()) {
        // The run is counted before anything is written, because its meaning depends on whether a
        // quote follows it.
        std::size_t slashes = 0;
        while (i < token.size() && token[i] == '\\') {
            ++slashes;
            ++i;
        }
        if (i < token.size() && token[i] == '"') {
            // Before a quote, each pair yields one backslash and an odd one left over makes the
            // quote literal. Three backslashes and a quote thus give one backslash and a quote.
            out.append(slashes / 2, '\\');
            if (slashes % 2) {
                out += '"';
            } else {
                // After an even run the quote is a delimiter: it switches quoting and is not
                // copied.
                quoted = !quoted;
            }
            ++i;
        } else {
            // With no quote behind them, backslashes are plain characters. The check on the next
            // line covers a token that ends in such a run.
            out.append(slashes, '\\');
            if (i < token.size()) out += token[i++];
        }
    }
    // An open quote at the end would swallow the arguments that follow, so it fails even if the
    // text matches.
    EXPECT_FALSE(quoted);
    return out;
}

TEST(WindowsCommandLine, QuotingRoundTrips) {
    for (const char* arg : {"", "a b", "\\\\", "\\\" \\", "a\\\\\\\"b c\\", "\"\"", " \\ "})
        EXPECT_EQ(parse_back(quote_windows_argument(arg)), arg) << arg;
}

TEST(WindowsCommandLine, Building) {
    EXPECT_EQ(build_windows_command_line("C:\\Program Files\\g.exe", {}),
              "\"C:\\Program Files\\g.exe\"");
    EXPECT_EQ(build_windows_command_line("", {}), "\"\"");
    // The program is quoted even when it needs no quotes; arguments are quoted only when they do.
    // An empty argument must stay visible as a pair of quotes or it would vanish.
    EXPECT_EQ(build_windows_command_line("g.exe", {"-a", "b c", ""}), "\"g.exe\" -a \"b c\" \"\"");
}

TEST(OriginalCommandLine, Table) {
    const Args command = {"Z:\\g\\Game.exe", "-windowed", "two words"};
    const std::string game = "\"Z:\\g\\Game.exe\" -windowed \"two words\"";
    struct Case {
        Args command;
        const char* options;
        std::string expected;
    };
    // Options are trimmed first, then each %command%, in lower case only, is replaced by the
    // quoted command. Without that marker the options follow the command after a space. Inserted
    // text is not searched again, so an argument that is itself "%command%" survives. An empty
    // command inserts nothing.
    const Case cases[] = {
        {command, "", game},
        {command, "  \n \r\n\t", game},
        {command, "%command%", game},
        {command, "\tenv X=1 %command% -x %command%\r\n", "env X=1 " + game + " -x " + game},
        {command, "-novid  ", game + " -novid"},
        {command, "%COMMAND%", game + " %COMMAND%"},
        {{"g.exe", "%command%"}, "pre %command% post", "pre \"g.exe\" %command% post"},
        {{}, "%command%", ""},
        {{}, "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(build_original_command_line(c.command, c.options), c.expected) << c.options;
}

}  // namespace
}  // namespace quarrion::updater
