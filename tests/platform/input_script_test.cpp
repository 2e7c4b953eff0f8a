/*
 * Feeds short replay scripts to the parser as text and compares the timed steps that come back. A
 * script line starts with a delay in milliseconds counted from the line before it, then a command;
 * most tests go through parse and expect_steps, which check both the order of the steps and their
 * due times. The tests for waits, clocks, awaited files and typed text read the steps directly,
 * since those fields are outside the compact comparison. The last two tests go through the file
 * reader, which adds the size limit and the regular-file check.
 */
#include "platform/input_script.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace quarrion::platform {
namespace {

using Type = WindowEventType;

std::vector<ScriptedInputStep> parse(const std::string& text) {
    std::istringstream in(text);
    return parse_input_script(in);
}

// The essentials of one step, for compact expectations.
struct Expected {
    // The due time and the type have no default, so an expectation has to name both. The remaining
    // fields default to what a step without that detail carries, so a key step can be written with
    // three values.
    std::uint64_t at_ms;
    Type type;
    std::uint32_t scancode = 0;
    float x = 0.0F;
    float y = 0.0F;
    MouseButton button = MouseButton::none;
    float dx = 0.0F;
    float dy = 0.0F;
};

// The size check is fatal and returns from this helper, so the loop cannot index past the shorter
// list. It does not end the calling test, which goes on with its next script. The trace adds the
// script and the step index to failures in the loop.
void expect_steps(const std::string& script, const std::vector<Expected>& expected) {
    const std::vector<ScriptedInputStep> steps = parse(script);
    ASSERT_EQ(steps.size(), expected.size()) << script;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const ScriptedInputStep& s = steps[i];
        const Expected& e = expected[i];
        SCOPED_TRACE(script + " step " + std::to_string(i));
        EXPECT_EQ(s.at_ms, e.at_ms);
        EXPECT_EQ(s.event.type, e.type);
        EXPECT_EQ(s.event.scancode, e.scancode);
        EXPECT_FLOAT_EQ(s.event.x, e.x);
        EXPECT_FLOAT_EQ(s.event.y, e.y);
        EXPECT_EQ(s.event.button, e.button);
        EXPECT_FLOAT_EQ(s.event.delta_x, e.dx);
        EXPECT_FLOAT_EQ(s.event.delta_y, e.dy);
        // A parsed step has a zero timestamp and no extents. The zero matters later: the window
        // tests tell replayed events from the window system's own by it.
        EXPECT_EQ(s.event.timestamp_ns, 0U);
        EXPECT_EQ(s.event.keycode, 0U);
        EXPECT_EQ(s.event.logical_extent, WindowExtent{});
        EXPECT_EQ(s.event.drawable_extent, WindowExtent{});
        // The click count is derived from the type and not listed in Expected: 1 for a button
        // press or release, 0 for the other kinds.
        const bool button_kind =
            s.event.type == Type::mouse_button_down || s.event.type == Type::mouse_button_up;
        EXPECT_EQ(s.event.clicks, button_kind ? 1 : 0);
    }
}

TEST(InputScript, ProducesNothingFromEmptyOrUnusableText) {
    // A line whose delay is not a plain unsigned number, or whose command is not known, is dropped
    // without an error, so callers get an empty list and no reason.
    const char* cases[] = {
        "",
        "\n\n",
        "# only a comment\n#another\n",
        "wait key 4 down\n",  // a word where the delay belongs
        "10\n",               // a delay without a command
        "-5 quit\n",          // not an unsigned delay
        "12abc quit\n",
        "50 jump\n",  // unknown command adds nothing
        " # a comment only counts in the first column, so this is delay '#'\n",
    };
    for (const char* text : cases)
        EXPECT_TRUE(parse(text).empty()) << text;
}

