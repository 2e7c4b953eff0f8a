#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quarrion::updater {

// The result of one download attempt and, in MirrorResult, of a whole walk.
enum class MirrorOutcome : std::uint32_t {
    success = 0,      // this mirror delivered the package
    next_mirror = 1,  // this mirror failed; try the next one (overall: all failed)
    stop = 2,         // give up at once, for example on a cancel
};

struct MirrorResult {
    MirrorOutcome outcome = MirrorOutcome::next_mirror;
    std::uint64_t mirror_index = 0;   // the mirror that succeeded; 0 otherwise
    std::vector<std::string> errors;  // "<url>: <reason>" per failed mirror, in order
};

// One try at one mirror: it receives the URL and an empty error text to fill.
using MirrorAttempt = std::function<MirrorOutcome(const std::string& url, std::string& error)>;

// Calls the attempt for each mirror in order, on the calling thread, until one
// succeeds or asks to stop. Never touches the network or the disk itself.
MirrorResult try_mirrors(const std::vector<std::string>& mirrors, const MirrorAttempt& attempt);

// Whether the file is exactly the described package: a regular file of that
// size whose SHA-256 matches. error is emptied on success. The file is never
// changed, whatever the answer.
bool verify_package_file(const std::filesystem::path& file, std::uint64_t expected_size,
                         std::string_view expected_sha256, std::string& error);

}  // namespace quarrion::updater
