/*
 * Decodes a skin's image files into UI textures, sorts them by folder and draws those meant to
 * cover the view. Loading fills the list that drawing and counting read. The object keeps no
 * renderer, so its textures are released only through clear, directly or at the start of the next
 * load, and that call needs the renderer that created them.
 */
#include "frontend/presentation/view_model/scripted_weapon_images.h"

#include <algorithm>
#include <cmath>

#include "render/decoded_ui_texture.h"
#include "render/ui_renderer.h"
#include "world/models/scripted_weapon.h"

namespace quarrion::frontend {
namespace {

// Only the immediate parent folder counts, with exact case: "sight/a.png" is a sight, but
// "sight/red/a.png" is other.
ScriptedWeaponImages::Role role_of(const std::filesystem::path& path) {
    const std::string folder = path.parent_path().filename().string();
    if (folder == "flash") return ScriptedWeaponImages::Role::flash;
    if (folder == "sight") return ScriptedWeaponImages::Role::sight;
    if (folder == "screen") return ScriptedWeaponImages::Role::screen;
    return ScriptedWeaponImages::Role::other;
}

}  // namespace

bool ScriptedWeaponImages::load(render::UiRenderer& ui, const world::ScriptedWeapon& weapon,
                                std::string& error) {
    // The old textures go first, so a failed load does not bring the previous skin back.
    clear(ui);
    for (const world::SkinResource& resource : weapon.resources()) {
        if (resource.kind != world::skin_resource_kind::image || resource.path.empty()) continue;
        // Skin packs live beside the asset root, not in it: decode here.
        const render::DecodedUiTexture decoded = render::decode_png_rgba8(resource.path);
        if (!decoded.ok) {
            error = "unable to load skin image " + resource.name + ": " + decoded.error;
            return false;
        }
        const auto texture = ui.create_texture_rgba8(decoded.pixels.view(), decoded.extent,
                                                     render::TextureFilter::linear);
        if (!texture) {
            error =
                "unable to load skin image " + resource.name + ": " + std::string(ui.last_error());
            return false;
        }
        // An entry is added only once its texture exists, so clear has a texture to release for
        // each one, even after a later image fails.
        images_.push_back({resource.name, role_of(resource.path), *texture});
    }
    return true;
}

bool ScriptedWeaponImages::draw(render::UiRenderer& ui, const world::SkinFrame&,
                                render::UiExtent extent, float field_of_view,
                                bool aim_overlay) const {
    if (extent.width == 0 || extent.height == 0) return true;
    // The field of view only decides whether to draw; it does not change the size. Having nothing
    // to draw counts as success.
    if (!std::isfinite(field_of_view) || !(field_of_view > 0.0f)) return true;
    for (const Image& image : images_) {
        // Flash and other images are never drawn here. The height test below also keeps the aspect
        // division from dividing by zero.
        const bool shown = image.role == Role::screen || (aim_overlay && image.role == Role::sight);
        if (!shown || image.texture.extent.height == 0) continue;
        const float height = static_cast<float>(extent.height);
        // Width follows the image's aspect and may exceed the view: a 512x256 image on 1920x1080
        // becomes 2160 wide and starts at x = -120, overhanging equally on both sides.
        const float width = height * static_cast<float>(image.texture.extent.width) /
                            static_cast<float>(image.texture.extent.height);
        render::UiSprite sprite;
        sprite.texture = image.texture.texture;
        sprite.destination = {(static_cast<float>(extent.width) - width) / 2.0f, 0.0f, width,
                              height};
        if (!ui.draw(sprite)) return false;
    }
    return true;
}

void ScriptedWeaponImages::clear(render::UiRenderer& ui) {
    for (const Image& image : images_)
        ui.release_texture(image.texture.texture);
    images_.clear();
}

std::size_t ScriptedWeaponImages::count(Role role) const {
    return static_cast<std::size_t>(std::count_if(
        images_.begin(), images_.end(), [&](const Image& image) { return image.role == role; }));
}

}  // namespace quarrion::frontend
