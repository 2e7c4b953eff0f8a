// The document-based inventory screen drawn by the OpenGL backend in a real
// window: the collection, the crates page and a finished crate reveal, each
// written as a PNG to QUARRION_SCREENSHOT_DIR when it is set.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>

#include "frontend/inventory/inventory_catalog.h"
#include "frontend/screens/inventory/inventory_view.h"
#include "frontend/screens/inventory/inventory_view_impl.h"
#include "tests/frontend/ui_text/screen_capture_fixture.h"
#include "tests/support/scoped_env.h"
#include "tests/support/source_tree.h"
#include "world/models/kv6_model.h"

namespace quarrion::frontend {
namespace {

namespace fs = std::filesystem;

class InventoryViewScreenshot : public testing::ScreenCaptureFixture {
protected:
    InventoryViewScreenshot() : ScreenCaptureFixture(800, 600, "inventory view") {}

    void SetUp() override {
        ScreenCaptureFixture::SetUp();
        fs::create_directories(root / "fonts");
        for (const char* font : {"fonts/D750-Sans-Medium.ttf", "fonts/Edo.ttf", "fonts/Harrow.ttf"})
            fs::copy_file(dir / font, root / font);
        const fs::path client = dir / "assets" / "client";
        fs::create_directories(client / "ui");
        for (const char* name : {"inventory.rml", "inventory.rcss"})
            fs::copy_file(quarrion::testing::source_dir() / "client/ui" / name,
                          client / "ui" / name);
        fs::copy(quarrion::testing::source_dir() / "client/cosmetics", client / "cosmetics",
                 fs::copy_options::recursive);
        // A red box for the weapon crates; the other families have none.
        world::Kv6Model crate;
        crate.size_x = 12;
        crate.size_y = 8;
        crate.size_z = 8;
        crate.pivot = {6, 4, 4};
        for (std::uint16_t x = 0; x < 12; ++x)
            for (std::uint16_t y = 0; y < 8; ++y)
                for (std::uint16_t z = 0; z < 8; ++z) {
                    world::Kv6Voxel v;
                    v.x = x;
                    v.y = y;
                    v.z = z;
                    v.r = 200;
                    v.g = 40;
                    v.b = 30;
                    v.a = 128;
                    v.visibility = 63;
                    crate.voxels.push_back(v);
                }
        const std::vector<std::uint8_t> bytes = crate.save();
        quarrion::testing::write_file(client / "ui/models/weapons-crate.kv6",
                                      std::string(bytes.begin(), bytes.end()));
        static_cast<InventoryData&>(model) = inventory_preview_fixture();
        model.loaded = true;
    }

    // Until the thumbnail worker has finished a picture or the hero job its
    // mesh; false once `give_up` has passed.
    static bool await_picture(InventoryView::Impl& state,
                              std::chrono::steady_clock::time_point give_up) {
        if (state.pending_thumbnails > 0) {
            InventoryView::Impl::ThumbnailQueue& queue = *state.thumbnail_queue;
            std::unique_lock lock(queue.mutex);
            // In slices: the hero job says nothing on this queue.
            const auto until =
                std::min(give_up, std::chrono::steady_clock::now() + std::chrono::milliseconds(50));
            queue.wake.wait_until(lock, until, [&] { return !queue.finished.empty(); });
        } else if (state.hero_job.valid()) {
            state.hero_job.wait_until(give_up);
        }
        return std::chrono::steady_clock::now() < give_up;
    }

    // Frames until every requested picture has arrived, then one capture.
    render::BackbufferCapture settle_and_shoot(InventoryView& view, const std::string& name) {
        // The worker and the hero job report only through the frames; a
        // frame is drawn when one of them has something to hand over, not
        // in a loop that takes the processor from them.
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        do
            view.prepare(model, true, 1.0F);
        while (!view.previews_ready() && await_picture(view.state(), give_up));
        EXPECT_TRUE(view.previews_ready());
        const render::BackbufferCapture taken = capture(
            [&] {
                view.prepare(model, true, 1.0F);
                return true;
            },
            [&] { return view.draw(); });
        // A PNG no one looks at is not encoded.
        if (std::getenv("QUARRION_SCREENSHOT_DIR") == nullptr) return taken;
        const auto png = gpu::encode_png_rgba8(taken.rgba, taken.width, taken.height);
        quarrion::testing::write_file(output / (name + ".png"),
                                      std::string(png.begin(), png.end()));
        return taken;
    }

