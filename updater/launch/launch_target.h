#pragma once
#include <cstdint>

namespace quarrion::updater {

// What a launch starts: this system's client or the retail game.
enum class LaunchTarget : std::uint32_t { client = 0, original = 1 };

// "original" for original; "quarrion" for client and every other value. The
// same words are stored in the launch choice file.
constexpr const char* to_string(LaunchTarget target) {
    return target == LaunchTarget::original ? "original" : "quarrion";
}

}  // namespace quarrion::updater
