#pragma once
#include <bit>
#include <cstdint>
#include <optional>

namespace quarrion::render {

// The IEEE 754 half-precision bit pattern of f when the conversion is exact
// (signed zeros and half denormals included); empty otherwise, and for float
// denormals, infinities and NaNs. In the header: terrain uploads convert vertex
// positions through it, and tables of halves are built from it at compile time.
constexpr std::optional<std::uint16_t> exact_half(float f) {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(f);
    const auto sign = static_cast<std::uint16_t>((bits >> 16) & 0x8000u);
    const std::uint32_t biased = (bits >> 23) & 0xFFu;
    const std::uint32_t mantissa = bits & 0x7FFFFFu;
    if (biased == 0) {
        if (mantissa == 0) return sign;
        return std::nullopt;  // float denormal
    }
    if (biased == 0xFF) return std::nullopt;  // infinity or NaN
    const int e = static_cast<int>(biased) - 127;
    if (e > 15 || e < -24) return std::nullopt;
    if (e >= -14) {
        if ((mantissa & 0x1FFFu) != 0) return std::nullopt;
        return static_cast<std::uint16_t>(sign | static_cast<std::uint32_t>(e + 15) << 10 |
                                          mantissa >> 13);
    }
    const std::uint32_t full = mantissa | 0x800000u;
    const int shift = -e - 1;
    if ((full & ((1u << shift) - 1u)) != 0) return std::nullopt;
    return static_cast<std::uint16_t>(sign | full >> shift);
}

}  // namespace quarrion::render
