/*
 * Tests a parser and in-place editor for text VDF, run mostly from tables of input and expected
 * output. A document holds its text beside a tree of nodes that carry byte offsets into that text,
 * so the two must change together. The helpers check this link: one re-reads tokens at the
 * recorded offsets, another prints the tree compactly for comparison. The first tests cover
 * parsing, faults, lookup and escaping; the later ones edit the text and check both the exact
 * bytes and the tree left behind.
 */
#include "updater/steam/text_vdf.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using quarrion::updater::escape_vdf_string;
using quarrion::updater::TextVdfDocument;
using quarrion::updater::TextVdfNode;
using quarrion::updater::unescape_vdf_string;
using quarrion::updater::vdf_key_equals;
using Path = std::vector<std::string>;

// The text of the token that starts at offset: a quoted token unescaped, an
// unquoted one verbatim. Lets the tests check offsets against the text.
std::string token_at(const std::string& text, std::size_t offset) {
    // A wrong offset gives a readable mismatch in the test output instead of a read beyond the
    // text.
    if (offset >= text.size()) return "<past the end>";
    if (text[offset] == '"') {
        std::size_t i = offset + 1;
        // A backslash takes the next byte with it, so an escaped quote doesn't end the token. For
        // "a\"b" at offset 0, i goes 1, 2, 4, 5 and stops at the last quote, leaving a\"b to
        // unescape into a"b. If a final backslash carries i past the end, substr shortens the
        // count.
        while (i < text.size() && text[i] != '"')
            i += text[i] == '\\' ? 2 : 1;
        return unescape_vdf_string(text.substr(offset + 1, i - offset - 1));
    }
    std::size_t i = offset;
    // The cast is needed because isspace is undefined for negative values, which bytes such as
    // \x80 can be where char is signed. Brackets and slashes don't stop the scan, so a[b]c and
    // a/b//c are whole tokens.
    while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i])) &&
           text[i] != '"' && text[i] != '{' && text[i] != '}')
        ++i;
    return text.substr(offset, i - offset);
}

// Every node's offsets point at its own tokens in the text.
void expect_tree_describes_text(const std::string& text, const std::vector<TextVdfNode>& nodes) {
    for (const TextVdfNode& node : nodes) {
        SCOPED_TRACE("node " + node.key);
        // Stops this call before the end offset is used as an index below. An ASSERT returns only
        // from the function it is in, so after a failure in a nested call the outer loop goes on
        // to the next sibling.
        ASSERT_LE(node.end_offset, text.size());
        EXPECT_EQ(token_at(text, node.key_offset), node.key);
        if (node.is_object) {
            EXPECT_EQ(text[node.value_offset], '{');
            EXPECT_EQ(text[node.close_offset], '}');
            // End offsets are exclusive: one past the closing brace here, one past the closing
            // quote for a quoted value.
            EXPECT_EQ(node.end_offset, node.close_offset + 1);
            expect_tree_describes_text(text, node.children);
        } else {
            // Zero can't be mistaken for a real closing brace, since an object's key and opening
            // brace come before it.
            EXPECT_EQ(node.close_offset, 0u);
            EXPECT_EQ(token_at(text, node.value_offset), node.value);
            if (text[node.value_offset] == '"') {
                EXPECT_EQ(text[node.end_offset - 1], '"');
            }
        }
    }
}

// A compact picture of a tree: k=v for strings, k{...} for objects.
std::string shape(const std::vector<TextVdfNode>& nodes) {
    // Offsets, quoting and layout are left out, so trees parsed from differently written texts can
    // compare equal. Siblings are joined by one space, and an empty key with an empty value prints
    // as a lone "=".
    std::string out;
    for (const TextVdfNode& node : nodes) {
        if (!out.empty()) out += ' ';
        out += node.key;
        if (node.is_object)
            out.append("{").append(shape(node.children)).append("}");
        else
            out += "=" + node.value;
    }
    return out;
}

// Nests one object per level without any whitespace: two levels give k{k{}}. Zero levels give
// empty text.
std::string nested_blocks(int levels) {
    std::string text;
    for (int i = 0; i < levels; ++i)
        text += "k{";
    for (int i = 0; i < levels; ++i)
        text += "}";
    return text;
}

