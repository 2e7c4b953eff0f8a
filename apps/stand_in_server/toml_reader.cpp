/*
 * Turns configuration text into a flat map of typed values, one line at a time. `parse_toml` cuts
 * off a line, tracks the current section and hands what follows '=' to `value_at`, which uses
 * `basic_string` for quoted text. The readers share a cursor, `at`, that they move past what they
 * consumed, and report unreadable text as an empty optional, which `parse_toml` turns into a
 * message with the line number. The first refusal ends the parse, so a caller gets a whole
 * document or none. A value must end on its own line, arrays included.
 */
#include "apps/stand_in_server/toml_reader.h"

#include <cctype>
#include <charconv>

namespace quarrion::stand_in {

namespace {

constexpr std::size_t max_text_bytes = 1u << 20;

bool bare_key_char(char c) {
    // `isalnum` is undefined for negative values, so bytes above 0x7F need the cast where char is
    // signed.
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
}

void skip_blanks(std::string_view line, std::size_t& at) {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t'))
        ++at;
}

// A basic string starting at the opening quote; `at` ends past the closing one.
std::optional<std::string> basic_string(std::string_view line, std::size_t& at) {
    std::string out;
    // Skips the opening quote unchecked; the caller must have seen it at `at`.
    ++at;
    while (at < line.size()) {
        const char c = line[at++];
        if (c == '"') return out;
        // Compared as unsigned so that UTF-8 bytes from 0x80 up pass through; as negative chars
        // they would be refused as control characters.
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t') return std::nullopt;
        if (c != '\\') {
            out.push_back(c);
            continue;
        }
        if (at >= line.size()) return std::nullopt;
        const char e = line[at++];
        switch (e) {
            case 'b':
                out.push_back('\b');
                break;
            case 't':
                out.push_back('\t');
                break;
            case 'n':
                out.push_back('\n');
                break;
            case 'f':
                out.push_back('\f');
                break;
            case 'r':
                out.push_back('\r');
                break;
            case '"':
                out.push_back('"');
                break;
            case '\\':
                out.push_back('\\');
                break;
            case 'u': {
                // `at` never passes the line's size, so the subtraction cannot wrap.
                if (line.size() - at < 4) return std::nullopt;
                unsigned code = 0;
                const auto [end, ec] =
                    std::from_chars(line.data() + at, line.data() + at + 4, code, 16);
                // `from_chars` stops at the first non-hex character without an error, so the end
                // is checked too: "00g1" would otherwise read as 0.
                if (ec != std::errc{} || end != line.data() + at + 4) return std::nullopt;
                at += 4;
                if (code < 0x80) {
                    out.push_back(static_cast<char>(code));
                } else if (code < 0x800) {
                    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
                    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
                } else {
                    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
                    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
                    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
                }
                break;
            }
            default:
                return std::nullopt;
        }
    }
    return std::nullopt;
}

std::optional<TomlValue> value_at(std::string_view line, std::size_t& at) {
    if (at >= line.size()) return std::nullopt;
    if (line[at] == '"') {
        auto text = basic_string(line, at);
        if (!text) return std::nullopt;
        return TomlValue{std::move(*text)};
    }
    if (line[at] == '[') {
        std::vector<std::string> items;
        ++at;
        for (;;) {
            skip_blanks(line, at);
            // Tested before each item, which also lets an empty array and a trailing comma
            // through.
            if (at < line.size() && line[at] == ']') {
                ++at;
                return TomlValue{std::move(items)};
            }
            if (at >= line.size() || line[at] != '"') return std::nullopt;
            auto text = basic_string(line, at);
            if (!text) return std::nullopt;
            items.push_back(std::move(*text));
            skip_blanks(line, at);
            if (at < line.size() && line[at] == ',') ++at;
        }
    }
    // A bare word ends at a blank or '#', so `5#note` reads as 5.
    std::size_t end = at;
    while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '#')
        ++end;
    const std::string_view word = line.substr(at, end - at);
    at = end;
    if (word == "true") return TomlValue{true};
    if (word == "false") return TomlValue{false};
    std::int64_t integer = 0;
    // `from_chars` does not accept a leading plus.
    const char* first = word.data() + (word.starts_with('+') ? 1 : 0);
    auto [int_end, int_ec] = std::from_chars(first, word.data() + word.size(), integer);
    // The whole word must be consumed: "30.5" stops at the dot and goes on to the float attempt.
    if (int_ec == std::errc{} && int_end == word.data() + word.size() && !word.empty())
        return TomlValue{integer};
    double number = 0.0;
    auto [real_end, real_ec] = std::from_chars(first, word.data() + word.size(), number);
    // Requiring a dot refuses "inf", "nan" and "1e5", and keeps an integer too big for 64 bits
    // from quietly becoming a rounded double.
    if (real_ec == std::errc{} && real_end == word.data() + word.size() && !word.empty() &&
        word.find('.') != std::string_view::npos)
        return TomlValue{number};
    return std::nullopt;
}

// Takes `at` by value, so the caller's cursor stays put.
bool only_comment(std::string_view line, std::size_t at) {
    skip_blanks(line, at);
    return at == line.size() || line[at] == '#';
}

}  // namespace

