// The inventory view's three pages: the collection with its filters and
// inspector, the crates with their pool's contents, odds and guarantees, and
// the opening history.
#include <algorithm>
#include <array>
#include <cstdio>

#include "frontend/inventory/inventory_catalog.h"
#include "frontend/screens/inventory/inventory_view_impl.h"

namespace quarrion::frontend {

using namespace inventory_markup;
using inventory_view_limits::page_size;

namespace {

// Rounds to one decimal: 12.34 gives "12.3". Longer output would be cut at the buffer's size, not
// written past it.
std::string percent_one_decimal(double value) {
    std::array<char, 64> buffer{};
    std::snprintf(buffer.data(), buffer.size(), "%.1f", value);
    return buffer.data();
}

}  // namespace

// Combines two kinds of paging: steps of page_size through the list already held, and cursors to
// further crates or openings. The model must be set. The label is escaped here, so callers pass
// plain text.
std::string InventoryView::Impl::pagination(std::string_view label) const {
    const std::size_t count = inventory_list_size(*model);
    bool later = false;
    bool earlier = false;
    // While a request runs, the cursors do not count and only pages within the held list can be
    // reached. The collection has no cursors at all.
    if (!model->busy) {
        if (model->tab == InventoryTab::crates) {
            later = !model->crates_next_cursor.empty();
            // A single stored cursor stands for the first page, so only a second one means there
            // is something to go back to.
            earlier = model->crate_page_cursors.size() > 1;
        } else if (model->tab == InventoryTab::history) {
            later = !model->history_next_cursor.empty();
            earlier = model->history_page_cursors.size() > 1;
        }
    }
    // The page counts from 0. With 13 entries, page 1 compares 12 with 13 and offers a next page;
    // page 2 compares 18 with 13 and does not, unless a cursor leads on.
    const bool next = page_size * (model->page + 1) < count || later;
    const bool previous = model->page != 0 || earlier;
    return "<div class=\"pagination\">" + button("prev", "PREV", previous, "") + "<span>" +
           escape(label) + "</span>" + button("next", "NEXT", next, "") + "</div>";
}

// Not const, unlike the other two pages, because the inspector it appends fills the variant caches
// on first use.
std::string InventoryView::Impl::collection() {
    static constexpr std::array<std::string_view, 5> kind_labels{
        "ALL TYPES", "WEAPON MODELS", "CHARACTERS", "DEATH MODELS", "WORLD OBJECTS"};
    static constexpr std::array<std::string_view, 6> rarity_labels{
        "ALL RARITIES", "COMMON", "UNCOMMON", "RARE", "EPIC", "LEGENDARY"};
    const std::vector<std::size_t> filtered = model->filtered_items();
    std::string out = "<div class=\"browser\"><div class=\"filters\">";
    // The filters are indexes into the label arrays, and the clamp keeps an index past the end on
    // the last label. A new filter value needs its label here in the same position.
    out +=
        button("kind", kind_labels[std::min(model->kind_filter, kind_labels.size() - 1)], true, "");
    out += button("rarity", rarity_labels[std::min(model->rarity_filter, rarity_labels.size() - 1)],
                  true, "");
    out += button("owned", model->owned_only ? "OWNED" : "ALL ITEMS", true, "");
    out += "</div><div class=\"grid\">";
    if (filtered.empty()) {
        out += std::string("<div class=\"empty\">") +
               (model->busy ? "Loading your collection..." : "No items match these filters.") +
               "</div>";
    }
    // With 14 matches, page 2 runs from 12 to 14. If the filters leave fewer entries than the
    // page's start, the end lies below the start and the loop does not run.
    const std::size_t end = std::min(page_size * model->page + page_size, filtered.size());
    // The position in the filtered list, not in the catalogue, goes into the action and is
    // compared with the selection; filtered[q] leads to the item itself.
    for (std::size_t q = page_size * model->page; q < end; ++q)
        out +=
            card(model->cosmetics[filtered[q]], "item:" + std::to_string(q), q == model->selection);
    out += "</div>";
    out += pagination(std::to_string(filtered.size()) +
                      (filtered.size() == 1 ? " ITEM · PAGE " : " ITEMS · PAGE ") +
                      std::to_string(model->page + 1));
    out += "</div>";
    if (const InventoryCosmetic* item = model->selected_item()) out += inspector(*item, false);
    return out;
}

std::string InventoryView::Impl::crates() const {
    std::string out =
        "<div class=\"crate-browser\"><h2>YOUR CRATES</h2><p>Earned through play · "
        "Free to open</p><div class=\"crate-grid\">";
    const std::size_t end = std::min(page_size * model->page + page_size, model->crates.size());
    // The action carries the crate's index in the full list, so the second card on page 1 is
    // "crate:7".
    for (std::size_t i = page_size * model->page; i < end; ++i) {
        const InventoryCrate& crate = model->crates[i];
        out += "<button action=\"crate:" + std::to_string(i) + "\" class=\"crate-card" +
               (i == model->selection ? " selected" : "") + "\">";
        out += "<img src=\"inventory:crate/" + escape(crate_family(crate.catalog_version)) +
               "\"/><div>" + crate_title(crate.catalog_version) + "</div><p>LEVEL " +
               escape(crate.level) + "</p></button>";
    }
    if (model->crates.empty())
        out += "<p class=\"empty\">No unopened crates. Keep playing to earn your next level.</p>";
    out += "</div>" + pagination("");
    const InventoryCrate* selected = model->selected_crate();
    // The order of the cases matters: busy comes first, so no second opening can be started from
    // this button while one runs. Preview needs just a selected crate, a real opening also needs
    // loaded data and the feature switch, and with nothing selected the button names the pool
    // being viewed.
    if (model->busy) {
        out += button("open", "OPENING...", false, "primary");
    } else if (preview) {
        out += button("open", "PREVIEW OPENING", selected != nullptr, "primary");
    } else if (selected) {
        out += button("open", "OPEN " + crate_title(selected->catalog_version) + " · FREE",
                      model->loaded && model->feature_opening, "primary");
    } else {
        out += button("open", "OPEN " + crate_title(crate_pool) + " · FREE", false, "primary");
    }
    out += "</div><div class=\"crate-contents\"><div class=\"pool-tabs\">";
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 3> pools{
        {{"weapons-v4", "WEAPONS"},
         {"characters-v4", "CHARACTERS"},
         {"cosmetics-v4", "COSMETICS"}}};
    // The active tab is the one whose version equals crate_pool exactly; a pool of another version
    // leaves all three unmarked though its contents are shown below.
    for (const auto& [version, label] : pools)
        out += button("pool:" + std::string(version), label, true,
                      crate_pool == version ? "active" : "");
    out += "</div><h2>" + crate_title(crate_pool) +
           " CONTENTS</h2><p>Inspect every possible reward. Duplicate protection.</p>";
    static constexpr std::array<std::string_view, 5> rarity_names{"Common", "Uncommon", "Rare",
                                                                  "Epic", "Legendary"};
    // The pool once: its odds and its pity counters both read it.
    const InventoryData pool = inventory_crate_pool(*model, crate_pool);
    const std::array<double, 5> odds = inventory_effective_odds(pool, "");
    out += "<div class=\"odds\">";
    // The odds are fractions in the same order as the names, so 0.125 at index 2 reads "Rare
    // 12.5%".
    for (std::size_t r = 0; r < rarity_names.size(); ++r)
        out += "<span>" + std::string(rarity_names[r]) + " " + percent_one_decimal(100 * odds[r]) +
               "%</span>";
    // Each limit less the openings already counted: a first counter of 3 gives 10 - 3 = 7. The
    // caps of 9, 39 and 99 keep the result at 1 or more; the subtraction is unsigned, so a counter
    // above the limit would otherwise wrap to a huge number.
    out += "</div><div class=\"guarantees\">Guaranteed within: Rare+ " +
           std::to_string(10 - std::min<std::uint32_t>(pool.pity[0], 9)) + " / Epic+ " +
           std::to_string(40 - std::min<std::uint32_t>(pool.pity[1], 39)) + " / Legendary " +
           std::to_string(100 - std::min<std::uint32_t>(pool.pity[2], 99)) +
           " openings, while qualifying rewards remain unowned.</div>";
    out += "<div id=\"reward-pool\" class=\"pool\">";
    // Goes through the whole catalogue, untouched by paging or the collection's filters. The
    // action holds the item's id because these cards have no position in the filtered list.
    for (const InventoryCosmetic& item : model->cosmetics) {
        if (!item.enabled || std::find(item.crate_pools.begin(), item.crate_pools.end(),
                                       crate_pool) == item.crate_pools.end())
            continue;
        out += card(item, "inspect:" + item.id, false);
    }
    return out + "</div></div>";
}

std::string InventoryView::Impl::history() const {
    std::string out =
        "<div class=\"history\"><h2>OPENING HISTORY</h2><p>Your saved rewards and "
        "original creators.</p>";
    const std::size_t end = std::min(page_size * model->page + page_size, model->history.size());
    for (std::size_t i = page_size * model->page; i < end; ++i) {
        const InventoryOpening& opening = model->history[i];
        const InventoryCosmetic* match = nullptr;
        // Looks for the reward in the catalogue by id or name. Without a match the row is still
        // written from the opening's own name and rarity, but has no picture, author or inspect
        // button.
        for (const InventoryCosmetic& item : model->cosmetics) {
            if (item.id == opening.cosmetic_id || item.name == opening.name) {
                match = &item;
                break;
            }
        }
        out += "<div class=\"history-row " + escape(opening.rarity) +
               (match ? " " + escape(match->kind) : std::string()) + "\">";
        if (match) out += "<img src=\"inventory:thumb/" + escape(match->id) + "\"/>";
        // Keeps the first ten characters of the time, which is the date part if it is written year
        // first as in 2000-01-31. A shorter or empty text is taken whole, as substr from 0 does
        // not throw.
        out += "<div><h3>" + escape(opening.name) + "</h3><p>" + escape(opening.rarity) + " · " +
               escape(std::string_view(opening.opened_at).substr(0, 10));
        if (match) out += " · By " + escape(match->author);
        out += "</p></div>";
        if (match) out += button("inspect:" + match->id, "INSPECT", true, "");
        out += "</div>";
    }
    if (model->history.empty())
        out += "<p class=\"empty\">Your opened crates will appear here.</p>";
    out += pagination("PAGE " + std::to_string(model->page + 1));
    return out + "</div>";
}

}  // namespace quarrion::frontend
