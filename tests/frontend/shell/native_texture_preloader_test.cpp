/*
 * Runs the texture preloader against PNGs written to a temporary folder. Each test starts a batch
 * from a list of requests, worker threads decode the files, and the test's own thread hands the
 * results to a renderer through pump_uploads. The tests wait for the workers wherever an exact
 * upload count matters, then read the outcome from snapshot, which gives the batch number, state
 * and counters. Refused starts, missing files, a renderer that takes no textures and a stop in
 * mid-batch are covered beside the normal path.
 */
#include "frontend/shell/native_texture_preloader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "render/ui_renderer.h"
#include "tests/render/render_fixture.h"
#include "tests/support/temp_dir.h"

namespace quarrion::frontend {
namespace {

using assets::PreloadBatchState;
using render::TextureFilter;
using render::TextureQualityTier;

// The asset root is <tmp>/assets; the fallback root is <tmp>/client beside it.
class PreloaderTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so the tests may take the renderer as
    // ready.
    void SetUp() override {
        std::filesystem::create_directories(root());
        ASSERT_TRUE(renderer.initialize(render::testing::recording_config(root())))
            << renderer.last_error();
    }

    std::filesystem::path root() const { return dir / "assets"; }
    // The picture is square, so its side length alone can tell a test which file was read.
    void png(const std::string& relative, std::uint32_t side = 2) {
        render::testing::write_png(root(), relative, side, side, 10, 20, 30);
    }

    // The filter is part of the key: "png/ui/a.png" gives "png/ui/a.png|linear" by default. The
    // same path can thus be asked for once per filter without a duplicate key. The weight is fixed
    // at 1.
    static TexturePreloadRequest request(std::string path, bool required = true,
                                         TextureFilter filter = TextureFilter::linear) {
        return {path + (filter == TextureFilter::linear ? "|linear" : "|nearest"), path, filter, 1,
                required};
    }

    // Waits until the workers have settled every job they can decode.
    void wait_decoded(std::uint64_t count) {
        // Failed jobs count as settled too, so a missing file does not hold the loop until the
        // deadline. The ASSERT only leaves this helper: after a timeout the calling test carries
        // on, already marked as failed.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (;;) {
            const auto s = preloader.snapshot();
            if (s.decoded + s.failed >= count) return;
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the workers never finished";
            std::this_thread::yield();
        }
    }

    // Releases each texture as it collects its key, so the handles in the list are dead
    // afterwards.
    std::vector<std::string> keys(const std::vector<PreloadedTexture>& uploaded) {
        std::vector<std::string> out;
        for (const PreloadedTexture& t : uploaded) {
            out.push_back(t.key);
            EXPECT_TRUE(renderer.release_texture(t.texture.texture));
        }
        return out;
    }

    // Members are destroyed in reverse order: the preloader goes first, then the renderer, and the
    // folder the workers read from last.
    quarrion::testing::TempDir dir;
    render::UiRenderer renderer;
    NativeTexturePreloader preloader;
};

