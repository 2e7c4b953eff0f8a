/*
 * Copies a template while swapping numbered tokens for arguments. format_retail_template finds
 * each opening brace and asks token_index_at whether a well-formed token starts there, which also
 * reports how many characters to skip.
 */
#include "frontend/hud/retail_template.h"

#include <charconv>
#include <cstddef>
#include <optional>
#include <system_error>

namespace quarrion::frontend {

namespace {

// The index of a token "{digits}" starting at text[at], digits without a
// leading zero; no value when there is none.
std::optional<std::size_t> token_index_at(std::string_view text, std::size_t at,
                                          std::size_t& length) {
    if (at >= text.size() || text[at] != '{') {
        return std::nullopt;
    }
    const std::size_t close = text.find('}', at + 1);
    if (close == std::string_view::npos || close == at + 1) {
        return std::nullopt;
    }
    const std::string_view digits = text.substr(at + 1, close - at - 1);
    // A lone "0" passes, while "00" and "01" are refused and so stay in the text.
    if (digits.size() > 1 && digits.front() == '0') {
        return std::nullopt;
    }
    std::size_t index = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
    // The number must fill the whole space between the braces: "{1a}" stops early, and a number
    // too large for the index reports an error.
    if (error != std::errc{} || end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    // Counts both braces, so "{12}" gives 4. It is set on success alone.
    length = close - at + 1;
    return index;
}

}  // namespace

std::string format_retail_template(std::string_view text, std::span<const std::string> arguments) {
    if (arguments.empty()) return std::string(text);
    std::string result;
    result.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t open = text.find('{', at);
        if (open == std::string_view::npos) {
            result.append(text.substr(at));
            break;
        }
        result.append(text.substr(at, open - at));
        std::size_t length = 0;
        const auto index = token_index_at(text, open, length);
        if (index && *index < arguments.size()) {
            result += arguments[*index];
            at = open + length;
        } else {
            // Only the brace is consumed, so a token right behind it is still found: "{{0}" with
            // "y" gives "{y".
            result += '{';
            at = open + 1;
        }
    }
    return result;
}

}  // namespace quarrion::frontend
