/*
 * Checks that a scripted weapon's images are loaded, sorted, drawn and released through the
 * renderer. The fixture starts a recording renderer, writes a small weapon pack to a temporary
 * folder and loads the weapon from it. The tests then load the images from that weapon and look at
 * the sorted result, the draws a frame records, or the error.
 */
#include "frontend/presentation/view_model/scripted_weapon_images.h"

#include <gtest/gtest.h>

#include "render/ui_renderer.h"
#include "tests/render/render_fixture.h"
#include "tests/support/temp_dir.h"
#include "world/models/scripted_weapon.h"

namespace quarrion::frontend {
namespace {

class ScriptedWeaponImagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(renderer.initialize(render::testing::recording_config(dir.path(), {800, 600})))
            << renderer.last_error();
        for (const char* image :
             {"flash/flash.png", "sight/scope.png", "screen/visor.png", "icons/kill.png"})
            render::testing::write_png(dir.path(), std::string("pack/") + image, 4, 2, 200, 10, 10);
        dir.write("pack/skin.as", std::string("void NativeTick(const SkinInput &in i) {}"));
        // The four entries share the kind "image", so the kind cannot sort them; the folder in the
        // path does.
        const auto description = dir.write("pack/skin.json", std::string(R"({"script": "skin.as",
            "resources": [
              {"name": "flash", "path": "flash/flash.png", "kind": "image"},
              {"name": "scope", "path": "sight/scope.png", "kind": "image"},
              {"name": "visor", "path": "screen/visor.png", "kind": "image"},
              {"name": "kill", "path": "icons/kill.png", "kind": "image"}]})"));
        std::string error;
        ASSERT_TRUE(weapon.load(description, error)) << error;
    }

    // Returns a count, so it cannot use the ASSERT macros, which need a void function; a failed
    // call is recorded and the frame goes on. The comparisons rely on the record holding one frame
    // at a time.
    std::size_t draws_of_frame(bool aim_overlay) {
        EXPECT_TRUE(renderer.begin_frame());
        EXPECT_TRUE(images.draw(renderer, weapon.frame(), {800, 600}, 37.5f, aim_overlay));
        EXPECT_TRUE(renderer.end_frame());
        return render::testing::recorded(renderer).draws.size();
    }

    // Members are destroyed in reverse order: the images go before the renderer, and the folder
    // last.
    testing::TempDir dir;
    render::UiRenderer renderer;
    world::ScriptedWeapon weapon;
    ScriptedWeaponImages images;
};

TEST_F(ScriptedWeaponImagesTest, SortsImagesByFolderAndDrawsOverlaysOnlyWhileAiming) {
    std::string error;
    ASSERT_TRUE(images.load(renderer, weapon, error)) << error;
    ASSERT_EQ(images.images().size(), 4u);
    EXPECT_TRUE(images.has_flash_sprites());
    EXPECT_TRUE(images.has_screen_image());
    const std::size_t plain = draws_of_frame(false);
    const std::size_t aiming = draws_of_frame(true);
    EXPECT_EQ(aiming, plain + 1);
    images.clear(renderer);
    EXPECT_FALSE(images.has_flash_sprites());
    EXPECT_LT(draws_of_frame(true), aiming);
}

TEST_F(ScriptedWeaponImagesTest, AnUnreadableImageNamesItself) {
    // SetUp has already loaded the weapon while this file was good, so the failure belongs to the
    // image load. The other three files are still readable, yet the list must stay empty: a failed
    // load leaves no partial set.
    dir.write("pack/flash/flash.png", std::string("not a png"));
    std::string error;
    EXPECT_FALSE(images.load(renderer, weapon, error));
    EXPECT_NE(error.find("flash"), std::string::npos);
    EXPECT_TRUE(images.images().empty());
}

}  // namespace
}  // namespace quarrion::frontend
