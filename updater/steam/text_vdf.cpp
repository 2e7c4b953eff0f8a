/*
 * Parses text VDF into a tree whose nodes remember their byte offsets, and edits a document by
 * changing only the affected bytes. Tokenizer cuts the text into tokens and parse_list builds the
 * tree from them, calling itself for nested objects. set_string and remove find their place
 * through the tree, splice the text and then call reparse, because an edit shifts the offsets
 * behind it. Node pointers taken before an edit are therefore stale after it. Comments, spacing
 * and untouched values keep their bytes, since the text is not regenerated from the tree.
 */
#include "updater/steam/text_vdf.h"

#include <cstddef>
#include <exception>
#include <string>
#include <utility>

#include "updater/steam/steam_file_limits.h"

namespace quarrion::updater {

namespace {

enum class TokenKind : std::uint32_t { string = 0, open = 1, close = 2, end = 3 };

// The offsets cover the raw bytes from start up to but not including end, quotes included, so end
// - start can exceed the length of text. At the end of the document both equal the text size.
struct Token {
    TokenKind kind = TokenKind::end;
    std::string text;  // a string token's text, unescaped when it was quoted
    std::uint64_t start = 0;
    std::uint64_t end = 0;
};

// Accepts tab, line feed, vertical tab, form feed, carriage return and space, whatever the locale.
// Bytes of multi-byte UTF-8 characters are 0x80 or above and so do not split a token.
bool is_vdf_space(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte >= 0x09 && byte <= 0x0D) || byte == 0x20;
}

// True for a byte that an unquoted token would take in: joining two such
// bytes by an edit would merge two tokens into one.
bool continues_unquoted(char c) {
    return !is_vdf_space(c) && c != '"' && c != '{' && c != '}';
}

// Reads tokens from a view of the document text; copies only token texts.
struct Tokenizer {
    std::string_view text;
    std::size_t pos = 0;

