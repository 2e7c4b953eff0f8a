/*
 * Reads Steam's binary key-value format into a tree of BinaryVdfNode and writes such a tree back
 * to bytes. Each entry is a type byte, a zero-terminated key and a value whose form depends on the
 * type; a map's value is another list, closed by an end byte. One recursive function reads lists
 * and another mirrors it for writing, so a change to the layout must be made in both. Fixed-size
 * values stay as raw bytes, which lets types that have no accessor here survive a read and write
 * unchanged.
 */
#include "updater/steam/binary_vdf.h"

#include <cstddef>
#include <cstring>
#include <exception>
#include <utility>

#include "updater/steam/steam_file_limits.h"
#include "updater/steam/text_vdf.h"

namespace quarrion::updater {

namespace {

constexpr std::uint8_t type_map = 0;
constexpr std::uint8_t type_string = 1;
constexpr std::uint8_t type_int32 = 2;
constexpr std::uint8_t type_end = 8;

// The size of a fixed-size value, or 0 for a type that has none.
std::size_t fixed_value_size(std::uint8_t type) {
    // A type missing here is refused by read_list, because without a size there is no way to find
    // the next entry.
    switch (type) {
        case 2:
        case 3:
        case 4:
        case 6:
            return 4;
        case 7:
        case 10:
            return 8;
        default:
            return 0;
    }
}

// A cursor over the caller's buffer. Every read checks the bytes left first.
struct Reader {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    // Never exceeds size, so size - position cannot wrap.
    std::size_t position = 0;

    bool read_list(std::vector<BinaryVdfNode>& nodes, std::size_t depth, std::string& error);
    bool read_cstring(std::string& text, std::string& error);
};

bool Reader::read_cstring(std::string& text, std::string& error) {
    const std::size_t begin = position;
    // The guard keeps an empty or used-up buffer, whose data may be null, away from memchr.
    const void* zero = begin < size ? std::memchr(data + begin, 0, size - begin) : nullptr;
    if (!zero) {
        error = "unterminated binary VDF string at byte " + std::to_string(begin);
        return false;
    }
    const auto end = static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - data);
    // With begin 5 and the zero at 9, text gets 4 bytes and position becomes 10. A zero at begin
    // itself gives an empty string.
    text.assign(reinterpret_cast<const char*>(data + begin), end - begin);
    position = end + 1;
    return true;
}

bool Reader::read_list(std::vector<BinaryVdfNode>& nodes, std::size_t depth, std::string& error) {
    // The top-level list is depth 0 and each map adds one. The limit keeps the input from deciding
    // how deep the recursion goes.
    if (depth > steam_file_limits::binary_vdf_max_depth) {
        error = "binary VDF nests too deeply";
        return false;
    }
    for (;;) {
        if (position >= size) {
            error = "binary VDF ends without a terminator";
            return false;
        }
        const std::uint8_t type = data[position++];
        // The end byte carries no key, so it is tested before a key is read. A nested call
        // consumes its own map's end byte, leaving position at the next sibling.
        if (type == type_end) return true;

        BinaryVdfNode node;
        node.type = type;
        if (!read_cstring(node.key, error)) return false;
        if (type == type_map) {
            if (!read_list(node.children, depth + 1, error)) return false;
        } else if (type == type_string) {
            if (!read_cstring(node.string_value, error)) return false;
        } else if (const std::size_t value_size = fixed_value_size(type); value_size != 0) {
            if (size - position < value_size) {
                error = "binary VDF value '" + node.key + "' is truncated";
                return false;
            }
            node.raw_value.assign(data + position, data + position + value_size);
            position += value_size;
        } else {
            // The offset named is the key's terminating zero, just before
            // where the value would begin.
            error = "unsupported binary VDF type " + std::to_string(type) + " at byte " +
                    std::to_string(position - 1);
            return false;
        }
        nodes.push_back(std::move(node));
    }
}

// An int32 "a" of 5 becomes 02 61 00 05 00 00 00, and the list then closes with 08; an empty list
// is just 08. Keys and strings must hold no zero byte, since the reader ends them at the first
// one.
void write_list(const std::vector<BinaryVdfNode>& nodes, std::vector<std::uint8_t>& out) {
    for (const BinaryVdfNode& node : nodes) {
        out.push_back(node.type);
        out.insert(out.end(), node.key.begin(), node.key.end());
        out.push_back(0);
        if (node.type == type_map) {
            write_list(node.children, out);
        } else if (node.type == type_string) {
            out.insert(out.end(), node.string_value.begin(), node.string_value.end());
            out.push_back(0);
        } else {
            // Written as stored, so a node built by hand must carry exactly the length
            // fixed_value_size gives for its type, or a reader loses its place.
            out.insert(out.end(), node.raw_value.begin(), node.raw_value.end());
        }
    }
    out.push_back(type_end);
}

}  // namespace

