// Server-run votes: the overlay state, its drawing and the cast sent back.
#include <algorithm>
#include <cmath>

#include "frontend/localization/english_text.h"
#include "frontend/match/match_overlays.h"
#include "frontend/match/overlay_draw.h"

namespace quarrion::frontend {
namespace {

// Vote texts come from the server and may carry any byte once decoded: they
// are drawn as written, never looked up as keys.
void vote_text(ui::DrawList& list, std::string_view text, ui::DrawRect rect,
               ui::HorizontalTextAlignment horizontal, bool wrapped,
               ui::ColorRgba8 color = overlay_cream) {
    ui::TextDrawCommand command;
    command.text = literal_text(text);
    command.font = "fonts/Harrow.ttf";
    command.space = ui::CoordinateSpace::Window;
    command.rect = rect;
    command.size = 26.0;
    command.color = color;
    command.horizontal = horizontal;
    // With baseline alignment the y of the rect is the line the text stands on, not the top of a
    // box.
    command.vertical = ui::VerticalTextAlignment::Baseline;
    command.fit = ui::TextFit::ScaleToWidth;
    if (wrapped) {
        command.wrap = ui::TextWrap::Wrap;
        command.line_spacing = 4.0;
        command.max_lines = 0;
    }
    list.push(std::move(command));
}

// Black at alpha 100 of 255, so the scene shows through at about 60 percent.
void panel(ui::DrawList& list, ui::DrawRect rect) {
    ui::SpriteDrawCommand sprite;
    sprite.asset = "png/high/white.png";
    sprite.rect = rect;
    sprite.space = ui::CoordinateSpace::Window;
    sprite.color = {0, 0, 0, 100};
    list.push(std::move(sprite));
}

}  // namespace

std::string GenericVotingModel::decode(std::string_view text) const {
    return decode_retail_literal(text, translator);
}

// Replaces the options but keeps the player's choice by its key, not its index, because a new list
// may be ordered differently. If the chosen key moves from place 0 to place 2, the selection
// becomes 2; if it is gone, nothing is selected.
void GenericVotingModel::rebuild_options(const network::GenericVoteMessagePacket& packet) {
    std::optional<std::string> remembered;
    if (selected && *selected < options.size()) remembered = options[*selected].key;
    std::vector<GenericVoteOption> next;
    const std::size_t count = std::min(packet.candidates.size(), max_vote_options);
    // The key keeps the server's raw text, which is what a cast sends back, while the label is the
    // decoded text for drawing. Candidates beyond max_vote_options are ignored.
    for (std::size_t i = 0; i < count; ++i)
        next.push_back({packet.candidates[i].text, decode(packet.candidates[i].text),
                        packet.candidates[i].value});
    options = std::move(next);
    selected.reset();
    if (remembered) {
        for (std::size_t i = 0; i < options.size(); ++i) {
            if (options[i].key == *remembered) {
                selected = i;
                break;
            }
        }
    }
    // The presentation draws a result text in place of the options, so an old one must go before
    // new options can show.
    result_text.clear();
}

// Kind 0 starts a vote, 2 refreshes the options of a running one and 3 ends it with a result.
// Other kinds change nothing.
void GenericVotingModel::apply(const network::GenericVoteMessagePacket& packet) {
    switch (packet.vote_kind) {
        case 0:
            // Has to come first: it resets the flags set below, and it empties the options so that
            // no choice from an earlier vote is carried over.
            clear();
            can_vote = packet.flag_2;
            title = decode(packet.first_text);
            description = decode(packet.second_text);
            rebuild_options(packet);
            allow_change = packet.flag_0;
            close_after_cast = packet.flag_1;
            running = true;
            visible = true;
            break;
        case 2:
            // A refresh outside a running vote is ignored. It leaves visible alone, so a panel
            // that closed after the cast stays closed.
            if (running) rebuild_options(packet);
            break;
        case 3:
            // Casting stops at once, but the panel is shown again for the result, even if it had
            // closed after the player's cast.
            running = visible = can_vote = false;
            result_text = decode(packet.first_text);
            result_timer = vote_result_seconds;
            visible = true;
            break;
        default:
            break;
    }
}

void GenericVotingModel::tick(double dt) {
    // A zero, negative or non-finite step is dropped, since a NaN would spoil the timer for good.
    if (!std::isfinite(dt) || dt <= 0.0) return;
    // Only one timer runs at a time. The result timer comes first, so a close timer left from a
    // cast cannot hide the result early.
    std::optional<double>& timer = result_timer ? result_timer : close_timer;
    if (!timer) return;
    *timer -= dt;
    if (*timer < 0.0) {
        visible = false;
        timer.reset();
    }
}

// Records the choice locally and returns the key to send, or nothing when voting is closed or the
// index is out of range. The view points into options, so it must be used before they are rebuilt
// or cleared.
std::optional<std::string_view> GenericVotingModel::cast(std::size_t index) {
    if (!visible || !can_vote || index >= options.size()) return std::nullopt;
    selected = index;
    // Where changes are allowed, another cast starts this delay afresh.
    if (close_after_cast) close_timer = vote_close_seconds;
    if (!allow_change) can_vote = false;
    return options[index].key;
}

// Puts back the three fields that cast may change. If cast comes to change another one, it must be
// added here and to the saved state.
void GenericVotingModel::restore_cast(const VoteCastState& state) {
    selected = state.selected;
    can_vote = state.can_vote;
    close_timer = state.close_timer;
}

void GenericVotingModel::clear() {
    options.clear();
    title.clear();
    description.clear();
    result_text.clear();
    selected.reset();
    result_timer.reset();
    close_timer.reset();
    visible = can_vote = allow_change = close_after_cast = running = false;
}

ui::DrawList GenericVotingPresentation::build(const GenericVotingModel& model,
                                              ui::PixelExtent extent,
                                              const std::array<std::string, 3>& key_names) const {
    ui::DrawList list;
    if (!model.visible) return list;
    list.reserve(16);
    const double h = extent.height;
    // Heights are measured up from the bottom of the window and turned round with h - y when
    // drawn. At a height of 600, y0 is 200 and the panel spans 200 to 400.
    const double y0 = 0.5 * h - 100.0;
    constexpr auto left = ui::HorizontalTextAlignment::Left;
    constexpr auto centre = ui::HorizontalTextAlignment::Center;
    if (!model.result_text.empty()) {
        const double y1 = y0 + 55.0;
        panel(list, {15, h - (80.0 + y1), 290, 80});
        vote_text(list, model.result_text, {15, h - y1, 295, 80}, centre, true);
        return list;
    }
    const std::size_t n = model.options.size();
    // The height of the first option, chosen so that the last one always ends at y0 + 15. With
    // three options and y0 = 200 they stand at 275, 245 and 215. The test on n keeps the unsigned
    // subtraction from wrapping when there are none.
    const double b = y0 + 15.0 + 30.0 * static_cast<double>(n > 0 ? n - 1 : 0);
    panel(list, {10, y0, 290, 200});
    vote_text(list, model.title, {10, h - (y0 + 140.0 + 70.0 / 3.0), 290, 70}, centre, false);
    vote_text(list, model.description, {15, h - (y0 + 130.0), 295, 80}, centre, true);
    for (std::size_t i = 0; i < n; ++i) {
        const double yi = h - (b - 30.0 * static_cast<double>(i));
        // There are only three key names, so later options get no hint and their labels start 50
        // further left. The hints also go once the player can no longer vote.
        const bool hint = model.can_vote && i < 3;
        if (hint) vote_text(list, "[" + key_names[i] + "] ", {40, yi, 25, 30}, left, false);
        vote_text(list, model.options[i].label, {40.0 + (hint ? 50.0 : 0.0), yi, 150, 30}, left,
                  false);
        std::string count(1, '[');
        count.append(std::to_string(model.options[i].votes)).append(1, ']');
        vote_text(list, count, {250, yi, 25, 30}, left, false,
                  model.selected == i ? ui::ColorRgba8{0, 255, 0, 255} : overlay_cream);
    }
    return list;
}

// Returns false only when an accepted cast could not be sent. A refused cast returns true, so
// callers that need to tell it from a sent one must read cast_made.
bool queue_vote_cast(GenericVotingModel& voting, std::uint8_t player_id, std::size_t index,
                     const PacketSink& send, bool* cast_made) {
    // Must be saved before cast, which changes the model at once.
    const VoteCastState before = voting.cast_state();
    const std::optional<std::string_view> key = voting.cast(index);
    // Set before sending, so it stays true even when the send fails and the choice is rolled back.
    if (cast_made) *cast_made = key.has_value();
    if (!key) return true;
    const std::vector<std::uint8_t> bytes =
        network::encode_generic_vote_cast(player_id, std::string(*key));
    // Empty bytes, a missing sink and a sink that reports failure are treated alike: the earlier
    // state returns and the player can try again.
    if (!bytes.empty() && send && send(bytes)) return true;
    voting.restore_cast(before);
    return false;
}

}  // namespace quarrion::frontend
