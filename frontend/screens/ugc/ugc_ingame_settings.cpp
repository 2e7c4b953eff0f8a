/*
 * Runs an editable draft behind a settings panel: open() filters and normalises what it is given,
 * the focus and title methods change the draft, and apply() or cancel() ends the session by
 * committing it or restoring the committed values. One static table of rows drives layout, hit
 * areas and drawing, so all three agree on what is on screen. The focused field also serves as the
 * scroll position, as focusing the last row shifts the panel by one row. An applied draft goes to
 * the encoder separately; the model itself sends nothing.
 */
#include "frontend/screens/ugc/ugc_ingame_settings.h"

#include <algorithm>
#include <cmath>

#include "frontend/localization/english_text.h"
#include "frontend/screens/ugc/ugc_editor_presentation_kit.h"
#include "network/protocol168/packets/runtime.h"
#include "network/protocol168/packets/ugc.h"

namespace quarrion::frontend {
namespace {

using Field = UgcIngameSettingField;
using Kind = UgcSettingsRowKind;
// Must equal the number of enumerators in UgcIngameSettingField, which run from 0 without gaps:
// focus moves by arithmetic on their values.
constexpr std::size_t field_count = 7;
// A skydome's file name: at least one byte before ".txt".
constexpr std::size_t skydome_name_min = 5;
constexpr std::size_t skydome_name_max = 63;

// Top to bottom as drawn. Rows that carry a field follow the enum's order, so moving the focus
// forward walks down the panel; headers and the colour preview carry none and cannot be focused.
constexpr std::array<UgcSettingsRow, 11> rows{{
    {Kind::Header, "SKY", std::nullopt},
    {Kind::Choice, "SKYDOME", Field::Skydome},
    {Kind::Header, "WATER", std::nullopt},
    {Kind::Slider, "RED", Field::Red},
    {Kind::Slider, "GREEN", Field::Green},
    {Kind::Slider, "BLUE", Field::Blue},
    {Kind::ColorPreview, "PREVIEW", std::nullopt},
    {Kind::Header, "CONFIG", std::nullopt},
    {Kind::Choice, "CHOOSE_GAME_MODE", Field::GameMode},
    {Kind::TextField, "UGC_MAP_TITLE", Field::Title},
    {Kind::Action, "MAP_PREVIEW_IMAGE", Field::PreviewImage},
}};

// Accepts a bare file name, so neither kind of path separator may appear. The 63-byte limit counts
// the ".txt", and the ending is matched case-sensitively.
bool valid_skydome_name(std::string_view name) {
    return name.size() >= skydome_name_min && name.size() <= skydome_name_max &&
           name.ends_with(".txt") && name.find('/') == std::string_view::npos &&
           name.find('\\') == std::string_view::npos;
}

// Moves by one whatever the size of delta and stops at 0 and 255 rather than wrapping, so 255
// stepped up stays 255.
std::uint8_t step_channel(std::uint8_t value, int delta) {
    if (delta > 0) return value == 255 ? 255 : static_cast<std::uint8_t>(value + 1);
    return value == 0 ? 0 : static_cast<std::uint8_t>(value - 1);
}

// Adding size before subtracting keeps the unsigned value from going below zero: position 0 of 7
// stepped back gives (0 + 7 - 1) % 7 = 6. The size must not be zero, and a delta of 0 would step
// back, so callers turn it away first.
std::size_t wrapped_step(std::size_t position, std::size_t size, int delta) {
    return delta > 0 ? (position + 1) % size : (position + size - 1) % size;
}

// The entry after (delta > 0) or before `value` in the cycle, wrapping; a
// value not in it counts as the first entry.
template <typename T>
T stepped(std::span<const T> cycle, const T& value, int delta) {
    // In ugc_target_modes mode 6 stands at index 1, so a step forward gives 5 and a step back
    // gives 2. The cycle must not be empty; open() ensures that for the skydomes.
    const auto found = std::find(cycle.begin(), cycle.end(), value);
    const std::size_t at =
        found == cycle.end() ? 0 : static_cast<std::size_t>(found - cycle.begin());
    return cycle[wrapped_step(at, cycle.size(), delta)];
}

}  // namespace

std::string_view ugc_ingame_mode_name(std::uint8_t mode) {
    static constexpr std::array<std::string_view, 9> names{"dem", "zom", "mh",  "oc", "dia",
                                                           "tdm", "vip", "ctf", "tc"};
    // The range test comes first because mode 0 would otherwise index far past the table. Mode 6
    // reads names[5], the same "tdm" that out-of-range values get.
    return mode >= 1 && mode <= 9 ? names[mode - 1] : "tdm";
}

// The draft's water colour is not read here: it reaches the server only through `ground`, which
// the caller has to fill in beforehand.
std::optional<UgcSettingsUpdate> encode_ugc_settings_update(
    const UgcIngameSettingsDraft& draft, std::span<const std::array<std::uint8_t, 4>> ground,
    std::uint8_t local) {
    // The editor server takes a chat line starting with this as the title.
    constexpr std::string_view title_command = "/__local_ugc_title ";
    UgcSettingsUpdate packets{
        network::encode_packet(network::SkyboxDataPacket{draft.skydome}),
        network::encode_packet(network::SetGroundColorsPacket{{ground.begin(), ground.end()}}),
        network::encode_packet(network::SetUgcEditModePacket{draft.mode}),
        network::encode_packet(
            network::ChatMessagePacket{local, 0, std::string(title_command) + draft.title}),
    };
    if (std::ranges::any_of(packets, [](const auto& p) { return p.empty(); })) return std::nullopt;
    return packets;
}

std::span<const UgcSettingsRow> ugc_settings_rows() {
    return rows;
}

bool UgcIngameSettingsModel::open(bool host, UgcIngameSettingsDraft draft,
                                  std::vector<std::string> skydomes) {
    // These tests run before any member is written, so a refused open leaves an earlier session as
    // it was.
    if (!host || skydomes.empty() || draft.title.empty() ||
        draft.title.size() > ugc_map_title_limit)
        return false;
    // Filtering goes before the second emptiness test, since a list of nothing but unusable names
    // must be refused too.
    std::erase_if(skydomes, [](const std::string& name) { return !valid_skydome_name(name); });
    // std::unique drops only neighbouring duplicates, hence the sort. A duplicate would trap the
    // stepping: in a, a, b a step from a lands on the second a, the next search finds the first
    // again, and b is never reached.
    std::sort(skydomes.begin(), skydomes.end());
    skydomes.erase(std::unique(skydomes.begin(), skydomes.end()), skydomes.end());
    if (skydomes.empty()) return false;
    // An unknown skydome, mode or alpha is replaced before the draft is committed, so cancel()
    // restores the corrected values and not the ones passed in.
    if (std::find(skydomes.begin(), skydomes.end(), draft.skydome) == skydomes.end())
        draft.skydome = skydomes.front();
    if (draft.mode < 1 || draft.mode > 9) draft.mode = 6;
    // The sliders change red, green and blue only, so the colour stays opaque for the whole
    // session.
    draft.water_color.a = 255;
    // Copied before the move on the next line empties the source.
    committed_ = draft;
    draft_ = std::move(draft);
    valid_skydomes_ = std::move(skydomes);
    focused_ = Field::Skydome;
    visible_ = true;
    title_editing_ = false;
    return true;
}

// Drops the edits by copying the committed values back, so draft() reads the same as committed()
// afterwards. An unfinished title edit ends here as well.
void UgcIngameSettingsModel::cancel() {
    draft_ = committed_;
    visible_ = false;
    title_editing_ = false;
}

bool UgcIngameSettingsModel::set_focused_field(UgcIngameSettingField field) {
    // The focus is frozen during a title edit, which keeps title_editing_ tied to the Title field.
    // The range check stops a number cast to the enum from becoming a focus no row has.
    if (!visible_ || title_editing_ || static_cast<std::size_t>(field) >= field_count) return false;
    const bool changed = focused_ != field;
    focused_ = field;
    return changed;
}

// Moves one field per call and wraps: back from Skydome (0) leads to PreviewImage (6).
void UgcIngameSettingsModel::move_focus(int delta) {
    if (!visible_ || title_editing_ || delta == 0) return;
    focused_ =
        static_cast<Field>(wrapped_step(static_cast<std::size_t>(focused_), field_count, delta));
}

bool UgcIngameSettingsModel::adjust_focused(int delta) {
    if (!visible_ || title_editing_ || delta == 0) return false;
    // Title and PreviewImage hold nothing to step and report false; the title changes through the
    // edit methods instead.
    switch (focused_) {
        case Field::Skydome:
            draft_.skydome =
                stepped(std::span<const std::string>(valid_skydomes_), draft_.skydome, delta);
            return true;
        case Field::Red:
            draft_.water_color.r = step_channel(draft_.water_color.r, delta);
            return true;
        case Field::Green:
            draft_.water_color.g = step_channel(draft_.water_color.g, delta);
            return true;
        case Field::Blue:
            draft_.water_color.b = step_channel(draft_.water_color.b, delta);
            return true;
        case Field::GameMode:
            draft_.mode =
                stepped(std::span<const std::uint8_t>(ugc_target_modes), draft_.mode, delta);
            return true;
        case Field::Title:
        case Field::PreviewImage:
            return false;
    }
    // Not reached while focused_ holds an enumerator, which the checks in set_focused_field() and
    // the wrap in move_focus() maintain.
    return false;
}

// Until the edit ends, focus moves and value steps are refused, and the append and erase methods
// start to work.
bool UgcIngameSettingsModel::begin_title_edit() {
    if (!visible_ || focused_ != Field::Title) return false;
    title_editing_ = true;
    return true;
}

bool UgcIngameSettingsModel::append_title_text(std::string_view text) {
    // The limit is tested on the joined length, so text is never cut to fit: with 17 characters
    // present, 2 more are taken and 3 are refused whole.
    if (!title_editing_ || text.empty() || draft_.title.size() + text.size() > ugc_map_title_limit)
        return false;
    if (std::any_of(text.begin(), text.end(), [](char c) {
            // Read as unsigned so that bytes from 128 up land above 126 whether or not plain char
            // is signed.
            const auto byte = static_cast<unsigned char>(c);
            return byte < 32 || byte > 126;
        }))
        return false;
    draft_.title += text;
    return true;
}

bool UgcIngameSettingsModel::erase_title_character() {
    if (!title_editing_ || draft_.title.empty()) return false;
    // Removing one byte removes one typed character, because append_title_text() lets in ASCII
    // alone. The title may become empty here while the edit is running.
    draft_.title.pop_back();
    return true;
}

void UgcIngameSettingsModel::finish_title_edit() {
    // An emptied title keeps the edit open, so the player has to type something or cancel; apply()
    // refuses an empty title as well.
    if (!draft_.title.empty()) title_editing_ = false;
}

// Also works in the middle of a title edit, taking the text as it stands. A second call returns
// nothing, since the first one hid the panel.
std::optional<UgcIngameSettingsDraft> UgcIngameSettingsModel::apply() {
    if (!visible_ || draft_.title.empty()) return std::nullopt;
    visible_ = false;
    title_editing_ = false;
    committed_ = draft_;
    return draft_;
}

// Both the drawing and field_bounds() take their rectangles from here, so a change to the heights
// or gaps moves the two together.
std::vector<VisibleUgcSettingsRow> visible_ugc_settings_rows(const UgcIngameSettingsModel& model) {
    constexpr double top = 115, bottom = 446, x = 162, width = 442;
    std::vector<VisibleUgcSettingsRow> placed;
    double y = top;
    // From the first row the title ends at 435 and the preview-image row would span 437 to 469,
    // past 446. Leaving out the first header saves 26 + 2, so that row then spans 409 to 441 and
    // fits.
    for (std::size_t i = model.focused_field() == Field::PreviewImage ? 1 : 0; i < rows.size();
         ++i) {
        const double height = rows[i].kind == Kind::Header ? 26 : 32;
        if (y + height > bottom) break;
        // Points into the static table, so the row stays valid after the model is gone.
        placed.push_back({&rows[i], {x, y, width, height}});
        y += height + 2;
    }
    return placed;
}

std::optional<ui::DrawRect> UgcIngameSettingsPresentation::field_bounds(
    const UgcIngameSettingsModel& model, UgcIngameSettingField field) {
    if (!model.visible()) return std::nullopt;
    for (const VisibleUgcSettingsRow& placed : visible_ugc_settings_rows(model))
        if (placed.row->field == field) return placed.bounds;
    return std::nullopt;
}

ui::DrawList UgcIngameSettingsPresentation::build_layer(const UgcIngameSettingsModel& model) {
    namespace kit = ugc_editor_kit;
    namespace fonts = ugc_editor_assets;
    using Align = ui::HorizontalTextAlignment;
    using Case = ui::TextTransform;
    ui::DrawList list;
    if (!model.visible()) return list;
    list.reserve(150);
    const UgcIngameSettingsClassicLayout layout = ugc_ingame_settings_classic_layout();
    const UgcIngameSettingsDraft& draft = model.draft();
    list.push(kit::frame_sprite("png/ui/settings/in_game_settings_frame.png", layout.frame));
    list.push(kit::frame_sprite("png/ui/settings/in_game_settings_content_frame.png",
                                layout.content_frame));
    list.push(kit::text("SETTINGS", layout.heading, 46, Align::Center, Case::Uppercase,
                        fonts::title_font));

    for (const VisibleUgcSettingsRow& placed : visible_ugc_settings_rows(model)) {
        const auto [x, y, w, h] = placed.bounds;
        const UgcSettingsRow& row = *placed.row;
        // A header takes the full width and has no value box, so it is finished here and skips the
        // rest of the loop.
        if (row.kind == Kind::Header) {
            kit::solid(list, placed.bounds, {59, 68, 25, 255});
            list.push(kit::text(row.label, {x + 14, y, w - 28, h}, 16, Align::Left, Case::Uppercase,
                                fonts::header_font));
            kit::append_square_button(list, {x + w - 32, y + 4, 18, 18}, kit::collapse_minus, true);
            continue;
        }
        list.push(kit::frame_sprite(
            "png/ui/settings/settings_common/settings_matchsettings_frame.png", placed.bounds));
        list.push(kit::text(row.label, {x + 14, y + 2, w / 3, h - 4}, 16, Align::Center,
                            Case::Uppercase, fonts::header_font));
        // The value box starts 28 past the label's third of the row and ends 14 short of the right
        // edge. In a row 442 wide and 32 high it is about 252.7 wide and 24 high.
        const ui::DrawRect v{x + w / 3 + 28, y + 4, w - w / 3 - 42, h - 8};
        switch (row.kind) {
            case Kind::Choice: {
                kit::solid(list, v, kit::black);
                // The grey field stops 2 short of the arrow button, whose side is the box height
                // less 8: 16 in a box 24 high.
                kit::solid(list, {v.x + 4, v.y + 4, v.width - v.height - 2, v.height - 8},
                           kit::control_grey);
                kit::append_square_button(
                    list, {v.x + v.width - 4 - (v.height - 8), v.y + 4, v.height - 8, v.height - 8},
                    kit::arrow_down, true);
                // Any Choice row other than the skydome shows the mode, so a third one needs a
                // case of its own here.
                const std::string value = row.field == Field::Skydome
                                              ? literal_text(draft.skydome)
                                              : std::string(ugc_ingame_mode_name(draft.mode));
                list.push(kit::text(value, {v.x + 14, v.y, v.width - v.height - 22, v.height}, 11,
                                    Align::Left, Case::Uppercase, fonts::title_font));
                break;
            }
            case Kind::Slider: {
                // Blue is the fallback, so a further slider row would show the blue channel until
                // it is given a branch.
                const std::uint8_t c = row.field == Field::Red     ? draft.water_color.r
                                       : row.field == Field::Green ? draft.water_color.g
                                                                   : draft.water_color.b;
                kit::solid(list, v, kit::black);
                // With a box 24 high m is 8: the height of the two end ticks and the side of the
                // squares that hold "0" and "255".
                const double m = std::floor((v.height - 8) / 2);
                const double sx = v.x + 8, sw = v.width - 16, b = v.y + v.height - 4;
                constexpr ui::ColorRgba8 line{117, 117, 117, 255};
                kit::solid(list, {sx, b - 2, sw, 2}, line);
                kit::solid(list, {sx, b - m, 2, m}, line);
                kit::solid(list, {sx + sw, b - m, 2, m}, line);
                list.push(kit::text("0", {sx, v.y, m, m}, 11, Align::Center, Case::None,
                                    fonts::row_font));
                list.push(kit::text("255", {sx + sw - m, v.y, m, m}, 11, Align::Center, Case::None,
                                    fonts::row_font));
                // The bullet is 4 wide and drawn 2 to the left, so its middle marks the value: at
                // the left tick for 0, sw further right for 255.
                list.push(
                    kit::frame_sprite("png/ui/settings/settings_common/settings_bullet_slider.png",
                                      {sx + c / 255.0 * sw - 2, v.y + 11, 4, 10}));
                break;
            }
            case Kind::ColorPreview:
                kit::solid(list, v, kit::black);
                kit::solid(list, {v.x + 3, v.y + 3, v.width - 6, v.height - 6}, draft.water_color);
                break;
            case Kind::TextField:
                kit::solid(list, v, {45, 45, 45, 255});
                // The underscore serves as a caret during an edit and is added to the drawn text
                // only, never to the draft.
                list.push(kit::text(literal_text(draft.title + (model.title_editing() ? "_" : "")),
                                    {v.x + 4, v.y, v.width - 8, v.height}, 11, Align::Left,
                                    Case::None, fonts::row_font));
                break;
            case Kind::Action:
                kit::append_button(list, v, "SET", WidgetVisualState::normal, 16);
                break;
            // Headers were handled before the switch; the case is here so that each row kind is
            // listed.
            case Kind::Header:
                break;
        }
    }

    // Has to be the same condition that makes visible_ugc_settings_rows() start at the second row,
    // or the bar would disagree with the rows. There are just these two scroll positions.
    const bool scrolled = model.focused_field() == Field::PreviewImage;
    kit::solid(list, layout.scroll_bar, kit::black);
    kit::solid(list, {615, 139, 20, 283}, {73, 63, 7, 255});
    kit::append_square_button(list, {614, 115, 22, 22}, kit::arrow_up, scrolled);
    kit::append_square_button(list, {614, 424, 22, 22}, kit::arrow_down, !scrolled);
    const double t = scrolled ? 166 : 140;
    // The thumb is three stacked pieces, 4 + 249 + 4 = 257 high, each starting where the one above
    // ends.
    list.push(
        kit::frame_sprite("png/ui/common_elements/scroll_bar/scroll_bar_top.png", {615, t, 20, 4}));
    list.push(kit::frame_sprite("png/ui/common_elements/scroll_bar/scroll_bar_mid.png",
                                {615, t + 4, 20, 249}));
    list.push(kit::frame_sprite("png/ui/common_elements/scroll_bar/scroll_bar_bottom.png",
                                {615, t + 253, 20, 4}));
    kit::append_button(list, layout.cancel_button, "CANCEL", WidgetVisualState::normal, 30);
    kit::append_button(list, layout.apply_button, "APPLY", WidgetVisualState::normal, 30);
    return list;
}

}  // namespace quarrion::frontend
