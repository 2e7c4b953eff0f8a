#pragma once

namespace quarrion::updater {

// 'A' to 'Z' become 'a' to 'z'; every other byte, UTF-8 included, stays.
// Internal to the update engine, whose names and paths compare ASCII case
// ignored whatever the locale.
constexpr char ascii_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace quarrion::updater
