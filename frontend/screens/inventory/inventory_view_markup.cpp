// The inventory view's markup blocks: escaping, buttons, item cards, slot and
// weapon names, the inspector and the skin variant controls with their
// caches and saving.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <exception>
#include <set>

#include "core/diagnostic.h"
#include "frontend/screens/inventory/inventory_view_impl.h"
#include "ui/markup/markup_parser.h"
#include "world/gameplay/class_catalog.h"

namespace quarrion::frontend {

namespace inventory_markup {

// Forwards to the markup parser's own escaping. The builders below pass item data and labels
// through it, both in attribute values and in element text, so a name holding a quote or an angle
// bracket cannot end the markup around it.
std::string escape(std::string_view text) {
    return ui::escape_markup(text);
}

// Action and label are escaped here, but the class text goes in as it stands, so callers must pass
// a plain class name or nothing. A disabled button still carries its action.
std::string button(std::string_view action, std::string_view label, bool enabled,
                   std::string_view class_text) {
    std::string out =
        "<button action=\"" + escape(action) + "\" class=\"" + std::string(class_text) + "\"";
    if (!enabled) out += " disabled";
    return out + ">" + escape(label) + "</button>";
}

// Yields the tool number of a weapon slot and ignores what follows it: "weapon:7:world" gives 7,
// "tombstone" gives -1. A negative number in the slot comes back as it is, so callers test for
// below zero, not just for -1.
std::int32_t slot_tool(std::string_view slot) {
    constexpr std::string_view prefix = "weapon:";
    if (slot.size() < prefix.size() || !slot.starts_with(prefix)) return -1;
    std::string_view rest = slot.substr(prefix.size());
    // As the standard string-to-int conversion reads it: leading white space
    // and a sign, then digits up to the first other byte.
    while (!rest.empty() && (rest.front() == ' ' || (rest.front() >= '\t' && rest.front() <= '\r')))
        rest.remove_prefix(1);
    // std::from_chars takes a minus sign but no plus sign, so the plus is dropped first.
    if (!rest.empty() && rest.front() == '+') rest.remove_prefix(1);
    std::int32_t value = 0;
    const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
    // No digits and a number too large for 32 bits both end here, so either reads as "not a weapon
    // slot".
    if (ec != std::errc() || end == rest.data()) return -1;
    return value;
}

// A tool without a case still gets a usable label: 12 gives "Equipment 12". The text goes into
// cards, slot buttons and the inspector, and a new weapon needs its case here to be named in them.
std::string weapon_name(std::int32_t tool) {
    switch (tool) {
        case 6:
            return "Rifle";
        case 7:
            return "SMG";
        case 8:
            return "Minigun";
        case 9:
            return "Shotgun";
        case 10:
            return "Double-barrel shotgun";
        case 18:
            return "Sniper rifle";
        case 19:
            return "Semi-auto sniper";
        case 35:
            return "Tommy gun";
        case 37:
            return "Classic shotgun";
        case 38:
            return "Classic SMG";
        case 60:
            return "Assault rifle";
        case 61:
            return "Medic LMG";
        default:
            return "Equipment " + std::to_string(tool);
    }
}

std::string slot_name(std::string_view slot) {
    for (const world::ClassDefinition& definition : world::class_catalog()) {
        const std::string prefix = "class:" + std::to_string(definition.id) + ":";
        // The prefix ends in a colon, so class 1 matches "class:1:" but not "class:12:".
        if (slot.starts_with(prefix)) return std::string(definition.display_name);
    }
    // Only slots that name no catalogued class reach this point; tool 0 and above count as
    // weapons, anything else falls through to the fixed texts.
    if (const std::int32_t tool = slot_tool(slot); tool >= 0) return weapon_name(tool);
    if (slot == "tombstone") return "Death model";
    if (slot.starts_with("entity:")) return "World object";
    return "Appearance";
}

// Lists the replaced weapons in the order of the item's slots. An item with "weapon:6:view" and
// "weapon:6:world" yields "Rifle" once, because the set refuses the second 6.
std::string replacements(const InventoryCosmetic& item) {
    std::string out;
    std::set<std::int32_t> seen;
    for (const std::string& slot : item.slots) {
        const std::int32_t tool = slot_tool(slot);
        if (tool < 0 || !seen.insert(tool).second) continue;
        if (!out.empty()) out += " / ";
        out += weapon_name(tool);
    }
    // The kind decides the text only when no slot named a weapon; a kind without a line of its own
    // ends as "Profile badge".
    if (!out.empty()) return out;
    if (item.kind == "hat") return "Headwear";
    if (item.kind == "character_skin") return "Character appearance";
    if (item.kind == "tombstone") return "Tombstone";
    if (item.kind == "prop_model") return "World object";
    return "Profile badge";
}

// The whole card is one button, and the caller chooses its action: the collection passes a
// position in the filtered list, the crate pool passes the item's id. Rarity and kind become class
// names, so the style sheet can tell cards apart.
std::string card(const InventoryCosmetic& item, std::string_view action, bool selected) {
    std::string out = "<button action=\"" + escape(action) + "\" class=\"item " +
                      escape(item.rarity) + " " + escape(item.kind) +
                      (selected ? " selected" : "") + "\">";
    out +=
        "<div class=\"card-preview\"><img src=\"inventory:thumb/" + escape(item.id) + "\"/></div>";
    out += "<div class=\"item-name\">" + escape(item.name) + "</div>";
    out += "<div class=\"item-parent\">" + escape(replacements(item)) + "</div>";
    out += "<div class=\"item-state\">";
    // Equipped is tested before owned, so an item that is both shows "EQUIPPED".
    out += item.equipped ? "EQUIPPED" : (item.owned ? "OWNED" : "UNOWNED");
    return out + "</div></button>";
}

// Returns nothing but fixed texts, which is why the crates page inserts the result without
// escaping it. An unknown version becomes "SUPPLY CRATE".
std::string crate_title(std::string_view version) {
    if (version.starts_with("weapons-")) return "WEAPON CRATE";
    if (version.starts_with("characters-")) return "CHARACTER CRATE";
    if (version.starts_with("cosmetics-")) return "COSMETIC CRATE";
    return "SUPPLY CRATE";
}

// "weapons-v4" gives "weapons". Without a dash, find returns npos and substr then keeps the whole
// version.
std::string crate_family(std::string_view version) {
    return std::string(version.substr(0, version.find('-')));
}

// Null is allowed and gets the same angle as weapons, which is also the starting value of the
// view's yaw.
float preview_yaw(const InventoryCosmetic* item) {
    if (item && (item->kind == "character_skin" || item->kind == "hat")) return 3.5F;
    return 1.15F;
}

std::string fixed_six(double value) {
    // The largest double has 309 digits before the point; the point and six decimals make 316, and
    // a minus sign and the terminator still fit.
    std::array<char, 512> buffer{};  // "%f" of the largest double is 316 bytes
    std::snprintf(buffer.data(), buffer.size(), "%f", value);
    return buffer.data();
}

std::optional<std::size_t> whole_number(std::string_view text) {
    std::size_t value = 0;
    if (text.empty()) return std::nullopt;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // std::from_chars stops at the first byte it cannot use and calls that success, so "12a" would
    // pass as 12 without the test of the end. An overflow arrives as an error code.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace inventory_markup

using namespace inventory_markup;

namespace {

// Steers the inspector in three places: such an item gets no line of compatible classes, chooses
// its slot from a drop-down list instead of buttons, and names the slot on its equip button.
bool uses_class_picker(const InventoryCosmetic& item) {
    return item.kind == "character_skin" || item.kind == "hat";
}

// The classes whose tool lists hold a weapon the item replaces, or whose
// slots the item names.
std::string class_list(const InventoryCosmetic& item) {
    // The outer loop runs over the catalogue, so names come in catalogue order and each class
    // appears once, however many of the item's slots match it.
    std::string out;
    for (const world::ClassDefinition& definition : world::class_catalog()) {
        const std::string prefix = "class:" + std::to_string(definition.id) + ":";
        bool qualifies = false;
        for (const std::string& slot : item.slots) {
            if (slot.starts_with(prefix)) qualifies = true;
            const std::int32_t tool = slot_tool(slot);
            // A slot that names no weapon can qualify a class only through the prefix test above;
            // the tool lists have nothing to compare with it.
            if (tool < 0) continue;
            const auto carries = [tool](std::span<const std::uint16_t> tools) {
                return std::find(tools.begin(), tools.end(), tool) != tools.end();
            };
            // A class counts as soon as one of its lists holds the tool: any loadout row, the
            // carried tools, the placed items or the test tools.
            for (const auto& row : definition.rows)
                qualifies = qualifies || carries(row);
            qualifies = qualifies || carries(definition.carried_tools) ||
                        carries(definition.placed_items) || carries(definition.test_tools);
        }
        if (!qualifies) continue;
        if (!out.empty()) out += " / ";
        out += definition.display_name;
    }
    // With no class found, as for an item that has only a "tombstone" slot, the text claims no
    // limit.
    return out.empty() ? "All classes" : out;
}

}  // namespace

// Serves both the collection and the reveal panel. The two use different element ids, so both can
// stand in one document, and the reward form ends after the author line, without variants, slots
// or an equip button.
std::string InventoryView::Impl::inspector(const InventoryCosmetic& item, bool reward) {
    std::string out =
        "<div id=\"" + std::string(reward ? "reward-inspector" : "inventory-inspector") +
        "\" class=\"inspector " + escape(item.rarity) + " " + escape(item.kind) + "\">";
    out += "<div class=\"eyebrow\">" + escape(item.rarity) +
           (item.kind == "weapon_model" ? " WEAPON MODEL" : " COSMETIC") + "</div>";
    out += "<h2>" + escape(item.name) + "</h2>";
    const std::string hero_id = reward ? "reward-hero" : "hero";
    // A badge shows its thumbnail as the large picture and gets no rotate, team or reset buttons,
    // as there is no model to turn.
    if (item.kind == "profile_badge") {
        out += "<img id=\"" + hero_id + "\" class=\"hero\" src=\"inventory:thumb/" +
               escape(item.id) + "\"/>";
    } else {
        // Without a hero texture the text depends on the job: a valid future means the model is
        // still being built, otherwise nothing is on its way. The text is fixed when the markup is
        // written, so it must be written again once the job ends.
        if (!texture_present(hero_texture)) {
            out += std::string("<div class=\"preview-unavailable\">") +
                   (hero_job.valid() ? "Loading model preview..." : "Model preview unavailable") +
                   "</div>";
        } else {
            out += "<img id=\"" + hero_id + "\" class=\"hero\" src=\"inventory:hero\"/>";
        }
        out += "<div class=\"preview-tools\">";
        out += "<button action=\"rotate\" id=\"" +
               std::string(reward ? "reward-rotate" : "preview-rotate") + "\">" +
               (auto_rotate ? "PAUSE" : "ROTATE") + "</button>";
        // The model may still be null here, since the test for it comes only after the author
        // line; the label then reads "GREEN".
        out += "<button action=\"team\" id=\"" +
               std::string(reward ? "reward-team" : "preview-team") + "\">" +
               (model && model->blue_team ? "BLUE" : "GREEN") + "</button>";
        out += button("reset-view", "RESET", true, "");
        out += "</div><div class=\"hint\">Drag to rotate · Scroll to zoom</div>";
    }
    out += "<div class=\"spec\"><span>REPLACES</span>" + escape(replacements(item)) + "</div>";
    if (!uses_class_picker(item))
        out += "<div class=\"spec compatible-classes\"><span>CLASSES</span>" +
               escape(class_list(item)) + "</div>";
    out += "<div class=\"author\">By " + escape(item.author) + "</div>";
    // Everything below reads the model, so this return must stay ahead of it. It closes the one
    // element still open, the inspector itself.
    if (reward || model == nullptr) return out + "</div>";
    // The item's own lines scroll; its equip button stays below them in the
    // same place for every item, however long they run.
    out.insert(out.find('>') + 1, "<div id=\"inventory-details\" class=\"inspector-body\">");

    out += variant_controls(item);
    // Slot chooser: a weapon once, by its view slot.
    std::vector<std::size_t> listed;
    // Keeps indexes into the item's slots, not positions in the shortened list, because the
    // options, the "slot:" actions and selected_slot all use them. With view and world slots of
    // tool 6 followed by the view slot of tool 7, the list is 0 and 2.
    for (std::size_t i = 0; i < item.slots.size(); ++i) {
        const std::string& slot = item.slots[i];
        if (slot_tool(slot) >= 0 && slot.ends_with(":world")) continue;
        listed.push_back(i);
    }
    if (uses_class_picker(item)) {
        out +=
            "<div class=\"class-picker\"><label>PLAYER CLASS</label><select "
            "action=\"choose-class\">";
        for (const std::size_t i : listed) {
            out += "<option value=\"" + std::to_string(i) + "\"";
            if (i == model->selected_slot) out += " selected";
            out += ">" + escape(slot_name(item.slots[i]));
            // Marks the classes whose slot holds this very item, so the list shows where it is
            // worn without choosing each one.
            const InventoryCosmetic* equipped = model->equipped_item(item.slots[i]);
            if (equipped && equipped->id == item.id) out += " · EQUIPPED";
            out += "</option>";
        }
        out += "</select></div>";
    } else {
        out += "<div class=\"slots\">";
        for (const std::size_t i : listed)
            out += button("slot:" + std::to_string(i), slot_name(item.slots[i]), true,
                          i == model->selected_slot ? "active" : "");
        out += "</div>";
    }
    // Equip button.
    const std::string slot =
        item.slots.empty() ? std::string()
                           : item.slots[std::min(model->selected_slot, item.slots.size() - 1)];
    const bool weapon = slot.starts_with("weapon:");
    // Swaps the last part of a weapon slot: "weapon:6:view" becomes "weapon:6:world". Any other
    // slot is its own partner, so the tests below then look at one slot twice.
    const std::string world_slot = weapon ? slot.substr(0, slot.rfind(':') + 1) + "world" : slot;
    // Holds the conditions shared by equip and unequip; ownership and the feature switch are added
    // in the branches.
    const bool ready = !preview && model->loaded && !model->busy;
    const InventoryCosmetic* in_slot = model->equipped_item(slot);
    const InventoryCosmetic* in_world = model->equipped_item(world_slot);
    std::string action;
    std::string label;
    bool enabled = false;
    // Unequip is offered only when both slots hold the item. A weapon worn in just one of them
    // still reads "EQUIP WEAPON".
    if (in_slot && in_world && in_slot->id == item.id && in_world->id == item.id) {
        label = "UNEQUIP " + slot_name(slot);
        action = weapon ? "unequip-weapon" : "unequip";
        enabled = ready && item.owned && model->feature_equip;
    } else if (!item.owned) {
        label = "EARN FROM CRATES";
        action = weapon ? "equip-weapon" : "equip";
    } else {
        label = weapon
                    ? "EQUIP WEAPON"
                    : (uses_class_picker(item) ? "EQUIP " + slot_name(slot) : "EQUIP APPEARANCE");
        action = weapon ? "equip-weapon" : "equip";
        enabled = ready && model->feature_equip;
    }
    // The first closing tag ends the scrolling body that was inserted near the start, so the
    // button lands outside it. Moving this line's parts would make the button scroll with the
    // text.
    out += "</div><div class=\"inspector-actions\">" + button(action, label, enabled, "primary");
    return out + "</div></div>";
}

std::string InventoryView::Impl::variant_controls(const InventoryCosmetic& item) {
    const world::SkinVariantDefinition& definition = variant_definition(item);
    // An item without a skin file, or with one that failed to load, has no options and so adds
    // nothing to the inspector.
    if (definition.options.empty()) return {};
    const world::SkinVariantSelection choices = variant_selection(item);
    std::string out =
        "<div class=\"variant-options\"><div class=\"eyebrow\">VARIANTS &amp; "
        "SIGHTS</div>";
    for (const world::SkinVariantOption& option : definition.options) {
        // The option itself picks its current choice from the saved selection; the loop below then
        // marks the choice with that id.
        const world::SkinVariantChoice& chosen = option.selected(choices);
        out += "<div class=\"variant-row\"><label>" + escape(option.label) +
               "</label><select id=\"variant-" + escape(option.id) +
               "\" action=\"choose-variant\" option=\"" + escape(option.id) + "\">";
        for (const world::SkinVariantChoice& choice : option.choices) {
            // Appended piece by piece: the compiler warns, wrongly, of
            // overlapping copies in a literal prefixed to a string.
            out += "<option value=\"";
            out += escape(choice.id);
            out += choice.id == chosen.id ? "\" selected>" : "\">";
            out += escape(choice.label);
            out += "</option>";
        }
        out += "</select></div>";
    }
    if (definition.options.size() == 1)
        out += "<div class=\"hint\">This pack has one authored sight setup.</div>";
    // The status is one text for the whole view, not one per item; the default line shows while it
    // is empty.
    out += "<div class=\"variant-footer\">" + button("reset-variants", "RESET VARIANTS", true, "") +
           "<span>" +
           escape(variant_status.empty() ? "Saved separately for each skin" : variant_status) +
           "</span></div>";
    return out + "</div>";
}

// Reads each item's definition at most once. The entry is made before the file is read, so items
// without a file and failed reads are remembered too. References into the map stay valid when
// other items are added.
const world::SkinVariantDefinition& InventoryView::Impl::variant_definition(
    const InventoryCosmetic& item) {
    if (const auto it = variant_definitions.find(item.id); it != variant_definitions.end())
        return it->second;
    world::SkinVariantDefinition& entry = variant_definitions[item.id];
    if (!item.scripted_skin.empty()) {
        // A broken skin file costs its variant controls, not the client: the
        // empty entry stays and the file is not read again.
        try {
            // The skin path is taken from the parent of the asset root. If the load throws, the
            // assignment never happens and the entry keeps its empty default.
            entry = world::load_skin_variants(asset_root.parent_path() / item.scripted_skin);
        } catch (const std::exception& e) {
            core::diagnostic_line("Inventory variants " + item.id + ": " + e.what());
        }
    }
    return entry;
}

// Asks the preferences only on the first call for an item and answers from the cache after that.
// Without preferences the selection starts at its default. The caller gets a copy, so changing it
// has no effect until save_variant stores it.
world::SkinVariantSelection InventoryView::Impl::variant_selection(const InventoryCosmetic& item) {
    auto [it, inserted] = variant_choices.try_emplace(item.id);
    if (inserted && skin_preferences != nullptr) it->second = skin_preferences->selection(item.id);
    return it->second;
}

void InventoryView::Impl::save_variant(const InventoryCosmetic& item,
                                       const world::SkinVariantSelection& choices) {
    const world::SkinVariantDefinition& definition = variant_definition(item);
    if (definition.options.empty()) return;
    if (skin_preferences != nullptr) {
        std::string failure;
        if (!skin_preferences->set(item.id, definition, choices, failure)) {
            // A refused save leaves the cached choices and the revision alone, so the controls go
            // on showing the former selection along with the reason. The signature is cleared here
            // as well, since the status text has changed.
            variant_status = failure;
            signature.clear();
            return;
        }
        // Read back from the preferences instead of copied from the argument, so the cache matches
        // what they now hold.
        variant_choices[item.id] = skin_preferences->selection(item.id);
        variant_status = "Saved for this skin";
    } else {
        // With no preferences to write to, the choice lives only in this map and ends with the
        // view.
        variant_choices[item.id] = choices;
        variant_status = "Preview selection";
    }
    ++variant_revision;
    signature.clear();
    sound = 3;
}

}  // namespace quarrion::frontend
