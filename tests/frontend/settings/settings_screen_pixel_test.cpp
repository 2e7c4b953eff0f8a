// The settings screen's three tabs and the resolution confirmation drawn by
// the OpenGL backend under a real window, read back and written as PNG files
// (to QUARRION_SCREENSHOT_DIR when set, else the test's temporary folder).
// Images missing from the tree are skipped by the sprite cache, so fills,
// texts and the white pixel show the layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <variant>

#include "frontend/localization/english_text.h"
#include "frontend/settings/resolution_confirmation_model.h"
#include "frontend/settings/settings_menu_model.h"
#include "frontend/settings/settings_screen.h"
#include "render/gpu/image_decode.h"
#include "tests/frontend/settings/settings_menu_fixture.h"
#include "tests/frontend/ui_text/window_text_fixture.h"

namespace quarrion::frontend {
namespace {

class SettingsScreenPixels : public testing::WindowTextFixture {
protected:
    SettingsScreenPixels() : WindowTextFixture(800, 600, "Quarrion settings screen pixel test") {}

    void SetUp() override {
        // The white pixel at each texture quality tier, as the fixture tree has it.
        for (const char* tier : {"low", "med", "high"})
            render::testing::write_png(dir.path(), std::string("png/") + tier + "/white.png", 4, 4,
                                       255, 255, 255);
        WindowTextFixture::SetUp();
    }

    // Draws the list as the frontend does and writes the picture.
    render::BackbufferCapture shoot(const ui::DrawList& list, const std::string& name) {
        ++frame;
        for (const auto& command : list.commands()) {
            if (const auto* s = std::get_if<ui::SpriteDrawCommand>(&command)) {
                EXPECT_TRUE(sprites.prepare_sprite(*s)) << sprites.last_error();
            } else if (const auto* t = std::get_if<ui::TextDrawCommand>(&command)) {
                EXPECT_TRUE(text.prepare_text(*t)) << error;
            }
        }
        EXPECT_TRUE(renderer.begin_frame()) << renderer.last_error();
        for (const auto& command : list.commands()) {
            if (const auto* s = std::get_if<ui::SpriteDrawCommand>(&command)) {
                EXPECT_TRUE(sprites.draw_sprite(*s)) << sprites.last_error();
            } else if (const auto* t = std::get_if<ui::TextDrawCommand>(&command)) {
                EXPECT_TRUE(text.draw_text(*t)) << error;
            }
        }
        EXPECT_TRUE(renderer.request_backbuffer_capture()) << renderer.last_error();
        EXPECT_TRUE(renderer.end_frame()) << renderer.last_error();
        auto taken = renderer.take_backbuffer_capture();
        EXPECT_TRUE(taken);
        if (!taken) return {};
        const char* folder = std::getenv("QUARRION_SCREENSHOT_DIR");
        const std::filesystem::path out =
            std::filesystem::path(folder ? folder : dir.path().string()) / (name + ".png");
        const auto png = gpu::encode_png_rgba8(taken->rgba, taken->width, taken->height);
        std::ofstream(out, std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()),
                   static_cast<std::streamsize>(png.size()));
        return *taken;
    }

    // Pixels of one colour (within 12 per channel) in a box of the capture.
    static int count(const render::BackbufferCapture& c, int x0, int y0, int x1, int y1,
                     ui::ColorRgba8 colour) {
        const auto near = [](int a, int b) { return a - b <= 12 && b - a <= 12; };
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const std::uint8_t* p = c.rgba.data() + (std::size_t(y) * c.width + x) * 4;
                n += near(p[0], colour.r) && near(p[1], colour.g) && near(p[2], colour.b);
            }
        return n;
    }

    SettingsPresentationContext context() const {
        return {
            {static_cast<std::uint32_t>(extent.width), static_cast<std::uint32_t>(extent.height)},
            1000};
    }
};

