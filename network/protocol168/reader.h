/*
 * Decodes packet bytes through a bounds-checked cursor and appends the same little-endian
 * encodings to a byte vector. Reads return an empty optional when too few bytes are left, so a
 * decoder can test each field in turn and stop at the first that is missing. Signed, float and
 * fixed-point reads are built on the unsigned ones, so the length check and the byte order live in
 * u16() and u32(). The put_ functions mirror the reads, and a change to one side has to be made to
 * the other.
 */
#pragma once
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// The byte cursor and number codes that every protocol 168 decoder and
// encoder shares. Internal to network/: the cursor never reads past its span
// and advances only on a successful read.
namespace quarrion::network::protocol168 {

// Holds a view and not a copy, so the packet bytes must outlive the reader and the views that
// bytes() hands out. The invariant is offset <= data.size(); without it the subtraction in
// remaining() would wrap to a huge count and let reads run past the end.
class Reader {
public:
    // The default start of 1 steps over the leading packet id byte. A start past the end is pulled
    // back to the size, which gives a reader with nothing left instead of a broken invariant.
    explicit Reader(std::span<const std::uint8_t> bytes, std::size_t start = 1)
        : data(bytes), offset(start <= bytes.size() ? start : bytes.size()) {}

    std::size_t position() const { return offset; }
    std::size_t remaining() const { return data.size() - offset; }
    bool at_end() const { return offset == data.size(); }

    std::optional<std::uint8_t> u8() {
        if (remaining() < 1) return std::nullopt;
        return data[offset++];
    }
    std::optional<std::uint16_t> u16() {
        if (remaining() < 2) return std::nullopt;
        // Low byte first: the bytes 34 12 give 0x1234.
        const std::uint16_t value =
            static_cast<std::uint16_t>(data[offset] | (data[offset + 1] << 8));
        offset += 2;
        return value;
    }
    std::optional<std::int16_t> i16() {
        const auto value = u16();
        if (!value) return std::nullopt;
        return static_cast<std::int16_t>(*value);
    }
    std::optional<std::uint32_t> u32() {
        if (remaining() < 4) return std::nullopt;
        // Each byte is widened before its shift, because a plain uint8_t promotes to signed int
        // and a top byte of 0x80 or more would be shifted into the sign bit.
        const std::uint32_t value = static_cast<std::uint32_t>(data[offset]) |
                                    (static_cast<std::uint32_t>(data[offset + 1]) << 8) |
                                    (static_cast<std::uint32_t>(data[offset + 2]) << 16) |
                                    (static_cast<std::uint32_t>(data[offset + 3]) << 24);
        offset += 4;
        return value;
    }
    std::optional<std::int32_t> i32() {
        const auto value = u32();
        if (!value) return std::nullopt;
        return static_cast<std::int32_t>(*value);
    }
    std::optional<float> f32() {
        const auto value = u32();
        if (!value) return std::nullopt;
        // The bits are taken as they are, so NaN and infinity come through as successful reads and
        // callers that need finite numbers must test for them.
        return std::bit_cast<float>(*value);
    }
    // The sign-and-magnitude fixed-point number in 1/64 units.
    std::optional<float> fixed();
    // A NUL-terminated string of at most `max` bytes before the NUL.
    std::optional<std::string> string(std::size_t max);
    // `count` raw bytes.
    std::optional<std::span<const std::uint8_t>> bytes(std::size_t count) {
        // A count of zero succeeds with an empty view, even at the end of the data.
        if (remaining() < count) return std::nullopt;
        const auto view = data.subspan(offset, count);
        offset += count;
        return view;
    }
    bool skip(std::size_t count) {
        if (remaining() < count) return false;
        offset += count;
        return true;
    }

private:
    std::span<const std::uint8_t> data;
    std::size_t offset;
};

inline float decode_fixed(std::uint16_t word) {
    // For example 0x8060 has magnitude 96, so it decodes to -1.5; the largest magnitude, 0x7FFF,
    // is 511.984375.
    const float magnitude = static_cast<float>(word & 0x7FFF) / 64.0f;
    return (word & 0x8000) ? -magnitude : magnitude;
}

// Not finite gives 0; magnitude |x| * 64 rounded half away from zero, capped
// at 32767; bit 15 for a negative value (negative zero gets no sign).
inline std::uint16_t encode_fixed(double value) {
    if (!std::isfinite(value)) return 0;
    const double scaled = std::round(std::fabs(value) * 64.0);
    // The cap is tested before the cast, since converting a double that does not fit into uint16_t
    // is undefined.
    const std::uint16_t magnitude =
        scaled >= 32767.0 ? std::uint16_t{32767} : static_cast<std::uint16_t>(scaled);
    // A small negative such as -0.001 rounds to magnitude 0 but keeps its sign bit, giving 0x8000,
    // which decodes to -0.0.
    return value < 0.0 ? static_cast<std::uint16_t>(magnitude | 0x8000) : magnitude;
}

inline std::optional<float> Reader::fixed() {
    const auto word = u16();
    if (!word) return std::nullopt;
    return decode_fixed(*word);
}

inline std::optional<std::string> Reader::string(std::size_t max) {
    // The NUL test comes before the length test, so with max 3 the text "abc" is accepted and
    // "abcd" is refused at its fourth byte. Text that is too long or has no terminator leaves the
    // offset where it was.
    for (std::size_t i = offset; i < data.size(); ++i) {
        if (data[i] == 0) {
            std::string text(reinterpret_cast<const char*>(data.data() + offset), i - offset);
            offset = i + 1;
            return text;
        }
        if (i - offset >= max) return std::nullopt;
    }
    return std::nullopt;
}

// Little-endian writers for the encoders.
inline void put_u8(std::vector<std::uint8_t>& out, std::uint8_t value) {
    out.push_back(value);
}
inline void put_u16(std::vector<std::uint8_t>& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}
inline void put_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>((value >> shift) & 0xFF));
}
inline void put_f32(std::vector<std::uint8_t>& out, float value) {
    put_u32(out, std::bit_cast<std::uint32_t>(value));
}
inline void put_fixed(std::vector<std::uint8_t>& out, double value) {
    put_u16(out, encode_fixed(value));
}
// The text must hold no NUL of its own, because Reader::string() ends at the first one.
inline void put_string(std::vector<std::uint8_t>& out, const std::string& text) {
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
}
// A block cell as three signed 16-bit coordinates.
inline void put_cell(std::vector<std::uint8_t>& out, const std::array<std::int16_t, 3>& cell) {
    // The cast keeps the two's complement bits: -1 goes out as FF FF and i16() reads it back as
    // -1.
    for (std::int16_t v : cell)
        put_u16(out, static_cast<std::uint16_t>(v));
}
// A packed 0x..RRGGBB colour as its blue, green and red bytes.
inline void put_color(std::vector<std::uint8_t>& out, std::uint32_t color) {
    // 0x112233 goes out as 33 22 11; bits 24 to 31 are dropped.
    put_u8(out, static_cast<std::uint8_t>(color & 0xFF));
    put_u8(out, static_cast<std::uint8_t>((color >> 8) & 0xFF));
    put_u8(out, static_cast<std::uint8_t>((color >> 16) & 0xFF));
}

}  // namespace quarrion::network::protocol168
