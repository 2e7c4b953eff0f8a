// The chat entry line and the map vote cast of a live match: opening and
// closing the line around the window's text input, and handing the chat line
// and the vote to the live connection's send queue.
#include "audio/openal_frontend_audio.h"
#include "frontend/shell/native_frontend_module_impl.h"
#include "network/protocol168/connection/live_protocol168_connection.h"
#include "world/session/tutorial_world_session.h"

namespace quarrion::frontend {

namespace {
constexpr std::size_t fallback_bold_slot = 4;
constexpr std::size_t fallback_monospace_slot = 5;
constexpr std::size_t fallback_japanese_slot = 6;
}  // namespace

PacketSink NativeFrontendModule::Impl::live_packet_sink() {
    return [this](std::span<const std::uint8_t> bytes) {
        return connection != nullptr && connection->send(bytes);
    };
}

void NativeFrontendModule::Impl::begin_chat(ChatChannel channel) {
    if (!live_match.live_match_active || !local_player_id() || !connection) return;
    if (world) world->clear_input();
    if (relative_mouse) {
        window.set_relative_mouse_mode(false);
        relative_mouse = false;
    }
    chat_presentation.team_label = localized_text("TEAM_CHAT") + ":";
    chat_presentation.global_label = localized_text("GLOBAL_CHAT") + ":";
    chat.filter = chat_font_filter({
        text.locale_font(chat_font),
        text.configured_font(chat_font),
        text.configured_font(localization.active_font_asset()),
        fonts[fallback_bold_slot].get(),
        fonts[fallback_japanese_slot].get(),
        fonts[fallback_monospace_slot].get(),
    });
    chat.begin(channel);
    if (!window.set_text_input_enabled(true)) last_error = std::string(text_input_failed);
}

void NativeFrontendModule::Impl::close_chat(bool send) {
    const std::optional<std::uint8_t> live_player_id = local_player_id();
    std::optional<ChatSubmission> submission;
    if (send)
        submission = chat.submit();
    else
        chat.cancel();
    window.set_text_input_enabled(false);
    if (!submission) return;
    if (audio_ready && audio)
        audio->play_named_one_shot("chat", {}, 1.0f, true, 0.0f, 0.15f, false, 1.0f, true);
    if (!connection || !live_player_id) return;
    if (queue_chat_submission(chat, *live_player_id, *submission, live_packet_sink())) return;
    // The line is open again with what was typed, so text input goes back on.
    last_error = std::string(chat_queue_failed);
    window.set_text_input_enabled(true);
}

void NativeFrontendModule::Impl::cast_vote(std::size_t choice) {
    const std::optional<std::uint8_t> live_player_id = local_player_id();
    if (!live_match.live_match_active || !connection || !live_player_id) return;
    if (!queue_vote_cast(votes, *live_player_id, choice, live_packet_sink()))
        last_error = std::string(vote_queue_failed);
}

}  // namespace quarrion::frontend
