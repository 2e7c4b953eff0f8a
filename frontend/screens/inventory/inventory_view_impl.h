#pragma once
// The inventory view's implementation object, shared by its sources: the
// shell and its markup interfaces (inventory_view.cpp), the markup blocks and
// skin variants (_markup), the pages (_pages), events and the crate reveal
// (_events), the thumbnail and hero preview pipelines (_previews) and the
// frame (_frame).
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "frontend/screens/inventory/inventory_menu.h"
#include "frontend/screens/inventory/inventory_view.h"
#include "frontend/ui_text/markup_font_engine.h"
#include "render/ui_types.h"
#include "ui/markup/markup_context.h"
#include "ui/markup/markup_interfaces.h"
#include "world/map/voxel_types.h"
#include "world/models/skin_variant.h"

namespace quarrion::frontend {

namespace inventory_view_limits {
inline constexpr std::size_t page_size = 6;
inline constexpr std::size_t max_thumbnails = 256;
inline constexpr std::size_t thumbnails_per_frame = 2;
inline constexpr std::uint32_t thumbnail_width = 540;
inline constexpr std::uint32_t thumbnail_height = 264;
inline constexpr std::size_t thumbnail_bytes =
    std::size_t{thumbnail_width} * thumbnail_height * 4;  // 570,240
inline constexpr std::size_t reel_length = 38;
inline constexpr std::size_t reel_award = 32;
inline constexpr double reel_seconds = 5.6;
inline constexpr float design_width = 800;
inline constexpr float design_height = 600;
}  // namespace inventory_view_limits

// The free helpers of the view's markup, exposed for its tests.
namespace inventory_markup {
std::string escape(std::string_view text);
std::string button(std::string_view action, std::string_view label, bool enabled,
                   std::string_view class_text);
std::int32_t slot_tool(std::string_view slot);
std::string weapon_name(std::int32_t tool);
std::string slot_name(std::string_view slot);
std::string replacements(const InventoryCosmetic& item);
std::string card(const InventoryCosmetic& item, std::string_view action, bool selected);
std::string crate_title(std::string_view version);
std::string crate_family(std::string_view version);
float preview_yaw(const InventoryCosmetic* item);
// The experience bar's width: "50.000000%" for 500 of 1000, "0%" when
// either is not a number.
std::string xp_width(const std::string& level_xp, const std::string& xp_to_next);
// The reel's "left" at a position in cards: "264.000000dp" at 0.
std::string reel_left(double position);
// The number as printf's "%f" writes it.
std::string fixed_six(double value);
// The whole of `text` as a decimal number within the type; none for anything
// else (a sign, a space, trailing bytes, an overflow).
std::optional<std::size_t> whole_number(std::string_view text);
}  // namespace inventory_markup

// The thumbnail cache file of a cosmetic: its key and path.
std::string inventory_thumbnail_key(const InventoryCosmetic& item,
                                    const std::filesystem::path& asset_root);
std::filesystem::path inventory_thumbnail_cache_path(const InventoryCosmetic& item);
// Whether the name is one of the crate families whose models the client
// ships ("weapons", "characters", "cosmetics", "supply"): only these name a
// crate model's file.
bool inventory_crate_family(std::string_view family);
// The pixels of a thumbnail name as the worker builds them (cache first): a
// catalogue entry's id, or "crate:" and a crate family; none for any other.
std::vector<std::uint8_t> build_inventory_thumbnail(const std::string& name,
                                                    const std::filesystem::path& asset_root);

struct InventoryView::Impl final : ui::RenderInterface, ui::SystemInterface, ui::EventListener {
    struct TextureRecord {
        render::UiTextureInfo info;
        bool owned = false;
    };
    struct GeometryRecord {
        std::shared_ptr<const render::UiGeometryData> data;
    };
    struct ThumbnailQueue {
        std::mutex mutex;
        // Notified when a name is queued and when a picture is finished.
        std::condition_variable_any wake;
        std::deque<std::string> pending;
        std::map<std::string, std::vector<std::uint8_t>> finished;
    };
    using Clock = std::chrono::steady_clock;

    Impl(render::UiRenderer& renderer, const std::filesystem::path& asset_root,
         world::SkinVariantPreferences* preferences);
    ~Impl() override;

    // ---- Render interface.
    ui::GeometryHandle compile_geometry(std::span<const ui::MarkupVertex> vertices,
                                        std::span<const int> indexes) override;
    void render_geometry(ui::GeometryHandle geometry, ui::Vector2f translation,
                         ui::TextureHandle texture) override;
    void release_geometry(ui::GeometryHandle geometry) override;
    ui::TextureHandle load_texture(ui::Vector2i& dimensions, const std::string& source) override;
    ui::TextureHandle generate_texture(std::span<const std::uint8_t> pixels,
                                       ui::Vector2i dimensions) override;
    void release_texture(ui::TextureHandle texture) override;
    void enable_scissor_region(bool enable) override;
    void set_scissor_region(ui::ScissorRect region) override;
    void set_transform(const ui::Matrix4* transform) override;
    // ---- System interface.
    double elapsed_time() override;
    bool log_message(ui::LogType type, std::string_view message) override;
    // ---- Event listener (inventory_view_events.cpp).
    void process_event(ui::Event& event) override;

