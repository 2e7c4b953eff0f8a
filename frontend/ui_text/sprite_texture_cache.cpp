/*
 * Turns sprite commands into renderer draws, loading each image on first use and keeping it under
 * a key of path and filter. A lookup goes through the cosmetic callback, the shared white image,
 * the skin's replacement, the loaded textures and the remembered failures before it reaches the
 * renderer. Preparing and drawing share that route, so an image prepared before the frame is found
 * again when drawn. A missing image is logged on the failed load itself and skipped quietly while
 * its failure is remembered.
 */
#include "frontend/ui_text/sprite_texture_cache.h"

#include <cmath>
#include <system_error>

#include "core/diagnostic.h"
#include "render/ui_renderer.h"
#include "updater/file_util.h"
#include "world/gameplay/ui_skin_catalog.h"

namespace quarrion::frontend {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view white_pixel = "png/high/white.png";
constexpr std::string_view runtime_prefix = "runtime/";

render::TextureFilter filter_of(const ui::SpriteDrawCommand& command) {
    return command.nearest_filter == 1 ? render::TextureFilter::nearest
                                       : render::TextureFilter::linear;
}

// A rectangle with a NaN or infinite member gives false here, so draw_sprite() does not skip it as
// empty but hands it to the renderer.
bool finite_without_area(const ui::DrawRect& r) {
    return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) &&
           std::isfinite(r.height) && (r.width <= 0.0 || r.height <= 0.0);
}

}  // namespace

// The last byte keeps the nearest and linear versions of one image apart. Assigning into the
// caller's string reuses its storage, so repeated lookups seldom allocate.
void write_texture_key(std::string_view asset, render::TextureFilter filter, std::string& key) {
    key.assign(asset);
    key += static_cast<char>(filter == render::TextureFilter::nearest ? 1 : 2);
}

std::string texture_key(std::string_view asset, render::TextureFilter filter) {
    std::string key;
    write_texture_key(asset, filter, key);
    return key;
}

std::string path_utf8(const fs::path& path) {
    return updater::path_to_utf8(path);
}

std::string supported_ui_skin(std::string_view name) {
    if (name.empty() || name == "default") return "default";
    const auto skin = world::find_ui_skin(name);
    return skin ? std::string(skin->name) : "default";
}

render::UiColor command_color(ui::ColorRgba8 color, std::uint16_t brightness_permille,
                              std::uint16_t opacity_permille) {
    const ui::ColorRgba8 c =
        ui::apply_color_multipliers(color, brightness_permille, opacity_permille);
    return {c.r, c.g, c.b, c.a};
}

SpriteTextureCache::SpriteTextureCache(render::UiRenderer& renderer, fs::path retail_root)
    : renderer(renderer), retail_root(std::move(retail_root)) {}

std::optional<render::UiTextureInfo> SpriteTextureCache::image_texture(
    std::string_view path, render::TextureFilter filter) {
    // Cleared before any return, because texture_or_skip() logs whenever it is set; a value left
    // from an earlier call would log a failure for the wrong sprite.
    failed_now = false;
    // Cosmetic results bypass both the texture map and the failure list. Until a lookup is set,
    // these paths continue below like other paths.
    if (cosmetics && path.starts_with(cosmetic_path_prefix)) return cosmetics(path);
    // A cached nearest copy serves requests for either filter and comes before the skin check, so
    // a skin does not replace it once it is loaded.
    if (path == white_pixel) {
        write_texture_key(path, render::TextureFilter::nearest, key_scratch);
        const auto white = textures.find(key_scratch);
        if (white != textures.end()) return white->second;
    }
    // The image's own path unless the skin replaces it; the common case
    // builds no string.
    std::string_view resolved = path;
    std::string replacement;
    if (!path.starts_with(runtime_prefix) && ui_skin != "default") {
        if (const auto skin = world::find_ui_skin(ui_skin); skin && !skin->folder.empty()) {
            const fs::path candidate = fs::path(skin->folder) / fs::path(std::string(path));
            std::error_code ec;
            // The file is checked under the root, but the path kept for loading stays relative to
            // it. With the error code, a failed check means no replacement rather than an
            // exception.
            if (fs::is_regular_file(retail_root / candidate, ec)) {
                replacement = candidate.generic_string();
                resolved = replacement;
            }
        }
    }
    // The key holds the resolved path, so a skin's image and the default one have separate entries
    // and changing the skin needs no clearing.
    write_texture_key(resolved, filter, key_scratch);
    if (const auto hit = textures.find(key_scratch); hit != textures.end()) return hit->second;
    // Restores the stored sentence for last_error() but leaves failed_now false, which is what
    // keeps a repeated miss out of the log.
    if (const auto failed = failures.find(key_scratch); failed != failures.end()) {
        error = failed->second;
        return std::nullopt;
    }
    const std::string key = key_scratch;
    const auto loaded = renderer.load_texture(fs::path(resolved), filter);
    if (!loaded) {
        error = "failed to load UI texture '" + std::string(resolved) +
                "': " + std::string(renderer.last_error());
        remember_failure(key);
        failed_now = true;
        return std::nullopt;
    }
    textures.emplace(key, *loaded);
    return loaded;
}

