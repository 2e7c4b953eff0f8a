#pragma once
// The images of a scripted weapon skin as UI textures: its flash sprites
// (images in the pack's "flash" folder), the aim overlays drawn while the
// player aims through the skin ("sight" folder), the screen images drawn over
// the view whenever the skin is shown ("screen" folder) and every other
// image (kill-feed icons and the like). Whether the flash set is empty
// decides whether the standard muzzle flash and light are shown. Main thread
// only, with the UI renderer that loaded the textures.
#include <string>
#include <vector>

#include "render/ui_types.h"

namespace quarrion::render {
class UiRenderer;
}
namespace quarrion::world {
class ScriptedWeapon;
struct SkinFrame;
}  // namespace quarrion::world

namespace quarrion::frontend {

class ScriptedWeaponImages {
public:
    enum class Role : std::uint8_t { flash, sight, screen, other };
    struct Image {
        std::string name;
        Role role = Role::other;
        render::UiTextureInfo texture;
    };

    // Loads every image resource of the skin, replacing what was loaded; on a
    // failure the images loaded so far stay and `error` names the image.
    bool load(render::UiRenderer& ui, const world::ScriptedWeapon& weapon, std::string& error);
    // The screen images, and the aim overlays while aiming, centred and
    // filling the drawable's height. Nothing for a broken extent or field of
    // view; false when the renderer refuses a draw.
    bool draw(render::UiRenderer& ui, const world::SkinFrame& frame, render::UiExtent extent,
              float field_of_view, bool aim_overlay) const;
    void clear(render::UiRenderer& ui);

    bool has_screen_image() const { return count(Role::screen) != 0; }
    bool has_flash_sprites() const { return count(Role::flash) != 0; }
    const std::vector<Image>& images() const { return images_; }

private:
    std::size_t count(Role role) const;

    std::vector<Image> images_;
};

}  // namespace quarrion::frontend
