/*
 * Loads translated texts from one JSON file or a folder of files, checks them against fixed bounds
 * and answers key lookups from compact per-language buffers. A load fills a Pending object first
 * and moves it into the catalogue only after each check has passed, so a failure leaves the old
 * texts in place. Recorded modification times let reload_if_changed skip the reading when nothing
 * moved. The active and fallback codes steer the order in which lookup tries languages, and
 * generation_ rises whenever lookups may start to answer differently.
 */
#include "frontend/localization/localization_catalog.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <limits>
#include <system_error>
#include <utility>

#include "core/ascii_case.h"
#include "core/json_nesting.h"
#include "core/utf8.h"
#include "frontend/localization/localization_limits.h"

namespace quarrion::frontend {

namespace fs = std::filesystem;
namespace catalog_limits = localization_limits;
using nlohmann::json;

namespace {

bool is_ascii_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_ascii_digit(char c) {
    return c >= '0' && c <= '9';
}

// A text never holds more code points than bytes, so a limit of text.size() cannot cut it short.
// The prefix is therefore the whole text exactly when all of it is valid.
bool valid_utf8(std::string_view text) {
    return core::utf8_code_point_prefix_length(text, text.size()) == text.size();
}

// A JSON string of at most max_bytes bytes of valid UTF-8.
bool is_bounded(const json& value, std::size_t max_bytes) {
    if (!value.is_string()) return false;
    const auto& text = value.get_ref<const std::string&>();
    return text.size() <= max_bytes && valid_utf8(text);
}

std::optional<std::string> bounded_text(const json& value, std::size_t max_bytes) {
    if (!is_bounded(value, max_bytes)) return std::nullopt;
    return value.get<std::string>();
}

// The member's bounded text, or the default when the member is absent.
std::optional<std::string> member_text(const json& object, const char* name,
                                       std::string_view fallback, std::size_t max_bytes) {
    const auto it = object.find(name);
    if (it == object.end()) return std::string(fallback);
    // A member that is present but not a string, too long or not valid UTF-8 gives nullopt, not
    // the default, so a mistake in the file is reported instead of hidden.
    return bounded_text(*it, max_bytes);
}

// A missing version reads as 0, which the loaders refuse because they accept 1. A version that is
// a string makes get throw, and load turns that into an error.
std::uint64_t schema_version(const json& root) {
    const auto it = root.find("schema_version");
    return it == root.end() ? 0 : it->get<std::uint64_t>();
}

// What one load builds before it replaces the catalogue's content.
struct Pending {
    std::map<std::string, LocalizationCatalog::Language, std::less<>> locales;
    std::vector<LanguageInfo> languages;
    LocalizationCatalog::ModificationTimes times;
    // A folder has no setting for the active or fallback language, so these two keep what load put
    // here unless a single file overwrites them.
    std::string active;
    std::string fallback = "en";
};

// A document's object members iterate in key order, so a language's texts are
// stored sorted as they come, ready for the lookup's binary search.
static_assert(std::is_same_v<json::object_t, std::map<std::string, json, std::less<>>>);

// Entries hold offsets, so a view must be built against the same language's bytes the entry was
// made for.
std::string_view key_of(const LocalizationCatalog::Language& language,
                        const LocalizationCatalog::TextEntry& entry) {
    return {language.bytes.data() + entry.key_offset, entry.key_size};
}

// Checks one language object and adds it to pending, returning an empty string on success or the
// error text. The first bad entry refuses the whole language, and the callers then give up the
// whole load.
std::string add_locale(Pending& pending, const std::string& code, const json& object) {
    if (!is_locale_code(code) || !object.is_object()) return "invalid locale entry: " + code;
    const auto strings = object.find("strings");
    if (strings == object.end() || !strings->is_object() ||
        strings->size() > catalog_limits::max_strings)
        return "invalid locale entry: " + code;
    const auto native_name =
        member_text(object, "native_name", code, catalog_limits::max_native_name_bytes);
    const auto font_asset =
        member_text(object, "font_asset", "", catalog_limits::max_font_asset_bytes);
    if (!native_name || !font_asset) return "invalid locale metadata: " + code;

    LocalizationCatalog::Language language;
    language.info = {code, *native_name, *font_asset};
    // The texts are checked and measured first, then copied into a buffer of
    // exactly their size; the views point into the parsed document.
    std::vector<std::pair<std::string_view, std::string_view>> accepted;
    // Reserving for each string up front means the list is filled without growing.
    accepted.reserve(strings->size());
    std::size_t total = 0;
    for (const auto& [key, value] : strings->items()) {
        if (key.empty() || key.size() > catalog_limits::max_key_bytes || !valid_utf8(key) ||
            !is_bounded(value, catalog_limits::max_text_bytes))
            return "invalid translation in locale: " + code;
        const auto& text = value.get_ref<const std::string&>();
        accepted.emplace_back(key, text);
        total += key.size() + text.size();
    }
    // Offsets and sizes are stored in 32 bits, and this check keeps the casts below from losing
    // bits. With the present limits the largest total is 16,384 * (256 + 8,192) = 138,412,032
    // bytes, well under it, but raising them could change that.
    if (total > std::numeric_limits<std::uint32_t>::max())
        return "invalid translation in locale: " + code;
    language.bytes.reserve(total);
    language.texts.reserve(accepted.size());
    // Returns where the part begins, so the offset must be taken before the insert moves the end.
    const auto append = [&](std::string_view part) {
        const auto offset = static_cast<std::uint32_t>(language.bytes.size());
        language.bytes.insert(language.bytes.end(), part.begin(), part.end());
        return offset;
    };
    for (const auto& [key, text] : accepted) {
        LocalizationCatalog::TextEntry entry;
        entry.key_size = static_cast<std::uint32_t>(key.size());
        entry.key_offset = append(key);
        entry.text_size = static_cast<std::uint32_t>(text.size());
        entry.text_offset = append(text);
        language.texts.push_back(entry);
    }
    // Tested before either container changes, so that languages and locales keep the same set of
    // codes. Keys of one JSON object are unique, so a clash comes from two files in a folder
    // naming the same locale.
    if (pending.locales.contains(code)) return "duplicate locale entry: " + code;
    // The info is copied here before the language is moved into the map on the next step.
    pending.languages.push_back(language.info);
    pending.locales.emplace(code, std::move(language));
    return {};
}

// The whole file, or an error naming what failed.
std::optional<std::string> read_bounded(const fs::path& file, const std::string& inspect_prefix,
                                        const std::string& open_error, std::string& error) {
    std::error_code ec;
    // The size is asked before opening, so an oversized file is refused without allocating a
    // buffer for it.
    const auto size = fs::file_size(file, ec);
    if (ec) {
        error = inspect_prefix + ec.message();
        return std::nullopt;
    }
    if (size > catalog_limits::max_file_bytes) {
        error = "localization file exceeds the 8 MiB safety limit";
        return std::nullopt;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = open_error;
        return std::nullopt;
    }
    std::string bytes(static_cast<std::size_t>(size), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A file that shrank since its size was read gives fewer bytes, and the unused tail of zeros
    // is cut off before parsing.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    // A file that grew since its size was read is refused rather than cut.
    if (in.peek() != std::char_traits<char>::eof()) {
        error = "localization file exceeds the 8 MiB safety limit";
        return std::nullopt;
    }
    return bytes;
}

// A file whose time cannot be read is left out of the map; the load itself still succeeds.
void record_time(LocalizationCatalog::ModificationTimes& times, const fs::path& file) {
    std::error_code ec;
    const auto time = fs::last_write_time(file, ec);
    if (!ec) times[file] = time;
}

// Both load_directory and current_times pick files with this test. They must agree, or the
// comparison of recorded and current times would see a change at each listing.
bool is_localization_file(const fs::directory_entry& entry) {
    std::error_code ec;
    return entry.path().extension() == ".json" && entry.is_regular_file(ec);
}

std::string load_single_file(const fs::path& file, Pending& pending) {
    std::string error;
    const auto bytes = read_bounded(
        file, "cannot inspect localization size: ", "cannot open localization file", error);
    if (!bytes) return error;
    // Nesting is judged on the raw bytes, before the parser builds a document from them.
    if (const auto fault = core::json_nesting_fault(*bytes))
        return "invalid localization JSON: " + *fault;
    json root = json::parse(*bytes);
    // The contains test must come before root["locales"], because operator[] on a non-const object
    // inserts a missing member.
    if (!root.is_object() || schema_version(root) != 1 || !root.contains("locales") ||
        !root["locales"].is_object())
        return "localization file must contain schema_version 1 and a locales object";
    json& locales = root["locales"];
    if (locales.empty() || locales.size() > catalog_limits::max_languages)
        return "localization file has an invalid locale count";
    const auto active = member_text(root, "active_locale", "en", catalog_limits::max_code_bytes);
    const auto fallback =
        member_text(root, "fallback_locale", "en", catalog_limits::max_code_bytes);
    if (!active || !fallback || !is_locale_code(*active) || !is_locale_code(*fallback))
        return "active_locale and fallback_locale must be BCP-47 style tags";
    // The file's own active_locale replaces the code load carried over, so reloading a single file
    // returns to the language it names, or "en" if it names none.
    pending.active = *active;
    pending.fallback = *fallback;
    for (auto& [code, object] : locales.items()) {
        std::string failure = add_locale(pending, code, object);
        if (!failure.empty()) return failure;
    }
    record_time(pending.times, file);
    return {};
}

// Reads each file as one language. One bad file fails the whole folder, while an empty folder
// succeeds with no languages.
std::string load_directory(const fs::path& folder, Pending& pending) {
    std::vector<fs::path> files;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (is_localization_file(*it)) files.push_back(it->path());
    // An error during the walk also ends the loop, so it has to be told apart from a normal end
    // here.
    if (ec) return "cannot enumerate localization directory: " + ec.message();
    // Directory order is unspecified. Sorting makes the order of loading, and so which error is
    // reported first, the same on each run.
    std::sort(files.begin(), files.end());
    if (files.size() > catalog_limits::max_languages)
        return "localization directory exceeds the 64-language limit";
    for (const fs::path& file : files) {
        const std::string file_text = file.string();
        std::string error;
        const auto bytes = read_bounded(file, "cannot inspect localization file: ",
                                        "cannot open localization file: " + file_text, error);
        if (!bytes) return error;
        if (const auto fault = core::json_nesting_fault(*bytes))
            return "invalid localization JSON: " + *fault;
        json root = json::parse(*bytes);
        if (!root.is_object() || schema_version(root) != 1)
            return "localization file must use schema_version 1: " + file_text;
        // A file without a "locale" member takes its code from its name, so "pt-BR.json" offers
        // "pt-BR". That default is not bounded here; add_locale checks it with is_locale_code.
        const auto code =
            member_text(root, "locale", file.stem().string(), catalog_limits::max_code_bytes);
        if (!code) return "invalid locale code in localization file: " + file_text;
        std::string failure = add_locale(pending, *code, root);
        if (!failure.empty()) return failure;
        record_time(pending.times, file);
    }
    return {};
}

// The files a load would read with their times; nothing on any error.
std::optional<LocalizationCatalog::ModificationTimes> current_times(const fs::path& path,
                                                                    bool directory) {
    LocalizationCatalog::ModificationTimes times;
    std::error_code ec;
    if (!directory) {
        const auto time = fs::last_write_time(path, ec);
        if (ec) return std::nullopt;
        times[path] = time;
        return times;
    }
    for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
        if (!is_localization_file(*it)) continue;
        const auto time = fs::last_write_time(it->path(), ec);
        if (ec) return std::nullopt;
        // The path is built from the same root as in load_directory, so the two maps can be
        // compared directly.
        times[it->path()] = time;
    }
    if (ec) return std::nullopt;
    return times;
}

// Whether nothing read at the last load changed, asked of the file system
// without listing the folder (a listing asks the heap for every entry): the
// folder's own time tells of files added, removed or renamed, each file's
// time of its own edits.
bool unchanged_since_load(const fs::path& root, bool directory,
                          const std::optional<fs::file_time_type>& folder_time,
                          const LocalizationCatalog::ModificationTimes& times) {
    std::error_code ec;
    if (directory) {
        // Without a recorded folder time nothing is known about added or removed files, so the
        // caller has to list the folder.
        if (!folder_time) return false;
        const auto time = fs::last_write_time(root, ec);
        if (ec || time != *folder_time) return false;
    } else if (times.empty()) {
        // The loop below would pass an empty map as unchanged. A single file that was absent at
        // the last load, or never loaded, must count as changed.
        return false;
    }
    for (const auto& [path, time] : times) {
        const auto now = fs::last_write_time(path, ec);
        if (ec || now != time) return false;
    }
    return true;
}

// The folder's time, taken before its files are read, so that an edit
// made while they are read is seen at the next check.
std::optional<fs::file_time_type> folder_time_of(const fs::path& root, bool directory) {
    if (!directory) return std::nullopt;
    std::error_code ec;
    const auto time = fs::last_write_time(root, ec);
    return ec ? std::nullopt : std::optional(time);
}

// Maps a plain language name to its tag. The names are lower case because set_active_locale lowers
// its input before comparing.
struct RetailLanguage {
    std::string_view name;
    std::string_view code;
};
constexpr std::array<RetailLanguage, 11> retail_languages{{
    {"english", "en"},
    {"russian", "ru"},
    {"japanese", "ja"},
    {"german", "de"},
    {"french", "fr"},
    {"spanish", "es"},
    {"mexican", "es-MX"},
    {"brazilian", "pt-BR"},
    {"italian", "it"},
    {"polish", "pl"},
    {"turkish", "tr"},
}};

// Canonical letter case by subtag: "zh-hant-tw" gives "zh-Hant-TW".
std::optional<std::string> canonical_tag(const std::string& lower) {
    // The input must already be lower case: the letter arithmetic below would turn a capital into
    // another character. Subtags after the first are capitalised by length, two or three letters
    // fully and four letters at the front, and digits stay as they are.
    std::string out;
    std::size_t start = 0;
    bool first = true;
    while (true) {
        const std::size_t hyphen = lower.find('-', start);
        const bool last = hyphen == std::string::npos;
        std::string subtag = lower.substr(start, last ? std::string::npos : hyphen - start);
        if (subtag.empty()) {
            if (!last || first) return std::nullopt;  // leading or doubled hyphen
            // "en-" thus comes back as "en-", and set_active_locale can still reach "en" through
            // the part before the hyphen.
            break;                                    // a trailing hyphen stays
        }
        if (!first) {
            if (subtag.size() == 2 || subtag.size() == 3) {
                for (char& c : subtag)
                    if (is_ascii_letter(c)) c = static_cast<char>(c - 'a' + 'A');
            } else if (subtag.size() == 4 && is_ascii_letter(subtag[0])) {
                subtag[0] = static_cast<char>(subtag[0] - 'a' + 'A');
            }
        }
        out += subtag;
        first = false;
        if (last) break;
        out += '-';
        start = hyphen + 1;
    }
    return out;
}

}  // namespace

// Only length and alphabet are checked, not the structure of the tag: "--" passes here, though
// canonical_tag refuses it.
bool is_locale_code(std::string_view text) {
    if (text.empty() || text.size() > catalog_limits::max_code_bytes) return false;
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return is_ascii_letter(c) || is_ascii_digit(c) || c == '-'; });
}

