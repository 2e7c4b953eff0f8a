// The settings screen's per-frame CPU work against the 8 ms frame budget: the
// menu's presentation(), the snapshot made from it and the draw list built
// from that, on the controls tab (39 rows, the longest) with a key-name
// lookup installed, as the frontend does every frame the screen is shown.
#include <cstdio>

#include "bench/best_of.h"
#include "frontend/settings/settings_menu_model.h"
#include "frontend/settings/settings_presentation.h"

namespace {

using namespace quarrion;

constexpr double frame_budget_ms = 8.0;
constexpr int frames = 2000;

}  // namespace

int main() {
    // The menu is built on this session, so the session is declared first and outlives it.
    settings::SettingsSession session(settings::retail_default_settings());
    frontend::SettingsMenuEnvironment env;
    env.languages = {{"en", "English"}, {"de", "Deutsch"}};
    env.resolutions = {{800, 600}, {1280, 720}, {1920, 1080}};
    env.graphics_apis = {settings::GraphicsApi::opengl};
    frontend::SettingsMenuModel menu(session, env);
    // Hands each id back as its own text, so the lookup's call and string copy are in the timing
    // but no real key-name search is.
    menu.set_key_text_lookup(
        [](std::string_view id) -> std::optional<std::string> { return std::string(id); });
    menu.set_active_tab(settings::SettingsTab::controls);
    menu.pointer_move(ui::Point{400, 200});
    const frontend::SettingsPresentationContext context{{1920, 1080}, 1000};
    const frontend::SettingsPresentation drawing;

    // Every timed step adds its result sizes here, and the sums decide the exit code, so the
    // compiler can't drop the work as unused.
    std::size_t rows = 0, commands = 0;
    // best_of times a batch of 2,000 frames in seconds; this turns it into milliseconds for one
    // frame. A batch of 0.2 s gives 0.2 * 1000 / 2000 = 0.1 ms.
    const auto per_frame_ms = [&](auto&& step) {
        return bench::best_of(5,
                              [&] {
                                  for (int i = 0; i < frames; ++i)
                                      step();
                              }) *
               1000.0 / frames;
    };
    const double presentation_ms = per_frame_ms([&] { rows += menu.presentation().rows.size(); });
    // Made once outside the timing, so the next step measures the snapshot alone; the snapshot
    // below does the same for build.
    const auto presented = menu.presentation();
    const double snapshot_ms =
        per_frame_ms([&] { rows += frontend::presentation_snapshot(presented).rows.size(); });
    const auto snapshot = frontend::presentation_snapshot(presented);
    const double build_ms =
        per_frame_ms([&] { commands += drawing.build(snapshot, context).size(); });
    // The three steps chained with nothing kept between frames, measured directly instead of
    // adding up the figures above.
    const double frame_ms = per_frame_ms([&] {
        commands +=
            drawing.build(frontend::presentation_snapshot(menu.presentation()), context).size();
    });

    std::printf("settings controls tab: %zu rows, %zu visible-list commands\n",
                presented.rows.size(), drawing.build(snapshot, context).size());
    std::printf("  presentation()  %8.4f ms\n", presentation_ms);
    std::printf("  snapshot        %8.4f ms\n", snapshot_ms);
    std::printf("  build           %8.4f ms\n", build_ms);
    std::printf("  whole frame     %8.4f ms = %.3f%% of the %.0f ms budget\n", frame_ms,
                100.0 * frame_ms / frame_budget_ms, frame_budget_ms);
    // Fails the run if the menu gave no rows and the drawing no commands, since the times would
    // then mean nothing.
    return rows + commands == 0 ? 1 : 0;
}
