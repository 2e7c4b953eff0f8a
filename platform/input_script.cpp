/*
 * Turns a text script into a list of timed input steps. read_input_script_file checks and loads
 * the file, parse_input_script adds up the delays line by line, and run_command appends the steps
 * of each command to a ParserState. That state carries the running time and the pointer position
 * from line to line, so lines have to be handled in file order. The sort by due time comes last,
 * because a tap or a click schedules its release past the lines that follow it.
 */
#include "platform/input_script.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "platform/window_limits.h"

namespace quarrion::platform {
namespace {

// A fixed ASCII set: unlike std::isspace it does not depend on the locale, and bytes of UTF-8
// text, which may be negative as char, are fine.
bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f' || c == '\n';
}

// Splits one line into white-space separated words, read front to back.
class WordReader {
public:
    // The words handed out are views into `line`, which has to outlive them and the reader.
    explicit WordReader(std::string_view line) : rest(line) {}

    std::optional<std::string_view> next() {
        std::size_t begin = 0;
        while (begin < rest.size() && is_space(rest[begin]))
            ++begin;
        if (begin == rest.size()) {
            rest = {};
            return std::nullopt;
        }
        std::size_t end = begin;
        while (end < rest.size() && !is_space(rest[end]))
            ++end;
        const std::string_view word = rest.substr(begin, end - begin);
        // The white space after the word stays in `rest`; the next call or remainder skips it.
        rest.remove_prefix(end);
        return word;
    }

    // Everything after the white space that follows the last word read, to
    // the end of the line; a final carriage return is not part of it.
    std::string_view remainder() const {
        // Works on a copy, so it consumes nothing. After the command in "5 text  hi  there" it
        // gives "hi  there", with the inner spaces kept.
        std::string_view text = rest;
        while (!text.empty() && is_space(text.front()))
            text.remove_prefix(1);
        if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
        return text;
    }

private:
    std::string_view rest;
};

// The whole word must be the number: "12x", an empty word, a value out of range and a minus sign
// on an unsigned type all give nothing.
template <typename Number>
std::optional<Number> parse_number(std::string_view word) {
    if constexpr (std::is_floating_point_v<Number>) {
        // from_chars takes no leading plus. It is allowed for the float arguments only, so "+5" is
        // good for a look but not for a delay.
        if (!word.empty() && word.front() == '+') word.remove_prefix(1);
    }
    Number value{};
    const char* end = word.data() + word.size();
    const auto [ptr, ec] = std::from_chars(word.data(), end, value);
    if (ec != std::errc() || ptr != end || word.empty()) return std::nullopt;
    return value;
}

// Reads the arguments of one command in order. Once a number fails to read,
// that number is 0 and every later argument keeps its starting value.
class ArgumentReader {
public:
    explicit ArgumentReader(WordReader& words) : words(words) {}

    template <typename Number>
    void number(Number& value) {
        if (failed) return;
        const std::optional<std::string_view> word = words.next();
        if (!word) {
            failed = true;  // missing: nothing after it can be present either
            return;
        }
        const std::optional<Number> parsed = parse_number<Number>(*word);
        // A missing number keeps the caller's default, while an unreadable one becomes 0 and ends
        // the reading. "click 10 abc right" clicks at 10, 0 with the left button, as "right" is no
        // longer read.
        value = parsed.value_or(Number{});
        if (!parsed) failed = true;
    }

    // True when a word was present; word keeps its value otherwise.
    bool word(std::string_view& value) {
        if (failed) return false;
        const std::optional<std::string_view> next = words.next();
        if (!next) {
            failed = true;
            return false;
        }
        value = *next;
        return true;
    }

private:
    WordReader& words;
    bool failed = false;
};

// Compares against the maximum less b, because a + b could already have wrapped. A huge delay then
// stays at the very end instead of jumping back to the start of the replay.
std::uint64_t add_saturating(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b
               ? std::numeric_limits<std::uint64_t>::max()
               : a + b;
}

struct ParserState {
    // The sum of the delays so far, which is when the current line falls due.
    std::uint64_t time_ms = 0;
    // Where the last click put the pointer. button, look and wheel report this position, and look
    // does not change it.
    float pointer_x = 0.0F;
    float pointer_y = 0.0F;
    std::vector<ScriptedInputStep> steps;

