#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarrion::updater {

// A Semantic Versioning 2.0.0 version. The parser also takes a leading "v",
// surrounding white space and omitted minor and patch numbers.
struct Version {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::vector<std::string> prerelease;  // identifiers without the dots; empty for a release
    std::string build;                    // text after the first "+", dots kept
};

std::optional<Version> parse_version(std::string_view text);
// -1, 0 or 1 by Semantic Versioning precedence; build metadata is ignored.
int compare_versions(const Version& a, const Version& b);
// Canonical text: no "v", all three numbers.
std::string to_string(const Version& version);
// True only when both texts parse and candidate orders after current.
bool is_newer_version(std::string_view candidate, std::string_view current);

}  // namespace quarrion::updater
