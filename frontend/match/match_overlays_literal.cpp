// Vote texts of retail servers: a parenthesised pair of a quoted message key
// and its arguments, decoded into display text.
#include <locale.h>
#include <stdlib.h>

#include <algorithm>
#include <array>

#include "frontend/match/match_overlays.h"

namespace quarrion::frontend {
namespace {

// Turns a vote's text into what is displayed. The public function trims it and passes it to
// decode_literal, which parses a Python-style literal, checks that it is a pair of head and
// arguments, translates the key and the listed arguments, and fills the numbered placeholders.
// Text that does not decode is shown as it is when short and printable, otherwise replaced by a
// fixed phrase. The parser moves one position forward over a view of the text and gives up at the
// first error, with limits on nesting and element count bounding its work.
constexpr std::size_t max_literal_depth = 8;
// Also the bound for the argument indices that decode_literal reads from the head, as no argument
// list can be longer.
constexpr std::size_t max_sequence_elements = 32;
constexpr std::size_t max_key_bytes = 128;
constexpr std::size_t max_fallback_bytes = 128;
constexpr std::string_view fallback_text = "Vote option";

struct EnglishVoteText {
    std::string_view key;
    std::string_view text;
};

// Used when the translator has no answer. A number in braces is the argument's position, filled in
// by fill_template.
constexpr std::array<EnglishVoteText, 11> retail_english_strings{{
    {"VOTE_MAP_TITLE", "VOTE MAP"},
    {"VOTE_MAP_DESCRIPTION", "Please select the map you would like to play next:"},
    {"MAP_VOTED_MESSAGE", "Next map will be {0}"},
    {"VOTE_TO_KICK_TITLE", "Vote Kick"},
    {"VOTE_TO_KICK_DESCRIPTION", "Vote to Kick {0} for {1}? Vote initiated by {2}"},
    {"KICK_PLAYER", "Kick Player"},
    {"KICK_YES", "Yes"},
    {"KICK_NO", "No"},
    {"KICK_REASON_GRIEFING", "Griefing"},
    {"KICK_REASON_HACKING", "Hacking"},
    {"KICK_REASON_ABUSE", "Abuse"},
}};

bool is_space(char c) {
    // A fixed set, so the result does not follow the locale, and negative char values are fine
    // here, unlike with std::isspace.
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool printable(std::string_view text) {
    for (char c : text) {
        // Where char is signed, bytes from 128 up would be negative and fail the test below 32.
        // With the cast, UTF-8 text passes, and so does empty text.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 32 || byte == 127) return false;
    }
    return true;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The POSIX locale, made once; number parsing must not follow the user's.
locale_t c_locale() {
    // A function-local static is initialised once even when threads race, and this locale is kept
    // until the program ends.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

bool whole_number(const std::string& text) {
    const locale_t locale = c_locale();
    // If the locale could not be made, no number is accepted, so a literal holding one does not
    // decode.
    if (locale == static_cast<locale_t>(nullptr)) return false;
    char* end = nullptr;
    strtod_l(text.c_str(), &end, locale);
    // The number must use up the whole text: "12" and "1e5" pass, "12a" stops at the a and fails.
    // Empty text would pass, but parse_scalar rejects it first.
    return end == text.c_str() + text.size();
}

}  // namespace

// kind tells which member counts: text for 1 and 2, items for 3. A scalar keeps its spelling from
// the input, so numbers are not reformatted when displayed.
struct RetailLiteral {
    std::uint8_t kind = 0;  // 1 string, 2 scalar, 3 sequence
    std::string text;
    std::vector<RetailLiteral> items;
};

// Works in place on its input; never copies it.
class RetailLiteralParser {
public:
    // Only a view is kept, so the caller's text must outlive the parser.
    explicit RetailLiteralParser(std::string_view text) : input(text) {}

    // The first character alone picks the rule, and there is no backtracking: after a failure the
    // position is somewhere inside the literal, so callers give up. Leading space is not skipped
    // here.
    std::optional<RetailLiteral> parse_value(std::size_t depth) {
        if (at_end()) return std::nullopt;
        const char c = input[position];
        if (c == '\'' || c == '"' || c == 'b' || c == 'B' || c == 'u' || c == 'U')
            return parse_string();
        if (c == '(' || c == '[') return parse_sequence(depth);
        return parse_scalar();
    }

    std::optional<RetailLiteral> parse_string() {
        if (at_end()) return std::nullopt;
        char c = input[position];
        if (c == 'b' || c == 'B' || c == 'u' || c == 'U') {
            // The prefix must touch its quote. A bare word starting with b or u therefore fails
            // here and is not tried as a scalar.
            if (position + 1 >= input.size() ||
                (input[position + 1] != '\'' && input[position + 1] != '"'))
                return std::nullopt;
            // The prefix only gets stepped over: b'x' and 'x' give the same result.
            ++position;
            c = input[position];
        }
        if (c != '\'' && c != '"') return std::nullopt;
        const char quote = c;
        ++position;
        RetailLiteral literal;
        literal.kind = 1;
        while (true) {
            // The text ended before the closing quote, so the string is refused and not cut short.
            if (at_end()) return std::nullopt;
            const char byte = input[position++];
            if (byte == quote) break;
            if (byte != '\\') {
                literal.text.push_back(byte);
                continue;
            }
            if (at_end()) return std::nullopt;
            const char escape = input[position++];
            switch (escape) {
                case '"':
                case '\'':
                case '\\':
                    literal.text.push_back(escape);
                    break;
                case 'n':
                    literal.text.push_back('\n');
                    break;
                case 'r':
                    literal.text.push_back('\r');
                    break;
                case 't':
                    literal.text.push_back('\t');
                    break;
                case 'x':
                case 'u':
                case 'U': {
                    const std::size_t digits = escape == 'x' ? 2 : escape == 'u' ? 4 : 8;
                    // position is at most the size here, so the subtraction cannot wrap.
                    if (input.size() - position < digits) return std::nullopt;
                    std::uint32_t code_point = 0;
                    for (std::size_t i = 0; i < digits; ++i) {
                        const int value = hex_value(input[position + i]);
                        if (value < 0) return std::nullopt;
                        // Eight digits fill 32 bits exactly, so nothing overflows. For \x41 the
                        // value goes 4, then 4 x 16 + 5 - 4 = 65, the letter A.
                        code_point = code_point * 16 + static_cast<std::uint32_t>(value);
                    }
                    position += digits;
                    // Even \x names a code point, not a raw byte: \xE9 adds two bytes, also in a
                    // string with a b prefix.
                    append_utf8(literal.text, code_point);
                    break;
                }
                default:
                    // An unknown escape keeps its backslash, so \q stays two characters.
                    literal.text.push_back('\\');
                    literal.text.push_back(escape);
            }
        }
        return literal;
    }

    std::optional<RetailLiteral> parse_sequence(std::size_t depth) {
        // The caller must have seen an opening bracket at position. The closing one has to be of
        // the same kind, so "(1]" fails.
        const char close = input[position] == '(' ? ')' : ']';
        ++position;
        skip_space();
        if (at_end()) return std::nullopt;
        RetailLiteral literal;
        literal.kind = 3;
        // Comes before the depth test, so an empty sequence is accepted one level deeper than a
        // filled one.
        if (input[position] == close) {
            ++position;
            return literal;
        }
        // depth starts at 0, so eight filled sequences may be nested; a ninth is refused, which
        // bounds the recursion.
        if (depth + 1 > max_literal_depth) return std::nullopt;
        while (true) {
            skip_space();
            if (at_end()) return std::nullopt;
            std::optional<RetailLiteral> element = parse_value(depth + 1);
            if (!element) return std::nullopt;
            literal.items.push_back(std::move(*element));
            skip_space();
            if (at_end()) return std::nullopt;
            if (input[position] == close) {
                ++position;
                return literal;
            }
            if (input[position] != ',') return std::nullopt;
            ++position;
            skip_space();
            // Allows a trailing comma, as in ('a',). A single value in brackets without the comma
            // is also a sequence of one.
            if (!at_end() && input[position] == close) {
                ++position;
                return literal;
            }
            // Tested after a comma that is not a trailing one, so 32 elements pass and a 33rd is
            // refused.
            if (literal.items.size() >= max_sequence_elements || at_end()) return std::nullopt;
        }
    }

    void skip_space() {
        while (!at_end() && is_space(input[position]))
            ++position;
    }
    bool at_end() const { return position >= input.size(); }

    // UTF-8 of one code point; surrogates and values past U+10FFFF add
    // nothing, so a decoded text is always valid UTF-8.
    static void append_utf8(std::string& out, std::uint32_t cp) {
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            // The lead byte marks the length and each later byte carries six bits. U+00E9 gives
            // 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9.
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            if (cp >= 0xD800 && cp <= 0xDFFF) return;
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp <= 0x10FFFF) {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }

private:
    std::optional<RetailLiteral> parse_scalar() {
        const std::size_t begin = position;
        while (!at_end()) {
            const char c = input[position];
            // The delimiter is left unread, because parse_sequence must still see the comma or
            // bracket.
            if (c == ')' || c == ',' || c == ']' || is_space(c)) break;
            ++position;
        }
        if (position == begin) return std::nullopt;
        std::string text(input.substr(begin, position - begin));
        // Other bare words are refused, and that makes the whole literal fail.
        if (text != "None" && text != "True" && text != "False" && !whole_number(text))
            return std::nullopt;
        return RetailLiteral{2, std::move(text), {}};
    }

    std::string_view input;
    std::size_t position = 0;
};

namespace {

std::string translate_vote_text(std::string_view text,
                                const GenericVotingModel::Translator& translator) {
    if (translator) {
        std::string translated = translator(text);
        // An empty or unchanged answer counts as no translation, so the English table is tried
        // next and the text itself comes last.
        if (!translated.empty() && translated != text) return translated;
    }
    for (const EnglishVoteText& entry : retail_english_strings)
        if (entry.key == text) return std::string(entry.text);
    return std::string(text);
}

bool decimal_digits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A decimal index below limit, or none.
std::optional<std::size_t> index_below(std::string_view digits, std::size_t limit) {
    if (!decimal_digits(digits)) return std::nullopt;
    std::size_t value = 0;
    for (char c : digits) {
        value = value * 10 + static_cast<std::size_t>(c - '0');
        // Checked after each digit, so value stays below the limit before the next multiplication
        // and a long digit string cannot overflow. With limit 10, "12" goes 1, then 12, and gives
        // none.
        if (value >= limit) return std::nullopt;
    }
    return value;
}

std::string fill_template(std::string_view format, const std::vector<std::string>& arguments) {
    std::string out;
    out.reserve(format.size() + 32);
    for (std::size_t i = 0; i < format.size();) {
        const char c = format[i];
        // Doubled braces are tested before a placeholder, so "{{0}}" comes out as "{0}" and is not
        // filled.
        if (c == '{' && i + 1 < format.size() && format[i + 1] == '{') {
            out.push_back('{');
            i += 2;
        } else if (c == '}' && i + 1 < format.size() && format[i + 1] == '}') {
            out.push_back('}');
            i += 2;
        } else if (c == '{') {
            const std::size_t close = format.find('}', i + 1);
            if (close != std::string_view::npos) {
                std::string_view field = format.substr(i + 1, close - i - 1);
                // A conversion or format part is ignored: "{0!r}" and "{0:>5}" both read as 0.
                field = field.substr(0, field.find_first_of("!:"));
                if (const auto index = index_below(field, arguments.size())) {
                    // The argument is copied to the output and not scanned again, so braces inside
                    // it stay as written.
                    out += arguments[*index];
                    i = close + 1;
                    continue;
                }
            }
            // No closing brace or no valid index: the brace is copied and the rest follows as
            // plain text. With two arguments "{7}" stays "{7}".
            out.push_back(c);
            ++i;
        } else {
            out.push_back(c);
            ++i;
        }
    }
    return out;
}

std::optional<std::string> decode_literal(std::string_view trimmed,
                                          const GenericVotingModel::Translator& translator) {
    RetailLiteralParser parser(trimmed);
    std::optional<RetailLiteral> value = parser.parse_value(0);
    if (!value) return std::nullopt;
    parser.skip_space();
    // The literal must be the whole text; anything but space after it refuses the decode.
    if (!parser.at_end()) return std::nullopt;
    // Accepts (key, (arguments)) or ((key, (indices)), (arguments)). Without a translator,
    // ('MAP_VOTED_MESSAGE', ('Arena',)) becomes "Next map will be Arena".
    if (value->kind != 3 || value->items.size() != 2 || value->items[1].kind != 3)
        return std::nullopt;
    const RetailLiteral& head = value->items[0];
    // A view into value, which must therefore stay alive until the template is filled.
    std::string_view key;
    std::vector<std::size_t> translated;
    if (head.kind == 1) {
        key = head.text;
    } else if (head.kind == 3 && head.items.size() == 2 && head.items[0].kind == 1 &&
               head.items[1].kind == 3) {
        key = head.items[0].text;
        // These are positions of arguments that are message keys themselves and need translating.
        // Entries that are not small decimal numbers are skipped.
        for (const RetailLiteral& item : head.items[1].items) {
            if (item.kind != 2) continue;
            if (const auto index = index_below(item.text, max_sequence_elements))
                translated.push_back(*index);
        }
    } else {
        return std::nullopt;
    }
    if (key.empty() || key.size() > max_key_bytes || !printable(key)) return std::nullopt;
    std::vector<std::string> arguments;
    for (const RetailLiteral& item : value->items[1].items)
        arguments.push_back(item.kind == 3 ? std::string() : item.text);
    for (std::size_t index : translated)
        if (index < arguments.size())
            arguments[index] = translate_vote_text(arguments[index], translator);
    return fill_template(translate_vote_text(key, translator), arguments);
}

}  // namespace

std::string GenericVotingModel::decode_retail_literal(std::string_view text,
                                                      const Translator& translator) {
    while (!text.empty() && is_space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_space(text.back()))
        text.remove_suffix(1);
    // Text made only of space gives an empty result, not the fallback phrase.
    if (text.empty()) return {};
    if (std::optional<std::string> decoded = decode_literal(text, translator)) return *decoded;
    if (text.size() <= max_fallback_bytes && printable(text)) return std::string(text);
    return std::string(fallback_text);
}

std::string GenericVotingModel::decode_retail_literal(std::string_view text) {
    return decode_retail_literal(text, Translator{});
}

}  // namespace quarrion::frontend
