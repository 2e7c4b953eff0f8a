/*
 * Builds the draw lists of the boot and match loading screens from a snapshot and a window
 * context. Each free build function wraps a class whose build method checks its input first and
 * throws when it is bad; the wrapper logs the refusal and returns an empty list. Pieces are pushed
 * from back to front, so the order of the calls is part of the picture. Nothing is kept between
 * calls: the selected tab, scroll position and progress all come from the snapshot. The splash
 * alone follows the window's size and opacity, while the other pieces are placed without regard to
 * them.
 */
#include "frontend/match/loading_presentation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

#include "core/diagnostic.h"
#include "frontend/localization/english_text.h"
#include "frontend/match/menu_status.h"
#include "frontend/match/overlay_draw.h"
#include "frontend/screens/menus/menu_draw.h"

namespace quarrion::frontend {
namespace {

constexpr ui::ColorRgba8 gold{232, 207, 78, 255};
constexpr ui::ColorRgba8 failure_red{220, 112, 81, 255};

// The tint goes in as brightness, where 1000 is the default; callers pass less to dim a sprite
// instead of using a second texture. The context's opacity is not applied here.
void push_sprite(ui::DrawList& list, std::string_view asset, ui::DrawRect rect,
                 ui::ColorRgba8 color = overlay_white, std::uint16_t tint = 1000) {
    push_overlay_sprite(list, std::string(asset), rect, {.color = color, .brightness = tint});
}

// Rejects an empty window before append_splash scales by it, and an opacity above 1000, since
// opacity is counted in thousandths.
void validate_context(const LoadingPresentationContext& context) {
    if (context.extent.width < 1 || context.extent.height < 1 || context.opacity > 1000)
        throw std::invalid_argument("invalid loading presentation context");
}

void append_splash(ui::DrawList& list, const LoadingPresentationContext& context) {
    const double width = context.extent.width;
    const double height = context.extent.height;
    // The larger ratio makes the 768 by 576 picture cover the window, and the excess is cut evenly
    // on both sides. At 1920 by 1080 the ratios are 1.875 and 2.5, so it is drawn 1920 by 1440
    // with its top at -180.
    const double s = std::max(height / 576.0, width / 768.0);
    ui::SpriteDrawCommand command;
    command.asset = std::string(loading_screen_assets::splash);
    command.rect = {(width - 768.0 * s) / 2.0, (height - 576.0 * s) / 2.0, 768.0 * s, 576.0 * s};
    // The rectangle was worked out from the window's extent, so it must be placed in window space.
    command.space = ui::CoordinateSpace::Window;
    command.opacity_permille = context.opacity;
    list.push(std::move(command));
}

void append_text_button(ui::DrawList& list, ui::DrawRect rect, std::string_view label, bool active,
                        bool glow) {
    const std::string prefix = active ? "png/ui/common_elements/buttons/button_large_ready_"
                                      : "png/ui/common_elements/buttons/button_large_";
    const std::uint16_t tint = active ? 1000 : 700;
    // The end caps keep this width whatever the button's width, and the middle piece stretches
    // over the rest: a 246 wide button has a middle of about 172.2. A button narrower than two
    // caps would give the middle a negative width.
    const double cap = 36.876288659793815;
    push_sprite(list, prefix + "left.png", {rect.x, rect.y, cap, rect.height}, overlay_white, tint);
    push_sprite(list, prefix + "mid.png",
                {rect.x + cap, rect.y, rect.width - 2.0 * cap, rect.height}, overlay_white, tint);
    push_sprite(list, prefix + "right.png", {rect.x + rect.width - cap, rect.y, cap, rect.height},
                overlay_white, tint);
    // The glow has a fixed rectangle and ignores `rect`. Its centre, (615, 478), is that of the
    // START button at {492, 449, 246, 58}, so moving that button means moving the glow too. It is
    // pushed before the label to stay beneath it.
    if (active && glow)
        push_sprite(list, "png/ui/common_elements/buttons/button_large_glow.png",
                    {461.25, 402.6, 307.5, 150.8});
    push_overlay_text(list, std::string(label), rect,
                      {.size = 36.0,
                       .color = {20, 20, 20, 255},
                       .horizontal = ui::HorizontalTextAlignment::Center,
                       .uppercase = true});
}

// Draws the infographic with its captions, then the mode's title. The caller checks that there is
// an infographic texture before calling this.
void append_mode_tab(ui::DrawList& list, const MatchLoadingSnapshot& snapshot) {
    push_sprite(list, snapshot.textures.infographic, {75, 137.5, 650, 301.513671875});
    constexpr std::array<ui::DrawRect, 3> caption_rects{
        {{105, 392, 177, 35}, {315, 399.5, 177, 35}, {536, 394.5, 177, 35}}};
    // Reads captions 0 to 2, one for each rectangle; the text is scaled to the rectangle's width,
    // so a long translation still fits its place.
    for (std::size_t k = 0; k < caption_rects.size(); ++k)
        push_overlay_text(list, snapshot.captions[k], caption_rects[k],
                          {.size = 20.0,
                           .color = overlay_white,
                           .horizontal = ui::HorizontalTextAlignment::Center,
                           .vertical = ui::VerticalTextAlignment::Baseline,
                           .uppercase = true,
                           .fit = ui::TextFit::ScaleToWidth,
                           .wrap = true,
                           .line_spacing = 2.0});
    // Without a title key just the title is left out; the infographic and its captions are already
    // in the list.
    if (snapshot.mode_title_key.empty()) return;
    OverlayTextStyle title{.size = 38.0,
                           .color = menu_draw::black,
                           .horizontal = ui::HorizontalTextAlignment::Center,
                           .uppercase = true,
                           .fit = ui::TextFit::ScaleToWidth};
    // The title is layered from four copies: two black ones shifted right and down as a shadow, a
    // black outline, then the white face. The white copy must stay last or the black ones would
    // cover it.
    push_overlay_text(list, snapshot.mode_title_key, {242, 150, 320, 50}, title);
    push_overlay_text(list, snapshot.mode_title_key, {243, 151, 320, 50}, title);
    title.outline = true;
    push_overlay_text(list, snapshot.mode_title_key, {240, 148, 320, 50}, title);
    title.outline = false;
    title.color = overlay_white;
    push_overlay_text(list, snapshot.mode_title_key, {240, 148, 320, 50}, title);
}

void append_map_tab(ui::DrawList& list, const MatchLoadingSnapshot& snapshot) {
    // A server's map name is outside text: shown as sent, never looked up.
    const std::string title = snapshot.map_name == "Training" ? std::string("TUTORIAL_MODE_TITLE")
                                                              : literal_text(snapshot.map_name);
    // With a tagline the title shrinks from 48 to 38, because the tagline starts at y 198, inside
    // the title's own 60 high rectangle.
    OverlayTextStyle style{.size = snapshot.map_tagline.empty() ? 48.0 : 38.0,
                           .color = menu_draw::black,
                           .vertical = ui::VerticalTextAlignment::Top};
    push_overlay_text(list, title, {86, 166, 360, 60}, style);
    style.outline = true;
    push_overlay_text(list, title, {83, 163, 360, 60}, style);
    style.outline = false;
    style.color = overlay_white;
    push_overlay_text(list, title, {83, 163, 360, 60}, style);
    if (!snapshot.map_tagline.empty())
        push_overlay_text(
            list, snapshot.map_tagline, {83, 198, 320, 30},
            {.size = 20.0, .color = overlay_white, .vertical = ui::VerticalTextAlignment::Top});
    if (!snapshot.map_preview.empty()) {
        push_sprite(list, "png/ui/game_loading/minimap_bg.png", {459, 158, 258, 258});
        // Built by hand because push_sprite cannot set a rotation. The rectangle leaves a border
        // of 10 on each side of the 258 wide frame.
        ui::SpriteDrawCommand preview;
        preview.asset = snapshot.map_preview;
        preview.rect = {469, 168, 238, 238};
        // Only images from the map_previews folder are turned by 90 degrees; a preview from
        // another path is drawn as it is.
        if (snapshot.map_preview.find("game_loading/map_previews/") != std::string::npos)
            preview.rotation_degrees = 90.0;
        list.push(std::move(preview));
    }
    // Pushed last on this tab. Its panel runs from x 83 to 449, which stops 10 short of the
    // preview's frame at 459.
    append_custom_rules(list, snapshot);
}

// Alternates two half-transparent shades by row index, so neighbouring rows can be told apart.
constexpr ui::ColorRgba8 stripe(std::size_t index) {
    return index % 2 == 0 ? ui::ColorRgba8{87, 83, 74, 150} : ui::ColorRgba8{54, 51, 44, 150};
}

}  // namespace

ui::DrawList BootLoadingPresentation::build(const BootLoadingSnapshot& snapshot,
                                            const LoadingPresentationContext& context) const {
    validate_context(context);
    // Written as a negated range test so that NaN is refused as well. The progress is only checked
    // here; the bullets below are lit by `steps`, which must not exceed the number of dark ones.
    if (!(snapshot.progress >= 0.0 && snapshot.progress <= 1.0) ||
        snapshot.steps > boot_loading_steps)
        throw std::invalid_argument("invalid boot loading snapshot");
    ui::DrawList list;
    // The most this screen can hold: the splash, the title, and a dark and a lit bullet for each
    // step.
    list.reserve(2 + 2 * boot_loading_steps);
    append_splash(list, context);
    push_sprite(list, loading_screen_assets::boot_title, {0, 0, 800, 600});
    const auto bullet = [](std::size_t i) {
        return ui::DrawRect{197.5 + 11.25 * static_cast<double>(i), 455.9375, 11.25, 40};
    };
    for (std::size_t i = 0; i < boot_loading_steps; ++i)
        push_sprite(list, loading_screen_assets::boot_bullet_dark, bullet(i));
    // Lit bullets go over the dark ones at the same places, so with 3 steps done the first three
    // are covered, at x 197.5, 208.75 and 220.
    for (std::size_t i = 0; i < snapshot.steps; ++i)
        push_sprite(list, loading_screen_assets::boot_bullet, bullet(i));
    return list;
}

ui::DrawList MatchLoadingPresentation::build(const MatchLoadingSnapshot& snapshot,
                                             const LoadingPresentationContext& context) const {
    validate_context(context);
    // The tab index is checked here because `tabs` is indexed with it below. Unlike the boot
    // screen's test, these comparisons let a NaN progress through, and the bar further down deals
    // with it.
    if (snapshot.tabs.empty() || snapshot.selected_tab >= snapshot.tabs.size() ||
        snapshot.progress < 0.0 || snapshot.progress > 1.0)
        throw std::invalid_argument("invalid match loading snapshot");
    ui::DrawList list;
    list.reserve(40);
    // An opacity of 0 leaves the splash out altogether instead of pushing an invisible sprite.
    if (context.opacity != 0) append_splash(list, context);
    push_sprite(list, "png/ui/common_elements/frames/ui_frame_large.png",
                {24.96, 5.28, 750.08, 589.44});
    push_sprite(list, "png/ui/game_loading/game_loading_bar_bg.png", {60, 446.76, 423.04, 58.24});
    push_overlay_text(
        list, "LOADING", {202, 20, 400, 52},
        {.size = 46.0, .horizontal = ui::HorizontalTextAlignment::Center, .uppercase = true});
    push_sprite(list, "png/ui/game_loading/game_loading_tab_bg.png", {59.52, 135, 680.96, 304});
    if (!snapshot.textures.map_image.empty())
        push_sprite(list, snapshot.textures.map_image, {59.52, 135, 680.96, 304});
    // `selected_tab` is a position in the list and this is the kind found there, so the content
    // stays right whatever order the tabs come in or if one is absent.
    const MatchLoadingTab selected = snapshot.tabs[snapshot.selected_tab];
    if (selected == MatchLoadingTab::mode && !snapshot.textures.infographic.empty())
        append_mode_tab(list, snapshot);
    if (selected == MatchLoadingTab::scores) append_scores(list, snapshot);
    for (std::size_t v = 0; v < snapshot.tabs.size(); ++v) {
        const bool active = v == snapshot.selected_tab;
        // Tabs are 224 wide with a gap of 4, so the second frame starts at 287.52.
        const double offset = 228.0 * static_cast<double>(v);
        push_sprite(list,
                    active ? "png/ui/settings/tab_frames/generic_tab_active.png"
                           : "png/ui/settings/tab_frames/generic_tab_inactive.png",
                    {59.52 + offset, 95, 224, 46});
        static constexpr std::array<std::string_view, 3> labels{"MAP", "MODE", "SCORES"};
        // The label is looked up by the enum's numeric value, so the labels must keep the order of
        // MatchLoadingTab. A value past the table gives an empty label instead of a read out of
        // bounds.
        const auto kind = static_cast<std::size_t>(snapshot.tabs[v]);
        push_overlay_text(list,
                          std::string(kind < labels.size() ? labels[kind] : std::string_view{}),
                          {54.02 + offset, 91.5, 224, 46},
                          {.font = menu_draw::edo_font,
                           .size = 16.0,
                           .color = active ? gold : overlay_cream,
                           .horizontal = ui::HorizontalTextAlignment::Center});
    }
    if (selected == MatchLoadingTab::map) append_map_tab(list, snapshot);
    // This decides the colour alone; the words come from loading_status_text, which does not look
    // at the phase.
    const bool failed = snapshot.phase == MatchLoadingPhase::timed_out ||
                        snapshot.phase == MatchLoadingPhase::failed;
    append_menu_status(list, {220, 541, 516, 33}, {},
                       loading_status_text(snapshot, context.translate),
                       failed ? failure_red : gold);
    push_sprite(list, "png/ui/common_elements/nav_bar/back_icon.png", {56.5, 543, 26, 26}, gold,
                700);
    push_overlay_text(list, "BACK", {84, 540, 110, 34},
                      {.size = 24.0, .color = {162, 145, 55, 255}, .uppercase = true});
    append_text_button(list, {492, 449, 246, 58}, "START", snapshot.ready, context.blink);
    // A progress that is not a number lights no bullet; converting it would be
    // undefined.
    const double progress =
        std::isfinite(snapshot.progress) ? std::clamp(snapshot.progress, 0.0, 1.0) : 0.0;
    // Rounds to the nearest of 33 bullets: a progress of 0.5 gives 16.5 + 0.5, so 17 are lit,
    // while 0.01 gives 0.83 and lights none. At 1.0 the sum is 33.5, which still truncates to 33.
    const auto lit = static_cast<std::size_t>(33.0 * progress + 0.5);
    for (std::size_t i = 0; i < 33; ++i) {
        // The pitch leaves a gap of about 1.35 between bullets; the last one ends near x 479.3,
        // inside the bar's background, which ends at 483.04.
        const double x = 12.545454545454545 * static_cast<double>(i) + 66.0 + 0.6727272727272728;
        push_sprite(list, "png/ui/game_loading/loading_bar_bullet.png", {x, 454.3, 11.2, 43.4},
                    overlay_white, i < lit ? 1000 : 300);
    }
    return list;
}

ui::DrawList build_boot_loading_screen(const BootLoadingSnapshot& snapshot,
                                       const LoadingPresentationContext& context) {
    // Only the refusals thrown as invalid_argument are turned into an empty list; another
    // exception, such as a failed allocation, passes on to the caller.
    try {
        return BootLoadingPresentation{}.build(snapshot, context);
    } catch (const std::invalid_argument& refused) {
        core::diagnostic("loading",
                         std::string("boot loading screen not drawn: ") + refused.what());
        return {};
    }
}

ui::DrawList build_match_loading_screen(const MatchLoadingSnapshot& snapshot,
                                        const LoadingPresentationContext& context) {
    try {
        return MatchLoadingPresentation{}.build(snapshot, context);
    } catch (const std::invalid_argument& refused) {
        core::diagnostic("loading",
                         std::string("match loading screen not drawn: ") + refused.what());
        return {};
    }
}

// Picks the status line's text, or nothing once the match is ready, even if an older status is
// still set. A status outside the table is returned unchanged, except LOAD_FAILED, which is
// replaced by a message key.
std::string loading_status_text(const MatchLoadingSnapshot& snapshot,
                                const std::function<std::string(std::string_view)>& translate) {
    if (snapshot.ready || snapshot.status == "MAP_READY") return {};
    static constexpr std::array<std::string_view, 9> known{
        "CONNECTING_TO_SERVER", "RECEIVING_SERVER_PACKS", "CHECKING_MAP",
        "LOADING_MAP",          "RECEIVING_MAP",          "SYNCING_MAP",
        "INITIALISING_MAP",     "ERROR_TIMEOUT",          "ASSET_PRELOAD_FAILED"};
    if (std::find(known.begin(), known.end(), snapshot.status) != known.end()) {
        // Without a translator the bare key is returned, with no literal prefix and no map name
        // filled in.
        if (!translate) return snapshot.status;
        std::string t = translate(snapshot.status);
        if (t.size() >= 3) {
            // Only the first "{0}" is replaced, and the inserted map name is not searched again,
            // so a name that contains "{0}" stays as sent.
            const auto at = t.find("{0}");
            if (at != std::string::npos) t.replace(at, 3, snapshot.map_name);
        }
        // The text is already translated and may hold the server's map name, so it is marked as
        // literal rather than handed on as a key.
        return std::string(literal_prefix) + t;
    }
    if (snapshot.status == "LOAD_FAILED") return "SERVER_CONNECTION_FAILED";
    return snapshot.status;
}

void append_scores(ui::DrawList& list, const MatchLoadingSnapshot& snapshot) {
    const std::size_t n = snapshot.score_rows.size();
    // Taking the maximum first keeps the unsigned subtraction from wrapping: with fewer rows than
    // fit on the page the result is 0.
    const std::size_t max_scroll =
        std::max(n, loading_visible_score_rows) - loading_visible_score_rows;
    // A scroll position left over from a longer list is pulled back here, so the last full page is
    // shown rather than an empty one.
    const std::size_t first = std::min(snapshot.score_scroll, max_scroll);
    const std::size_t last = std::min(n, first + loading_visible_score_rows);
    for (std::size_t i = first; i < last; ++i) {
        const LoadingScoreRow& row = snapshot.score_rows[i];
        // Placed relative to the first visible row: the third one shown is at y 209 wherever the
        // list is scrolled.
        const double y = 157.0 + 26.0 * static_cast<double>(i - first);
        if (row.section) {
            push_sprite(list, "png/ui/common_elements/header/red_header_left.png", {83, y, 40, 26});
            push_sprite(list, "png/ui/common_elements/header/red_header_center.png",
                        {123, y, 520, 26});
            push_sprite(list, "png/ui/common_elements/header/red_header_right.png",
                        {643, y, 40, 26});
            push_overlay_text(list, row.label, {96, y, 547, 26},
                              {.font = menu_draw::edo_font, .size = 16.0, .uppercase = true});
            // The square button is pushed first and the plus or minus over it in the same
            // rectangle; minus means the section is open.
            push_sprite(list, "png/ui/common_elements/buttons/button_square.png",
                        {652, y + 4, 19, 19});
            push_sprite(list,
                        row.expanded ? "png/ui/common_elements/collapse_minus.png"
                                     : "png/ui/common_elements/collapse_plus.png",
                        {652, y + 4, 19, 19});
        } else {
            // The shade follows the row's index in the whole list, not its place on the page, so a
            // row keeps its colour while the list scrolls.
            push_sprite(list, menu_draw::white_texture, {83, y, 600, 26}, stripe(i));
            push_overlay_text(list, row.label, {96, y, 322, 26},
                              {.font = overlay_sans_font, .size = 12.0});
            push_overlay_text(list, row.points, {426, y, 247, 26},
                              {.font = overlay_sans_font, .size = 12.0});
        }
    }
    // The track fills the space between the two arrow buttons: the upper ends at y 179 and the
    // lower begins at 395.
    push_sprite(list, menu_draw::white_texture, {695, 179, 22, 216}, {74, 67, 4, 255});
    // An arrow is dimmed when there is nothing further that way; a list that fits on one page has
    // both dimmed.
    const std::uint16_t up = first > 0 ? 1000 : 600;
    const std::uint16_t down = first < max_scroll ? 1000 : 600;
    push_sprite(list, "png/ui/common_elements/buttons/button_square.png", {695, 157, 22, 22},
                overlay_white, up);
    push_sprite(list, "png/ui/common_elements/scroll_bar/scroll_bar_arrow_up.png",
                {695, 157, 22, 22}, overlay_white, up);
    push_sprite(list, "png/ui/common_elements/buttons/button_square.png", {695, 395, 22, 22},
                overlay_white, down);
    push_sprite(list, "png/ui/common_elements/scroll_bar/scroll_bar_arrow_down.png",
                {695, 395, 22, 22}, overlay_white, down);
    // Only the thumb's y and height are used; its x and width are fixed to match the track.
    const ui::DrawRect thumb = loading_layout::score_thumb(snapshot);
    push_sprite(list, "png/ui/common_elements/scroll_bar/scroll_bar_top.png",
                {695, thumb.y, 22, 16});
    // The two end pieces take 16 each, so a middle is needed only above 32: a thumb 40 high gets a
    // middle of 8. At 32 or less the middle's height would be zero or negative.
    if (thumb.height > 32.0)
        push_sprite(list, "png/ui/common_elements/scroll_bar/scroll_bar_mid.png",
                    {695, thumb.y + 16, 22, thumb.height - 32});
    push_sprite(list, "png/ui/common_elements/scroll_bar/scroll_bar_bottom.png",
                {695, thumb.y + thumb.height - 16, 22, 16});
}

// Lists the first nine custom rules under a title row; any beyond that are not drawn, as this
// panel has no scrolling. Without rules nothing is pushed, not even the title.
void append_custom_rules(ui::DrawList& list, const MatchLoadingSnapshot& snapshot) {
    const std::size_t n = snapshot.custom_rules.size();
    if (n == 0) return;
    const std::size_t shown = std::min<std::size_t>(n, 9);
    // One row more than the rules shown, for the title: nine rules make it 200 high, ending at y
    // 416, above the tab background's lower edge at 439.
    push_sprite(list, menu_draw::white_texture,
                {83, 216, 366, 20.0 * static_cast<double>(shown + 1)}, {0, 0, 0, 150});
    push_overlay_text(list, "CUSTOM_GAME_RULES", {83, 216, 366, 20},
                      {.font = menu_draw::edo_font,
                       .size = 14.0,
                       .horizontal = ui::HorizontalTextAlignment::Center,
                       .uppercase = true});
    for (std::size_t i = 0; i < shown; ++i) {
        const LoadingCustomRuleRow& row = snapshot.custom_rules[i];
        // The title takes the row at y 216, so the first rule starts at 236.
        const double y = 216.0 + 20.0 * static_cast<double>(i + 1);
        if (row.header) {
            push_sprite(list, menu_draw::white_texture, {83, y, 366, 20}, {59, 68, 25, 255});
            push_overlay_text(
                list, row.text, {91, y, 350, 20},
                {.font = menu_draw::edo_font, .size = 12.0, .uppercase = row.uppercase});
        } else {
            // Header rows count in the index too, so the shade of the first rule under a header
            // depends on the header's position.
            push_sprite(list, menu_draw::white_texture, {83, y, 366, 20}, stripe(i));
            // The name's column ends at x 323 and the value's begins at 327, so widening one means
            // moving the other.
            push_overlay_text(list, row.text, {87, y, 236, 20},
                              {.font = overlay_sans_font, .size = 11.0});
            push_overlay_text(list, row.value, {327, y, 56, 20},
                              {.font = overlay_sans_font, .size = 11.0});
        }
    }
}

}  // namespace quarrion::frontend
