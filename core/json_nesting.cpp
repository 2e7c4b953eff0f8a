/*
 * A single pass without recursion tracks the depth and two string flags, so even a very deep text
 * costs no stack. json_nesting_fault puts only the too-deep result into words and ignores stray
 * closers.
 */
#include "core/json_nesting.h"

namespace quarrion::core {

JsonNestingScan scan_json_nesting(std::string_view text, std::size_t max_depth) {
    JsonNestingScan scan;
    std::size_t depth = 0;
    bool in_string = false;
    bool escaped = false;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (in_string) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            // With max_depth 2, the text "[[[" stops at byte 2, where the depth becomes 3.
            if (++depth > max_depth) {
                scan.too_deep_at = at;
                return scan;
            }
        } else if (c == ']' || c == '}') {
            // The depth is unsigned, so lowering it at 0 would wrap to a huge value.
            if (depth > 0)
                --depth;
            else if (!scan.stray_closer_at)
                scan.stray_closer_at = at;
        }
    }
    return scan;
}

std::optional<std::string> json_nesting_fault(std::string_view text, std::size_t max_depth) {
    const std::optional<std::size_t> at = scan_json_nesting(text, max_depth).too_deep_at;
    if (!at) return std::nullopt;
    return "parse error at byte " + std::to_string(*at) + ": nesting deeper than " +
           std::to_string(max_depth) + " levels";
}

}  // namespace quarrion::core
