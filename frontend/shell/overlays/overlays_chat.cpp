// The chat entry line and the map vote cast of a live match: opening and
// closing the line around the window's text input, and handing the chat line
// and the vote to the live connection's send queue.
#include "audio/openal_frontend_audio.h"
#include "frontend/shell/input/input_room.h"
#include "frontend/shell/live_match/live_match_room.h"
#include "frontend/shell/native_frontend_module_impl.h"
#include "frontend/shell/overlays/overlays_room_impl.h"
#include "network/protocol168/connection/live_protocol168_connection.h"
#include "world/session/tutorial_world_session.h"

namespace quarrion::frontend {

namespace {
constexpr std::size_t fallback_bold_slot = 4;
constexpr std::size_t fallback_monospace_slot = 5;
constexpr std::size_t fallback_japanese_slot = 6;
}  // namespace

OverlaysRoomView OverlaysRoomImpl::view() const {
    return {chat_presentation, parity_scoreboard, ugc_help_dismissed};
}

PacketSink OverlaysRoomImpl::live_packet_sink() {
    return [this](std::span<const std::uint8_t> bytes) {
        return shell.live_room->send_to_server(bytes);
    };
}

void OverlaysRoomImpl::begin_chat(ChatChannel channel) {
    if (!shell.live_room->live_match_running() || !shell.live_room->local_player_id() ||
        !shell.live_room->has_connection())
        return;
    if (shell.world) shell.world->clear_input();
    shell.input_room->release_mouse();
    chat_presentation.team_label = shell.localized_text("TEAM_CHAT") + ":";
    chat_presentation.global_label = shell.localized_text("GLOBAL_CHAT") + ":";
    chat.filter = chat_font_filter({
        shell.text.locale_font(chat_font),
        shell.text.configured_font(chat_font),
        shell.text.configured_font(shell.localization.active_font_asset()),
        shell.fonts[fallback_bold_slot].get(),
        shell.fonts[fallback_japanese_slot].get(),
        shell.fonts[fallback_monospace_slot].get(),
    });
    chat.begin(channel);
    if (!shell.window.set_text_input_enabled(true))
        shell.last_error = std::string(text_input_failed);
}

void OverlaysRoomImpl::close_chat(bool send) {
    const std::optional<std::uint8_t> live_player_id = shell.live_room->local_player_id();
    std::optional<ChatSubmission> submission;
    if (send)
        submission = chat.submit();
    else
        chat.cancel();
    shell.window.set_text_input_enabled(false);
    if (!submission) return;
    if (shell.audio_ready && shell.audio)
        shell.audio->play_named_one_shot("chat", {}, 1.0f, true, 0.0f, 0.15f, false, 1.0f, true);
    if (!shell.live_room->has_connection() || !live_player_id) return;
    if (queue_chat_submission(chat, *live_player_id, *submission, live_packet_sink())) return;
    // The line is open again with what was typed, so text input goes back on.
    shell.last_error = std::string(chat_queue_failed);
    shell.window.set_text_input_enabled(true);
}

void OverlaysRoomImpl::cast_vote(std::size_t choice) {
    const std::optional<std::uint8_t> live_player_id = shell.live_room->local_player_id();
    if (!shell.live_room->live_match_running() || !shell.live_room->has_connection() ||
        !live_player_id)
        return;
    if (!queue_vote_cast(votes, *live_player_id, choice, live_packet_sink()))
        shell.last_error = std::string(vote_queue_failed);
}

bool OverlaysRoomImpl::chat_open() const {
    return chat.active;
}

const GameChatModel& OverlaysRoomImpl::chat_model() const {
    return chat;
}

void OverlaysRoomImpl::append_chat_text(std::string_view text) {
    chat.append_text(text);
}

void OverlaysRoomImpl::erase_chat_code_point() {
    chat.erase_code_point();
}

void OverlaysRoomImpl::add_chat_line(std::string text, ui::ColorRgba8 color) {
    chat.add(std::move(text), color);
}

void OverlaysRoomImpl::add_chat_player_message(std::string name, ui::ColorRgba8 name_color,
                                               std::string message, bool team, std::uint8_t style) {
    chat.add_player_message(std::move(name), name_color, std::move(message), team, style);
}

bool OverlaysRoomImpl::vote_shown() const {
    return votes.visible;
}

const GenericVotingModel& OverlaysRoomImpl::vote_model() const {
    return votes;
}

void OverlaysRoomImpl::apply_vote_message(const network::GenericVoteMessagePacket& vote) {
    votes.translator = [&shell = shell](std::string_view key) { return shell.localized_text(key); };
    votes.apply(vote);
}

std::unique_ptr<OverlaysRoom> OverlaysRoom::make(NativeFrontendModule::Impl& shell) {
    return std::make_unique<OverlaysRoomImpl>(shell);
}

OverlaysRoomImpl::OverlaysRoomImpl(NativeFrontendModule::Impl& shell) : shell(shell) {}
OverlaysRoomImpl::~OverlaysRoomImpl() = default;

}  // namespace quarrion::frontend
