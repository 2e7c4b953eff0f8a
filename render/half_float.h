#pragma once
#include <cstdint>
#include <optional>

namespace quarrion::render {

// The IEEE 754 half-precision bit pattern of f when the conversion is exact
// (signed zeros and half denormals included); empty otherwise, and for float
// denormals, infinities and NaNs.
std::optional<std::uint16_t> exact_half(float f);

}  // namespace quarrion::render
