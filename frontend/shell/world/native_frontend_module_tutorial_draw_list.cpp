// The 2D layer of the in-match HUD screen, above the world view: the HUD,
// the votes and the chat scaled by the HUD scale, the labels and the
// kick-vote menu in window pixels.
#include <chrono>

#include "frontend/hud/game_hud_presentation.h"
#include "frontend/layout/screen_composition.h"
#include "frontend/screens/kick_vote_presentation.h"
#include "frontend/shell/native_frontend_module_impl.h"
#include "settings/retail_key_names.h"

namespace quarrion::frontend {

namespace {

// Each font is tied to its own measuring function below, so text is measured in the face it is
// meant for.
constexpr std::string_view hud_font = "fonts/Harrow.ttf";
constexpr std::string_view feed_font = "fonts/D750-Sans-Medium.ttf";
constexpr std::string_view message_font = "fonts/Edo.ttf";

}  // namespace

// Layers are added from back to front: world labels, HUD, player names, votes, kick-vote menu,
// chat. Moving an append changes what covers what.
ui::DrawList NativeFrontendModule::Impl::tutorial_world_draw_list() {
    const ui::PixelExtent window{static_cast<std::int32_t>(window_extent.width),
                                 static_cast<std::int32_t>(window_extent.height)};
    const double scale = retail_hud_scale(applied_settings.graphics.hud_scale, window.height);
    // The scaled layers are laid out for this extent and then passed through
    // append_scaled_window_commands with the same scale. Using a different scale in one of the two
    // steps would misplace them.
    const ui::PixelExtent scaled = hud_canvas_extent(window, scale);
    const auto localize = [this](std::string_view key) { return localized_text(key); };
    // Returns a measuring function bound to one font. The font is held as a view, which is fine
    // for the constants above but would dangle for a temporary string.
    const auto measure_in = [this](std::string_view font) {
        return [this, font](std::string_view text, double size) {
            // The parameter named text hides the member of that name, hence this->. Empty text is
            // 0 wide without asking the measurer.
            return text.empty() ? 0.0 : this->text.measure(text, size, font);
        };
    };
    const bool live = live_match_running();

    GameHudPresentationContext context;
    context.extent = scaled;
    context.award_text_opacity = 1000;
    context.measure_hud_text = measure_in(hud_font);
    context.measure_feed_text = measure_in(feed_font);
    context.measure_message_text = measure_in(message_font);
    context.local_player_participates = true;
    // The player counts as dead for exactly as long as the death camera is active.
    context.local_player_alive = !death_camera.active();
    context.localize = localize;

    ui::DrawList list;
    append_world_labels_before_hud(list);
    append_scaled_window_commands(list, GameHudPresentation().build(hud, context), scale);
    // Added after the HUD, unlike the world labels, and unscaled, as name labels are in window
    // pixels.
    append_player_name_labels(list);

    const settings::KeyTextLookup key_text =
        [this](std::string_view key) -> std::optional<std::string> { return localized_text(key); };
    const settings::ControlsSettings& controls = applied_settings.controls;
    // Looked up on each frame, so a key bound anew in the settings shows in the vote prompt on the
    // next one.
    const std::array<std::string, 3> vote_keys = {
        settings::retail_binding_name(controls.binding(settings::ControlAction::map_vote_1),
                                      key_text),
        settings::retail_binding_name(controls.binding(settings::ControlAction::map_vote_2),
                                      key_text),
        settings::retail_binding_name(controls.binding(settings::ControlAction::map_vote_3),
                                      key_text)};
    append_scaled_window_commands(list, GenericVotingPresentation().build(votes, scaled, vote_keys),
                                  scale);

    // The kick-vote menu lives only on the HUD of a live match; anywhere
    // else it closes on the next frame.
    const auto now = std::chrono::steady_clock::now();
    const std::optional<std::chrono::steady_clock::time_point> previous = kick_vote_drawn_at;
    // Updated even while the menu is hidden. Otherwise the first tick after opening would cover
    // the whole time since the menu was last drawn, instead of about one frame.
    kick_vote_drawn_at = now;
    if (kick_vote_menu.visible) {
        if (live && navigation.active() == FrontendScreen::GameHud) {
            // The roster is renewed before the tick. The very first frame has no previous time, so
            // it refreshes the roster but does not tick.
            refresh_kick_vote_roster();
            if (previous)
                kick_vote_menu.tick(std::chrono::duration<double>(now - *previous).count());
        } else {
            kick_vote_menu.close();
        }
    }
    // Tested again because the block above can close the menu. Its commands are copied as they
    // are, since the menu is not scaled.
    if (kick_vote_menu.visible)
        for (const ui::DrawCommand& command :
             KickVoteMenuPresentation().build(kick_vote_menu).commands())
            list.push(command);

    // Takes the font on each call instead of being bound to one, as the chat asks for it together
    // with the text.
    const ChatMeasure chat_measure = [this](std::string_view text, double size,
                                            std::string_view font) {
        return text.empty() ? 0.0 : this->text.measure(text, size, font);
    };
    append_scaled_window_commands(list, GameChatPresentation().build(chat, scaled, chat_measure),
                                  scale);
    return list;
}

}  // namespace quarrion::frontend
