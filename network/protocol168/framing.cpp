/*
 * Turns one raw datagram into one packet and back, with a different format in each direction.
 * Incoming bytes pass a prefix check and then a loop that mixes literal runs with copies from the
 * output built so far; outgoing bytes are only masked with the key, not compressed. Neither
 * function keeps state between calls, and a decoding error drops the partial output.
 */
#include "network/protocol168/framing.h"

#include <algorithm>

#include "network/protocol168/limits.h"

namespace quarrion::network {

namespace limits = protocol168_limits;

std::optional<std::vector<std::uint8_t>> decode_protocol168_server_datagram(
    std::span<const std::uint8_t> datagram, std::string& error) {
    if (datagram.size() < 2) {
        error = "Protocol 168 datagram is missing prefix/body";
        return std::nullopt;
    }
    if (datagram[0] < '0' || datagram[0] > '2') {
        error = "Protocol 168 datagram has an unknown outer prefix";
        return std::nullopt;
    }
    std::vector<std::uint8_t> out;
    out.reserve(std::min(datagram.size() * 2, limits::max_decoded_packet_bytes));
    const std::size_t end = datagram.size();
    std::size_t pos = 1;
    while (pos < end) {
        const std::uint8_t control = datagram[pos++];
        if (control < 32) {
            // Control bytes 0 to 31 hold the literal count minus one, so 0 copies one byte and 31
            // copies 32.
            const std::size_t run = std::size_t{control} + 1;
            if (run > end - pos || out.size() + run > limits::max_decoded_packet_bytes) {
                error = "truncated or oversized LZF literal";
                return std::nullopt;
            }
            out.insert(out.end(), datagram.begin() + static_cast<std::ptrdiff_t>(pos),
                       datagram.begin() + static_cast<std::ptrdiff_t>(pos + run));
            pos += run;
            continue;
        }
        // The top three bits are 1 to 6, or 7 when an extra length byte comes before the distance
        // byte. The copy is two longer than the length: control 32 followed by 0 gives length 1
        // and distance 1, which repeats the last byte three times.
        std::size_t length = control >> 5;
        if (length == 7) {
            if (pos >= end) {
                error = "truncated LZF extended length";
                return std::nullopt;
            }
            length += datagram[pos++];
        }
        if (pos >= end) {
            error = "truncated LZF back-reference";
            return std::nullopt;
        }
        const std::size_t distance = ((std::size_t{control} & 31) << 8) + datagram[pos++] + 1;
        // Distances run from 1 to 8192. One that reaches before the start of the output would make
        // the subtraction below wrap around.
        if (distance > out.size() || out.size() + length + 2 > limits::max_decoded_packet_bytes) {
            error = "invalid or oversized LZF back-reference";
            return std::nullopt;
        }
        // Byte by byte: a distance shorter than the length repeats a run.
        std::size_t from = out.size() - distance;
        for (std::size_t i = 0; i < length + 2; ++i) {
            const std::uint8_t byte = out[from++];
            out.push_back(byte);
        }
    }
    if (out.empty()) {
        error = "Protocol 168 datagram decoded to an empty packet";
        return std::nullopt;
    }
    error.clear();
    return out;
}

std::vector<std::uint8_t> encode_protocol168_client_datagram(std::span<const std::uint8_t> packet,
                                                             std::span<const std::uint8_t> key) {
    std::vector<std::uint8_t> out;
    out.reserve(packet.size() + 1);
    out.push_back('0');
    // Leaving here also keeps the modulo below from dividing by zero.
    if (key.empty()) {
        out.insert(out.end(), packet.begin(), packet.end());
        return out;
    }
    for (std::size_t i = 0; i < packet.size(); ++i)
        out.push_back(static_cast<std::uint8_t>(packet[i] ^ key[i % key.size()]));
    return out;
}

}  // namespace quarrion::network
