/*
 * Parses style declarations, selectors and sheets, and computes the final style of an element from
 * them. StyleSheet::parse turns text into rules, one per selector, and files each under its
 * rightmost compound. compute_style then collects the candidate rules, tests them with
 * bounded_match, sorts them by strength and lets apply write their values in that order, so the
 * last writer wins. Inherited values come from the parent's computed style, so parents must be
 * computed before their children. Parsing code reports faults through a bool and an error string
 * and throws nothing itself.
 */
#include "ui/markup/markup_style.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <system_error>

#include "ui/markup/markup_element.h"
#include "ui/markup/markup_limits.h"
#include "ui/markup/markup_text.h"

namespace quarrion::ui {

namespace {

std::string_view trim(std::string_view text) {
    while (!text.empty() && is_markup_space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_markup_space(text.back()))
        text.remove_suffix(1);
    return text;
}

// The views point into `text`, so they last only as long as its storage. Leading, trailing and
// repeated spaces yield no empty words.
std::vector<std::string_view> split_words(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && is_markup_space(text[i]))
            ++i;
        const std::size_t start = i;
        while (i < text.size() && !is_markup_space(text[i]))
            ++i;
        if (i > start) words.push_back(text.substr(start, i - start));
    }
    return words;
}

// Reads the longest number at the front and reports in `used` how many characters it took, a
// leading plus included. "12px" gives 12 with `used` 2, and the caller judges the rest; a caller
// that allows no unit compares `used` with the length.
bool parse_float(std::string_view text, float& value, std::size_t& used) {
    const char* first = text.data();
    // std::from_chars does not accept a leading plus, so it is stepped over here.
    if (!text.empty() && text.front() == '+') ++first;
    const auto [end, error] = std::from_chars(first, text.data() + text.size(), value);
    // from_chars also reads "inf" and "nan", which would spoil later arithmetic, so non-finite
    // values are refused together with malformed ones.
    if (error != std::errc() || !std::isfinite(value)) return false;
    if (std::fabs(value) > markup_limits::max_style_number) return false;
    used = static_cast<std::size_t>(end - text.data());
    return true;
}

// A number with an optional unit: px, dp, em, %, or none.
bool parse_dimension(std::string_view text, PropertyValue& out) {
    std::size_t used = 0;
    if (!parse_float(text, out.number, used)) return false;
    const std::string_view unit = text.substr(used);
    if (unit.empty())
        out.unit = ValueUnit::number;
    else if (unit == "px")
        out.unit = ValueUnit::px;
    else if (unit == "dp")
        out.unit = ValueUnit::dp;
    else if (unit == "em")
        out.unit = ValueUnit::em;
    else if (unit == "%")
        out.unit = ValueUnit::percent;
    else
        return false;
    return true;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Accepts three names, hex notation and rgb() or rgba() with plain numbers. Matching is
// case-sensitive except for hex digits. `out` is written only on success.
bool parse_colour(std::string_view text, MarkupColour& out) {
    if (text == "transparent") return out = {0, 0, 0, 0}, true;
    if (text == "black") return out = {0, 0, 0, 255}, true;
    if (text == "white") return out = {255, 255, 255, 255}, true;
    if (!text.empty() && text.front() == '#') {
        const std::string_view hex = text.substr(1);
        std::array<int, 8> digits{};
        if (hex.size() != 3 && hex.size() != 4 && hex.size() != 6 && hex.size() != 8) return false;
        for (std::size_t i = 0; i < hex.size(); ++i)
            if ((digits[i] = hex_digit(hex[i])) < 0) return false;
        // Alpha starts at 255, so the forms with three or six digits come out opaque.
        std::array<int, 4> c{0, 0, 0, 255};
        if (hex.size() <= 4) {
            // A short digit d stands for the pair dd, and d * 16 + d is d * 17. "#f80" gives 255,
            // 136 and 0, the same as "#ff8800".
            for (std::size_t i = 0; i < hex.size(); ++i)
                c[i] = digits[i] * 17;
        } else {
            for (std::size_t i = 0; i < hex.size() / 2; ++i)
                c[i] = (digits[2 * i] * 16) + digits[(2 * i) + 1];
        }
        out = {static_cast<std::uint8_t>(c[0]), static_cast<std::uint8_t>(c[1]),
               static_cast<std::uint8_t>(c[2]), static_cast<std::uint8_t>(c[3])};
        return true;
    }
    const bool rgba = text.starts_with("rgba(");
    if (!rgba && !text.starts_with("rgb(")) return false;
    if (text.back() != ')') return false;
    std::string_view inner = text.substr(rgba ? 5 : 4);
    inner.remove_suffix(1);
    std::array<float, 4> parts{0, 0, 0, 1};
    std::size_t count = 0;
    while (true) {
        const std::size_t comma = inner.find(',');
        const std::string_view part = trim(inner.substr(0, comma));
        std::size_t used = 0;
        // The count is tested first, which keeps a fifth component from being written past
        // `parts`. Requiring the number to fill the part refuses percentages and units, and an
        // empty part fails in parse_float.
        if (count == 4 || !parse_float(part, parts[count], used) || used != part.size())
            return false;
        ++count;
        if (comma == std::string_view::npos) break;
        inner.remove_prefix(comma + 1);
    }
    // rgb() takes exactly three components and rgba() exactly four; neither can borrow the other's
    // form.
    if (count != (rgba ? 4U : 3U)) return false;
    // Out-of-range components are clamped, not refused, and then rounded. Alpha is given from 0 to
    // 1 and scaled first: 0.5 * 255 = 127.5, which lround takes to 128.
    auto channel = [](float v) {
        return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0F, 255.0F)));
    };
    out = {channel(parts[0]), channel(parts[1]), channel(parts[2]), channel(parts[3] * 255.0F)};
    return true;
}

