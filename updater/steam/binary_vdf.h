#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quarrion::updater {

// One node of a binary VDF document, the byte form of the Steam client's
// key-value files (shortcuts.vdf). A plain value that owns its subtree.
//
// Type bytes: 0 a map (children), 1 a zero-ended string (string_value); 2, 3,
// 4 and 6 four value bytes, 7 and 10 eight (raw_value, document order; type 2
// is an unsigned 32-bit integer, least significant byte first). The writer
// trusts what the reader and the factories guarantee: keys and strings hold
// no zero byte, raw_value has its type's size, only maps have children.
struct BinaryVdfNode {
    std::uint8_t type = 0;
    std::string key;                      // without its terminating zero
    std::string string_value;             // type 1 only
    std::vector<std::uint8_t> raw_value;  // fixed-size types only
    std::vector<BinaryVdfNode> children;  // type 0 only, in document order

    static BinaryVdfNode make_map(std::string key);
    static BinaryVdfNode make_string(std::string key, std::string value);
    static BinaryVdfNode make_int32(std::string key, std::uint32_t value);

    // The value of a type-2 node of exactly 4 bytes; nothing for any other.
    std::optional<std::uint32_t> as_uint32() const;

    // The first own child whose key vdf_key_equals name, or null.
    BinaryVdfNode* child(std::string_view name);
    const BinaryVdfNode* child(std::string_view name) const;
};

// Reads a whole document: the top-level nodes, or nothing with one message
// (naming the byte offset where it has one) assigned to error. On success
// error is left as it was. Never reads outside bytes.
std::optional<std::vector<BinaryVdfNode>> parse_binary_vdf(std::span<const std::uint8_t> bytes,
                                                           std::string& error);

// Writes the nodes as a document. For every document parse_binary_vdf
// accepts, writing its tree gives the same bytes back.
std::vector<std::uint8_t> serialize_binary_vdf(const std::vector<BinaryVdfNode>& nodes);

}  // namespace quarrion::updater
