#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

namespace quarrion::settings {

// One or more ASCII digits and nothing else (leading zeros allowed, no sign or
// blanks) that fit in 32 bits unsigned. Shared by the binding text form and
// the settings file reader.
std::optional<std::uint32_t> parse_unsigned_decimal(std::string_view text);

}  // namespace quarrion::settings
