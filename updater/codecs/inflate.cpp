/*
 * Decodes raw DEFLATE data from memory into a byte vector whose final size the caller states in
 * advance. inflate_raw reads each three-bit block header, then either copies a stored block or
 * fills two Huffman tables and lets block_data turn codes into literals and matches. One BitReader
 * carries the position from block to block, and the output vector doubles as the history that
 * matches copy from, so blocks must be decoded in stream order. A failure in a helper ends the
 * whole call with false and one message.
 */
#include "updater/codecs/inflate.h"

#include <algorithm>
#include <array>

namespace quarrion::updater {
namespace {

// A small, strict decoder: codes are decoded one bit at a time from
// counts-and-symbols tables that live in the call's frame.

constexpr int max_code_bits = 15;
constexpr int max_literal_length_codes = 286;
constexpr int max_distance_codes = 30;
constexpr int code_length_codes = 19;
// Room for the longest list of code lengths: a dynamic block has at most 286 + 30 = 316 and the
// fixed literal/length code has 288.
constexpr int max_symbols = 320;
constexpr int end_of_block = 256;
constexpr std::uint64_t max_match = 258;
// Four two-bit matches fit in one input byte, so a byte yields at most 4 * 258 = 1032 bytes of
// output.
constexpr std::uint64_t max_expansion = 4 * max_match;

// Indexed by symbol - 257 together with length_extra: the match length is the base plus that many
// extra bits. Symbol 266 has index 9, base 13 and one extra bit, so it means 13 or 14.
constexpr std::array<std::uint16_t, 29> length_base = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                                       15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                                       67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<std::uint8_t, 29> length_extra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
// Indexed by the distance symbol in the same way. The last entry reaches 24577 + 8191 = 32768, the
// farthest a match can look back.
constexpr std::array<std::uint16_t, 30> distance_base = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<std::uint8_t, 30> distance_extra = {0, 0, 0,  0,  1,  1,  2,  2,  3,  3,
                                                         4, 4, 5,  5,  6,  6,  7,  7,  8,  8,
                                                         9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// The lowest bit of bit_buffer is the next bit of the stream, and bits at or above bit_count are
// zero. The input is borrowed and must outlive the reader.
struct BitReader {
    const std::uint8_t* input = nullptr;
    std::uint64_t input_size = 0;
    std::uint64_t next_byte = 0;
    std::uint64_t bit_buffer = 0;
    std::int32_t bit_count = 0;
};

// A canonical code needs no stored bit patterns: the number of codes of each length, plus the
// symbols sorted by length and then by value, determines them all.
struct Huffman {
    std::array<std::uint16_t, max_code_bits + 1> per_length{};
    std::array<std::uint16_t, max_symbols> sorted_symbols{};
};

// The new byte goes above the bits still waiting. It is merged with OR, which works only because
// the shifts that consume bits leave zeros up there.
bool take_byte(BitReader& reader) {
    if (reader.next_byte >= reader.input_size) return false;
    reader.bit_buffer |= std::uint64_t{reader.input[reader.next_byte++]} << reader.bit_count;
    reader.bit_count += 8;
    return true;
}

// Takes n bits, the first one read becoming the lowest bit of value. Bytes are fetched only when
// needed, so fewer than eight bits remain after a fetch. With n = 0, as for symbols without extra
// bits, it yields 0 and consumes nothing.
bool read_bits(BitReader& reader, int n, std::uint32_t& value) {
    while (reader.bit_count < n) {
        if (!take_byte(reader)) return false;
    }
    value = static_cast<std::uint32_t>(reader.bit_buffer & ((std::uint64_t{1} << n) - 1));
    reader.bit_buffer >>= n;
    reader.bit_count -= n;
    return true;
}

// A whole byte for a stored block: from the buffer while it holds one, then
// straight from the input.
bool read_stored_byte(BitReader& reader, std::uint8_t& byte) {
    if (reader.bit_count >= 8) {
        byte = static_cast<std::uint8_t>(reader.bit_buffer & 0xff);
        reader.bit_buffer >>= 8;
        reader.bit_count -= 8;
        return true;
    }
    if (reader.next_byte >= reader.input_size) return false;
    byte = reader.input[reader.next_byte++];
    return true;
}

// Turns n code lengths into a table, where length 0 means the symbol is unused. For symbols 0, 1,
// 2 with lengths 2, 1, 2 the codes are 10, 0 and 11, and sorted_symbols becomes 1, 0, 2.
bool build(Huffman& table, const std::uint8_t* lengths, int n) {
    table.per_length.fill(0);
    for (int symbol = 0; symbol < n; ++symbol)
        ++table.per_length[lengths[symbol]];
    // A code without any symbols is accepted, since a block made only of literals needs no
    // distances. Trying to decode with such a table fails.
    if (table.per_length[0] == n) return true;

    int left = 1;
    for (int length = 1; length <= max_code_bits; ++length) {
        // left counts the code patterns still free at this length. Three codes of length 1 give 2
        // - 3 = -1, more than one bit can tell apart, so the lengths are refused. Patterns left
        // over at the end are allowed and fail in decode when met.
        left = left * 2 - table.per_length[length];
        if (left < 0) return false;
    }
    std::array<std::uint16_t, max_code_bits + 2> offset{};
    for (int length = 1; length <= max_code_bits; ++length) {
        // offset[length] is where the symbols of that length start in sorted_symbols. The loop
        // below advances it as it places them, and walking symbols in rising order keeps each
        // group sorted, which decode depends on.
        offset[length + 1] = static_cast<std::uint16_t>(offset[length] + table.per_length[length]);
    }
    for (int symbol = 0; symbol < n; ++symbol) {
        if (lengths[symbol] != 0)
            table.sorted_symbols[offset[lengths[symbol]]++] = static_cast<std::uint16_t>(symbol);
    }
    return true;
}

// Huffman codes arrive highest bit first, unlike the numbers read_bits returns, so code grows by
// doubling. first is the smallest code of the current length and index the position of its symbol.
// In the example at build, the bits 1, 1 miss at length 1, then give code 3, first 2, index 1, and
// so sorted_symbols[2], symbol 2. False means that the input ended or that no code matched within
// 15 bits.
bool decode(BitReader& reader, const Huffman& table, int& symbol) {
    int code = 0;
    int first = 0;
    int index = 0;
    for (int length = 1; length <= max_code_bits; ++length) {
        if (reader.bit_count == 0 && !take_byte(reader)) return false;
        code |= static_cast<int>(reader.bit_buffer & 1);
        reader.bit_buffer >>= 1;
        --reader.bit_count;
        const int count = table.per_length[length];
        if (code - count < first) {
            symbol = table.sorted_symbols[index + (code - first)];
            return true;
        }
        index += count;
        first = (first + count) * 2;
        code *= 2;
    }
    return false;
}

// Reads the two tables a dynamic block carries. They are themselves compressed: a small
// code-length code comes first, and it decodes the lengths of both tables as one continuous list.
bool dynamic_tables(BitReader& reader, Huffman& literal_length_table, Huffman& distance_table,
                    std::string& error) {
    static constexpr std::array<std::uint8_t, code_length_codes> order = {
        16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    std::uint32_t hlit = 0, hdist = 0, hclen = 0;
    if (!read_bits(reader, 5, hlit) || !read_bits(reader, 5, hdist) ||
        !read_bits(reader, 4, hclen)) {
        error = "truncated deflate header";
        return false;
    }
    const int literal_count = static_cast<int>(hlit) + 257;
    const int distance_count = static_cast<int>(hdist) + 1;
    if (literal_count > max_literal_length_codes || distance_count > max_distance_codes) {
        error = "corrupt deflate header";
        return false;
    }

    std::array<std::uint8_t, max_symbols> lengths{};
    // Lengths arrive in the sequence given by order, and those not sent stay 0, meaning unused.
    // With hclen = 0 only symbols 16, 17, 18 and 0 get a length.
    for (std::uint32_t i = 0; i < hclen + 4; ++i) {
        std::uint32_t value = 0;
        if (!read_bits(reader, 3, value)) {
            error = "truncated deflate header";
            return false;
        }
        lengths[order[i]] = static_cast<std::uint8_t>(value);
    }
    Huffman code_length_table;
    // build copies what it needs into the table, so lengths can be reused for the real list below.
    if (!build(code_length_table, lengths.data(), code_length_codes)) {
        error = "corrupt deflate code-length code";
        return false;
    }

    lengths.fill(0);
    const int total = literal_count + distance_count;
    int i = 0;
    while (i < total) {
        int symbol = 0;
        if (!decode(reader, code_length_table, symbol)) {
            error = "corrupt deflate code lengths";
            return false;
        }
        if (symbol < 16) {
            lengths[i++] = static_cast<std::uint8_t>(symbol);
            continue;
        }
        std::uint8_t repeated = 0;
        std::uint32_t extra = 0;
        int repeat = 0;
        // Symbol 16 repeats the previous length 3 to 6 times, 17 writes 3 to 10 zeros and 18
        // writes 11 to 138 zeros. A repeat may run from the literal/length part into the distance
        // part, because both are one list here.
        if (symbol == 16) {
            if (i == 0) {
                error = "corrupt deflate code lengths (repeat without previous)";
                return false;
            }
            repeated = lengths[i - 1];
            if (!read_bits(reader, 2, extra)) {
                error = "truncated deflate header";
                return false;
            }
            repeat = 3 + static_cast<int>(extra);
        } else if (symbol == 17) {
            if (!read_bits(reader, 3, extra)) {
                error = "truncated deflate header";
                return false;
            }
            repeat = 3 + static_cast<int>(extra);
        } else {
            if (!read_bits(reader, 7, extra)) {
                error = "truncated deflate header";
                return false;
            }
            repeat = 11 + static_cast<int>(extra);
        }
        // Checked before writing, so a run cannot pass the declared total. With total 258 and i at
        // 250, a run of 11 would reach 261 and is refused.
        if (i + repeat > total) {
            error = "corrupt deflate code lengths (too many)";
            return false;
        }
        while (repeat-- > 0)
            lengths[i++] = repeated;
    }

    // Without a code for symbol 256 the block could never end.
    if (lengths[end_of_block] == 0) {
        error = "corrupt deflate data (no end-of-block code)";
        return false;
    }
    if (!build(literal_length_table, lengths.data(), literal_count) ||
        !build(distance_table, lengths.data() + literal_count, distance_count)) {
        error = "corrupt deflate Huffman tables";
        return false;
    }
    return true;
}

// The code for type 1 blocks, which carry no tables. Symbols 286 and 287 have no meaning but must
// take part: without them the nine-bit codes would start at 396 instead of 400 and decode to the
// wrong literals.
void fixed_tables(Huffman& literal_length_table, Huffman& distance_table) {
    std::array<std::uint8_t, max_symbols> lengths{};
    for (int symbol = 0; symbol < 144; ++symbol)
        lengths[symbol] = 8;
    for (int symbol = 144; symbol < 256; ++symbol)
        lengths[symbol] = 9;
    for (int symbol = 256; symbol < 280; ++symbol)
        lengths[symbol] = 7;
    for (int symbol = 280; symbol < 288; ++symbol)
        lengths[symbol] = 8;
    build(literal_length_table, lengths.data(), 288);
    lengths.fill(5);
    // Thirty of the 32 five-bit patterns get a symbol; the other two make decode fail.
    build(distance_table, lengths.data(), max_distance_codes);
}

// Decodes symbols until the end-of-block code: below 256 is a literal byte, above it a match made
// of a length and a distance. The size limit is checked before each write, so output never grows
// past expected_size.
bool block_data(BitReader& reader, const Huffman& literal_length_table,
                const Huffman& distance_table, std::vector<std::uint8_t>& output,
                std::uint64_t expected_size, std::string& error) {
    for (;;) {
        int symbol = 0;
        if (!decode(reader, literal_length_table, symbol)) {
            error = "corrupt deflate data (literal/length code)";
            return false;
        }
        if (symbol < end_of_block) {
            if (output.size() >= expected_size) {
                error = "deflate data is larger than declared";
                return false;
            }
            output.push_back(static_cast<std::uint8_t>(symbol));
            continue;
        }
        if (symbol == end_of_block) return true;

        const int length_index = symbol - 257;
        // Catches symbols 286 and 287, which the fixed code can produce but which have no entry in
        // the length tables.
        if (length_index > 28) {
            error = "corrupt deflate data (length symbol)";
            return false;
        }
        std::uint32_t extra = 0;
        if (!read_bits(reader, length_extra[length_index], extra)) {
            error = "truncated deflate data";
            return false;
        }
        const std::uint64_t length = length_base[length_index] + extra;

        int distance_symbol = 0;
        if (!decode(reader, distance_table, distance_symbol) || distance_symbol > 29) {
            error = "corrupt deflate data (distance code)";
            return false;
        }
        if (!read_bits(reader, distance_extra[distance_symbol], extra)) {
            error = "truncated deflate data";
            return false;
        }
        const std::uint64_t distance = distance_base[distance_symbol] + extra;
        // A match may reach into earlier blocks but not before the first byte of output.
        if (distance > output.size()) {
            error = "corrupt deflate data (distance too far back)";
            return false;
        }
        if (output.size() + length > expected_size) {
            error = "deflate data is larger than declared";
            return false;
        }
        // The source may overlap the bytes being written, so the copy must go one byte at a time,
        // forwards. With output "ab", distance 2 and length 5 it appends "ababa", reading bytes it
        // has just added.
        std::uint64_t from = output.size() - distance;
        for (std::uint64_t i = 0; i < length; ++i)
            output.push_back(output[from++]);
    }
}

bool stored_block(BitReader& reader, std::vector<std::uint8_t>& output, std::uint64_t expected_size,
                  std::string& error) {
    // A stored block starts on a byte boundary, so the rest of the current byte is skipped. After
    // a header at the start of a byte, that is five bits.
    const int drop = reader.bit_count % 8;
    reader.bit_buffer >>= drop;
    reader.bit_count -= drop;
    std::uint8_t header[4];
    for (std::uint8_t& byte : header) {
        if (!read_stored_byte(reader, byte)) {
            error = "truncated stored block";
            return false;
        }
    }
    // Both numbers are stored low byte first, the second being the first with its bits inverted.
    // The bytes 05 00 fa ff give length 5; a length of 0 is valid and adds nothing.
    const std::uint32_t length = header[0] | (std::uint32_t{header[1]} << 8);
    const std::uint32_t complement = header[2] | (std::uint32_t{header[3]} << 8);
    if (length != (~complement & 0xffff)) {
        error = "corrupt stored block";
        return false;
    }
    if (output.size() + length > expected_size) {
        error = "deflate data is larger than declared";
        return false;
    }
    // Whole bytes still in the bit buffer come first; the rest is one copy
    // straight from the input.
    std::uint32_t left = length;
    while (left > 0 && reader.bit_count >= 8) {
        std::uint8_t byte = 0;
        read_stored_byte(reader, byte);
        output.push_back(byte);
        --left;
    }
    // next_byte never exceeds input_size, so the subtraction cannot wrap.
    if (left > reader.input_size - reader.next_byte) {
        error = "truncated stored block";
        return false;
    }
    const std::uint8_t* from = reader.input + reader.next_byte;
    output.insert(output.end(), from, from + left);
    reader.next_byte += left;
    return true;
}

}  // namespace

bool inflate_raw(std::span<const std::uint8_t> input, std::vector<std::uint8_t>& output,
                 std::uint64_t expected_size, std::string& error) {
    output.clear();
    // No stream yields more than max_expansion bytes per input byte (a 258-byte
    // match costs at least two bits), so a tiny hostile stream that declares a
    // huge size cannot make us reserve memory it could never fill; a stream
    // that could fill the declared size still never reallocates.
    const std::uint64_t reachable =
        static_cast<std::uint64_t>(input.size()) * max_expansion + max_match;
    // For 10 input bytes at most 10 * 1032 + 258 = 10578 bytes are reserved, whatever size is
    // declared.
    output.reserve(std::min(expected_size, reachable));
    BitReader reader;
    reader.input = input.data();
    reader.input_size = input.size();
    Huffman literal_length_table;
    Huffman distance_table;
    for (;;) {
        std::uint32_t final_block = 0;
        std::uint32_t type = 0;
        if (!read_bits(reader, 1, final_block) || !read_bits(reader, 2, type)) {
            error = "truncated deflate data";
            return false;
        }
        bool ok = false;
        if (type == 3) {
            error = "invalid deflate block type";
            return false;
        }
        if (type == 0) {
            ok = stored_block(reader, output, expected_size, error);
        } else {
            // Each block starts from empty tables; build does not clear sorted_symbols itself.
            literal_length_table = Huffman{};
            distance_table = Huffman{};
            if (type == 1) {
                fixed_tables(literal_length_table, distance_table);
            } else if (!dynamic_tables(reader, literal_length_table, distance_table, error)) {
                return false;
            }
            ok = block_data(reader, literal_length_table, distance_table, output, expected_size,
                            error);
        }
        if (!ok) return false;
        if (final_block == 1) {
            // More output than declared is refused while decoding, so a mismatch here can only
            // mean too little.
            if (output.size() != expected_size) {
                error = "deflate data is shorter than declared";
                return false;
            }
            return true;
        }
    }
}

}  // namespace quarrion::updater
