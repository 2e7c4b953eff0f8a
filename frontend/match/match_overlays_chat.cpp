// The chat feed and entry line, and their drawing.
#include <algorithm>
#include <cmath>

#include "frontend/localization/english_text.h"
#include "frontend/match/match_overlays.h"
#include "frontend/match/overlay_draw.h"
#include "frontend/match/overlay_text.h"
#include "text/text_rasterizer.h"

namespace quarrion::frontend {
namespace {

// Keeps a feed of chat entries, newest first, plus one line being typed, and turns both into
// outlined text commands. Added messages are cut to byte limits, wrapped by code points and pushed
// at the front of entries; tick counts their time down, and the drawing fades or skips them by it
// unless the entry line is open. Typing runs from begin through append_text and erase_code_point
// to submit or cancel, with active gating the edits. queue_chat_submission encodes a submitted
// line and reopens the entry line with its text when sending fails.
constexpr std::string_view chat_bold_font = "fonts/Tuffy_Bold.ttf";

// The byte length of the code point that starts at position i.
std::size_t code_point_length(std::string_view text, std::size_t i) {
    // Byte i is counted whatever it is, so the result is at least 1 and a loop stepping by it
    // moves on even from a stray continuation byte.
    std::size_t end = i + 1;
    while (end < text.size() && is_utf8_continuation(text[end]))
        ++end;
    return end - i;
}

// Counts the bytes that are not continuation bytes, so nothing is decoded: one ASCII letter and
// one two-byte letter are three bytes and give 2.
std::size_t count_code_points(std::string_view text) {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return !is_utf8_continuation(c); }));
}

// Chat lines are outside text: drawn as written, never looked up as a key.
// The line and its eight outline copies are written into the list's kept
// commands, so that a feed drawn again allocates nothing.
void append_stroked_text(ui::DrawList& list, std::string_view text, ui::DrawRect rect,
                         ui::ColorRgba8 color, std::string_view font) {
    static constexpr std::array<std::array<double, 2>, 8> offsets{
        {{1, 1}, {1, -1}, {-1, -1}, {-1, 1}, {-1, 0}, {1, 0}, {0, 1}, {0, -1}}};
    // The list may already hold other lines, so this line's nine commands are found from the size
    // before the pushes.
    const std::size_t first = list.size();
    for (std::size_t i = 0; i <= offsets.size(); ++i)
        (void)list.push_text();
    // Taken after the last push, so that no push can leave the span pointing at old storage.
    const std::span<ui::DrawCommand> commands = list.mutable_commands().subspan(first);
    // The line itself is drawn last, over its outline.
    auto& line = std::get<ui::TextDrawCommand>(commands[offsets.size()]);
    assign_literal_text(line.text, text);
    line.font.assign(font);
    line.space = ui::CoordinateSpace::Window;
    line.size = 12.0;
    line.horizontal = ui::HorizontalTextAlignment::Left;
    line.vertical = ui::VerticalTextAlignment::Baseline;
    line.max_lines = 1;
    line.fit = ui::TextFit::None;
    line.wrap = ui::TextWrap::None;
    line.rect = rect;
    line.color = color;
    for (std::size_t i = 0; i < offsets.size(); ++i) {
        auto& outline = std::get<ui::TextDrawCommand>(commands[i]);
        // The copy hands over text, font and alignment, so the line must be complete before this
        // loop; only position and colour differ.
        outline = line;
        outline.rect = {rect.x + offsets[i][0], rect.y + offsets[i][1], rect.width, rect.height};
        // The outline takes the line's alpha so that both fade together.
        outline.color = {64, 64, 64, color.a};
    }
}

std::uint8_t faded_alpha(std::uint8_t alpha, double factor) {
    // The clamp keeps the value in range for the cast, which drops the fraction: 255 at factor 0.5
    // is 127.5 and gives 127.
    return static_cast<std::uint8_t>(std::clamp(static_cast<double>(alpha) * factor, 0.0, 255.0));
}

}  // namespace