BinaryVdfNode BinaryVdfNode::make_map(std::string key) {
    BinaryVdfNode node;
    node.type = type_map;
    node.key = std::move(key);
    return node;
}

BinaryVdfNode BinaryVdfNode::make_string(std::string key, std::string value) {
    BinaryVdfNode node;
    node.type = type_string;
    node.key = std::move(key);
    node.string_value = std::move(value);
    return node;
}

BinaryVdfNode BinaryVdfNode::make_int32(std::string key, std::uint32_t value) {
    BinaryVdfNode node;
    node.type = type_int32;
    node.key = std::move(key);
    // Little-endian whatever the host's byte order: 0x12345678 is stored as 78 56 34 12.
    node.raw_value = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                      static_cast<std::uint8_t>(value >> 16),
                      static_cast<std::uint8_t>(value >> 24)};
    return node;
}

std::optional<std::uint32_t> BinaryVdfNode::as_uint32() const {
    // Other four-byte types give an empty result; their bytes are not reinterpreted.
    if (type != type_int32 || raw_value.size() != 4) return std::nullopt;
    // Each byte is widened first, as it would otherwise promote to int and the shift by 24 could
    // reach the sign bit.
    return static_cast<std::uint32_t>(raw_value[0]) |
           static_cast<std::uint32_t>(raw_value[1]) << 8 |
           static_cast<std::uint32_t>(raw_value[2]) << 16 |
           static_cast<std::uint32_t>(raw_value[3]) << 24;
}

// Returns the first match in list order, so later duplicates are not reached. The pointer refers
// into children and goes stale when that vector reallocates.
BinaryVdfNode* BinaryVdfNode::child(std::string_view name) {
    for (BinaryVdfNode& node : children)
        if (vdf_key_equals(node.key, name)) return &node;
    return nullptr;
}

const BinaryVdfNode* BinaryVdfNode::child(std::string_view name) const {
    for (const BinaryVdfNode& node : children)
        if (vdf_key_equals(node.key, name)) return &node;
    return nullptr;
}

std::optional<std::vector<BinaryVdfNode>> parse_binary_vdf(std::span<const std::uint8_t> bytes,
                                                           std::string& error) {
    try {
        Reader reader{bytes.data(), bytes.size(), 0};
        std::vector<BinaryVdfNode> nodes;
        std::string message;
        // Empty input fails here, while a lone end byte succeeds with an empty vector.
        if (!reader.read_list(nodes, 0, message)) {
            error = std::move(message);
            return std::nullopt;
        }
        // The end byte of the top-level list must be the last byte of the input.
        if (reader.position != reader.size) {
            error = "unexpected data after the binary VDF terminator";
            return std::nullopt;
        }
        return nodes;
    } catch (const std::exception& e) {
        error = std::string("binary VDF parsing failed: ") + e.what();
    } catch (...) {
        error = "binary VDF parsing failed with an unknown exception";
    }
    return std::nullopt;
}

// For nodes from parse_binary_vdf this reproduces the input byte for byte, since order, duplicate
// keys and raw values are all kept.
std::vector<std::uint8_t> serialize_binary_vdf(const std::vector<BinaryVdfNode>& nodes) {
    std::vector<std::uint8_t> out;
    write_list(nodes, out);
    return out;
}

}  // namespace quarrion::updater
