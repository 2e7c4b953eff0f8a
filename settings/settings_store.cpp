/*
 * Loads, saves and sets aside the client settings as a small TOML-style text file. Loading checks
 * the file's size, then read_lines feeds each line to process_line, which tracks the current
 * section in a ParseState and hands assignments to the known_keys table; the whole result is
 * validated at the end. Saving runs normalise, validate, serialise, then writes a synced temporary
 * file beside the target and renames it into place. A failed load returns the defaults with an
 * error text, and unrecognised keys are collected instead of refused.
 */
#include "settings/settings_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <fstream>
#include <set>
#include <sstream>
#include <system_error>
#include <utility>

#include "settings/decimal_text.h"

namespace quarrion::settings {
namespace fs = std::filesystem;
namespace {

// Equals 1024 * 1024, the 1 MiB named in the error text. It is tested in load before the file is
// opened, while the line limit is counted in read_lines and so covers in-memory text too.
constexpr std::uintmax_t max_file_bytes = 1'048'576;
constexpr std::size_t max_file_lines = 4096;

// ---------------------------------------------------------------- values

struct Word {
    // The spelling used in the file, without its quotes.
    std::string_view word;
    int value;
};

// The numbers are cast straight to and from GraphicsApi, so they must stay equal to the
// enumerators' values.
constexpr Word api_words[] = {{"auto", 0},   {"direct3d11", 1}, {"direct3d12", 2},
                              {"vulkan", 3}, {"opengl", 4},     {"metal", 5}};
constexpr Word antialiasing_words[] = {{"off", 0}, {"2x", 2}, {"4x", 4}};
constexpr Word quality_words[] = {{"low", 0}, {"medium", 1}, {"high", 2}};
// The numbers are the stored draw distances themselves. The match is exact: 128 is written as
// "medium", and a distance such as 100 has no word.
constexpr Word distance_words[] = {{"low", 90}, {"medium", 128}, {"high", 192}};

// Gives an empty view when no entry has the value; graphics_api_name uses that to fall back to
// "auto".
template <std::size_t N>
std::string_view word_for(const Word (&words)[N], int value) {
    for (const Word& entry : words)
        if (entry.value == value) return entry.word;
    return {};
}

// The reverse of word_for. The comparison is exact, so "High" does not match "high".
template <std::size_t N>
std::optional<int> value_for(const Word (&words)[N], std::string_view word) {
    for (const Word& entry : words)
        if (entry.word == word) return entry.value;
    return std::nullopt;
}

// The range the reader accepts; the store refuses to write anything else so
// that every saved file loads again.
bool readable_hud_scale(double scale) {
    // A NaN fails each of these comparisons and is refused, as is 0.5, which lies between auto and
    // the lowest fixed scale.
    return scale == 0.0 || (scale >= 1.0 && scale <= 4.0);
}

constexpr std::string_view hud_scale_message = "hud_scale must be 0 (auto) or between 1.0 and 4.0";

// ---------------------------------------------------------------- writer

std::string number_text(double value) {
    char buffer[64];
    // Without a precision, to_chars writes the shortest text that reads back as the same double,
    // with a point whatever the locale. It adds no terminating null, so the string is cut at
    // result.ptr.
    const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string_view bool_text(bool value) {
    return value ? "true" : "false";
}

// Puts a backslash before each quote and backslash, which parse_string takes off again: a"b is
// stored as a\"b.
std::string escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

// ---------------------------------------------------------------- reader

bool is_space(char c) {
    // The carriage return matters for files with CRLF line ends, since getline leaves it at the
    // end of the line.
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Narrows the view without copying, so the result still points into the caller's text and must not
// outlive it.
std::string_view trim(std::string_view text) {
    while (!text.empty() && is_space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_space(text.back()))
        text.remove_suffix(1);
    return text;
}

// Accepts just the two lower-case words without quotes; "True", "1" and an empty value give no
// result.
std::optional<bool> parse_bool(std::string_view text) {
    text = trim(text);
    if (text == "true") return true;
    if (text == "false") return false;
    return std::nullopt;
}

std::optional<std::uint32_t> parse_unsigned(std::string_view text) {
    // Trimmed here because parse_unsigned_decimal refuses blanks.
    return parse_unsigned_decimal(trim(text));
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// A decimal number in the "C" locale: sign, digits with an optional point
// (digits on at least one side), optional exponent. Checked here, converted by
// from_chars, which takes no locale.
std::optional<double> parse_double(std::string_view text) {
    text = trim(text);
    std::size_t at = 0;
    // Steps over a run of digits and returns how many there were, so that a missing run shows up
    // as zero.
    const auto digits = [&] {
        const std::size_t start = at;
        while (at < text.size() && is_digit(text[at]))
            ++at;
        return at - start;
    };
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    std::size_t mantissa = digits();
    if (at < text.size() && text[at] == '.') {
        ++at;
        // Digits on both sides are added up: ".5" counts 0 + 1 and "5." counts 1 + 0, so both
        // pass, while "." alone counts zero and is refused below.
        mantissa += digits();
    }
    if (mantissa == 0) return std::nullopt;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
        // An exponent mark needs digits after it, so "1e" and "1e+" are refused.
        if (digits() == 0) return std::nullopt;
    }
    if (at != text.size()) return std::nullopt;
    // from_chars takes a leading minus but not a plus. The text can't be empty here, since at
    // least one mantissa digit was found.
    if (text.front() == '+') text.remove_prefix(1);
    double value = 0.0;
    const std::from_chars_result result =
        std::from_chars(text.data(), text.data() + text.size(), value);
    // The form was checked above, but the size was not: "1e999" is well formed and fails here as
    // out of range.
    if (result.ec != std::errc{} || result.ptr != text.data() + text.size() ||
        !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<std::string> parse_string(std::string_view text) {
    text = trim(text);
    // The length test keeps a lone quote from serving as both the opening and the closing one.
    if (text.size() < 2 || text.front() != '"' || text.back() != '"') return std::nullopt;
    const std::string_view inner = text.substr(1, text.size() - 2);
    std::string out;
    out.reserve(inner.size());
    for (std::size_t i = 0; i < inner.size(); ++i) {
        const char c = inner[i];
        // A bare quote inside means the string ended early, as in "a" "b", so the value is
        // refused, not cut short.
        if (c == '"') return std::nullopt;
        if (c != '\\') {
            out += c;
            continue;
        }
        // A backslash at the very end has escaped the closing quote, so the string was never
        // closed.
        if (++i == inner.size()) return std::nullopt;
        switch (inner[i]) {
            case '"':
                out += '"';
                break;
            case '\\':
                out += '\\';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            default:
                // An unknown escape is an error; keeping it as plain text would hide a mistyped
                // value.
                return std::nullopt;
        }
    }
    return out;
}

std::optional<QualityLevel> parse_quality(std::string_view word) {
    const std::optional<int> value = value_for(quality_words, word);
    if (!value) return std::nullopt;
    // The cast relies on the numbers in quality_words being those of the QualityLevel enumerators.
    return static_cast<QualityLevel>(*value);
}

enum class Section : std::uint8_t { root, main, graphics, controls, bindings, unknown };

// These names prefix keys in duplicate errors and in the ignored list, so a binding key is
// reported under "controls.bindings".
std::string_view section_name(Section section) {
    switch (section) {
        case Section::root:
            return "root";
        case Section::main:
            return "main";
        case Section::graphics:
            return "graphics";
        case Section::controls:
            return "controls";
        case Section::bindings:
            return "controls.bindings";
        case Section::unknown:
            break;
    }
    return "unknown";
}

// What is carried from line to line during one read. The settings start as the defaults, so a key
// that the text leaves out keeps its default value.
struct ParseState {
    ClientSettings settings = retail_default_settings();
    Section section = Section::root;
    // Qualified names of the recognised keys met so far, used to find duplicates.
    std::set<std::string> seen;
    std::vector<std::string> ignored;
    std::string error;

    // Joins section and key, as in "main.fullscreen", so that equal keys in different sections
    // don't count as duplicates.
    std::string qualified(std::string_view key) const {
        std::string name(section_name(section));
        name += '.';
        name += key;
        return name;
    }

    // Returns false every time, so a caller can record the error and stop the read in one return
    // statement.
    bool fail(std::size_t line, std::string_view message) {
        error = "line " + std::to_string(line) + ": ";
        error += message;
        return false;
    }

    void ignore(std::string_view key) { ignored.push_back(qualified(key)); }

    // The insertion does the test as well: it reports false when the name was already there. It is
    // called for recognised keys alone, so repeating an unknown key is no error.
    bool remember(std::size_t line, std::string_view key) {
        std::string name = qualified(key);
        if (seen.insert(name).second) return true;
        return fail(line, "duplicate setting '" + name + "'");
    }
};

using Assign = bool (*)(ParseState&, std::size_t line, std::string_view value);

constexpr std::string_view unsupported_value = "setting has an unsupported value";

// A quoted word of the list, stored through the setter.
template <std::size_t N, typename Store>
bool assign_word(ParseState& state, std::size_t line, std::string_view value,
                 const Word (&words)[N], Store store) {
    // The setter runs after both checks have passed, so a bad value leaves the field alone. A
    // missing quote and an unknown word get different messages.
    const std::optional<std::string> text = parse_string(value);
    if (!text) return state.fail(line, "expected a quoted string");
    const std::optional<int> number = value_for(words, *text);
    if (!number) return state.fail(line, unsupported_value);
    store(*number);
    return true;
}

// Does for a QualityLevel what assign_word does through a setter; here the field can be passed by
// reference because the type is fixed.
bool assign_quoted(ParseState& state, std::size_t line, std::string_view value,
                   QualityLevel& field) {
    const std::optional<std::string> text = parse_string(value);
    if (!text) return state.fail(line, "expected a quoted string");
    const std::optional<QualityLevel> level = parse_quality(*text);
    if (!level) return state.fail(line, unsupported_value);
    field = *level;
    return true;
}

bool assign_double(ParseState& state, std::size_t line, std::string_view value, double& field,
                   std::string_view message) {
    // Tests the form and finiteness but no range. Settings with limits of their own, such as
    // hud_scale, are checked in their table entry.
    const std::optional<double> number = parse_double(value);
    if (!number) return state.fail(line, message);
    field = *number;
    return true;
}

bool assign_bool(ParseState& state, std::size_t line, std::string_view value, bool& field,
                 std::string_view message) {
    const std::optional<bool> flag = parse_bool(value);
    if (!flag) return state.fail(line, message);
    field = *flag;
    return true;
}

constexpr std::string_view toggle_message = "toggle must be true or false";
constexpr std::string_view volume_message = "volume must be a finite number";

// The one argument serves as both the key text in the file and the member's name, so renaming a
// member also renames its key, and files written earlier would then have the old key ignored.
#define MAIN_TOGGLE(field)                                                                   \
    {                                                                                        \
        Section::main, #field, [](ParseState& s, std::size_t line, std::string_view value) { \
            return assign_bool(s, line, value, s.settings.main.field, toggle_message);       \
        }                                                                                    \
    }
// Works like MAIN_TOGGLE for the graphics block; the member must be a QualityLevel, because
// assign_quoted takes it by reference.
#define GRAPHICS_QUALITY(field)                                                                  \
    {                                                                                            \
        Section::graphics, #field, [](ParseState& s, std::size_t line, std::string_view value) { \
            return assign_quoted(s, line, value, s.settings.graphics.field);                     \
        }                                                                                        \
    }

// One recognised key and the function that stores its value. Assign is a plain function pointer,
// so the lambdas in the table can't capture and get their state as an argument.
struct KnownKey {
    Section section;
    std::string_view key;
    Assign assign;
};

// A key is recognised only in the section given with it. The section and spelling must agree with
// what serialize_settings writes, or a saved value would be ignored on the next load.
const KnownKey known_keys[] = {
    {Section::root, "schema_version",
     [](ParseState& s, std::size_t line, std::string_view value) {
         // Text that isn't a number gives an empty optional, which differs from 1 too, so a bad
         // number and another version fail with the same message.
         if (parse_unsigned(value) != std::optional<std::uint32_t>(1))
             return s.fail(line, "unsupported schema_version");
         s.settings.schema_version = 1;
         return true;
     }},
    {Section::main, "language",
     [](ParseState& s, std::size_t line, std::string_view value) {
         std::optional<std::string> text = parse_string(value);
         if (!text) return s.fail(line, "language must be a quoted locale tag");
         s.settings.main.language = std::move(*text);
         return true;
     }},
    {Section::main, "master_volume",
     [](ParseState& s, std::size_t line, std::string_view value) {
         return assign_double(s, line, value, s.settings.main.master_volume, volume_message);
     }},
    {Section::main, "music_volume",
     [](ParseState& s, std::size_t line, std::string_view value) {
         return assign_double(s, line, value, s.settings.main.music_volume, volume_message);
     }},
    {Section::main, "audio_device",
     [](ParseState& s, std::size_t line, std::string_view value) {
         std::optional<std::string> text = parse_string(value);
         if (!text) return s.fail(line, "audio_device must be a quoted name");
         s.settings.main.audio_device = std::move(*text);
         return true;
     }},
    MAIN_TOGGLE(fullscreen),
    MAIN_TOGGLE(invert_mouse),
    MAIN_TOGGLE(show_skins),
    MAIN_TOGGLE(show_other_skins),
    MAIN_TOGGLE(weapon_motion),
    MAIN_TOGGLE(ability_hints),
    {Section::graphics, "resolution",
     [](ParseState& s, std::size_t line, std::string_view value) {
         const std::optional<std::string> text = parse_string(value);
         if (!text) return s.fail(line, "expected a quoted string");
         const std::size_t x = text->find('x');
         // Exactly one 'x' is wanted: "1920x1080" gives 1920 and 1080, while "1920x1080x2" and
         // "1920" are refused. Blanks around the 'x' pass, because parse_unsigned trims each half.
         if (x == std::string::npos || text->find('x', x + 1) != std::string::npos)
             return s.fail(line, unsupported_value);
         const std::string_view whole = *text;
         const std::optional<std::uint32_t> width = parse_unsigned(whole.substr(0, x));
         const std::optional<std::uint32_t> height = parse_unsigned(whole.substr(x + 1));
         if (!width || !height) return s.fail(line, unsupported_value);
         s.settings.graphics.resolution = {*width, *height};
         return true;
     }},
    {Section::graphics, "graphics_api",
     [](ParseState& s, std::size_t line, std::string_view value) {
         // The inner lambda holds the state by reference, which is fine because assign_word calls
         // it before returning.
         return assign_word(s, line, value, api_words, [&](int number) {
             s.settings.graphics.graphics_api = static_cast<GraphicsApi>(number);
         });
     }},
    {Section::graphics, "antialiasing",
     [](ParseState& s, std::size_t line, std::string_view value) {
         // The table's number is stored as it is, so "4x" becomes 4.
         return assign_word(s, line, value, antialiasing_words, [&](int number) {
             s.settings.graphics.antialiasing = static_cast<std::uint8_t>(number);
         });
     }},
    GRAPHICS_QUALITY(effect_quality),
    {Section::graphics, "draw_distance",
     [](ParseState& s, std::size_t line, std::string_view value) {
         return assign_word(s, line, value, distance_words, [&](int number) {
             s.settings.graphics.draw_distance = static_cast<std::uint16_t>(number);
         });
     }},
    {Section::graphics, "shader_quality",
     [](ParseState& s, std::size_t line, std::string_view value) {
         const std::optional<std::string> text = parse_string(value);
         if (!text) return s.fail(line, "expected a quoted string");
         // Has its own parser because the shader names include compatibility, which quality_words
         // lacks.
         const std::optional<ShaderQuality> quality = parse_shader_quality(*text);
         if (!quality) return s.fail(line, unsupported_value);
         s.settings.graphics.shader_quality = *quality;
         return true;
     }},
    GRAPHICS_QUALITY(texture_quality),
    GRAPHICS_QUALITY(model_quality),
    {Section::graphics, "vsync",
     [](ParseState& s, std::size_t line, std::string_view value) {
         return assign_bool(s, line, value, s.settings.graphics.vsync,
                            "vsync must be true or false");
     }},
    {Section::graphics, "fullscreen_mode",
     [](ParseState& s, std::size_t line, std::string_view value) {
         const std::optional<std::string> text = parse_string(value);
         if (text && (*text == "borderless" || *text == "exclusive")) {
             // The setting is a bool in which true stands for "borderless"; the writer makes the
             // same choice in reverse.
             s.settings.graphics.fullscreen_mode = *text == "borderless";
             return true;
         }
         return s.fail(line, "fullscreen_mode must be \"borderless\" or \"exclusive\"");
     }},
    {Section::graphics, "render_interpolation",
     [](ParseState& s, std::size_t line, std::string_view value) {
         return assign_bool(s, line, value, s.settings.graphics.render_interpolation,
                            "render_interpolation must be true or false");
     }},
    {Section::graphics, "hud_scale",
     [](ParseState& s, std::size_t line, std::string_view value) {
         const std::optional<double> scale = parse_double(value);
         // The same test is made in save, so the two sides can't drift apart as long as both call
         // readable_hud_scale.
         if (!scale || !readable_hud_scale(*scale)) return s.fail(line, hud_scale_message);
         s.settings.graphics.hud_scale = *scale;
         return true;
     }},
    {Section::graphics, "max_frame_rate",
     [](ParseState& s, std::size_t line, std::string_view value) {
         const std::optional<std::uint32_t> rate = parse_unsigned(value);
         // Zero is let through on its own, and 1 to 9 are refused. The upper limit also makes the
         // cast below lossless, since 1000 fits in 16 bits.
         if (!rate || (*rate != 0 && (*rate < 10 || *rate > 1000)))
             return s.fail(line, "max_frame_rate must be 0 (no limit) or between 10 and 1000");
         s.settings.graphics.max_frame_rate = static_cast<std::uint16_t>(*rate);
         return true;
     }},
    {Section::controls, "mouse_sensitivity",
     [](ParseState& s, std::size_t line, std::string_view value) {
         return assign_double(s, line, value, s.settings.controls.mouse_sensitivity,
                              "mouse_sensitivity must be a finite number");
     }},
};

#undef MAIN_TOGGLE
#undef GRAPHICS_QUALITY

bool parse_assignment(ParseState& state, std::size_t line, std::string_view key,
                      std::string_view value) {
    if (key.empty()) return state.fail(line, "setting key is empty");
    // Bindings have no table entries: here the key is an action's name, looked up through
    // control_action_from_name.
    if (state.section == Section::bindings) {
        const std::optional<ControlAction> action = control_action_from_name(key);
        if (!action) {
            state.ignore(key);
            return true;
        }
        // Runs once the name is known but before the value is read, so a second entry is reported
        // as a duplicate even when its value is malformed too.
        if (!state.remember(line, key)) return false;
        const std::optional<std::string> text = parse_string(value);
        if (!text) return state.fail(line, "binding must be a quoted string");
        const std::optional<InputBinding> binding = binding_from_string(*text);
        if (!binding) return state.fail(line, "binding has an unsupported value");
        state.settings.controls.set_binding(*action, *binding);
        return true;
    }
    for (const KnownKey& known : known_keys) {
        // Both parts must match. A key in the wrong section, such as vsync under [main], finds no
        // entry and ends up in the ignored list as "main.vsync".
        if (known.section != state.section || known.key != key) continue;
        if (!state.remember(line, key)) return false;
        return known.assign(state, line, value);
    }
    state.ignore(key);
    return true;
}

// Everything before a '#' that lies outside double quotes.
std::string_view without_comment(std::string_view line) {
    bool in_string = false;
    bool escaped = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        // Must be the first test: it uses up the character after a backslash, so an escaped quote
        // doesn't end the string. In "a\"#b" # note the first '#' is kept and the line is cut at
        // the second.
        if (in_string && escaped) {
            escaped = false;
        } else if (in_string && c == '\\') {
            escaped = true;
        } else if (c == '"') {
            in_string = !in_string;
        } else if (c == '#' && !in_string) {
            return line.substr(0, i);
        }
    }
    return line;
}

bool process_line(ParseState& state, std::size_t number, std::string_view raw) {
    // The comment goes first and the blanks second, so that blanks in front of the '#' are trimmed
    // as well.
    const std::string_view line = trim(without_comment(raw));
    if (line.empty()) return true;
    if (line.front() == '[') {
        // The searches allow one bracket of each kind, so "[[main]]" and "[main] x" are malformed;
        // the length test refuses "[]".
        if (line.size() < 3 || line.back() != ']' || line.find('[', 1) != std::string_view::npos ||
            line.find(']') != line.size() - 1)
            return state.fail(number, "malformed section");
        const std::string_view name = trim(line.substr(1, line.size() - 2));
        if (name == "main") {
            state.section = Section::main;
        } else if (name == "graphics") {
            state.section = Section::graphics;
        } else if (name == "controls") {
            state.section = Section::controls;
        } else if (name == "controls.bindings") {
            state.section = Section::bindings;
        } else {
            // An unknown section is no error. Its keys match no table entry and are listed as
            // "unknown.<key>", and the "section:" prefix sets the header itself apart from them.
            state.section = Section::unknown;
            state.ignored.push_back("section:" + std::string(name));
        }
        return true;
    }
    // Splits at the first '=', so later ones belong to the value, as in a device name that
    // contains one.
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) return state.fail(number, "expected key = value");
    return parse_assignment(state, number, trim(line.substr(0, equals)),
                            trim(line.substr(equals + 1)));
}

// Steps shared by the file and the in-memory text: line limit, lines,
// validation. The result is marked as found at the path.
SettingsLoadResult read_lines(std::istream& in) {
    SettingsLoadResult result;
    // The result holds plain defaults until the end, while lines are parsed into a separate state.
    // A failure halfway therefore returns the defaults and not a half-read mixture.
    result.settings = retail_default_settings();
    result.file_existed = true;
    ParseState state;
    std::string line;
    std::size_t number = 0;
    while (std::getline(in, line)) {
        if (++number > max_file_lines) {
            result.error = "settings file exceeds the 4096-line safety limit";
            return result;
        }
        if (!process_line(state, number, line)) {
            result.error = std::move(state.error);
            return result;
        }
    }
    // getline stops in the same way at the end of the text and on a read error; bad() tells the
    // two apart, so that a cut-off read isn't taken for a complete file.
    if (in.bad()) {
        result.error = "failed while reading settings file";
        return result;
    }
    // Checked once all lines are in, on the defaults and the file's values together.
    const ValidationResult valid = validate_settings(state.settings);
    if (!valid.ok) {
        result.error = "settings validation failed: " + valid.error;
        return result;
    }
    result.settings = std::move(state.settings);
    result.ignored_keys = std::move(state.ignored);
    result.loaded = true;
    return result;
}

// ---------------------------------------------------------------- files

std::string system_text(int error) {
    return std::error_code(error, std::generic_category()).message();
}

fs::path temporary_path_for(const fs::path& path) {
    // The counter separates two calls that get the same clock reading. The name keeps the full
    // settings path in front, so the temporary lies in the same folder and the later rename stays
    // within one file system.
    static std::atomic<std::uint64_t> sequence{0};
    const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    fs::path temporary = path;
    temporary += ".tmp." + std::to_string(static_cast<std::uint64_t>(now.count())) + "." +
                 std::to_string(sequence.fetch_add(1));
    return temporary;
}

// Makes a rename or removal in the folder durable; 0 or the errno.
int sync_folder_of(const fs::path& path) {
    const fs::path parent = path.parent_path();
    // A bare file name has an empty parent, and open would fail on an empty name, so the current
    // folder is used.
    const std::string name = parent.empty() ? std::string(".") : parent.string();
    const int fd = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    // The errno is taken before the close, which could overwrite it.
    const int status = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return status;
}

// Writes the whole text to a new file of its own and syncs it; the failing
// step's text, naming the settings file and the system's reason. The
// temporary is created exclusively and never through a link.
std::optional<std::string> write_synced(const fs::path& file, const fs::path& settings_file,
                                        std::string_view text) {
    const std::string beside = " beside " + settings_file.string() + ": ";
    // The mode is narrowed by the process's umask, as for any newly created file.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return "cannot open temporary settings file for writing" + beside + system_text(errno);
    std::size_t written = 0;
    int failure = 0;
    while (written < text.size()) {
        // write may take fewer bytes than it was offered, so each round goes on from the count
        // written so far.
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        // A signal arrived before anything was written; the same bytes are tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A return of zero sets no errno, so ENOSPC stands in for it; otherwise failure would
            // stay 0 and the short file would pass as written.
            failure = n < 0 ? errno : ENOSPC;
            break;
        }
        written += static_cast<std::size_t>(n);
    }
    // The data must be on disk before save renames the file, or a crash could leave the settings
    // name pointing at an empty or partial file. It is skipped after a failed write, which keeps
    // that first error.
    if (written == text.size() && ::fsync(fd) != 0) failure = errno;
    if (failure != 0) {
        ::close(fd);
        return "failed while writing temporary settings file" + beside + system_text(failure);
    }
    // close can report a late write error, so its result decides too. The descriptor isn't closed
    // a second time after a failure.
    if (::close(fd) != 0)
        return "failed while closing temporary settings file" + beside + system_text(errno);
    return std::nullopt;
}

SettingsSaveResult save_failure(std::string error) {
    return {false, std::move(error)};
}

}  // namespace

