// The inventory view's event listener: what each action of the document does
// to the model and the view, and the crate reveal that a new opening starts.
#include <charconv>
#include <cstdio>
#include <random>

#include "frontend/inventory/inventory_catalog.h"
#include "frontend/screens/inventory/inventory_view_impl.h"

namespace quarrion::frontend {

using namespace inventory_markup;
using inventory_view_limits::page_size;

namespace {

// A tab number of a "section:" action: 0 to 3, nothing else.
std::optional<InventoryTab> tab_number(std::string_view text) {
    const std::optional<std::size_t> value = whole_number(text);
    // The range is checked before the cast, so no value outside the four tabs is ever made; text
    // that is not a whole number gives nothing as well.
    if (!value || *value > static_cast<std::size_t>(InventoryTab::skin_packs)) return std::nullopt;
    return static_cast<InventoryTab>(*value);
}

// A profile tab number of a "profile:" action: 0 to 3.
std::optional<std::int32_t> profile_number(std::string_view text) {
    const std::optional<std::size_t> value = whole_number(text);
    if (!value || *value > 3) return std::nullopt;
    // dispatch_click adds one to this, so "profile:0" becomes navigation 1 and 0 stays free for
    // leaving the screen.
    return static_cast<std::int32_t>(*value);
}

// An item may list several pools and one exact match is enough. An item that lists none belongs to
// no pool.
bool in_pool(const InventoryCosmetic& item, std::string_view pool) {
    for (const std::string& p : item.crate_pools)
        if (p == pool) return true;
    return false;
}

}  // namespace

// Finds the catalog item that the current opening names. The id decides whenever the opening
// carries one; the name is compared only when the id is empty. Null without a model, a reveal or a
// match, so callers check it. The pointer leads into model->cosmetics and must not be kept across
// a change of that list.
const InventoryCosmetic* InventoryView::Impl::award() const {
    if (model == nullptr || !model->reveal) return nullptr;
    const InventoryOpening& opening = *model->reveal;
    for (const InventoryCosmetic& item : model->cosmetics) {
        if (!opening.cosmetic_id.empty() ? item.id == opening.cosmetic_id
                                         : item.name == opening.name)
            return &item;
    }
    return nullptr;
}

// Events that arrive while prepare writes the document are dropped, so a control being filled in
// is not taken for a choice of the player. Before the first prepare there is no model to act on.
void InventoryView::Impl::process_event(ui::Event& event) {
    if (model == nullptr || preparing) return;
    ui::Element* element = event.target_element();
    // The target may be a label or picture inside a control, so the search climbs to the nearest
    // element with an action. If that one is disabled the event ends there; an outer action is not
    // tried.
    while (element != nullptr && !element->has_attribute("action"))
        element = element->parent_node();
    if (element == nullptr || element->has_attribute("disabled")) return;
    const std::string action = element->get_attribute("action");

    if (action == "choose-variant") {
        const InventoryCosmetic* item = model->selected_item();
        if (event.type() != "change" || element->tag_name() != "select" || item == nullptr) return;
        const std::string option = element->get_attribute("option");
        const std::string value = element->value();
        world::SkinVariantSelection choices = variant_selection(*item);
        const world::SkinVariantDefinition& definition = variant_definition(*item);
        // Picking the value already in effect ends here, without a save.
        for (const world::SkinVariantOption& o : definition.options)
            if (o.id == option && o.selected(choices).id == value) return;
        // choices is a local copy, so the other options keep their values and save_variant
        // receives the whole selection with this one replaced.
        choices[option] = value;
        save_variant(*item, choices);
        return;
    }
    if (action == "choose-class") {
        if (event.type() != "change" || element->tag_name() != "select") return;
        const std::optional<std::size_t> slot = whole_number(element->value());
        const InventoryCosmetic* item = model->selected_item();
        // An index past the item's slots is ignored and the earlier slot stays selected.
        if (slot && item && *slot < item->slots.size()) model->selected_slot = *slot;
        return;
    }
    if (event.type() != "click") return;
    const bool revealing_now = model->reveal.has_value();
    const bool reveal_tool = action == "rotate" || action == "team" || action == "reset-view";
    // While a reward is shown the page behind it must not react: only skip, continue and the three
    // preview tools pass, and other clicks end without a sound.
    if (revealing_now && !reveal_tool && action != "skip" && action != "continue") return;
    // Set before the dispatch so that an action can put its own sound in its place, as "skip" does
    // with 2.
    sound = 3;
    dispatch_click(action);
    // The state string built in prepare always contains separators, so it never equals an empty
    // signature. The next prepare therefore rebuilds the page, once no press is held.
    signature.clear();
    // Read after the dispatch, so the labels show the new state. The first names what a press will
    // do, the second the team now shown.
    if (model->reveal && reveal_tool && document != nullptr) {
        if (ui::Element* rotate = document->get_element_by_id("reward-rotate"))
            rotate->set_inner_rml(auto_rotate ? "PAUSE" : "ROTATE");
        if (ui::Element* team = document->get_element_by_id("reward-team"))
            team->set_inner_rml(model->blue_team ? "BLUE" : "GREEN");
    }
}

// Applies one action name, matched whole or by its prefix; an unknown name changes nothing.
// Requests are not carried out here but left in pending_action and navigation, where a later click
// overwrites one not yet taken.
void InventoryView::Impl::dispatch_click(const std::string& action) {
    InventoryMenuModel& m = *model;
    // Gives the text after the prefix, "2" for "profile:2", or nothing when the prefix differs.
    // The result views into action and must not outlive it.
    const auto rest = [&action](std::string_view prefix) -> std::optional<std::string_view> {
        if (!std::string_view(action).starts_with(prefix)) return std::nullopt;
        return std::string_view(action).substr(prefix.size());
    };
    const auto shown = [this]() { return model->reveal ? award() : model->selected_item(); };
    if (action == "reset-variants") {
        if (const InventoryCosmetic* item = m.selected_item()) save_variant(*item, {});
    } else if (action == "skip") {
        // With revealing off, the next update_reveal no longer moves the reel and marks the panel
        // finished. 32 is also where the animation ends by itself, so the strip rests in the same
        // place either way.
        revealing = false;
        sound = 2;
        reel_position = 32.0;
    } else if (action == "continue") {
        // Only the model's reveal is dropped here; the panel itself is hidden by update_reveal in
        // the next prepare.
        m.reveal.reset();
        revealing = false;
    } else if (action == "back") {
        navigation = 0;
    } else if (const auto n = rest("profile:")) {
        if (const std::optional<std::int32_t> tab = profile_number(*n)) navigation = *tab + 1;
    } else if (action == "refresh") {
        pending_action = InventoryAction::refresh;
    } else if (action == "open") {
        // Kept from the moment of the press, because begin_reveal fills the reel from this pool
        // later, when another crate may be selected.
        if (const InventoryCrate* crate = m.selected_crate()) opening_pool = crate->catalog_version;
        if (preview) {
            // A design preview sends no request: the first catalog item of the pool serves as the
            // prize.
            for (const InventoryCosmetic& item : m.cosmetics) {
                if (!in_pool(item, opening_pool)) continue;
                InventoryOpening opening;
                // The elapsed time sets this id apart from the last revealed one, and that
                // difference is what makes prepare start a new reveal.
                opening.crate_id = "preview-" + fixed_six(elapsed_time());
                opening.name = item.name;
                opening.rarity = item.rarity;
                opening.cosmetic_id = item.id;
                m.reveal = opening;
                break;
            }
        } else if (!m.busy) {
            pending_action = InventoryAction::open_crate;
        }
    } else if (action == "creators") {
        pending_action = InventoryAction::open_creator_pages;
    } else if (action == "equip") {
        pending_action = InventoryAction::equip;
    } else if (action == "unequip") {
        pending_action = InventoryAction::unequip;
    } else if (action == "equip-weapon") {
        pending_action = InventoryAction::equip_weapon;
    } else if (action == "unequip-weapon") {
        pending_action = InventoryAction::unequip_weapon;
    } else if (action == "rotate") {
        auto_rotate = !auto_rotate;
    } else if (action == "team") {
        m.blue_team = !m.blue_team;
        hero_key.clear();
    } else if (action == "reset-view") {
        auto_rotate = true;
        pitch = -0.22F;
        zoom = 1.0F;
        yaw = preview_yaw(shown());
    } else if (action == "owned") {
        // Selection and page count positions in the filtered list. Changing a filter moves those
        // positions, so both go back to the start, here and for the kind and rarity filters.
        m.owned_only = !m.owned_only;
        m.selection = 0;
        m.page = 0;
    } else if (const auto pool = rest("pool:")) {
        crate_pool = std::string(*pool);
    } else if (action == "kind") {
        // Steps through 0 to 4 and wraps: 4 becomes 5 % 5 = 0, the value "inspect:" also resets
        // to.
        m.kind_filter = (m.kind_filter + 1) % 5;
        m.selection = 0;
        m.page = 0;
    } else if (action == "rarity") {
        m.rarity_filter = (m.rarity_filter + 1) % 6;
        m.selection = 0;
        m.page = 0;
    } else if (const auto n = rest("section:")) {
        if (const std::optional<InventoryTab> tab = tab_number(*n)) {
            m.tab = *tab;
            m.selected_slot = 0;
            m.selection = 0;
            m.page = 0;
        }
    } else if (const auto n = rest("item:")) {
        if (const std::optional<std::size_t> q = whole_number(*n)) {
            m.selection = *q;
            // A slot number belongs to the item it was chosen on; the next item may have fewer
            // slots.
            m.selected_slot = 0;
        }
    } else if (const auto n = rest("crate:")) {
        if (const std::optional<std::size_t> i = whole_number(*n)) {
            m.selection = *i;
            if (const InventoryCrate* crate = m.selected_crate())
                crate_pool = crate->catalog_version;
        }
    } else if (const auto n = rest("slot:")) {
        if (const std::optional<std::size_t> s = whole_number(*n)) m.selected_slot = *s;
    } else if (const auto id = rest("inspect:")) {
        // The tab and filters are reset before the list is taken, so that the item is not hidden
        // by an earlier choice and its position matches the list the page will show.
        m.owned_only = false;
        m.tab = InventoryTab::collection;
        m.kind_filter = 0;
        m.rarity_filter = 0;
        const std::vector<std::size_t> filtered = m.filtered_items();
        for (std::size_t q = 0; q < filtered.size(); ++q)
            if (m.cosmetics[filtered[q]].id == *id) m.selection = q;
        m.page = m.selection / page_size;
    } else if (action == "next") {
        const std::size_t count = inventory_list_size(m);
        // The product is the position of the next page's first item, so the page turns only if
        // that item exists. At the end of the loaded list, crates and history ask for more if they
        // hold a cursor. Being busy holds back that request, not the local page turn.
        if (page_size * (m.page + 1) < count) {
            ++m.page;
            m.selection = page_size * m.page;
        } else if (!m.busy) {
            if (m.tab == InventoryTab::crates && !m.crates_next_cursor.empty())
                pending_action = InventoryAction::next_crate_page;
            else if (m.tab == InventoryTab::history && !m.history_next_cursor.empty())
                pending_action = InventoryAction::next_history_page;
        }
    } else if (action == "prev") {
        if (m.page > 0) {
            --m.page;
            m.selection = page_size * m.page;
        } else if (!m.busy) {
            if (m.tab == InventoryTab::crates && m.crate_page_cursors.size() > 1)
                pending_action = InventoryAction::previous_crate_page;
            else if (m.tab == InventoryTab::history && m.history_page_cursors.size() > 1)
                pending_action = InventoryAction::previous_history_page;
        }
    }
}

// Starts the reel for a new opening. If the prize is not in the catalog yet, revealed_opening
// stays as it was and prepare tries again on the next frame.
void InventoryView::Impl::begin_reveal() {
    const InventoryCosmetic* prize = award();
    if (prize == nullptr) return;
    // Without a remembered pool, the last one listed by the prize is used; if that is missing too,
    // the whole catalog fills the reel.
    if (opening_pool.empty() && !prize->crate_pools.empty())
        opening_pool = prize->crate_pools.back();
    const std::string crate_id = model->reveal->crate_id;
    revealed_opening = crate_id;
    std::vector<const InventoryCosmetic*> pool;
    for (const InventoryCosmetic& item : model->cosmetics)
        if (opening_pool.empty() || in_pool(item, opening_pool)) pool.push_back(&item);
    // Keeps the pool from being empty, since its size is the divisor when the cards are drawn
    // below.
    if (pool.empty()) pool.push_back(prize);
    std::vector<std::uint32_t> words;
    words.reserve(crate_id.size());
    // The crate id is the seed, so one opening with the same pool gives the same reel each time.
    // The cast through signed char makes this hold where plain char is unsigned too: byte 0xE9
    // becomes -23 and then 4294967273.
    for (const char c : crate_id)
        words.push_back(
            static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(c))));
    std::seed_seq seed(words.begin(), words.end());
    std::mt19937 generator(seed);
    reel.clear();
    std::string cards;
    for (std::size_t i = 0; i < inventory_view_limits::reel_length; ++i) {
        // The prize takes its fixed place and draws no number. The other cards use a plain
        // remainder, which gives the same cards with any standard library;
        // uniform_int_distribution does not promise that.
        const InventoryCosmetic* entry =
            i == inventory_view_limits::reel_award ? prize : pool[generator() % pool.size()];
        reel.push_back(entry->id);
        cards += card(*entry, "", false);
    }
    reveal_started = Clock::now();
    revealing = true;
    reel_position = 0.0;
    // No card has step -1, so the first step of the animation counts as a change and ticks.
    reel_step = -1;
    pitch = -0.22F;
    zoom = 1.0F;
    yaw = preview_yaw(prize);
    reward_details = inspector(*prize, true);
    if (document == nullptr) return;
    ui::Element* panel = document->get_element_by_id("reveal");
    if (panel == nullptr) return;
    std::string out =
        "<div class=\"reveal-panel\"><div class=\"eyebrow\">SUPPLY DELIVERY</div><h1 "
        "id=\"reveal-title\">OPENING YOUR CRATE</h1><div id=\"reel-window\"><div "
        "class=\"reel-marker\"></div><div id=\"reel\">" +
        cards + "</div></div><div id=\"reward-details\">" + reward_details +
        "</div><p id=\"reward-status\">" +
        (preview ? "Preview animation. No crate is spent and no item is awarded."
                 : "Your awarded item is already saved to your inventory.") +
        "</p><div class=\"reveal-buttons\">" + button("skip", "SKIP ANIMATION", true, "skip") +
        button("continue", "CONTINUE", true, "continue primary") + "</div></div>";
    panel->set_inner_rml(out);
}

// Runs each frame of a reveal and rewrites the details only if their markup changed. A different
// crate id means that begin_reveal has not built the panel for this opening.
void InventoryView::Impl::refresh_reward_details() {
    const InventoryCosmetic* prize = award();
    if (prize == nullptr || document == nullptr || revealed_opening != model->reveal->crate_id)
        return;
    std::string rml = inspector(*prize, true);
    if (rml == reward_details) return;
    ui::Element* details = document->get_element_by_id("reward-details");
    if (details == nullptr) return;
    details->set_inner_rml(rml);
    // Remembered only after the write, so a missing element leaves the change to be tried again on
    // the next frame.
    reward_details = std::move(rml);
}

}  // namespace quarrion::frontend
