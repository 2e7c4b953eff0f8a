#pragma once
#include <cstdint>
#include <istream>
#include <vector>

#include "platform/window_port.h"

namespace quarrion::platform {

// One replayed input: the event is delivered by the first tick at least
// at_ms milliseconds after the replay clock started.
struct ScriptedInputStep {
    std::uint64_t at_ms = 0;
    WindowEvent event;  // timestamp 0, zero extents and key code 0 as parsed
};

// Reads an input script: one "<delay-ms> <command> [arguments]" per line, "#"
// comments. Commands: key, tap, click, button, window, look, wheel, quit and
// text (the rest of the line, white space inside kept, as committed text). Never fails: lines it
// cannot use are skipped. The steps come sorted by due time, steps due at the same millisecond in
// file order.
std::vector<ScriptedInputStep> parse_input_script(std::istream& in);

}  // namespace quarrion::platform