TEST(InputScript, KeyTapAndOrdering) {
    const Expected key4_down{0, Type::key_down, 4};
    // Delays add up from line to line, and a tap's hold does not move that clock: the second line
    // is due at 0 + 10 = 10. The release is due at 0 + 80, the hold when none is given, so the
    // result is ordered by due time and not by line.
    expect_steps("0 tap 4\n10 key 5 down\n",
                 {key4_down, {10, Type::key_down, 5}, {80, Type::key_up, 4}});
    // The second number of a tap is its hold, so the release is due at 5 + 200 = 205.
    expect_steps("5 tap 7 200\n", {{5, Type::key_down, 7}, {205, Type::key_up, 7}});
    expect_steps("0 tap 7 x\n", {{0, Type::key_down, 7}, {0, Type::key_up, 7}});  // bad hold is 0
    // A missing hold gives 80 while an unreadable one, as in the line above, gives 0. A missing
    // scan code reads as 0 and still makes both steps.
    expect_steps("0 tap\n", {{0, Type::key_down, 0}, {80, Type::key_up, 0}});
    expect_steps("0 key 9\n", {{0, Type::key_up, 9}});  // no word: key up
    expect_steps("0 key 9 up\n", {{0, Type::key_up, 9}});
    expect_steps("0 key 9 DOWN\n", {{0, Type::key_up, 9}});  // case-sensitive
    expect_steps("0 key x down\n", {{0, Type::key_up, 0}});  // after a bad number the word is gone
    expect_steps("0\tkey   9\tdown\r\n", {{0, Type::key_down, 9}});  // any white space separates
}

TEST(InputScript, PointerCommandsFollowTheScriptPointer) {
    // A click becomes three steps: a motion to the point, the press, and a release 90 ms later,
    // here 100 + 90 = 190. The motion has no button.
    expect_steps("100 click 10 20 right\n",
                 {{100, Type::mouse_motion, 0, 10, 20},
                  {100, Type::mouse_button_down, 0, 10, 20, MouseButton::right},
                  {190, Type::mouse_button_up, 0, 10, 20, MouseButton::right}});
    // The lines fall due at 0, 5, 10, 15 and 20. The pointer stays at 1.5, -2 after the click, and
    // the later steps repeat it, because look fills in the deltas and leaves the position alone. A
    // bare button command is a left press without a release, so the one release at 90 belongs to
    // the click.
    expect_steps("0 click 1.5 -2\n5 look 3 4\n5 wheel -1.5\n5 button up right\n5 button\n",
                 {{0, Type::mouse_motion, 0, 1.5F, -2},
                  {0, Type::mouse_button_down, 0, 1.5F, -2, MouseButton::left},
                  {5, Type::mouse_motion, 0, 1.5F, -2, MouseButton::none, 3, 4},
                  {10, Type::mouse_wheel, 0, 1.5F, -2, MouseButton::none, 0, -1.5F},
                  {15, Type::mouse_button_up, 0, 1.5F, -2, MouseButton::right},
                  {20, Type::mouse_button_down, 0, 1.5F, -2, MouseButton::left},
                  {90, Type::mouse_button_up, 0, 1.5F, -2, MouseButton::left}});
    // A click without coordinates stays where the pointer is; a bad x reads
    // as 0 and y then keeps the pointer's value.
    expect_steps("0 click 7 8\n1000 click\n1000 click q 3\n",
                 {{0, Type::mouse_motion, 0, 7, 8},
                  {0, Type::mouse_button_down, 0, 7, 8, MouseButton::left},
                  {90, Type::mouse_button_up, 0, 7, 8, MouseButton::left},
                  {1000, Type::mouse_motion, 0, 7, 8},
                  {1000, Type::mouse_button_down, 0, 7, 8, MouseButton::left},
                  {1090, Type::mouse_button_up, 0, 7, 8, MouseButton::left},
                  {2000, Type::mouse_motion, 0, 0, 8},
                  {2000, Type::mouse_button_down, 0, 0, 8, MouseButton::left},
                  {2090, Type::mouse_button_up, 0, 0, 8, MouseButton::left}});
}

TEST(InputScript, WaitsAndClocksAreStepsOfTheirOwnAndOtherWordsAreSkipped) {
    // The running time is 100, 100, 105, 115 and 115. The two lines with no usable wait word make
    // no step, yet their 0 and 5 ms still push the tap to 115. The last wait stays at 115, ahead
    // of the tap's release at 115 + 80 = 195.
    const std::vector<ScriptedInputStep> steps =
        parse("100 wait captured\n0 wait nothing\n5 wait\n10 tap 4\n0 wait released\n");
    ASSERT_EQ(steps.size(), 4U);
    EXPECT_EQ(steps[0].at_ms, 100U);
    EXPECT_EQ(steps[0].wait, ScriptWait::captured);
    EXPECT_EQ(steps[1].at_ms, 115U);  // the skipped lines' delays count
    EXPECT_EQ(steps[1].wait, ScriptWait::none);
    EXPECT_EQ(steps[2].wait, ScriptWait::released);
    EXPECT_EQ(steps[2].at_ms, 115U);
    EXPECT_EQ(steps[3].at_ms, 195U);  // the tap's release
    EXPECT_FALSE(steps[3].clock);

    // The wait words must match exactly, so "menu" makes no step.
    const std::vector<ScriptedInputStep> menus = parse("40 wait menus\n0 wait menu\n");
    ASSERT_EQ(menus.size(), 1U);
    EXPECT_EQ(menus[0].at_ms, 40U);
    EXPECT_EQ(menus[0].wait, ScriptWait::menus);

    // The unknown clock and the missing one are skipped but their delays count: 10 + 5 + 0 + 20 =
    // 35 for the last line.
    const std::vector<ScriptedInputStep> clocks =
        parse("10 clock game\n5 clock sundial\n0 clock\n20 clock wall\n");
    ASSERT_EQ(clocks.size(), 2U);
    EXPECT_EQ(clocks[0].at_ms, 10U);
    EXPECT_EQ(clocks[0].clock, ScriptClock::game);
    EXPECT_EQ(clocks[1].at_ms, 35U);
    EXPECT_EQ(clocks[1].clock, ScriptClock::wall);
}

