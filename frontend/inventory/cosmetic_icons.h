#pragma once
// Small pictures of equipped cosmetics (a weapon model, a skin's head or
// whole figure) for the class selection and the tool bar. Each distinct icon
// is rendered once on the cache's own worker thread and uploaded as a UI
// texture on the main thread, at most two per pump; until then the caller's
// fallback image stands. Every member is called on the main thread.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/inventory/inventory_data.h"
#include "render/ui_types.h"

namespace quarrion::render {
class UiRenderer;
}

namespace quarrion::frontend {

inline constexpr std::uint32_t cosmetic_icon_size = 256;
inline constexpr std::size_t max_cosmetic_icons = 128;
inline constexpr std::size_t kept_cosmetic_icons = 96;
inline constexpr std::uint64_t cosmetic_icon_idle_pumps = 120;
inline constexpr std::size_t cosmetic_icon_uploads_per_pump = 2;

// The texture key of an icon: "runtime/cosmetic/" followed by everything
// that changes the picture (ids, digests, view, class, team, parts, hat and
// the variant choices other than "zoom").
std::string cosmetic_icon_key(const CosmeticIconRequest& request);

// The icon as 256 x 256 RGBA bytes; empty when the cosmetic has no verified
// model or nothing could be drawn. Safe on any thread.
std::vector<std::uint8_t> render_cosmetic_icon(const CosmeticIconRequest& request,
                                               const std::filesystem::path& asset_root);

class CosmeticIconCache {
public:
    using Renderer = std::vector<std::uint8_t> (*)(const CosmeticIconRequest&,
                                                   const std::filesystem::path&);

    // `render` draws the icons on the worker (render_cosmetic_icon unless a
    // test substitutes its own).
    explicit CosmeticIconCache(std::filesystem::path asset_root,
                               Renderer render = render_cosmetic_icon);
    ~CosmeticIconCache();
    CosmeticIconCache(const CosmeticIconCache&) = delete;
    CosmeticIconCache& operator=(const CosmeticIconCache&) = delete;

    // The icon's key once its texture exists, else `fallback`; the first
    // request for a key queues its render (none past 128 icons).
    std::string request(const CosmeticIconRequest& request, std::string_view fallback);
    // The icon's texture, when the key is known and uploaded; marks it used.
    std::optional<render::UiTextureInfo> texture(std::string_view key) const;
    // Uploads up to two finished icons, then lets idle icons go while more
    // than 96 are kept.
    void pump(render::UiRenderer& renderer);
    // Stops the worker for good and releases every icon texture.
    void clear(render::UiRenderer& renderer);
    std::uint64_t rendered_count() const;
    std::size_t size() const;

    // Waits until the worker has delivered `count` results that no pump has
    // taken yet; false when the time ran out first.
    bool wait_for_results(std::size_t count, std::chrono::milliseconds timeout) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

}  // namespace quarrion::frontend