// The map and the queue hold the same keys, each once, since image_texture() comes here only for a
// key that is not in the map. With 256 remembered, the next failure first drops the oldest from
// both.
void SpriteTextureCache::remember_failure(const std::string& key) {
    if (failure_order.size() >= max_remembered_texture_failures) {
        failures.erase(failure_order.front());
        failure_order.pop_front();
    }
    failures.insert_or_assign(key, error);
    failure_order.push_back(key);
}

// image_texture() finds the entry only if the key was built like write_texture_key() with the
// filter the sprite asks for. Textures are looked up before failures, so an insert takes effect
// even if that key failed earlier.
void SpriteTextureCache::insert(std::string key, render::UiTextureInfo texture) {
    textures.insert_or_assign(std::move(key), texture);
}

std::optional<render::UiTextureInfo> SpriteTextureCache::texture_or_skip(
    const ui::SpriteDrawCommand& command) {
    const auto texture = image_texture(command.asset, filter_of(command));
    if (failed_now) core::diagnostic("ui", "skipping sprite without its image: " + error);
    return texture;
}

bool SpriteTextureCache::prepare_sprite(const ui::SpriteDrawCommand& command) {
    if (!finite_without_area(command.rect)) texture_or_skip(command);
    return true;
}

bool SpriteTextureCache::draw_sprite(const ui::SpriteDrawCommand& command) {
    if (finite_without_area(command.rect)) return true;
    const auto texture = texture_or_skip(command);
    // A missing image counts as drawn, so one absent file does not stop the caller; false is kept
    // for a refusal by the renderer.
    if (!texture) return true;
    render::UiSprite sprite;
    sprite.texture = texture->texture;
    const auto& r = command.rect;
    sprite.destination = {static_cast<float>(r.x), static_cast<float>(r.y),
                          static_cast<float>(r.width), static_cast<float>(r.height)};
    if (command.source)
        sprite.source = {static_cast<float>(command.source->x),
                         static_cast<float>(command.source->y),
                         static_cast<float>(command.source->width),
                         static_cast<float>(command.source->height), true};
    if (command.clip)
        sprite.clip = {static_cast<float>(command.clip->x), static_cast<float>(command.clip->y),
                       static_cast<float>(command.clip->width),
                       static_cast<float>(command.clip->height), true};
    sprite.color =
        command_color(command.color, command.brightness_permille, command.opacity_permille);
    sprite.classic = command.space != ui::CoordinateSpace::Window;
    sprite.rotation = static_cast<float>(command.rotation_degrees);
    sprite.additive = false;
    if (!renderer.draw(sprite)) {
        error = std::string(renderer.last_error());
        return false;
    }
    return true;
}

// Takes the full key, filter byte included, not the bare path. The renderer's handle is read from
// the entry, so the release comes before the erase.
bool SpriteTextureCache::release(std::string_view key) {
    const auto it = textures.find(key);
    if (it == textures.end()) return false;
    renderer.release_texture(it->second.texture);
    textures.erase(it);
    return true;
}

// Failures are dropped along with the textures, so every image is tried afresh on its next use.
void SpriteTextureCache::clear() {
    for (const auto& [key, info] : textures)
        renderer.release_texture(info.texture);
    textures.clear();
    failures.clear();
    failure_order.clear();
}

}  // namespace quarrion::frontend
