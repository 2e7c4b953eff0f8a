/*
 * Decides whether an Ogg Vorbis file's framing and header packets are consistent enough to hand to
 * a decoder. The bytes pass through two layers: a page walk joins lacing segments into three
 * packets, then each packet is parsed in its own right, the comment header by bytes and the setup
 * header by bits. No check reads or loops on a declared size before comparing it with what is left
 * or with the memory limit. The first failure writes its phrase to the caller's string and ends
 * the whole check.
 */
#include "audio/ogg_header_check.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace quarrion::audio {

namespace {

constexpr std::size_t page_header_bytes = 27;
constexpr std::uint8_t end_of_stream_flag = 4;
constexpr std::size_t header_packet_count = 3;

std::uint32_t read_le32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
           (std::uint32_t{p[3]} << 24);
}

// The size test guards the reads after it, and a true result lets callers start parsing at byte 7.
bool is_vorbis_header(const std::vector<std::uint8_t>& packet, std::uint8_t type) {
    return packet.size() >= 7 && packet[0] == type &&
           std::memcmp(packet.data() + 1, "vorbis", 6) == 0;
}

// Walks the pages and gathers the first three packets. Pages after the one
// that ends the stream are not the stream's and are not read.
bool read_header_packets(std::span<const std::uint8_t> bytes,
                         std::vector<std::vector<std::uint8_t>>& packets, std::string& reason) {
    // Lives outside the page loop because a packet may continue on the next page.
    std::vector<std::uint8_t> packet;
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::size_t left = bytes.size() - at;
        const std::string where = " at byte offset " + std::to_string(at);
        // With one to three bytes left the pattern cannot be compared, so such a tail falls
        // through to the truncation error below.
        if (left >= 4 && std::memcmp(bytes.data() + at, "OggS", 4) != 0) {
            reason =
                at == 0 ? "missing OGG capture pattern" : "missing OGG capture pattern" + where;
            return false;
        }
        if (left < page_header_bytes) {
            reason = "truncated OGG page" + where;
            return false;
        }
        const std::uint8_t* page = bytes.data() + at;
        if (page[4] != 0) {
            reason = "unsupported OGG stream version" + where;
            return false;
        }
        const std::size_t segments = page[26];
        if (left - page_header_bytes < segments) {
            reason = "truncated OGG page" + where;
            return false;
        }
        const std::uint8_t* lacing = page + page_header_bytes;
        std::size_t body = 0;
        // The sum is at most 255 * 255 = 65025, so it cannot overflow.
        for (std::size_t i = 0; i < segments; ++i)
            body += lacing[i];
        if (left - page_header_bytes - segments < body) {
            reason = "truncated OGG page" + where;
            return false;
        }
        const std::uint8_t* data = lacing + segments;
        // Stops collecting after three packets, while the outer loop goes on checking the framing
        // of the later pages.
        for (std::size_t i = 0; i < segments && packets.size() < header_packet_count; ++i) {
            packet.insert(packet.end(), data, data + lacing[i]);
            data += lacing[i];
            // A lacing value of 255 means the packet goes on; a smaller one ends it. A 300-byte
            // packet is laced 255, 45, and a 255-byte one 255, 0.
            if (lacing[i] < 255) {
                packets.push_back(std::move(packet));
                packet.clear();
            }
        }
        at += page_header_bytes + segments + body;
        if ((page[5] & end_of_stream_flag) != 0) break;
    }
    // Empty input also ends here, since the page loop never runs for it.
    if (packets.size() < header_packet_count) {
        reason = "the OGG stream ends before its three Vorbis headers";
        return false;
    }
    return true;
}

bool check_comment_header(const std::vector<std::uint8_t>& packet, std::string& reason) {
    if (!is_vorbis_header(packet, 3)) {
        reason = "the second OGG packet is not a Vorbis comment header";
        return false;
    }
    // From here on `at` never passes packet.size(), so the unsigned subtractions below cannot
    // wrap.
    std::size_t at = 7;
    // Each length is checked against what is left of the packet before it
    // is believed.
    auto take_length = [&](std::uint32_t& value) {
        if (packet.size() - at < 4) return false;
        value = read_le32(packet.data() + at);
        at += 4;
        return true;
    };
    std::uint32_t vendor = 0;
    if (!take_length(vendor) || vendor > packet.size() - at) {
        reason = "the Vorbis comment header's vendor string is longer than its packet";
        return false;
    }
    at += vendor;
    std::uint32_t count = 0;
    // Each comment needs at least its 4-byte length, so with 10 bytes left a count of 3 is already
    // refused. This also bounds the loop below.
    if (!take_length(count) || count > (packet.size() - at) / 4) {
        reason = "the Vorbis comment header declares more comments than its packet holds";
        return false;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t length = 0;
        if (!take_length(length) || length > packet.size() - at) {
            reason = "Vorbis comment " + std::to_string(i) + " is longer than its packet";
            return false;
        }
        at += length;
    }
    return true;
}

