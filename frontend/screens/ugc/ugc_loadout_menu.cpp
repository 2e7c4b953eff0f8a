/*
 * Keeps the state behind the map editor's loadout menu: two libraries of tabbed tiles, a short
 * list of chosen items, and the objective rows. configure() builds the tabs from the offered names
 * and ids and then refills the chosen list, which accepts only what some tab holds. Clicks are
 * tested against the rectangles given at the end of the code and change the tab or the chosen
 * list, or return an action to the caller. selection() finally turns the chosen list into a class
 * selection. Each library remembers its own tab, each tab its own scroll position, and one pending
 * sound cue waits to be taken.
 */
#include "frontend/screens/ugc/ugc_loadout_menu.h"

#include <algorithm>
#include <array>
#include <unordered_set>

#include "frontend/ugc/ugc_prefab_names.h"
#include "world/gameplay/entity_rules.h"
#include "world/motion/prefab_assets.h"

namespace quarrion::frontend {

// Named, so that the helpers stay apart from other screens' in a unity batch.
namespace ugc_rules {
namespace {

// A limit shared by the refill, the click test and select_item(), so the chosen list never grows
// past it.
constexpr std::size_t inventory_slots = 5;
constexpr std::uint8_t builder_class_id = 13;
// Copied whole and in this order into each selection(), the repeated 30 included.
constexpr std::array<std::uint8_t, 12> builder_tools = {5,  45, 47, 48, 69, 43,
                                                        30, 42, 41, 25, 26, 30};
constexpr std::string_view prefab_icon_folder = "ugc/prefabs/";
// Shown as the size of a prefab whose name yields no size key.
constexpr std::string_view unsized_prefab = "UGC_PREFAB_SIZE_LARGEST";

constexpr std::uint8_t spawn_ids[] = {4, 5, 6, 7, 8, 9};
constexpr std::uint8_t base_ids[] = {10, 11, 12, 13, 14, 15, 16, 17, 18, 3};
constexpr std::uint8_t crate_ids[] = {0, 1, 2};

// Its ids are a view of one of the static arrays above, and their order there decides the order of
// the tiles, whatever order the offered ids come in.
struct GameDataCategory {
    std::string_view label;
    std::span<const std::uint8_t> ids;  // tile order
};

constexpr std::array<GameDataCategory, 3> game_data_categories = {{
    {"UGC_TOOL_CAT_SPAWNS", spawn_ids},
    {"UGC_TOOL_CAT_BASES", base_ids},
    {"UGC_TOOL_CAT_CRATE_DROPS", crate_ids},
}};

// Tests ASCII directly, which avoids the locale and the undefined result std::isdigit has for
// negative chars.
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Returns an unsigned byte so that bytes from 128 up sort after ASCII on platforms where char is
// signed too.
unsigned char lower(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte + ('a' - 'A')) : byte;
}

// Changes ASCII letters only and keeps the length; other bytes pass through untouched.
std::string cased(std::string_view text, bool upper) {
    std::string out(text);
    for (char& c : out) {
        if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - ('a' - 'A'));
        if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    }
    return out;
}

// -1, 0 or 1 by the walk alone: 0 when both texts read alike to their ends.
int natural_walk(std::string_view a, std::string_view b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (is_digit(a[i]) && is_digit(b[j])) {
            std::size_t a_end = i, b_end = j;
            while (a_end < a.size() && is_digit(a[a_end]))
                ++a_end;
            while (b_end < b.size() && is_digit(b[b_end]))
                ++b_end;
            // Leading zeros go so that run length can stand for magnitude. The last digit is
            // always kept, so "000" is compared as "0" and not as an empty run.
            while (i + 1 < a_end && a[i] == '0')
                ++i;
            while (j + 1 < b_end && b[j] == '0')
                ++j;
            const std::string_view a_run = a.substr(i, a_end - i);
            const std::string_view b_run = b.substr(j, b_end - j);
            // Without leading zeros the longer run is the larger number, and runs of equal length
            // order as text. Nothing is converted to an integer, so a run of any length cannot
            // overflow.
            if (a_run.size() != b_run.size()) return a_run.size() < b_run.size() ? -1 : 1;
            if (const int order = a_run.compare(b_run); order != 0) return order < 0 ? -1 : 1;
            i = a_end;
            j = b_end;
            continue;
        }
        // A digit facing a non-digit also ends up here and is compared as a plain byte.
        const unsigned char x = lower(a[i]), y = lower(b[j]);
        if (x != y) return x < y ? -1 : 1;
        ++i;
        ++j;
    }
    // When one text is the beginning of the other, the shorter one goes first.
    const bool a_done = i == a.size(), b_done = j == b.size();
    if (a_done != b_done) return a_done ? -1 : 1;
    return 0;
}