ui::ColorRgba8 lightened_team_color(ui::ColorRgba8 color) {
    const auto lighten = [](std::uint8_t c) {
        // Maps 0 to 102, 100 to 162 and 255 to 255, so dark colours gain the most and nothing
        // overflows a byte.
        return static_cast<std::uint8_t>(static_cast<int>(c * 0.6 + 102.0));
    };
    return {lighten(color.r), lighten(color.g), lighten(color.b), 255};
}

void GameChatModel::tick(double dt) {
    // A NaN added to remaining would stay there for good, so such a step is ignored whole.
    if (!std::isfinite(dt) || dt <= 0.0) return;
    // Expired entries stay with a remaining time at or below zero, because the feed shows them
    // again while the entry line is open. push_entry drops the oldest when it needs room.
    for (ChatFeedEntry& entry : entries)
        entry.remaining -= dt;
}

void GameChatModel::begin(ChatChannel line_channel) {
    channel = line_channel;
    // Text left from an earlier line is dropped, so a caller that wants to restore text must set
    // it after this call.
    input.clear();
    active = true;
}

void GameChatModel::cancel() {
    input.clear();
    active = false;
}

// Takes the text one code point at a time and keeps what fitted before a limit was met. The result
// tells whether at least one code point went in.
bool GameChatModel::append_text(std::string_view text) {
    if (!active || text.empty()) return false;
    std::size_t count = count_code_points(input);
    bool added = false;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = code_point_length(text, i);
        const std::string_view code_point = text.substr(i, length);
        i += length;
        const char first = code_point.front();
        // The entry is a single line, so line breaks and NUL are skipped while the rest of a
        // pasted text still goes in.
        if (first == '\0' || first == '\n' || first == '\r') continue;
        // Stops once count has reached chat_input_code_points, so the line can hold exactly that
        // many.
        if (count > chat_input_code_points - 1) break;
        // The whole code point is tested, so none is split at the byte limit. Stopping here, not
        // skipping, keeps a shorter later one from slipping in after a gap.
        if (input.size() + code_point.size() > chat_input_bytes) break;
        if (filter && !filter(code_point)) continue;
        input.append(code_point);
        ++count;
        added = true;
    }
    return added;
}

bool GameChatModel::erase_code_point() {
    if (!active || input.empty()) return false;
    std::size_t k = input.size() - 1;
    // Walks back to the lead byte. For one ASCII letter and a three-byte character, k goes from 3
    // to 1 and the resize leaves the letter.
    while (k > 0 && is_utf8_continuation(input[k]))
        --k;
    // A continuation byte here means the walk reached index 0 without meeting a lead byte, so the
    // whole input is dropped.
    input.resize(is_utf8_continuation(input[k]) ? 0 : k);
    return true;
}

std::optional<ChatSubmission> GameChatModel::submit() {
    if (!active) return std::nullopt;
    // The entry line closes even when nothing was typed; an empty line only yields no submission.
    active = false;
    std::string text = std::move(input);
    // A moved-from string has unspecified content, so it is emptied explicitly.
    input.clear();
    if (text.empty()) return std::nullopt;
    return ChatSubmission{channel, std::move(text)};
}