TEST_F(PreloaderTest, RefusedStartsLeaveItIdleAndCancelWhatRan) {
    png("png/ui/a.png");
    ASSERT_TRUE(preloader.start(root(), {request("png/ui/a.png")}, TextureQualityTier::medium, 1));
    const std::uint64_t running_batch = preloader.snapshot().batch;

    struct Case {
        const char* name;
        std::filesystem::path root;
        std::vector<TexturePreloadRequest> requests;
        std::uint64_t workers;
    };
    const std::filesystem::path r = root();
    // Worker counts of 0 and 5 lie just outside the 1 to 4 that the other tests start with.
    // "png/../../a.png" begins inside the root but normalises to "../a.png". The empty key and the
    // zero weight are spelled out because request() cannot produce them.
    const std::vector<Case> cases = {
        {"no workers", r, {request("png/ui/a.png")}, 0},
        {"five workers", r, {request("png/ui/a.png")}, 5},
        {"empty root", {}, {request("png/ui/a.png")}, 1},
        {"relative root", "assets", {request("png/ui/a.png")}, 1},
        {"leading ..", r, {request("../png/a.png")}, 1},
        {"inner ..", r, {request("png/../../a.png")}, 1},
        {"absolute path", r, {request((r / "png/ui/a.png").string())}, 1},
        {"empty key", r, {{"", "png/ui/a.png", TextureFilter::linear, 1, true}}, 1},
        {"zero weight", r, {{"k", "png/ui/a.png", TextureFilter::linear, 0, true}}, 1},
        {"duplicate key", r, {request("png/ui/a.png"), request("png/ui/a.png")}, 1},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(preloader.start(c.root, c.requests, TextureQualityTier::medium, c.workers))
            << c.name;
    const auto s = preloader.snapshot();
    EXPECT_EQ(s.batch, running_batch) << "a refused start begins no batch";
    EXPECT_EQ(s.state, PreloadBatchState::Cancelled);
    // The first batch's picture may have been decoded before the cancel; even then it must not be
    // uploaded.
    EXPECT_TRUE(keys(preloader.pump_uploads(renderer, 4)).empty());
}

TEST_F(PreloaderTest, EmptyListIsCompleteAtOnce) {
    // Nothing is pumped before the snapshot: a batch without jobs completes without an upload, and
    // its progress is exactly 1.0 although its total weight is zero.
    ASSERT_TRUE(preloader.start(root(), {}, TextureQualityTier::high, 2));
    const auto s = preloader.snapshot();
    EXPECT_EQ(s.state, PreloadBatchState::Complete);
    EXPECT_EQ(s.progress, 1.0);
}

TEST_F(PreloaderTest, UploadsInRequestOrderWithinTheBudget) {
    png("png/ui/a.png", 4);
    png("png/low/hud/b.png", 3);  // asked for as png/high/..., read at the low tier
    png("png/ui/c.png");
    render::testing::write_png(dir.path(), "client/png/ui/d.png", 5, 5, 1, 2, 3);  // fallback root
    png("png/ui/e.png");
    const std::vector<TexturePreloadRequest> requests = {
        request("png/ui/a.png", true, TextureFilter::nearest), request("png/high/hud/b.png"),
        request("png/ui/c.png"), request("png/ui/d.png"), request("png/ui/e.png")};
    ASSERT_TRUE(preloader.start(root(), requests, TextureQualityTier::low, 2));
    // With all five jobs settled, each pump is limited by its budget alone: 0, then 2, 2 and the
    // last 1. Two workers may finish out of order, yet the keys must follow the request list.
    wait_decoded(5);
    EXPECT_EQ(preloader.snapshot().failed, 0u);

    EXPECT_TRUE(preloader.pump_uploads(renderer, 0).empty());
    const auto first = preloader.pump_uploads(renderer, 2);
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0].texture.extent, (render::UiExtent{4, 4}));
    EXPECT_EQ(first[1].texture.extent, (render::UiExtent{3, 3}));
    EXPECT_EQ(keys(first), (std::vector<std::string>{requests[0].key, requests[1].key}));
    const auto second = preloader.pump_uploads(renderer, 2);
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(second[1].texture.extent, (render::UiExtent{5, 5})) << "read from the client folder";
    EXPECT_EQ(keys(second), (std::vector<std::string>{requests[2].key, requests[3].key}));
    EXPECT_EQ(keys(preloader.pump_uploads(renderer, 2)),
              (std::vector<std::string>{requests[4].key}));
    const auto s = preloader.snapshot();
    EXPECT_EQ(s.state, PreloadBatchState::Complete);
    // The count stays at 5 although keys has already released the textures.
    EXPECT_EQ(s.ready, 5u);
}

TEST_F(PreloaderTest, FailuresNameTheirCauseAndRequiredOnesFailTheBatch) {
    png("png/ui/a.png");
    ASSERT_TRUE(preloader.start(root(),
                                {request("png/ui/a.png", false), request("png/ui/gone.png")},
                                TextureQualityTier::medium, 2));
    wait_decoded(2);
    // The failed job does not hold back the other one: a.png still uploads from the batch that
    // ends as Failed.
    EXPECT_EQ(keys(preloader.pump_uploads(renderer, 4)).size(), 1u);
    auto s = preloader.snapshot();
    EXPECT_EQ(s.state, PreloadBatchState::Failed);
    // A job is named by its batch and its place in the request list, so 1 is gone.png.
    const auto missing = preloader.error_for({s.batch, 1});
    ASSERT_TRUE(missing);
    EXPECT_NE(missing->find((dir.path() / "client/png/ui/gone.png").lexically_normal().string()),
              std::string::npos)
        << *missing;

    render::UiRenderer refusing;  // never initialised: refuses every texture
    ASSERT_TRUE(preloader.start(root(), {request("png/ui/a.png")}, TextureQualityTier::medium, 1));
    wait_decoded(1);
    // Decoding succeeds here, so the failure comes from the upload step, and the job's error is
    // the renderer's own text.
    EXPECT_TRUE(preloader.pump_uploads(refusing, 4).empty());
    s = preloader.snapshot();
    EXPECT_EQ(s.state, PreloadBatchState::Failed);
    EXPECT_EQ(preloader.error_for({s.batch, 0}), std::string(refusing.last_error()));
}

TEST_F(PreloaderTest, StopWhileDecodingJoinsAndKeepsTheCancelledBatch) {
    std::vector<TexturePreloadRequest> requests;
    for (int i = 0; i < 40; ++i) {
        const std::string path = "png/ui/t" + std::to_string(i) + ".png";
        png(path, 64);
        requests.push_back(request(path));
    }
    // There is no wait_decoded before the stop, so workers may still be busy when it comes. The
    // second stop must change nothing.
    ASSERT_TRUE(preloader.start(root(), requests, TextureQualityTier::medium, 4));
    preloader.stop();
    preloader.stop();
    const auto s = preloader.snapshot();
    EXPECT_EQ(s.state, PreloadBatchState::Cancelled);
    // The budget of 64 exceeds the 40 requests, so an empty result cannot be down to the budget.
    EXPECT_TRUE(preloader.pump_uploads(renderer, 64).empty());
}

}  // namespace
}  // namespace quarrion::frontend
