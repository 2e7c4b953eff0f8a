// The chat entry line and the map vote cast of a live match: opening and
// closing the line around the window's text input, and handing the chat line
// and the vote to the live connection's send queue.
#include "audio/openal_frontend_audio.h"
#include "frontend/localization/localization_catalog.h"
#include "frontend/shell/input/input_room.h"
#include "frontend/shell/live_match/live_match_room.h"
#include "frontend/shell/overlays/overlays_room_impl.h"
#include "frontend/ui_text/frontend_text.h"
#include "network/protocol168/connection/live_protocol168_connection.h"
#include "world/session/tutorial_world_session.h"

namespace quarrion::frontend {

namespace {
// Opens and closes the chat entry line together with the window's text input, and hands finished
// lines and map votes to the live connection. begin_chat prepares labels, font filter and text
// input; close_chat takes the submission out of the model first and then echoes it here, queues it
// for the server or drops it. Lines and votes for the server share one packet sink, and a failed
// queueing is reported through last_error. The remaining methods mostly pass calls on to the chat
// and vote models that the room holds.
constexpr std::size_t fallback_bold_slot = 4;
constexpr std::size_t fallback_monospace_slot = 5;
constexpr std::size_t fallback_japanese_slot = 6;
constexpr ui::ColorRgba8 own_line_color{255, 255, 255, 255};
}  // namespace

OverlaysRoomView OverlaysRoomImpl::view() const {
    return {chat_presentation, parity_scoreboard, ugc_help_dismissed};
}

// The sink captures this room and looks up the live connection at each call, so it must not
// outlive the room. It passes on what the send returns.
PacketSink OverlaysRoomImpl::live_packet_sink() {
    return [this](std::span<const std::uint8_t> bytes) {
        return services_.live->send_to_server(bytes);
    };
}

// A connection turns this off even while a client world exists, so a live match never takes the
// offline path.
bool OverlaysRoomImpl::offline_world() const {
    return services_.client_world && !services_.live->has_connection();
}

// Needs either a running match with a player id and a connection, or an offline world. Otherwise
// it returns before any input, label or font is touched.
void OverlaysRoomImpl::begin_chat(ChatChannel channel) {
    const bool live = services_.live->live_match_running() && services_.live->local_player_id() &&
                      services_.live->has_connection();
    if (!live && !offline_world()) return;
    if (services_.client_world) services_.client_world->clear_input();
    services_.input.release_mouse();
    chat_presentation.team_label = services_.text.localized("TEAM_CHAT") + ":";
    chat_presentation.global_label = services_.text.localized("GLOBAL_CHAT") + ":";
    // Rebuilt at each opening, like the labels, so a change of language or fonts shows the next
    // time the line opens. The fallback fonts are only borrowed from the services.
    chat.filter = chat_font_filter({
        services_.text.locale_font(chat_font),
        services_.text.configured_font(chat_font),
        services_.text.configured_font(services_.localization.active_font_asset()),
        services_.fonts[fallback_bold_slot].get(),
        services_.fonts[fallback_japanese_slot].get(),
        services_.fonts[fallback_monospace_slot].get(),
    });
    chat.begin(channel);
    // A window that refuses text input is only reported; the chat line stays open.
    if (!services_.window.set_text_input_enabled(true))
        services_.last_error = std::string(text_input_failed);
}

void OverlaysRoomImpl::close_chat(bool send) {
    const std::optional<std::uint8_t> live_player_id = services_.live->local_player_id();
    std::optional<ChatSubmission> submission;
    if (send)
        submission = chat.submit();
    else
        chat.cancel();
    services_.window.set_text_input_enabled(false);
    // Covers both a cancelled line and a submit that yielded nothing: text input is already off,
    // and nothing is heard or sent.
    if (!submission) return;
    if (services_.audio_ready && services_.audio)
        services_.audio->play_named_one_shot("chat", {}, 1.0f, true, 0.0f, 0.15f, false, 1.0f,
                                             true);
    // With no server to echo it, a line said in a world of this computer
    // alone (the tutorial) is shown as said.
    if (offline_world()) {
        chat.add_player_message(services_.player_name, own_line_color, submission->text,
                                submission->channel == ChatChannel::team, 0);
        return;
    }
    if (!services_.live->has_connection() || !live_player_id) return;
    // The model goes in with the submission because a failed queueing opens the line again in it.
    if (queue_chat_submission(chat, *live_player_id, *submission, live_packet_sink())) return;
    // The line is open again with what was typed, so text input goes back on.
    services_.last_error = std::string(chat_queue_failed);
    services_.window.set_text_input_enabled(true);
}

// Without a running match, a connection or a player id the vote is dropped silently; only a failed
// queueing sets last_error.
void OverlaysRoomImpl::cast_vote(std::size_t choice) {
    const std::optional<std::uint8_t> live_player_id = services_.live->local_player_id();
    if (!services_.live->live_match_running() || !services_.live->has_connection() ||
        !live_player_id)
        return;
    if (!queue_vote_cast(votes, *live_player_id, choice, live_packet_sink()))
        services_.last_error = std::string(vote_queue_failed);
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
    // Set before apply, so the translator is in place while the message is taken in. It refers to
    // the text service itself and not to this room.
    votes.translator = [&texts = services_.text](std::string_view key) {
        return texts.localized(key);
    };
    votes.apply(vote);
}

std::unique_ptr<OverlaysRoom> OverlaysRoom::make(OverlaysServices services) {
    return std::make_unique<OverlaysRoomImpl>(std::move(services));
}

OverlaysRoomImpl::OverlaysRoomImpl(OverlaysServices services) : services_(std::move(services)) {}
OverlaysRoomImpl::~OverlaysRoomImpl() = default;

}  // namespace quarrion::frontend