    bool next(Token& token, std::string& error);
};

// Skips blanks, comments and conditions, then reads one token and leaves pos just behind it. False
// means malformed input with error set; reaching the end is a success with kind end.
bool Tokenizer::next(Token& token, std::string& error) {
    for (;;) {
        while (pos < text.size() && is_vdf_space(text[pos]))
            ++pos;
        if (pos + 1 < text.size() && text[pos] == '/' && text[pos + 1] == '/') {
            const std::size_t line_feed = text.find('\n', pos + 2);
            // Stops on the line feed itself, which the next round skips as a blank. Comments and
            // conditions are looked for only where a token could start, so an unquoted a//b stays
            // one token.
            pos = line_feed == std::string_view::npos ? text.size() : line_feed;
            continue;
        }
        if (pos < text.size() && text[pos] == '[') {
            // A condition such as [$WIN32]: skipped unevaluated, so the pair it
            // annotates always enters the tree.
            const std::size_t close = text.find(']', pos + 1);
            if (close == std::string_view::npos) {
                error = "unterminated conditional at byte " + std::to_string(pos);
                return false;
            }
            pos = close + 1;
            continue;
        }
        break;
    }

    // parse_list moves the text out of its tokens and reuses them, so the string is reset here
    // before anything is stored in it.
    token.text.clear();
    token.start = pos;
    if (pos >= text.size()) {
        token.kind = TokenKind::end;
        token.start = token.end = text.size();
        return true;
    }
    const char first = text[pos];
    if (first == '{' || first == '}') {
        token.kind = first == '{' ? TokenKind::open : TokenKind::close;
        token.end = ++pos;
        return true;
    }
    token.kind = TokenKind::string;
    if (first == '"') {
        std::size_t i = pos + 1;
        while (i < text.size()) {
            if (text[i] == '\\') {
                // Skipping two bytes keeps an escaped quote from ending the string. A backslash as
                // the last byte takes i past the end, which the check after the loop reports as an
                // unterminated string.
                i += 2;  // the escaped byte is taken unexamined
                continue;
            }
            if (text[i] == '"') break;
            ++i;
        }
        if (i >= text.size()) {
            error = "unterminated string at byte " + std::to_string(pos);
            return false;
        }
        token.text = unescape_vdf_string(text.substr(pos + 1, i - pos - 1));
        pos = i + 1;
        token.end = pos;
        return true;
    }
    std::size_t i = pos;
    while (i < text.size() && continues_unquoted(text[i]))
        ++i;
    token.text.assign(text.substr(pos, i - pos));
    pos = i;
    token.end = pos;
    return true;
}

// Reads one list of pairs. The top level is depth 0 and not nested; a nested
// list stores the offset of its closing brace in close_offset. Completed nodes
// are appended as they finish, so a failure leaves the ones before it.
bool parse_list(Tokenizer& tokenizer, std::vector<TextVdfNode>& out, std::size_t depth, bool nested,
                std::uint64_t& close_offset, std::string& error) {
    // The top level is depth 0, so 64 nested objects pass and the 65th is refused. The limit
    // bounds the recursion and with it the stack a hostile or damaged file can use.
    if (depth > steam_file_limits::text_vdf_max_depth) {
        error = "document nests deeper than " +
                std::to_string(steam_file_limits::text_vdf_max_depth) + " levels";
        return false;
    }
    Token key;
    Token value;
    for (;;) {
        if (!tokenizer.next(key, error)) return false;
        switch (key.kind) {
            case TokenKind::end:
                if (!nested) return true;
                error = "missing '}' at end of document";
                return false;
            case TokenKind::close:
                if (!nested) {
                    error = "unexpected '}' at byte " + std::to_string(key.start);
                    return false;
                }
                close_offset = key.start;
                return true;
            case TokenKind::open:
                error = "expected a key at byte " + std::to_string(key.start);
                return false;
            case TokenKind::string:
                break;
        }
        if (!tokenizer.next(value, error)) return false;
        TextVdfNode node;
        node.key = std::move(key.text);
        node.key_offset = key.start;
        // For an object the value starts at its opening brace and ends just behind its closing
        // one. Both kinds of node thus span key_offset to end_offset, which lets remove cut either
        // in the same way.
        node.value_offset = value.start;
        if (value.kind == TokenKind::string) {
            node.value = std::move(value.text);
            node.end_offset = value.end;
        } else if (value.kind == TokenKind::open) {
            node.is_object = true;
            std::uint64_t brace = 0;
            if (!parse_list(tokenizer, node.children, depth + 1, true, brace, error)) return false;
            node.close_offset = brace;
            node.end_offset = brace + 1;
        } else {
            error = "key '" + node.key + "' has no value at byte " + std::to_string(value.start);
            return false;
        }
        out.push_back(std::move(node));
    }
}

// With duplicate keys the first in document order wins, for reading as well as for editing.
const TextVdfNode* first_with_key(const std::vector<TextVdfNode>& list, std::string_view key) {
    for (const TextVdfNode& node : list)
        if (vdf_key_equals(node.key, key)) return &node;
    return nullptr;
}

// 3 when the text begins with a UTF-8 byte-order mark, which the reader
// skips; 0 otherwise.
std::size_t byte_order_mark_length(std::string_view text) {
    return text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
                   static_cast<unsigned char>(text[1]) == 0xBB &&
                   static_cast<unsigned char>(text[2]) == 0xBF
               ? 3
               : 0;
}

// Counterpart of the quoted branch in Tokenizer::next: the escaped text contains no bare quote, so
// it reads back as one token with the same value.
std::string quoted_vdf_string(std::string_view s) {
    std::string out = "\"";
    out += escape_vdf_string(s);
    out += '"';
    return out;
}

// The lines that create path[index..] with the value at the last element:
// one key per line, braces on lines of their own, one more tab per level.
std::string build_block(const std::vector<std::string>& path, std::uint64_t index,
                        std::string_view value, const std::string& indent,
                        std::string_view newline) {
    std::string block;
    std::string level = indent;
    // The loop covers the keys that become objects, leaving out the last one. For path a, b, c and
    // index 1 it opens "b" with a brace, then "c" and the value follow one tab deeper, and the
    // second loop closes the brace. The index must be below the path size.
    for (std::size_t i = index; i + 1 < path.size(); ++i) {
        block += level;
        block += quoted_vdf_string(path[i]);
        block += newline;
        block += level;
        block += '{';
        block += newline;
        level += '\t';
    }
    block += level;
    block += quoted_vdf_string(path.back());
    block += "\t\t";
    block += quoted_vdf_string(value);
    block += newline;
    for (std::size_t i = index; i + 1 < path.size(); ++i) {
        level.pop_back();
        block += level;
        block += '}';
        block += newline;
    }
    return block;
}

std::string failure_text(const char* operation, const std::exception& e) {
    return std::string(operation) + " failed: " + e.what();
}

std::string unknown_failure_text(const char* operation) {
    return std::string(operation) + " failed with an unknown exception";
}

}  // namespace