struct KeywordTable {
    std::string_view name;
    int value;
};

// Compares the whole text, case included. `out` is left alone when nothing matches, so a caller
// can go on to try another form, as font-weight does.
bool parse_keyword(std::string_view text, std::initializer_list<KeywordTable> table,
                   PropertyValue& out) {
    for (const KeywordTable& k : table)
        if (text == k.name) {
            out.unit = ValueUnit::keyword;
            out.keyword = k.value;
            return true;
        }
    return false;
}

// Bits that say which forms a property takes beyond a plain non-negative length. They are combined
// with `|`, and 0 allows none of them.
enum LengthFlags : std::uint8_t {
    allow_auto = 1,
    allow_none = 2,
    allow_negative = 4,
    allow_percent = 8,
};

// On false `out` may already hold a number or unit, so a caller has to discard it. "-4px" passes
// for a margin, which has allow_negative, and fails for a width.
bool parse_length(std::string_view text, std::uint8_t flags, PropertyValue& out) {
    if (text == "auto" && (flags & allow_auto)) return out.unit = ValueUnit::automatic, true;
    if (text == "none" && (flags & allow_none)) return out.unit = ValueUnit::none, true;
    if (!parse_dimension(text, out)) return false;
    if (out.unit == ValueUnit::percent && !(flags & allow_percent)) return false;
    if (out.unit == ValueUnit::number) out.unit = ValueUnit::px;  // unitless counts as pixels
    return out.number >= 0 || (flags & allow_negative);
}

struct PropertyName {
    std::string_view name;
    PropertyId id;
};

// Maps property names to the ids that parse_longhand switches on. The shorthands margin, padding,
// border-width and border are not listed, since parse_declaration expands them before it looks
// here.
constexpr PropertyName longhands[] = {
    {"display", PropertyId::display},
    {"position", PropertyId::position},
    {"top", PropertyId::top},
    {"right", PropertyId::right},
    {"bottom", PropertyId::bottom},
    {"left", PropertyId::left},
    {"width", PropertyId::width},
    {"height", PropertyId::height},
    {"min-width", PropertyId::min_width},
    {"min-height", PropertyId::min_height},
    {"max-width", PropertyId::max_width},
    {"max-height", PropertyId::max_height},
    {"margin-top", PropertyId::margin_top},
    {"margin-right", PropertyId::margin_right},
    {"margin-bottom", PropertyId::margin_bottom},
    {"margin-left", PropertyId::margin_left},
    {"padding-top", PropertyId::padding_top},
    {"padding-right", PropertyId::padding_right},
    {"padding-bottom", PropertyId::padding_bottom},
    {"padding-left", PropertyId::padding_left},
    {"border-top-width", PropertyId::border_top_width},
    {"border-right-width", PropertyId::border_right_width},
    {"border-bottom-width", PropertyId::border_bottom_width},
    {"border-left-width", PropertyId::border_left_width},
    {"border-color", PropertyId::border_color},
    {"background-color", PropertyId::background_color},
    {"color", PropertyId::color},
    {"opacity", PropertyId::opacity},
    {"overflow", PropertyId::overflow},
    {"font-family", PropertyId::font_family},
    {"font-size", PropertyId::font_size},
    {"font-weight", PropertyId::font_weight},
    {"font-style", PropertyId::font_style},
    {"text-align", PropertyId::text_align},
    {"line-height", PropertyId::line_height},
    {"white-space", PropertyId::white_space},
    {"z-index", PropertyId::z_index},
};

