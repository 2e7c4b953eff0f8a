#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "text/text_case.h"

namespace quarrion::text {

struct NormalizedText {
    std::string text;   // the normalised UTF-8 text; use only when error is empty
    std::string error;  // empty on success, else one sentence ending with the byte offset
};

// Strict UTF-8 validation, the three no-break spaces (U+00A0, U+2007,
// U+202F) replaced by a plain space, then the case transform. Every text a
// rasterizer measures, checks or draws goes through this first. Stateless;
// callable from any thread.
NormalizedText normalize_utf8(std::string_view input, TextCase text_case);
// The same, and where each input byte lands: offsets[i] is the normalised
// offset of the code point that starts at input byte i, offsets[size] the
// normalised size, and offsets[i] for a byte inside a code point is
// no_offset. Left empty on failure. For inputs below 4 GiB.
inline constexpr std::uint32_t no_offset = 0xFFFFFFFFu;
NormalizedText normalize_utf8(std::string_view input, TextCase text_case,
                              std::vector<std::uint32_t>& offsets);

// Decodes the code point at `offset` of text that normalize_utf8 accepted and
// advances `offset` past it. Not a validator: the caller passes valid UTF-8
// with offset below its size.
std::uint32_t next_code_point(std::string_view valid_utf8, std::size_t& offset);

}  // namespace quarrion::text