// Only stores the path; the catalogue stays empty until load is called.
LocalizationCatalog::LocalizationCatalog(fs::path path) : root(std::move(path)) {}

// Reads everything again whatever the recorded times say. A missing path is a success with an
// empty catalogue, while other failures set error and keep the previous texts, times and
// generation.
bool LocalizationCatalog::load() {
    error.clear();
    if (root.empty()) {
        error = "localization path is empty";
        return false;
    }
    std::error_code ec;
    const auto status = fs::status(root, ec);
    // A missing path may also set ec, so the file type decides which case this is.
    if (ec && status.type() != fs::file_type::not_found) {
        error = "cannot inspect localization file: " + ec.message();
        return false;
    }
    if (status.type() == fs::file_type::not_found) {
        locales.clear();
        language_list.clear();
        modification_times.clear();
        folder_time.reset();
        active = "en";
        fallback = "en";
        ++generation_;
        return true;
    }

    Pending pending;
    // Carries the player's present language through a folder reload; a single file overwrites it
    // with its own choice.
    pending.active = active;
    const std::optional<fs::file_time_type> read_folder_time =
        folder_time_of(root, fs::is_directory(status));
    // Covers what the parser and the JSON conversions throw, so malformed input ends as an error
    // text like the other failures.
    try {
        const auto again = fs::status(root, ec);
        std::string failure;
        if (ec) {
            failure = "cannot inspect localization directory: " + ec.message();
        } else if (!fs::is_directory(again)) {
            failure = load_single_file(root, pending);
        } else {
            failure = load_directory(root, pending);
        }
        if (!failure.empty()) {
            error = std::move(failure);
            return false;
        }
    } catch (const std::exception& e) {
        error = std::string("invalid localization JSON: ") + e.what();
        return false;
    }

    if (pending.locales.empty()) {
        active = "en";
        fallback = "en";
    } else {
        // The fallback must name a loaded language if there is one. With only "de" and "fr" loaded
        // and "en" asked for, the first code in order, "de", is taken, and an active code that is
        // not loaded becomes "de" too.
        if (pending.locales.contains(pending.fallback)) {
            fallback = pending.fallback;
        } else if (pending.locales.contains("en")) {
            fallback = "en";
        } else {
            fallback = pending.locales.begin()->first;
        }
        active = pending.locales.contains(pending.active) ? pending.active : fallback;
    }
    // Files are read in path order and may name a code unlike their file name, so the list is
    // sorted by code here.
    std::sort(pending.languages.begin(), pending.languages.end(),
              [](const LanguageInfo& a, const LanguageInfo& b) { return a.code < b.code; });
    // From here on nothing can refuse the load. Replacing locales ends the life of views and
    // pointers handed out earlier.
    locales = std::move(pending.locales);
    language_list = std::move(pending.languages);
    modification_times = std::move(pending.times);
    folder_time = read_folder_time;
    ++generation_;
    return true;
}