TextVdfDocument parse_or_fail(const std::string& text) {
    std::string error;
    std::optional<TextVdfDocument> document = TextVdfDocument::parse(text, error);
    // EXPECT rather than ASSERT, because ASSERT returns without a value and so compiles only in
    // void functions. The parser's message is printed on failure.
    EXPECT_TRUE(document.has_value()) << error;
    // After a failed parse the caller gets an empty document and keeps running, so tests that
    // reach for a node check the count first or use at().
    return document ? std::move(*document) : TextVdfDocument{};
}

TEST(TextVdf, ParsesDocuments) {
    struct Case {
        std::string text;
        std::string shape;
    };
    // The first two rows hold no keys and give no nodes. The row with control bytes passes a
    // length of 7 because a plain literal would end at its embedded zero byte; the expected
    // picture needs the same.
    const Case cases[] = {
        {"", ""},
        {" \t\r\n\v\f// only a comment\n[$WIN32]\n// last", ""},
        {"\"root\" { \"a\" \"1\" \"b\" { } }", "root{a=1 b{}}"},
        {"key value", "key=value"},
        {"a/b//c d", "a/b//c=d"},                  // slashes inside a token are ordinary
        {"\"k\"\"v\"// comment\nn m", "k=v n=m"},  // // right after a quote is a comment
        {"x{}", "x{}"},                            // x, then Open
        {"\"k\" \"v\" [$WIN32||$OSX]\n\"n\" \"m\"", "k=v n=m"},
        {"k [a\nb] v", "k=v"},  // a condition runs across lines
        {"k \"line\none\"", "k=line\none"},
        {"\"k\" \"a\\\"b\"", "k=a\"b"},
        {"\"k\" \"C:\\\\x\"", "k=C:\\x"},
        {"\"k\" \"\\q\"", "k=\\q"},
        {"\"k\" \"\\r\"", "k=\\r"},
        {"k \\n", "k=\\n"},  // unquoted tokens are not unescaped
        {"k a[b]c", "k=a[b]c"},
        {std::string("k \x01\x80\xff\0z", 7), std::string("k=\x01\x80\xff\0z", 7)},
        {"Key 1 key 2", "Key=1 key=2"},
        {"\xEF\xBB\xBF\"a\" \"b\"", "a=b"},
        {"\xEF\xBBx y", "\xEF\xBBx=y"},  // not a byte-order mark: read from byte 0
        {"\"\" \"\"", "="},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const TextVdfDocument document = parse_or_fail(c.text);
        EXPECT_EQ(document.text, c.text);
        EXPECT_EQ(shape(document.nodes), c.shape);
        // The picture says nothing about positions, so they are checked separately.
        expect_tree_describes_text(document.text, document.nodes);
    }
}

TEST(TextVdf, RecordsByteOffsets) {
    // Counting bytes: the mark takes 0 to 2, "root" with its quotes 3 to 8, the line feed 9 and
    // the opening brace 10. Then key starts at 13, "value" fills 17 to 23, and the closing brace
    // is at 25.
    const std::string text = "\xEF\xBB\xBF\"root\"\n{\n\tkey\t\"value\"\n}\n";
    const TextVdfDocument document = parse_or_fail(text);
    // Must stop the test here, since the next line indexes the first node.
    ASSERT_EQ(document.nodes.size(), 1u);
    const TextVdfNode& root = document.nodes[0];
    EXPECT_EQ(root.key_offset, 3u);  // the byte-order mark counts
    EXPECT_EQ(root.value_offset, 10u);
    EXPECT_EQ(root.close_offset, 25u);
    EXPECT_EQ(root.end_offset, 26u);
    ASSERT_EQ(root.children.size(), 1u);
    const TextVdfNode& key = root.children[0];
    EXPECT_EQ(key.key_offset, 13u);
    EXPECT_EQ(key.value_offset, 17u);
    EXPECT_EQ(key.end_offset, 24u);
    EXPECT_EQ(key.close_offset, 0u);
}

