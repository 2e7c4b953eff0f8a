#pragma once
#include <span>
#include <string>
#include <string_view>

namespace quarrion::frontend {

class LocalizationCatalog;

struct EnglishTextEntry {
    std::string_view key;
    std::string_view text;
};

// The built-in English texts, each key once.
std::span<const EnglishTextEntry> english_text_table();

// A key's built-in English words: literal text, the objective composites, the
// table, prefab names, then readable words made from an upper-case key; any
// other key comes back unchanged.
std::string english_text(std::string_view key);

// The readable words of an upper-case key ("GAME_MODE_TDM" reads
// "Game Mode TDM"), without the table.
std::string readable_key_text(std::string_view key);

// The frontend's one way of turning a key into words: a "LITERAL|" text is
// shown as written and never looked up; otherwise the catalogue, then the
// built-in English text.
std::string localized_text(const LocalizationCatalog& catalog, std::string_view key);

// Outside text (player names, chat) made safe to draw as a key: the
// "LITERAL|" prefix and the text cut to valid UTF-8 of at most 256 code points,
// control characters made spaces.
std::string literal_text(std::string_view text);
// literal_text written into out, reusing the storage out holds.
void assign_literal_text(std::string& out, std::string_view text);
// The first line of an outside message (a status line, a service's answer)
// as literal_text.
std::string literal_first_line(std::string_view text);

inline constexpr std::string_view literal_prefix = "LITERAL|";

}  // namespace quarrion::frontend