// Folds ASCII letters only and compares other bytes exactly, so "AppID" equals "appid" but
// accented letters must match in case. The result does not depend on the locale.
bool vdf_key_equals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// Escapes the four characters that unescape_vdf_string turns back, so escaping and then unescaping
// gives the original text. Other bytes, a carriage return among them, pass through as they are.
std::string escape_vdf_string(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (const char c : s) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string unescape_vdf_string(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        // A lone backslash at the end has nothing to escape and is kept as it stands.
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        const char next = s[i + 1];
        switch (next) {
            case '"':
            case '\\':
                out += next;
                break;
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            // An unknown escape keeps both bytes, so a path written with single backslashes partly
            // survives: C:\games stays as it is, while the \n in C:\new becomes a line feed.
            default:
                out += '\\';
                out += next;
        }
        ++i;
    }
    return out;
}

// Takes the text by value and keeps it as the document's own copy. Nodes refer to it by offset and
// not by pointer, so the document can be moved without breaking the tree.
std::optional<TextVdfDocument> TextVdfDocument::parse(std::string text, std::string& error) {
    try {
        TextVdfDocument document;
        document.text = std::move(text);
        if (!document.reparse(error)) return std::nullopt;
        return document;
    } catch (const std::exception& e) {
        error = failure_text("text VDF parsing", e);
    } catch (...) {
        error = unknown_failure_text("text VDF parsing");
    }
    return std::nullopt;
}

// Rebuilds the tree from the current text. It must follow each change to the text, since lookups
// and edits rely on offsets that match it.
bool TextVdfDocument::reparse(std::string& error) {
    try {
        nodes.clear();
        // Offsets still count a byte-order mark's three bytes.
        Tokenizer tokenizer{text, byte_order_mark_length(text)};
        std::uint64_t unused = 0;
        return parse_list(tokenizer, nodes, 0, false, unused, error);
    } catch (const std::exception& e) {
        error = failure_text("text VDF parsing", e);
    } catch (...) {
        error = unknown_failure_text("text VDF parsing");
    }
    return false;
}

// Follows the first match at each level and does not come back to try a later duplicate. If the
// first "a" lacks "b", the path a, b is not found even when a second "a" has it. A value has no
// children, so a path that goes on below one ends in null.
const TextVdfNode* TextVdfDocument::find(const std::vector<std::string>& path) const {
    if (path.empty()) return nullptr;
    const std::vector<TextVdfNode>* list = &nodes;
    const TextVdfNode* found = nullptr;
    for (const std::string& element : path) {
        found = first_with_key(*list, element);
        if (!found) return nullptr;
        list = &found->children;
    }
    return found;
}

std::optional<std::string> TextVdfDocument::get_string(const std::vector<std::string>& path) const {
    const TextVdfNode* node = find(path);
    if (!node || node->is_object) return std::nullopt;
    return node->value;
}