// Checks a single value against the rules of its property and fills `out`. Relative units are kept
// as written, because the font size and dp ratio they depend on are known only when apply runs.
bool parse_longhand(PropertyId id, std::string_view text, PropertyValue& out) {
    out.id = id;
    using P = PropertyId;
    switch (id) {
        case P::display:
            return parse_keyword(text,
                                 {{"block", static_cast<int>(Display::block)},
                                  {"inline", static_cast<int>(Display::inline_flow)},
                                  {"inline-block", static_cast<int>(Display::inline_block)},
                                  {"none", static_cast<int>(Display::none)}},
                                 out);
        case P::position:
            return parse_keyword(text,
                                 {{"static", static_cast<int>(Position::static_flow)},
                                  {"relative", static_cast<int>(Position::relative)},
                                  {"absolute", static_cast<int>(Position::absolute)}},
                                 out);
        case P::top:
        case P::right:
        case P::bottom:
        case P::left:
            return parse_length(text, allow_auto | allow_negative | allow_percent, out);
        case P::width:
        case P::height:
            return parse_length(text, allow_auto | allow_percent, out);
        case P::min_width:
        case P::min_height:
            return parse_length(text, allow_percent, out);
        case P::max_width:
        case P::max_height:
            return parse_length(text, allow_none | allow_percent, out);
        case P::margin_top:
        case P::margin_right:
        case P::margin_bottom:
        case P::margin_left:
            return parse_length(text, allow_auto | allow_negative | allow_percent, out);
        case P::padding_top:
        case P::padding_right:
        case P::padding_bottom:
        case P::padding_left:
            return parse_length(text, allow_percent, out);
        case P::border_top_width:
        case P::border_right_width:
        case P::border_bottom_width:
        case P::border_left_width:
            // Without flags a border width takes neither auto nor a percentage; apply stores it as
            // a plain pixel number, which has no room for either.
            return parse_length(text, 0, out);
        case P::border_color:
        case P::background_color:
        case P::color:
            out.unit = ValueUnit::keyword;
            return parse_colour(text, out.colour);
        case P::opacity: {
            std::size_t used = 0;
            if (!parse_float(text, out.number, used) || used != text.size()) return false;
            out.unit = ValueUnit::number;
            // Values outside the range are pulled to the nearest end, so "opacity: 3" is accepted
            // as 1.
            out.number = std::clamp(out.number, 0.0F, 1.0F);
            return true;
        }
        case P::overflow:
            return parse_keyword(text,
                                 {{"visible", static_cast<int>(Overflow::visible)},
                                  {"hidden", static_cast<int>(Overflow::hidden)},
                                  {"auto", static_cast<int>(Overflow::scroll_auto)}},
                                 out);
        case P::font_family: {
            // Only the first family of a comma-separated list is kept, without its quotes: "'Main
            // Face', serif" gives Main Face. Further names do not act as fallbacks.
            std::string_view family = trim(text.substr(0, text.find(',')));
            if (family.size() >= 2 && (family.front() == '"' || family.front() == '\'') &&
                family.back() == family.front())
                family = family.substr(1, family.size() - 2);
            if (family.empty()) return false;
            out.unit = ValueUnit::keyword;
            out.text = std::string(family);
            return true;
        }
        case P::font_size:
            return parse_length(text, allow_percent, out);
        case P::font_weight: {
            // The two names become the numbers 400 and 700, so later code deals with numeric
            // weights alone. Other values must be bare numbers from 1 to 1000, and a fraction is
            // cut off: 550.7 becomes 550.
            if (parse_keyword(text, {{"normal", 400}, {"bold", 700}}, out)) return true;
            std::size_t used = 0;
            if (!parse_float(text, out.number, used) || used != text.size()) return false;
            if (out.number < 1 || out.number > 1000) return false;
            out.unit = ValueUnit::keyword;
            out.keyword = static_cast<int>(out.number);
            return true;
        }
        case P::font_style:
            return parse_keyword(text,
                                 {{"normal", static_cast<int>(FontStyle::normal)},
                                  {"italic", static_cast<int>(FontStyle::italic)}},
                                 out);
        case P::text_align:
            return parse_keyword(text,
                                 {{"left", static_cast<int>(TextAlign::left)},
                                  {"center", static_cast<int>(TextAlign::center)},
                                  {"right", static_cast<int>(TextAlign::right)}},
                                 out);
        case P::line_height:
            if (text == "normal") return out.unit = ValueUnit::automatic, true;
            // parse_length is avoided here because it would turn a bare number into pixels. A
            // unitless line height has to stay a number, as apply reads it as a factor of the font
            // size.
            return parse_dimension(text, out) && out.number >= 0;
        case P::white_space:
            return parse_keyword(text,
                                 {{"normal", static_cast<int>(WhiteSpace::normal)},
                                  {"nowrap", static_cast<int>(WhiteSpace::nowrap)},
                                  {"pre", static_cast<int>(WhiteSpace::pre)}},
                                 out);
        case P::z_index: {
            if (text == "auto") return out.unit = ValueUnit::automatic, true;
            int z = 0;
            // Whole numbers only: "1.5" stops at the point and is refused because text is left
            // over.
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), z);
            if (error != std::errc() || end != text.data() + text.size()) return false;
            const auto bound = static_cast<int>(markup_limits::max_style_number);
            if (z > bound || z < -bound) return false;
            out.unit = ValueUnit::number;
            out.number = static_cast<float>(z);
            return true;
        }
    }
    return false;
}

// Expands one to four box values as CSS does: top, right, bottom, left.
bool parse_box(std::string_view value, PropertyId first, std::vector<PropertyValue>& out) {
    const auto words = split_words(value);
    if (words.empty() || words.size() > 4) return false;
    // Row n - 1 tells which of n words serves each side, in the order top, right, bottom, left.
    // With "1px 2px" row 1 is 0, 1, 0, 1, so top and bottom get 1px, right and left 2px. With
    // three words the left side repeats the right one.
    static constexpr std::array<std::array<std::size_t, 4>, 4> pick = {
        {{0, 0, 0, 0}, {0, 1, 0, 1}, {0, 1, 2, 1}, {0, 1, 2, 3}}};
    for (std::size_t side = 0; side < 4; ++side) {
        PropertyValue v;
        // Relies on the four sides having consecutive ids in the order top, right, bottom, left,
        // starting at `first`. Reordering PropertyId would send values to the wrong sides without
        // an error.
        const auto id = static_cast<PropertyId>(static_cast<int>(first) + static_cast<int>(side));
        if (!parse_longhand(id, words[pick[words.size() - 1][side]], v)) return false;
        out.push_back(std::move(v));
    }
    return true;
}

}  // namespace

