/*
 * Runs a tabbed inventory screen on a fixed canvas: it turns clicks into state changes or
 * requests, takes in new data, computes crate odds and draws the result. click() changes
 * selection, filters and preview itself, but hands refreshing, remote paging, equipping and
 * opening to the caller, who reports back through complete() or fail(). selection is an index into
 * the current tab's rows, filtered for the collection, and page follows from it. build() reads
 * this state and changes nothing. Hit areas and drawn rectangles hold the same numbers separately
 * and must be changed together.
 */
#include "frontend/screens/inventory/inventory_menu.h"

#include <algorithm>
#include <climits>
#include <cstdio>

#include "frontend/inventory/inventory_catalog.h"
#include "frontend/localization/english_text.h"
#include "frontend/screens/menus/menu_draw.h"

namespace quarrion::frontend {

namespace inventory_menu_rules {

// The same rectangle as action_button. click() tests for an open reveal first, so pressing
// CONTINUE closes the overlay and cannot also open the next crate.
constexpr ui::Rect overlay_continue{515, 500, 225, 48};
// Four tabs of tab_width: 4 * 170 = 680. They are drawn 168 wide, so the gap of 2 after a tab
// still selects that tab.
constexpr ui::Rect tab_strip{60, 185, 680, 30};
constexpr ui::Rect refresh_button{245, 500, 145, 48};
constexpr ui::Rect action_button{515, 500, 225, 48};
constexpr ui::Rect kind_button{60, 219, 123, 28};
constexpr ui::Rect rarity_button{188, 219, 123, 28};
constexpr ui::Rect owned_button{316, 219, 80, 28};
// Six rows of row_pitch: 6 * 31 = 186. inventory_rows_per_page has to agree, or a click near the
// bottom could pick a row of the next page.
constexpr ui::Rect list_rows{60, 251, 336, 186};
constexpr ui::Rect previous_button{60, 445, 70, 28};
constexpr ui::Rect next_button{326, 445, 70, 28};
constexpr ui::Rect left_button{435, 390, 55, 28};
constexpr ui::Rect right_button{495, 390, 55, 28};
constexpr ui::Rect team_button{555, 390, 75, 28};
constexpr ui::Rect zoom_button{635, 390, 80, 28};
constexpr ui::Rect appearance_button{435, 425, 280, 28};
constexpr int tab_width = 170;
constexpr int row_pitch = 31;

// The identifier of the selected row of the tab, to find it again.
std::string selected_identifier(const InventoryMenuModel& model) {
    switch (model.tab) {
        case InventoryTab::collection:
            if (const InventoryCosmetic* item = model.selected_item()) return item->id;
            return {};
        case InventoryTab::crates:
            return model.selection < model.crates.size() ? model.crates[model.selection].id
                                                         : std::string();
        case InventoryTab::history:
            return model.selection < model.history.size() ? model.history[model.selection].crate_id
                                                          : std::string();
        case InventoryTab::skin_packs:
            return {};
    }
    return {};
}

// Lists the identifiers of the tab's rows in display order. Length and order must match
// inventory_list_size() and filtered_items(), since complete() uses a position in this list as the
// new selection.
std::vector<std::string> row_identifiers(const InventoryMenuModel& model) {
    std::vector<std::string> ids;
    switch (model.tab) {
        case InventoryTab::collection:
            for (std::size_t position : model.filtered_items())
                ids.push_back(model.cosmetics[position].id);
            break;
        case InventoryTab::crates:
            for (const InventoryCrate& crate : model.crates)
                ids.push_back(crate.id);
            break;
        case InventoryTab::history:
        case InventoryTab::skin_packs:
            for (const InventoryOpening& opening : model.history)
                ids.push_back(opening.crate_id);
            break;
    }
    return ids;
}

}  // namespace inventory_menu_rules

// Number of rows the selection may run over. For the collection this builds the filtered list, at
// the cost of a pass over the cosmetics. The skin pack tab draws no rows but answers with the
// history's count, as row_identifiers() does.
std::size_t inventory_list_size(const InventoryMenuModel& model) {
    switch (model.tab) {
        case InventoryTab::collection:
            return model.filtered_items().size();
        case InventoryTab::crates:
            return model.crates.size();
        case InventoryTab::history:
        case InventoryTab::skin_packs:
            return model.history.size();
    }
    return 0;
}

// An item that is not enabled stays hidden whatever the filters are. Filter index 0 means no
// restriction, and an index past the end of its table is treated the same way instead of being
// read.
bool InventoryMenuModel::shown_by_filters(const InventoryCosmetic& c) const {
    if (!c.enabled || (owned_only && !c.owned)) return false;
    if (kind_filter != 0 && kind_filter < inventory_kinds.size() &&
        c.kind != inventory_kinds[kind_filter])
        return false;
    return rarity_filter == 0 || rarity_filter >= inventory_rarities.size() ||
           c.rarity == inventory_rarities[rarity_filter];
}

std::vector<std::size_t> InventoryMenuModel::filtered_items() const {
    std::vector<std::size_t> positions;
    for (std::size_t i = 0; i < cosmetics.size(); ++i)
        if (shown_by_filters(cosmetics[i])) positions.push_back(i);
    return positions;
}

const InventoryCosmetic* InventoryMenuModel::selected_item() const {
    // Counted in place: the HUD asks every frame, and a list would be built
    // and thrown away each time.
    std::size_t shown = 0;
    // The counter skips hidden items, because && stops before shown++. With selection 1 and items
    // shown, hidden, shown, the third is returned. The order has to match filtered_items(), or the
    // drawn row and the item acted on would differ.
    for (const InventoryCosmetic& c : cosmetics)
        if (shown_by_filters(c) && shown++ == selection) return &c;
    return nullptr;
}

const InventoryCrate* InventoryMenuModel::selected_crate() const {
    return selection < crates.size() ? &crates[selection] : nullptr;
}

// Goes from slot to id, then from id to cosmetic. An entry whose item is absent, not owned or
// disabled is passed over, and later entries for the slot are still tried. The result points into
// cosmetics, so it can be compared with selected_item() by address, but must not be held across
// complete().
const InventoryCosmetic* InventoryMenuModel::equipped_item(std::string_view slot) const {
    for (const auto& [equipped_slot, id] : equipped_slots) {
        if (equipped_slot != slot) continue;
        for (const InventoryCosmetic& c : cosmetics)
            if (c.id == id && c.owned && c.enabled) return &c;
    }
    return nullptr;
}

void InventoryMenuModel::move_selection(int step) {
    const std::size_t size = inventory_list_size(*this);
    if (size == 0) return;
    selected_slot = 0;
    // Added in signed 64 bits, since the unsigned selection would wrap below zero. A step of -6
    // from row 3 gives -3, which clamps to 0. An empty list has already returned, so size - 1 is a
    // valid row.
    const std::int64_t moved = static_cast<std::int64_t>(selection) + step;
    selection = static_cast<std::size_t>(
        std::clamp<std::int64_t>(moved, 0, static_cast<std::int64_t>(size) - 1));
    page = selection / inventory_rows_per_page;
}

// Tests areas in order of precedence: overlay, tabs, refresh, then what the current tab offers. An
// open reveal swallows clicks everywhere, so nothing behind it reacts. While busy, refreshing,
// remote paging, equipping and opening are held back, but browsing is not.
InventoryAction InventoryMenuModel::click(ui::Point point) {
    using namespace inventory_menu_rules;
    if (reveal) {
        if (overlay_continue.contains(point)) reveal.reset();
        return InventoryAction::none;
    }
    if (tab_strip.contains(point)) {
        // Integer division picks the tab: x = 420 gives 360 / 170 = 2. The enum values must follow
        // the order of the headings in header(). The indices restart because they belong to the
        // tab just left.
        tab = static_cast<InventoryTab>((point.x - tab_strip.x) / tab_width);
        selection = page = selected_slot = 0;
        return InventoryAction::none;
    }
    if (refresh_button.contains(point))
        return busy ? InventoryAction::none : InventoryAction::refresh;
    if (tab == InventoryTab::skin_packs) {
        return action_button.contains(point) ? InventoryAction::open_creator_pages
                                             : InventoryAction::none;
    }
    const bool collection = tab == InventoryTab::collection;
    if (collection && kind_button.contains(point)) {
        // Wraps to 0, which shows every kind. The selection counts filtered rows, so it restarts
        // when the filter changes. selected_slot is kept and may be too large for the new item, so
        // its readers clamp or wrap it.
        kind_filter = (kind_filter + 1) % inventory_kinds.size();
        selection = page = 0;
        return InventoryAction::none;
    }
    if (collection && rarity_button.contains(point)) {
        rarity_filter = (rarity_filter + 1) % inventory_rarities.size();
        selection = page = 0;
        return InventoryAction::none;
    }
    if (collection && owned_button.contains(point)) {
        owned_only = !owned_only;
        selection = page = 0;
        return InventoryAction::none;
    }
    const std::size_t size = inventory_list_size(*this);
    if (list_rows.contains(point)) {
        // A click at y = 320 falls on row (320 - 251) / 31 = 2 of the page. On a short last page
        // the index can lie past the end; the selection then stays as it was.
        const std::size_t index = page * inventory_rows_per_page +
                                  static_cast<std::size_t>((point.y - list_rows.y) / row_pitch);
        if (index < size) {
            selection = index;
            selected_slot = 0;
        }
        return InventoryAction::none;
    }
    if (previous_button.contains(point)) {
        // Paging has two levels. PREV moves the selection by a page within the loaded rows; on the
        // first page it asks the caller for the preceding remote page, if the cursor list holds
        // more than one entry. While busy it falls through to the local move, which stops at row
        // 0.
        if (page == 0 && !busy) {
            if (tab == InventoryTab::crates && crate_page_cursors.size() > 1)
                return InventoryAction::previous_crate_page;
            if (tab == InventoryTab::history && history_page_cursors.size() > 1)
                return InventoryAction::previous_history_page;
        }
        move_selection(-static_cast<int>(inventory_rows_per_page));
        return InventoryAction::none;
    }
    if (next_button.contains(point)) {
        // True on the last loaded page: with 6 rows a page and 14 rows, page 2 gives 18 >= 14.
        // Without a next cursor the local move ends at the last row.
        if ((page + 1) * inventory_rows_per_page >= size && !busy) {
            if (tab == InventoryTab::crates && !crates_next_cursor.empty())
                return InventoryAction::next_crate_page;
            if (tab == InventoryTab::history && !history_next_cursor.empty())
                return InventoryAction::next_history_page;
        }
        move_selection(static_cast<int>(inventory_rows_per_page));
        return InventoryAction::none;
    }
    if (collection) {
        if (left_button.contains(point)) {
            preview_yaw -= 0.4;
            return InventoryAction::none;
        }
        if (right_button.contains(point)) {
            preview_yaw += 0.4;
            return InventoryAction::none;
        }
        if (team_button.contains(point)) {
            blue_team = !blue_team;
            return InventoryAction::none;
        }
        if (zoom_button.contains(point)) {
            // Cycles instead of stopping: from 0.8 it goes to 1.05, then 1.3, and back to 0.8.
            preview_zoom = preview_zoom > 1.2 ? 0.8 : preview_zoom + 0.25;
            return InventoryAction::none;
        }
        if (appearance_button.contains(point)) {
            if (const InventoryCosmetic* item = selected_item(); item && !item->slots.empty())
                selected_slot = (selected_slot + 1) % item->slots.size();
            return InventoryAction::none;
        }
        if (action_button.contains(point)) {
            const InventoryCosmetic* item = selected_item();
            // An empty slot list must be ruled out here, because size() - 1 would wrap on the next
            // line. loaded is false after fail(), so nothing is equipped on the strength of an old
            // snapshot.
            if (busy || !loaded || !feature_equip || !item || !item->owned || item->slots.empty())
                return InventoryAction::none;
            const std::string& slot = item->slots[std::min(selected_slot, item->slots.size() - 1)];
            // Both pointers refer into cosmetics, so equal addresses mean that this very item
            // fills the slot. An empty slot, or one holding another item, gives equip.
            return equipped_item(slot) == item ? InventoryAction::unequip : InventoryAction::equip;
        }
        return InventoryAction::none;
    }
    if (tab == InventoryTab::crates && action_button.contains(point))
        return !busy && loaded && feature_opening && selection < crates.size()
                   ? InventoryAction::open_crate
                   : InventoryAction::none;
    return InventoryAction::none;
}

// Takes in a new snapshot and keeps the same row selected where possible. The row's identifier has
// to be read before the data is replaced, as the old index may mean another item afterwards.
void InventoryMenuModel::complete(InventoryData snapshot) {
    using namespace inventory_menu_rules;
    const std::string remembered = selected_identifier(*this);
    // Assigns the InventoryData base alone, so members declared in InventoryMenuModel itself keep
    // their values.
    static_cast<InventoryData&>(*this) = std::move(snapshot);
    received = loaded = true;
    busy = false;
    error.clear();
    const std::vector<std::string> ids = row_identifiers(*this);
    if (ids.empty()) {
        selection = page = 0;
        return;
    }
    // The old position is the fallback when the remembered row is gone: position 9 in a list now 5
    // long becomes 4. Among rows with equal identifiers the loop below settles on the last.
    selection = std::min(selection, ids.size() - 1);
    for (std::size_t i = 0; i < ids.size(); ++i)
        if (!remembered.empty() && ids[i] == remembered) selection = i;
    page = selection / inventory_rows_per_page;
}

// Leaves the last snapshot in place, so its lists can still be browsed. Clearing loaded blocks
// equipping and opening until complete() runs again; clearing busy allows a refresh.
void InventoryMenuModel::fail(std::string message) {
    busy = loaded = false;
    error = std::move(message);
}

// Gives the chance of each rarity for the next opening, from common to legendary. Rarities with
// nothing left to win drop out and their share spreads over the rest; the pity counters can cut
// off the lower ones. The values sum to 1, or are all 0 when no unowned item of these rarities is
// left.
std::array<double, 5> inventory_effective_odds(const InventoryData& data,
                                               std::string_view pool_id) {
    // Without a pool the collection itself is read, not a copy of it.
    InventoryData pooled;
    if (!pool_id.empty()) pooled = inventory_crate_pool(data, pool_id);
    const InventoryData& source = pool_id.empty() ? data : pooled;
    static constexpr std::array<std::string_view, 5> names{"common", "uncommon", "rare", "epic",
                                                           "legendary"};
    std::array<std::size_t, 5> left{};
    for (const InventoryCosmetic& c : source.cosmetics) {
        if (c.owned) continue;
        for (std::size_t r = 0; r < names.size(); ++r)
            if (c.rarity == names[r]) ++left[r];
    }
    const auto [rare, epic, legendary] = source.pity;
    int floor = 0;
    // Checked from the highest tier down, and a floor is set only if something at or above it can
    // still be won. With legendary at 99 but no legendary left, the epic rule is tried next.
    // Without the tests on left, the total could be 0 although lower items remain.
    if (legendary >= 99 && left[4])
        floor = 4;
    else if (epic >= 39 && (left[3] || left[4]))
        floor = 3;
    else if (rare >= 9 && (left[2] || left[3] || left[4]))
        floor = 2;
    const std::array<double, 5> base{55, 27, 12, 5, 1};
    // Floor 2 keeps rare, epic and legendary. If all three are left, the weights 12 + 5 + 1 = 18
    // give 66.7%, 27.8% and 5.6%.
    const std::array<bool, 5> allowed{floor == 0, floor == 0, floor <= 2, floor <= 3, true};
    std::array<double, 5> odds{};
    double total = 0;
    for (std::size_t r = 0; r < 5; ++r) {
        odds[r] = allowed[r] && left[r] ? base[r] : 0;
        total += odds[r];
    }
    for (double& p : odds)
        p = total > 0 ? p / total : 0;
    return odds;
}

// Builds a sample account from the built-in items. Up to eight enabled ones become owned, each
// with a history entry, so both lists have rows to show.
InventoryData inventory_preview_fixture() {
    InventoryData data;
    data.cosmetics = builtins();
    data.level = "12";
    data.lifetime_xp = "26750";
    data.level_xp = "2000";
    data.xp_to_next = "3750";
    data.unopened_crates = "3";
    std::size_t shown = 0;
    for (InventoryCosmetic& c : data.cosmetics) {
        if (!c.enabled || shown == 8) continue;
        c.owned = true;
        data.history.push_back({"preview-history-" + std::to_string(shown), c.name, c.rarity,
                                "2026-09-06T12:00:00Z", "", "", false, c.id});
        ++shown;
    }
    // Looks up one item by id, whether or not the loop above reached it. If builtins() does not
    // contain it, no slot is filled here.
    for (InventoryCosmetic& c : data.cosmetics)
        if (c.id == "community-stg44-v2") {
            c.owned = c.equipped = true;
            data.equipped_slots.emplace_back("weapon:60:view", c.id);
        }
    data.crates = {{"preview-1", "10", "", "weapons-v5"},
                   {"preview-2", "11", "", "characters-v5"},
                   {"preview-3", "12", "", "cosmetics-v5"}};
    return data;
}

// Returns copies in the order of cosmetics. An item sitting in several slots appears once, because
// the loop runs over items and not over slots. The list filters play no part.
std::vector<InventoryCosmetic> equipped_owned_cosmetics(const InventoryMenuModel& model) {
    std::vector<InventoryCosmetic> equipped;
    for (const InventoryCosmetic& cosmetic : model.cosmetics) {
        const bool in_a_slot =
            std::any_of(model.equipped_slots.begin(), model.equipped_slots.end(),
                        [&](const auto& slot) { return slot.second == cosmetic.id; });
        if (cosmetic.owned && cosmetic.enabled && in_a_slot) equipped.push_back(cosmetic);
    }
    return equipped;
}

}  // namespace quarrion::frontend

