/*
 * Checks the decisions made when settings meet the running window and renderer: whether the
 * display mode already matches, whether a restart notice is due, what the settings menu may offer,
 * and which backend to start with. The functions take plain values and return a result, so no
 * window is opened. The cases mostly pin down the fallbacks for missing, repeated or unknown
 * input.
 */
#include "frontend/settings/settings_apply.h"

#include <gtest/gtest.h>

namespace {

using namespace quarrion;
using namespace quarrion::frontend;
using platform::FullscreenKind;

TEST(SettingsApply, DisplayModeCurrent) {
    settings::ClientSettings s = settings::retail_default_settings();  // borderless 800 x 600
    struct Case {
        bool fullscreen_setting, borderless_setting, window_fullscreen;
        FullscreenKind kind;
        platform::WindowExtent extent;
        bool current;
    };
    // Borderless needs a borderless fullscreen window of any size. Exclusive needs the exclusive
    // kind and the stored 800 x 600, so 1024 x 768 fails. In a window the fullscreen kind and the
    // borderless setting are ignored and the size must match, so 800 x 601 fails by one row.
    const Case cases[] = {
        {true, true, true, FullscreenKind::borderless, {1920, 1080}, true},  // size not checked
        {true, true, true, FullscreenKind::exclusive, {800, 600}, false},
        {true, true, false, FullscreenKind::exclusive, {800, 600}, false},
        {true, false, true, FullscreenKind::exclusive, {800, 600}, true},
        {true, false, true, FullscreenKind::exclusive, {1024, 768}, false},
        {false, true, false, FullscreenKind::exclusive, {800, 600}, true},
        {false, false, false, FullscreenKind::borderless, {800, 601}, false},
        {false, true, true, FullscreenKind::borderless, {800, 600}, false},
    };
    for (const Case& c : cases) {
        // Both flags are set anew for each case, so sharing one settings object carries nothing
        // over.
        s.main.fullscreen = c.fullscreen_setting;
        s.graphics.fullscreen_mode = c.borderless_setting;
        EXPECT_EQ(display_mode_current(s, c.window_fullscreen, c.kind, c.extent), c.current)
            << c.fullscreen_setting << c.borderless_setting << c.window_fullscreen
            << static_cast<int>(c.kind) << ' ' << c.extent.width;
    }
}

TEST(SettingsApply, RestartNotice) {
    const auto before = settings::retail_default_settings();
    auto after = before;
    // A true first argument asks for the notice even when nothing changed. Otherwise changed
    // antialiasing calls for it, and only if the last argument is true.
    EXPECT_TRUE(restart_notice_needed(true, before, after, false));
    EXPECT_FALSE(restart_notice_needed(false, before, after, true));
    after.graphics.antialiasing = 4;
    EXPECT_TRUE(restart_notice_needed(false, before, after, true));
    EXPECT_FALSE(restart_notice_needed(false, before, after, false));
}

TEST(SettingsApply, MenuEnvironmentFromTheWindowAndRenderer) {
    // The first two modes differ just in refresh rate and must become one resolution.
    const platform::DisplayMode modes[] = {
        {1920, 1080, 60000}, {1920, 1080, 144000}, {1280, 720, 60000}};
    SettingsMenuSources sources;
    sources.context = SettingsMenuContext::pause_menu;
    sources.active_backend = render::GraphicsBackend::opengl;
    sources.display_modes = modes;
    // The value 9 is outside the enum, to see how an unknown backend is translated.
    sources.backends = {render::GraphicsBackend::automatic, render::GraphicsBackend::opengl,
                        static_cast<render::GraphicsBackend>(9)};
    const auto env = settings_menu_environment(sources);
    EXPECT_TRUE(env.antialiasing_live);
    EXPECT_TRUE(env.show_antialiasing && env.show_shader_quality);
    // Duplicates go and the order of the display modes stays.
    EXPECT_EQ(env.resolutions, (std::vector<settings::Resolution>{{1920, 1080}, {1280, 720}}));
    // No languages were given, so English is offered by itself.
    EXPECT_EQ(env.languages, (std::vector<SettingsLanguageOption>{{"en", "English"}}));
    // The unknown backend becomes automatic and keeps its place, so the result has as many entries
    // as the input and automatic appears twice.
    EXPECT_EQ(env.graphics_apis,
              (std::vector<settings::GraphicsApi>{settings::GraphicsApi::automatic,
                                                  settings::GraphicsApi::opengl,
                                                  settings::GraphicsApi::automatic}));
    EXPECT_FALSE(env.favorite_available);

    SettingsMenuSources bare;
    // With no display modes the current size becomes the one resolution on offer. The language
    // given here replaces the English fallback and isn't added to it.
    bare.current = {1366, 768};
    bare.active_backend = render::GraphicsBackend::direct3d11;
    bare.languages = {{"de", "Deutsch"}};
    const auto fallback = settings_menu_environment(bare);
    EXPECT_FALSE(fallback.antialiasing_live);
    EXPECT_EQ(fallback.resolutions, (std::vector<settings::Resolution>{{1366, 768}}));
    EXPECT_EQ(fallback.languages.size(), 1u);
}

TEST(SettingsApply, StoredApiThisBuildCannotRunStartsOnAutomatic) {
    // The list comes from the build itself, so these expectations hold where OpenGL is supported
    // and Vulkan is not: the first is kept and the second gives way to automatic.
    const auto supported = render::supported_graphics_backends();
    EXPECT_EQ(startup_graphics_backend(settings::GraphicsApi::opengl, supported),
              render::GraphicsBackend::opengl);
    EXPECT_EQ(startup_graphics_backend(settings::GraphicsApi::vulkan, supported),
              render::GraphicsBackend::automatic);
    EXPECT_EQ(startup_graphics_backend(settings::GraphicsApi::automatic, supported),
              render::GraphicsBackend::automatic);
}

}  // namespace
