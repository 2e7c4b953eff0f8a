/*
 * Turns version text into a Version, orders two of them and writes them back as text.
 * parse_version works from the outside in: it trims the text, cuts off the build part and then the
 * prerelease part, and reads what is left as up to three numbers. Fault in any piece makes the
 * whole parse fail, so a caller gets a complete Version or nothing. is_newer_version feeds two
 * parsed texts to compare_versions, which looks at the numbers first and at the prerelease
 * identifiers only on a tie. Nothing is shared between calls.
 */
#include "updater/versions/semantic_version.h"

#include <algorithm>
#include <charconv>

namespace quarrion::updater {
namespace {

// Nineteen nines still fit in 64 unsigned bits, while some 20-digit numbers do not, so a piece
// within this length cannot overflow its field.
constexpr std::size_t max_core_digits = 19;

// Keeps empty pieces: "1..2" gives "1", "" and "2", and empty text gives one empty piece. The
// parser relies on this to reject doubled, leading and trailing dots. The pieces are views into
// the text and must not outlive it.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = text.find(separator, start);
        if (at == std::string_view::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool is_identifier_char(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// True for empty text, so the parser rules out empty pieces separately.
bool all_digits(std::string_view text) {
    for (char c : text) {
        if (!is_digit(c)) return false;
    }
    return true;
}

bool valid_identifier(std::string_view piece) {
    if (piece.empty()) return false;
    for (char c : piece) {
        if (!is_identifier_char(c)) return false;
    }
    return true;
}

// Numeric identifiers of any length: leading zeros skipped, then length, then bytes.
int compare_numeric(std::string_view a, std::string_view b) {
    // Stops at the last digit, so "000" becomes "0" rather than nothing.
    while (a.size() > 1 && a.front() == '0')
        a.remove_prefix(1);
    while (b.size() > 1 && b.front() == '0')
        b.remove_prefix(1);
    // Without leading zeros the longer number is the larger: "11" beats "9", which a plain byte
    // comparison would order the other way.
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int compare_identifiers(std::string_view a, std::string_view b) {
    const bool a_numeric = all_digits(a);
    const bool b_numeric = all_digits(b);
    if (a_numeric && b_numeric) return compare_numeric(a, b);
    // A numeric identifier orders before one with letters or hyphens, so "1" comes before "alpha".
    if (a_numeric) return -1;
    if (b_numeric) return 1;
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int compare_numbers(std::uint64_t a, std::uint64_t b) {
    return a < b ? -1 : (a > b ? 1 : 0);
}

}  // namespace

std::optional<Version> parse_version(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    // Line ends are dropped only here at the back; one at the front stays and makes the parse
    // fail.
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                             text.back() == '\n')) {
        text.remove_suffix(1);
    }
    if (text.empty()) return std::nullopt;
    if (text.front() == 'v' || text.front() == 'V') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;

    Version version;
    // The build part must go first because it may hold hyphens: in "1.0.0+a-b" the hyphen would
    // otherwise start a prerelease. A second "+" fails as an invalid identifier character.
    const std::size_t plus = text.find('+');
    if (plus != std::string_view::npos) {
        const std::string_view build = text.substr(plus + 1);
        for (std::string_view piece : split(build, '.')) {
            if (!valid_identifier(piece)) return std::nullopt;
        }
        version.build = std::string(build);
        text = text.substr(0, plus);
    }

    // Only the first hyphen separates; "1.0.0-x-y" has the single identifier "x-y".
    const std::size_t dash = text.find('-');
    if (dash != std::string_view::npos) {
        for (std::string_view piece : split(text.substr(dash + 1), '.')) {
            if (!valid_identifier(piece)) return std::nullopt;
            // "01" is refused, while "0" and "01a" pass.
            if (piece.size() > 1 && piece.front() == '0' && all_digits(piece)) return std::nullopt;
            version.prerelease.emplace_back(piece);
        }
        text = text.substr(0, dash);
    }

    const std::vector<std::string_view> core = split(text, '.');
    if (core.empty() || core.size() > 3) return std::nullopt;
    // Fields without a piece keep their zero, so "1.2" reads as 1.2.0. The size check above keeps
    // the index inside this array.
    std::uint64_t* const fields[] = {&version.major, &version.minor, &version.patch};
    for (std::size_t i = 0; i < core.size(); ++i) {
        const std::string_view piece = core[i];
        if (piece.empty() || piece.size() > max_core_digits || !all_digits(piece))
            return std::nullopt;
        if (piece.size() > 1 && piece.front() == '0') return std::nullopt;
        const auto [end, ec] =
            std::from_chars(piece.data(), piece.data() + piece.size(), *fields[i]);
        if (ec != std::errc() || end != piece.data() + piece.size()) return std::nullopt;
    }
    return version;
}

int compare_versions(const Version& a, const Version& b) {
    if (int c = compare_numbers(a.major, b.major)) return c;
    if (int c = compare_numbers(a.minor, b.minor)) return c;
    if (int c = compare_numbers(a.patch, b.patch)) return c;
    // With equal numbers, a release orders after its prereleases: 1.0.0 is above 1.0.0-rc.
    if (a.prerelease.empty() != b.prerelease.empty()) return a.prerelease.empty() ? 1 : -1;
    const std::size_t common = std::min(a.prerelease.size(), b.prerelease.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (int c = compare_identifiers(a.prerelease[i], b.prerelease[i])) return c;
    }
    // All shared identifiers are equal here, so the longer list wins: 1.0.0-alpha is below
    // 1.0.0-alpha.1.
    return compare_numbers(a.prerelease.size(), b.prerelease.size());
}

std::string to_string(const Version& version) {
    std::string text = std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
                       std::to_string(version.patch);
    if (!version.prerelease.empty()) {
        text += '-';
        for (std::size_t i = 0; i < version.prerelease.size(); ++i) {
            if (i > 0) text += '.';
            text += version.prerelease[i];
        }
    }
    if (!version.build.empty()) text += "+" + version.build;
    return text;
}

bool is_newer_version(std::string_view candidate, std::string_view current) {
    const std::optional<Version> a = parse_version(candidate);
    const std::optional<Version> b = parse_version(current);
    if (!a || !b) return false;
    return compare_versions(*a, *b) > 0;
}

}  // namespace quarrion::updater