TEST(TextVdf, ReportsFaultsWithTheirOffsets) {
    struct Case {
        std::string text;
        std::string message;
        // Counts the top-level nodes that were complete before the fault. In "a b c { d e" that is
        // 1: a=b is kept, while the unclosed c is dropped along with its child.
        std::size_t nodes_kept;
    };
    // An unterminated string or condition is reported at its opening character. A missing value is
    // reported where it was expected: byte 6 in "a { b }", where the brace stands, or the text's
    // length when the text ends, as with byte 5 in "a b c". The unclosed-block and nesting
    // messages carry no offset.
    const Case cases[] = {
        {"\"a\"", "key 'a' has no value at byte 3", 0},
        {"}", "unexpected '}' at byte 0", 0},
        {"a b }", "unexpected '}' at byte 4", 1},
        {"a {", "missing '}' at end of document", 0},
        {"a { b }", "key 'b' has no value at byte 6", 0},
        {"a b c", "key 'c' has no value at byte 5", 1},
        {"{", "expected a key at byte 0", 0},
        {"a { { } }", "expected a key at byte 4", 0},
        {"a [x", "unterminated conditional at byte 2", 0},
        {"a b [", "unterminated conditional at byte 4", 1},
        {"a \"b", "unterminated string at byte 2", 0},
        {"a \"b\\\"", "unterminated string at byte 2", 0},  // the quote is escaped
        {"a \"\\", "unterminated string at byte 2", 0},     // a final backslash takes nothing
        {"\"a", "unterminated string at byte 0", 0},
        {"a b c { d e", "missing '}' at end of document", 1},
        {nested_blocks(65), "document nests deeper than 64 levels", 0},
        {"k{" + nested_blocks(64) + "}", "document nests deeper than 64 levels", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error = "untouched";
        EXPECT_FALSE(TextVdfDocument::parse(c.text, error).has_value());
        EXPECT_EQ(error, c.message);

        // The same text goes through reparse on a document filled by hand. Unlike parse, which
        // returns nothing on a fault, reparse leaves the nodes read so far in the document, so
        // after false the tree may cover only the start of the text.
        TextVdfDocument document;
        document.text = c.text;
        error.clear();
        EXPECT_FALSE(document.reparse(error));
        EXPECT_EQ(error, c.message);
        EXPECT_EQ(document.nodes.size(), c.nodes_kept);
    }
}

TEST(TextVdf, AcceptsSixtyFourLevels) {
    const TextVdfDocument document = parse_or_fail(nested_blocks(64));
    // If the parse failed there is no node, and at() throws, which fails the test instead of
    // reading invalid memory.
    const TextVdfNode* node = &document.nodes.at(0);
    // Starts at 1 because the outermost node is already a level; the walk ends at the innermost
    // block, which has no children.
    int depth = 1;
    while (!node->children.empty()) {
        node = &node->children[0];
        ++depth;
    }
    EXPECT_EQ(depth, 64);
}

TEST(TextVdf, FindsByKeyPathIgnoringAsciiCase) {
    const TextVdfDocument document = parse_or_fail(
        "\"AppState\" { \"InstallDir\" \"Game\" \"installdir\" \"Second\" \"Sub\" { \"x\" \"1\" } "
        "\"Sub\" { \"y\" \"2\" } }");
    struct Case {
        Path path;
        std::optional<std::string> value;
        bool found;
    };
    // Keys match without regard to case, so InstallDir and installdir are duplicates and the first
    // one wins. The search doesn't go back to a later duplicate when the rest of the path is
    // missing from the first, which is why y under the second Sub isn't found.
    const Case cases[] = {
        {{"appstate", "INSTALLDIR"}, "Game", true},  // the first of the duplicates
        {{"AppState", "installdir"}, "Game", true},
        {{"AppState", "sub"}, std::nullopt, true},  // an object: found, no string
        {{"AppState", "Sub", "x"}, "1", true},
        {{"AppState", "Sub", "y"}, std::nullopt, false},  // only the first Sub is searched
        {{"AppState", "InstallDir", "deeper"}, std::nullopt, false},
        {{"AppStat"}, std::nullopt, false},
        {{}, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.path));
        // A missing value alone doesn't tell an object from an absent key; only find separates the
        // two.
        EXPECT_EQ(document.get_string(c.path), c.value);
        EXPECT_EQ(document.find(c.path) != nullptr, c.found);
    }
}