bool parse_declaration(std::string_view name, std::string_view value,
                       std::vector<PropertyValue>& out, std::string& error) {
    name = trim(name);
    value = trim(value);
    // A shorthand may push several values before one fails. Remembering the old size lets refuse
    // cut them off again, so a refused declaration adds nothing to `out`.
    const std::size_t before = out.size();
    auto refuse = [&](std::string reason) {
        out.resize(before);
        error = std::move(reason);
        return false;
    };
    if (value.empty()) return refuse("property " + std::string(name) + " has no value");
    bool known = true;
    bool parsed = false;
    if (name == "margin")
        parsed = parse_box(value, PropertyId::margin_top, out);
    else if (name == "padding")
        parsed = parse_box(value, PropertyId::padding_top, out);
    else if (name == "border-width")
        parsed = parse_box(value, PropertyId::border_top_width, out);
    else if (name == "border") {
        // "border: <width> <colour>", either part optional, in either order.
        const auto words = split_words(value);
        // The words are split at spaces, so a colour used here has to be written without any, as
        // in "1px rgb(0,0,0)".
        parsed = !words.empty() && words.size() <= 2;
        for (const std::string_view word : words) {
            if (!parsed) break;
            PropertyValue colour;
            // The colour is tried first. A width such as "2px" fails that test at once and is then
            // expanded to all four sides by parse_box.
            if (parse_longhand(PropertyId::border_color, word, colour)) {
                out.push_back(std::move(colour));
            } else {
                parsed = parse_box(word, PropertyId::border_top_width, out);
            }
        }
    } else {
        known = false;
        for (const PropertyName& p : longhands)
            if (p.name == name) {
                known = true;
                PropertyValue v;
                parsed = parse_longhand(p.id, value, v);
                if (parsed) out.push_back(std::move(v));
                break;
            }
    }
    if (!known) return refuse("unknown property " + std::string(name));
    if (!parsed)
        return refuse("property " + std::string(name) + " cannot take the value " +
                      std::string(value));
    return true;
}

// ---- Selectors.

namespace {

// There is no colon in this set, as it starts a pseudo-class in a selector.
bool is_name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
}

// Declared ahead because the tag tables it searches stand further down, beside the cascade. Both
// unnamed namespaces are one and the same within this source file.
bool known_tag(std::string_view tag);

// Reads one compound from `i` and leaves `i` on the first character that cannot belong to it.
// "div.big:hover p" fills the tag div, the class big and the hover bit and stops at the space. The
// caller decides whether the stopping character is valid.
bool parse_compound(std::string_view text, std::size_t& i, CompoundSelector& out,
                    std::string& error) {
    auto name = [&]() {
        const std::size_t start = i;
        while (i < text.size() && is_name_char(text[i]))
            ++i;
        return std::string(text.substr(start, i - start));
    };
    const std::size_t start = i;
    // A star sets no tag. It still moves `i`, which is how the test at the end tells "*" from an
    // empty compound.
    if (i < text.size() && text[i] == '*') {
        ++i;
    } else if (i < text.size() && is_name_char(text[i])) {
        out.tag = name();
        if (!known_tag(out.tag))
            return error = "unknown element " + out.tag + " in a selector", false;
    }
    while (i < text.size()) {
        const char c = text[i];
        if (c == '#' || c == '.') {
            ++i;
            std::string n = name();
            if (n.empty()) return error = "a selector names an empty id or class", false;
            if (c == '#')
                out.id = std::move(n);
            else
                out.classes.push_back(std::move(n));
        } else if (c == '[') {
            ++i;
            std::string n = name();
            // `[disabled]` is the single attribute form accepted, and it tests for presence, not
            // for a value.
            if (n != "disabled" || i >= text.size() || text[i] != ']')
                return error = "unsupported attribute selector", false;
            ++i;
            out.attributes.push_back(std::move(n));
        } else if (c == ':') {
            ++i;
            const std::string n = name();
            if (n == "hover")
                out.pseudo |= static_cast<std::uint8_t>(PseudoClass::hover);
            else if (n == "active")
                out.pseudo |= static_cast<std::uint8_t>(PseudoClass::active);
            else if (n == "focus")
                out.pseudo |= static_cast<std::uint8_t>(PseudoClass::focus);
            else
                return error = "unknown pseudo-class :" + n, false;
        } else {
            break;
        }
    }
    if (i == start) return error = "a selector is empty or holds an unknown character", false;
    return true;
}

// Splits the selector into compounds and the combinators between them. On success `combinators`
// has one entry fewer than `parts`, and entry k joins parts k and k + 1; bounded_match indexes by
// this rule.
bool parse_selector(std::string_view text, Selector& out, std::string& error) {
    text = trim(text);
    std::size_t i = 0;
    std::uint32_t ids = 0;
    std::uint32_t classes = 0;
    std::uint32_t types = 0;
    while (true) {
        CompoundSelector part;
        if (!parse_compound(text, i, part, error)) return false;
        ids += part.id.empty() ? 0 : 1;
        // Attributes and pseudo-classes weigh as much as classes, and each pseudo-class is one
        // bit, so popcount gives their number.
        classes += static_cast<std::uint32_t>(part.classes.size() + part.attributes.size() +
                                              std::popcount(part.pseudo));
        types += part.tag.empty() ? 0 : 1;
        out.parts.push_back(std::move(part));
        bool space = false;
        // Spaces are skipped before '>' is looked for, so "a > b" is a child selector. They count
        // as a descendant combinator only if no '>' follows.
        while (i < text.size() && is_markup_space(text[i]))
            ++i, space = true;
        if (i == text.size()) break;
        if (text[i] == '>') {
            ++i;
            while (i < text.size() && is_markup_space(text[i]))
                ++i;
            out.combinators.push_back(Combinator::child);
        } else if (space) {
            out.combinators.push_back(Combinator::descendant);
        } else {
            return error = "unknown selector syntax near " + std::string(text.substr(i, 8)), false;
        }
        // Reached only when another compound is due, so a selector may have up to 32 parts. A
        // trailing '>' gets past this point and fails in parse_compound as an empty selector.
        if (out.parts.size() >= 32) return error = "a selector has too many parts", false;
    }
    // Packs the counts so that one integer comparison ranks ids above classes and classes above
    // tags. "#menu .item:hover" has one id and two of the class kind: 65536 + 512 = 66048. The cap
    // of 255 keeps a large count from spilling into the next field.
    out.specificity =
        (std::min(ids, 255U) << 16) | (std::min(classes, 255U) << 8) | std::min(types, 255U);
    return true;
}

