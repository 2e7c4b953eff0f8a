#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/runtime_config.h"

namespace quarrion::core {

enum class LaunchAction : std::uint32_t { run = 0, help = 1, version = 2 };

// The client's parsed command line.
struct LaunchOptions {
    LaunchAction action = LaunchAction::run;
    RuntimeConfig runtime;
    bool headless = false;
    bool steam_only = false;
    bool explicit_run_length = false;            // --ticks or --run-forever was given
    std::optional<std::string> connect_address;  // HOST:PORT or steam:ID, not checked here
    std::optional<std::string> server_password;
    std::optional<std::uint64_t> steam_lobby_id;
    std::optional<std::string> shader_quality;  // the tier name as typed
};

// Either options (success) or one error sentence.
struct ParseResult {
    std::optional<LaunchOptions> options;
    std::string error;
};

// Parses the arguments after the program name. Prints nothing and reads no
// file or environment variable; the first error ends parsing.
ParseResult parse_command_line(std::span<const std::string_view> arguments);

// The usage text: 18 lines, each ending in a newline.
std::string_view command_line_usage();

}  // namespace quarrion::core