// The pointer refers into `values`, so it must not outlive the document; an absent key gives null.
const TomlValue* TomlDocument::find(const std::string& key) const {
    const auto found = values.find(key);
    return found == values.end() ? nullptr : &found->second;
}

std::optional<TomlDocument> parse_toml(std::string_view text, std::string& error) {
    if (text.size() > max_text_bytes) {
        error = "the configuration is larger than 1 MiB";
        return std::nullopt;
    }
    TomlDocument document;
    std::string section;
    std::size_t number = 0;
    while (!text.empty()) {
        // Counted before blank and comment lines are skipped, so messages match the file's own
        // numbering from 1.
        ++number;
        const std::size_t newline = text.find('\n');
        std::string_view line = text.substr(0, newline);
        // The last line may lack a newline; `npos + 1` wraps to 0 and would yield the same text
        // forever.
        text = newline == std::string_view::npos ? std::string_view{} : text.substr(newline + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        const auto refuse = [&](const char* what) {
            error = "line " + std::to_string(number) + " of the configuration " + what;
            return std::nullopt;
        };
        std::size_t at = 0;
        skip_blanks(line, at);
        if (at == line.size() || line[at] == '#') continue;
        if (line[at] == '[') {
            // Stops at the first ']', so `[[x]]` is refused for the bracket left over.
            const std::size_t close = line.find(']', at);
            if (close == std::string_view::npos || !only_comment(line, close + 1))
                return refuse("has a broken section header");
            const std::string_view name = line.substr(at + 1, close - at - 1);
            if (name.empty()) return refuse("has an empty section name");
            for (const char c : name)
                if (!bare_key_char(c) && c != '.') return refuse("has a broken section header");
            section = std::string(name);
            continue;
        }
        const std::size_t key_start = at;
        while (at < line.size() && bare_key_char(line[at]))
            ++at;
        if (at == key_start) return refuse("does not start with a key");
        const std::string key(line.substr(key_start, at - key_start));
        skip_blanks(line, at);
        if (at >= line.size() || line[at] != '=') return refuse("has no '=' after its key");
        ++at;
        skip_blanks(line, at);
        std::optional<TomlValue> value = value_at(line, at);
        // `value_at` stops right after one value; the second test refuses leftovers, as in `a = 5
        // 6`.
        if (!value || !only_comment(line, at)) return refuse("has a value that cannot be read");
        const std::string full = section.empty() ? key : section + "." + key;
        // `emplace` leaves an existing entry alone and reports false. A section header may appear
        // twice, but `b` under `[a]` is "a.b" both times and is refused.
        if (!document.values.emplace(full, std::move(*value)).second)
            return refuse("repeats a key");
    }
    return document;
}

}  // namespace quarrion::stand_in