// Empty fields set no condition, so the compound of "*" matches every element. Text nodes match
// nothing.
bool compound_matches(const CompoundSelector& part, const Element& e) {
    if (e.is_text()) return false;
    if (!part.tag.empty() && part.tag != e.tag) return false;
    if (!part.id.empty() && part.id != e.element_id) return false;
    for (const std::string& c : part.classes)
        if (!e.is_class_set(c)) return false;
    for (const std::string& a : part.attributes)
        if (!e.has_attribute(a)) return false;
    // The element may be in more states than the selector names, but must be in all of those it
    // does name.
    return (e.pseudo & part.pseudo) == part.pseudo;
}

// Right to left over the element and its ancestors, one pass per part:
// reached[j] holds when the parts to the right of the current one match with
// the next part to the right at chain[j]. Each part is tried once on each
// ancestor, so a selector costs at most parts x depth compound tests, which
// are charged to `work`; retrying every ancestor for every part instead is
// exponential in the number of descendant parts.
bool bounded_match(const Selector& s, const Element& element, std::uint64_t& work) {
    // `parts` must not be empty, or this index wraps around; selector_matches checks for that
    // before it calls.
    const std::size_t last = s.parts.size() - 1;
    ++work;
    if (!compound_matches(s.parts[last], element)) return false;
    if (last == 0) return true;
    std::vector<const Element*> chain;
    for (const Element* p = &element; p != nullptr; p = p->parent)
        chain.push_back(p);
    std::vector<char> reached(chain.size(), 0);
    std::vector<char> next(chain.size(), 0);
    // For "div p span" on a span in a p in a div in a body, the chain is span, p, div, body. Part
    // p is tried on the three ancestors and reaches index 1; part div is then tried on indices 2
    // and 3 and matches at 2. With the first test that makes 1 + 3 + 2 = 6 units of work.
    reached[0] = 1;
    for (std::size_t index = last; index-- > 0;) {
        const bool child = s.combinators[index] == Combinator::child;
        bool below = false;  // some j' < j is reached
        bool any = false;
        for (std::size_t j = 0; j < chain.size(); ++j) {
            // Read before `below` takes in position j, because an element is not its own ancestor.
            // A child combinator looks at the direct neighbour alone, a descendant one at
            // everything nearer to the element.
            const bool allowed = j > 0 && (child ? reached[j - 1] != 0 : below);
            below = below || reached[j] != 0;
            // The buffers are swapped after each part, so old marks have to be overwritten even
            // where no test is made.
            next[j] = 0;
            if (!allowed) continue;
            ++work;
            if (compound_matches(s.parts[index], *chain[j])) {
                next[j] = 1;
                any = true;
            }
        }
        if (!any) return false;
        reached.swap(next);
    }
    return true;
}

}  // namespace

// A single test without a budget: the work is counted and thrown away. The cascade calls
// bounded_match itself so as to charge its own counter.
bool selector_matches(const Selector& selector, const Element& element) {
    std::uint64_t work = 0;
    return !selector.parts.empty() && bounded_match(selector, element, work);
}

// ---- Sheets.