// Reads a packet's bits as Vorbis packs them: least significant bit first.
class BitReader {
public:
    explicit BitReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::uint64_t bits_left() const { return std::uint64_t{bytes_.size()} * 8 - position_; }
    // False, reading nothing, when fewer than `count` (at most 32) bits are left.
    bool read(unsigned count, std::uint32_t& value) {
        if (count > bits_left()) return false;
        std::uint64_t out = 0;
        for (unsigned done = 0; done < count;) {
            const unsigned bit = static_cast<unsigned>(position_ & 7);
            const unsigned take = std::min(8 - bit, count - done);
            const std::uint64_t byte = bytes_[static_cast<std::size_t>(position_ >> 3)];
            out |= ((byte >> bit) & ((1u << take) - 1)) << done;
            done += take;
            position_ += take;
        }
        value = static_cast<std::uint32_t>(out);
        return true;
    }
    bool skip(std::uint64_t count) {
        if (count > bits_left()) return false;
        position_ += count;
        return true;
    }

private:
    std::span<const std::uint8_t> bytes_;
    std::uint64_t position_ = 0;
};

// A double converted to int as the decoder's compiled code converts it on
// x86: a value out of range gives the lowest int.
std::int64_t as_decoder_int(double value) {
    // The negated range test also catches NaN, for which both comparisons are false.
    if (!(value >= -2147483648.0 && value < 2147483648.0)) return INT32_MIN;
    return static_cast<std::int64_t>(value);
}

// The decoder's count of lookup values for a lookup of type 1, computed in
// its own floating-point steps, so that the bits skipped here are the bits it
// reads; -1 where it refuses the codebook.
std::int64_t lookup1_values(std::uint32_t entries, std::uint32_t dimensions) {
    // Looks for the largest r whose power `dimensions` is at most `entries`: 81 entries of 4
    // dimensions give 3, as 3^4 = 81 and 4^4 = 256. The casts to float are part of the result and
    // must stay.
    const float root =
        static_cast<float>(std::log(static_cast<double>(static_cast<float>(entries)))) /
        static_cast<float>(dimensions);
    const auto power = [&](std::int64_t base) {
        return std::pow(static_cast<double>(static_cast<float>(base)),
                        static_cast<double>(dimensions));
    };
    std::int64_t r = as_decoder_int(std::floor(std::exp(static_cast<double>(root))));
    // Corrects a root rounded down. A power beyond int becomes the lowest int and passes this test
    // too: 1 entry of 32 dimensions starts at 1, and 2^32 raises it to 2.
    if (as_decoder_int(std::floor(power(r + 1))) <= entries) ++r;
    if (power(r + 1) <= entries) return -1;
    if (as_decoder_int(std::floor(power(r))) > entries) return -1;
    return r;
}

