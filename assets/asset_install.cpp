/*
 * Checks an asset tree against a manifest, and installs one by copying into a staging folder and
 * swapping folders. verify_asset_tree resolves the root, then runs the same per-entry checks on
 * one thread or several. The installer hashes each listed file while copying it into staging
 * beside the destination, verifies staging quickly, renames the old tree aside and renames staging
 * into its place. The old tree stays where it is until those renames, and a failure along the way
 * removes staging. first_unlisted_entry stands apart and looks for entries that neither the
 * manifest nor the font list accounts for.
 */
#include "assets/asset_install.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <system_error>
#include <thread>
#include <vector>

#include "assets/asset_install_detail.h"
#include "assets/asset_limits.h"
#include "assets/asset_paths.h"
#include "updater/codecs/sha256.h"
#include "updater/file_descriptor.h"

namespace quarrion::assets {
namespace {

using updater::FileDescriptor;

namespace fs = std::filesystem;
using detail::path_below;
using detail::path_text;

// Names install siblings; the only state the asset code shares between calls.
std::atomic<std::uint64_t> sibling_counter{0};

// read() that retries after signals; -1 only for a real error.
ssize_t read_some(int fd, std::uint8_t* buffer, std::size_t size) {
    for (;;) {
        const ssize_t got = ::read(fd, buffer, size);
        if (got >= 0 || errno != EINTR) return got;
    }
}

// Returns true only when the whole block is written. If 40 of 100 bytes are accepted, data moves
// on by 40 and the loop asks for the other 60.
bool write_all(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // Zero bytes written is no progress, so it is treated as failure rather than repeated
        // forever.
        if (written == 0) return false;
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

std::vector<std::uint8_t> make_read_buffer() {
    return std::vector<std::uint8_t>(asset_limits::read_buffer_bytes, 0);
}

// The SHA-256 text of one file, or the hashing message in error.
std::optional<std::string> hash_file(const fs::path& file, std::vector<std::uint8_t>& buffer,
                                     std::string& error) {
    // O_NOFOLLOW refuses a link in the last path component, so a file replaced by a link after
    // check_entry looked at it is not hashed through that link.
    FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd.valid()) {
        error = "cannot open asset for hashing: " + path_text(file);
        return std::nullopt;
    }
    ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    updater::Sha256 hasher;
    for (;;) {
        const ssize_t got = read_some(fd.get(), buffer.data(), buffer.size());
        if (got < 0) {
            error = "failed while reading asset: " + path_text(file);
            return std::nullopt;
        }
        if (got == 0) break;
        hasher.update(std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(got)));
    }
    const std::array<std::uint8_t, 32> digest = hasher.finish();
    return detail::hash_to_hex(digest);
}

// Every check of one entry, in order; the message of the first that fails.
std::optional<std::string> check_entry(const fs::path& resolved_root,
                                       const AssetManifestEntry& entry,
                                       AssetVerificationDepth depth,
                                       std::vector<std::uint8_t>* buffer) {
    // resolved_root must already be canonical, because the fully resolved path of each entry is
    // compared with it.
    const fs::path file = resolved_root / entry.path;
    std::error_code ec;
    // This follows links in every existing component, so a linked folder in the middle of
    // entry.path is caught if it leads out of the root. The symlink_status check below covers the
    // last component, where a link is refused even if it stays inside.
    const fs::path resolved = fs::weakly_canonical(file, ec);
    if (ec || !path_below(resolved_root, resolved))
        return "asset path is redirected outside the asset root: " + path_text(file);
    const fs::file_status status = fs::symlink_status(file, ec);
    if (ec || status.type() != fs::file_type::regular)
        return "required asset is missing or redirected: " + path_text(file);
    // The size test comes before hashing, so a file of the wrong length is turned down without
    // being read.
    const std::uintmax_t size = fs::file_size(file, ec);
    if (ec || size != entry.size) return "required asset has the wrong size: " + path_text(file);
    // The buffer is used at full depth only; quick callers pass an empty one.
    if (depth == AssetVerificationDepth::full) {
        std::string error;
        const std::optional<std::string> digest = hash_file(file, *buffer, error);
        if (!digest) return error;
        // This is a plain text comparison, so the manifest must spell its digests just as
        // hash_to_hex does, letter case included.
        if (*digest != entry.sha256)
            return "required asset has the wrong SHA-256: " + path_text(file);
    }
    return std::nullopt;
}

// Builds the result a sequential run would give if the first `passed` entries were good and the
// next one failed with error. With sizes 10, 20 and 30 and passed = 2, it reports two files and 30
// bytes. An empty error means success, and passed must not exceed the number of entries.
AssetVerificationResult result_before(const AssetManifest& manifest, std::size_t passed,
                                      std::string error) {
    AssetVerificationResult result;
    result.ok = error.empty();
    result.files_verified = passed;
    for (std::size_t i = 0; i < passed; ++i)
        result.bytes_verified += manifest.files[i].size;
    result.error = std::move(error);
    return result;
}

AssetVerificationResult verify_sequentially(const fs::path& resolved_root,
                                            const AssetManifest& manifest,
                                            AssetVerificationDepth depth) {
    // One buffer serves every file in the run.
    std::vector<std::uint8_t> buffer;
    if (depth == AssetVerificationDepth::full) buffer = make_read_buffer();
    AssetVerificationResult result;
    result.ok = true;
    for (const AssetManifestEntry& entry : manifest.files) {
        if (std::optional<std::string> error = check_entry(resolved_root, entry, depth, &buffer)) {
            result.ok = false;
            result.error = std::move(*error);
            return result;
        }
        ++result.files_verified;
        result.bytes_verified += entry.size;
    }
    return result;
}

// What the verification threads share, behind one mutex except the two
// atomics that hand out work and cut it short.
struct ParallelVerification {
    std::atomic<std::size_t> next_index{0};
    std::atomic<std::size_t> first_failure;  // lowest failing index found so far
    std::mutex mutex;
    // Keyed by manifest index, so begin() is the earliest failure however late it was recorded.
    std::map<std::size_t, std::string> failures;
    // Has a value once a worker has thrown; an empty string stands for an exception that carried
    // no text.
    std::optional<std::string> exception_text;
};

void verify_worker(ParallelVerification& shared, const fs::path& resolved_root,
                   const AssetManifest& manifest, AssetVerificationDepth depth) {
    try {
        std::vector<std::uint8_t> buffer;
        if (depth == AssetVerificationDepth::full) buffer = make_read_buffer();
        const std::size_t count = manifest.files.size();
        for (;;) {
            // fetch_add gives each index to exactly one worker, and workers that run past the end
            // simply leave.
            const std::size_t index = shared.next_index.fetch_add(1);
            // Indices are handed out in order, so every index below the lowest
            // failure is still checked; later ones are no longer needed.
            if (index >= count || index > shared.first_failure.load()) return;
            std::optional<std::string> error =
                check_entry(resolved_root, manifest.files[index], depth, &buffer);
            if (!error) continue;
            std::lock_guard lock(shared.mutex);
            shared.failures.emplace(index, std::move(*error));
            // Lowers the shared minimum. A failed exchange reloads lowest, and the loop ends once
            // the stored value is at or below index. With 7 stored, a failure at 5 changes it to
            // 5; with 3 stored, nothing changes.
            std::size_t lowest = shared.first_failure.load();
            while (index < lowest && !shared.first_failure.compare_exchange_weak(lowest, index)) {
            }
        }
    } catch (const std::exception& e) {
        // An exception that left a thread function would end the process, so it is recorded here
        // and turned into a result after the join. The first one recorded is kept.
        std::lock_guard lock(shared.mutex);
        if (!shared.exception_text) shared.exception_text = std::string(e.what());
        // With 0 stored, every worker stops at its next index, since that index is greater than 0.
        shared.first_failure.store(0);
    } catch (...) {
        std::lock_guard lock(shared.mutex);
        if (!shared.exception_text) shared.exception_text = std::string();
        shared.first_failure.store(0);
    }
}

// The same result as verify_sequentially: the first failure in manifest order
// and the counts before it, whatever order the threads finished in.
AssetVerificationResult verify_in_parallel(const fs::path& resolved_root,
                                           const AssetManifest& manifest,
                                           AssetVerificationDepth depth, unsigned thread_count) {
    ParallelVerification shared;
    // Workers stop at indices above this value, so it has to start at the maximum; starting from 0
    // would end the run after the first entry.
    shared.first_failure.store(std::numeric_limits<std::size_t>::max());
    {
        // The threads join when this vector is destroyed at the end of the block. After that no
        // worker is left, so shared can be read without its mutex, and the references captured by
        // the threads never outlive it.
        std::vector<std::jthread> threads;
        // The calling thread works too, so a thread_count of 4 starts three threads. The count
        // must be at least 1, or this subtraction wraps.
        threads.reserve(thread_count - 1);
        for (unsigned i = 1; i < thread_count; ++i)
            threads.emplace_back([&] { verify_worker(shared, resolved_root, manifest, depth); });
        verify_worker(shared, resolved_root, manifest, depth);
    }
    // An exception outranks recorded failures: workers may have stopped early, so the lowest
    // recorded index need not be the first bad entry.
    if (shared.exception_text) {
        AssetVerificationResult result;
        result.error = shared.exception_text->empty()
                           ? std::string("asset verification failed with an unknown exception")
                           : "asset verification failed: " + *shared.exception_text;
        return result;
    }
    if (shared.failures.empty()) return result_before(manifest, manifest.files.size(), {});
    // With failures recorded at 5 and 7, the message of 5 is returned and files_verified is 5.
    auto first = shared.failures.begin();
    return result_before(manifest, first->first, std::move(first->second));
}

// Full depth allows up to one thread per file, while quick depth wants a whole batch of entries
// for each thread. A quick run smaller than one batch divides to 0 and is raised to 1, which
// selects the sequential path; an empty manifest ends there too. hardware_concurrency may return 0
// when the count is unknown, hence the first max.
unsigned verification_threads(const AssetManifest& manifest, AssetVerificationDepth depth) {
    const std::size_t count = manifest.files.size();
    const unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
    const unsigned limit = std::min(asset_limits::max_verify_threads, hardware);
    const std::size_t by_work = depth == AssetVerificationDepth::full
                                    ? count
                                    : count / asset_limits::quick_entries_per_thread;
    return static_cast<unsigned>(std::max<std::size_t>(1, std::min<std::size_t>(limit, by_work)));
}

// Used for cleanup, where a second error must not hide the first. remove_all deletes a link itself
// and not what it points to.
void remove_quietly(const fs::path& path) {
    std::error_code ignored;
    fs::remove_all(path, ignored);
}

// Staging and previous-tree folders that an install killed part way left
// beside the destination. The source of this install is never among them.
void remove_stale_siblings(const fs::path& target, const fs::path& resolved_source) {
    std::error_code ec;
    const std::string name = path_text(target.filename());
    // Matches are collected first and deleted afterwards, so the folder is not changed while it is
    // being listed.
    std::vector<fs::path> stale;
    for (fs::directory_iterator it(target.parent_path(), ec), end; !ec && it != end;
         it.increment(ec)) {
        const fs::path& path = it->path();
        // Entries are judged by name alone, not by age or owner, so installs to one destination
        // must run one at a time.
        if (!detail::is_install_sibling_name(path_text(path.filename()), name)) continue;
        if (path == resolved_source || path_below(path, resolved_source)) continue;
        stale.push_back(path);
    }
    for (const fs::path& path : stale)
        remove_quietly(path);
}

void report(const std::function<void(const AssetInstallProgress&)>& progress,
            const AssetInstallProgress& state) {
    if (progress) progress(state);
}

void copy_optional_fonts(const fs::path& resolved_source, const fs::path& target,
                         const fs::path& staging, std::span<const AssetManifestEntry> fonts) {
    // A font that is absent, redirected or different is skipped without a message; it never fails
    // the install.
    for (const AssetManifestEntry& font : fonts) {
        const fs::path from = resolved_source / font.path;
        std::error_code ec;
        const fs::file_status status = fs::symlink_status(from, ec);
        if (ec || status.type() != fs::file_type::regular) continue;
        const fs::path resolved = fs::weakly_canonical(from, ec);
        if (ec || !path_below(resolved_source, resolved) || path_below(target, resolved)) continue;
        const fs::path to = staging / font.path;
        std::string ignored_error;
        // A failed copy can leave a partial or mismatched file behind. Removing it keeps in
        // staging only fonts whose size and digest matched.
        if (!detail::copy_and_hash(resolved, to, font, ignored_error)) {
            std::error_code ignored;
            fs::remove(to, ignored);
        }
    }
}

AssetInstallResult install_failure(std::string message) {
    return {false, std::move(message)};
}

}  // namespace