bool StyleSheet::parse(std::string_view text, std::string_view file, int first_line,
                       std::string& error) {
    // Rules are collected here and added to the sheet only once the whole text has parsed, so a
    // failed parse leaves the sheet's rules as they were. `first_line` lets an inline sheet report
    // lines of the document around it.
    std::vector<StyleRule> parsed;
    std::size_t i = 0;
    int line = first_line;
    auto fail = [&](int at, const std::string& reason) {
        error = "cannot load style sheet " + std::string(file) + ": line " + std::to_string(at) +
                ": " + reason + ".";
        return false;
    };
    // Reads up to (not including) `stop`, skipping comments and counting lines.
    int chunk_line = line;  // line of the chunk's first character that is not space
    auto read_until = [&](std::string_view stops, std::string& out) {
        out.clear();
        // Stays -1 if the chunk holds nothing but space and comments; the callers then fall back
        // on a line of their own.
        chunk_line = -1;
        while (i < text.size()) {
            if (text.compare(i, 2, "/*") == 0) {
                const std::size_t end = text.find("*/", i + 2);
                const std::size_t stop = end == std::string_view::npos ? text.size() : end + 2;
                line += static_cast<int>(std::count(text.begin() + static_cast<long>(i),
                                                    text.begin() + static_cast<long>(stop), '\n'));
                if (end == std::string_view::npos) return false;
                i = stop;
                // A comment leaves a space behind, so the words on either side of it do not join
                // into one.
                out += ' ';
                continue;
            }
            const char c = text[i];
            if (stops.find(c) != std::string_view::npos) return true;
            if (chunk_line < 0 && !is_markup_space(c)) chunk_line = line;
            if (c == '\n') ++line;
            out += c;
            ++i;
        }
        return false;
    };
    std::string chunk;
    while (true) {
        const bool found = read_until("{}", chunk);
        // Points at the selector itself and not at the blank lines in front of it.
        const int rule_line = chunk_line < 0 ? line : chunk_line;
        // Running out of text is the normal end when only space is left over. An unclosed comment
        // also ends the reading with false.
        if (!found) {
            if (!trim(chunk).empty()) return fail(rule_line, "a rule has no declaration block");
            break;
        }
        if (text[i] == '}') return fail(line, "a closing brace has no rule");
        ++i;
        // A copy is needed because `chunk` is refilled by the declarations while `rest` still
        // views the selector text.
        const std::string selectors = chunk;
        StyleRule rule;
        std::vector<Selector> list;
        std::string reason;
        std::string_view rest = selectors;
        while (true) {
            const std::size_t comma = rest.find(',');
            Selector s;
            // One bad selector refuses the whole sheet. This includes the empty item that a stray
            // comma leaves, as in "h1, , h2".
            if (!parse_selector(rest.substr(0, comma), s, reason)) return fail(rule_line, reason);
            list.push_back(std::move(s));
            if (comma == std::string_view::npos) break;
            rest.remove_prefix(comma + 1);
        }
        // Declarations up to the closing brace.
        while (true) {
            const int decl_line = line;
            const bool more = read_until(";}", chunk);
            if (!more) return fail(decl_line, "a declaration block is not closed");
            // Steps over the stop character and remembers it: a closing brace ends the block, so
            // the last declaration needs no semicolon.
            const char stop = text[i++];
            const std::string_view decl = trim(chunk);
            if (!decl.empty()) {
                // Only the first colon divides name and value, so later ones stay part of the
                // value.
                const std::size_t colon = decl.find(':');
                const int at = chunk_line < 0 ? decl_line : chunk_line;
                if (colon == std::string_view::npos) return fail(at, "a declaration has no colon");
                if (!parse_declaration(decl.substr(0, colon), decl.substr(colon + 1),
                                       rule.declarations, reason))
                    return fail(at, reason);
            }
            if (stop == '}') break;
        }
        // "h1, .big { ... }" becomes two rules with their own copies of the declarations, because
        // each selector has its own specificity and its own place in the index.
        for (Selector& s : list) {
            StyleRule copy;
            copy.selector = std::move(s);
            copy.declarations = rule.declarations;
            parsed.push_back(std::move(copy));
        }
    }
    for (StyleRule& r : parsed) {
        // The order is the rule's position in `rules`, which keeps growing over several calls to
        // parse, so later text wins ties against earlier text.
        r.order = static_cast<std::uint32_t>(rules.size());
        rules.push_back(std::move(r));
        index(rules.size() - 1);
    }
    return true;
}

void StyleSheet::index(std::size_t rule) {
    // The rightmost compound is the one the element itself must satisfy, so its id, first class or
    // tag decides which elements can match at all. Each rule goes into a single list, the most
    // selective available. "div .item.big" is filed under item, and bounded_match checks the rest.
    const CompoundSelector& key = rules[rule].selector.parts.back();
    if (!key.id.empty())
        by_id[key.id].push_back(rule);
    else if (!key.classes.empty())
        by_class[key.classes.front()].push_back(rule);
    else if (!key.tag.empty())
        by_tag[key.tag].push_back(rule);
    else
        universal.push_back(rule);
}

// Gives a superset of the matching rules, not in sheet order; compute_style sorts and tests them.
// The pointers lead into `rules`, so they must be used before the sheet takes in more text.
void StyleSheet::candidates(const Element& element, std::vector<const StyleRule*>& out) const {
    auto add = [&](const std::vector<std::size_t>& list) {
        for (const std::size_t r : list)
            out.push_back(&rules[r]);
    };
    // Holds the rules whose rightmost compound has no id, class or tag, such as "*" or ":hover",
    // so they are candidates for every element.
    add(universal);
    if (!element.element_id.empty())
        if (const auto it = by_id.find(element.element_id); it != by_id.end()) add(it->second);
    for (const std::string& c : element.classes)
        if (const auto it = by_class.find(c); it != by_class.end()) add(it->second);
    if (const auto it = by_tag.find(element.tag); it != by_tag.end()) add(it->second);
}

// ---- The cascade.