TomlSettingsStore::TomlSettingsStore(fs::path path) : settings_path(std::move(path)) {}

TomlSettingsStore::~TomlSettingsStore() = default;

SettingsLoadResult TomlSettingsStore::load() const {
    SettingsLoadResult result;
    result.settings = retail_default_settings();
    if (settings_path.empty()) {
        result.error = "settings path is empty";
        return result;
    }
    std::error_code error;
    const fs::file_status status = fs::status(settings_path, error);
    // Tested before the error code, because status can set that code for a missing file too, and a
    // first start would then count as a failure.
    if (status.type() == fs::file_type::not_found) {
        // Without a file the load succeeds with the defaults, except that the compatibility
        // shaders are chosen. A file that merely leaves out shader_quality gets the default value
        // instead.
        result.settings.graphics.shader_quality = ShaderQuality::compatibility;
        result.loaded = true;
        return result;
    }
    if (error) {
        result.error = "cannot inspect settings file: " + error.message();
        return result;
    }
    // Set before the remaining checks, so that a caller can tell an unreadable file from a missing
    // one.
    result.file_existed = true;
    const std::uintmax_t size = fs::file_size(settings_path, error);
    if (error) {
        result.error = "cannot determine settings file size: " + error.message();
        return result;
    }
    if (size > max_file_bytes) {
        result.error = "settings file exceeds the 1 MiB safety limit";
        return result;
    }
    std::ifstream in(settings_path, std::ios::binary);
    if (!in) {
        result.error = "cannot open settings file for reading";
        return result;
    }
    return read_lines(in);
}