AssetVerificationResult verify_asset_tree(const fs::path& root, const AssetManifest& manifest,
                                          AssetVerificationDepth depth) {
    try {
        std::error_code ec;
        // The root is resolved once, so a root that is itself a link is accepted, while links
        // below it are held to the checks in check_entry.
        const fs::path resolved_root = fs::weakly_canonical(root, ec);
        if (ec || !detail::is_directory_quietly(resolved_root)) {
            AssetVerificationResult result;
            result.error = "asset root is missing or inaccessible: " + path_text(root);
            return result;
        }
        const unsigned threads = verification_threads(manifest, depth);
        if (threads <= 1) return verify_sequentially(resolved_root, manifest, depth);
        return verify_in_parallel(resolved_root, manifest, depth, threads);
    } catch (const std::exception& e) {
        AssetVerificationResult result;
        result.error = std::string("asset verification failed: ") + e.what();
        return result;
    } catch (...) {
        AssetVerificationResult result;
        result.error = "asset verification failed with an unknown exception";
        return result;
    }
}

// Returns the first entry of the walk that is neither listed nor a real folder leading to a listed
// path, or nothing when there is none or root is not a folder. When the tree cannot be judged, it
// still returns a path, so an unreadable tree is not mistaken for one without extra entries.
std::optional<fs::path> first_unlisted_entry(const fs::path& root, const AssetManifest& manifest) {
    try {
        if (!detail::is_directory_quietly(root)) return std::nullopt;
        // Listed paths and every folder above them, each as the walk spells
        // it: lexically normal, '/'-separated.
        std::set<std::string> files;
        // For "client/ui/a.ttf", files gets that path and folders gets "client/ui" and "client".
        // Listed paths must be relative, because the parent walk ends at an empty path and the
        // parent of "/" is "/" again.
        std::set<std::string> folders;
        const auto add = [&](const fs::path& listed) {
            const fs::path normal = listed.lexically_normal();
            files.insert(normal.generic_string());
            for (fs::path folder = normal.parent_path(); !folder.empty();
                 folder = folder.parent_path())
                folders.insert(folder.generic_string());
        };
        for (const AssetManifestEntry& entry : manifest.files)
            add(entry.path);
        // The installer copies these fonts when the source has them, so without this step an
        // installed tree would report its own fonts as unlisted.
        for (const AssetManifestEntry& font : detail::optional_language_fonts)
            add(font.path);

        // A listing that fails names the entry last reached: most often the
        // folder that could not be opened.
        std::error_code ec;
        fs::path reached = root;
        // Without the follow option the walk does not enter linked folders. Such a link is judged
        // as an entry itself, and since its own type is not directory, a link in place of an
        // expected folder is returned.
        fs::recursive_directory_iterator it(root, fs::directory_options::none, ec);
        for (const fs::recursive_directory_iterator end; !ec && it != end; it.increment(ec)) {
            reached = it->path();
            const fs::file_status status = it->symlink_status(ec);
            if (ec) break;
            // A listed name is the install's to replace, whatever it is; what
            // a folder there holds is judged entry by entry.
            const std::string relative = reached.lexically_relative(root).generic_string();
            if (files.count(relative) != 0) continue;
            if (status.type() == fs::file_type::directory && folders.count(relative) != 0) continue;
            return reached;
        }
        if (ec) return reached;
        return std::nullopt;
    } catch (...) {
        return root;
    }
}

