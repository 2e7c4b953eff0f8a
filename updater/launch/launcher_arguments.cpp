/*
 * Sorts the launcher's arguments into its own options, the game command and the rest, and builds
 * Windows command lines from such parts. Parsing walks the list once and stops at the first option
 * that lacks its value. The building functions stack: the original game's line uses the general
 * line builder, which quotes each argument through quote_windows_argument.
 */
#include "updater/launch/launcher_arguments.h"

#include "core/ascii_case.h"

namespace quarrion::updater {
namespace {

constexpr std::string_view command_placeholder = "%command%";

}  // namespace

LauncherArguments parse_launcher_arguments(const std::vector<std::string>& arguments) {
    LauncherArguments out;
    struct Flag {
        std::string_view name;
        // A pointer to member lets one loop set whichever field a name stands for. A new plain
        // flag needs just a row in the table below.
        bool LauncherArguments::*field;
    };
    static constexpr Flag flags[] = {
        {"--no-update", &LauncherArguments::no_update},
        {"--rollback", &LauncherArguments::rollback},
        {"--update-only", &LauncherArguments::update_only},
        {"--choose", &LauncherArguments::choose},
        {"--reset-launch-choice", &LauncherArguments::reset_launch_choice},
    };
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        bool matched = false;
        for (const Flag& flag : flags) {
            if (argument == flag.name) {
                out.*flag.field = true;
                matched = true;
                break;
            }
        }
        if (matched) continue;
        if (argument == "--install-component") {
            // The component name must exist and be non-empty. On an error the fields filled so far
            // stay set, so callers need to look at error first.
            if (i + 1 >= arguments.size() || arguments[i + 1].empty()) {
                out.error = "--install-component requires a component name";
                return out;
            }
            out.install_components.push_back(arguments[++i]);
            continue;
        }
        if (argument == "--update-manifest" || argument == "--update-api") {
            if (i + 1 >= arguments.size()) {
                out.error = argument + " requires a URL";
                return out;
            }
            (argument == "--update-manifest" ? out.update_manifest : out.update_api) =
                arguments[++i];
            continue;
        }
        // Only the first match is taken, and the scan goes on after it. For --no-update, game.exe,
        // -windowed the command line is game.exe, -windowed, while -windowed also lands in
        // extra_arguments.
        if (out.steam_command.empty() && looks_like_steam_command(argument)) {
            out.steam_command = argument;
            out.steam_command_line.assign(arguments.begin() + static_cast<std::ptrdiff_t>(i),
                                          arguments.end());
            continue;
        }
        out.extra_arguments.push_back(argument);
    }
    return out;
}

bool looks_like_steam_command(std::string_view argument) {
    if (argument.size() <= 4) return false;
    if (argument.front() == '+' || argument.front() == '-') return false;
    const std::string_view tail = argument.substr(argument.size() - 4);
    constexpr std::string_view exe = ".exe";
    for (std::size_t i = 0; i < 4; ++i) {
        if (core::ascii_lower(tail[i]) != exe[i]) return false;
    }
    return true;
}

std::string quote_windows_argument(std::string_view argument) {
    // An empty argument must be quoted too, or it would vanish from the command line.
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string_view::npos)
        return std::string(argument);
    std::string out = "\"";
    std::size_t backslashes = 0;
    for (const char c : argument) {
        // Backslashes are held back because their meaning depends on what follows: they are
        // doubled only in front of a double quote.
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            // The run is doubled and one more backslash escapes the quote itself, so one backslash
            // before a quote becomes three.
            out.append(2 * backslashes + 1, '\\');
        } else {
            out.append(backslashes, '\\');
        }
        backslashes = 0;
        out += c;
    }
    out.append(2 * backslashes, '\\');
    out += '"';
    return out;
}

std::string build_windows_command_line(std::string_view program,
                                       const std::vector<std::string>& arguments) {
    std::string out = "\"";
    out += program;
    out += '"';
    for (const std::string& argument : arguments) {
        out += ' ';
        out += quote_windows_argument(argument);
    }
    return out;
}

std::string build_original_command_line(const std::vector<std::string>& command,
                                        std::string_view launch_options) {
    if (command.empty()) return {};
    const std::string game = build_windows_command_line(
        command.front(), std::vector<std::string>(command.begin() + 1, command.end()));
    std::string_view options = launch_options;
    while (!options.empty() && (options.front() == ' ' || options.front() == '\t'))
        options.remove_prefix(1);
    while (!options.empty() && (options.back() == ' ' || options.back() == '\t' ||
                                options.back() == '\r' || options.back() == '\n'))
        options.remove_suffix(1);
    if (options.empty()) return game;
    if (options.find(command_placeholder) == std::string_view::npos)
        return game + " " + std::string(options);
    std::string out;
    std::size_t start = 0;
    for (;;) {
        // The search runs over the options only, never over inserted game text, so a placeholder
        // inside the game command is not expanded again. Options of -x %command% -y give -x, the
        // quoted game command, then -y.
        const std::size_t at = options.find(command_placeholder, start);
        if (at == std::string_view::npos) break;
        out.append(options.substr(start, at - start));
        out += game;
        start = at + command_placeholder.size();
    }
    out.append(options.substr(start));
    return out;
}

}  // namespace quarrion::updater