TEST(TextVdf, KeyComparisonFoldsOnlyAsciiLetters) {
    struct Case {
        std::string a;
        std::string b;
        bool equal;
    };
    // The unequal pairs '[' and '{', '@' and '`', and the last bytes \x84 and \xA4 each differ
    // only in bit 0x20, just as upper and lower case ASCII letters do. Folding by that bit without
    // checking for a letter first would wrongly match them.
    const Case cases[] = {
        {"InstallDir", "installdir", true},
        {"", "", true},
        {"abc", "abcd", false},
        {"[", "{", false},  // '[' is not a folded '{'
        {"@", "`", false},
        {"\xC3\x84", "\xC3\xA4", false},  // no Unicode folding
        {"Z9_", "z9_", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vdf_key_equals(c.a, c.b), c.equal) << c.a << " " << c.b;
}

TEST(TextVdf, EscapesAndUnescapes) {
    struct Case {
        std::string raw;
        std::string escaped;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"a\"b", "a\\\"b"},
        {"C:\\x", "C:\\\\x"},
        {"tab\tlf\ncr\r", "tab\\tlf\\ncr\r"},  // carriage returns stay
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(escape_vdf_string(c.raw), c.escaped);
        EXPECT_EQ(unescape_vdf_string(c.escaped), c.raw);
    }
    // Unknown escapes and a final backslash pass through unchanged. This can't be a table row,
    // because escaping doubles each backslash and so wouldn't give the same text back.
    EXPECT_EQ(unescape_vdf_string("\\q\\r\\"), "\\q\\r\\");
}

// ---- editing ---------------------------------------------------------------

