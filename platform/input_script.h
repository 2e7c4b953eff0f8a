#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/window_port.h"

namespace quarrion::platform {

// One replayed input: the event is delivered by the first tick at least
// at_ms milliseconds after the replay clock started.
struct ScriptedInputStep {
    std::uint64_t at_ms = 0;
    WindowEvent event;  // timestamp 0, zero extents and key code 0 as parsed
    // When set, a hold in place of the event: the replay stops here until
    // this file exists, and the later steps keep their delays from then on.
    std::filesystem::path await_file;
};

// Reads an input script: one "<delay-ms> <command> [arguments]" per line, "#"
// comments. Commands: key, tap, click, button, window, look, wheel, quit,
// text (the rest of the line, white space inside kept, as committed text) and
// await (the rest of the line names a file to wait for, after everything the
// earlier lines scheduled; later lines count from it). Never fails: lines it
// cannot use are skipped. The steps come sorted by due time, steps due at the same millisecond in
// file order.
std::vector<ScriptedInputStep> parse_input_script(std::istream& in);

// The character a key types on a US keyboard without a modifier, by SDL
// scancode (letters, digits, space and the unshifted punctuation); empty for
// any other key. A replayed key press types it while text input is on, as
// the player's own key would.
std::string_view scripted_key_text(std::uint32_t scancode);

// An input script file holds at most this many bytes.
inline constexpr std::size_t max_input_script_bytes = std::size_t{1} << 20;

struct InputScriptFile {
    std::vector<ScriptedInputStep> steps;
    std::string error;  // empty unless the file was refused
};

// Reads and parses the script in the named file. A file that cannot be opened
// yields no steps and no error. Anything but a regular file of at most
// max_input_script_bytes (a FIFO, a device, a folder, a larger file) is
// refused with a sentence naming it, without waiting on a writer.
InputScriptFile read_input_script_file(const std::filesystem::path& path);

}  // namespace quarrion::platform
