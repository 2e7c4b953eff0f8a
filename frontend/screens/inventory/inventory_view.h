#pragma once
// The document-based inventory screen on the profile's inventory tab: the
// markup document "client/ui/inventory.rml" beside the asset root, kept up
// to date with the inventory model once a frame (`prepare`) and drawn later
// in the frame (`draw`). The frontend keeps at most one and falls back to
// the native screen for the rest of the run once a view is not ready.
// Main thread only.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "ui/draw_list.h"
#include "ui/input_event.h"

namespace quarrion::render {
class UiRenderer;
}
namespace quarrion::world {
class SkinVariantPreferences;
}

namespace quarrion::frontend {

struct InventoryMenuModel;
enum class InventoryAction : std::uint8_t;

class InventoryView {
public:
    // Never fails itself: a failure shows in ready() and error().
    InventoryView(render::UiRenderer& renderer, const std::filesystem::path& asset_root,
                  world::SkinVariantPreferences* preferences);
    ~InventoryView();
    InventoryView(const InventoryView&) = delete;
    InventoryView& operator=(const InventoryView&) = delete;

    // Outside an open UI frame. An exception out of it leaves the view in a
    // state the caller should drop.
    void prepare(InventoryMenuModel& model, bool design_preview, float ui_scale);
    // Inside the UI frame; false at the first geometry the renderer refuses.
    bool draw();

    bool ready() const;
    std::string_view error() const;
    // The page as the last prepare left it, for the log: the account's level
    // and experience, then each control shown in document order by its
    // action, "*" after one selected or active, "-" after one disabled and a
    // card's state after it, the reward pool by its count of cards: "ACCOUNT
    // LEVEL 2, 150 / 1000 XP: back section:0* ... item:0*(OWNED) ... open-
    // reward-pool=12". Empty without a document.
    std::string shown() const;
    bool previews_ready() const;

    InventoryAction take_action();
    // -1 none, 0 leave the screen, 1 to 4 select profile tab (value - 1).
    std::int32_t take_navigation();
    // 0 none, 1 tick (scroll sound), 2 and 3 confirm.
    std::int32_t take_sound();

    void input(ui::InputEvent event);
    // Whole design-canvas units; (-1, -1) when there is no pointer.
    void pointer_move(ui::Point point);
    void pointer_button(bool pressed);
    void cancel_pointer_capture();
    void wheel(int delta);

    struct Impl;  // inventory_view_impl.h
    // The implementation object, for tests that look inside.
    Impl& state() { return *impl; }

private:
    std::unique_ptr<Impl> impl;
};

}  // namespace quarrion::frontend