TEST(TextVdfEdit, SetStringSplicesTheText) {
    struct Case {
        std::string name;
        std::string text;
        Path path;
        std::string value;
        std::string expected;
    };
    // An existing value has only its own token replaced. A new key goes before the block's closing
    // brace, indented by the brace's whitespace plus one tab: two spaces before the brace give two
    // spaces and a tab. In the one-line block a line break comes first, since the brace shares its
    // line. A missing top-level key goes at the end, after an added line break if the text lacks
    // one. New lines use CRLF if the text has one anywhere; existing endings stay.
    const Case cases[] = {
        {"unquoted value becomes quoted, key token kept",
         "a\n{\n\tK v // note\n}\n",
         {"A", "k"},
         "new",
         "a\n{\n\tK \"new\" // note\n}\n"},
        {"stored key letters kept",
         "\"Root\" { \"InstallDir\" \"old\" }",
         {"root", "installdir"},
         "x\"y",
         "\"Root\" { \"InstallDir\" \"x\\\"y\" }"},
        {"missing top-level key after text without final line feed",
         "\"a\" \"b\"",
         {"c"},
         "d",
         "\"a\" \"b\"\n\"c\"\t\t\"d\"\n"},
        {"missing top-level key after a final line feed",
         "\"a\" \"b\"\n",
         {"c"},
         "d",
         "\"a\" \"b\"\n\"c\"\t\t\"d\"\n"},
        {"empty text",
         "",
         {"root", "sub", "name"},
         "v",
         "\"root\"\n{\n\t\"sub\"\n\t{\n\t\t\"name\"\t\t\"v\"\n\t}\n}\n"},
        {"CRLF document",
         "\"a\"\r\n{\r\n\t\"k\"\t\"v\"\r\n}\r\n",
         {"a", "n"},
         "x",
         "\"a\"\r\n{\r\n\t\"k\"\t\"v\"\r\n\t\"n\"\t\t\"x\"\r\n}\r\n"},
        {"CRLF anywhere selects CRLF",
         "a b\r\nc d\n",
         {"e"},
         "f",
         "a b\r\nc d\n\"e\"\t\t\"f\"\r\n"},
        {"brace alone keeps its indentation",
         "\"r\"\n{\n\t\"s\"\n\t{\n\t\t\"x\"\t\"1\"\n\t}\n}\n",
         {"r", "s", "y"},
         "2",
         "\"r\"\n{\n\t\"s\"\n\t{\n\t\t\"x\"\t\"1\"\n\t\t\"y\"\t\t\"2\"\n\t}\n}\n"},
        {"indentation of spaces is reused",
         "r\n{\n  s\n  {\n  }\n}\n",
         {"r", "s", "y"},
         "2",
         "r\n{\n  s\n  {\n  \t\"y\"\t\t\"2\"\n  }\n}\n"},
        {"block on one line",
         "\"r\" { \"x\" \"1\" }",
         {"r", "y"},
         "2",
         "\"r\" { \"x\" \"1\" \n\t\"y\"\t\t\"2\"\n}"},
        {"three missing keys under the top level",
         "\"r\"\n{\n}\n",
         {"r", "a", "b", "c"},
         "v",
         "\"r\"\n{\n\t\"a\"\n\t{\n\t\t\"b\"\n\t\t{\n\t\t\t\"c\"\t\t\"v\"\n\t\t}\n\t}\n}\n"},
        {"escapes in new keys and values",
         "",
         {"k\"ey"},
         "tab\there",
         "\"k\\\"ey\"\t\t\"tab\\there\"\n"},
        {"byte-order mark kept", "\xEF\xBB\xBFk v\n", {"k"}, "w", "\xEF\xBB\xBFk \"w\"\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextVdfDocument document = parse_or_fail(c.text);
        std::string error = "untouched";
        EXPECT_TRUE(document.set_string(c.path, c.value, error)) << error;
        // Success doesn't touch the error string, so callers must go by the return value.
        EXPECT_EQ(error, "untouched");
        EXPECT_EQ(document.text, c.expected);
        // Reads through the tree, so this fails if the text was spliced but the nodes were left
        // stale.
        EXPECT_EQ(document.get_string(c.path), c.value);
        // A value of another length shifts what comes after it, so the offsets are checked again
        // on the new text.
        expect_tree_describes_text(document.text, document.nodes);
        // The tree is what a fresh parse of the new text gives.
        EXPECT_EQ(shape(document.nodes), shape(parse_or_fail(document.text).nodes));
    }
}

TEST(TextVdfEdit, SetStringRefusesWrongShapes) {
    const std::string text = "\"r\" { \"obj\" { } \"val\" \"1\" }";
    struct Case {
        Path path;
        std::string message;
    };
    // Each key before the last must be an object or missing, and the last a string or missing. The
    // message names the key that breaks this, which for r, val, x is val in the middle of the
    // path.
    const Case cases[] = {
        {{}, "empty key path"},
        {{"R", "OBJ"}, "'OBJ' is an object, not a value"},  // the caller's spelling
        {{"r", "val", "x"}, "'val' is a value, not an object"},
        {{"r"}, "'r' is an object, not a value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        TextVdfDocument document = parse_or_fail(text);
        std::string error;
        EXPECT_FALSE(document.set_string(c.path, "v", error));
        EXPECT_EQ(error, c.message);
        // These refusals come before any splice, so the text is unchanged.
        EXPECT_EQ(document.text, text);
    }
}

TEST(TextVdfEdit, SetStringPastTheNestingLimitKeepsTheEdit) {
    TextVdfDocument document = parse_or_fail(nested_blocks(64));
    // The 64 keys lead to the innermost block. There, deeper has to become an object to hold leaf,
    // which makes a 65th level.
    Path path(64, "k");
    path.push_back("deeper");
    path.push_back("leaf");
    std::string error;
    EXPECT_FALSE(document.set_string(path, "v", error));
    EXPECT_EQ(error, "document nests deeper than 64 levels");
    // Here false doesn't mean unchanged: the new text is already in place when the limit is
    // reported. A caller that needs the old document must keep a copy.
    EXPECT_NE(document.text.find("\"deeper\""), std::string::npos);
}

TEST(TextVdfEdit, RemoveCutsTheNode) {
    struct Case {
        std::string name;
        std::string text;
        Path path;
        std::string expected;
    };
    // A node alone on its lines goes with its indentation and line break; otherwise the blanks
    // after it go and the rest of the line stays. In the unquoted case the cut takes the line
    // break too, and a space keeps v and z from joining into vz. The byte-order mark literals are
    // split in two because the a or b after \xBF would be read as more hex digits.
    const Case cases[] = {
        {"alone on its line",
         "\"r\"\n{\n\t\"a\"\t\"1\"\n\t\"b\"\t\"2\"\n}\n",
         {"r", "a"},
         "\"r\"\n{\n\t\"b\"\t\"2\"\n}\n"},
        {"alone on a CRLF line",
         "r\r\n{\r\n\ta 1\r\n\tb 2\r\n}\r\n",
         {"r", "A"},
         "r\r\n{\r\n\tb 2\r\n}\r\n"},
        {"alone on a CR line", "a 1\rb 2\r", {"a"}, "b 2\r"},
        {"sharing its line",
         "\"r\" { \"a\" \"1\"  \"b\" \"2\" }",
         {"r", "a"},
         "\"r\" { \"b\" \"2\" }"},
        {"comment after it stays",
         "r {\n\t\"a\"\t\"1\" // note\n}\n",
         {"r", "a"},
         "r {\n// note\n}\n"},
        {"condition after it stays", "a 1 [$X]\nb 2\n", {"a"}, "[$X]\nb 2\n"},
        {"object with its children",
         "r\n{\n\tsub\n\t{\n\t\tx 1\n\t}\n\tkeep 2\n}\n",
         {"r", "sub"},
         "r\n{\n\tkeep 2\n}\n"},
        {"last node without line break", "a 1\nb 2", {"b"}, "a 1\n"},
        {"first of duplicate keys", "k 1\nK 2\n", {"k"}, "K 2\n"},
        {"unquoted token before and after stays apart", "k v\"y\" \"2\"\nz 3", {"y"}, "k v z 3"},
        {"byte-order mark kept",
         "\xEF\xBB\xBF"
         "a 1\nb 2\n",
         {"a"},
         "\xEF\xBB\xBF"
         "b 2\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextVdfDocument document = parse_or_fail(c.text);
        std::string error = "untouched";
        EXPECT_TRUE(document.remove(c.path, error)) << error;
        EXPECT_EQ(error, "untouched");
        EXPECT_EQ(document.text, c.expected);
        expect_tree_describes_text(document.text, document.nodes);
        EXPECT_EQ(shape(document.nodes), shape(parse_or_fail(document.text).nodes));
    }
}

TEST(TextVdfEdit, RemoveOfAMissingPathIsFalseWithoutMessage) {
    const std::string text = "r { a 1 }";
    // The last path runs through the string a. Here that simply counts as missing, while
    // set_string reports the same shape as an error.
    for (const Path& path : {Path{"r", "b"}, Path{"x"}, Path{}, Path{"r", "a", "deeper"}}) {
        TextVdfDocument document = parse_or_fail(text);
        std::string error = "stale";
        EXPECT_FALSE(document.remove(path, error));
        // The stale message is cleared, unlike after a successful remove, which leaves the string
        // alone.
        EXPECT_EQ(error, "");
        EXPECT_EQ(document.text, text);
    }
}

TEST(TextVdfEdit, EditsKeepEveryUntouchedByte) {
    // A document in the Steam client's style with comments, conditions, odd
    // quoting and CRLF lines; a run of edits changes only what it names.
    const std::string original =
        "// written by hand\r\n"
        "\"UserLocalConfigStore\"\r\n"
        "{\r\n"
        "\t\"Software\"\r\n"
        "\t{\r\n"
        "\t\tValve { Steam { apps { \"42\" { \"LaunchOptions\" \"-old\" } } } }\r\n"
        "\t}\r\n"
        "\t\"friends\" [$WIN32]\r\n"
        "\t{\r\n"
        "\t\t\"x\"\t\t\"1\"\r\n"
        "\t}\r\n"
        "}\r\n";
    TextVdfDocument document = parse_or_fail(original);
    std::string error;
    const Path options = {"UserLocalConfigStore", "Software", "Valve", "Steam", "apps", "42",
                          "LaunchOptions"};
    // ASSERT, because the edits below build on this one: each works from the text and offsets that
    // the previous edit left behind.
    ASSERT_TRUE(document.set_string(options, "\"/opt/run.sh\" %command%", error)) << error;
    std::string expected = original;
    // The expected text is edited by hand in step with the document. The 6 bytes are -old with its
    // two quotes, and the quotes inside the new value appear escaped.
    expected.replace(expected.find("\"-old\""), 6, "\"\\\"/opt/run.sh\\\" %command%\"");
    EXPECT_EQ(document.text, expected);

    ASSERT_TRUE(document.set_string({"UserLocalConfigStore", "friends", "y"}, "2", error));
    // This pattern fits only the closing brace of friends, since the one for Software is followed
    // by a tab. The condition between the friends key and its brace doesn't hinder the lookup.
    expected.insert(expected.find("\t}\r\n}\r\n"), "\t\t\"y\"\t\t\"2\"\r\n");
    EXPECT_EQ(document.text, expected);

    ASSERT_TRUE(document.remove({"userlocalconfigstore", "friends", "x"}, error)) << error;
    // The 12 bytes are the whole line: two tabs, "x", two tabs, "1" and the CRLF. Had the pattern
    // not been found, erase would throw, so the check can't pass by accident.
    expected.erase(expected.find("\t\t\"x\"\t\t\"1\"\r\n"), 12);
    EXPECT_EQ(document.text, expected);
    expect_tree_describes_text(document.text, document.nodes);
}

}  // namespace