// Sorting follows the display name where one exists, as that is what the player reads. The
// fallback is a view into the item, so it must not outlive it.
std::string_view sort_text(const UgcLoadoutItem& item) {
    if (const std::optional<std::string_view> shown = ugc_prefab_display_name(item.label))
        return *shown;
    return item.label;
}

std::string game_data_label(std::uint8_t id) {
    // Appended, not a literal prefixed to a string: the optimiser warns,
    // wrongly, of overlapping copies in that form.
    std::string label = "A";
    // Id 0 gives "A482" and id 18 gives "A500".
    label += std::to_string(482 + static_cast<int>(id));
    return label;
}

}  // namespace
}  // namespace ugc_rules

// Breaks the walk's ties by length and then by bytes, so only identical texts count as equal:
// "wall2" precedes "wall02", and "Wall" precedes "wall".
bool ugc_natural_less(std::string_view a, std::string_view b) {
    if (const int order = ugc_rules::natural_walk(a, b); order != 0) return order < 0;
    if (a.size() != b.size()) return a.size() < b.size();
    return a < b;
}

void UgcLoadoutMenuModel::configure(UgcLoadoutLibrary library,
                                    std::span<const std::string> prefab_names,
                                    std::span<const std::uint8_t> game_data_ids,
                                    std::span<const std::string> inventory_prefabs,
                                    std::span<const std::uint8_t> inventory_ids, std::uint8_t team,
                                    bool in_game, std::span<const UgcLoadoutObjective> objectives) {
    open_library(library);
    team_byte = team;
    over_match = in_game;
    construct_tab = 0;
    game_data_tab = 0;
    build_construct_tabs(prefab_names);
    build_game_data_tabs(game_data_ids);
    // Has to follow both tab builders, because an item is accepted only if a tab already holds it.
    rebuild_inventory(inventory_prefabs, inventory_ids);
    set_objectives(objectives);
}

void UgcLoadoutMenuModel::build_construct_tabs(std::span<const std::string> prefab_names) {
    construct_tabs.clear();
    // One pass sorts the names into their categories, each name once per
    // category (exactly, case-sensitive); a server's list holds thousands.
    std::array<std::vector<std::string_view>, prefab_categories.size()> by_category;
    std::array<std::unordered_set<std::string_view>, prefab_categories.size()> seen;
    for (const std::string& name : prefab_names) {
        // A hash match alone does not make a name safe in an icon path.
        if (!world::valid_prefab_name(name)) continue;
        const std::optional<UgcPrefabCategory> category = ugc_prefab_category(name);
        if (!category) continue;
        // Used as an index, so each category's value must be below the number of entries in
        // prefab_categories.
        const auto index = static_cast<std::size_t>(*category);
        // insert() reports true only for the first copy of a name, so the offered order is kept
        // and repeats are dropped.
        if (seen[index].insert(name).second) by_category[index].push_back(name);
    }
    for (const UgcPrefabCategory category : prefab_categories) {
        const std::vector<std::string_view>& names =
            by_category[static_cast<std::size_t>(category)];
        // A category with no names gets no tab, so a tab's index is not its category's number.
        if (names.empty()) continue;
        UgcLoadoutTab tab;
        tab.label = std::string(ugc_prefab_category_localization_key(category));
        tab.items.reserve(names.size());
        for (const std::string_view name : names) {
            UgcLoadoutItem item;
            item.library = UgcLoadoutLibrary::construct;
            // The name keeps its original case, being what choices are matched by and what
            // selection() hands out. For "Wall" the label becomes "WALL" and the icon
            // "ugc/prefabs/wall.png".
            item.name = std::string(name);
            item.label = ugc_rules::cased(name, true);
            item.icon =
                std::string(ugc_rules::prefab_icon_folder) + ugc_rules::cased(name, false) + ".png";
            item.size_label = std::string(
                ugc_prefab_size_localization_key(name).value_or(ugc_rules::unsized_prefab));
            tab.items.push_back(std::move(item));
        }
        std::sort(tab.items.begin(), tab.items.end(),
                  [](const UgcLoadoutItem& a, const UgcLoadoutItem& b) {
                      return ugc_natural_less(ugc_rules::sort_text(a), ugc_rules::sort_text(b));
                  });
        construct_tabs.push_back(std::move(tab));
    }
}

