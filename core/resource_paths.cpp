/*
 * Finds the asset and shader directories for an executable path, such as the one
 * current_executable_path reads. The folders beside the executable are tried first, then the
 * fallbacks from the options. Success needs both roots; otherwise the result carries an error text
 * and no paths. Exceptions thrown during the search or the link read are caught in the outer
 * functions and reported as text too.
 */
#include "core/resource_paths.h"

#include <unistd.h>

#include <exception>
#include <sstream>
#include <system_error>
#include <utility>
#include <vector>

#include "core/runtime_limits.h"

namespace quarrion::core {
namespace {

namespace fs = std::filesystem;
namespace limits = runtime_limits;

// The first usable of candidate and fallback: it must normalise and be a
// directory (following links). The bool is true when the fallback was taken.
std::optional<std::pair<fs::path, bool>> select_root(const fs::path& candidate,
                                                     const fs::path& fallback) {
    // Order matters: the candidate wins whenever it is usable, and index 1 marks the fallback.
    const fs::path* const tried[] = {&candidate, &fallback};
    for (int i = 0; i < 2; ++i) {
        const fs::path& path = *tried[i];
        // An empty fallback option therefore means that there is none.
        if (path.empty()) continue;
        std::error_code error;
        // This succeeds even when the last parts of the path do not exist, so the status check
        // below is what proves the directory is there.
        fs::path normal = fs::weakly_canonical(path, error);
        if (error) continue;
        const fs::file_status status = fs::status(normal, error);
        if (error || !fs::is_directory(status)) continue;
        return std::pair{std::move(normal), i == 1};
    }
    return std::nullopt;
}

void append_attempts(std::ostringstream& out, std::string_view label, const fs::path& candidate,
                     const fs::path& fallback) {
    out << label << " roots tried: '" << candidate.native() << "'";
    if (!fallback.empty()) out << ", '" << fallback.native() << "'";
}

ResourceDiscoveryResult discover(const ResourceDiscoveryOptions& options) {
    const fs::path& executable = options.executable_path;
    // A bare file name has an empty parent path and is refused, as it names no folder to search
    // from.
    if (executable.empty() || executable.parent_path().empty())
        return {std::nullopt,
                "resource discovery requires an executable path with a parent directory"};
    std::error_code error;
    const fs::path folder = fs::weakly_canonical(executable.parent_path(), error);
    if (error)
        return {std::nullopt, "could not normalize executable directory: " + error.message()};

    const fs::path asset_candidate = folder / "assets" / "original";
    const fs::path shader_candidate = folder / "shaders";
    // The two roots are chosen independently, so assets may come from beside the executable while
    // shaders come from the fallback.
    const auto asset = select_root(asset_candidate, options.fallback_asset_root);
    const auto shader = select_root(shader_candidate, options.fallback_shader_root);
    if (asset && shader)
        return {ResourcePaths{asset->first, asset->second, shader->first, shader->second}, {}};

    std::ostringstream message;
    message << "required Quarrion resources were not found; ";
    // Only the missing kind is listed, or both with "; " between them.
    if (!asset) append_attempts(message, "asset", asset_candidate, options.fallback_asset_root);
    if (!asset && !shader) message << "; ";
    if (!shader) append_attempts(message, "shader", shader_candidate, options.fallback_shader_root);
    return {std::nullopt, message.str()};
}

}  // namespace

std::optional<fs::path> read_executable_link(const char* link, std::string& error) {
    try {
        for (std::size_t size = limits::first_executable_path_buffer;;) {
            std::vector<char> buffer(size, '\0');
            // The whole buffer is offered: a read that fills it may be cut off.
            const ssize_t length = ::readlink(link, buffer.data(), buffer.size());
            if (length < 0) {
                error = std::string("readlink(") + link + ") failed";
                return std::nullopt;
            }
            // Only a length below the buffer size proves that the whole target was read: 64 bytes
            // in a 64-byte buffer lead to another read with 128. readlink adds no terminator, so
            // the string is built from the length.
            if (static_cast<std::size_t>(length) < buffer.size()) {
                error.clear();
                return fs::path(std::string(buffer.data(), static_cast<std::size_t>(length)));
            }
            size *= 2;
            // Bounds the doubling, so the loop ends even if the target never fits.
            if (size > limits::max_executable_path_buffer) {
                error = "current executable path exceeds the Linux safety limit";
                return std::nullopt;
            }
        }
    } catch (const std::exception& e) {
        error = std::string("current executable path discovery failed: ") + e.what();
    } catch (...) {
        error = "current executable path discovery failed with an unknown exception";
    }
    return std::nullopt;
}

std::optional<fs::path> current_executable_path(std::string& error) {
    // The kernel keeps this link to the running binary, so the result does not depend on argv[0]
    // or the working directory.
    return read_executable_link("/proc/self/exe", error);
}

ResourceDiscoveryResult discover_resource_paths(const ResourceDiscoveryOptions& options) {
    // The file system calls report through error codes, but building paths and strings can still
    // throw.
    try {
        return discover(options);
    } catch (const std::exception& e) {
        return {std::nullopt, std::string("resource discovery failed: ") + e.what()};
    } catch (...) {
        return {std::nullopt, "resource discovery failed with an unknown exception"};
    }
}

}  // namespace quarrion::core
