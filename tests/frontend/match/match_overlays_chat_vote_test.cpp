/*
 * Exercises the chat line and feed, the vote overlay, and the path from each model to the screen
 * and to the wire. The models hold the state: text and packets enter through calls such as begin,
 * append_text, apply and tick, and a presentation turns the model into a draw list. The queue
 * functions encode a chat line or a vote and hand it to a packet sink. A sink may refuse, and the
 * model must then be back where the player can try again. Draw lists are checked by index, so
 * these tests depend on the order in which commands are emitted.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/match/match_overlays.h"
#include "text/text_rasterizer.h"

#include "tests/frontend/match/draw_list_probe.h"

namespace quarrion::frontend {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Stands in for the outgoing packet queue and keeps a copy of each packet it accepts. The returned
// function captures this, so the Sink must outlive it, and it reads accept at the time of the
// call.
struct Sink {
    std::vector<Bytes> sent;
    bool accept = true;
    PacketSink function() {
        return [this](std::span<const std::uint8_t> bytes) {
            if (!accept) return false;
            sent.emplace_back(bytes.begin(), bytes.end());
            return true;
        };
    }
};

std::string repeat(std::string_view piece, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i)
        out += piece;
    return out;
}

using testing::all;

TEST(GameChatModel, EntryLineLimitsAndEditing) {
    GameChatModel chat;
    EXPECT_FALSE(chat.append_text("closed"));
    chat.begin(ChatChannel::global);
    // The explicit length of 6 is needed because the text holds a NUL, which would otherwise end
    // it after the carriage return. The three control characters are dropped and the rest is kept.
    EXPECT_TRUE(chat.append_text(std::string_view("a\nb\r\0c", 6)));
    EXPECT_EQ(chat.input, "abc");
    chat.begin(ChatChannel::global);
    // 201 bytes are cut to the limit of 200, and the call still reports success because something
    // was added.
    EXPECT_TRUE(chat.append_text(std::string(201, 'x')));
    EXPECT_EQ(chat.input, std::string(200, 'x'));
    chat.begin(ChatChannel::global);
    chat.append_text(std::string(199, 'x'));
    // The two-byte character would bring 199 bytes to 201, so it is refused whole rather than
    // split. The z after it would fit, but appending stops at the first character that does not.
    EXPECT_FALSE(chat.append_text("\xC3\xA9z"));
    EXPECT_EQ(chat.input.size(), 199u);

    chat.begin(ChatChannel::team);
    chat.append_text("a\xC3\xA9");
    EXPECT_TRUE(chat.erase_code_point());
    EXPECT_EQ(chat.input, "a");
    // Two continuation bytes without a lead byte go in a single erase, so malformed input cannot
    // leave a stray tail behind.
    chat.input = "\x80\x80";
    EXPECT_TRUE(chat.erase_code_point());
    EXPECT_EQ(chat.input, "");
    EXPECT_FALSE(chat.erase_code_point());

    // The filter is asked about one code point at a time, so a rejected character drops out while
    // its neighbours stay.
    chat.filter = [](std::string_view cp) { return cp != "q"; };
    chat.append_text("qaq");
    EXPECT_EQ(chat.input, "a");
    const auto sent = chat.submit();
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->channel, ChatChannel::team);
    EXPECT_EQ(sent->text, "a");
    EXPECT_FALSE(chat.active);
    chat.begin(ChatChannel::global);
    // An empty line submits nothing but still closes the entry line.
    EXPECT_FALSE(chat.submit());
    EXPECT_FALSE(chat.active);
}

// Lines wrap at 90 code points, not bytes, and entries run from newest to oldest. A message that
// wraps is pushed line by line, so its last piece ends up at index 0.
TEST(GameChatModel, FeedWrapsAndKeepsFifty) {
    struct Case {
        std::string text;
        std::vector<std::size_t> line_bytes;  // front of the feed last
    };
    // 91 two-byte characters give 180 and 2 bytes. A line breaks after the last space within reach
    // and keeps that space: 50 letters, a space and 60 letters become 51 and 60, and a leading
    // space before 95 letters stands alone as 1, then 90 and 5.
    const Case cases[] = {
        {std::string(90, 'a'), {90}},
        {std::string(91, 'a'), {90, 1}},
        {repeat("\xC3\xA9", 91), {180, 2}},
        {" " + std::string(95, 'a'), {1, 90, 5}},
        {std::string(50, 'a') + " " + std::string(60, 'b'), {51, 60}},
    };
    for (const Case& c : cases) {
        GameChatModel chat;
        chat.add(c.text, {});
        ASSERT_EQ(chat.entries.size(), c.line_bytes.size()) << c.text;
        for (std::size_t i = 0; i < c.line_bytes.size(); ++i)
            EXPECT_EQ(chat.entries[c.line_bytes.size() - 1 - i].text.size(), c.line_bytes[i]);
    }
    GameChatModel chat;
    for (int i = 0; i < 49; ++i)
        chat.add("line " + std::to_string(i), {});
    chat.add(std::string(250, 'z'), {});
    ASSERT_EQ(chat.entries.size(), 50u);
    EXPECT_EQ(chat.entries[0].text.size(), 70u);
    EXPECT_EQ(chat.entries[3].text, "line 48");
    // A message is cut to 800 bytes before it wraps: eight lines of 90 and one of 80. Uncut it
    // would fill ten lines, and the newest nine would add up to 810.
    chat.add(std::string(900, 'y'), {});
    std::size_t total = 0;
    for (std::size_t i = 0; i < 9; ++i)
        total += chat.entries[i].text.size();
    EXPECT_EQ(total, 800u);
}

TEST(GameChatModel, PlayerLinesSplitTheirRunsAcrossLines) {
    GameChatModel chat;
    // The name with its colon and space takes 12 characters, and the 100 letters of the message
    // then wrap to 90 and 10. Each piece keeps the colour of the run it was cut from.
    chat.add_player_message(std::string(10, 'n'), {0, 0, 255, 255}, std::string(100, 'm'), true, 7);
    // The space after the colon is the last one in reach: the name stands alone.
    ASSERT_EQ(chat.entries.size(), 3u);
    ASSERT_EQ(chat.entries[2].runs.size(), 1u);
    EXPECT_EQ(chat.entries[2].runs[0].text, std::string(10, 'n') + ": ");
    EXPECT_EQ(chat.entries[2].runs[0].color, (ui::ColorRgba8{0, 0, 255, 255}));
    ASSERT_EQ(chat.entries[1].runs.size(), 1u);
    EXPECT_EQ(chat.entries[1].runs[0].text, std::string(90, 'm'));
    // The message is tinted from the name colour by moving each channel 40 percent of the way to
    // 255, so 0 becomes 102.
    EXPECT_EQ(chat.entries[1].runs[0].color, (ui::ColorRgba8{102, 102, 255, 255}));
    EXPECT_EQ(chat.entries[0].runs[0].text, std::string(10, 'm'));
    EXPECT_TRUE(chat.entries[0].bold);

    GameChatModel global;
    global.add_player_message("n", {1, 2, 3, 255}, "hi", false, 0);
    EXPECT_EQ(global.entries[0].runs[1].color, (ui::ColorRgba8{255, 255, 255, 255}));
    EXPECT_FALSE(global.entries[0].bold);
    // A missing name or a missing message adds no entry, so the count stays at 1.
    global.add_player_message("", {}, "hi", false, 0);
    global.add_player_message("n", {}, "", false, 0);
    EXPECT_EQ(global.entries.size(), 1u);

    EXPECT_EQ(chat_message_lane(2, 4), 0);
    EXPECT_EQ(chat_message_lane(3, 4), 1);
    EXPECT_EQ(chat_message_lane(1, 255), 2);
    EXPECT_EQ(chat_message_lane(0, 5), 3);
    EXPECT_EQ(chat_message_lane(5, 5), 4);
    // The same 40 percent step applies here: 100 becomes 100 + 0.4 * 155 = 162. The alpha of 7 is
    // not carried over; the result is opaque.
    EXPECT_EQ(localised_message_lane_color(1, {0, 255, 100, 7}),
              (ui::ColorRgba8{102, 255, 162, 255}));
    EXPECT_EQ(localised_message_lane_color(2, {}), (ui::ColorRgba8{255, 100, 100, 255}));
}

TEST(GameChatPresentation, FadesRowsAndShowsTheLine) {
    GameChatModel chat;
    chat.add("old", {10, 20, 30, 200});
    chat.add("gone", {});
    chat.add("half", {255, 255, 255, 200});
    // Index 0 is "half", the newest entry, and index 2 is "old". With 1.25 seconds left "half" has
    // its alpha cut from 200 to 100, "gone" has run out, and 3 seconds leave "old" at its full
    // 200.
    chat.entries[0].remaining = 1.25;
    chat.entries[1].remaining = 0.0;
    chat.entries[2].remaining = 3.0;
    GameChatPresentation presentation;
    presentation.team_label = "Team chat:";
    ui::DrawList list = presentation.build(chat, {800, 600}, nullptr);
    auto texts = all<ui::TextDrawCommand>(list);
    // Each row takes nine text commands, eight dark copies and then the coloured text, so the
    // readable text sits at 8, 17 and so on. Two visible rows make 18.
    ASSERT_EQ(texts.size(), 18u);
    EXPECT_EQ(texts[8]->text, "LITERAL|half");
    EXPECT_EQ(texts[8]->color.a, 100);
    EXPECT_EQ(texts[8]->rect.y, 535.0);
    EXPECT_EQ(texts[17]->text, "LITERAL|old");
    EXPECT_EQ(texts[17]->color.a, 200);
    EXPECT_EQ(texts[17]->rect.y, 512.0);
    EXPECT_EQ(texts[0]->color, (ui::ColorRgba8{64, 64, 64, 100}));
    EXPECT_EQ(texts[0]->space, ui::CoordinateSpace::Window);

    chat.begin(ChatChannel::team);
    chat.append_text("LOADING");
    list = presentation.build(chat, {20, 600}, nullptr);
    texts = all<ui::TextDrawCommand>(list);
    // While the entry line is open the expired row is shown again at full alpha. Three rows, the
    // typed text and the channel label make 5 * 9 = 45 commands.
    ASSERT_EQ(texts.size(), 45u);
    EXPECT_EQ(texts[17]->text, "LITERAL|gone");
    EXPECT_EQ(texts[17]->color.a, 255);
    EXPECT_EQ(texts[35]->text, "LITERAL|LOADING");  // a typed key stays as typed
    EXPECT_EQ(texts[44]->text, "LITERAL|Team chat:");
    // A window 20 wide leaves no room for the label, and the width stops at zero instead of going
    // negative.
    EXPECT_EQ(texts[44]->rect.width, 0.0);

    GameChatModel runs;
    runs.add_player_message("ab", {}, "cd", false, 0);
    list = presentation.build(runs, {800, 600}, nullptr);
    // Without a measuring function a character counts as 6 wide, so the second run starts after
    // the four characters of "ab: " at 12 + 24 = 36. With one, the measured 33 is used instead.
    EXPECT_EQ(all<ui::TextDrawCommand>(list)[17]->rect.x, 12.0 + 6.0 * 4);
    list = presentation.build(runs, {800, 600},
                              [](std::string_view, double, std::string_view) { return 33.0; });
    EXPECT_EQ(all<ui::TextDrawCommand>(list)[17]->rect.x, 45.0);
}

// Needs DejaVu Sans installed under the path below; without it the first assertion ends the test.
TEST(ChatFontFilter, AdmitsWhatALoadedFontDraws) {
    text::TextRasterizerConfig config;
    config.asset_root = "/usr/share/fonts/truetype";
    config.font_asset = "dejavu/DejaVuSans.ttf";
    const text::TextRasterizer latin(config);
    ASSERT_TRUE(latin.ready()) << latin.initialization_error();
    config.font_asset = "missing/None.ttf";
    const text::TextRasterizer missing(config);
    ASSERT_FALSE(missing.ready());

    // Null and unloaded fonts are passed over, so the loaded one alone decides. If no font has
    // loaded, the filter admits everything, since otherwise nobody could type.
    const auto filter = chat_font_filter({&latin, &missing, nullptr});
    EXPECT_TRUE(filter("a"));
    EXPECT_FALSE(filter("\xE4\xB8\xAD"));  // a CJK ideograph DejaVu lacks
    const auto open = chat_font_filter({&missing});
    EXPECT_TRUE(open("\xE4\xB8\xAD"));

    GameChatModel chat;
    chat.begin(ChatChannel::global);
    chat.filter = filter;
    // The literal is split because a hex escape takes every hex digit that follows, and the b
    // would become part of the last byte.
    chat.append_text(
        "a\xE4\xB8\xAD"
        "b");
    EXPECT_EQ(chat.input, "ab");
}

TEST(ChatQueueing, SendsTheWireBytesAndKeepsARefusedText) {
    Sink sink;
    GameChatModel sent;
    EXPECT_TRUE(queue_chat_submission(sent, 5, {ChatChannel::team, "gg"}, sink.function()));
    EXPECT_FALSE(sent.active);
    ASSERT_EQ(sink.sent.size(), 1u);
    // The second byte is the 5 passed in, 67 67 spells "gg", and a zero byte ends the text.
    EXPECT_EQ(sink.sent[0], (Bytes{0x31, 0x05, 0x01, 0x67, 0x67, 0x00}));

    GameChatModel chat;
    chat.begin(ChatChannel::team);
    chat.append_text("hold the bridge");
    // Submitting has already closed the line, so a refused packet must reopen it with the same
    // channel and text or the player's message would be lost.
    const auto submission = chat.submit();
    sink.accept = false;
    EXPECT_FALSE(queue_chat_submission(chat, 5, *submission, sink.function()));
    EXPECT_TRUE(chat.active);
    EXPECT_EQ(chat.channel, ChatChannel::team);
    EXPECT_EQ(chat.input, "hold the bridge");
}

// Builds a vote packet. In these tests kind 0 starts a vote, 2 updates its candidates and 3
// announces the result. The title and description are literals that the model has to decode.
network::GenericVoteMessagePacket vote(std::uint8_t kind,
                                       std::vector<network::VoteCandidate> candidates,
                                       bool allow_change = false, bool close_after = false,
                                       bool can_vote = true) {
    network::GenericVoteMessagePacket packet;
    packet.vote_kind = kind;
    packet.candidates = std::move(candidates);
    packet.first_text = "('VOTE_MAP_TITLE', ())";
    packet.second_text = "('VOTE_MAP_DESCRIPTION', ())";
    packet.flag_0 = allow_change;
    packet.flag_1 = close_after;
    packet.flag_2 = can_vote;
    return packet;
}

TEST(RetailLiteral, DecodesKeysArgumentsAndFallsBack) {
    const auto decode = [](std::string_view text) {
        return GenericVotingModel::decode_retail_literal(text);
    };
    struct Case {
        std::string in;
        std::string out;
    };
    // A numbered field takes the matching argument and ignores its format suffix; fields without a
    // match stay as written. The (1,) beside a key has argument 1 translated too, which turns the
    // kick reason into "Griefing". Input that does not parse is shown unchanged, unless it exceeds
    // 128 bytes or holds a raw control character, when "Vote option" replaces it. Backslashes are
    // doubled so that the decoder, not the C++ compiler, reads the escapes.
    const Case cases[] = {
        {"('VOTE_MAP_TITLE', ())", "VOTE MAP"},
        {"('VOTE_MAP_DESCRIPTION', ())", "Please select the map you would like to play next:"},
        {"  ( 'MAP_VOTED_MESSAGE' , ( 'Tokyo Neon' , ) )  ", "Next map will be Tokyo Neon"},
        {"(('VOTE_TO_KICK_DESCRIPTION', (1,)), ('Alder', 'KICK_REASON_GRIEFING', 'Birch'))",
         "Vote to Kick Alder for Griefing? Vote initiated by Birch"},
        {"('VOTE_TO_KICK_DESCRIPTION', ('Alder', 'KICK_REASON_GRIEFING', 'Birch'))",
         "Vote to Kick Alder for KICK_REASON_GRIEFING? Vote initiated by Birch"},
        {"['MAP_VOTED_MESSAGE', ['X']]", "Next map will be X"},
        {"('MAP_VOTED_MESSAGE', ['X'))", "('MAP_VOTED_MESSAGE', ['X'))"},
        {"'VOTE_MAP_TITLE'", "'VOTE_MAP_TITLE'"},
        {"('{0}{1}{2}{3}', (None, True, 1.5e3, 0x1F))", "NoneTrue1.5e30x1F"},
        {"('{0}', (word,))", "('{0}', (word,))"},
        {"('{0}', (12abc,))", "('{0}', (12abc,))"},
        {"('\\x41\\u00e9\\q', ())", "A\xC3\xA9\\q"},
        {"('\\ud800x', ())", "x"},
        {"('\\x4', ())", "('\\x4', ())"},
        {"('{0:>5}{0!r}{}{a}{7}{{}}', ('v',))", "vv{}{a}{7}{}"},
        {"('" + std::string(129, 'K') + "', ())", "Vote option"},
        {"('A\tB', ())", "Vote option"},
        {std::string(128, 'z'), std::string(128, 'z')},
        {std::string(129, 'z'), "Vote option"},
        {"bad\x01text", "Vote option"},
        {"   ", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decode(c.in), c.out) << c.in;

    // The outer pair is level 1 and its argument tuple level 2: six more
    // non-empty levels decode, a seventh falls back; empty ones nest deeper.
    const auto wrap = [](std::string inner, int levels) {
        for (int i = 0; i < levels; ++i)
            inner = "(" + inner + ",)";
        return "('{0}', (" + inner + ",))";
    };
    // A nested tuple given as an argument prints as nothing, so an empty result here means that
    // decoding succeeded, while a failure returns the input itself.
    EXPECT_EQ(decode(wrap("'x'", 6)), "");
    EXPECT_EQ(decode(wrap("'x'", 7)), wrap("'x'", 7));
    EXPECT_EQ(decode(wrap("()", 6)), "");

    std::string args;
    for (int i = 0; i < 32; ++i)
        args += "'a" + std::to_string(i) + "',";
    // The literal is longer than 128 bytes and still decodes, because that limit applies to the
    // text shown. A 33rd argument fails the parse, and the raw text is then too long to show.
    EXPECT_EQ(decode("('{31}', (" + args + "))"), "a31");
    EXPECT_EQ(decode("('{31}', (" + args + "'b'))"), "Vote option");

    const GenericVotingModel::Translator translator = [](std::string_view key) {
        return key == "VOTE_MAP_TITLE" ? std::string("Kartenwahl") : std::string(key);
    };
    EXPECT_EQ(GenericVotingModel::decode_retail_literal("('VOTE_MAP_TITLE', ())", translator),
              "Kartenwahl");
}

TEST(GenericVotingModel, StartUpdateResultAndTimers) {
    GenericVotingModel voting;
    // An update without a running vote is ignored; a start must come first.
    voting.apply(vote(2, {{"a", 1}}));
    EXPECT_FALSE(voting.visible);
    voting.apply(vote(0, {{"a", 1}, {"b", 2}, {"c", 3}, {"d", 4}}, true));
    EXPECT_TRUE(voting.visible);
    EXPECT_EQ(voting.title, "VOTE MAP");
    // Four candidates are sent, but the overlay has three rows, so index 3 cannot be cast.
    ASSERT_EQ(voting.options.size(), 3u);
    EXPECT_EQ(voting.cast(1), std::optional<std::string_view>("b"));
    EXPECT_EQ(voting.cast(3), std::nullopt);
    voting.apply(vote(2, {{"c", 5}, {"b", 6}}));
    EXPECT_EQ(voting.selected, 1u);
    // With a single candidate left there is no row 1, and the selection is cleared.
    voting.apply(vote(2, {{"c", 5}}));
    EXPECT_FALSE(voting.selected);

    voting.apply(vote(3, {}));
    EXPECT_TRUE(voting.visible);
    EXPECT_FALSE(voting.running);
    // The result stays up for 6 seconds and closes once that is exceeded, so exactly 6.0 still
    // shows it. The NaN tick must not reach the timer, since comparisons with NaN are false and
    // the overlay would not close.
    voting.tick(6.0);
    EXPECT_TRUE(voting.visible);
    voting.tick(std::nan(""));
    voting.tick(0.001);
    EXPECT_FALSE(voting.visible);
    voting.apply(vote(2, {{"z", 1}}));
    EXPECT_EQ(voting.options[0].key, "c");

    GenericVotingModel once;
    once.apply(vote(0, {{"a", 1}, {"b", 1}}, false, true));
    EXPECT_TRUE(once.cast(0));
    // This vote allows no change, so a second cast fails. The first one started the timer that
    // closes the overlay.
    EXPECT_FALSE(once.cast(1));
    once.tick(5.5);
    EXPECT_FALSE(once.visible);
}

TEST(GenericVotingModel, CastSendsTheKeyAndARefusalIsTakenBack) {
    Sink sink;
    GenericVotingModel voting;
    voting.apply(vote(0, {{"a", 1}}, false, true));
    EXPECT_TRUE(queue_vote_cast(voting, 5, 0, sink.function()));
    ASSERT_EQ(sink.sent.size(), 1u);
    EXPECT_EQ(sink.sent[0], (Bytes{0x2F, 0x05, 0x01, 0x01, 0x00, 0x61, 0x00, 0x00, 0x00, 0x00, 0x00,
                                   0x00, 0x00, 0x00}));

    GenericVotingModel refused;
    refused.apply(vote(0, {{"a", 1}, {"b", 1}}, false, true));
    sink.accept = false;
    bool cast = false;
    // The call fails, yet cast reports true: the model took the choice and the sink turned it
    // down. Selection, right to vote and close timer are all rolled back, without which the retry
    // below would be refused as a second vote.
    EXPECT_FALSE(queue_vote_cast(refused, 5, 1, sink.function(), &cast));
    EXPECT_TRUE(cast);
    EXPECT_FALSE(refused.selected);
    EXPECT_TRUE(refused.can_vote);
    EXPECT_FALSE(refused.close_timer);
    sink.accept = true;
    EXPECT_TRUE(queue_vote_cast(refused, 5, 1, sink.function()));
    EXPECT_EQ(refused.selected, 1u);

    GenericVotingModel unsendable;  // a key the encoder refuses
    unsendable.apply(vote(0, {{std::string(129, 'k'), 1}}));
    EXPECT_FALSE(queue_vote_cast(unsendable, 5, 0, sink.function()));
    EXPECT_TRUE(unsendable.can_vote);
}

TEST(GenericVotingPresentation, RowsHintsAndResult) {
    GenericVotingModel voting;
    // The escaped NUL and bell in the second label each come out as a space, and a negative count
    // is drawn as it is.
    voting.apply(vote(0, {{"a", -3}, {"('MAP_VOTED_MESSAGE', ('x\\x00\\x07y',))", 2}, {"c", 1}}));
    voting.cast(0);
    const std::array<std::string, 3> keys{"F1", "F2", "F3"};
    ui::DrawList list = GenericVotingPresentation{}.build(voting, {800, 600}, keys);
    auto texts = all<ui::TextDrawCommand>(list);
    ASSERT_EQ(texts.size(), 2u + 3u * 2u);  // voting closed: no key hints
    EXPECT_EQ(texts[2]->rect.x, 40.0);
    // Rows are 30 apart and stack upwards from the last one at 215 above the bottom edge, so the
    // first of three sits at 275.
    EXPECT_EQ(texts[2]->rect.y, 600 - (200 + 75.0));
    EXPECT_EQ(texts[3]->text, "LITERAL|[-3]");
    EXPECT_EQ(texts[3]->color, (ui::ColorRgba8{0, 255, 0, 255}));
    EXPECT_EQ(texts[4]->text, "LITERAL|Next map will be x  y");
    EXPECT_EQ(texts[7]->rect.y, 600 - (200 + 15.0));

    GenericVotingModel open;
    open.apply(vote(0, {{"a", 1}}));
    list = GenericVotingPresentation{}.build(open, {800, 600}, keys);
    texts = all<ui::TextDrawCommand>(list);
    // While voting is open each row gains a key hint, which moves the label from 40 to 90. One row
    // makes 2 + 3 = 5 texts.
    ASSERT_EQ(texts.size(), 5u);
    EXPECT_EQ(texts[2]->text, "LITERAL|[F1] ");
    EXPECT_EQ(texts[3]->rect.x, 90.0);
    EXPECT_EQ(texts[3]->rect.y, 600 - 215.0);

    open.apply(vote(3, {}));
    list = GenericVotingPresentation{}.build(open, {800, 600}, keys);
    // After the result the candidate row is gone and two commands remain until the model is
    // cleared.
    ASSERT_EQ(list.size(), 2u);
    open.clear();
    EXPECT_TRUE(GenericVotingPresentation{}.build(open, {800, 600}, keys).empty());
}

}  // namespace
}  // namespace quarrion::frontend