void GameChatModel::push_entry(const ChatFeedEntry& entry) {
    // This view must hold for the whole call, so entry must not be an element of entries, which
    // the pushes move and pop.
    const std::string_view text = entry.text;
    // Each wrapped line goes in first as soon as it is cut, so the last line
    // ends newest, as the feed reads from the bottom.
    const auto push_line = [&](std::size_t begin, std::size_t end) {
        // A full feed's oldest line lends its storage to the new one.
        ChatFeedEntry line;
        if (entries.size() >= chat_feed_capacity) {
            line = std::move(entries.back());
            entries.pop_back();
        }
        line.text.assign(text.substr(begin, end - begin));
        line.color = entry.color;
        line.remaining = entry.remaining;
        line.bold = entry.bold;
        std::size_t at = 0;
        std::size_t used = 0;
        // at is the run's byte offset in the full text, so the runs joined together must equal the
        // text. With runs "Bob: " and "hello world" and a line covering bytes 0 to 11, the pieces
        // are "Bob: " and "hello ".
        for (const ChatTextRun& run : entry.runs) {
            const std::size_t run_begin = std::max(at, begin);
            const std::size_t run_end = std::min(at + run.text.size(), end);
            if (run_begin < run_end) {
                const std::string_view piece =
                    std::string_view(run.text).substr(run_begin - at, run_end - run_begin);
                // A recycled line still has its old runs. They are overwritten in place, and the
                // resize below cuts those left over.
                if (used == line.runs.size()) line.runs.emplace_back();
                line.runs[used].text.assign(piece);
                line.runs[used].color = run.color;
                ++used;
            }
            at += run.text.size();
        }
        line.runs.resize(used);
        entries.insert(entries.begin(), std::move(line));
    };
    for (std::size_t h = 0; h < text.size();) {
        std::size_t end = h;
        std::size_t counted = 0;
        std::optional<std::size_t> after_space;
        // Takes up to chat_wrap_code_points and remembers the position after the last space. If
        // the limit were 8, "hello world" would be read to "hello wo" and cut into "hello " and
        // "world".
        while (end < text.size() && counted < chat_wrap_code_points) {
            const bool space = text[end] == ' ';
            end += code_point_length(text, end);
            ++counted;
            if (space) after_space = end;
        }
        if (end >= text.size()) {
            push_line(h, text.size());
            break;
        }
        // Without a space the word itself is cut. The space stays at the end of its line, so the
        // pieces still add up to the full text and the run offsets hold.
        const std::size_t line_end = after_space.value_or(end);
        push_line(h, line_end);
        h = line_end;
    }
}

void GameChatModel::add(std::string text, ui::ColorRgba8 color) {
    if (text.empty()) return;
    cut_utf8_in_place(text, chat_line_bytes);
    // With no runs the whole line is drawn in the entry's own colour.
    push_entry({std::move(text), color, chat_line_seconds, {}, false});
}

void GameChatModel::add_player_message(std::string name, ui::ColorRgba8 name_color,
                                       std::string message, bool team, std::uint8_t style) {
    if (name.empty() || message.empty()) return;
    cut_utf8_in_place(name, chat_name_bytes);
    cut_utf8_in_place(message, chat_line_bytes);
    const ui::ColorRgba8 message_color = team ? lightened_team_color(name_color) : overlay_white;
    // The line is written into the model's own entry, whose strings keep
    // their storage from line to line.
    ChatFeedEntry& entry = incoming;
    entry.text.assign(name).append(": ").append(message);
    entry.color = message_color;
    entry.remaining = chat_line_seconds;
    // These two runs must spell exactly entry.text, since push_entry maps byte ranges of the text
    // onto them.
    entry.runs.resize(2);
    entry.runs[0].text.assign(name).append(": ");
    entry.runs[0].color = name_color;
    entry.runs[1].text.assign(message);
    entry.runs[1].color = message_color;
    entry.bold = style == 6 || style == 7 || style == 8;
    push_entry(entry);
}

std::uint8_t chat_message_lane(std::uint8_t chat_type, std::uint8_t player_id) {
    if (chat_type == 2) return 0;
    if (chat_type == 3) return 1;
    // Types 0 and 1 are told apart by player id, which types 2 and 3 ignore: (0, 255) gives 2, (1,
    // 7) gives 3, and type 9 gives 4.
    if (chat_type <= 1) return player_id == 255 ? 2 : 3;
    return 4;
}

ui::ColorRgba8 localised_message_lane_color(std::uint8_t kind, ui::ColorRgba8 team_color) {
    if (kind == 1) return lightened_team_color(team_color);
    if (kind == 2) return {255, 100, 100, 255};
    return overlay_white;
}

ui::DrawList GameChatPresentation::build(const GameChatModel& model, ui::PixelExtent extent,
                                         const ChatMeasure& measure) const {
    ui::DrawList list;
    // Room for ten single-run lines and the two entry texts at nine commands each: 12 x 9 = 108. A
    // line with two runs takes eighteen.
    list.reserve(108);
    build_into(list, model, extent, measure);
    return list;
}