namespace {

// Between them these four tables set the default display and the tags a selector may name. A tag
// missing here makes a whole sheet fail as soon as a selector uses it.
constexpr std::string_view block_tags[] = {"rml", "body", "div", "p", "h1", "h2", "h3"};
constexpr std::string_view inline_tags[] = {"span", "label"};
constexpr std::string_view atomic_tags[] = {"button", "img", "select"};
constexpr std::string_view hidden_tags[] = {"head", "title", "link", "style", "option"};

template <std::size_t N>
bool in(const std::string_view (&list)[N], std::string_view tag) {
    return std::find(std::begin(list), std::end(list), tag) != std::end(list);
}

bool known_tag(std::string_view tag) {
    return in(block_tags, tag) || in(inline_tags, tag) || in(atomic_tags, tag) ||
           in(hidden_tags, tag);
}

// span and label reach the last line, as would a tag in none of the tables.
Display default_display(std::string_view tag) {
    if (in(block_tags, tag)) return Display::block;
    if (in(atomic_tags, tag)) return Display::inline_block;
    if (in(hidden_tags, tag)) return Display::none;
    return Display::inline_flow;
}

// Turns px, dp and em into pixels. Other units return their bare number, so percentages and
// keywords must be handled before the call. With a dp ratio of 1.5, 10dp gives 15.
float to_px(const PropertyValue& v, float dp_ratio, float em) {
    switch (v.unit) {
        case ValueUnit::dp:
            return v.number * dp_ratio;
        case ValueUnit::em:
            return v.number * em;
        default:
            return v.number;
    }
}

// Percentages are passed on unresolved, since they depend on the size of a box that is not known
// during the cascade.
StyleLength to_length(const PropertyValue& v, float dp_ratio, float em) {
    if (v.unit == ValueUnit::automatic) return {0, LengthUnit::automatic};
    if (v.unit == ValueUnit::none) return {0, LengthUnit::none};
    if (v.unit == ValueUnit::percent) return {v.number, LengthUnit::percent};
    return {to_px(v, dp_ratio, em), LengthUnit::px};
}

// Writes one value over what is there, so the order of calls decides which declaration wins. `em`
// is read from `out`, so the element's font size has to be settled before its other lengths are
// applied.
void apply(const PropertyValue& v, const ComputedStyle* parent, float dp_ratio,
           ComputedStyle& out) {
    LayoutStyle& l = out.layout;
    PaintStyle& p = out.paint;
    const float em = l.font_size;
    using P = PropertyId;
    switch (v.id) {
        case P::display:
            l.display = static_cast<Display>(v.keyword);
            break;
        case P::position:
            l.position = static_cast<Position>(v.keyword);
            break;
        case P::top:
        case P::right:
        case P::bottom:
        case P::left:
            // The index is the distance from the first id of the group, so the ids must stay
            // consecutive and in the order of the array. Margin, padding and border below depend
            // on the same rule.
            l.offsets[static_cast<int>(v.id) - static_cast<int>(P::top)] =
                to_length(v, dp_ratio, em);
            break;
        case P::width:
            l.width = to_length(v, dp_ratio, em);
            break;
        case P::height:
            l.height = to_length(v, dp_ratio, em);
            break;
        case P::min_width:
            l.min_width = to_length(v, dp_ratio, em);
            break;
        case P::min_height:
            l.min_height = to_length(v, dp_ratio, em);
            break;
        case P::max_width:
            l.max_width = to_length(v, dp_ratio, em);
            break;
        case P::max_height:
            l.max_height = to_length(v, dp_ratio, em);
            break;
        case P::margin_top:
        case P::margin_right:
        case P::margin_bottom:
        case P::margin_left:
            l.margin[static_cast<int>(v.id) - static_cast<int>(P::margin_top)] =
                to_length(v, dp_ratio, em);
            break;
        case P::padding_top:
        case P::padding_right:
        case P::padding_bottom:
        case P::padding_left:
            l.padding[static_cast<int>(v.id) - static_cast<int>(P::padding_top)] =
                to_length(v, dp_ratio, em);
            break;
        case P::border_top_width:
        case P::border_right_width:
        case P::border_bottom_width:
        case P::border_left_width:
            l.border[static_cast<int>(v.id) - static_cast<int>(P::border_top_width)] =
                to_px(v, dp_ratio, em);
            break;
        case P::border_color:
            p.border_colour = v.colour;
            break;
        case P::background_color:
            p.background = v.colour;
            break;
        case P::color:
            p.colour = v.colour;
            break;
        case P::opacity:
            p.opacity = v.number;
            break;
        case P::overflow:
            l.overflow = static_cast<Overflow>(v.keyword);
            break;
        case P::font_family:
            out.font_family = v.text;
            break;
        case P::font_size: {
            // em and % count against the parent's size.
            const float base = parent != nullptr ? parent->layout.font_size : 12.0F;
            // With a parent at 20 pixels, both 150% and 1.5em give 30. Reading the base from the
            // parent and not from `out` keeps two font-size rules on one element from multiplying.
            l.font_size = v.unit == ValueUnit::percent ? v.number * base / 100.0F
                          : v.unit == ValueUnit::em    ? v.number * base
                                                       : to_px(v, dp_ratio, base);
            // Nested em or percentage sizes multiply from level to level, so the cap is applied to
            // the result of each one.
            l.font_size = std::min(l.font_size, markup_limits::max_font_px);
            break;
        }
        case P::font_weight:
            out.font_weight = v.keyword;
            break;
        case P::font_style:
            out.font_style = static_cast<FontStyle>(v.keyword);
            break;
        case P::text_align:
            l.text_align = static_cast<TextAlign>(v.keyword);
            break;
        case P::line_height:
            // Both forms are cleared first, so a later declaration replaces an earlier one of the
            // other kind. If both stay 0, as for "normal", compute_style takes the font's own line
            // height. Percent and em are stored as factors, 150% as 1.5, so a child applies them
            // to its own font size.
            out.line_height_factor = 0;
            out.line_height_px = 0;
            if (v.unit == ValueUnit::number)
                out.line_height_factor = v.number;
            else if (v.unit == ValueUnit::percent)
                out.line_height_factor = v.number / 100.0F;
            else if (v.unit == ValueUnit::em)
                out.line_height_factor = v.number;
            else if (v.unit != ValueUnit::automatic)
                out.line_height_px = to_px(v, dp_ratio, em);
            break;
        case P::white_space:
            l.white_space = static_cast<WhiteSpace>(v.keyword);
            break;
        case P::z_index:
            l.z_auto = v.unit == ValueUnit::automatic;
            l.z_index = l.z_auto ? 0 : static_cast<int>(v.number);
            break;
    }
}

}  // namespace

