#pragma once
#include <cstdint>
#include <string_view>

namespace quarrion::text {

// Case transform applied to a text before it is measured, checked and drawn.
enum class TextCase : std::uint8_t {
    preserve = 0,       // as written
    ascii_upper = 1,    // ASCII small letters to capitals only
    unicode_upper = 2,  // the fixed capitalisation table of text_normalization.cpp
};

// The word that names a case in a cache key text.
constexpr std::string_view text_case_word(TextCase text_case) {
    switch (text_case) {
        case TextCase::preserve:
            return "preserve";
        case TextCase::ascii_upper:
            return "ascii-upper";
        case TextCase::unicode_upper:
            return "unicode-upper";
    }
    return "preserve";
}

}  // namespace quarrion::text
