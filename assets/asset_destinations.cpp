/*
 * Decides which of two folders the retail asset tree goes into and gets that place ready.
 * choose_asset_destination takes both candidates from asset_root_locations and tests the parent of
 * each with directory_is_writable, packaged place first, because the tree itself need not exist
 * yet. When the packaged place refuses and a user folder is known, the user place is tried, and
 * link_packaged_client_assets then puts a "client" entry beside the tree. Nothing is kept between
 * calls, so environment and disk are consulted afresh. Failures come back as empty or false
 * results, not as exceptions.
 */
#include "assets/asset_destinations.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <system_error>

#include "assets/asset_paths.h"

namespace quarrion::assets {

namespace fs = std::filesystem;
using detail::path_text;

namespace {

constexpr std::string_view probe_prefix = ".quarrion-write-test-";
constexpr std::string_view probe_content = "ok";

}  // namespace

std::optional<fs::path> user_data_directory() {
    try {
        // A value without a root directory, such as "data", is passed over and HOME is tried
        // instead. With "/data" the result is "/data/Quarrion".
        if (std::optional<fs::path> xdg = detail::environment_path("XDG_DATA_HOME");
            xdg && xdg->has_root_directory())
            return *xdg / "Quarrion";
        if (std::optional<fs::path> home = detail::environment_path("HOME"))
            return *home / ".local" / "share" / "Quarrion";
        return std::nullopt;
    } catch (...) {
        return std::nullopt;
    }
}

AssetRootLocations asset_root_locations(const fs::path& install_root) {
    AssetRootLocations locations;
    locations.packaged = install_root / "assets" / "original";
    if (std::optional<fs::path> user = user_data_directory())
        locations.user = *user / "assets" / "original";
    return locations;
}

// Tries a real write, since permission bits alone would not reveal a read-only mount or a full
// disk.
bool directory_is_writable(const fs::path& folder) {
    try {
        std::error_code ec;
        fs::create_directories(folder, ec);
        if (ec) return false;
        if (!detail::is_directory_quietly(folder)) return false;
        const auto clock = std::chrono::duration_cast<std::chrono::nanoseconds>(
                               std::chrono::steady_clock::now().time_since_epoch())
                               .count();
        // The clock reading makes it unlikely that two probes meet under one name.
        const fs::path probe = folder / (std::string(probe_prefix) + std::to_string(clock));
        // O_NOFOLLOW makes the open fail when the probe name is a link, so O_TRUNC cannot empty a
        // file somewhere else.
        const int fd =
            ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0) return false;
        std::size_t written = 0;
        bool failed = false;
        // A write may take fewer bytes than asked, or be interrupted before taking any; both cases
        // go round again. A return of zero counts as failure, otherwise the loop could spin
        // without progress.
        while (written < probe_content.size()) {
            const ssize_t n =
                ::write(fd, probe_content.data() + written, probe_content.size() - written);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                failed = true;
                break;
            }
            written += static_cast<std::size_t>(n);
        }
        ::close(fd);
        ::unlink(probe.c_str());
        return !failed;
    } catch (...) {
        return false;
    }
}

std::optional<fs::path> choose_asset_destination(const fs::path& install_root, std::string& error) {
    try {
        const AssetRootLocations locations = asset_root_locations(install_root);
        // For an install root of "/opt/q" this is "/opt/q/assets", the folder that holds
        // "original". Write access is needed here and not just inside the tree, because an install
        // creates and renames siblings of the tree.
        const fs::path packaged_folder = locations.packaged.parent_path();
        if (directory_is_writable(packaged_folder)) {
            error.clear();
            return locations.packaged;
        }
        if (!locations.user) {
            error =
                path_text(packaged_folder) + " is not writable and no user data folder is known";
            return std::nullopt;
        }
        const fs::path user_folder = locations.user->parent_path();
        if (directory_is_writable(user_folder)) {
            // On failure the callee has already put its own sentence in error, so it is passed on
            // unchanged.
            if (!link_packaged_client_assets(user_folder, packaged_folder, error))
                return std::nullopt;
            error.clear();
            return locations.user;
        }
        error = "neither " + path_text(packaged_folder) + " nor " + path_text(user_folder) +
                " is writable";
        return std::nullopt;
    } catch (...) {
        error = "cannot choose an asset destination";
        return std::nullopt;
    }
}

bool link_packaged_client_assets(const fs::path& user_asset_folder,
                                 const fs::path& packaged_asset_folder, std::string& error) {
    try {
        const fs::path source = packaged_asset_folder / "client";
        const fs::path target = user_asset_folder / "client";
        std::error_code ec;
        fs::create_directories(user_asset_folder, ec);
        if (ec) {
            error = "cannot create " + path_text(user_asset_folder) + ": " + ec.message();
            return false;
        }
        // With no packaged client folder there is nothing to show. That counts as success, and
        // whatever stands at the target is left alone.
        if (!detail::is_directory_quietly(source)) {
            error.clear();
            return true;
        }
        // The user asset folder may be the packaged one, or a link to it: then
        // target and source are one entry, and replacing it would remove the
        // packaged files or their link.
        std::error_code same_folder_error;
        if (fs::equivalent(user_asset_folder, packaged_asset_folder, same_folder_error) &&
            !same_folder_error) {
            error.clear();
            return true;
        }
        // A link that already names the packaged folder stays. Link contents
        // are compared exactly: paths on this host are case-sensitive.
        const fs::file_status target_status = fs::symlink_status(target, ec);
        // Kept apart because ec is reused further down. When the status could not be read, neither
        // removal branch runs and the link call decides what happens.
        const bool target_known = !ec;
        if (target_known && target_status.type() == fs::file_type::symlink) {
            std::error_code read_error;
            const fs::path content = fs::read_symlink(target, read_error);
            // Only the stored text counts. A link that reaches the same folder by another
            // spelling, such as a relative path, fails this test and is replaced below.
            if (!read_error && content.native() == source.native()) {
                error.clear();
                return true;
            }
        }
        // A real folder at the target that is the packaged client folder (the
        // packaged "client" links to it) already shows the packaged files;
        // clearing the way would delete them.
        if (target_known && target_status.type() == fs::file_type::directory) {
            std::error_code same_error;
            if (fs::equivalent(target, source, same_error) && !same_error) {
                error.clear();
                return true;
            }
        }
        // Clear the way. A link goes as a link, never followed into what it
        // names; anything else is removed with its contents.
        if (target_known && target_status.type() == fs::file_type::symlink) {
            std::error_code ignored;
            fs::remove(target, ignored);
        } else if (target_known && target_status.type() != fs::file_type::not_found) {
            std::error_code ignored;
            // A removal error is not reported here: whatever remains makes the link call fail, and
            // the copy then decides the outcome.
            fs::remove_all(target, ignored);
        }
        fs::create_directory_symlink(source, target, ec);
        if (!ec) {
            error.clear();
            return true;
        }
        std::error_code copy_error;
        // The copy is a snapshot, so later changes to the packaged files do not show through it.
        // The next call finds a real folder that is not the packaged one, removes it and tries the
        // link again.
        fs::copy(source, target, fs::copy_options::recursive | fs::copy_options::overwrite_existing,
                 copy_error);
        if (!copy_error) {
            error.clear();
            return true;
        }
        error = "cannot link " + path_text(target) + " to " + path_text(source) + ": " +
                copy_error.message();
        return false;
    } catch (const std::exception& e) {
        error = std::string("cannot prepare the user asset folder: ") + e.what();
        return false;
    } catch (...) {
        error = "cannot prepare the user asset folder";
        return false;
    }
}

}  // namespace quarrion::assets