// The steps are: inherit, set the default display, apply matching rules and then inline
// properties, and at last settle the font face and line height. For an element `in.scratch` must
// point to a vector; its contents are overwritten.
void compute_style(const Element& element, const ComputedStyle* parent, const CascadeInputs& in,
                   ComputedStyle& out) {
    // Clears `out` completely, so it must not be the same object as `parent`.
    out = ComputedStyle{};
    if (parent != nullptr) {
        // These are the inherited properties. The others, such as background, margins and opacity,
        // start from their defaults on each element.
        out.paint.colour = parent->paint.colour;
        out.font_family = parent->font_family;
        out.font_weight = parent->font_weight;
        out.font_style = parent->font_style;
        out.line_height_factor = parent->line_height_factor;
        out.line_height_px = parent->line_height_px;
        out.layout.font_size = parent->layout.font_size;
        out.layout.text_align = parent->layout.text_align;
        out.layout.white_space = parent->layout.white_space;
    }
    out.layout.display = default_display(element.tag);
    // Text nodes match no selector and carry on with the inherited values alone, flowing inline.
    if (element.is_text()) {
        out.layout.display = Display::inline_flow;
    } else {
        std::vector<const StyleRule*>& matched = *in.scratch;
        matched.clear();
        std::uint64_t unbounded = 0;
        // Without a counter the work goes into a local that nobody checks, and spent() stays
        // false. With one, the counter lives outside this call, so it can add up over many
        // elements.
        std::uint64_t& work = in.work != nullptr ? *in.work : unbounded;
        const auto spent = [&] { return in.work != nullptr && work > in.max_work; };
        // Within a sheet the later rule wins a tie, and a later sheet wins
        // over an earlier one: order each sheet's part, then sort stably.
        // Sorting n candidates is charged n log n, before it is done.
        if (in.sheets != nullptr)
            for (const StyleSheet* sheet : *in.sheets) {
                const std::size_t start = matched.size();
                sheet->candidates(element, matched);
                const std::uint64_t added = matched.size() - start;
                // bit_width is the rounded-up logarithm: 5 candidates have a width of 3 and cost
                // 15, one costs 1 and none costs 0.
                work += added * std::bit_width(added);
                if (spent()) break;
                std::sort(
                    matched.begin() + static_cast<long>(start), matched.end(),
                    [](const StyleRule* a, const StyleRule* b) { return a->order < b->order; });
            }
        // Past the budget the element keeps no rule: the caller refuses the
        // document's sheets, so what is applied here is never shown. A rule
        // that matches is charged for the declarations it applies.
        std::erase_if(matched, [&](const StyleRule* r) {
            if (spent() || !bounded_match(r->selector, element, work)) return true;
            work += r->declarations.size();
            return false;
        });
        // Ascending order, because the strongest rule has to be applied last to overwrite the
        // others. Stability keeps the order of sheets and rules among equals.
        std::stable_sort(matched.begin(), matched.end(),
                         [](const StyleRule* a, const StyleRule* b) {
                             return a->selector.specificity < b->selector.specificity;
                         });
        // font-size first: em lengths of the same element count against it.
        auto run = [&](const PropertyValue& v, bool font_pass) {
            if ((v.id == PropertyId::font_size) == font_pass) apply(v, parent, in.dp_ratio, out);
        };
        // Given "width: 2em; font-size: 20px", the first pass sets 20 and the second turns the
        // width into 40. In a single pass the width would count against the inherited size.
        for (const bool font_pass : {true, false}) {
            for (const StyleRule* r : matched)
                for (const PropertyValue& v : r->declarations)
                    run(v, font_pass);
            // Inline properties follow the rules within each pass, so they win whatever the
            // specificity of a rule.
            for (const PropertyValue& v : element.inline_properties)
                run(v, font_pass);
        }
    }
    LayoutStyle& l = out.layout;
    // Without fonts, `face` and `line_height` keep their defaults. Otherwise a pixel height comes
    // first, then a factor of the element's own font size: an inherited 1.5 at 20 pixels gives 30.
    // The font's metrics serve when neither is set.
    if (in.fonts != nullptr) {
        l.face = in.fonts->find_face(out.font_family, out.font_style, out.font_weight);
        if (out.line_height_px > 0)
            l.line_height = out.line_height_px;
        else if (out.line_height_factor > 0)
            l.line_height = out.line_height_factor * l.font_size;
        else
            l.line_height = in.fonts->metrics(l.face, l.font_size).line_height;
    }
}

// std::to_chars writes the shortest text that reads back as the same float, and it ignores the
// locale, so the decimal mark is a point: 0.5 gives "0.5".
std::string format_number(float value) {
    char buffer[32];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof(buffer), value);
    return error == std::errc() ? std::string(buffer, end) : std::string("0");
}

}  // namespace quarrion::ui
