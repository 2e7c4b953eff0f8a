/*
 * Checks UTF-8 strictly and rewrites it in one pass with spaces and letter case changed. Both
 * normalize_utf8 forms run normalize, which decodes a sequence, sends the code point through
 * transform and writes it back with append_utf8; one form also maps input bytes to output bytes.
 * The first bad sequence ends the run with an error text. next_code_point reads text back without
 * checks, so it must be given valid UTF-8.
 */
#include "text/text_normalization.h"

namespace quarrion::text {
namespace {

std::string message_at(std::string_view what, std::size_t offset) {
    std::string message(what);
    message += std::to_string(offset);
    return message;
}

// Does not check cp, so the caller must pass a valid scalar value. For example U+0104 has 4 above
// its low six bits and 4 in them, which gives the bytes C4 84.
void append_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// The Latin Extended-A letters that the retail capitalisation knows; the
// others in that block (for example U+0101) stay small on purpose.
std::uint32_t latin_extended_a_upper(std::uint32_t cp) {
    switch (cp) {
        case 0x0105:
        case 0x0107:
        case 0x010D:
        case 0x010F:
        case 0x0119:
        case 0x011B:
        case 0x011F:
        case 0x0142:
        case 0x0144:
        case 0x0148:
        case 0x0159:
        case 0x015B:
        case 0x015F:
        case 0x0161:
        case 0x0165:
        case 0x016F:
        case 0x017A:
        case 0x017C:
        case 0x017E:
            // The capital sits one code point below each of these, but some are odd (0x0105) and
            // some even (0x0142), so a parity test cannot replace the list.
            return cp - 1;
        case 0x0131:
            return 0x0049;  // dotless i
        default:
            return cp;
    }
}

std::uint32_t unicode_upper(std::uint32_t cp) {
    if (cp >= 0x61 && cp <= 0x7A) return cp - 0x20;
    // The gap at 0xF7 is the division sign, which has no capital.
    if ((cp >= 0xE0 && cp <= 0xF6) || (cp >= 0xF8 && cp <= 0xFE)) return cp - 0x20;
    // Subtracting 0x20 as above would give 0xDF, the sharp s; the capital of this letter lies
    // outside Latin-1.
    if (cp == 0xFF) return 0x0178;
    if (cp >= 0x0105 && cp <= 0x017E) return latin_extended_a_upper(cp);
    if (cp >= 0x0430 && cp <= 0x044F) return cp - 0x20;
    // This Cyrillic row is 0x50 away from its capitals, not 0x20: U+0451 becomes U+0401.
    if (cp >= 0x0450 && cp <= 0x045F) return cp - 0x50;
    if (cp == 0x0491) return 0x0490;
    if (cp == 0x04CF) return 0x04C0;
    return cp;
}

std::uint32_t transform(std::uint32_t cp, TextCase text_case) {
    // Comes before the case switch, so no-break, figure and narrow no-break spaces become plain
    // spaces in every mode, preserve included.
    if (cp == 0x00A0 || cp == 0x2007 || cp == 0x202F) return 0x20;
    switch (text_case) {
        case TextCase::preserve:
            return cp;
        case TextCase::ascii_upper:
            return (cp >= 0x61 && cp <= 0x7A) ? cp - 0x20 : cp;
        case TextCase::unicode_upper:
            return unicode_upper(cp);
    }
    return cp;
}

}  // namespace

namespace {

// On an error the text converted so far stays in the result, so callers must look at error before
// they use text.
NormalizedText normalize(std::string_view input, TextCase text_case,
                         std::vector<std::uint32_t>* offsets) {
    NormalizedText result;
    // One entry per input byte and one for the end. Bytes inside a sequence keep no_offset: for 61
    // C2 A0 62 the map ends as 0, 1, no_offset, 2, 3.
    if (offsets != nullptr) offsets->assign(input.size() + 1, no_offset);
    result.text.reserve(input.size());
    const auto byte = [&](std::size_t at) { return static_cast<std::uint8_t>(input[at]); };
    std::size_t i = 0;
    while (i < input.size()) {
        const std::uint8_t lead = byte(i);
        std::size_t length = 0;
        std::uint32_t cp = 0;
        if (lead <= 0x7F) {
            length = 1;
            // C0 and C1 could only begin overlong forms and are refused as leading bytes, so
            // two-byte sequences need no minimum check later.
            cp = lead;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            cp = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            cp = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            cp = lead & 0x07;
        } else {
            result.error = message_at("invalid UTF-8 leading byte at byte ", i);
            return result;
        }
        // Keeps the reads at i + k inside the input. The subtraction cannot wrap, because i is
        // below the size here.
        if (length > input.size() - i) {
            result.error = message_at("truncated UTF-8 sequence at byte ", i);
            return result;
        }
        for (std::size_t k = 1; k < length; ++k) {
            const std::uint8_t next = byte(i + k);
            if ((next & 0xC0) != 0x80) {
                result.error = message_at("invalid UTF-8 continuation byte at byte ", i + k);
                return result;
            }
            cp = (cp << 6) | (next & 0x3F);
        }
        // Refuses overlong forms, surrogates and values above U+10FFFF: E0 80 80 passes the bit
        // checks but decodes to 0, below 0x800.
        if ((length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000) || cp > 0x10FFFF ||
            (cp >= 0xD800 && cp <= 0xDFFF)) {
            result.error = message_at("invalid UTF-8 scalar value at byte ", i);
            return result;
        }
        // Must run before the append, while the size of the text is still the place where this
        // code point will begin.
        if (offsets != nullptr) (*offsets)[i] = static_cast<std::uint32_t>(result.text.size());
        append_utf8(result.text, transform(cp, text_case));
        i += length;
    }
    if (offsets != nullptr) offsets->back() = static_cast<std::uint32_t>(result.text.size());
    return result;
}

}  // namespace

NormalizedText normalize_utf8(std::string_view input, TextCase text_case) {
    return normalize(input, text_case, nullptr);
}

NormalizedText normalize_utf8(std::string_view input, TextCase text_case,
                              std::vector<std::uint32_t>& offsets) {
    NormalizedText result = normalize(input, text_case, &offsets);
    // A partly filled map would look usable, so a failed run leaves it empty.
    if (!result.error.empty()) offsets.clear();
    return result;
}

std::uint32_t next_code_point(std::string_view valid_utf8, std::size_t& offset) {
    const auto byte = [&](std::size_t at) -> std::uint32_t {
        // A byte past the end reads as 0x80, which adds only zero bits, so a sequence cut short
        // never reads outside the view.
        return at < valid_utf8.size() ? static_cast<std::uint8_t>(valid_utf8[at]) : 0x80u;
    };
    const std::uint32_t lead = byte(offset);
    std::size_t length = 1;
    std::uint32_t cp = lead;
    if (lead >= 0xF0) {
        length = 4;
        cp = lead & 0x07;
    } else if (lead >= 0xE0) {
        length = 3;
        cp = lead & 0x0F;
    } else if (lead >= 0xC0) {
        length = 2;
        cp = lead & 0x1F;
    }
    for (std::size_t k = 1; k < length; ++k)
        cp = (cp << 6) | (byte(offset + k) & 0x3F);
    // Advances by the full length even at the end of the text, so callers must stop once offset
    // reaches the size.
    offset += length;
    return cp;
}

}  // namespace quarrion::text