    // The reference points into the vector and may dangle after the next add, so fill in one event
    // before adding another.
    WindowEvent& add(std::uint64_t at_ms, WindowEventType type) {
        ScriptedInputStep step;
        step.at_ms = at_ms;
        step.event.type = type;
        steps.push_back(std::move(step));
        return steps.back().event;
    }
};

// Any other name, or none, means the left button.
MouseButton script_button(std::string_view name) {
    return name == "right" ? MouseButton::right : MouseButton::left;
}

// An unknown or missing name gives mouse_entered, so a window line adds a step whatever follows
// it.
WindowEventType window_state(std::string_view name) {
    if (name == "focus_lost") return WindowEventType::focus_lost;
    if (name == "focus_gained") return WindowEventType::focus_gained;
    if (name == "minimized") return WindowEventType::minimized;
    if (name == "restored") return WindowEventType::restored;
    if (name == "maximized") return WindowEventType::maximized;
    return WindowEventType::mouse_entered;
}

// Appends the steps of one line, due at state.time_ms or later. An unknown command adds none. Only
// click moves the stored pointer, and only await moves the time.
void run_command(ParserState& state, std::string_view command, WordReader& words) {
    ArgumentReader args(words);
    const std::uint64_t t = state.time_ms;
    if (command == "key") {
        std::uint32_t scancode = 0;
        std::string_view action;
        args.number(scancode);
        args.word(action);
        // Anything but "down", a missing action included, releases the key; the button command
        // below leans the other way and presses unless told "up".
        WindowEvent& event =
            state.add(t, action == "down" ? WindowEventType::key_down : WindowEventType::key_up);
        event.scancode = scancode;
    } else if (command == "tap") {
        std::uint32_t scancode = 0;
        // Used when the script gives no hold time; one that cannot be read counts as 0.
        std::uint64_t hold = window_limits::script_tap_hold_ms;
        args.number(scancode);
        args.number(hold);
        state.add(t, WindowEventType::key_down).scancode = scancode;
        // The release lies ahead of the script's time: at 1000, "tap 4 200" presses at 1000 and
        // releases at 1200, while the next line still counts from 1000.
        state.add(add_saturating(t, hold), WindowEventType::key_up).scancode = scancode;
    } else if (command == "click") {
        // Starting from the stored pointer lets a bare "click" press where the last one did.
        float x = state.pointer_x;
        float y = state.pointer_y;
        std::string_view name = "left";
        args.number(x);
        args.number(y);
        args.word(name);
        state.pointer_x = x;
        state.pointer_y = y;
        // Added before the press and due at the same time; the stable sort keeps that order, so
        // the pointer has arrived when the button goes down.
        WindowEvent& motion = state.add(t, WindowEventType::mouse_motion);
        motion.x = x;
        motion.y = y;
        const std::uint64_t release = add_saturating(t, window_limits::script_click_release_ms);
        for (const auto& [at, type] : {std::pair{t, WindowEventType::mouse_button_down},
                                       std::pair{release, WindowEventType::mouse_button_up}}) {
            WindowEvent& event = state.add(at, type);
            event.x = x;
            event.y = y;
            event.button = script_button(name);
            event.clicks = 1;
        }
    } else if (command == "button") {
        std::string_view action;
        std::string_view name;
        args.word(action);
        args.word(name);
        WindowEvent& event = state.add(t, action == "up" ? WindowEventType::mouse_button_up
                                                         : WindowEventType::mouse_button_down);
        event.button = script_button(name);
        event.clicks = 1;
        event.x = state.pointer_x;
        event.y = state.pointer_y;
    } else if (command == "window") {
        std::string_view name;
        args.word(name);
        state.add(t, window_state(name));
    } else if (command == "look") {
        float dx = 0.0F;
        float dy = 0.0F;
        args.number(dx);
        args.number(dy);
        // Only the deltas carry the movement; the position stays where the last click left it.
        WindowEvent& event = state.add(t, WindowEventType::mouse_motion);
        event.x = state.pointer_x;
        event.y = state.pointer_y;
        event.delta_x = dx;
        event.delta_y = dy;
    } else if (command == "wheel") {
        float amount = 0.0F;
        args.number(amount);
        WindowEvent& event = state.add(t, WindowEventType::mouse_wheel);
        event.x = state.pointer_x;
        event.y = state.pointer_y;
        event.delta_y = amount;
    } else if (command == "text") {
        // Committed text, as a text field would receive it from the keyboard.
        const std::string_view text = words.remainder();
        // A text line with nothing after the command adds no step.
        if (!text.empty()) state.add(t, WindowEventType::text_input).text = std::string(text);
    } else if (command == "quit") {
        state.add(t, WindowEventType::close_requested);
    } else if (command == "wait") {
        std::string_view condition;
        args.word(condition);
        const ScriptWait wait = condition == "captured"   ? ScriptWait::captured
                                : condition == "released" ? ScriptWait::released
                                : condition == "menus"    ? ScriptWait::menus
                                                          : ScriptWait::none;
        if (wait != ScriptWait::none) {
            // The event type only fills the slot: with `wait` set, the step holds the replay and
            // delivers no event.
            state.add(t, WindowEventType::close_requested);
            state.steps.back().wait = wait;
        }
    } else if (command == "clock") {
        std::string_view name;
        args.word(name);
        // Left empty for an unknown name, so the line adds no step, though its delay has already
        // counted.
        const std::optional<ScriptClock> clock = name == "game"   ? std::optional(ScriptClock::game)
                                                 : name == "wall" ? std::optional(ScriptClock::wall)
                                                                  : std::nullopt;
        if (clock) {
            state.add(t, WindowEventType::close_requested);
            state.steps.back().clock = clock;
        }
    } else if (command == "await") {
        const std::string_view file = words.remainder();
        if (file.empty()) return;
        // What the earlier lines scheduled (a click's release, a tap's key
        // up) comes before the hold, and the later lines count from it.
        std::uint64_t due = t;
        // Takes the latest due time of all steps so far. If a tap at 1000 holds for 500 and "100
        // await f" follows, t is 1100 but the hold falls due at 1500, and a line with delay 50
        // after it at 1550.
        for (const ScriptedInputStep& step : state.steps)
            due = std::max(due, step.at_ms);
        state.add(due, WindowEventType::mouse_entered);  // never delivered
        state.time_ms = due;
        state.steps.back().await_file = std::filesystem::path(std::string(file));
    }
}

}  // namespace

