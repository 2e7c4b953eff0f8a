/*
 * Walks a list of mirrors through a callback and checks a downloaded file against its expected
 * size and hash. The two are independent: the walk knows only what the attempt reports, so
 * verification has to happen inside the attempt for a bad file to lead to the next mirror.
 */
#include "updater/manifests/mirrors.h"

#include <optional>
#include <system_error>

#include "updater/codecs/sha256.h"

namespace quarrion::updater {

MirrorResult try_mirrors(const std::vector<std::string>& mirrors, const MirrorAttempt& attempt) {
    // The default outcome is next_mirror, so an empty list reports the same result as a list where
    // every mirror failed.
    MirrorResult result;
    for (std::size_t i = 0; i < mirrors.size(); ++i) {
        std::string error;
        const MirrorOutcome outcome = attempt(mirrors[i], error);
        if (outcome == MirrorOutcome::success) {
            result.outcome = MirrorOutcome::success;
            result.mirror_index = i;
            return result;
        }
        // A stop adds no entry to errors, and the attempt's own text is dropped. Failures of
        // earlier mirrors stay listed, as they do on success.
        if (outcome == MirrorOutcome::stop) {
            result.outcome = MirrorOutcome::stop;
            return result;
        }
        result.errors.push_back(mirrors[i] + ": " +
                                (error.empty() ? std::string("failed") : error));
    }
    return result;
}

bool verify_package_file(const std::filesystem::path& file, std::uint64_t expected_size,
                         std::string_view expected_sha256, std::string& error) {
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(file, ec);
    if (ec || !std::filesystem::is_regular_file(status)) {
        error = "the downloaded file is missing";
        return false;
    }
    // The size is compared first, so a truncated file is refused without hashing it.
    const std::uintmax_t size = std::filesystem::file_size(file, ec);
    if (ec || size != expected_size) {
        error = "size " + std::to_string(ec ? 0 : size) + " instead of " +
                std::to_string(expected_size);
        return false;
    }
    std::string hash_error;
    const std::optional<std::string> digest = sha256_hex_file(file, hash_error);
    if (!digest) {
        error = std::move(hash_error);
        return false;
    }
    if (!same_sha256(*digest, expected_sha256)) {
        error = "SHA-256 mismatch (" + *digest + ")";
        return false;
    }
    error.clear();
    return true;
}

}  // namespace quarrion::updater