TEST(InputScript, WindowStatesAndQuit) {
    struct Case {
        const char* name;
        Type type;
    };
    // An unlisted or missing state name still makes a step, of type mouse_entered, unlike an
    // unknown command, which makes none.
    const Case cases[] = {
        {"focus_lost", Type::focus_lost}, {"focus_gained", Type::focus_gained},
        {"minimized", Type::minimized},   {"restored", Type::restored},
        {"maximized", Type::maximized},   {"resized", Type::mouse_entered},  // not listed
        {"", Type::mouse_entered},                                           // no name
    };
    for (const Case& c : cases)
        expect_steps(std::string("3 window ") + c.name + "\n", {{3, c.type}});
    // The unknown command's delay is kept, so the close is due at 50 + 50 = 100.
    expect_steps("50 dance\n50 quit\n", {{100, Type::close_requested}});
}

TEST(InputScript, TextCarriesTheRestOfTheLine) {
    struct Case {
        const char* line;
        const char* text;  // nullptr: no step
    };
    // The white space between the command and the text is dropped, while the double space inside
    // the text is kept. A carriage return at the end goes too, so a script with CRLF line ends
    // types the same text. With nothing left after that, no step is made.
    const Case cases[] = {
        {"5 text hello", "hello"},
        {"5 text   two  words here", "two  words here"},
        {"5 text caf\xC3\xA9\r", "caf\xC3\xA9"},
        {"5 text", nullptr},
        {"5 text   ", nullptr},
    };
    for (const Case& c : cases) {
        const auto steps = parse(std::string(c.line) + "\n");
        if (c.text == nullptr) {
            EXPECT_TRUE(steps.empty()) << c.line;
            continue;
        }
        ASSERT_EQ(steps.size(), 1U) << c.line;
        EXPECT_EQ(steps[0].at_ms, 5U);
        EXPECT_EQ(steps[0].event.type, Type::text_input);
        EXPECT_EQ(steps[0].event.text, c.text);
    }
}

TEST(InputScript, KeysTypeTheirUnshiftedUsCharacter) {
    // The first entries cover both ends of the letter and digit runs: 30 gives "1", 38 gives "9"
    // and 39 gives "0", so the zero follows the nine. Codes that type nothing give an empty text,
    // among them 40, the Return key.
    const std::pair<std::uint32_t, std::string_view> cases[] = {
        {4, "a"},  {29, "z"},  {30, "1"}, {38, "9"}, {39, "0"}, {44, " "},
        {45, "-"}, {49, "\\"}, {51, ";"}, {56, "/"}, {3, ""},   {40, ""},
        {43, ""},  {50, ""},   {57, ""},  {81, ""},  {224, ""}};
    for (const auto& [scancode, text] : cases)
        EXPECT_EQ(scripted_key_text(scancode), text) << scancode;
}

TEST(InputScript, SameDueTimeKeepsFileOrder) {
    // Steps due at the same moment must keep their line order, otherwise a key could be released
    // before it is pressed. Ordering by time alone would not promise that.
    expect_steps("0 key 1 down\n0 key 2 down\n0 quit\n0 key 3 up\n", {{0, Type::key_down, 1},
                                                                      {0, Type::key_down, 2},
                                                                      {0, Type::close_requested},
                                                                      {0, Type::key_up, 3}});
    // A later line with a short delay comes before the release of a tap.
    expect_steps("0 tap 4 100\n20 tap 5 10\n", {{0, Type::key_down, 4},
                                                {20, Type::key_down, 5},
                                                {30, Type::key_up, 5},
                                                {100, Type::key_up, 4}});
}

