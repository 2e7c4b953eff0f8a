// The inventory view's frame: released textures, the context's size, the
// thumbnails, the hero camera and preview, the crate reveal, the content
// rebuilt when the model's visible state changed, layout and rendering.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "frontend/screens/inventory/inventory_view_impl.h"
#include "render/ui_renderer.h"

namespace quarrion::frontend {

namespace inventory_markup {

namespace {

// Accepts the text only if strtod reads it to its last character: "12x" is refused, and so are
// "inf", "nan" and an overflowing "1e999".
std::optional<double> decimal(const std::string& text) {
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

}  // namespace

std::string xp_width(const std::string& level_xp, const std::string& xp_to_next) {
    const std::optional<double> xp = decimal(level_xp);
    const std::optional<double> next = decimal(xp_to_next);
    if (!xp || !next) return "0%";
    // 150 of 1000 gives 15, and more experience than needed stays at 100. A next level of zero or
    // less gives 0 instead of a division.
    const double width = *next > 0 ? std::clamp(100.0 * *xp / *next, 0.0, 100.0) : 0.0;
    return fixed_six(width) + "%";
}

std::string reel_left(double position) {
    // Each card moves the strip 144 units to the left: position 0 gives 264, 1 gives 120 and 32
    // gives -4344.
    return fixed_six(264 - 144 * position) + "dp";
}

}  // namespace inventory_markup

using namespace inventory_markup;

namespace {

void set_inner(ui::Document& document, std::string_view id, std::string_view rml) {
    if (ui::Element* element = document.get_element_by_id(id)) element->set_inner_rml(rml);
}

// Holds the flag that makes process_event ignore events and clears it on each way out of prepare,
// early returns and exceptions included. It clears the flag outright instead of restoring an
// earlier value, so it must not be nested.
struct PreparingGuard {
    bool& flag;
    explicit PreparingGuard(bool& flag) : flag(flag) { flag = true; }
    ~PreparingGuard() { flag = false; }
    PreparingGuard(const PreparingGuard&) = delete;
    PreparingGuard& operator=(const PreparingGuard&) = delete;
};

}  // namespace

void InventoryView::Impl::prepare(InventoryMenuModel& frame_model, bool design_preview,
                                  float ui_scale) {
    // The pointer is kept after prepare returns, because events between frames act on it. The
    // model must therefore live until the next prepare or the end of the view.
    model = &frame_model;
    preview = design_preview;
    // Comes before the document check, so textures are still released once the document is gone.
    release_pending_textures();
    if (document == nullptr) return;
    const PreparingGuard guard(preparing);

    const float s = std::clamp(ui_scale, 0.25F, 8.0F);
    if (s != scale) {
        scale = s;
        context->set_density_independent_pixel_ratio(s);
        // The context is sized in real pixels and the ratio makes one dp s pixels, so the layout
        // keeps its design size: at a scale of 2 both double.
        context->set_dimensions(
            {static_cast<int>(std::lround(inventory_view_limits::design_width * s)),
             static_cast<int>(std::lround(inventory_view_limits::design_height * s))});
    }
    drain_thumbnails();
    if (model->tab == InventoryTab::collection) {
        const std::vector<std::size_t> filtered = model->filtered_items();
        const std::size_t n = filtered.size();
        // Both ends are held to the list's size, so a page past the end queues nothing. The range
        // covers the page shown and the one after it; the flag passed to queue_thumbnail is true
        // only for the former.
        const std::size_t start = std::min(n, inventory_view_limits::page_size * model->page);
        const std::size_t end = std::min(n, start + 2 * inventory_view_limits::page_size);
        for (std::size_t i = start; i < end; ++i) {
            const InventoryCosmetic& item = model->cosmetics[filtered[i]];
            if (item.kind != "profile_badge")
                queue_thumbnail(item.id, i < start + inventory_view_limits::page_size);
        }
    }
    const Clock::time_point now = Clock::now();
    // A frame counts for at most 0.1 seconds, so after a long stall the model turns by no more
    // than 0.012 instead of jumping.
    const float dt = std::clamp(std::chrono::duration<float>(now - last_frame).count(), 0.0F, 0.1F);
    last_frame = now;
    if (auto_rotate && !dragging && !revealing) yaw += 0.12F * dt;

    update_hero(model->reveal ? award() : model->selected_item());
    // Must come before the two calls after it: it builds the panel whose details and reel they
    // update.
    if (model->reveal && model->reveal->crate_id != revealed_opening) begin_reveal();
    if (model->reveal) refresh_reward_details();
    update_reveal(now);

    // The contents shown follow the selected crate whenever another one is
    // selected; a pool tab picked after that holds until the next change.
    if (const InventoryCrate* crate = model->selected_crate();
        model->tab == InventoryTab::crates && crate && crate->id != pool_crate_id) {
        pool_crate_id = crate->id;
        crate_pool = crate->catalog_version;
    }

    // Lists what the page is built from. A new model value shown on the page must be added here
    // unless inventory_revision changes with it, or the page keeps showing the old one until
    // something else forces a rebuild.
    const std::string state =
        model->inventory_revision + ":" + std::to_string(static_cast<int>(model->tab)) + ":" +
        std::to_string(model->selection) + ":" + std::to_string(model->page) + ":" +
        std::to_string(model->kind_filter) + ":" + std::to_string(model->rarity_filter) + ":" +
        (model->owned_only ? "1" : "0") + ":" + std::to_string(model->selected_slot) + ":" +
        (model->busy ? "1" : "0") + ":" + (model->loaded ? "1" : "0") + ":" + model->error + ":" +
        std::to_string(model->cosmetics.size()) + ":" + std::to_string(model->crates.size()) + ":" +
        (auto_rotate ? "1" : "0") + ":" + (model->blue_team ? "1" : "0") + ":" + crate_pool + ":" +
        std::to_string(variant_revision);
    // The page is not written again while a press waits for its release: a
    // control replaced under the held button would lose the player's click.
    if (state != signature && !pressing) {
        signature = state;
        rebuild();
    }
    geometry.clear();
    context->update();
    if (document->cascade_refused) {
        // The page made the document's sheets too slow to match: the view
        // stops being ready and the native screen takes over.
        error = "Inventory layout could not be styled: " + context->last_error();
        // From here on prepare stops at its null check, after releasing textures.
        document = nullptr;
        return;
    }
    context->render();
    if (texture_present(hero_texture)) renderer.render_model_preview(yaw, pitch, zoom);
}

// Shows or hides the reveal panel and moves the reel by the time passed, not by frames. When the
// reel is not running, by skip or by its end, the panel counts as finished.
void InventoryView::Impl::update_reveal(Clock::time_point now) {
    // A declaration restyles the document: only changes are written. With
    // the panel hidden as it was, there is nothing to look up either.
    const bool shown = model->reveal.has_value();
    if (!shown && reveal_shown == false) return;
    ui::Element* panel = document->get_element_by_id("reveal");
    if (reveal_shown != shown) {
        panel->set_property("display", shown ? "block" : "none");
        reveal_shown = shown;
    }
    if (!shown) return;
    bool finished = true;
    if (revealing) {
        const double u = std::chrono::duration<double>(now - reveal_started).count() /
                         inventory_view_limits::reel_seconds;
        // Normal on the first frame: prepare reads the time before begin_reveal notes its start,
        // so the difference can be slightly negative. The reel then waits at the first card, with
        // one tick.
        if (u < 0) {
            reel_position = 0;
            if (reel_step != 0) {
                sound = 1;
                reel_step = 0;
            }
            finished = false;
        } else if (u > 1) {
            reel_position = 32;
            reel_step = 32;
            revealing = false;
            sound = 2;
        } else {
            // Fast at first and slow at the end: halfway through the time, 1 - 0.5^4 = 0.9375 puts
            // the reel at 30 of 32.
            reel_position = 32 * (1 - std::pow(1 - u, 4));
            // Rounds to the nearest card, so the tick falls midway between two: 30.4 is still 30,
            // 30.5 is 31. A frame that passes several cards ticks once.
            const auto step = static_cast<std::int32_t>(std::floor(reel_position + 0.5));
            if (step != reel_step) {
                sound = 1;
                reel_step = step;
            }
            if (u == 1) {
                revealing = false;
                sound = 2;
            } else {
                finished = false;
            }
        }
    }
    if (panel->is_class_set("finished") != finished) panel->set_class("finished", finished);
    if (ui::Element* strip = document->get_element_by_id("reel"))
        strip->set_property("left", reel_left(reel_position));
    if (ui::Element* title = document->get_element_by_id("reveal-title")) {
        const std::string_view text = revealing ? "OPENING YOUR CRATE" : "NEW ITEM ACQUIRED";
        if (title->get_inner_rml() != text) title->set_inner_rml(text);
    }
}

void InventoryView::Impl::rebuild() {
    // Holds only what decides which list and entry are shown. A rebuild for another reason, such
    // as the busy flag or a variant, leaves it equal and the scroll positions are carried over.
    const std::string key = std::to_string(static_cast<int>(model->tab)) + ":" +
                            std::to_string(model->selection) + ":" + std::to_string(model->page) +
                            ":" + std::to_string(model->kind_filter) + ":" +
                            std::to_string(model->rarity_filter) + ":" + crate_pool;
    remembered_scroll.clear();
    if (key == view_key) {
        // Must be read before the content is replaced below, which discards these elements and
        // their scroll positions.
        for (const std::string_view id : {"inventory-details", "reward-pool"})
            if (const ui::Element* element = document->get_element_by_id(id))
                remembered_scroll[std::string(id)] = element->scroll_top();
    }
    view_key = key;
    set_inner(*document, "level", "ACCOUNT LEVEL " + escape(model->level));
    set_inner(*document, "xp", escape(model->level_xp) + " / " + escape(model->xp_to_next) + " XP");
    set_inner(*document, "crate-count", escape(model->unopened_crates) + " CRATES");
    // Used without a null check, like the section tabs below: the document has to contain
    // "xp-fill" and "section0" to "section3".
    document->get_element_by_id("xp-fill")->set_property(
        "width", xp_width(model->level_xp, model->xp_to_next));
    for (int t = 0; t < 4; ++t)
        document->get_element_by_id("section" + std::to_string(t))
            ->set_class("active", t == static_cast<int>(model->tab));
    std::string page;
    switch (model->tab) {
        case InventoryTab::collection:
            page = collection();
            break;
        case InventoryTab::crates:
            page = crates();
            break;
        case InventoryTab::history:
            page = history();
            break;
        case InventoryTab::skin_packs:
            page =
                "<div class=\"creator\"><h1>THE CREATOR WORKSHOP</h1><p>Build a voxel skin in "
                "the KV6 editor, preview it and submit it for review.</p><p>Community models "
                "keep their original authors' credits and use the same weapon gameplay.</p>" +
                button("creators", "OPEN CREATOR PAGES", true, "primary") + "</div>";
            break;
    }
    set_inner(*document, "content", page);
    if (!remembered_scroll.empty()) {
        // The new content has to be laid out first; until then it has no scrollable height to hold
        // the old position.
        context->update();
        for (const auto& [id, top] : remembered_scroll)
            if (ui::Element* element = document->get_element_by_id(id))
                element->set_scroll_top(top);
    }
    // The error is escaped because it is inserted as markup, where a "<" in its text would
    // otherwise start a tag.
    set_inner(
        *document, "status",
        escape(model->error.empty() ? "Earned through play · Free opening · Cosmetic changes only"
                                    : model->error));
}

}  // namespace quarrion::frontend