SettingsSaveResult TomlSettingsStore::save(const ClientSettings& settings) const {
    if (settings_path.empty()) return save_failure("settings path is empty");
    // The normalised copy is what gets validated and written, so the file can differ from the
    // argument, which is left unchanged.
    const ClientSettings normalized = normalize_settings(settings);
    ValidationResult valid = validate_settings(normalized);
    // An extra test besides validate_settings, skipped when that has already failed so that its
    // message is kept.
    if (valid.ok && !readable_hud_scale(normalized.graphics.hud_scale))
        valid = {false, std::string(hud_scale_message)};
    if (!valid.ok) return save_failure("refusing to save invalid settings: " + valid.error);

    std::error_code error;
    const fs::path parent = settings_path.parent_path();
    // An empty parent means the current folder, which needs no creating.
    if (!parent.empty() && !fs::is_directory(parent)) {
        fs::create_directories(parent, error);
        if (error) return save_failure("cannot create settings directory: " + error.message());
    }
    const fs::path temporary = temporary_path_for(settings_path);
    if (std::optional<std::string> failed =
            write_synced(temporary, settings_path, serialize_settings(normalized))) {
        // A failed write may leave a partial temporary behind. The outcome of the removal is
        // ignored, since the write error is the one to report.
        fs::remove(temporary, error);
        return save_failure(std::move(*failed));
    }
    // On POSIX the rename replaces the old file in one step, so a reader finds either the old
    // settings or the new ones in full.
    fs::rename(temporary, settings_path, error);
    if (error) {
        // The cleanup has its own error code so that it doesn't overwrite the rename's error,
        // which the message below still needs.
        std::error_code ignored;
        fs::remove(temporary, ignored);
        return save_failure("atomic replacement failed: " + error.message());
    }
    // The new file is already in place at this point; a failure here means that the rename may not
    // outlast a crash.
    if (const int failed = sync_folder_of(settings_path))
        return save_failure("atomic replacement failed: " + system_text(failed));
    return {true, {}};
}

