/*
 * Turns the class menu model and a frame's appearance data into one flat draw list, in which later
 * commands cover earlier ones. build() works from the back forward: frames and title, portrait,
 * Back, class cards, option rows, construct grid, Select, scrollbar, captions, and last the popup
 * for the hovered item. The anonymous helpers each push one widget, and the cell functions supply
 * the grid geometry both for drawing and for anchoring popups. Textures come first from the maps
 * in the appearance, then from the catalogues, so the screen still draws when those maps are
 * empty. Nothing is kept between calls; hover, press and paging state are read from the model.
 */
#include "frontend/screens/match_menus/class_selection_presentation.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "frontend/localization/english_text.h"
#include "frontend/screens/match_menus/class_selection_menu_model.h"
#include "frontend/screens/menus/menu_draw.h"
#include "frontend/ui_text/sprite_texture_cache.h"
#include "world/gameplay/class_catalog.h"
#include "world/gameplay/weapon_catalog.h"
#include "world/motion/prefab_assets.h"

namespace quarrion::frontend {
namespace {

using menu_draw::black;
using menu_draw::button_label_color;
using menu_draw::fill;
using menu_draw::menu_color;
constexpr std::string_view small_print = menu_draw::small_print_font;
using menu_draw::sprite;
using menu_draw::to_draw_rect;

// Marks the selected class's name and also tints the back icon outside the in-game look.
constexpr ui::ColorRgba8 selected_color{232, 207, 78, 255};
constexpr ui::ColorRgba8 joining_back_color{162, 145, 55, 255};
// Backs the option and construct cells, so unused positions still show as empty slots.
constexpr ui::ColorRgba8 slot_color{46, 44, 35, 255};
constexpr ui::ColorRgba8 track_color{73, 63, 7, 255};

constexpr std::string_view art = "png/ui/in_game_menus/select_class/";
constexpr std::string_view flareblock = "flareblock";
// The "flareblock" construct borrows this tool's icon and its name key, since it is drawn as a
// block and not as a prefab.
constexpr std::uint16_t glow_block_tool = 22;
// Supplies the icon beside the block counts in the class popup.
constexpr std::uint16_t block_tool = 5;

std::string art_path(std::string_view file) {
    return std::string(art) + std::string(file);
}

// Decides two layout matters: a cosmetic portrait is cropped to portrait_source, and a cosmetic
// tool icon fills more of its cell.
bool is_cosmetic(std::string_view texture) {
    return texture.starts_with(cosmetic_path_prefix);
}

ui::SpriteDrawCommand point_fill(ui::DrawRect rect, ui::ColorRgba8 color) {
    return fill(rect, color);
}

// The label style: centred, upper-cased, shrunk to fit, one line.
ui::TextDrawCommand label(std::string text, std::string_view font, double size, ui::DrawRect rect) {
    ui::TextDrawCommand command = menu_draw::text(std::move(text), font, size, rect, menu_color);
    command.horizontal = ui::HorizontalTextAlignment::Center;
    command.transform = ui::TextTransform::Uppercase;
    command.fit = ui::TextFit::Shrink;
    return command;
}

// Small print: left-aligned, as written.
ui::TextDrawCommand small_text(std::string text, std::string_view font, double size,
                               ui::DrawRect rect) {
    ui::TextDrawCommand command = label(std::move(text), font, size, rect);
    command.horizontal = ui::HorizontalTextAlignment::Left;
    command.transform = ui::TextTransform::None;
    return command;
}

// The model may have no pointer position; the first test must stay in front, because the second
// dereferences the optional.
bool hovered(const ClassSelectionMenuModel& model, ui::Rect rect) {
    return model.hovered() && rect.contains(*model.hovered());
}

// Indexes the per-team portraits and card_icons arrays. Team 3 takes entry 1 and every other value
// entry 0, so the index stays in range for an unexpected team number. class_selection_icons
// applies the same test, and the two must agree or cards and overrides would show different sides.
std::size_t team_index(std::uint8_t team) {
    return team == 3 ? 1 : 0;
}

// Returns the localization key when there is one, else the definition's display name. An unknown
// id gives an empty string, which build() uses to skip the caption.
std::string class_name(std::uint8_t class_id) {
    const world::ClassDefinition* definition = world::find_class_definition(class_id);
    if (definition == nullptr) return {};
    const std::string_view key = world::class_name_key(class_id);
    return std::string(key.empty() ? definition->display_name : key);
}

// Looks in three places in order: the override supplied for this frame, the team-coloured sniper
// picture, then the catalogue. The result may be empty, so callers test it before pushing a
// sprite.
std::string tool_icon(const ClassSelectionAppearance& appearance, std::uint16_t tool,
                      std::uint8_t team) {
    if (const auto it = appearance.item_icons.find(tool); it != appearance.item_icons.end()) {
        return it->second;
    }
    if (tool == world::tool_id::sniper) {
        return team == 3 ? "png/ui/weapons/sniper_green.png" : "png/ui/weapons/sniper_blue.png";
    }
    return class_selection_item_icon(tool);
}

// A block number times the match's factor, cut toward zero into the int range.
long long scaled_blocks(std::uint16_t blocks, double factor) {
    const double value = static_cast<double>(blocks) * factor;
    // An infinite factor times zero blocks is NaN, which clamp would pass through, and converting
    // NaN to an integer is undefined.
    if (std::isnan(value)) return 0;
    constexpr double low = static_cast<double>(std::numeric_limits<int>::min());
    constexpr double high = static_cast<double>(std::numeric_limits<int>::max());
    // Clamping before the cast keeps the conversion defined for huge factors. The cast drops the
    // fraction: 25 blocks at a factor of 0.5 give 12.5, shown as 12.
    return static_cast<long long>(std::clamp(value, low, high));
}

// Splits the translated text at newlines and drops empty lines; without a localizer the key itself
// is the single line.
std::vector<std::string> description_lines(const ClassSelectionAppearance& appearance,
                                           std::string_view key) {
    if (!appearance.localize) return {std::string(key)};
    const std::string text = appearance.localize(key);
    std::vector<std::string> lines;
    std::size_t start = 0;
    // A failed find returns npos, which min turns into the text's end, so the last line needs no
    // trailing newline. For "a\n\nb" the starts are 0, 2 and 3, giving "a", nothing and "b"; start
    // then becomes 5, past the size of 4, and the loop ends.
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        if (end > start) lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Centres the 160 by 144 frame picture on the rectangle, whatever the rectangle's size. Callers
// pick scales that overhang a little: 0.3 and 0.34 on a 42-pixel option cell give about 48 by 49,
// roughly 3 pixels beyond each edge.
void append_selected_frame(ui::DrawList& list, ui::DrawRect r, double scale_x, double scale_y) {
    const double width = 160.0 * scale_x;
    const double height = 144.0 * scale_y;
    list.push(
        sprite(art_path("class_selected_frame.png"),
               {r.x + (r.width - width) / 2.0, r.y + (r.height - height) / 2.0, width, height}));
}

void append_square_button(ui::DrawList& list, ui::Rect r, std::string_view icon, bool is_hovered,
                          bool pressed, bool enabled) {
    // A button shows as pressed only while the pointer is still over it, so dragging off restores
    // the normal picture.
    const bool down = pressed && is_hovered;
    const char* texture = down         ? "png/ui/common_elements/buttons/button_square_press.png"
                          : is_hovered ? "png/ui/common_elements/buttons/button_square_hover.png"
                                       : "png/ui/common_elements/buttons/button_square.png";
    ui::DrawRect rect = to_draw_rect(r);
    if (down) rect.y += 1.0;
    // Disabled buttons are darkened through the tint, which applies to both the button face and
    // the arrow on top of it.
    const std::uint8_t v = enabled ? 255 : 86;
    // The face comes before the icon because of the draw order. Each command starts as a tinted
    // fill and becomes a picture once its asset is set.
    for (const std::string_view asset : {std::string_view(texture), icon}) {
        ui::SpriteDrawCommand command = fill(rect, {v, v, v, 255});
        command.asset = std::string(asset);
        list.push(std::move(command));
    }
}

// Pressed art takes precedence over hover art. Unlike append_square_button, this does not combine
// the two flags itself, so callers pass pressed already joined with hover. Disabling dims the face
// and the text to the same brightness, 700 instead of 1000.
void append_button(ui::DrawList& list, ui::Rect r, std::string label_key, bool is_hovered,
                   bool pressed, bool enabled) {
    const std::string_view prefix = pressed ? "press_" : is_hovered ? "hover_" : "";
    const std::uint16_t brightness = enabled ? 1000 : 700;
    menu_draw::append_large_button(list, to_draw_rect(r), prefix, brightness);
    ui::TextDrawCommand text = label(std::move(label_key), menu_draw::harrow_font, 28,
                                     {r.x + 8.0, r.y + 1.0, r.width - 16.0, r.height - 2.0});
    text.color = button_label_color;
    text.brightness_permille = brightness;
    list.push(std::move(text));
}

// Draws nothing when the model reports no scrollbar. Scroll button 0 is the left arrow and 1 the
// right.
void append_scrollbar(ui::DrawList& list, const ClassSelectionMenuModel& model) {
    if (!model.has_scrollbar()) return;
    const ClassSelectionScrollbar g = model.scrollbar_geometry();
    list.push(point_fill(to_draw_rect(g.frame), black));
    list.push(point_fill(to_draw_rect(g.track), track_color));
    append_square_button(
        list, g.left_button, "png/ui/common_elements/scroll_bar/scroll_bar_arrow_left.png",
        hovered(model, g.left_button), model.pressed_scroll_button() == 0, g.can_scroll_left);
    append_square_button(
        list, g.right_button, "png/ui/common_elements/scroll_bar/scroll_bar_arrow_right.png",
        hovered(model, g.right_button), model.pressed_scroll_button() == 1, g.can_scroll_right);
    const double t = g.thumb_x;
    const double l = g.thumb_length;
    // The middle piece is listed first so that both end caps cover its ends. For a thumb at 100
    // with length 50, the middle runs from 103.75 to 150, the right cap from 146.875 to 150.625
    // and the left cap from 100.625 to 104.375. The max keeps the middle's width from going
    // negative when the thumb is shorter than 3.75.
    const ui::DrawRect pieces[3] = {{t + 3.75, 250, std::max(0.0, l - 3.75), 20},
                                    {t + l - 3.125, 250, 3.75, 20},
                                    {t + 0.625, 250, 3.75, 20}};
    const char* names[3] = {"scrollbar_hmid.png", "scrollbar_right.png", "scrollbar_left.png"};
    for (int i = 0; i < 3; ++i) {
        ui::SpriteDrawCommand piece =
            sprite(std::string("png/ui/common_elements/scroll_bar/") + names[i], pieces[i]);
        piece.nearest_filter = 1;
        list.push(std::move(piece));
    }
}

// Positions everything from e, about the frame's horizontal centre, and m, its vertical centre, so
// moving either one shifts the whole popup together.
void append_class_popup(ui::DrawList& list, const ClassSelectionMenuModel& model,
                        const ClassSelectionAppearance& appearance, ui::Rect card,
                        std::uint8_t class_id) {
    // Pulls the popup back toward its card; the amount depends on whether the page holds four
    // classes.
    const double k = model.classes_per_page() == 4 ? 26.0 : 64.0;
    // Cards in the left half of the screen open to the right and the others to the left. With four
    // classes per page, a card at x 100 gives e = 100 + 317 - 26 = 391, so the frame spans 233 to
    // 550.
    const bool opens_right = card.x <= 399;
    const double e = opens_right ? card.x + 317.0 - k : card.x + card.width - 317.0 + k;
    const double m = card.y + card.height / 2.0 - 15.0;
    list.push(
        sprite(art_path(opens_right ? "class_info_frame_left.png" : "class_info_frame_right.png"),
               {e - 158.0, m - 92.0, 317.0, 185.0}));
    list.push(label(class_name(class_id), menu_draw::edo_font, 20,
                    {opens_right ? e - 130.0 : e - 140.0, m - 80.0, 257.0, 28.0}));

    const std::string_view description_key = world::class_description_key(class_id);
    const std::string words =
        appearance.localize ? appearance.localize(description_key) : std::string(description_key);
    const double dx = opens_right ? e - 115.0 : e - 135.0;
    // Text that is already translated goes through literal_text, while a bare key is passed on
    // unchanged.
    ui::TextDrawCommand body = small_text(appearance.localize ? literal_text(words) : words,
                                          small_print, 11, {dx, m - 40.0, 257, 78});
    body.vertical = ui::VerticalTextAlignment::Top;
    body.wrap = ui::TextWrap::WrapToFit;
    body.max_lines = 6;
    list.push(std::move(body));

    // Estimates how many lines the description wraps to, at 5.5 pixels per byte and 257 pixels per
    // line, rounding up. A text of 100 bytes gives 550, and (550 + 256) / 257 is 3 lines. The
    // block icon and counts below move down 13 pixels for each estimated line, so the estimate
    // depends on the body's font size and width.
    const std::size_t w = words.size() * 55 / 10;
    const double lines = static_cast<double>(w <= 257 ? 1 : (w + 256) / 257);
    list.push(
        sprite(class_selection_item_icon(block_tool), {dx - 6.5, m - 41.5 + 13.0 * lines, 33, 33}));

    const world::ClassDefinition* definition = world::find_class_definition(class_id);
    // An unknown class still gets the frame, its description and the block icon; only the counts
    // are left out.
    if (definition == nullptr) return;
    const std::string word = appearance.localize ? appearance.localize("BLOCKS") : "BLOCKS";
    // Shows starting blocks, then capacity, both scaled by the same match factor.
    const std::string line =
        word + ": " +
        std::to_string(scaled_blocks(definition->starting_blocks, appearance.block_factor)) +
        " / " + std::to_string(scaled_blocks(definition->block_capacity, appearance.block_factor));
    // The rectangle has no height: its y serves as the text baseline, which is why the shrinking
    // set by label() is turned off below.
    ui::TextDrawCommand blocks = small_text(literal_text(line), small_print, 11,
                                            {dx + 30.0, m - 20.0 + 13.0 * lines, 200, 0});
    blocks.vertical = ui::VerticalTextAlignment::Baseline;
    blocks.fit = ui::TextFit::None;
    list.push(std::move(blocks));
}

void append_weapon_popup(ui::DrawList& list, const ClassSelectionAppearance& appearance,
                         ui::DrawRect cell, std::uint16_t tool, std::uint8_t team) {
    // Puts the frame's left edge 7.5 pixels to the right of the hovered cell; all other x
    // positions in the popup follow from this centre.
    const double c = cell.x + cell.width + 121.5 + 7.0;
    list.push(sprite(art_path("item_info_frame.png"), {c - 121.0, 190, 243, 316}));
    if (const std::string icon = tool_icon(appearance, tool, team); !icon.empty()) {
        list.push(sprite(icon, {c + 1.0 - 57.75, 213.25, 115.5, 115.5}));
    }
    list.push(label(std::string(world::tool_name_key(tool)), menu_draw::edo_font, 28,
                    {c - 105.0, 351, 203, 20}));

    const std::string_view key = world::tool_description_key(tool);
    // A tool without a description key keeps its picture and title but gets no text lines.
    if (key.empty()) return;
    // Lines are placed at 580 - d, so a falling d moves down the panel. The first line sits at y
    // 370 and each next one 16 lower. The first "- " line jumps to y 435, where a second block
    // starts; the flag makes the jump happen once, so a following line lands at 451.
    double d = 210.0;
    bool second_block = false;
    for (std::string line : description_lines(appearance, key)) {
        if (line.starts_with("- ") && !second_block) {
            second_block = true;
            d = 145.0;
        }
        // The marker has done its work in choosing the block and is removed before display. This
        // must come after the test above, which reads it.
        if (line.starts_with("+ ") || line.starts_with("- ")) line.erase(0, 2);
        if (appearance.localize) line = literal_text(line);
        list.push(small_text(std::move(line), small_print, 11, {c - 50.0, 580.0 - d, 153, 20}));
        d -= 16.0;
    }
}

void append_prefab_popup(ui::DrawList& list, const ClassSelectionAppearance& appearance,
                         ui::DrawRect cell, std::string_view name) {
    // Sits 25 pixels further left than the weapon popup would, to suit the narrower frame.
    const double o = cell.x + cell.width + 121.5 + 7.0 - 25.0;
    list.push(sprite(art_path("prefab_info_frame.png"), {o - 105.0, 251, 211, 254}));
    const bool glow = name == flareblock;
    // The glow block's picture is 10 pixels larger, and its top is 5 higher, so both sizes stay
    // centred on y 334.
    const double edge = glow ? 115.5 : 105.5;
    const double top = glow ? 276.25 : 281.25;
    if (const std::string icon = construct_icon(name); !icon.empty()) {
        list.push(sprite(icon, {o - edge / 2.0, top, edge, edge}));
    }
    std::string title;
    if (glow) {
        title = std::string(world::tool_name_key(glow_block_tool));
    } else {
        std::string upper(name);
        // Uppercases ASCII letters only and so does not depend on the locale; digits and
        // underscores pass through.
        for (char& ch : upper)
            if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
        title = literal_text(upper);
    }
    list.push(label(std::move(title), menu_draw::edo_font, 28, {o - 80.0, 413, 171, 20}));
    list.push(small_text("BLOCK_USAGE", menu_draw::edo_font, 13, {o - 80.0, 438, 110, 40}));

    // The glow block has a fixed count of 10. For other constructs the number is omitted when the
    // lookup is unset or returns none, while the BLOCK_USAGE caption stays.
    std::optional<std::size_t> count;
    if (glow) {
        count = 10;
    } else if (appearance.prefab_block_count) {
        count = appearance.prefab_block_count(name);
    }
    if (!count) return;
    ui::TextDrawCommand number =
        small_text(std::to_string(*count), menu_draw::edo_font, 13, {o + 38.0, 448, 30, 30});
    number.horizontal = ui::HorizontalTextAlignment::Center;
    list.push(std::move(number));
}

// Top-left corner of a 42-pixel option slot; row 1, cell 2 gives x 261 and y 347. Drawing and
// popup placement both use it, so they cannot drift apart.
ui::DrawRect option_cell(std::size_t row, std::size_t cell) {
    return {171.0 + 45.0 * static_cast<double>(cell), 294.0 + 53.0 * static_cast<double>(row), 42,
            42};
}

// Takes a position within the current page, not an index into the whole construct list. Cells fill
// three to a row: position 7 is column 1, row 2, at x 510 and y 399.
ui::DrawRect construct_cell(std::size_t k) {
    return {469.0 + 41.0 * static_cast<double>(k % 3), 313.0 + 43.0 * static_cast<double>(k / 3),
            38, 38};
}

}  // namespace

std::string class_selection_item_icon(std::uint16_t item) {
    // The range check must precede the narrowing cast; otherwise an item such as 258 would wrap to
    // 2 and fetch another tool's icon.
    if (item <= 64) {
        const world::WeaponDefinition* definition =
            world::find_weapon_definition(static_cast<std::uint8_t>(item));
        return definition == nullptr ? std::string() : std::string(definition->hud_icon);
    }
    switch (item) {
        case 66:
            return "png/ui/weapons/jetpack.png";
        case 67:
            return "png/ui/weapons/jetpack2.png";
        case 68:
            return "png/ui/weapons/jetpack_engineer.png";
        case 69:
            return "png/ui/weapons/jetpack_ugcbuilder.png";
        case 72:
            return "png/ui/weapons/parachute.png";
        default:
            return {};
    }
}

std::string construct_icon(std::string_view name) {
    if (name == flareblock) return class_selection_item_icon(glow_block_tool);
    return world::prefab_preview_asset({}, name).generic_string();
}

ui::DrawList ClassSelectionPresentation::build(const ClassSelectionMenuModel& model,
                                               ui::PixelExtent /*extent*/, bool in_game,
                                               const ClassSelectionAppearance& appearance,
                                               std::chrono::steady_clock::time_point now) const {
    ui::DrawList list;
    list.reserve(192);
    // Either the caller or the model can ask for the in-game look, which changes the outer frame,
    // the title height and the style of Back.
    const bool in_game_look = in_game || model.in_game();
    const std::uint8_t team = model.team();
    const std::size_t side = team_index(team);
    const std::span<const std::uint8_t> classes = model.classes();
    const std::size_t offset = model.visible_class_offset();
    // Number of cards on this page. The comparison comes first because the unsigned subtraction
    // would wrap if the offset lay beyond the list; in that case no cards are drawn.
    const std::size_t count =
        offset < classes.size() ? std::min(model.classes_per_page(), classes.size() - offset) : 0;
    const ClassCardLayout layout = model.card_layout();

    if (in_game_look) {
        list.push(sprite(art_path("in_game_class_frame.png"), {31, 26, 739, 569}));
    } else {
        list.push(sprite("png/ui/common_elements/frames/ui_frame_large.png", {25, 5, 750, 589}));
    }
    if (in_game_look) list.push(sprite("png/ui/ugc_tools/ugc_select_bg.png", {70, 513, 660, 59}));
    list.push(sprite(art_path(model.classes_per_page() == 5 ? "class_background_frame_5.png"
                                                            : "class_background_frame.png"),
                     {31, 5, 739, 589}));
    // The card background spans the whole window: the title goes over it.
    list.push(label("CHOOSE_CLASS", menu_draw::harrow_font, 46,
                    {182, in_game_look ? 37.0 : 16.0, 440, 59}));

    // The portrait needs a catalogue entry with a path for this team; an override replaces that
    // path but does not make up for a missing one.
    if (const world::ClassDefinition* selected =
            world::find_class_definition(model.selected_class());
        selected != nullptr && !selected->portraits[side].empty()) {
        const auto it = appearance.portraits.find(model.selected_class());
        const std::string texture =
            it != appearance.portraits.end() ? it->second : std::string(selected->portraits[side]);
        ui::SpriteDrawCommand portrait = sprite(texture, {604.5, 296, 111, 160});
        // Catalogue pictures are drawn whole, while a cosmetic render has to be cropped to keep
        // its proportions in the 111 by 160 area.
        if (is_cosmetic(texture)) portrait.source = ClassSelectionAppearance::portrait_source;
        list.push(std::move(portrait));
    }

    if (in_game_look) {
        const ui::Rect back = ClassSelectionMenuModel::in_game_back_bounds;
        const bool back_hovered = hovered(model, back);
        append_button(list, back, "BACK", back_hovered, model.back_pressed() && back_hovered, true);
    } else {
        // Outside the in-game look Back is a plain icon and text, with no hover or pressed state.
        ui::SpriteDrawCommand icon =
            sprite("png/ui/common_elements/nav_bar/back_icon.png", {56.5, 543, 26, 26});
        icon.color = selected_color;
        icon.brightness_permille = 700;
        list.push(std::move(icon));
        ui::TextDrawCommand back = label("BACK", menu_draw::harrow_font, 24, {84, 540, 110, 34});
        back.horizontal = ui::HorizontalTextAlignment::Left;
        back.color = joining_back_color;
        list.push(std::move(back));
    }

    // Badges follow the class's index in the full list, not its place on the page, and stop after
    // index 9. The pictures count from 1, so index 9 uses "key10.png".
    for (std::size_t s = 0; s < count && offset + s <= 9; ++s) {
        const std::size_t index = offset + s;
        const bool held = model.held_class_key() == index;
        list.push(sprite(std::string(held ? "png/ui/icons/key_press" : "png/ui/icons/key") +
                             std::to_string(index + 1) + ".png",
                         {72.0 + layout.card_stride * static_cast<double>(s), 99, 30, 30}));
    }

    for (std::size_t s = 0; s < count; ++s) {
        const std::uint8_t class_id = classes[offset + s];
        const world::ClassDefinition* definition = world::find_class_definition(class_id);
        // Skipping an unknown class leaves its space empty; the other cards keep their positions
        // because bounds come from s.
        if (definition == nullptr) continue;
        const ui::Rect card = model.class_card_bounds(s);
        const bool selected = offset + s == model.selected_class_index();
        if (const std::string_view path = definition->card_icons[side]; !path.empty()) {
            // A selected or hovered card's icon grows by 0.22 of 147, about 32 pixels. It is
            // centred on the card, so the growth spreads evenly on all sides.
            const double e =
                (layout.icon_scale + (selected || hovered(model, card) ? 0.22 : 0.0)) * 147.0;
            const auto it = appearance.class_icons.find(class_id);
            list.push(
                sprite(it != appearance.class_icons.end() ? it->second : std::string(path),
                       {card.x + (card.width - e) / 2.0, card.y + (card.height - e) / 2.0, e, e}));
        }
        if (selected) {
            append_selected_frame(list, to_draw_rect(card), layout.frame_scale, layout.frame_scale);
        }
    }

    for (std::size_t r = 0; r < 4; ++r) {
        const double y = 294.0 + 53.0 * static_cast<double>(r);
        list.push(point_fill({78, y - 3.0, 378, 48}, black));
        // All six slots are painted first, then the options over them; options past the sixth are
        // not drawn.
        for (std::size_t j = 0; j < 6; ++j)
            list.push(point_fill(option_cell(r, j), slot_color));
        const std::span<const std::uint16_t> options = model.row_options(r);
        for (std::size_t j = 0; j < std::min<std::size_t>(6, options.size()); ++j) {
            const ui::DrawRect cell = option_cell(r, j);
            list.push(sprite(art_path("loadout_background.png"), cell));
            if (const std::string icon = tool_icon(appearance, options[j], team); !icon.empty()) {
                const bool cosmetic = is_cosmetic(icon);
                // Each inset and edge pair fills the 42-pixel cell exactly: 1.5 + 39 + 1.5 for
                // cosmetic renders and 4.5 + 33 + 4.5 for the rest.
                const double inset = cosmetic ? 1.5 : 4.5;
                const double edge = cosmetic ? 39.0 : 33.0;
                list.push(sprite(icon, {cell.x + inset, cell.y + inset, edge, edge}));
            }
            if (model.option_indices()[r] == j) append_selected_frame(list, cell, 0.3, 0.34);
        }
    }

    const std::span<const std::string> constructs = model.construct_options();
    const std::span<const std::string> chosen = model.selected_prefabs();
    list.push(point_fill({464, 291, 126, 207}, black));
    for (std::size_t k = 0; k < 12; ++k)
        list.push(point_fill(construct_cell(k), slot_color));
    // Index of the page's first construct, reused below to turn a hovered item's index back into a
    // cell. With 15 constructs, page 1 starts at 12 and fills three cells.
    const std::size_t start = model.construct_page() * 12;
    for (std::size_t k = 0; k < 12 && start + k < constructs.size(); ++k) {
        const std::string& name = constructs[start + k];
        const ui::DrawRect cell = construct_cell(k);
        list.push(sprite(art_path("loadout_background.png"), cell));
        // A name that cannot name a file draws an empty cell.
        if (const std::string icon = construct_icon(name); !icon.empty()) {
            list.push(sprite(icon, {cell.x + 3.0, cell.y + 3.0, 32, 32}));
        }
        // Several constructs can be chosen at once, so selection is matched by name, not by one
        // index as in the option rows.
        if (std::find(chosen.begin(), chosen.end(), name) != chosen.end()) {
            append_selected_frame(list, cell, 0.27, 0.3);
        }
    }
    if (constructs.size() > 12) {
        list.push(sprite("png/ui/common_elements/scroll_bar/scroll_bar_arrow_left.png",
                         {469, 484, 14, 14}));
        list.push(sprite("png/ui/common_elements/scroll_bar/scroll_bar_arrow_right.png",
                         {574, 484, 14, 14}));
        ui::TextDrawCommand page =
            label(std::to_string(model.construct_page() + 1), small_print, 11, {506, 484, 40, 14});
        page.transform = ui::TextTransform::None;
        list.push(std::move(page));
    }

    const ui::Rect select = ClassSelectionMenuModel::select_bounds;
    const bool select_hovered = hovered(model, select);
    // The pressed look needs the pointer still on the button; a locked model dims it.
    append_button(list, select, "SELECT", select_hovered, model.select_pressed() && select_hovered,
                  !model.locked());
    append_scrollbar(list, model);

    constexpr std::string_view row_titles[4] = {"MELEE", "PRIMARY_WEAPONS", "SECONDARY_WEAPONS",
                                                "EQUIPMENT"};
    for (std::size_t r = 0; r < 4; ++r) {
        const double y = 294.0 + 53.0 * static_cast<double>(r);
        // The first and last titles fit on one line and use the cell's full height. The two middle
        // ones are longer, so they start 8 pixels lower and may wrap onto a second line.
        if (r == 0 || r == 3) {
            list.push(label(std::string(row_titles[r]), menu_draw::edo_font, 10, {84, y, 80, 42}));
        } else {
            ui::TextDrawCommand title =
                label(std::string(row_titles[r]), menu_draw::edo_font, 10, {84, y + 8.0, 80, 30});
            title.wrap = ui::TextWrap::WrapToFit;
            title.max_lines = 2;
            title.vertical = ui::VerticalTextAlignment::Top;
            list.push(std::move(title));
        }
    }
    list.push(label("PREFABS", menu_draw::edo_font, 10, {470, 291, 114, 20}));

    // Captions come after the card loop so that enlarged icons and selection frames cannot cover
    // them.
    for (std::size_t s = 0; s < count; ++s) {
        std::string name = class_name(classes[offset + s]);
        if (name.empty()) continue;
        ui::TextDrawCommand text =
            label(std::move(name), menu_draw::edo_font, 20,
                  {layout.name_x + layout.card_stride * static_cast<double>(s), 96,
                   static_cast<double>(layout.name_width), 31});
        if (offset + s == model.selected_class_index()) text.color = selected_color;
        list.push(std::move(text));
    }

    const std::optional<ClassSelectionItem>& item = model.hovered_item();
    // The popup waits for the model's delay, measured against now. Everything else is already in
    // the list, so returning here leaves a complete screen.
    if (!item || !model.popup_visible(now)) return list;
    switch (item->kind) {
        case ClassSelectionItemKind::RowOption: {
            const std::span<const std::uint16_t> options = model.row_options(item->row);
            // The hovered index is checked against the list as it stands now before it is used.
            if (item->index >= options.size()) break;
            const ui::DrawRect cell = option_cell(item->row, item->index);
            append_weapon_popup(list, appearance, cell, options[item->index], team);
            // Pushed after the popup because the arrow overlaps the frame's left edge by 6 pixels
            // and has to lie on top.
            list.push(sprite(art_path("frame_arrow.png"), {cell.x + 28.5, cell.y + 4.0, 27, 34}));
            break;
        }
        case ClassSelectionItemKind::ConstructOption: {
            // The index counts over all constructs, so the page start is subtracted to find the
            // cell: index 14 on the page starting at 12 is cell 2. The lower bound check keeps
            // that subtraction from wrapping.
            if (item->index < start || item->index >= constructs.size()) break;
            const ui::DrawRect cell = construct_cell(item->index - start);
            append_prefab_popup(list, appearance, cell, constructs[item->index]);
            list.push(sprite(art_path("frame_arrow.png"), {cell.x + 15.5, cell.y + 2.0, 27, 34}));
            break;
        }
        case ClassSelectionItemKind::ClassCard:
            // Class indices also cover the whole list; only a card within the visible page has
            // bounds to attach a popup to.
            if (item->index < offset || item->index >= offset + count) break;
            append_class_popup(list, model, appearance,
                               model.class_card_bounds(item->index - offset), classes[item->index]);
            break;
    }
    return list;
}

}  // namespace quarrion::frontend
