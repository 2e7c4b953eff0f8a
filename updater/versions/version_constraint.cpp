/*
 * Tests a version against a textual constraint. parse_comparators breaks the constraint into
 * operator and version pairs, and satisfies_constraint compares the parsed version with each pair,
 * stopping at the first that does not hold. valid_constraint runs the same parse and keeps only
 * whether it succeeded, so both functions accept the same constraints.
 */
#include "updater/versions/version_constraint.h"

#include <optional>
#include <vector>

#include "updater/versions/semantic_version.h"

namespace quarrion::updater {
namespace {

enum class ComparatorOp : std::uint8_t { equal, greater, greater_equal, less, less_equal };

struct Comparator {
    ComparatorOp op = ComparatorOp::equal;
    Version version;
};

bool is_separator(char c) {
    return c == ',' || c == ' ';
}

// One unreadable token fails the whole constraint. Text of separators alone gives an empty list,
// which is a success and differs from nothing.
std::optional<std::vector<Comparator>> parse_comparators(std::string_view text) {
    std::vector<Comparator> comparators;
    std::size_t i = 0;
    while (i < text.size()) {
        if (is_separator(text[i])) {
            ++i;
            continue;
        }
        std::size_t end = i;
        // The operator must touch its version: ">= 1.0" splits into ">=" and "1.0", and the first
        // fails because no version text follows it.
        while (end < text.size() && !is_separator(text[end]))
            ++end;
        std::string_view token = text.substr(i, end - i);
        i = end;

        Comparator comparator;
        std::size_t taken = 0;
        // Two-character operators are tried before their one-character prefixes; otherwise ">=1.0"
        // would be read as ">" followed by "=1.0", which does not parse.
        if (token.size() >= 2 && token.starts_with(">=")) {
            comparator.op = ComparatorOp::greater_equal;
            taken = 2;
        } else if (token.size() >= 2 && token.starts_with("<=")) {
            comparator.op = ComparatorOp::less_equal;
            taken = 2;
        } else if (token.size() >= 2 && token.starts_with("==")) {
            comparator.op = ComparatorOp::equal;
            taken = 2;
        } else if (token.starts_with('>')) {
            comparator.op = ComparatorOp::greater;
            taken = 1;
        } else if (token.starts_with('<')) {
            comparator.op = ComparatorOp::less;
            taken = 1;
        } else if (token.starts_with('=')) {
            comparator.op = ComparatorOp::equal;
            taken = 1;
        }
        std::optional<Version> version = parse_version(token.substr(taken));
        if (!version) return std::nullopt;
        comparator.version = std::move(*version);
        comparators.push_back(std::move(comparator));
    }
    return comparators;
}

// Here c is the result of comparing the tested version with the comparator's version, in that
// order.
bool holds(ComparatorOp op, int c) {
    switch (op) {
        case ComparatorOp::equal:
            return c == 0;
        case ComparatorOp::greater:
            return c > 0;
        case ComparatorOp::greater_equal:
            return c >= 0;
        case ComparatorOp::less:
            return c < 0;
        case ComparatorOp::less_equal:
            return c <= 0;
    }
    return false;
}

}  // namespace

bool valid_constraint(std::string_view constraint) {
    return parse_comparators(constraint).has_value();
}

bool satisfies_constraint(std::string_view version, std::string_view constraint) {
    const std::optional<std::vector<Comparator>> comparators = parse_comparators(constraint);
    const std::optional<Version> parsed = parse_version(version);
    if (!comparators || !parsed) return false;
    // For ">=1.0.0,<2", version 1.5.0 compares as 1 and -1 and passes. 2.0.0 fails the second
    // test, but 2.0.0-beta passes it, since a prerelease orders before its release.
    for (const Comparator& comparator : *comparators) {
        if (!holds(comparator.op, compare_versions(*parsed, comparator.version))) return false;
    }
    return true;
}

}  // namespace quarrion::updater