    fs::path root = dir / "assets" / "original";
    quarrion::testing::ScopedEnv state{"ZHQ_EMBERLINE_STATE_PATH",
                                       (dir / "state" / "launcher_state.json").string()};
    InventoryMenuModel model;
};

constexpr ui::ColorRgba8 gold{240, 185, 58, 255};
constexpr ui::ColorRgba8 page{16, 20, 27, 255};

TEST_F(InventoryViewScreenshot, CollectionCratesAndRevealDraw) {
    InventoryView view(renderer, root, nullptr);
    ASSERT_TRUE(view.ready()) << view.error();

    const render::BackbufferCapture collection = settle_and_shoot(view, "inventory-collection");
    ASSERT_EQ(collection.width, 800u);
    EXPECT_GT(count(collection, 0, 100, 800, 600, page, 6), 50'000) << "the page background";
    // The experience bar: 2000 of 3750 fills about 117 of its 220 columns.
    const int bar = count(collection, 330, 24, 550, 38, gold, 30);
    EXPECT_GT(bar, 100 * 5);
    EXPECT_LT(bar, 130 * 7);
    // The first card is selected: its gold frame.
    EXPECT_GT(count(collection, 14, 126, 164, 134, gold, 30), 100);

    model.tab = InventoryTab::crates;
    const render::BackbufferCapture crates = settle_and_shoot(view, "inventory-crates");
    // The weapon crate's model shows on its card; the character crate has none.
    const auto red = [](int r, int g, int b) { return r > 120 && g < 90 && b < 90; };
    EXPECT_GT(testing::WindowTextFixture::count(crates, 20, 140, 140, 195, red), 500);
    EXPECT_EQ(testing::WindowTextFixture::count(crates, 152, 140, 272, 195, red), 0);

    // The character crate clicked, then the service's answer to its opening:
    // the selection lands on the next crate, and so do the contents.
    const std::function<ui::Element*(ui::Element*, std::string_view)> with_action =
        [&](ui::Element* from, std::string_view action) -> ui::Element* {
        if (!from->is_text() && from->get_attribute("action") == action) return from;
        for (const auto& child : from->children)
            if (ui::Element* found = with_action(child.get(), action)) return found;
        return nullptr;
    };
    ui::Element* character = with_action(view.state().document, "crate:1");
    ASSERT_NE(character, nullptr);
    const ui::BoxRect& box = character->box.border;
    view.pointer_move(
        {static_cast<int>(box.x + box.width / 2), static_cast<int>(box.y + box.height / 2)});
    view.pointer_button(true);
    view.pointer_button(false);
    view.prepare(model, true, 1.0F);
    EXPECT_EQ(view.state().crate_pool, "characters-v5");
    InventoryData answer = model;
    answer.crates.erase(answer.crates.begin() + 1);
    model.complete(answer);
    (void)settle_and_shoot(view, "inventory-crates-after-opening");
    ASSERT_NE(model.selected_crate(), nullptr);
    EXPECT_EQ(view.state().crate_pool, model.selected_crate()->catalog_version)
        << "the contents follow the selected crate";

    const InventoryCosmetic& prize = model.cosmetics.front();
    InventoryOpening opening;
    opening.crate_id = "crate-7";
    opening.cosmetic_id = prize.id;
    opening.name = prize.name;
    model.reveal = opening;
    view.prepare(model, true, 1.0F);
    view.state().reveal_started = InventoryView::Impl::Clock::now() - std::chrono::seconds(6);
    const render::BackbufferCapture reveal = settle_and_shoot(view, "inventory-reveal");
    EXPECT_FALSE(view.state().revealing);
    // The marker stands over the reel.
    EXPECT_GT(count(reveal, 396, 70, 402, 240, gold, 30), 300);
}

}  // namespace
}  // namespace quarrion::frontend
