/*
 * Drives the UI renderer on a recording device, apart from one case that asks for a real backend,
 * and checks its contract: the configurations initialize refuses, the order of begin, end, resize
 * and shutdown, the settings recorded for its views, and the thread that owns it. The renderer
 * tests start from a valid configuration over a temporary directory, change what they want to
 * vary, and read the outcome from the return value together with last_error. Finished frames come
 * back through testing::recorded after end_frame. Error sentences are compared in full, so
 * rewording one in the renderer means rewording it here.
 */
#include <gtest/gtest.h>

#include <array>
#include <thread>

#include "render/gpu/device.h"
#include "render/ui_renderer.h"
#include "render_fixture.h"
#include "tests/support/temp_dir.h"

namespace quarrion::render {
namespace {

using testing::recording_config;

TEST(UiRendererInit, RejectsBadConfigurationsWithTheirSentence) {
    quarrion::testing::TempDir dir;
    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas below cannot capture; the temporary directory
        // reaches them as the second argument instead.
        void (*change)(UiRendererConfig&, const std::filesystem::path&);
        // An owning string, because the last case builds its message from the temporary path at
        // run time.
        std::string message;
    };
    const Case cases[] = {
        {"no window", [](UiRendererConfig& c, const auto&) { c.native_window = nullptr; },
         "a native window handle is required for UI rendering"},
        {"zero drawable",
         [](UiRendererConfig& c, const auto&) {
             // One zero side is enough to be refused, even though the other is valid.
             c.drawable_extent = {0, 10};
         },
         "drawable and design extents must be non-zero"},
        {"zero design",
         [](UiRendererConfig& c, const auto&) {
             c.design_extent = {800, 0};
         },
         "drawable and design extents must be non-zero"},
        {"wide drawable",
         [](UiRendererConfig& c, const auto&) {
             // 65536 is one past the largest 16-bit value; 65535 is accepted further down.
             c.drawable_extent = {65536, 1};
         },
         "drawable or design extent exceeds the UI coordinate limits"},
        {"negative design",
         [](UiRendererConfig& c, const auto&) {
             // A negative side falls under the limit sentence, not the non-zero one, so the two
             // checks must stay distinct.
             c.design_extent = {-1, 600};
         },
         "drawable or design extent exceeds the UI coordinate limits"},
        {"asset root", [](UiRendererConfig& c, const auto& d) { c.asset_root = d / "missing"; },
         "configured asset root is not an accessible directory"},
        {"shader root", [](UiRendererConfig& c, const auto& d) { c.shader_root = d / "missing"; },
         "configured shader root is not an accessible directory"},
        {"other backend",
         [](UiRendererConfig& c, const auto&) {
             // The backend request is meant for a real device, so recording has to be off for this
             // case.
             c.record_only = false;
             c.backend = GraphicsBackend::vulkan;
         },
         "graphics device failed to initialize the requested graphics backend"},
        {"missing shader", [](UiRendererConfig& c, const auto& d) { c.shader_root = d; },
         "unable to read compiled shader: " + (dir / "glsl" / "vs_ui.bin").string()},
    };
    // A new renderer and a new configuration per case keep one failure from colouring the next.
    for (const Case& c : cases) {
        UiRendererConfig config = recording_config(dir.path());
        c.change(config, dir.path());
        UiRenderer renderer;
        EXPECT_FALSE(renderer.initialize(config)) << c.what;
        EXPECT_EQ(renderer.last_error(), c.message) << c.what;
        EXPECT_FALSE(renderer.is_initialized()) << c.what;
        // A refused initialize leaves no device behind, whichever check turned it down.
        EXPECT_EQ(renderer.device(), nullptr) << c.what;
    }
}

TEST(UiRendererInit, MissingFragmentShaderNamesItsPath) {
    quarrion::testing::TempDir dir;
    // With both shaders absent the vertex file is the one reported, so it has to exist here for
    // the failure to move on to the fragment file.
    dir.write("glsl/vs_ui.bin", std::string("#version 330 core\nvoid main(){}\n"));
    UiRendererConfig config = recording_config(dir.path());
    config.shader_root = dir.path();
    UiRenderer renderer;
    EXPECT_FALSE(renderer.initialize(config));
    EXPECT_EQ(renderer.last_error(),
              "unable to read compiled shader: " + (dir / "glsl" / "fs_ui.bin").string());
}

TEST(UiRendererInit, AcceptsTheLargestDrawableAndRefusesASecondInitialize) {
    quarrion::testing::TempDir dir;
    UiRenderer renderer;
    // 65535 is the upper bound itself, and a height of 1 is the smallest non-zero side.
    ASSERT_TRUE(renderer.initialize(recording_config(dir.path(), {65535, 1})))
        << renderer.last_error();
    EXPECT_TRUE(renderer.last_error().empty());
    EXPECT_EQ(renderer.active_backend(), GraphicsBackend::automatic);  // the recorder
    // The refusal does not depend on the new configuration, which is valid; the renderer has to be
    // shut down first, after which the same call succeeds.
    EXPECT_FALSE(renderer.initialize(recording_config(dir.path())));
    EXPECT_EQ(renderer.last_error(), "graphics device UI renderer is already initialized");
    renderer.shutdown();
    EXPECT_FALSE(renderer.is_initialized());
    renderer.shutdown();  // twice is harmless
    EXPECT_TRUE(renderer.initialize(recording_config(dir.path())));
}

TEST(UiRendererBackends, NamesAndSupportedList) {
    // The cast value 6 matches no named backend and exercises the fallback name.
    const std::pair<GraphicsBackend, std::string_view> names[] = {
        {GraphicsBackend::automatic, "Auto"},         {GraphicsBackend::direct3d11, "Direct3D 11"},
        {GraphicsBackend::direct3d12, "Direct3D 12"}, {GraphicsBackend::vulkan, "Vulkan"},
        {GraphicsBackend::opengl, "OpenGL"},          {GraphicsBackend::metal, "Metal"},
        {static_cast<GraphicsBackend>(6), "Unknown"},
    };
    for (const auto& [backend, name] : names)
        EXPECT_EQ(graphics_backend_name(backend), name);
    const auto supported = supported_graphics_backends();
    // Fatal on purpose: calling front() on an empty vector is undefined.
    ASSERT_FALSE(supported.empty());
    EXPECT_EQ(supported.front(), GraphicsBackend::automatic);
    // The comparison covers order as well as content, with automatic ahead of the concrete
    // backend.
    EXPECT_EQ(supported, (std::vector{GraphicsBackend::automatic, GraphicsBackend::opengl}));
}

// Where a design-space point lands in normalised device coordinates.
std::array<float, 2> project(const gpu::ViewSettings& view, float x, float y) {
    // The matrix is stored by columns, so x scales by p[0], y by p[5], and the translation sits in
    // p[12] and p[13]. Depth is taken as 0 and w as 1, which suits a flat projection without
    // perspective.
    const auto& p = view.proj;
    return {p[0] * x + p[4] * y + p[12], p[1] * x + p[5] * y + p[13]};
}

TEST(UiRendererFrame, ConfiguresTheFourViewsEveryFrame) {
    quarrion::testing::TempDir dir;
    UiRenderer renderer;
    ASSERT_TRUE(renderer.initialize(recording_config(dir.path(), {1600, 900})));
    // Nothing is drawn in this frame, so the settings checked below come from the frame bracket
    // itself and not from a draw call.
    ASSERT_TRUE(renderer.begin_frame());
    ASSERT_TRUE(renderer.end_frame());
    const gpu::Frame& frame = testing::recorded(renderer);
    for (gpu::ViewId view : {0, 25, 26, 27}) {
        EXPECT_TRUE(frame.touched[view]) << view;
        EXPECT_EQ(frame.views[view].rect, (gpu::Rect16{0, 0, 1600, 900})) << view;
        EXPECT_EQ(frame.views[view].mode, gpu::ViewMode::sequential) << view;
    }
    EXPECT_EQ(frame.views[0].name, "Quarrion UI clear");
    EXPECT_EQ(frame.views[25].name, "Quarrion UI window layer");
    EXPECT_EQ(frame.views[26].name, "Quarrion Classic UI");
    EXPECT_EQ(frame.views[27].name, "Quarrion UI window overlay");
    // View 0 does the colour clear. A clear on view 26 would wipe out what the window layer
    // beneath it had drawn.
    EXPECT_EQ(frame.views[0].clear_flags, gpu::clear::color);
    EXPECT_EQ(frame.views[0].clear_rgba, 0x112233ffU);
    EXPECT_EQ(frame.views[26].clear_flags, gpu::clear::none);
    EXPECT_TRUE(frame.draws.empty());

    // 1600 x 900 letterboxes 800 x 600 at scale 1.5 with 200-pixel margins.
    struct Case {
        gpu::ViewId view;
        float x, y, ndc_x, ndc_y;
    };
    // Views 25 and 27 take window pixels, so (800, 450) is the centre of 1600 x 900. View 26 takes
    // design units: its origin lies at pixel 200, and 2 * 200 / 1600 - 1 gives -0.75. Design x of
    // -200 / 1.5 is pixel 0, hence -1. Y points down on screen and up in device coordinates, so
    // the top edge is +1.
    const Case cases[] = {
        {25, 0, 0, -1.0F, 1.0F},      {25, 1600, 900, 1.0F, -1.0F},
        {26, 0, 0, -0.75F, 1.0F},  // design origin on the viewport's corner
        {26, 800, 600, 0.75F, -1.0F}, {26, -200.0F / 1.5F, 0, -1.0F, 1.0F},  // margin reachable
        {27, 800, 450, 0.0F, 0.0F},
    };
    for (const Case& c : cases) {
        const auto ndc = project(frame.views[c.view], c.x, c.y);
        EXPECT_NEAR(ndc[0], c.ndc_x, 1e-5) << c.view << ' ' << c.x;
        EXPECT_NEAR(ndc[1], c.ndc_y, 1e-5) << c.view << ' ' << c.y;
    }
}

TEST(UiRendererFrame, BracketsAndResizeFollowTheLifecycle) {
    quarrion::testing::TempDir dir;
    UiRenderer renderer;
    EXPECT_FALSE(renderer.begin_frame());
    EXPECT_EQ(renderer.last_error(), "cannot begin a frame before renderer initialization");
    // Initialization is checked before the size; {10, 10} would be a valid extent.
    EXPECT_FALSE(renderer.resize({10, 10}));
    EXPECT_EQ(renderer.last_error(), "cannot resize an uninitialized graphics device UI renderer");
    ASSERT_TRUE(renderer.initialize(recording_config(dir.path())));
    EXPECT_FALSE(renderer.end_frame());
    EXPECT_EQ(renderer.last_error(), "end_frame requires an open UI frame on the renderer thread");
    ASSERT_TRUE(renderer.begin_frame());
    // A refused second begin must not close or restart the open frame, which the end_frame below
    // relies on.
    EXPECT_FALSE(renderer.begin_frame());
    EXPECT_EQ(renderer.last_error(), "a UI frame is already open");
    EXPECT_FALSE(renderer.resize({10, 10}));
    EXPECT_EQ(renderer.last_error(), "cannot resize while a UI frame is open");
    ASSERT_TRUE(renderer.end_frame());  // the first frame stayed open
    // Copied out as a number, since the next frame brings a new recording.
    const std::uint32_t first = testing::recorded(renderer).number;
    ASSERT_TRUE(renderer.begin_frame());
    ASSERT_TRUE(renderer.end_frame());
    EXPECT_EQ(testing::recorded(renderer).number, first + 1);  // an empty frame still advances

    // The same 16-bit limit as in initialize, but reported with a sentence of its own.
    EXPECT_FALSE(renderer.resize({65536, 10}));
    EXPECT_EQ(renderer.last_error(),
              "drawable extent exceeds graphics device's 16-bit view rectangle limit");
    // A zero side is accepted here, unlike in initialize: it marks the drawable as minimized, and
    // frames are refused until a later resize makes both sides non-zero.
    EXPECT_TRUE(renderer.resize({0, 720}));
    EXPECT_FALSE(renderer.begin_frame());
    EXPECT_EQ(renderer.last_error(), "cannot begin a frame while the drawable is minimized");
    EXPECT_FALSE(renderer.end_frame());  // the failed begin left the frame closed
    EXPECT_TRUE(renderer.resize({1280, 720}));
    EXPECT_TRUE(renderer.begin_frame());
    // Read while the frame is still open, so begin_frame has already applied the new extent.
    EXPECT_EQ(renderer.device()->view_settings(0).rect, (gpu::Rect16{0, 0, 1280, 720}));
}

TEST(UiRendererFrame, PresentationOptionsOnABackendThatNeedsARestart) {
    quarrion::testing::TempDir dir;
    UiRenderer renderer;
    EXPECT_FALSE(renderer.set_presentation_options(true, 4));
    EXPECT_EQ(renderer.last_error(), "graphics device UI renderer is not initialized");
    UiRendererConfig config = recording_config(dir.path());
    config.vsync = true;
    config.multisample_samples = 2;
    ASSERT_TRUE(renderer.initialize(config));
    // Both options given at initialization reach the device as reset flags, with two samples
    // mapping to msaa_x2.
    EXPECT_EQ(renderer.device()->reset_flags(), gpu::reset::vsync | gpu::reset::msaa_x2);
    EXPECT_EQ(renderer.active_multisample_samples(), 2);

    // The recorder is not one of the backends that switch at once.
    EXPECT_TRUE(renderer.set_presentation_options(true, 8));
    // The call succeeds yet the active count stays at 2; the wish for 8 is kept as pending, and
    // the device flags do not move.
    EXPECT_EQ(renderer.active_multisample_samples(), 2);
    EXPECT_TRUE(renderer.multisample_restart_pending());
    EXPECT_EQ(renderer.device()->reset_flags(), gpu::reset::vsync | gpu::reset::msaa_x2);
    EXPECT_TRUE(renderer.set_presentation_options(false, 8));  // vsync resets, count kept
    EXPECT_EQ(renderer.device()->reset_flags(), gpu::reset::msaa_x2);
    // Asking for the count already in use withdraws the pending change, so no restart is needed
    // any more.
    EXPECT_TRUE(renderer.set_presentation_options(false, 2));
    EXPECT_FALSE(renderer.multisample_restart_pending());

    ASSERT_TRUE(renderer.begin_frame());
    // Sample count 2 is already active, but vsync would change; the open frame blocks the call.
    EXPECT_FALSE(renderer.set_presentation_options(true, 2));
    EXPECT_EQ(renderer.last_error(),
              "graphics device UI presentation options cannot change during an open frame");
}

TEST(UiRendererThreads, OtherThreadsAreRefusedIncludingShutdown) {
    quarrion::testing::TempDir dir;
    UiRenderer renderer;
    ASSERT_TRUE(renderer.initialize(recording_config(dir.path())));
    // The worker stores its results and the checks run after join, which makes these writes
    // visible to the main thread.
    std::string begin_error, options_error, capture_error, shutdown_error;
    bool still_initialized = false;
    std::thread other([&] {
        // The return values are left aside; each error is copied straight after its call, before
        // the next one can replace it.
        renderer.begin_frame();
        begin_error = renderer.last_error();
        renderer.set_presentation_options(false, 0);
        options_error = renderer.last_error();
        renderer.request_backbuffer_capture();
        capture_error = renderer.last_error();
        renderer.shutdown();
        shutdown_error = renderer.last_error();
        still_initialized = renderer.is_initialized();
    });
    other.join();
    // For begin_frame a foreign thread gets the same sentence as a missing initialization,
    // although the renderer is initialized.
    EXPECT_EQ(begin_error, "cannot begin a frame before renderer initialization");
    EXPECT_EQ(options_error,
              "graphics device UI presentation options changed from a non-owner thread");
    EXPECT_EQ(capture_error,
              "graphics device UI renderer used from a thread other than its initializing thread");
    EXPECT_EQ(shutdown_error,
              "cannot shut down the graphics device UI renderer from a thread other than its "
              "initializing thread");
    EXPECT_TRUE(still_initialized);
    // The owner can still work, and the foreign begin_frame opened nothing, or this call would
    // report an open frame.
    EXPECT_TRUE(renderer.begin_frame());
}

}  // namespace
}  // namespace quarrion::render