void UgcLoadoutMenuModel::build_game_data_tabs(std::span<const std::uint8_t> game_data_ids) {
    game_data_tabs.clear();
    for (const ugc_rules::GameDataCategory& category : ugc_rules::game_data_categories) {
        UgcLoadoutTab tab;
        tab.label = std::string(category.label);
        for (const std::uint8_t id : category.ids) {
            const std::string_view icon = world::ugc_tool_icon_asset(id);
            // An id needs both an icon and a place in the offered list. Offered ids that no
            // category lists get no tile at all.
            if (icon.empty() || std::ranges::find(game_data_ids, id) == game_data_ids.end())
                continue;
            UgcLoadoutItem item;
            item.library = UgcLoadoutLibrary::game_data;
            // The name is left unset, which lets the item match the choices rebuild_inventory()
            // makes with an empty name.
            item.id = id;
            item.label = ugc_rules::game_data_label(id);
            item.icon = std::string(icon);
            tab.items.push_back(std::move(item));
        }
        if (!tab.items.empty()) game_data_tabs.push_back(std::move(tab));
    }
}

void UgcLoadoutMenuModel::rebuild_inventory(std::span<const std::string> inventory_prefabs,
                                            std::span<const std::uint8_t> inventory_ids) {
    chosen.clear();
    // Skips what no tab holds, what is already chosen and whatever comes once the slots are full;
    // unlike select_item() it never pushes an older entry out.
    const auto offer = [this](UgcLoadoutChoice choice) {
        if (chosen.size() < ugc_rules::inventory_slots && available(choice) && !selected(choice))
            chosen.push_back(std::move(choice));
    };
    // Prefabs go first and so have first call on the slots: four valid prefabs and three valid ids
    // leave room for only the first id.
    for (const std::string& name : inventory_prefabs)
        offer({UgcLoadoutLibrary::construct, name, 0});
    for (const std::uint8_t id : inventory_ids)
        offer({UgcLoadoutLibrary::game_data, {}, id});
}

void UgcLoadoutMenuModel::set_objectives(std::span<const UgcLoadoutObjective> objectives) {
    objective_rows.clear();
    // The first objective with a given key wins and later ones are dropped.
    for (const UgcLoadoutObjective& objective : objectives)
        if (std::ranges::none_of(objective_rows, [&](const UgcLoadoutObjective& row) {
                return row.key == objective.key;
            }))
            objective_rows.push_back(objective);
    // Stable, so objectives of one group keep the order they came in.
    std::stable_sort(objective_rows.begin(), objective_rows.end(),
                     [](const UgcLoadoutObjective& a, const UgcLoadoutObjective& b) {
                         return a.group < b.group;
                     });
}

// Keeps the chosen list, tab indexes and scroll positions. The pointer and the pending cue belong
// to the library shown before, so they are dropped.
void UgcLoadoutMenuModel::open_library(UgcLoadoutLibrary library) {
    shown_library = library;
    pointer_point.reset();
    audio_cue.reset();
}

const std::vector<UgcLoadoutTab>& UgcLoadoutMenuModel::library_tabs(
    UgcLoadoutLibrary library) const {
    return library == UgcLoadoutLibrary::construct ? construct_tabs : game_data_tabs;
}

std::vector<UgcLoadoutTab>& UgcLoadoutMenuModel::active_tabs() {
    return shows_game_data() ? game_data_tabs : construct_tabs;
}

const std::vector<UgcLoadoutTab>& UgcLoadoutMenuModel::active_tabs() const {
    return library_tabs(shows_game_data() ? UgcLoadoutLibrary::game_data
                                          : UgcLoadoutLibrary::construct);
}

// Returns a reference so that select_tab() writes the index of the shown library and leaves the
// other one's alone.
std::size_t& UgcLoadoutMenuModel::current_index_slot() {
    return shows_game_data() ? game_data_tab : construct_tab;
}

// Clamps on reading, so the result is a valid index whenever there are tabs. With none it is still
// 0, so callers must check for an empty list before using it.
std::size_t UgcLoadoutMenuModel::current_tab_index() const {
    const std::size_t count = active_tabs().size();
    if (count == 0) return 0;
    return std::min(shows_game_data() ? game_data_tab : construct_tab, count - 1);
}

const UgcLoadoutTab* UgcLoadoutMenuModel::current_tab() const {
    const std::vector<UgcLoadoutTab>& tabs = active_tabs();
    return tabs.empty() ? nullptr : &tabs[current_tab_index()];
}