// The result is a view into static tables, so it stays valid after the call.
std::string_view scripted_key_text(std::uint32_t scancode) {
    // Scancodes 4-29 are the letters, 30-39 the digits 1 to 0, 44 space and
    // 45-56 the punctuation of the main block (50, the non-US hash, types
    // nothing here).
    static constexpr std::string_view letters = "abcdefghijklmnopqrstuvwxyz";
    static constexpr std::string_view digits = "1234567890";
    // Indexed from scancode 44. The # only fills the place of 50, so that the semicolon still
    // lands on 51 and the slash on 56.
    static constexpr std::string_view punctuation = " -=[]\\#;'`,./";
    // Scancode 6 gives index 2, the letter c; below, 39 gives index 9, the digit 0.
    if (scancode >= 4 && scancode < 4 + letters.size()) return letters.substr(scancode - 4, 1);
    if (scancode >= 30 && scancode < 30 + digits.size()) return digits.substr(scancode - 30, 1);
    if (scancode >= 44 && scancode < 44 + punctuation.size() && scancode != 50)
        return punctuation.substr(scancode - 44, 1);
    return {};
}

std::vector<ScriptedInputStep> parse_input_script(std::istream& in) {
    ParserState state;
    std::string line;
    while (std::getline(in, line)) {
        // An indented # is skipped as well, further down, because it does not read as a delay.
        if (line.empty() || line.front() == '#') continue;
        WordReader words(line);
        const std::optional<std::string_view> delay_word = words.next();
        const std::optional<std::string_view> command = words.next();
        if (!delay_word || !command) continue;
        const std::optional<std::uint64_t> delay = parse_number<std::uint64_t>(*delay_word);
        // A line dropped here or above adds no delay, so everything after it comes that much
        // sooner.
        if (!delay) continue;
        // The delay counts even when the command turns out to be unknown.
        state.time_ms = add_saturating(state.time_ms, *delay);
        run_command(state, *command, words);
    }
    // Has to be stable: steps due at the same millisecond, such as a click's motion and press,
    // must stay in the order they were added.
    std::stable_sort(
        state.steps.begin(), state.steps.end(),
        [](const ScriptedInputStep& a, const ScriptedInputStep& b) { return a.at_ms < b.at_ms; });
    // A member of a local is not moved on return by itself; without the move the whole list would
    // be copied.
    return std::move(state.steps);
}

InputScriptFile read_input_script_file(const std::filesystem::path& path) {
    InputScriptFile out;
    const std::string named = "input script \"" + path.string() + "\"";
    // Non-blocking, so that opening a FIFO does not wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return out;
    struct stat info {};
    std::string text;
    // Examines the open descriptor rather than the path, so the file that is checked is the one
    // that is read, even if the name is replaced meanwhile.
    if (::fstat(fd, &info) != 0) {
        out.error = named + " could not be examined";
    } else if (!S_ISREG(info.st_mode)) {
        out.error = named + " is not a regular file";
    } else if (info.st_size < 0 ||
               static_cast<std::uintmax_t>(info.st_size) > max_input_script_bytes) {
        out.error = named + " is larger than 1 MiB";
    } else {
        // One byte past the limit tells a file that grew since fstat.
        text.resize(max_input_script_bytes + 1);
        std::size_t filled = 0;
        // read may return less than was asked for, so it repeats until the end of the file or a
        // full buffer.
        while (filled < text.size()) {
            const ssize_t got = ::read(fd, text.data() + filled, text.size() - filled);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) {
                out.error = named + " could not be read";
                break;
            }
            if (got == 0) break;
            filled += static_cast<std::size_t>(got);
        }
        // Cuts off the unread tail, which resize had filled with zero bytes.
        text.resize(filled);
        // A read error is reported first; the size is judged only when the reading went well.
        if (out.error.empty() && filled > max_input_script_bytes)
            out.error = named + " is larger than 1 MiB";
    }
    ::close(fd);
    // A refused file yields no steps at all, not even from the part that was read.
    if (!out.error.empty()) return out;
    std::istringstream in(std::move(text));
    out.steps = parse_input_script(in);
    return out;
}

}  // namespace quarrion::platform
