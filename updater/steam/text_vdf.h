#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarrion::updater {

// One key of a text VDF (KeyValues) document. Offsets count bytes of the
// document's text from 0, a byte-order mark included, so that an edit can
// splice the text at them and leave every other byte alone.
struct TextVdfNode {
    std::string key;                    // unescaped
    bool is_object = false;             // a brace block rather than a string value
    std::string value;                  // unescaped; empty for an object
    std::uint64_t key_offset = 0;       // the key token's first byte (its quote when quoted)
    std::uint64_t value_offset = 0;     // the value token's first byte, or an object's '{'
    std::uint64_t end_offset = 0;       // one past the value token, or past an object's '}'
    std::uint64_t close_offset = 0;     // an object's '}'; 0 for a string node
    std::vector<TextVdfNode> children;  // an object's nodes in document order
};

// A text VDF document: its text byte for byte and the tree that describes it.
// Keys need not be unique; every key stays in the tree and lookups take the
// first match (compared with vdf_key_equals). A plain value used by one thread
// at a time. Nothing here throws for content errors: failures come back as
// false or nothing, with one message in the caller's error text, which is
// assigned only on failure.
struct TextVdfDocument {
    std::string text;                // changed only by set_string and remove
    std::vector<TextVdfNode> nodes;  // the top-level nodes in document order

    // Takes the text over and reads it; nothing on failure, the message
    // naming the byte offset of the fault.
    static std::optional<TextVdfDocument> parse(std::string text, std::string& error);

    // Rebuilds nodes from text. On failure nodes keeps the top-level nodes
    // completed before the fault.
    bool reparse(std::string& error);

    // The node at the key path (outermost key first), or null; an empty path
    // gives null. Valid until the tree is rebuilt, moved or destroyed.
    const TextVdfNode* find(const std::vector<std::string>& path) const;

    // The value of the string node at the path; nothing for an object.
    std::optional<std::string> get_string(const std::vector<std::string>& path) const;

    // Sets the string at the path, creating the missing keys in a fixed layout
    // (one key per line, tab indentation, the document's own line ending), by
    // splicing the text and reading it again. Every untouched byte stays.
    bool set_string(const std::vector<std::string>& path, std::string_view value,
                    std::string& error);

    // Cuts the node at the path out of the text, with its line when it stands
    // alone there. A missing path gives false with an empty error text.
    bool remove(const std::vector<std::string>& path, std::string& error);
};

// The key comparison of all Steam-file code: equal length and equal bytes
// after folding ASCII A-Z onto a-z. No locale and no Unicode folding.
bool vdf_key_equals(std::string_view a, std::string_view b);

// '"', '\\', tab and line feed become \" \\ \t \n; every other byte stays.
std::string escape_vdf_string(std::string_view s);

// \" \\ \n \t become their bytes; any other backslash stays as it is.
std::string unescape_vdf_string(std::string_view s);

}  // namespace quarrion::updater