SettingsSaveResult TomlSettingsStore::set_aside() const {
    if (settings_path.empty()) return save_failure("settings path is empty");
    std::error_code error;
    // Doesn't follow links, so a link whose target is gone still counts as present and is moved.
    // With nothing at the path there is nothing to do, and that is a success.
    if (fs::symlink_status(settings_path, error).type() == fs::file_type::not_found)
        return {true, {}};
    // On POSIX this replaces an earlier file of that name, so just the latest unreadable file is
    // kept.
    fs::rename(settings_path, set_aside_path_for(settings_path), error);
    if (error) return save_failure("cannot set aside unreadable settings file: " + error.message());
    if (const int failed = sync_folder_of(settings_path))
        return save_failure("cannot set aside unreadable settings file: " + system_text(failed));
    return {true, {}};
}

std::string_view graphics_api_name(GraphicsApi api) {
    const std::string_view word = word_for(api_words, static_cast<int>(api));
    return word.empty() ? "auto" : word;
}

fs::path set_aside_path_for(const fs::path& path) {
    fs::path kept = path;
    // Appends to the file name instead of adding a path component: settings.toml becomes
    // settings.toml.bad in the same folder.
    kept += ".bad";
    return kept;
}

// Builds the whole file text in memory and checks nothing; save validates first. A value without a
// word in its table would come out as an empty string in quotes, which the reader refuses.
std::string serialize_settings(const ClientSettings& settings) {
    const MainSettings& main = settings.main;
    const GraphicsSettings& graphics = settings.graphics;
    std::string out;
    out.reserve(2048);
    const auto line = [&out](std::string_view a, std::string_view b = {}) {
        out += a;
        out += b;
        out += '\n';
    };
    // Adds the quotes but does no escaping, which is why audio_device goes through escaped first.
    const auto quoted = [](std::string_view text) {
        std::string result;
        result.reserve(text.size() + 2);
        result.append(1, '"').append(text).append(1, '"');
        return result;
    };
    const auto quality = [&](QualityLevel level) {
        return quoted(word_for(quality_words, static_cast<int>(level)));
    };
    line("# QuarrionClient settings");
    line("# Generated atomically. Unknown keys are ignored for forward compatibility.");
    // Written ahead of the first section header, because the reader recognises this key in the
    // root section alone.
    line("schema_version = ", std::to_string(settings.schema_version));
    line("");
    line("[main]");
    line("language = ", quoted(main.language));
    line("master_volume = ", number_text(main.master_volume));
    line("music_volume = ", number_text(main.music_volume));
    line("audio_device = ", quoted(escaped(main.audio_device)));
    line("fullscreen = ", bool_text(main.fullscreen));
    line("invert_mouse = ", bool_text(main.invert_mouse));
    line("show_skins = ", bool_text(main.show_skins));
    line("show_other_skins = ", bool_text(main.show_other_skins));
    line("weapon_motion = ", bool_text(main.weapon_motion));
    line("ability_hints = ", bool_text(main.ability_hints));
    line("");
    line("[graphics]");
    line("resolution = ", quoted(std::to_string(graphics.resolution.width) + "x" +
                                 std::to_string(graphics.resolution.height)));
    line("graphics_api = ", quoted(word_for(api_words, static_cast<int>(graphics.graphics_api))));
    line("antialiasing = ", quoted(word_for(antialiasing_words, graphics.antialiasing)));
    line("effect_quality = ", quality(graphics.effect_quality));
    line("draw_distance = ", quoted(word_for(distance_words, graphics.draw_distance)));
    line("shader_quality = ", quoted(shader_quality_name(graphics.shader_quality)));
    line("texture_quality = ", quality(graphics.texture_quality));
    line("model_quality = ", quality(graphics.model_quality));
    line("vsync = ", bool_text(graphics.vsync));
    // Notes for whoever edits the file by hand. The reader drops them at the leading '#', before
    // it looks at the quotes or the '=' in them.
    line("# Native: \"borderless\" (desktop fullscreen) or \"exclusive\" (retail mode switch).");
    line("fullscreen_mode = ", graphics.fullscreen_mode ? "\"borderless\"" : "\"exclusive\"");
    line("# Native: render-only frames between 60 Hz ticks on high-refresh displays.");
    line("render_interpolation = ", bool_text(graphics.render_interpolation));
    line("# Native: in-game HUD magnification for high-DPI displays; 1.0 = retail");
    line("# raw pixels, 0 = auto (floor(height / 1080)).");
    line("hud_scale = ", number_text(graphics.hud_scale));
    line("# Native: the most frames drawn a second; 0 = no limit.");
    line("max_frame_rate = ", std::to_string(graphics.max_frame_rate));
    line("");
    line("[controls]");
    line("mouse_sensitivity = ", number_text(settings.controls.mouse_sensitivity));
    line("");
    line("[controls.bindings]");
    line("# Values: unbound, keyboard:<name>, mouse:<button>.");
    // The index is both the action's number and its place in the bindings. Unbound actions are
    // written as well: the reader starts from the defaults, so a missing line would bring the
    // default binding back.
    for (std::size_t i = 0; i < control_action_count; ++i) {
        const auto action = static_cast<ControlAction>(i);
        // Appended without a line end, so that the call below completes the same line.
        out += control_action_name(action);
        line(" = ", quoted(binding_to_string(settings.controls.bindings[i])));
    }
    return out;
}

SettingsLoadResult read_settings_text(std::string_view text) {
    // The stream needs a string of its own, so the text is copied. No byte limit applies on this
    // path, and file_existed comes back true although no file was involved.
    std::istringstream in{std::string(text)};
    return read_lines(in);
}

}  // namespace quarrion::settings
