#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ui/markup/markup_interfaces.h"

// Style values, sheets and the cascade of the markup document layer. Only the
// properties, units and selectors the client's documents use are known;
// anything else is refused by name.
namespace quarrion::ui {

class Element;

enum class LengthUnit : std::uint8_t { px, percent, automatic, none };

// A length as computed: dp and em are already turned into pixels, so only a
// percentage waits for its containing block.
struct StyleLength {
    float value = 0;
    LengthUnit unit = LengthUnit::px;
    friend bool operator==(const StyleLength&, const StyleLength&) = default;
    // Pixels against `base` (the containing block's width or height).
    float resolve(float base) const {
        return unit == LengthUnit::percent ? value * base / 100.0F : value;
    }
    bool is_auto() const { return unit == LengthUnit::automatic; }
};

enum class Display : std::uint8_t { block, inline_flow, inline_block, none };
enum class Position : std::uint8_t { static_flow, relative, absolute };
enum class Overflow : std::uint8_t { visible, hidden, scroll_auto };
enum class TextAlign : std::uint8_t { left, center, right };
enum class WhiteSpace : std::uint8_t { normal, nowrap, pre };

enum class PropertyId : std::uint8_t {
    display,
    position,
    top,
    right,
    bottom,
    left,
    width,
    height,
    min_width,
    min_height,
    max_width,
    max_height,
    margin_top,
    margin_right,
    margin_bottom,
    margin_left,
    padding_top,
    padding_right,
    padding_bottom,
    padding_left,
    border_top_width,
    border_right_width,
    border_bottom_width,
    border_left_width,
    border_color,
    background_color,
    color,
    opacity,
    overflow,
    font_family,
    font_size,
    font_weight,
    font_style,
    text_align,
    line_height,
    white_space,
    z_index
};

enum class ValueUnit : std::uint8_t { px, dp, em, percent, number, automatic, none, keyword };

// One declared value as written in a sheet, before the cascade.
struct PropertyValue {
    PropertyId id = PropertyId::display;
    ValueUnit unit = ValueUnit::keyword;
    float number = 0;
    int keyword = 0;  // the enumerator of the property's keyword type
    MarkupColour colour;
    std::string text;  // font family
};

// Parses one declaration ("margin", "4dp 0") into one value per longhand.
// Returns false with `error` naming what was refused.
bool parse_declaration(std::string_view name, std::string_view value,
                       std::vector<PropertyValue>& out, std::string& error);

enum class PseudoClass : std::uint8_t { none = 0, hover = 1, active = 2, focus = 4 };

struct CompoundSelector {
    std::string tag;  // empty: any
    std::string id;
    std::vector<std::string> classes;
    std::vector<std::string> attributes;
    std::uint8_t pseudo = 0;  // PseudoClass bits
};

enum class Combinator : std::uint8_t { descendant, child };

struct Selector {
    std::vector<CompoundSelector> parts;  // leftmost first
    std::vector<Combinator> combinators;  // between parts[i] and parts[i + 1]
    std::uint32_t specificity = 0;        // ids, then classes, then types
};

struct StyleRule {
    Selector selector;
    std::vector<PropertyValue> declarations;
    std::uint32_t order = 0;
};

bool selector_matches(const Selector& selector, const Element& element);

class StyleSheet {
public:
    // Adds the rules of `text`; on a refusal nothing is added and the error
    // names `file` and the line (counted from `first_line`).
    bool parse(std::string_view text, std::string_view file, int first_line, std::string& error);
    std::size_t rule_count() const { return rules.size(); }
    // The rules whose rightmost part can match `element`, in no order.
    void candidates(const Element& element, std::vector<const StyleRule*>& out) const;

private:
    void index(std::size_t rule);
    std::vector<StyleRule> rules;
    std::unordered_map<std::string, std::vector<std::size_t>> by_id;
    std::unordered_map<std::string, std::vector<std::size_t>> by_class;
    std::unordered_map<std::string, std::vector<std::size_t>> by_tag;
    std::vector<std::size_t> universal;
};

// What layout reads. Changing any of it moves boxes.
struct LayoutStyle {
    Display display = Display::inline_flow;
    Position position = Position::static_flow;
    Overflow overflow = Overflow::visible;
    TextAlign text_align = TextAlign::left;
    WhiteSpace white_space = WhiteSpace::normal;
    StyleLength offsets[4] = {{0, LengthUnit::automatic},
                              {0, LengthUnit::automatic},
                              {0, LengthUnit::automatic},
                              {0, LengthUnit::automatic}};  // top, right, bottom, left
    StyleLength width{0, LengthUnit::automatic};
    StyleLength height{0, LengthUnit::automatic};
    StyleLength min_width;
    StyleLength min_height;
    StyleLength max_width{0, LengthUnit::none};
    StyleLength max_height{0, LengthUnit::none};
    StyleLength margin[4];   // top, right, bottom, left
    StyleLength padding[4];  // top, right, bottom, left
    float border[4] = {0, 0, 0, 0};
    FontFaceHandle face = 0;
    float font_size = 12;
    float line_height = 0;  // pixels; 0 until resolved
    int z_index = 0;
    bool z_auto = true;
    friend bool operator==(const LayoutStyle&, const LayoutStyle&) = default;
};

// What only drawing reads.
struct PaintStyle {
    MarkupColour background;
    MarkupColour colour{255, 255, 255, 255};
    MarkupColour border_colour;
    float opacity = 1;
    friend bool operator==(const PaintStyle&, const PaintStyle&) = default;
};

struct ComputedStyle {
    LayoutStyle layout;
    PaintStyle paint;
    // Inherited as declared, resolved per element.
    std::string font_family;
    int font_weight = 400;
    FontStyle font_style = FontStyle::normal;
    float line_height_factor = 0;  // > 0: a multiple of the font size; 0: normal or pixels
    float line_height_px = 0;      // > 0: a fixed line height
};

struct CascadeInputs {
    const std::vector<const StyleSheet*>* sheets = nullptr;
    float dp_ratio = 1;
    FontEngine* fonts = nullptr;
    std::vector<const StyleRule*>* scratch = nullptr;  // reused between elements
    // Candidate rules and compound selector tests counted across the
    // elements of one cascade; null: not counted. Once it passes max_work
    // no more rules are matched and the cascade is to be refused.
    std::uint64_t* work = nullptr;
    std::uint64_t max_work = 0;
};

// The style of `element` under its parent's computed style (null for the
// document).
void compute_style(const Element& element, const ComputedStyle* parent, const CascadeInputs& in,
                   ComputedStyle& out);

// Number text without the locale.
std::string format_number(float value);

}  // namespace quarrion::ui
