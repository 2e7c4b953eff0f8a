// Feeds the update engine's text rules with arbitrary bytes: relative-path
// rules and globs (preserve lists come from manifests), launcher arguments and
// the Windows command-line quoting, whose output must parse back exactly.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "updater/installation/update_layout.h"
#include "updater/installation/update_path_rules.h"
#include "updater/launch/launcher_arguments.h"

namespace {

// The documented Windows rules for one token.
std::string parse_windows_token(std::string_view token) {
    // Each pass takes a run of backslashes and then the one character after it. For "a\"b" the
    // opening quote is dropped, a is copied, the backslash and quote give a literal quote, b is
    // copied and the closing quote is dropped, leaving a"b. Spaces are copied like other
    // characters, so the input must be a single token.
    std::string out;
    std::size_t i = 0;
    while (i < token.size()) {
        std::size_t slashes = 0;
        while (i < token.size() && token[i] == '\\') {
            ++slashes;
            ++i;
        }
        if (i < token.size() && token[i] == '"') {
            // Before a quote each pair of backslashes gives one, and an odd one left over makes
            // the quote literal: three and a quote give \".
            out.append(slashes / 2, '\\');
            if (slashes % 2) out += '"';
            ++i;
        } else {
            // Elsewhere backslashes stand for themselves; the run may also end the token, hence
            // the bounds check.
            out.append(slashes, '\\');
            if (i < token.size()) out += token[i++];
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quarrion::updater;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // The first NUL splits the input in two; without one, first is the whole input and second is
    // empty.
    const std::size_t cut = input.find('\0');
    const std::string_view first = input.substr(0, cut);
    const std::string_view second =
        cut == std::string_view::npos ? std::string_view() : input.substr(cut + 1);

    (void)glob_match(first.substr(0, 256), second.substr(0, 256));
    const std::string normal = path_rules::normalize(std::string(first));
    if (!normal.empty() && normal.back() == '/') std::abort();
    if (path_rules::safe_rel(normal, false)) {
        // A safe normalised path has no step that leaves its folder.
        if (normal.front() == '/' || normal.find(':') != std::string::npos) std::abort();
        for (std::string_view piece : path_rules::segments(normal)) {
            if (piece == "." || piece == "..") std::abort();
        }
    }
    (void)path_rules::within(first, second);

    const std::string quoted = quote_windows_argument(first);
    // An argument returned unchanged needs no parsing back; any other result must be wrapped in
    // quotes and parse to the original.
    if (quoted != first) {
        if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"') std::abort();
        if (parse_windows_token(quoted) != first) std::abort();
    }

    std::vector<std::string> arguments;
    std::size_t start = 0;
    // The loop runs one step past the last byte so that the final piece is added too. Empty pieces
    // are kept: a, NUL, NUL, b gives three arguments, and empty input gives one empty argument.
    for (std::size_t i = 0; i <= input.size(); ++i) {
        if (i == input.size() || input[i] == '\0') {
            arguments.emplace_back(input.substr(start, i - start));
            start = i + 1;
        }
    }
    const LauncherArguments parsed = parse_launcher_arguments(arguments);
    // A Steam command that was found must also be the first entry of its command line; the empty
    // check comes first so that front() is read only when there is a command.
    if (!parsed.steam_command.empty() && parsed.steam_command_line.front() != parsed.steam_command)
        std::abort();
    (void)build_original_command_line(parsed.steam_command_line, second);
    return 0;
}