bool check_codebooks(const std::vector<std::uint8_t>& packet, std::string& reason) {
    if (!is_vorbis_header(packet, 5)) {
        reason = "the third OGG packet is not a Vorbis setup header";
        return false;
    }
    BitReader bits(std::span<const std::uint8_t>(packet).subspan(7));
    std::uint32_t count = 0;
    if (!bits.read(8, count)) {
        reason = "the Vorbis setup header is cut short";
        return false;
    }
    // Summed over all the codebooks, so the limit holds for the setup header as a whole.
    std::uint64_t memory = 0;
    // The stored count is one less than the number of books, hence `<=`: a stored 0 still means
    // one book.
    for (std::uint32_t book = 0; book <= count; ++book) {
        const std::string name = "Vorbis codebook " + std::to_string(book);
        const auto cut = [&] {
            reason = name + " is cut short";
            return false;
        };
        const auto invalid = [&](const char* what) {
            reason = name + " " + what;
            return false;
        };
        std::uint32_t sync = 0, dimensions = 0, entries = 0, ordered = 0, sparse = 0;
        if (!bits.read(24, sync) || !bits.read(16, dimensions) || !bits.read(24, entries) ||
            !bits.read(1, ordered) || (ordered == 0 && !bits.read(1, sparse)))
            return cut();
        if (sync != 0x564342) return invalid("has no sync pattern");
        // Also keeps the division in lookup1_values from meeting zero dimensions with real
        // entries.
        if (dimensions == 0 && entries != 0) return invalid("has entries but no dimensions");
        // Code lengths, codewords, sorted tables and per-entry residue data.
        memory += std::uint64_t{entries} * 13 + std::uint64_t{entries} * dimensions;
        // Checked before the entry loops, which it bounds: each entry costs at least 14 bytes
        // here, so fewer than 2.4 million can pass.
        if (memory > max_vorbis_codebook_bytes)
            return invalid("needs more decoder memory than allowed");

        // Kraft's sum in units of 2^-32: above 2^32 the lengths describe more
        // codes than a prefix code can hold.
        std::uint64_t kraft = 0;
        if (ordered != 0) {
            std::uint32_t length = 0;
            if (!bits.read(5, length)) return cut();
            ++length;
            // Each run gives the number of entries of one length, and the length grows by one per
            // run. The run's field narrows with the entries left: 4 bits for 8 entries, 3 bits for
            // 5. Empty runs cannot loop forever, because length 32 is refused.
            for (std::uint32_t entry = 0; entry < entries; ++length) {
                std::uint32_t run = 0;
                if (!bits.read(static_cast<unsigned>(std::bit_width(entries - entry)), run))
                    return cut();
                if (length >= 32 || run > entries - entry)
                    return invalid("has invalid code lengths");
                kraft += std::uint64_t{run} << (32 - length);
                entry += run;
            }
        } else {
            for (std::uint32_t entry = 0; entry < entries; ++entry) {
                std::uint32_t present = 1;
                if (sparse != 0 && !bits.read(1, present)) return cut();
                if (present == 0) continue;
                std::uint32_t length = 0;
                if (!bits.read(5, length)) return cut();
                if (length == 31) return invalid("has invalid code lengths");
                // The stored length is one less than the real one, so this is 2^(32 - real
                // length). Stored lengths 0, 1, 1 add 2^31 + 2^30 + 2^30 and fill the code
                // exactly.
                kraft += std::uint64_t{1} << (31 - length);
            }
        }
        if (kraft > (std::uint64_t{1} << 32))
            return invalid("has more codes than its lengths allow");

        std::uint32_t lookup = 0;
        if (!bits.read(4, lookup)) return cut();
        if (lookup > 2) return invalid("has an unknown lookup type");
        if (lookup == 0) continue;
        std::uint32_t value_bits = 0, sequence = 0;
        if (!bits.skip(64) || !bits.read(4, value_bits) || !bits.read(1, sequence)) return cut();
        ++value_bits;
        const std::int64_t values =
            lookup == 1 ? lookup1_values(entries, dimensions)
                        : static_cast<std::int64_t>(std::uint64_t{entries} * dimensions);
        // A codebook without entries is refused here if it declares a lookup, since its size comes
        // out as 0 or -1.
        if (values <= 0) return invalid("has no valid lookup table size");
        // For 81 entries of 4 dimensions, type 1 reads 3 multipliers and adds 6 + 1296 bytes; type
        // 2 reads 324 and adds 648 + 1296.
        const auto lookup_values = static_cast<std::uint64_t>(values);
        // The multipliers as read, then the table of values built from them.
        memory += lookup_values * 2 +
                  (lookup == 1 ? std::uint64_t{entries} * dimensions * 4 : lookup_values * 4);
        if (memory > max_vorbis_codebook_bytes)
            return invalid("needs more decoder memory than allowed");
        // Runs after the memory check, which keeps this product small.
        if (!bits.skip(lookup_values * value_bits)) return cut();
    }
    return true;
}

}  // namespace

bool check_ogg_vorbis_headers(std::span<const std::uint8_t> bytes, std::string& reason) {
    std::vector<std::vector<std::uint8_t>> packets;
    // Success leaves exactly three packets, so the indexes below are in range.
    if (!read_header_packets(bytes, packets, reason)) return false;
    if (!is_vorbis_header(packets[0], 1)) {
        reason = "the first OGG packet is not a Vorbis identification header";
        return false;
    }
    return check_comment_header(packets[1], reason) && check_codebooks(packets[2], reason);
}

}  // namespace quarrion::audio