// Works from cheap to costly: the recorded times, then a listing of the files, then a full load. A
// failed load keeps the old times, so the next call tries again.
bool LocalizationCatalog::reload_if_changed() {
    if (root.empty()) return true;
    std::error_code ec;
    const auto status = fs::status(root, ec);
    // Unlike load, a path that has vanished keeps the texts already loaded.
    if (status.type() == fs::file_type::not_found) return true;
    if (ec) return false;
    const bool directory = fs::is_directory(status);
    if (unchanged_since_load(root, directory, folder_time, modification_times)) return true;
    // Taken before the listing, so a file added while the listing runs still shows as a newer
    // folder time at the next check.
    const std::optional<fs::file_time_type> listed_folder_time = folder_time_of(root, directory);
    const auto times = current_times(root, directory);
    if (!times) return false;
    if (*times == modification_times) {
        // The folder changed but its localization files did not, for instance because some other
        // file was added. Remembering the new time lets the next check stop at the cheap test.
        folder_time = listed_folder_time;
        return true;
    }
    return load();
}

// Brings the tag to the usual spelling, then tries it whole and by its base language. On false the
// active language is unchanged.
bool LocalizationCatalog::set_active_locale(std::string_view tag) {
    if (tag.empty() || tag.size() > catalog_limits::max_code_bytes) return false;
    std::string lower(tag);
    for (char& c : lower) {
        // Underscores become hyphens, so "pt_BR" turns into "pt-br" and canonical_tag makes it
        // "pt-BR".
        if (c == '_') c = '-';
        c = core::ascii_lower(c);
        if (!is_ascii_letter(c) && !is_ascii_digit(c) && c != '-') return false;
    }
    std::optional<std::string> code;
    for (const RetailLanguage& language : retail_languages)
        if (language.name == lower) code = std::string(language.code);
    // Stored codes are compared exactly, letter case included, so the tag needs its canonical case
    // before the search.
    if (!code) code = canonical_tag(lower);
    if (!code) return false;

    std::string chosen;
    if (locales.contains(*code)) {
        chosen = *code;
    } else if (const auto hyphen = code->find('-');
               hyphen != std::string::npos && locales.contains(code->substr(0, hyphen))) {
        // The base ends at the first hyphen: "zh-Hant-TW" falls back to "zh", without trying
        // "zh-Hant".
        chosen = code->substr(0, hyphen);
    } else {
        return false;
    }
    // Choosing the language already in use does not raise the generation.
    if (chosen != active) {
        active = std::move(chosen);
        ++generation_;
    }
    return true;
}

