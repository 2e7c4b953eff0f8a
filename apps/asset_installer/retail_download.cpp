/*
 * Turns a release entry into installed game files by way of a cache folder. A package already in
 * the cache is reused if it verifies; otherwise the mirrors are tried in turn, and each one
 * appends to the same partial file until its size and hash match. The package is then unpacked,
 * checked against the asset manifest and installed, with the stage callback able to stop the task
 * between steps. What a failure deletes decides the next run: a sound package is kept for retries,
 * while one whose contents are wrong goes with the whole cache.
 */
#include "apps/asset_installer/retail_download.h"

#include <algorithm>
#include <exception>
#include <fstream>
#include <system_error>

#include "apps/asset_installer/installer_settings.h"
#include "assets/asset_install.h"
#include "assets/installer_launch.h"
#include "assets/retail_detection.h"
#include "updater/codecs/zip_archive.h"
#include "updater/file_util.h"
#include "updater/manifests/mirrors.h"
#include "updater/manifests/package_root.h"

namespace quarrion::assets {
namespace {

namespace fs = std::filesystem;
namespace settings = installer::installer_settings;
using updater::MirrorOutcome;

// Holds because a stopped transfer leaves the partial file in the cache, where the next run reads
// its length.
constexpr const char* download_stopped_message =
    "The download was stopped. It continues where it stopped when you try again.";
constexpr const char* import_stopped_message = "The import was stopped. Try again to continue.";

// Errors are dropped because cleanup must not replace the result being reported. A path that does
// not exist is no error either.
void remove_quietly(const fs::path& path) {
    std::error_code ec;
    fs::remove_all(path, ec);
}

// The += joins the suffix straight onto the file name, where / would add a path component, so the
// partial file sits in the package's own folder and the later rename stays within it.
fs::path partial_path_of(const fs::path& package) {
    fs::path partial = package;
    partial += std::string(settings::partial_suffix);
    return partial;
}

// One mirror's copy into the partial file beside the package, resumed from
// the partial file's length, checked, and only then renamed to the package.
MirrorOutcome fetch_package(const std::string& url, const fs::path& package_path,
                            const updater::ComponentRelease& release,
                            const RetailTransport& transport,
                            const RetailStageCallback& stage_callback, bool& received,
                            std::string& error) {
    const fs::path partial = partial_path_of(package_path);
    const std::uint64_t size = release.size;

    // Stays 0 when the partial file is missing, unreadable or not a regular file. With an expected
    // size of 1000, a 600-byte partial gives 600, a 1000-byte one skips the transfer and goes
    // straight to the check, and a 1200-byte one is deleted because it cannot be a prefix of the
    // package.
    std::uint64_t offset = 0;
    {
        std::error_code ec;
        const fs::file_status status = fs::status(partial, ec);
        if (!ec && fs::is_regular_file(status)) {
            std::error_code size_ec;
            const std::uintmax_t length = fs::file_size(partial, size_ec);
            if (size_ec || length > size) {
                std::error_code remove_ec;
                fs::remove(partial, remove_ec);
            } else {
                offset = length;
            }
        }
    }

    if (offset < size) {
        // Append mode keeps the bytes that the range request leaves out; truncation is used only
        // when starting from zero.
        std::ofstream out(partial, offset == 0 ? std::ios::binary | std::ios::trunc
                                               : std::ios::binary | std::ios::app);
        if (!out) {
            error = "cannot write " + updater::path_to_utf8(partial);
            return MirrorOutcome::next_mirror;
        }
        std::uint64_t written = offset;
        std::uint64_t progress_base = offset;
        std::int64_t first_status = 0;
        bool first_chunk = true;
        bool bad_status = false;
        bool too_large = false;
        bool write_failed = false;

        // Runs for each block received and returns false to end the transfer. The flags record why
        // it refused, since the transport reports only that the transfer ended. The status is
        // judged once, on the first block, before anything is written, so an error page never gets
        // into the partial file.
        const TransferSink sink = [&](std::int64_t status, const char* bytes, std::uint64_t count) {
            if (first_chunk) {
                first_chunk = false;
                first_status = status;
                if (status == 200) {
                    if (offset > 0) {
                        // The server ignored the range and sends the whole file.
                        out.close();
                        out.open(partial, std::ios::binary | std::ios::trunc);
                        written = 0;
                        progress_base = 0;
                    }
                } else if (status != 206) {
                    bad_status = true;
                    return false;
                }
            }
            // Compares with the room left, so that no addition can overflow. With size 1000 and
            // 900 written, a block of 150 exceeds the remaining 100 and is refused whole. The min
            // keeps the unsigned subtraction from wrapping.
            if (count > size - std::min(written, size)) {
                too_large = true;
                return false;
            }
            out.write(bytes, static_cast<std::streamsize>(count));
            if (!out) {
                write_failed = true;
                return false;
            }
            written += count;
            // Set only after a block was written; it survives across mirrors and later decides
            // whether a second round is worthwhile.
            if (count > 0) received = true;
            return true;
        };
        // The transport counts from the start of this request, so the resumed part is added: base
        // 600 and 100 new bytes report 700 of 1000. The transport's own total is ignored because
        // it covers this request only, and the min keeps the display from passing the full size.
        const TransferProgress progress = [&](std::uint64_t now, std::uint64_t) {
            if (!stage_callback) return true;
            return stage_callback(RetailStage::download, std::min(progress_base + now, size), size);
        };
        const TransferResult result = transport.fetch_range(url, offset, sink, progress);
        out.close();
        // Closing flushes the stream's buffer, so a full disk may show up only here. The other
        // flags are tested first so that an earlier cause keeps its own message.
        if (!out && !write_failed && !result.cancelled && !bad_status && !too_large &&
            result.error.empty())
            write_failed = true;  // the last buffered bytes did not reach the disk

        // An oversized answer means the bytes cannot be trusted as a prefix, so the partial file
        // is dropped and the next mirror starts from zero.
        const auto too_large_failure = [&] {
            std::error_code ec;
            fs::remove(partial, ec);
            error = "the server sent more than the expected " + std::to_string(size) + " bytes";
            return MirrorOutcome::next_mirror;
        };
        const auto write_failure = [&] {
            error = "cannot write " + updater::path_to_utf8(partial) + " (is the disk full?)";
            return MirrorOutcome::next_mirror;
        };
        // Tested before every other outcome, so a stop by the user is never reported as a mirror
        // failure. The partial file stays for resuming.
        if (result.cancelled) return MirrorOutcome::stop;
        // Must come before the general status test: a refused range would be refused again at the
        // same offset, so the partial file is removed to let the next attempt ask for the whole
        // file.
        if (result.status == 416) {
            std::error_code ec;
            fs::remove(partial, ec);
            error = "the server could not resume the download (HTTP 416)";
            return MirrorOutcome::next_mirror;
        }
        if (bad_status) {
            error = "HTTP " + std::to_string(first_status);
            return MirrorOutcome::next_mirror;
        }
        // The sink's own reasons are looked at first, for a transport that reports a refused block
        // as an error. The same two flags are tested again below for one that leaves the error
        // empty.
        if (!result.error.empty()) {
            if (too_large) return too_large_failure();
            if (write_failed) return write_failure();
            error = result.error;
            return MirrorOutcome::next_mirror;
        }
        // Catches answers without a body, such as an empty 404, for which the sink never ran and
        // first_status is still 0.
        if (result.status != 200 && result.status != 206) {
            error = "HTTP " + std::to_string(first_chunk ? result.status : first_status);
            return MirrorOutcome::next_mirror;
        }
        if (too_large) return too_large_failure();
        if (write_failed) return write_failure();
    }

    // A stop here leaves a full-length partial file, so the next run skips the transfer and
    // resumes at this check.
    if (stage_callback && !stage_callback(RetailStage::check, 0, size)) return MirrorOutcome::stop;
    // A complete file with the wrong content is deleted; otherwise its full length would make the
    // next mirror skip the transfer and fail on the same bytes.
    if (!updater::verify_package_file(partial, size, release.sha256, error)) {
        std::error_code ec;
        fs::remove(partial, ec);
        return MirrorOutcome::next_mirror;
    }
    // Clears the target for the rename. An error here is ignored because the rename reports
    // whatever still stands in the way.
    std::error_code ec;
    fs::remove(package_path, ec);
    ec.clear();
    fs::rename(partial, package_path, ec);
    if (ec) {
        error = "cannot finish the download: " + ec.message();
        return MirrorOutcome::next_mirror;
    }
    return MirrorOutcome::success;
}

RetailInstallResult failed(std::string message) {
    return {RetailInstallOutcome::failed, std::move(message)};
}

RetailInstallResult cancelled(std::string message) {
    return {RetailInstallOutcome::cancelled, std::move(message)};
}

// Each step returns early with the user's text. The cache directory must be given over to this
// task, since several exits delete it with everything in it.
RetailInstallResult run_download(const RetailInstallRequest& request,
                                 const RetailTransport& transport,
                                 const RetailStageCallback& stage_callback) {
    const updater::ComponentRelease& release = request.release;
    if (release.urls.empty() || release.size == 0 || release.package.empty() ||
        request.manifest == nullptr || request.destination.empty() ||
        request.cache_directory.empty() || !transport.fetch_range)
        return failed("the game-file download is not configured correctly");
    const AssetManifest& manifest = *request.manifest;
    const fs::path& cache = request.cache_directory;

    std::error_code ec;
    fs::create_directories(cache, ec);
    if (ec)
        return failed("cannot create " + updater::path_to_utf8(cache) + ": " + ec.message() +
                      "\n\nMake sure the Quarrion folder is writable and the drive has free "
                      "space.");

    const fs::path package = cache / updater::path_from_utf8(release.package);
    std::string verify_error;
    // A package left by an earlier run that failed after the download is accepted here without any
    // network access.
    if (!updater::verify_package_file(package, release.size, release.sha256, verify_error)) {
        fs::remove(package, ec);

        bool received = false;
        const updater::MirrorAttempt attempt = [&](const std::string& url, std::string& error) {
            if (!updater::acceptable_url(url)) {
                error = "not an https URL";
                return MirrorOutcome::next_mirror;
            }
            const MirrorOutcome outcome =
                fetch_package(url, package, release, transport, stage_callback, received, error);
            if (outcome == MirrorOutcome::success || outcome == MirrorOutcome::stop) return outcome;
            return MirrorOutcome::next_mirror;
        };
        updater::MirrorResult walk = updater::try_mirrors(release.urls, attempt);
        // When every mirror failed but some bytes were written, the list is walked once more,
        // resuming from what is left of the partial file. There is no third round, and the message
        // lists the errors of the last round only.
        if (walk.outcome == MirrorOutcome::next_mirror && received) {
            received = false;
            walk = updater::try_mirrors(release.urls, attempt);
        }
        if (walk.outcome == MirrorOutcome::stop) return cancelled(download_stopped_message);
        if (walk.outcome != MirrorOutcome::success) {
            std::string message = "The game files could not be downloaded:";
            for (const std::string& line : walk.errors)
                message += "\n  " + line;
            message +=
                "\n\nCheck your internet connection and try again; the download continues "
                "where it stopped.";
            return failed(std::move(message));
        }
    }

    // Starts from an empty folder so that files left by an interrupted run cannot mix with this
    // package's.
    const fs::path extracted = cache / std::string(settings::extracted_folder_name);
    remove_quietly(extracted);
    std::string unpack_error;
    const updater::ZipProgress unpack_progress = [&](std::uint64_t done, std::uint64_t total) {
        return !stage_callback || stage_callback(RetailStage::unpack, done, total);
    };
    // Only the unpacked files are removed on failure. The verified package stays, so a retry needs
    // no new download. The exact text "cancelled" is what tells a stop from a real error.
    if (!updater::extract_zip_archive(package, extracted, unpack_error, unpack_progress)) {
        remove_quietly(extracted);
        if (unpack_error == "cancelled") return cancelled(import_stopped_message);
        return failed("The downloaded game files could not be unpacked: " + unpack_error +
                      "\n\nMake sure the drive has about 1 GB free, then try again.");
    }

    const std::optional<fs::path> root = updater::find_package_root(extracted, release.root, {});
    // The package already matched its size and hash, so keeping it would only repeat this failure
    // on each retry; the whole cache is removed. The failed asset check below does the same.
    if (!root) {
        remove_quietly(cache);
        return failed("The downloaded package contains no game files. Please report this at " +
                      std::string(settings::download_page_url) + ".");
    }

    // Last point at which a stop is honoured.
    if (stage_callback && !stage_callback(RetailStage::install, 0, manifest.total_bytes)) {
        remove_quietly(extracted);
        return cancelled(import_stopped_message);
    }

    std::string check_error;
    const std::optional<fs::path> source = find_asset_source(*root, manifest, check_error);
    if (!source) {
        remove_quietly(cache);
        return failed("The downloaded game files did not pass the asset check: " + check_error +
                      "\n\nThis package does not match this Quarrion version. Update Quarrion, "
                      "or choose your Harrowdeep folder instead.");
    }

    // The callback's answer is dropped here, so progress is still shown but a stop request cannot
    // interrupt the install.
    const AssetInstallResult installed = install_asset_tree_atomic(
        *source, request.destination, manifest, [&](const AssetInstallProgress& progress) {
            if (stage_callback)
                stage_callback(RetailStage::install, progress.bytes_done, progress.bytes_total);
        });
    if (!installed.ok) {
        remove_quietly(extracted);
        return failed(explain_asset_install_error(installed.error, false));
    }

    // Runs only once the asset tree is installed, and reads from the unpacked source, so the cache
    // must still exist. A non-empty error text is the failure signal.
    if (!request.program_directory.empty()) {
        const NativeSteamRuntimeImport runtime =
            import_native_steam_runtime(*source, request.program_directory);
        if (!runtime.error.empty()) {
            remove_quietly(extracted);
            return failed(explain_asset_install_error(runtime.error, false));
        }
    }

    // Comes last because source and root point into this folder. A failed removal does not turn
    // the finished install into an error.
    remove_quietly(cache);
    return {RetailInstallOutcome::completed, {}};
}

}  // namespace

RetailInstallResult download_and_install_retail_assets(const RetailInstallRequest& request,
                                                       const RetailTransport& transport,
                                                       const RetailStageCallback& stage_callback) {
    // Paths, strings and the callbacks can throw. Cache files are left as they are in that case;
    // the next run verifies or resumes the package and clears the unpacked folder itself.
    try {
        return run_download(request, transport, stage_callback);
    } catch (const std::exception& e) {
        return failed(std::string("The game-file download failed: ") + e.what());
    } catch (...) {
        return failed("The game-file download failed.");
    }
}

}  // namespace quarrion::assets