// The native screen's drawing.
namespace quarrion::frontend {

namespace inventory_native_draw {

namespace draw = menu_draw;

constexpr std::string_view display_font = "fonts/Edo.ttf";
constexpr std::string_view text_font = "fonts/D750-Sans-Medium.ttf";
constexpr ui::ColorRgba8 panel{34, 32, 28, 255};
constexpr ui::ColorRgba8 gold{232, 207, 78, 255};
constexpr ui::ColorRgba8 cream{244, 236, 187, 255};
constexpr ui::ColorRgba8 warning{237, 163, 120, 255};
constexpr ui::ColorRgba8 xp_track{86, 100, 21, 255};
constexpr ui::ColorRgba8 xp_fill{137, 179, 45, 255};
constexpr ui::ColorRgba8 tab_active{162, 58, 30, 255};
constexpr ui::ColorRgba8 tab_idle{57, 53, 44, 255};
constexpr ui::ColorRgba8 row_odd{24, 21, 14, 255};
constexpr ui::ColorRgba8 row_selected{78, 76, 39, 255};
constexpr ui::ColorRgba8 disabled_tint{130, 130, 130, 255};
constexpr ui::ColorRgba8 caption{24, 23, 18, 255};
constexpr ui::ColorRgba8 white{255, 255, 255, 255};

using Align = ui::HorizontalTextAlignment;

ui::ColorRgba8 rarity_color(std::string_view rarity) {
    if (rarity == "uncommon") return {140, 178, 90, 255};
    if (rarity == "rare") return {115, 172, 211, 255};
    if (rarity == "epic") return {183, 143, 199, 255};
    if (rarity == "legendary") return gold;
    return cream;
}

// Matches the prefix and ignores what follows, so weapons-v4 and weapons-v5 share a name.
std::string crate_name(std::string_view pool) {
    if (pool.starts_with("weapons-")) return "Weapon Crate";
    if (pool.starts_with("characters-")) return "Character Crate";
    if (pool.starts_with("cosmetics-")) return "Cosmetic Crate";
    return "Supply Crate";
}

// Empty text, a sign, any other non-digit or a value beyond 64 bits gives 0, so a caller cannot
// tell a failure from a real 0.
std::uint64_t decimal_value(std::string_view text) {
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return 0;
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        // Tested before multiplying, because unsigned overflow wraps silently. The limit is
        // 18446744073709551615: after 1844674407370955161 a further 5 passes and a 6 returns 0.
        if (value > (UINT64_MAX - digit) / 10) return 0;
        value = value * 10 + digit;
    }
    return value;
}

std::string percent(double p) {
    std::array<char, 32> buffer{};
    std::snprintf(buffer.data(), buffer.size(), "%.1f%%", 100.0 * p);
    return buffer.data();
}

void image(ui::DrawList& list, std::string_view texture, ui::DrawRect rect, ui::ColorRgba8 tint) {
    ui::SpriteDrawCommand command = draw::sprite(texture, rect);
    command.color = tint;
    list.push(std::move(command));
}

void fill(ui::DrawList& list, ui::DrawRect rect, ui::ColorRgba8 color) {
    image(list, draw::white_texture, rect, color);
}

void label(ui::DrawList& list, std::string text, ui::DrawRect rect, double size,
           ui::ColorRgba8 color, bool display, Align align) {
    ui::TextDrawCommand command =
        draw::text(std::move(text), display ? display_font : text_font, size, rect, color);
    command.horizontal = align;
    command.fit = ui::TextFit::Shrink;
    list.push(std::move(command));
}

// Service and catalogue texts are drawn as they are, never looked up.
std::string shown(std::string_view text) {
    return literal_text(text);
}

void button(ui::DrawList& list, ui::DrawRect rect, std::string text, bool enabled) {
    // Scales the end pieces with the height, from 37 wide at 60 high: 29.6 at 48 and about 17.3 at
    // 28. A button has to be wider than its two ends; the LEFT button, 55 wide, keeps about 20.5
    // for the middle.
    const double cap = 37.0 * rect.height / 60.0;
    const ui::ColorRgba8 tint = enabled ? white : disabled_tint;
    image(list, "png/ui/common_elements/buttons/button_large_left.png",
          {rect.x, rect.y, cap, rect.height}, tint);
    image(list, "png/ui/common_elements/buttons/button_large_mid.png",
          {rect.x + cap, rect.y, rect.width - 2 * cap, rect.height}, tint);
    image(list, "png/ui/common_elements/buttons/button_large_right.png",
          {rect.x + rect.width - cap, rect.y, cap, rect.height}, tint);
    label(list, std::move(text), rect, rect.height > 40 ? 20 : 11, caption, true, Align::Center);
}

ui::ColorRgba8 palette_tint(const InventoryCosmetic& cosmetic) {
    return {cosmetic.palette[0], cosmetic.palette[1], cosmetic.palette[2], 255};
}

// Draws what stays on screen in each tab and during a reveal. Text built from model values goes
// through shown(), while fixed captions are passed plain.
void header(ui::DrawList& list, const InventoryMenuModel& m) {
    fill(list, {54, 139, 692, 343}, panel);
    label(list, shown("YOUR ACCOUNT LEVEL " + m.level), {64, 142, 285, 27}, 23, gold, true,
          Align::Left);
    label(list, shown(m.unopened_crates + " SUPPLY CRATES"), {484, 142, 225, 25}, 17, cream, true,
          Align::Right);
    if (const InventoryCosmetic* badge = m.equipped_item("profile_badge"))
        image(list, badge->asset, {717, 145, 22, 22}, palette_tint(*badge));
    fill(list, {65, 171, 670, 7}, xp_track);
    // A target that is 0 or unreadable leaves the track empty and avoids a division by zero. min()
    // stops the bar at its full width of 670: 2000 of 3750 gives about 357, and 5000 of 3750 gives
    // 670.
    if (const std::uint64_t next = decimal_value(m.xp_to_next); next != 0) {
        const double fraction = static_cast<double>(std::min(decimal_value(m.level_xp), next)) /
                                static_cast<double>(next);
        if (fraction > 0) fill(list, {65, 171, 670 * fraction, 7}, xp_fill);
    }
    label(list, shown(m.level_xp + " / " + m.xp_to_next + " XP"), {310, 145, 175, 20}, 11, cream,
          false, Align::Center);
    static constexpr std::array<const char*, 4> tabs{"COLLECTION", "SUPPLY CRATES", "HISTORY",
                                                     "SKIN PACKS"};
    for (std::size_t i = 0; i < tabs.size(); ++i) {
        const ui::DrawRect rect{60.0 + 170.0 * static_cast<double>(i), 185, 168, 30};
        fill(list, rect, static_cast<std::size_t>(m.tab) == i ? tab_active : tab_idle);
        label(list, tabs[i], rect, 17, cream, true, Align::Center);
    }
    button(list, {60, 500, 170, 48}, "BACK", true);
    button(list, {245, 500, 145, 48}, m.busy ? "LOADING" : "REFRESH", !m.busy);
    const ui::DrawRect status{60, 474, 680, 22};
    if (!m.error.empty())
        label(list, shown(m.error), status, 11, warning, false, Align::Left);
    else
        label(list,
              m.guest ? "Guest collection: register this account to keep a recovery method."
                      : "One free crate per level. Free opening. Cosmetics only.",
              status, 11, cream, false, Align::Left);
}

// Takes the place of the tab's content while reveal is set. Its CONTINUE button lies on
// overlay_continue, the one area click() acts on in that state.
void overlay(ui::DrawList& list, const InventoryOpening& opening) {
    fill(list, {60, 219, 680, 251}, row_odd);
    label(list, "SUPPLY CRATE OPENED", {100, 237, 600, 35}, 26, gold, true, Align::Center);
    label(list, shown(opening.name), {100, 298, 600, 48}, 32, rarity_color(opening.rarity), true,
          Align::Center);
    label(list, shown(opening.rarity + "  /  ADDED TO YOUR INVENTORY"), {100, 352, 600, 28}, 16,
          cream, true, Align::Center);
    label(list,
          opening.verified ? "Receipt verified. Your item is already saved."
                           : "Saved by Tindervale. Receipt available in History.",
          {100, 404, 600, 28}, 12, cream, false, Align::Center);
    button(list, {515, 500, 225, 48}, "CONTINUE", true);
}

// Reads nothing from the model. The button lies on action_button, for which click() returns
// open_creator_pages on this tab.
void skin_packs(ui::DrawList& list) {
    label(list, "COMMUNITY SKIN PACKS", {80, 232, 640, 38}, 26, gold, true, Align::Left);
    static constexpr std::array<const char*, 5> lines{
        "Create with the game's voxel shapes and team markings.",
        "Data-only packs: models, colour palettes and a creator manifest.",
        "No scripts or gameplay changes. Original assets are required.",
        "Creator guide and official pages are available on Tindervale.",
        "Pack installation is in design; unreviewed packs are not loaded."};
    for (std::size_t i = 0; i < lines.size(); ++i)
        label(list, lines[i], {80, 290 + 31.0 * static_cast<double>(i), 640, 27}, 13, cream, false,
              Align::Left);
    button(list, {515, 500, 225, 48}, "CREATOR PAGES", true);
}

struct Row {
    std::string name;
    std::string rarity;
    std::string status;
};

// In the collection, index counts filtered rows and goes through items to reach a position in
// cosmetics; the other lists use it directly. The caller must check index against the list size
// first, as nothing is tested here.
Row row_of(const InventoryMenuModel& m, std::size_t index, const std::vector<std::size_t>& items) {
    switch (m.tab) {
        case InventoryTab::collection: {
            const InventoryCosmetic& c = m.cosmetics[items[index]];
            return {c.name, c.rarity, c.equipped ? "EQUIPPED" : c.owned ? "OWNED" : "LOCKED"};
        }
        case InventoryTab::crates: {
            const InventoryCrate& crate = m.crates[index];
            return {crate_name(crate.catalog_version), "", "LEVEL " + crate.level};
        }
        default: {
            const InventoryOpening& o = m.history[index];
            // Ten characters cover the date of a timestamp written as in the preview fixture.
            // substr() accepts a shorter text and returns what there is.
            return {o.name, o.rarity, o.opened_at.substr(0, 10)};
        }
    }
}

void crate_detail(ui::DrawList& list, const InventoryMenuModel& m) {
    const InventoryCrate* crate = m.selected_crate();
    // With no crate selected the panel still shows odds, for this fixed pool, and the null pointer
    // keeps the button disabled.
    const std::string pool_id = crate ? crate->catalog_version : "weapons-v4";
    const InventoryData pool = inventory_crate_pool(m, pool_id);
    // The pool id is empty because pool has already been narrowed to it.
    const std::array<double, 5> odds = inventory_effective_odds(pool, "");
    if (m.preview_ready) image(list, "runtime/inventory-preview", {485, 219, 190, 93}, white);
    label(list, crate_name(pool_id), {435, 312, 290, 28}, 22, gold, true, Align::Center);
    label(list, shown("Common " + percent(odds[0]) + "  /  Uncommon " + percent(odds[1])),
          {435, 347, 290, 22}, 11, cream, false, Align::Center);
    label(list,
          shown("Rare " + percent(odds[2]) + "  /  Epic " + percent(odds[3]) + "  /  Legendary " +
                percent(odds[4])),
          {435, 369, 290, 22}, 11, cream, false, Align::Center);
    label(list, "Your current odds. No duplicate rewards.", {435, 396, 290, 22}, 11, cream, false,
          Align::Center);
    const auto [p0, p1, p2] = pool.pity;
    // Counts down to the guarantees in inventory_effective_odds(), whose limits are 9, 39 and 99.
    // A first counter of 3 shows Rare+ 7, and 9 or more shows 1, the next opening. The cap keeps
    // the unsigned subtraction from wrapping.
    label(list,
          shown("Rare+ " + std::to_string(10 - std::min<std::uint32_t>(p0, 9)) + "  /  Epic+ " +
                std::to_string(40 - std::min<std::uint32_t>(p1, 39)) + "  /  Legendary " +
                std::to_string(100 - std::min<std::uint32_t>(p2, 99))),
          {435, 425, 290, 24}, 11, gold, false, Align::Center);
    const bool left = std::any_of(odds.begin(), odds.end(), [](double p) { return p > 0; });
    button(list, {515, 500, 225, 48}, left ? "OPEN FREE" : "COLLECTION COMPLETE",
           left && m.loaded && !m.busy && m.feature_opening && crate);
}

void history_detail(ui::DrawList& list, const InventoryMenuModel& m) {
    if (m.selection >= m.history.size()) return;
    const InventoryOpening& o = m.history[m.selection];
    label(list, shown(o.name), {435, 232, 290, 45}, 23, rarity_color(o.rarity), true, Align::Left);
    label(list, shown(o.opened_at.substr(0, 19)), {435, 286, 290, 25}, 12, cream, false,
          Align::Left);
    label(list, "SEED COMMITMENT", {435, 326, 290, 22}, 13, gold, true, Align::Left);
    // Splits the commitment over two lines, so 64 characters give 32 and 32. The size test guards
    // the second part, as substr(32) throws on a text shorter than 32.
    label(list, shown(o.commitment.substr(0, 32)), {435, 354, 290, 22}, 10, cream, false,
          Align::Left);
    label(list, shown(o.commitment.size() > 32 ? o.commitment.substr(32) : std::string()),
          {435, 376, 290, 22}, 10, cream, false, Align::Left);
    label(list, "Reward saved. Opening cannot be rerolled.", {435, 425, 290, 27}, 11, cream, false,
          Align::Left);
}

void collection_detail(ui::DrawList& list, const InventoryMenuModel& m) {
    const InventoryCosmetic* item = m.selected_item();
    if (!item) return;
    label(list, shown(item->name), {435, 224, 290, 25}, 20, rarity_color(item->rarity), true,
          Align::Left);
    // A badge is a picture of its own; every other kind waits for its preview.
    if (item->kind == "profile_badge")
        image(list, item->asset, {548, 285, 64, 64}, palette_tint(*item));
    else if (m.preview_ready)
        image(list, "runtime/inventory-preview", {445, 253, 270, 132}, white);
    else
        label(list, "Preparing voxel preview...", {440, 280, 275, 65}, 12, cream, false,
              Align::Center);
    button(list, {435, 390, 55, 28}, "LEFT", true);
    button(list, {495, 390, 55, 28}, "RIGHT", true);
    button(list, {555, 390, 75, 28}, m.blue_team ? "BLUE" : "GREEN", true);
    button(list, {635, 390, 80, 28}, "ZOOM", true);
    // Clamped as in click(), so that caption and action speak of the same slot. An item without
    // slots gives an empty string and the caption APPEARANCE.
    const std::string slot = item->slots.empty()
                                 ? std::string()
                                 : item->slots[std::min(m.selected_slot, item->slots.size() - 1)];
    button(list, {435, 425, 280, 28},
           slot.ends_with(":view")    ? "FIRST PERSON"
           : slot.ends_with(":world") ? "WORLD MODEL"
                                      : "APPEARANCE",
           true);
    // Inside the panel, whose bottom edge runs below the appearance button.
    label(list, shown("By " + item->author), {435, 455, 290, 22}, 10, cream, false, Align::Left);
    const bool equipped = !slot.empty() && m.equipped_item(slot) == item;
    button(list, {515, 500, 225, 48},
           equipped      ? "UNEQUIP"
           : item->owned ? "EQUIP"
                         : "EARN FROM CRATES",
           m.loaded && !m.busy && item->owned && m.feature_equip);
}

void list_and_detail(ui::DrawList& list, const InventoryMenuModel& m) {
    if (m.tab == InventoryTab::crates || m.tab == InventoryTab::history) {
        label(list,
              m.tab == InventoryTab::crates ? "EARNED THROUGH NORMAL PLAY"
                                            : "YOUR PERMANENT OPENING RECORD",
              {65, 221, 335, 26}, 12, cream, true, Align::Left);
    } else {
        button(list, {60, 219, 123, 28}, std::string(inventory_kind_labels[m.kind_filter % 5]),
               true);
        button(list, {188, 219, 123, 28}, std::string(inventory_rarities[m.rarity_filter % 6]),
               true);
        button(list, {316, 219, 80, 28}, m.owned_only ? "OWNED" : "ALL", true);
    }
    // Needed for the collection alone, where row_of() maps a filtered row to its cosmetic.
    const std::vector<std::size_t> items =
        m.tab == InventoryTab::collection ? m.filtered_items() : std::vector<std::size_t>{};
    const std::size_t size = inventory_list_size(m);
    for (std::size_t i = 0; i < inventory_rows_per_page; ++i) {
        const std::size_t index = m.page * inventory_rows_per_page + i;
        if (index >= size) break;
        // Top 251 and pitch 31 are those of the hit test, so the row drawn here is the one a click
        // selects. Stripes follow the place on the page, not the index.
        const double y = 251 + 31.0 * static_cast<double>(i);
        fill(list, {60, y, 336, 29},
             index == m.selection ? row_selected
             : i % 2 == 0         ? tab_idle
                                  : row_odd);
        const Row row = row_of(m, index, items);
        fill(list, {60, y, 3, 29}, rarity_color(row.rarity));
        label(list, shown(row.name), {70, y, 223, 29}, 12, rarity_color(row.rarity), false,
              Align::Left);
        label(list, shown(row.status), {295, y, 90, 29}, 9, cream, false, Align::Right);
    }
    // busy is asked first, so a list still loading is not reported as empty.
    if (size == 0)
        label(list,
              m.busy                           ? "Loading your collection..."
              : m.tab == InventoryTab::crates  ? "Level up to earn your first free crate."
              : m.tab == InventoryTab::history ? "Opened crates will appear here."
                                               : "No items match these filters.",
              {65, 286, 325, 100}, 14, cream, false, Align::Center);
    button(list, {60, 445, 70, 28}, "PREV", true);
    button(list, {326, 445, 70, 28}, "NEXT", true);
    label(list, shown("PAGE " + std::to_string(m.page + 1)), {135, 445, 185, 28}, 11, cream, false,
          Align::Center);
    fill(list, {420, 219, 320, 251}, row_odd);
    if (m.tab == InventoryTab::crates)
        crate_detail(list, m);
    else if (m.tab == InventoryTab::history)
        history_detail(list, m);
    else
        collection_detail(list, m);
}

}  // namespace inventory_native_draw

// An open reveal comes before the tab's content, the same precedence as in click(), so the part
// that is visible is the part that reacts.
ui::DrawList InventoryMenuModel::build() const {
    using namespace inventory_native_draw;
    ui::DrawList list;
    list.reserve(96);
    header(list, *this);
    if (reveal)
        overlay(list, *reveal);
    else if (tab == InventoryTab::skin_packs)
        skin_packs(list);
    else
        list_and_detail(list, *this);
    return list;
}

}  // namespace quarrion::frontend
