#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace quarrion::ui {

// A point in window pixels or canvas subpixels, as its producer says.
struct Point {
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Rect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;

    // Half-open; the far edges are summed in 64 bits so they never overflow.
    bool contains(Point point) const;
    friend bool operator==(const Rect&, const Rect&) = default;
};

// The rectangle of a draw command in the units of its coordinate space.
struct DrawRect {
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;
    friend bool operator==(const DrawRect&, const DrawRect&) = default;
};

// Straight alpha; 255 is opaque.
struct ColorRgba8 {
    std::uint8_t r = 255;
    std::uint8_t g = 255;
    std::uint8_t b = 255;
    std::uint8_t a = 255;
    friend bool operator==(const ColorRgba8&, const ColorRgba8&) = default;
};

enum class CoordinateSpace : std::uint8_t { Window = 0, Canvas = 1 };

enum class HorizontalTextAlignment : std::uint8_t { Left = 0, Center = 1, Right = 2 };
enum class VerticalTextAlignment : std::uint8_t {
    Top = 0,
    LineCenter = 1,
    Middle = 2,
    Bottom = 3,
    Baseline = 4
};
enum class TextTransform : std::uint8_t { None = 0, Uppercase = 1 };
// Ellipsis keeps the size and cuts a text wider than its box at a code point,
// ending it with "...".
enum class TextFit : std::uint8_t { None = 0, Shrink = 1, ScaleToWidth = 2, Ellipsis = 3 };
enum class TextWrap : std::uint8_t { None = 0, Wrap = 1, WrapToFit = 2 };

// A channel scaled by a multiplier in thousandths (0 to 1000), rounded.
std::uint8_t apply_permille(std::uint8_t channel, std::uint16_t permille);

// Both multipliers applied: brightness to red, green and blue, opacity to alpha.
ColorRgba8 apply_color_multipliers(ColorRgba8 color, std::uint16_t brightness_permille,
                                   std::uint16_t opacity_permille);

// Signed so that a caller's arithmetic on window sizes needs no casts.
struct PixelExtent {
    std::int32_t width = 0;
    std::int32_t height = 0;
    friend bool operator==(const PixelExtent&, const PixelExtent&) = default;
};

// One image drawn into a rectangle. The hint fields are filled by
// presentations and carried through every copy, but no drawing step reads them.
struct SpriteDrawCommand {
    std::string asset;
    DrawRect rect;
    CoordinateSpace space = CoordinateSpace::Canvas;
    std::uint8_t nearest_filter = 0;  // 1: nearest-neighbour sampling
    std::uint8_t hint_flag = 0;
    double hint_scale = 1.0;
    std::uint8_t hint_mode = 0;
    ColorRgba8 color;
    std::uint16_t brightness_permille = 1000;
    std::uint16_t opacity_permille = 1000;
    double rotation_degrees = 0.0;
    std::optional<DrawRect> source;  // texture pixels; absent: the whole texture
    std::optional<DrawRect> clip;    // in space; absent: no clip
    std::uint16_t world_anchor = 0;  // 1-based index into the frame's anchor track
};

// One run of text; text is usually a localisation key resolved at draw time.
struct TextDrawCommand {
    std::string text;
    std::string font;
    DrawRect rect;
    CoordinateSpace space = CoordinateSpace::Canvas;
    double size = 16.0;
    double line_spacing = 0.0;
    std::uint8_t max_lines = 1;
    HorizontalTextAlignment horizontal = HorizontalTextAlignment::Left;
    VerticalTextAlignment vertical = VerticalTextAlignment::Middle;
    TextTransform transform = TextTransform::None;
    TextFit fit = TextFit::Shrink;
    ColorRgba8 color;
    std::uint16_t brightness_permille = 1000;
    std::uint16_t opacity_permille = 1000;
    double scale = 1.0;
    TextWrap wrap = TextWrap::None;
    bool outline = false;
    std::uint16_t world_anchor = 0;
};

// The player's name plate in the top-right corner, laid out in window pixels
// against an 800 x 600 reference.
struct PlayerNamePlateDrawRequest {
    std::string background;
    std::string label_key;
    std::string player_name;
    std::string font;
    PixelExtent window;
    std::uint16_t hint_word = 0;
    double hint_scale = 0.6;
    double text_size = 16.0;
    double width_base = 120.0;
    double plate_height = 31.0;
    double width_trim = 86.0;
    double margin = 10.0;
    double text_inset = 15.0;
    double text_drop = -5.0;
    std::uint8_t max_name_code_points = 32;
    ColorRgba8 label_color;
    ColorRgba8 name_color{34, 177, 76, 255};
    std::uint8_t hint_flag = 1;
    double x_offset = 0.0;
    // The widest the label and name may be at the reference size; a longer
    // name is cut and ends in "...". 0: no limit.
    double max_text_width = 0.0;
};

// The alternatives keep this order (sprite 0, text 1, name plate 2): every
// visitor and the drawing dispatch on it.
using DrawCommand = std::variant<SpriteDrawCommand, TextDrawCommand, PlayerNamePlateDrawRequest>;

// A frame's commands in drawing order, held by value. Nothing is validated
// here; a bad command fails when it is drawn.
//
// clear() keeps the commands' storage: a list built again in the same shape
// frame after frame copies into the strings it already holds and allocates
// nothing. The kept commands past size() are never seen.
class DrawList {
public:
    DrawList() = default;
    DrawList(const DrawList& other);
    DrawList(DrawList&& other) noexcept;
    DrawList& operator=(const DrawList& other);
    DrawList& operator=(DrawList&& other) noexcept;
    ~DrawList() = default;

    void reserve(std::uint64_t count);
    void clear() { used = 0; }
    void push(const DrawCommand& command);
    void push(DrawCommand&& command);
    // A text or sprite at the end, set to its defaults; its strings are empty
    // but keep the storage an earlier frame gave them.
    TextDrawCommand& push_text();
    SpriteDrawCommand& push_sprite();
    std::span<const DrawCommand> commands() const { return {items.data(), used}; }
    std::span<DrawCommand> mutable_commands() { return {items.data(), used}; }
    std::size_t size() const { return used; }
    bool empty() const { return used == 0; }

private:
    DrawCommand& next_slot();
    std::vector<DrawCommand> items;
    std::size_t used = 0;
};

}  // namespace quarrion::ui
