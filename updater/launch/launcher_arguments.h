#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace quarrion::updater {

// The launcher's own options and the retail game's command that the Steam
// client appends after them (its "%command%").
struct LauncherArguments {
    bool no_update = false;
    bool rollback = false;
    bool update_only = false;
    bool choose = false;
    bool reset_launch_choice = false;
    std::vector<std::string> install_components;
    std::string update_manifest;  // last one wins
    std::string update_api;       // last one wins
    std::vector<std::string> extra_arguments;
    std::string steam_command;                    // the first argument naming a ".exe"
    std::vector<std::string> steam_command_line;  // it and every argument after it
    std::string error;                            // the first problem; empty on success
};

// Arguments without the program's own name. Never throws for bad input.
LauncherArguments parse_launcher_arguments(const std::vector<std::string>& arguments);
// Longer than 4 bytes, not starting with '+' or '-', ending in ".exe" in any case.
bool looks_like_steam_command(std::string_view argument);

// One token by the Windows command-line rules (CommandLineToArgvW and the C
// runtime parse it back to exactly argument). Not shell escaping.
std::string quote_windows_argument(std::string_view argument);
// The program in double quotes, taken literally, then each argument quoted.
std::string build_windows_command_line(std::string_view program,
                                       const std::vector<std::string>& arguments);
// The retail game's command line with the player's own launch options: every
// "%command%" becomes the game command, or the options follow it. Empty when
// command is empty.
std::string build_original_command_line(const std::vector<std::string>& command,
                                        std::string_view launch_options);

}  // namespace quarrion::updater