AssetInstallResult install_asset_tree_atomic(
    const fs::path& source, const fs::path& destination, const AssetManifest& manifest,
    std::function<void(const AssetInstallProgress&)> progress) {
    return detail::install_asset_tree_atomic(source, destination, manifest,
                                             detail::optional_language_fonts, progress);
}

namespace detail {

// Copies and hashes in one pass, so the digest covers the very bytes handed to the output file.
// Each false return sets error, which the installer relies on, and may leave a partial destination
// file for the caller to remove.
bool copy_and_hash(const fs::path& source, const fs::path& destination,
                   const AssetManifestEntry& entry, std::string& error) {
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(source, ec);
    if (ec || status.type() != fs::file_type::regular) {
        error = "source asset is missing, redirected, or not a file: " + path_text(source);
        return false;
    }
    fs::create_directories(destination.parent_path(), ec);
    if (ec) {
        error = "cannot create asset destination directory: " + ec.message();
        return false;
    }
    FileDescriptor in(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    FileDescriptor out(
        ::open(destination.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666));
    if (!in.valid() || !out.valid()) {
        error =
            "cannot open asset copy pair: " + path_text(source) + " -> " + path_text(destination);
        return false;
    }
    ::posix_fadvise(in.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    updater::Sha256 hasher;
    std::vector<std::uint8_t> buffer = make_read_buffer();
    std::uint64_t copied = 0;
    for (;;) {
        const ssize_t got = read_some(in.get(), buffer.data(), buffer.size());
        if (got < 0) {
            error = "failed while reading source asset: " + path_text(source);
            return false;
        }
        if (got == 0) break;
        const auto bytes = static_cast<std::uint64_t>(got);
        // Comparing with the room that is left tests for overflow before the addition, so copied
        // itself never wraps.
        if (bytes > std::numeric_limits<std::uint64_t>::max() - copied) {
            error = "asset byte count overflow while copying: " + path_text(source);
            return false;
        }
        copied += bytes;
        if (!write_all(out.get(), buffer.data(), static_cast<std::size_t>(got))) {
            error = "failed while copying asset: " + path_text(source);
            return false;
        }
        hasher.update(std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(got)));
    }
    // Delayed write errors (a full disk on some file systems) show at close.
    if (!out.reset()) {
        error = "failed while flushing copied asset: " + path_text(destination);
        return false;
    }
    const std::array<std::uint8_t, 32> digest = hasher.finish();
    // Size and digest are known only after the whole file has been written, so a mismatch is found
    // with the copy already on disk.
    if (copied != entry.size || hash_to_hex(digest) != entry.sha256) {
        error = "source asset does not match the required retail version: " + path_text(source);
        return false;
    }
    return true;
}

// For "/x/original" and "installing" the result looks like "/x/original.installing-123456-0".
// Staying in the same parent folder lets the installer swap trees by renaming. The counter
// separates calls within one process that read the same clock value. is_install_sibling_name
// parses this format, so the two must change together.
fs::path unique_sibling(const fs::path& target, std::string_view suffix) {
    const auto clock = std::chrono::duration_cast<std::chrono::nanoseconds>(
                           std::chrono::steady_clock::now().time_since_epoch())
                           .count();
    const std::uint64_t counter = sibling_counter.fetch_add(1);
    std::string name = path_text(target.filename());
    name += '.';
    name += suffix;
    name += '-';
    name += std::to_string(clock);
    name += '-';
    name += std::to_string(counter);
    return target.parent_path() / name;
}

// For destination "original" it accepts "original.installing-123-0" and "original.previous--5-2",
// and refuses "original.installing-123" and "original.installing-12a-0". A match leads to
// deletion, so the whole name has to fit.
bool is_install_sibling_name(std::string_view name, std::string_view destination_name) {
    // An empty destination name is refused because every name starts with it.
    if (destination_name.empty() || !name.starts_with(destination_name)) return false;
    std::string_view rest = name.substr(destination_name.size());
    bool matched_suffix = false;
    for (const std::string_view suffix :
         {std::string_view(".installing-"), std::string_view(".previous-")}) {
        if (rest.starts_with(suffix)) {
            rest.remove_prefix(suffix.size());
            matched_suffix = true;
            break;
        }
    }
    if (!matched_suffix) return false;
    // What follows is "<signed clock>-<counter>", both decimal.
    if (rest.starts_with('-')) rest.remove_prefix(1);
    // The empty check is needed because all_of is true for an empty range.
    const auto digits = [](std::string_view text) {
        return !text.empty() &&
               std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    const std::size_t dash = rest.find('-');
    if (dash == std::string_view::npos) return false;
    return digits(rest.substr(0, dash)) && digits(rest.substr(dash + 1));
}

AssetInstallResult install_asset_tree_atomic(
    const fs::path& source, const fs::path& destination, const AssetManifest& manifest,
    std::span<const AssetManifestEntry> optional_fonts,
    const std::function<void(const AssetInstallProgress&)>& progress) {
    // Declared outside the try block so that the handlers can remove the folder; it stays empty
    // until a name has been chosen.
    std::optional<fs::path> staging;
    try {
        std::error_code ec;
        const fs::path resolved_source = fs::weakly_canonical(source, ec);
        if (ec || !is_directory_quietly(resolved_source))
            return install_failure("asset source is missing or inaccessible: " + path_text(source));

        fs::path parent = destination.parent_path();
        // A bare name such as "original" has an empty parent, which stands for the current folder.
        if (parent.empty()) parent = ".";
        fs::create_directories(parent, ec);
        if (ec) return install_failure("cannot create asset destination parent: " + ec.message());
        // Only the parent is resolved. The last component is kept as given, so a link at the
        // destination is itself replaced, not written through. A path ending in a slash has no
        // filename and is refused.
        const fs::path resolved_parent = fs::weakly_canonical(parent, ec);
        if (ec || destination.filename().empty())
            return install_failure("asset destination is invalid or inaccessible");
        const fs::path target = resolved_parent / destination.filename();

        // Installing a tree onto itself copies nothing; the result is that of a full verification
        // in place.
        if (resolved_source == target) {
            AssetVerificationResult verified =
                verify_asset_tree(target, manifest, AssetVerificationDepth::full);
            if (verified.ok) return {true, {}};
            return install_failure(std::move(verified.error));
        }
        // The old tree is renamed and then deleted, and a source inside it would go with it.
        if (path_below(target, resolved_source))
            return install_failure(
                "the asset destination cannot contain the Harrowdeep folder it imports from: " +
                path_text(target));

        // This must run before the new staging folder is created, since that folder's name would
        // match as well.
        remove_stale_siblings(target, resolved_source);
        staging = unique_sibling(target, "installing");
        const fs::path previous = unique_sibling(target, "previous");

        fs::create_directory(*staging, ec);
        if (ec) {
            staging.reset();  // not ours: nothing to remove
            return install_failure("cannot create asset staging directory: " + ec.message());
        }

        AssetInstallProgress state;
        state.files_total = manifest.files.size();
        state.bytes_total = manifest.total_bytes;
        // The first report has nothing done yet, and later ones follow each matched copy. The
        // callback runs on the installing thread; an exception from it reaches the handlers below,
        // which remove staging.
        report(progress, state);

        for (const AssetManifestEntry& entry : manifest.files) {
            const fs::path from = resolved_source / entry.path;
            const fs::path to = *staging / entry.path;
            // The copy reads from the resolved path because copy_and_hash refuses links. A source
            // link that stays inside the source folder is therefore accepted.
            const fs::path resolved_from = fs::weakly_canonical(from, ec);
            std::string error;
            if (ec || !path_below(resolved_source, resolved_from)) {
                error = "source asset escapes through a redirected path: " + path_text(from);
            } else if (path_below(target, resolved_from)) {
                // The destination may lie below the source folder, so a listed path can resolve
                // into the very tree being replaced.
                error = "source asset lies inside the asset destination: " + path_text(from);
            } else {
                // The return value is not needed: error is empty before the call and set on every
                // failure, and the test below reads it.
                copy_and_hash(resolved_from, to, entry, error);
            }
            if (!error.empty()) {
                remove_quietly(*staging);
                return install_failure(std::move(error));
            }
            ++state.files_done;
            state.bytes_done += entry.size;
            report(progress, state);
        }

        copy_optional_fonts(resolved_source, target, *staging, optional_fonts);

        // Quick depth is enough because each file was hashed during its copy. This looks at
        // staging itself again: that each listed file is present, regular, of the right size and
        // inside the folder.
        const AssetVerificationResult staged =
            verify_asset_tree(*staging, manifest, AssetVerificationDepth::quick);
        if (!staged.ok) {
            remove_quietly(*staging);
            return install_failure("staged asset verification failed: " + staged.error);
        }

        bool moved_old_tree = false;
        const fs::file_status target_status = fs::status(target, ec);
        if (!ec && target_status.type() != fs::file_type::not_found) {
            // A rename cannot replace a folder that has contents, so the old tree has to move
            // first. It is kept, not deleted, so that it can be put back. If the target is a link,
            // the link itself moves.
            fs::rename(target, previous, ec);
            if (ec) {
                remove_quietly(*staging);
                return install_failure("cannot preserve the previous asset tree: " + ec.message());
            }
            moved_old_tree = true;
        }
        fs::rename(*staging, target, ec);
        if (ec) {
            const std::string reason = ec.message();
            // Putting the old tree back is a best effort; the message reports the activation error
            // either way.
            if (moved_old_tree) {
                std::error_code ignored;
                fs::rename(previous, target, ignored);
            }
            remove_quietly(*staging);
            return install_failure("cannot activate the verified asset tree: " + reason);
        }
        // The old tree goes only after the new one is in place. Anything this fails to delete
        // keeps its ".previous-" name, and the next install sweeps it up.
        if (moved_old_tree) remove_quietly(previous);
        return {true, {}};
    } catch (const std::exception& e) {
        // If staging was already renamed into place, this path no longer exists and the removal
        // does nothing.
        if (staging) remove_quietly(*staging);
        return install_failure(std::string("asset installation failed: ") + e.what());
    } catch (...) {
        if (staging) remove_quietly(*staging);
        return install_failure("asset installation failed with an unknown exception");
    }
}

}  // namespace detail
}  // namespace quarrion::assets