    ui::TextureHandle handle_of(render::UiTextureInfo info, bool owned);
    ui::TextureHandle load_png(const std::filesystem::path& path, ui::Vector2i& dimensions);
    // A relative path without ".." parts below `base`, or none.
    std::optional<std::filesystem::path> confined(const std::filesystem::path& base,
                                                  std::string_view relative) const;
    void input(ui::InputEvent event);
    void pointer_move(ui::Point point);
    void pointer_button(bool pressed);
    void cancel_pointer_capture();
    void wheel(int delta);
    void release_pending_textures();

    // ---- Markup (inventory_view_markup.cpp).
    std::string inspector(const InventoryCosmetic& item, bool reward);
    std::string variant_controls(const InventoryCosmetic& item);
    const world::SkinVariantDefinition& variant_definition(const InventoryCosmetic& item);
    world::SkinVariantSelection variant_selection(const InventoryCosmetic& item);
    void save_variant(const InventoryCosmetic& item, const world::SkinVariantSelection& choices);
    // ---- Pages (inventory_view_pages.cpp).
    std::string pagination(std::string_view label) const;
    std::string collection();
    std::string crates() const;
    std::string history() const;
    // ---- Events and reveal (inventory_view_events.cpp).
    const InventoryCosmetic* award() const;
    void begin_reveal();
    // Writes the award's inspector again once its preview has loaded or
    // failed: the reveal panel is built once, when the reveal begins.
    void refresh_reward_details();
    void dispatch_click(const std::string& action);
    // ---- Previews (inventory_view_previews.cpp).
    void queue_thumbnail(const std::string& name, bool front);
    ui::TextureHandle thumbnail(const std::string& name, ui::Vector2i& dimensions);
    void drain_thumbnails();
    void update_hero(const InventoryCosmetic* item);
    std::string hero_key_of(const InventoryCosmetic* item) const;
    // ---- Frame (inventory_view_frame.cpp).
    void prepare(InventoryMenuModel& frame_model, bool design_preview, float ui_scale);
    void update_reveal(Clock::time_point now);
    void rebuild();

    render::UiRenderer& renderer;
    std::filesystem::path asset_root;
    MarkupFontEngine fonts;
    std::unique_ptr<ui::Context> context;
    ui::Document* document = nullptr;
    InventoryMenuModel* model = nullptr;
    InventoryAction pending_action = InventoryAction::none;
    world::SkinVariantPreferences* skin_preferences = nullptr;
    std::map<std::string, world::SkinVariantDefinition> variant_definitions;
    std::map<std::string, world::SkinVariantSelection> variant_choices;
    std::uint64_t variant_revision = 0;
    std::string variant_status;
    std::int32_t navigation = -1;
    std::int32_t sound = 0;
    std::string error;
    std::string signature;
    std::string hero_key;
    std::string revealed_opening;
    std::string reward_details;  // the award's inspector as last written
    std::string opening_pool;
    std::string crate_pool = "weapons-v4";
    // The crate whose pool crate_pool last took; another selected crate (a
    // click, or the list closing up after an opening) brings its own pool.
    std::string pool_crate_id;
    std::string view_key;
    std::vector<render::UiGeometry> geometry;
    std::vector<render::UiTexture> released_textures;
    std::array<float, 4> scissor{};
    bool scissor_set = false;
    ui::Matrix4 transform{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    bool scissor_enabled = false;
    bool initialised = false;
    bool preview = false;
    bool dragging = false;
    bool pressing = false;  // the pointer's button is held since a press on the page
    bool revealing = false;
    bool auto_rotate = true;
    bool preparing = false;
    ui::Point last_pointer{0, 0};
    float yaw = 1.15F;
    float pitch = -0.22F;
    float zoom = 1.0F;
    float scale = 1.0F;
    Clock::time_point started = Clock::now();
    Clock::time_point last_frame = started;
    Clock::time_point reveal_started = started;
    double reel_position = 0;
    std::int32_t reel_step = -1;
    render::UiTextureInfo white_texture;
    render::UiTextureInfo hero_texture;
    std::map<std::string, render::UiTextureInfo> thumbnail_textures;
    std::set<std::string> requested_thumbnails;
    std::uint64_t pending_thumbnails = 0;
    std::shared_ptr<ThumbnailQueue> thumbnail_queue = std::make_shared<ThumbnailQueue>();
    std::jthread thumbnail_worker;
    std::future<std::optional<world::ChunkMesh>> hero_job;
    std::string hero_job_key;
    // The reveal reel by cosmetic id (the model's list may be replaced while
    // a reveal runs), the award at reel_award.
    std::vector<std::string> reel;
    // The reveal panel's display as last written; none before the first frame.
    std::optional<bool> reveal_shown;
    // Element lookups of the last rebuild, refreshed by the rebuild.
    std::map<std::string, float> remembered_scroll;
};

bool texture_present(const render::UiTextureInfo& info);
// Red, green and blue times alpha / 255, truncated.
void premultiply_rgba(std::span<std::uint8_t> pixels);

}  // namespace quarrion::frontend