constexpr ui::ColorRgba8 cream{244, 236, 187, 255};
constexpr ui::ColorRgba8 gold{215, 189, 83, 255};
constexpr ui::ColorRgba8 category_green{59, 68, 25, 255};
constexpr ui::ColorRgba8 control_grey{83, 83, 83, 255};

TEST_F(SettingsScreenPixels, EachTabAndTheConfirmation) {
    testing::MenuRig rig;
    auto draw_tab = [&](settings::SettingsTab tab, const char* name) {
        rig.menu.set_active_tab(tab);
        return shoot(
            build_settings_screen(presentation_snapshot(rig.menu.presentation()), context()), name);
    };
    const auto main_tab = draw_tab(settings::SettingsTab::main, "settings_main");
    ASSERT_EQ(main_tab.width, 800u);
    // The selected halves of the fullscreen and skin toggles are gold.
    EXPECT_GT(count(main_tab, 340, 245, 610, 270, gold), 200);
    // Labels in cream down the left third.
    EXPECT_GT(count(main_tab, 176, 143, 320, 410, cream), 100);

    const auto graphics = draw_tab(settings::SettingsTab::graphics, "settings_graphics");
    EXPECT_GT(count(graphics, 340, 150, 600, 170, control_grey), 500);  // the resolution box

    const auto controls = draw_tab(settings::SettingsTab::controls, "settings_controls");
    EXPECT_GT(count(controls, 162, 143, 600, 169, category_green), 5000);  // the UGC header
    EXPECT_GT(count(controls, 340, 175, 590, 195, cream), 3000);           // the first binding box

    ResolutionConfirmationModel confirmation;
    const auto dialog = shoot(build_settings_screen(confirmation_snapshot(confirmation), context()),
                              "resolution_confirmation");
    EXPECT_GT(count(dialog, 154, 176, 646, 315, cream), 100);  // prompt and countdown
    EXPECT_EQ(count(dialog, 162, 143, 600, 169, category_green), 0);
}

// A refused key during a binding wait: the message line names the key and
// its holder in words, in the error colour, inside the rectangle the list
// gives it.
TEST_F(SettingsScreenPixels, ARefusedBindingIsExplainedInWords) {
    testing::MenuRig rig;
    rig.menu.set_active_tab(settings::SettingsTab::controls);
    // The first control row the tab shows waits for a key.
    std::optional<SettingsRowId> row;
    for (std::uint8_t a = 1; a < 33 && !row; ++a)
        if (const auto r = settings_row_for_action(static_cast<settings::ControlAction>(a));
            r && rig.menu.visible_row_bounds(*r))
            row = r;
    ASSERT_TRUE(row);
    rig.menu.begin_binding_capture(*row);
    rig.menu.capture_scancode(26);  // W, Forward's
    SettingsPresentationSnapshot snapshot = presentation_snapshot(rig.menu.presentation());
    apply_binding_conflict_text(
        rig.menu.presentation(), snapshot, [](std::string_view key) { return english_text(key); },
        nullptr);
    ASSERT_EQ(snapshot.message, "W is already used for Forward.");
    const ui::DrawList list = build_settings_screen(snapshot, context());
    const auto shot = shoot(list, "settings_binding_refused");
    const auto drawn = std::find_if(list.commands().begin(), list.commands().end(),
                                    [&](const ui::DrawCommand& command) {
                                        const auto* t = std::get_if<ui::TextDrawCommand>(&command);
                                        return t && t->text == snapshot.message;
                                    });
    ASSERT_NE(drawn, list.commands().end());
    const ui::DrawRect& r = std::get<ui::TextDrawCommand>(*drawn).rect;
    EXPECT_GT(
        count(shot, static_cast<int>(r.x), static_cast<int>(r.y), static_cast<int>(r.x + r.width),
              static_cast<int>(r.y + r.height), {242, 53, 53, 255}),
        30)
        << "the line is drawn in the error colour";
}

}  // namespace
}  // namespace quarrion::frontend
