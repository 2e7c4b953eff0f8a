#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/window_port.h"

namespace quarrion::platform {

// What a "wait" step holds the replay for.
enum class ScriptWait : std::uint8_t {
    none,      // an ordinary step: its event is delivered
    captured,  // the pointer is captured for play (relative mouse mode on)
    released,  // the pointer is free again
    menus,     // the menus take clicks and keys, their screen at rest (no start-up, no slide)
};

// Which clock a script's delays are counted on from a "clock" step on.
enum class ScriptClock : std::uint8_t {
    wall,  // the machine's own time (the default)
    game,  // the simulated play time: the fixed steps the world actually ran
};

// One replayed input: the event is delivered by the first tick at least
// at_ms milliseconds after the replay clock started. A wait step delivers no
// event: the replay stops at it until its condition holds, and the clock is
// then set back so that the step falls due at that moment; every later step
// keeps its distance from it.
struct ScriptedInputStep {
    std::uint64_t at_ms = 0;
    WindowEvent event;  // timestamp 0, zero extents and key code 0 as parsed
    ScriptWait wait = ScriptWait::none;
    // Set on a "clock" step, which delivers no event either: from it on the
    // delays count on this clock.
    std::optional<ScriptClock> clock;
    // When set, a hold in place of the event: the replay stops here until
    // this file exists, and the later steps keep their delays from then on.
    std::filesystem::path await_file;
};

// Reads an input script: one "<delay-ms> <command> [arguments]" per line, "#"
// comments. Commands: key, tap, click, button, window, look, wheel, quit,
// text (the rest of the line, white space inside kept, as committed text) and
// "wait captured" or "wait released" (the replay holds until the pointer is
// captured for play or free again, so that what follows a match's start
// counts from the moment the player is in it, however long the map took to
// load), "wait menus" (it holds until the menus take input with their screen
// at rest, as the frontend last told the window: a click after it is not lost
// to a screen still sliding in; any other word after "wait" skips the line), and "clock game" or
// "clock wall" (the delays of the lines after it count in simulated play time,
// the fixed steps the world ran, so that a move held for N ms lasts N ms of
// play however loaded the machine is, or in wall time again; wall time is the
// default and any other word skips the line), and "await" (the rest of the line
// names a file to wait for, after everything the earlier lines scheduled;
// later lines count from it). "look dx dy" moves the
// pointer by that much; in play, with a mouse sensitivity of 1, that is dx
// degrees of yaw and dy of pitch (positive down). Never fails: lines it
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
