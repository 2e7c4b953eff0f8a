#pragma once
// The readers of one JSON row of a server answer, shared by the public list
// and the local network's answers: a value of the wrong type or out of range
// gives the reader's fallback, never a throw.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "core/utf8.h"

namespace quarrion::network::discovery_rows {

inline constexpr std::size_t max_text_bytes = 255;

// A JSON integer from 0 to 65535, else the fallback.
inline std::uint16_t bounded_integer(const nlohmann::json& row, const char* key,
                                     std::uint16_t fallback) {
    const auto it = row.find(key);
    if (it == row.end() || !it->is_number_integer()) return fallback;
    if (it->is_number_unsigned()) {
        const auto value = it->get<std::uint64_t>();
        return value <= 65'535 ? static_cast<std::uint16_t>(value) : fallback;
    }
    const auto value = it->get<std::int64_t>();
    return value >= 0 && value <= 65'535 ? static_cast<std::uint16_t>(value) : fallback;
}

// A JSON string, else the fallback. A longer text keeps its longest prefix of
// whole characters within 255 bytes: a cut inside a character would leave
// text that no JSON writer accepts later.
inline std::string bounded_string(const nlohmann::json& row, const char* key,
                                  std::string fallback) {
    const auto it = row.find(key);
    if (it == row.end() || !it->is_string()) return fallback;
    const auto& text = it->get_ref<const std::string&>();
    if (text.size() <= max_text_bytes) return text;
    const std::string_view cut = std::string_view(text).substr(0, max_text_bytes);
    return std::string(cut.substr(0, core::utf8_code_point_prefix_length(cut, max_text_bytes)));
}

// True only for the JSON value true.
inline bool boolean_value(const nlohmann::json& row, const char* key) {
    const auto it = row.find(key);
    return it != row.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace quarrion::network::discovery_rows