TEST(InputScript, AnAwaitHoldsInPlaceNamingItsFile) {
    // A click's release, due after the line that holds, still comes first;
    // the next line's delay counts from the hold.
    const auto steps = parse("100 click 5 6\n0 await /tmp/gate one\n50 quit\n0 await\n");
    // The click gives three steps, then come the hold and the close; the last line names no file
    // and adds nothing. The hold is moved from 100 to 190, the latest due time so far, and the
    // close follows at 190 + 50 = 240. A wait command, by contrast, keeps its own due time.
    ASSERT_EQ(steps.size(), 5U);
    EXPECT_EQ(steps[2].at_ms, 190U);
    EXPECT_EQ(steps[2].event.type, Type::mouse_button_up);
    EXPECT_EQ(steps[3].at_ms, 190U);
    // The path is the rest of the line, so a space in it needs no quotes.
    EXPECT_EQ(steps[3].await_file, std::filesystem::path("/tmp/gate one"));
    EXPECT_EQ(steps[4].at_ms, 240U);
    EXPECT_EQ(steps[4].event.type, Type::close_requested);
    EXPECT_TRUE(steps[4].await_file.empty());
}

TEST(InputScript, HugeDelaysSaturateInsteadOfWrapping) {
    // The first delay is the largest 64-bit value. The release would be due 80 ms later and the
    // close 5 ms later; wrapping would put them near 0, ahead of the press, so both stop at the
    // maximum instead.
    const auto steps = parse("18446744073709551615 tap 1\n5 quit\n");
    ASSERT_EQ(steps.size(), 3U);
    for (const auto& step : steps)
        EXPECT_EQ(step.at_ms, UINT64_MAX);
    EXPECT_TRUE(parse("18446744073709551616 quit\n").empty());  // does not fit
}

TEST(InputScript, StreamInErrorYieldsNothing) {
    // The text itself is valid, so the empty result comes from the stream's state and not from the
    // parser's rules.
    std::istringstream in("0 quit\n");
    in.setstate(std::ios::badbit);
    EXPECT_TRUE(parse_input_script(in).empty());
}

TEST(InputScriptFile, ReadsARegularFileUpToTheLimit) {
    quarrion::testing::TempDir dir;
    // Exactly at the limit: a comment line padded out, then a quit.
    std::string text = "0 quit\n#";
    // The 8 characters so far, the padding and the final newline add up to the limit exactly: 8 +
    // (limit - 8 - 1) + 1.
    text.append(max_input_script_bytes - text.size() - 1, 'x');
    text += '\n';
    const InputScriptFile at_limit = read_input_script_file(dir.write("at limit", text));
    EXPECT_EQ(at_limit.error, "");
    ASSERT_EQ(at_limit.steps.size(), 1U);
    EXPECT_EQ(at_limit.steps[0].event.type, Type::close_requested);

    // An absent file counts as no script: there is no error text, so callers cannot tell it from
    // an empty script.
    const InputScriptFile missing = read_input_script_file(dir / "absent");
    EXPECT_EQ(missing.error, "");
    EXPECT_TRUE(missing.steps.empty());
}

// The kind of file has to be settled before reading: /dev/zero has no end, and a FIFO without a
// writer can block whoever opens it. The big file is one byte over the limit, the other side of
// the boundary from the test above.
TEST(InputScriptFile, RefusesWhatIsNotABoundedRegularFile) {
    quarrion::testing::TempDir dir;
    const auto fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto big = dir.write("big", std::string(max_input_script_bytes + 1, '#'));
    const auto folder = dir.make_dir("folder");
    struct Case {
        std::filesystem::path path;
        std::string error;
    };
    const Case cases[] = {
        {"/dev/zero", "input script \"/dev/zero\" is not a regular file"},
        {fifo, "input script \"" + fifo.string() + "\" is not a regular file"},
        {folder, "input script \"" + folder.string() + "\" is not a regular file"},
        {big, "input script \"" + big.string() + "\" is larger than 1 MiB"},
    };
    for (const Case& c : cases) {
        const InputScriptFile script = read_input_script_file(c.path);
        EXPECT_EQ(script.error, c.error);
        EXPECT_TRUE(script.steps.empty()) << c.path;
    }
}

}  // namespace
}  // namespace quarrion::platform
