#pragma once
// The inventory room's state and its private steps. Only the room's own
// sources include this header; every other source reaches the room
// through inventory_room.h, whose notes tell what each function does.
#include "frontend/shell/inventory/inventory_room.h"

namespace quarrion::frontend {

class InventoryRoomImpl final : public InventoryRoom {
public:
    InventoryRoomImpl(InventoryServices services, InventoryPreviewBuilder preview_builder);
    InventoryRoomImpl(const InventoryRoomImpl&) = delete;
    InventoryRoomImpl& operator=(const InventoryRoomImpl&) = delete;
    ~InventoryRoomImpl() override;

    InventoryRoomView view() const override;
    void pump_inventory() override;
    void dispatch_inventory_action(InventoryAction action) override;
    void forget_inventory() override;
    void load_inventory_for_new_account() override;
    void open_inventory_fixture_screen() override;
    void show_design_preview(InventoryData data) override;
    std::optional<std::uint64_t> prefab_block_count(std::string_view name) const override;
    void take_cosmetic_preload() override;
    void start_cosmetic_preload() override;
    bool take_inventory_preview(const std::string& key) override;
    void start_inventory_preview(const InventoryCosmetic& item, const std::string& key) override;
    void upload_inventory_preview(const std::vector<std::uint8_t>& pixels) override;
    bool handle_inventory_input(ui::InputEvent event) override;
    bool inventory_wheel(std::int32_t steps) override;
    void handle_inventory_click(ui::Point point) override;
    bool inventory_revealing() const override;  // a crate opening is shown
    bool inventory_received() const override;   // a collection has been applied at least once
    bool markup_inventory_active() const override;
    bool has_inventory_view() const override;
    void prepare_inventory_view() override;
    bool draw_inventory_view() override;
    void consume_inventory_view() override;
    void fail_inventory_view(std::string message) override;
    bool inventory_view_input(ui::InputEvent event) override;
    bool inventory_view_pointer(std::optional<ui::Point> pixels,
                                std::optional<bool> pressed) override;
    bool inventory_view_wheel(std::int32_t steps) override;
    void cancel_inventory_view_pointer() override;
    void drop_inventory_view() override;
    CosmeticSources cosmetic_sources() const override;
    const InventoryCosmetic* equipped_cosmetic(std::uint8_t player,
                                               const std::string& slot) const override;
    const InventoryCosmetic* equipped_collection_item(std::string_view slot) const override;
    void drop_cosmetic_models() override;
    std::optional<std::string> load_skin_variant_preferences(
        const std::filesystem::path& file) override;
    std::uint64_t skin_variant_revision() const override;  // after the load
    world::SkinVariantSelection skin_variant_selection(const std::string& skin_id) const override;
    void drop_skin_variant_preferences() override;
    std::string cosmetic_weapon_icon(std::uint8_t weapon, std::string_view fallback,
                                     bool blue_team) override;
    void assign_cosmetic_weapon_icon(std::string& out, std::uint8_t weapon,
                                     std::string_view fallback, bool blue_team) override;
    std::string cosmetic_class_icon(std::uint8_t class_id, bool blue_team, bool whole_figure,
                                    std::string_view fallback) override;
    CosmeticIconCache& cosmetic_icon_cache() override;
    std::optional<render::UiTextureInfo> cosmetic_icon_texture(std::string_view key) const override;
    void release_cosmetic_icons() override;

private:
    // The frontend's services, and the other rooms through their functions.
    InventoryServices services_;

    InventoryMenuModel inventory_menu;
    std::unique_ptr<InventoryView> inventory_view;
    bool inventory_view_failed = false;  // the native screen serves for the rest of the run
    std::string traced_inventory_page;   // the view's page as last said in the log
    std::unique_ptr<InventorySession> inventory_session;
    std::unique_ptr<CosmeticIconCache> cosmetic_icons;  // made for the first icon
    // The equipment the cosmetic models were last built for.
    std::vector<std::pair<std::string, std::string>> cosmetic_equipment_seen;
    std::unique_ptr<world::SkinVariantPreferences> skin_variant_preferences;
    bool inventory_load_pending = false;  // an identity was applied: load the inventory
    bool inventory_fixture = false;       // the fixture screen filled the inventory
    std::vector<InventoryCosmetic> cosmetic_preload;
    std::future<void> cosmetic_preload_task;
    std::future<InventoryPreviewOutcome> inventory_preview_task;
    std::string inventory_preview_key;
    // The key of the preview the screen asks for this tick, kept between
    // ticks for its storage.
    std::string inventory_preview_wanted;
    InventoryPreviewBuilder inventory_preview_builder;
    // The equipped cosmetics' revision: every change drops the models built
    // for the previous one.
    std::uint64_t cosmetic_models_revision = 0;
};

}  // namespace quarrion::frontend
