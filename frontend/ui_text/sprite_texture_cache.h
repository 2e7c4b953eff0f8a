#pragma once
#include <cstddef>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "render/ui_types.h"
#include "ui/draw_list.h"

namespace quarrion::render {
class UiRenderer;
}

namespace quarrion::frontend {

// The cache key of a UI texture: the asset path's bytes and one filter byte
// (1 nearest, 2 linear), shared by sprites, the preload pump and the
// run-time textures.
std::string texture_key(std::string_view asset, render::TextureFilter filter);
// The same key written into `key`, whose storage a caller keeps between calls.
void write_texture_key(std::string_view asset, render::TextureFilter filter, std::string& key);

// The path's bytes as UTF-8 text, unchanged.
std::string path_utf8(const std::filesystem::path& path);

// The folder of the cosmetic renders, which the cosmetic lookup serves.
inline constexpr std::string_view cosmetic_path_prefix = "runtime/cosmetic/";

// How many failed images the cache remembers; past it the oldest failure is
// forgotten and tried again on its next use.
inline constexpr std::size_t max_remembered_texture_failures = 256;

// The UI images of sprite commands as renderer textures, loaded on first use
// and kept until clear(). Applies the active UI skin's replacement images.
// An image that fails to load is remembered with its sentence and not tried
// again until clear(), so a missing file is not reopened every frame.
// Bound to the renderer's thread; the shell owns it and forwards to it.

class SpriteTextureCache {
public:
    // Looks up "runtime/cosmetic/" paths; none means no cosmetic icon cache yet.
    using CosmeticLookup = std::function<std::optional<render::UiTextureInfo>(std::string_view)>;

    // retail_root is the renderer's asset root, against which skin
    // replacements are checked.
    SpriteTextureCache(render::UiRenderer& renderer, std::filesystem::path retail_root);

    void set_ui_skin(std::string skin) { ui_skin = std::move(skin); }
    void set_cosmetic_lookup(CosmeticLookup lookup) { cosmetics = std::move(lookup); }

    // The texture of an image; nothing, with last_error() set, when it cannot
    // be loaded or failed to load before.
    std::optional<render::UiTextureInfo> image_texture(std::string_view path,
                                                       render::TextureFilter filter);
    // Run-time textures ("runtime/..."), registered by their owners.
    void insert(std::string key, render::UiTextureInfo texture);
    bool contains(std::string_view key) const { return textures.contains(key); }
    // The texture cached under a key, without loading anything.
    std::optional<render::UiTextureInfo> find(std::string_view key) const {
        const auto it = textures.find(key);
        if (it == textures.end()) return std::nullopt;
        return it->second;
    }

    // Loads the command's texture before a frame opens. A command without
    // area, or whose image is missing, needs nothing and succeeds.
    bool prepare_sprite(const ui::SpriteDrawCommand& command);
    // Draws one command. A finite command without positive area is skipped,
    // and a missing or undecodable image is skipped with one diagnostic line
    // when it first fails: both count as drawn. False when the renderer
    // refuses.
    bool draw_sprite(const ui::SpriteDrawCommand& command);

    // Releases one run-time texture through the renderer; false when none
    // is held under the key.
    bool release(std::string_view key);
    // Releases every texture through the renderer and forgets every failure.
    void clear();
    std::size_t size() const { return textures.size(); }
    std::string_view last_error() const { return error; }

private:
    // The texture, or nothing after naming the missing image once.
    std::optional<render::UiTextureInfo> texture_or_skip(const ui::SpriteDrawCommand& command);
    void remember_failure(const std::string& key);

    render::UiRenderer& renderer;
    std::filesystem::path retail_root;
    std::string ui_skin = "default";
    CosmeticLookup cosmetics;
    // By texture key, hashed: every sprite of every frame looks its image up
    // here, among a few hundred paths that share their first folders.
    struct KeyHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view key) const {
            return std::hash<std::string_view>{}(key);
        }
    };
    std::unordered_map<std::string, render::UiTextureInfo, KeyHash, std::equal_to<>> textures;
    // Failed loads by texture key with their sentence, and their keys oldest
    // first, for forgetting past the bound.
    std::map<std::string, std::string, std::less<>> failures;
    std::deque<std::string> failure_order;
    bool failed_now = false;  // the last image_texture() tried the file and failed
    std::string key_scratch;  // image_texture()'s key, its storage kept for the next call
    std::string error;
};

// The skin to use for a named UI skin: the catalogue's name of a known skin,
// otherwise "default".
std::string supported_ui_skin(std::string_view name);

// The renderer's colour of a command: the colour multipliers applied.
render::UiColor command_color(ui::ColorRgba8 color, std::uint16_t brightness_permille,
                              std::uint16_t opacity_permille);

}  // namespace quarrion::frontend