// A view into the tab's own items, so it ends with them when the tabs are rebuilt. The last page
// may be shorter than items_per_page().
std::span<const UgcLoadoutItem> UgcLoadoutMenuModel::visible_items() const {
    const UgcLoadoutTab* tab = current_tab();
    if (!tab || tab->first_visible >= tab->items.size()) return {};
    const std::span<const UgcLoadoutItem> items(tab->items);
    return items.subspan(tab->first_visible,
                         std::min(items_per_page(), items.size() - tab->first_visible));
}

// Must agree with the 3 and 7 that visible_item_bounds() divides by, or tiles and scrolling would
// fall out of step.
std::size_t UgcLoadoutMenuModel::columns() const {
    return shows_game_data() ? 3 : 7;
}

std::size_t UgcLoadoutMenuModel::items_per_page() const {
    // Two rows to a page: 6 game data tiles or 14 prefabs.
    return 2 * columns();
}

bool UgcLoadoutMenuModel::available(const UgcLoadoutChoice& choice) const {
    return item(choice) != nullptr;
}

// Searches all tabs of the choice's library, not just the shown one. The pointer leads into a
// tab's items and is good until the tabs are rebuilt.
const UgcLoadoutItem* UgcLoadoutMenuModel::item(const UgcLoadoutChoice& choice) const {
    for (const UgcLoadoutTab& tab : library_tabs(choice.library == UgcLoadoutLibrary::construct
                                                     ? UgcLoadoutLibrary::construct
                                                     : UgcLoadoutLibrary::game_data))
        for (const UgcLoadoutItem& entry : tab.items)
            if (static_cast<const UgcLoadoutChoice&>(entry) == choice) return &entry;
    return nullptr;
}

bool UgcLoadoutMenuModel::selected(const UgcLoadoutChoice& choice) const {
    return std::ranges::find(chosen, choice) != chosen.end();
}