// Replaces an existing value, or creates the missing end of the path inside the deepest object
// that exists. It does not turn a value into an object or the reverse; such a path is refused
// before the text changes.
bool TextVdfDocument::set_string(const std::vector<std::string>& path, std::string_view value,
                                 std::string& error) {
    try {
        if (path.empty()) {
            error = "empty key path";
            return false;
        }
        // One CRLF anywhere makes the inserted lines use CRLF; otherwise they end in a plain line
        // feed.
        const std::string_view newline =
            text.find("\r\n") != std::string::npos ? std::string_view("\r\n") : "\n";
        const std::vector<TextVdfNode>* list = &nodes;
        const TextVdfNode* parent = nullptr;
        // After the loop this is the index of the first path element not found, and parent is the
        // object that should hold it. A full match returns inside the loop, so the index is then
        // below the path size.
        std::size_t missing = 0;
        for (; missing < path.size(); ++missing) {
            const TextVdfNode* found = first_with_key(*list, path[missing]);
            if (!found) break;
            const bool last = missing + 1 == path.size();
            if (last && found->is_object) {
                error = "'" + path[missing] + "' is an object, not a value";
                return false;
            }
            if (last) {
                // The whole old value token goes, quotes and all; the key token
                // keeps its bytes.
                text.replace(found->value_offset, found->end_offset - found->value_offset,
                             quoted_vdf_string(value));
                return reparse(error);
            }
            if (!found->is_object) {
                error = "'" + path[missing] + "' is a value, not an object";
                return false;
            }
            parent = found;
            list = &found->children;
        }

        // Not even the first key exists, so the whole path goes to the end of the document. The
        // extra newline matters when the last line has none: without it the block could land
        // inside a trailing comment.
        if (!parent) {
            std::string block = build_block(path, 0, value, std::string(), newline);
            if (!text.empty() && text.back() != '\n') block.insert(0, newline);
            text += block;
            return reparse(error);
        }
        const std::size_t close = parent->close_offset;
        // The offsets are valid only for the text that was last parsed; this check keeps a
        // mismatched tree from indexing past the end.
        if (close >= text.size()) {
            error = "text VDF editing failed: the tree does not describe the text";
            return false;
        }
        std::size_t line_start = close;
        while (line_start > 0 && text[line_start - 1] != '\n')
            --line_start;
        // Tells a brace on its own line from one that shares its line with other text, as in "a" {
        // "b" "1" }.
        bool brace_alone = true;
        for (std::size_t i = line_start; i < close; ++i)
            if (text[i] != ' ' && text[i] != '\t') brace_alone = false;
        if (brace_alone) {
            // The new lines stand before the brace's line, one tab deeper than
            // the brace, which keeps its own indentation.
            const std::string indent = text.substr(line_start, close - line_start) + '\t';
            text.insert(line_start, build_block(path, missing, value, indent, newline));
        } else {
            // The brace shares its line, so the block starts with a newline and goes directly
            // before the brace, which then begins a line of its own. The parent's depth is not
            // looked at here; the indentation is a single tab.
            std::string block(newline);
            block += build_block(path, missing, value, "\t", newline);
            text.insert(close, block);
        }
        return reparse(error);
    } catch (const std::exception& e) {
        error = failure_text("text VDF editing", e);
    } catch (...) {
        error = unknown_failure_text("text VDF editing");
    }
    return false;
}

// Cuts the pair, or the object with everything in it, and tidies the line it stood on. False with
// an empty error means there was nothing to remove; false with a text means a failure.
bool TextVdfDocument::remove(const std::vector<std::string>& path, std::string& error) {
    try {
        const TextVdfNode* node = find(path);
        if (!node) {
            error.clear();
            return false;
        }
        if (node->key_offset > node->end_offset || node->end_offset > text.size()) {
            error = "text VDF editing failed: the tree does not describe the text";
            return false;
        }
        std::size_t start = node->key_offset;
        // Leading blanks go only when the key is the first thing on its line, so a pair sharing
        // its line with earlier text leaves that text and its spacing alone.
        std::size_t back = start;
        while (back > 0 && (text[back - 1] == ' ' || text[back - 1] == '\t'))
            --back;
        if (back == 0 || text[back - 1] == '\n') start = back;

        // Trailing blanks and at most one line ending go with the pair, so removing a pair that
        // has its own line leaves no blank line behind. CRLF counts as one ending.
        std::size_t end = node->end_offset;
        while (end < text.size() && (text[end] == ' ' || text[end] == '\t'))
            ++end;
        if (end < text.size() && text[end] == '\r') {
            ++end;
            if (end < text.size() && text[end] == '\n') ++end;
        } else if (end < text.size() && text[end] == '\n') {
            ++end;
        }

        // An unquoted token directly before the cut (x"key" "v") and a token
        // byte directly after it would merge into one token; a blank keeps them
        // apart.
        const bool would_merge = start > byte_order_mark_length(text) && end < text.size() &&
                                 continues_unquoted(text[start - 1]) &&
                                 continues_unquoted(text[end]);
        // The merge test above had to run first, since erasing changes which byte stands at end.
        // Its comparison with the mark's length also avoids reading before the text and taking the
        // last byte of the mark for part of a token.
        text.erase(start, end - start);
        if (would_merge) text.insert(start, 1, ' ');
        return reparse(error);
    } catch (const std::exception& e) {
        error = failure_text("text VDF editing", e);
    } catch (...) {
        error = unknown_failure_text("text VDF editing");
    }
    return false;
}

}  // namespace quarrion::updater