// For an active "pt-BR" with fallback "en" the order is "pt-BR", "pt", "en". An empty translation
// counts as found and ends the search; nullopt means none of them has the key.
std::optional<std::string_view> LocalizationCatalog::lookup(std::string_view key) const {
    const auto find_in = [&](std::string_view code) -> std::optional<std::string_view> {
        const auto language = locales.find(code);
        if (language == locales.end()) return std::nullopt;
        const Language& texts = language->second;
        // The binary search relies on the texts being in the byte order of their keys, as
        // add_locale stores them.
        const auto text = std::lower_bound(
            texts.texts.begin(), texts.texts.end(), key,
            [&](const TextEntry& entry, std::string_view k) { return key_of(texts, entry) < k; });
        if (text == texts.texts.end() || key_of(texts, *text) != key) return std::nullopt;
        return std::string_view(texts.bytes.data() + text->text_offset, text->text_size);
    };
    if (auto text = find_in(active)) return text;
    if (const auto hyphen = active.find('-'); hyphen != std::string::npos)
        if (auto text = find_in(std::string_view(active).substr(0, hyphen))) return text;
    return find_in(fallback);
}

// Empty both when the active language is not loaded and when it names no font; the base language
// is not tried.
std::string_view LocalizationCatalog::active_font_asset() const {
    const auto language = locales.find(active);
    return language == locales.end() ? std::string_view{}
                                     : std::string_view(language->second.info.font_asset);
}

// Matches the code exactly. The pointer refers into the catalogue and ends with the next
// successful load.
const LanguageInfo* LocalizationCatalog::find_language(std::string_view code) const {
    const auto language = locales.find(code);
    return language == locales.end() ? nullptr : &language->second.info;
}

}  // namespace quarrion::frontend
