/*
 * Turns the argument list into LaunchOptions or the text of the first error. One pass goes from
 * left to right; switches that take a value consume the next argument, and a repeated switch
 * overwrites its earlier value. Numbers share one strict parser, and each switch adds its own
 * limits and message. Nothing is carried out here: help and version are only recorded as the
 * action for the caller.
 */
#include "core/command_line.h"

#include <cstddef>
#include <limits>

#include "core/ascii_case.h"
#include "core/runtime_limits.h"

namespace quarrion::core {
namespace {

namespace limits = runtime_limits;

constexpr std::string_view usage_text =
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

constexpr std::string_view steam_prefix = "steam:";
constexpr std::string_view executable_suffix = ".exe";

// One or more ASCII digits, no sign or blanks, fitting in 64 bits, not 0.
std::optional<std::uint64_t> parse_positive_integer(std::string_view text) {
    if (text.empty()) return std::nullopt;
    constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, so value cannot wrap. The maximum ends in ...1615: after
        // 1844674407370955161 a digit 5 still fits, while a 6 lowers the bound to ...160 and is
        // refused.
        if (value > (max - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    if (value == 0) return std::nullopt;
    return value;
}

// A launcher may pass the executable's own name (a bare file or a Windows
// path); it is skipped.
bool is_executable_name(std::string_view argument) {
    // A mistyped switch that happens to end in .exe must still be reported as unknown.
    if (argument.empty() || argument.front() == '+' || argument.front() == '-') return false;
    // Needs at least one character before the suffix, so "a.exe" passes and ".exe" does not. It
    // also keeps the substr offset below from wrapping.
    if (argument.size() < executable_suffix.size() + 1) return false;
    const std::string_view tail = argument.substr(argument.size() - executable_suffix.size());
    for (std::size_t i = 0; i < tail.size(); ++i)
        if (ascii_lower(tail[i]) != executable_suffix[i]) return false;
    return true;
}

bool is_steam_address(std::string_view argument) {
    // "steam:123" passes; "steam:" and "steam:0" do not. The prefix must be lower case, unlike the
    // executable suffix.
    return argument.size() > steam_prefix.size() && argument.starts_with(steam_prefix) &&
           parse_positive_integer(argument.substr(steam_prefix.size())).has_value();
}

// An empty options field marks the failure, so switches parsed before the error are not handed on.
ParseResult failure(std::string error) {
    return {std::nullopt, std::move(error)};
}

}  // namespace

std::string_view command_line_usage() {
    return usage_text;
}

ParseResult parse_command_line(std::span<const std::string_view> arguments) {
    LaunchOptions options;
    const std::size_t count = arguments.size();
    for (std::size_t i = 0; i < count; ++i) {
        const std::string_view argument = arguments[i];
        // The next argument, whatever it looks like, for a switch that takes one.
        const auto value = [&]() -> std::optional<std::string_view> {
            // At the end of the list this returns nothing and leaves i alone, and the switch
            // reports its own error. Otherwise i moves past the value, so "--connect --headless"
            // takes "--headless" as the address and does not turn headless on.
            if (i + 1 >= count) return std::nullopt;
            return arguments[++i];
        };

        if (argument == "--help" || argument == "-h") {
            // Parsing goes on, so a bad argument later still fails the whole line, and of --help
            // and --version the last one given wins.
            options.action = LaunchAction::help;
        } else if (argument == "--version") {
            options.action = LaunchAction::version;
        } else if (argument == "--headless") {
            options.headless = true;
        } else if (argument == "--pace") {
            options.runtime.paced = true;
        } else if (argument == "--run-forever") {
            // An empty limit means no end. Order matters: a later --ticks sets a limit again but
            // leaves pacing on, while a later --run-forever clears the limit.
            options.runtime.tick_limit.reset();
            options.runtime.paced = true;
            // Lets the caller tell a run length the user asked for from the default one.
            options.explicit_run_length = true;
        } else if (argument == "--steam-only") {
            options.steam_only = true;
        } else if (argument == "--ticks") {
            const auto text = value();
            const auto ticks = text ? parse_positive_integer(*text) : std::nullopt;
            if (!ticks) return failure("--ticks requires a positive integer");
            options.runtime.tick_limit = *ticks;
            options.explicit_run_length = true;
        } else if (argument == "--tick-rate") {
            const auto text = value();
            const auto rate = text ? parse_positive_integer(*text) : std::nullopt;
            // The parser already refuses 0, so the division below has a nonzero divisor.
            if (!rate || *rate < limits::min_tick_rate_hz || *rate > limits::max_tick_rate_hz)
                return failure("--tick-rate requires an integer from 1 to 1000");
            // Whole nanoseconds, rounded down: 60 Hz gives 16,666,666, slightly short of the exact
            // period.
            options.runtime.period =
                limits::nanoseconds_per_second / static_cast<std::int64_t>(*rate);
        } else if (argument == "--shader-quality") {
            const auto text = value();
            // Only the length is checked here; an unknown tier name passes through to the caller.
            if (!text || text->empty() || text->size() > limits::max_shader_quality_name_bytes)
                return failure("--shader-quality requires a tier name");
            options.shader_quality = std::string(*text);
        } else if (argument == "--connect" || argument == "+connect") {
            const auto text = value();
            if (!text || text->empty())
                return failure(std::string(argument) + " requires HOST:PORT or steam:STEAMID");
            // Stored as given, without checking its form. A later address, bare or after a switch,
            // replaces it.
            options.connect_address = std::string(*text);
        } else if (argument == "--password" || argument == "+password") {
            const auto text = value();
            if (!text || text->empty() || text->size() > limits::max_server_password_bytes)
                return failure(std::string(argument) +
                               " requires a server password of 1 to 64 bytes");
            options.server_password = std::string(*text);
        } else if (argument == "--connect-lobby" || argument == "+connect_lobby") {
            const auto text = value();
            const auto lobby = text ? parse_positive_integer(*text) : std::nullopt;
            if (!lobby) return failure(std::string(argument) + " requires a Steam lobby id");
            options.steam_lobby_id = *lobby;
        } else if (is_executable_name(argument)) {
            // Skipped wherever it stands, not just in first place. Directly after a switch that
            // takes a value it is used as that value instead.
            continue;
        } else if (is_steam_address(argument)) {
            // A bare Steam address works like --connect, but only because its form was checked; a
            // bare HOST:PORT falls through to the error below.
            options.connect_address = std::string(argument);
        } else {
            return failure("unknown option: " + std::string(argument));
        }
    }
    return {std::move(options), {}};
}

}  // namespace quarrion::core