// The first rectangle hit wins, in the order written. Only the select and back buttons return an
// action; other hits change the model and return nothing, and a miss leaves the pending cue alone.
std::optional<UgcLoadoutAction> UgcLoadoutMenuModel::click(ui::Point point) {
    if (select_bounds().contains(point)) {
        audio_cue = UgcLoadoutAudioCue::confirm;
        return UgcLoadoutAction::select;
    }
    if (back_bounds(over_match).contains(point)) {
        audio_cue = UgcLoadoutAudioCue::back;
        return UgcLoadoutAction::back;
    }
    for (std::size_t i = 0; i < ugc_rules::inventory_slots; ++i) {
        // Empty slots do not take the click, so it goes on to the tabs and tiles.
        if (i < chosen.size() && inventory_bounds(i).contains(point)) {
            remove_inventory(i);
            audio_cue = UgcLoadoutAudioCue::scroll;
            return std::nullopt;
        }
    }
    for (std::size_t j = 0; j < active_tabs().size(); ++j) {
        if (tab_bounds(j).contains(point)) {
            select_tab(j);
            audio_cue = UgcLoadoutAudioCue::scroll;
            return std::nullopt;
        }
    }
    const std::span<const UgcLoadoutItem> items = visible_items();
    for (std::size_t k = 0; k < items.size(); ++k) {
        if (visible_item_bounds(k).contains(point)) {
            const UgcLoadoutChoice choice = items[k];  // the tab may not outlive the toggle
            select_item(choice);
            audio_cue = UgcLoadoutAudioCue::scroll;
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// Works as a toggle. Removal is tried before the availability check, so a chosen entry can be
// taken out even when no tab offers it.
void UgcLoadoutMenuModel::select_item(const UgcLoadoutChoice& choice) {
    if (const auto found = std::ranges::find(chosen, choice); found != chosen.end()) {
        chosen.erase(found);
        return;
    }
    if (!available(choice)) return;
    // With all slots full the oldest entry makes way: a, b, c, d, e plus f becomes b, c, d, e, f.
    if (chosen.size() >= ugc_rules::inventory_slots) chosen.erase(chosen.begin());
    chosen.push_back(choice);
}

// Later entries move down one slot; an index past the end does nothing.
void UgcLoadoutMenuModel::remove_inventory(std::size_t index) {
    if (index < chosen.size()) chosen.erase(chosen.begin() + static_cast<std::ptrdiff_t>(index));
}

// Moves one row per call whatever the size of delta, and keeps first_visible a multiple of the
// column count so that tiles stay in their columns.
void UgcLoadoutMenuModel::scroll_rows(std::int32_t delta) {
    if (delta == 0 || active_tabs().empty()) return;
    UgcLoadoutTab& tab = active_tabs()[current_tab_index()];
    const std::size_t c = columns();
    const std::size_t row = tab.first_visible / c;
    // Counts complete rows only. Twenty prefabs in 7 columns make full 2 and last_top 1, so the
    // lowest page starts at item 7 and shows items 7 to 19.
    const std::size_t full = tab.items.size() / c;
    const std::size_t last_top = full >= 2 ? full - 1 : 0;
    // Row 0 is tested separately because subtracting from it would wrap the unsigned value.
    const std::size_t next = delta > 0 ? std::min(row + 1, last_top) : (row == 0 ? 0 : row - 1);
    tab.first_visible = next * c;
    audio_cue = UgcLoadoutAudioCue::scroll;
}

void UgcLoadoutMenuModel::select_tab(std::size_t index) {
    const std::size_t count = active_tabs().size();
    if (count == 0) return;
    // An index past the end selects the last tab. The tab's own scroll position is kept, so coming
    // back to it shows the same rows.
    current_index_slot() = std::min(index, count - 1);
}

void UgcLoadoutMenuModel::pointer_move(std::optional<ui::Point> point) {
    pointer_point = point;
}

// Clears the cue as it hands it over, so each is reported once. Only the latest is held: a second
// one set before this call replaces the first.
std::optional<UgcLoadoutAudioCue> UgcLoadoutMenuModel::take_audio_cue() {
    const std::optional<UgcLoadoutAudioCue> cue = audio_cue;
    audio_cue.reset();
    return cue;
}

world::ClassSelection UgcLoadoutMenuModel::selection() const {
    world::ClassSelection out;
    out.class_id = ugc_rules::builder_class_id;
    out.tools.assign(ugc_rules::builder_tools.begin(), ugc_rules::builder_tools.end());
    // The chosen order carries over within prefabs and within ids, though the two kinds go to
    // separate lists.
    for (const UgcLoadoutChoice& entry : chosen) {
        if (entry.library == UgcLoadoutLibrary::construct) {
            if (std::ranges::find(out.prefabs, entry.name) == out.prefabs.end())
                out.prefabs.push_back(entry.name);
        } else if (std::ranges::find(out.ugc_items, entry.id) == out.ugc_items.end()) {
            out.ugc_items.push_back(entry.id);
        }
    }
    return out;
}

ui::Rect UgcLoadoutMenuModel::select_bounds() {
    return {422, 437, 310, 60};
}

ui::Rect UgcLoadoutMenuModel::back_bounds(bool in_game) {
    // The back button has a different place and size during a match, so the caller must pass the
    // same flag for drawing as click() uses.
    return in_game ? ui::Rect{338, 521, 125, 45} : ui::Rect{54, 541, 130, 35};
}

ui::Rect UgcLoadoutMenuModel::inventory_bounds(std::size_t index) {
    // 137.5 + 55.5 i rounded up: (275 + 111 i) / 2 rounded up.
    const auto i = static_cast<std::int32_t>(index);
    // The added 1 makes the integer division round up: slot 0 gives 276 / 2 = 138, slot 1 gives
    // 387 / 2 = 193 and slot 2 gives 498 / 2 = 249.
    return {(275 + 111 * i + 1) / 2, 462, 32, 32};
}

ui::Rect UgcLoadoutMenuModel::tab_bounds(std::size_t index) const {
    const auto j = static_cast<std::int32_t>(index);
    const std::int32_t width = shows_game_data() ? 114 : 110;
    // 56 + 4.25 (j + 1) + width j with the fraction dropped.
    const std::int32_t x = 56 + width * j + 17 * (j + 1) / 4;
    // The current tab is 5 taller, and its clickable area grows with it.
    return {x, 96, width, index == current_tab_index() ? 37 : 32};
}

// The index counts from the first visible tile, not from the start of the tab. Prefab tile 8 falls
// in column 1 of row 1, at x = 67 + 93 = 160 and y = 139 + 140 = 279.
ui::Rect UgcLoadoutMenuModel::visible_item_bounds(std::size_t index) const {
    const auto k = static_cast<std::int32_t>(index);
    if (shows_game_data()) return {67 + 114 * (k % 3), 140 + 139 * (k / 3), 107, 133};
    return {67 + 93 * (k % 7), 139 + 140 * (k / 7), 86, 134};
}

}  // namespace quarrion::frontend