void GameChatPresentation::build_into(ui::DrawList& list, const GameChatModel& model,
                                      ui::PixelExtent extent, const ChatMeasure& measure) const {
    list.clear();
    const double width = std::max(0.0, static_cast<double>(extent.width) - 24.0);
    const double height = extent.height;
    std::size_t row = 0;
    for (const ChatFeedEntry& entry : model.entries) {
        if (row >= 10) break;
        double factor = 1.0;
        // With the entry line open, expired entries are drawn too and all are at full strength.
        // Otherwise an expired entry is skipped without using up a row.
        if (!model.active) {
            if (entry.remaining <= 0.0) continue;
            // Full strength until half of chat_line_seconds is left, then a straight fade: a
            // quarter left gives 0.25 x 2 = 0.5.
            factor = std::min(1.0, entry.remaining / chat_line_seconds * 2.0);
        }
        // Rows climb from the newest at the bottom: row 0 lies at height - 65 and row 1 at height
        // - 88.
        const double y = height - 65.0 - 23.0 * static_cast<double>(row);
        const std::string_view font = entry.bold ? chat_bold_font : chat_font;
        if (entry.runs.empty()) {
            ui::ColorRgba8 color = entry.color;
            color.a = faded_alpha(color.a, factor);
            append_stroked_text(list, entry.text, {12.0, y, width, 13.0}, color, font);
        } else {
            double x = 12.0;
            for (const ChatTextRun& run : entry.runs) {
                ui::ColorRgba8 color = run.color;
                color.a = faded_alpha(color.a, factor);
                // The width shrinks by what the earlier runs used, so the right edge stays put and
                // never turns negative.
                append_stroked_text(list, run.text, {x, y, std::max(0.0, width - (x - 12.0)), 13.0},
                                    color, font);
                // Without a measure the guess is 6 per byte, not per code point. A negative or
                // non-finite advance counts as 0, so the next run cannot move left or lose its
                // position.
                const double advance = measure ? measure(run.text, 12.0, font)
                                               : 6.0 * static_cast<double>(run.text.size());
                x += std::isfinite(advance) ? std::max(0.0, advance) : 0.0;
            }
        }
        ++row;
    }
    if (model.active) {
        append_stroked_text(list, model.input, {12.0, height - 15.0, width, 13.0}, overlay_white,
                            chat_font);
        append_stroked_text(list, model.channel == ChatChannel::team ? team_label : global_label,
                            {12.0, height - 40.0, width, 13.0}, overlay_white, chat_font);
    }
}

std::function<bool(std::string_view)> chat_font_filter(
    std::vector<const text::TextRasterizer*> fonts) {
    // The filter keeps these raw pointers, so the rasterizers must outlive it. Readiness is
    // checked once, here.
    std::erase_if(fonts, [](const text::TextRasterizer* font) { return !font || !font->ready(); });
    // With no usable font each code point is let through, so that typing still works.
    if (fonts.empty()) return [](std::string_view) { return true; };
    return [fonts = std::move(fonts)](std::string_view code_point) {
        return std::any_of(fonts.begin(), fonts.end(), [&](const text::TextRasterizer* font) {
            return font->supports_text(code_point, text::TextCase::preserve);
        });
    };
}

bool queue_chat_submission(GameChatModel& chat, std::uint8_t player_id,
                           const ChatSubmission& submission, const PacketSink& send) {
    network::ChatMessagePacket packet;
    packet.player_id = player_id;
    packet.chat_type = static_cast<std::uint8_t>(submission.channel);
    packet.text = submission.text;
    const std::vector<std::uint8_t> bytes = network::encode_packet(packet);
    // An empty encoding or an unset sink counts as a failed send, just like a sink that returns
    // false.
    if (!bytes.empty() && send && send(bytes)) return true;
    // begin clears the input, so it must run before the text is put back.
    chat.begin(submission.channel);
    chat.input = submission.text;
    return false;
}

}  // namespace quarrion::frontend
