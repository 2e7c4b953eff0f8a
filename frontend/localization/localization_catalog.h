#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quarrion::frontend {

// One offered language.
struct LanguageInfo {
    std::string code;         // 1 to 32 bytes of ASCII letters, digits and '-'
    std::string native_name;  // shown in the settings menu
    std::string font_asset;   // a font with the script's glyphs; may be empty
};

// The translated texts of every offered language, read from one JSON file or
// a folder of one file per language, and reloaded when a file changes. A key
// is looked up in the active language, its base language and the fallback
// language. A failed load keeps the previous content. Main thread only.
class LocalizationCatalog {
public:
    // Where one key and its text lie in a language's bytes.
    struct TextEntry {
        std::uint32_t key_offset = 0;
        std::uint32_t key_size = 0;
        std::uint32_t text_offset = 0;
        std::uint32_t text_size = 0;
    };
    // A load copies every key and text once into one buffer per language, so
    // that building and releasing a catalogue costs a few allocations rather
    // than a few per text.
    struct Language {
        LanguageInfo info;
        std::vector<char> bytes;
        std::vector<TextEntry> texts;  // sorted by key, keys unique
    };

    explicit LocalizationCatalog(std::filesystem::path path);

    bool load();
    // Loads again when the set of files or a modification time changed; true
    // when nothing needed doing or the reload succeeded.
    bool reload_if_changed();
    // A locale tag ("pt_br", "zh-Hant-TW") or a retail language name
    // ("brazilian"); falls back to the tag's base language.
    bool set_active_locale(std::string_view tag);

    // Views stay valid until the next successful load.
    std::optional<std::string_view> lookup(std::string_view key) const;
    std::string_view active_locale() const { return active; }
    std::string_view active_font_asset() const;
    const LanguageInfo* find_language(std::string_view code) const;
    std::span<const LanguageInfo> languages() const { return language_list; }
    std::uint64_t generation() const { return generation_; }
    std::string_view last_error() const { return error; }
    const std::filesystem::path& path() const { return root; }

    using ModificationTimes = std::map<std::filesystem::path, std::filesystem::file_time_type>;

private:
    std::filesystem::path root;
    std::map<std::string, Language, std::less<>> locales;
    std::vector<LanguageInfo> language_list;
    std::string active = "en";
    std::string fallback = "en";
    ModificationTimes modification_times;
    // The folder's own time when its files were last read: a file added,
    // removed or renamed changes it.
    std::optional<std::filesystem::file_time_type> folder_time;
    std::uint64_t generation_ = 0;
    std::string error;
};

// Whether text is 1 to 32 bytes of ASCII letters, digits and '-'.
bool is_locale_code(std::string_view text);

}  // namespace quarrion::frontend
