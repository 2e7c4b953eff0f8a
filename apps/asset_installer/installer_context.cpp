/*
 * Installs game files from a folder the user already has and guards the destination while that
 * happens. import_folder finds the source, takes an InstallLock, has check_destination refuse a
 * folder with foreign content, runs the atomic install and then imports the runtime. A step that
 * fails ends the import with a message for the user and status 1. The lock sits on the download
 * cache folder, whose place follows from the normalised destination. Progress goes into the shared
 * ProgressState under its mutex.
 */
#include "apps/asset_installer/installer_context.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>
#include <utility>

#include "apps/asset_installer/installer_settings.h"
#include "assets/asset_destinations.h"
#include "assets/asset_install.h"
#include "assets/installer_launch.h"
#include "assets/retail_detection.h"
#include "updater/file_util.h"

namespace quarrion::installer {

namespace fs = std::filesystem;

// One lock covers all three writes, so a reader that takes the mutex cannot pair a new title with
// an old fraction.
void set_progress(ProgressState& state, std::string title, std::string detail, double fraction) {
    const std::lock_guard lock(state.mutex);
    state.title = std::move(title);
    state.detail = std::move(detail);
    state.fraction = fraction;
}

namespace {

// Whether two paths name one folder, links resolved as far as they exist.
bool same_place(const fs::path& a, const fs::path& b) {
    std::error_code a_error;
    std::error_code b_error;
    // weakly_canonical also works when the last parts do not exist yet, so a destination still to
    // be created can be compared. An error on either side counts as "different", which sends the
    // callers on to the stricter content check.
    const fs::path resolved_a = fs::weakly_canonical(a, a_error);
    const fs::path resolved_b = fs::weakly_canonical(b, b_error);
    return !a_error && !b_error && resolved_a == resolved_b;
}

bool is_own_asset_place(const Context& context) {
    const assets::AssetRootLocations own = assets::asset_root_locations(context.program_directory);
    return same_place(context.destination, own.packaged) ||
           (own.user && same_place(context.destination, *own.user));
}

}  // namespace

// "/a/x/../dst/" becomes "/a/dst/" and then, in the loop, "/a/dst". A bare "/" has no relative
// part, so the loop stops there instead of taking the parent of the root for ever.
fs::path normalised_destination(const fs::path& destination) {
    if (destination.empty()) return destination;
    fs::path normal = destination;
    if (normal.is_relative()) {
        // If the current folder cannot be read, the path stays relative and is still cleaned
        // below.
        std::error_code ec;
        const fs::path absolute = fs::absolute(normal, ec);
        if (!ec) normal = absolute;
    }
    normal = normal.lexically_normal();
    // "a/b/" normalises to "a/b/", whose parent would be "a/b" itself.
    while (normal.has_relative_path() && normal.filename().empty())
        normal = normal.parent_path();
    return normal;
}

fs::path download_cache(const Context& context) {
    // For "/games/dst" this gives "/games/.retail-download". Destinations with the same parent
    // therefore share one cache and one lock.
    return normalised_destination(context.destination).parent_path() /
           std::string(installer_settings::download_cache_name);
}

// Ends in one of three states: descriptor set (lock held), busy set (someone else has it), or
// neither when the folder could not be opened.
InstallLock::InstallLock(const Context& context) : folder(download_cache(context)) {
    // The holder before us removes the folder when it is done, so the folder
    // locked may already be gone from its name; then another run could lock
    // a new folder there. The lock counts only when the name still leads to
    // the locked folder.
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::error_code ec;
        // The error is not looked at here, because the open below fails when the folder is
        // missing.
        fs::create_directories(folder, ec);
        // O_CLOEXEC keeps the descriptor out of programs started later, which would otherwise hold
        // the lock beyond this object's life.
        descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (descriptor < 0) return;
        // LOCK_NB makes a second run report busy at once instead of hanging until the first one
        // ends.
        if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
            busy = true;
            ::close(descriptor);
            descriptor = -1;
            return;
        }
        // Device and inode together identify a folder whatever its name. If the old holder removes
        // the folder between our open and our flock, stat finds nothing or another inode, and the
        // loop tries again.
        struct stat locked {};
        struct stat named {};
        if (::fstat(descriptor, &locked) == 0 && ::stat(folder.c_str(), &named) == 0 &&
            locked.st_dev == named.st_dev && locked.st_ino == named.st_ino)
            return;
        ::close(descriptor);
        // Reset so that the destructor does not close the same number a second time.
        descriptor = -1;
    }
    busy = true;  // the folder keeps changing under us: someone else is at work there
}

InstallLock::~InstallLock() {
    // An object that did not get the lock must leave the folder to whoever holds it.
    if (descriptor < 0) return;
    std::error_code ignored;
    // Removed before the close, while the lock is still held. The other way round, another run
    // could lock the folder, pass its check and then lose the folder's name to this call.
    fs::remove(folder, ignored);  // only when empty; a partial download stays for a resume
    ::close(descriptor);
}

std::string InstallLock::busy_message() const {
    return "Another download or import of the game files is in progress (" +
           updater::path_to_utf8(folder) + " is in use). Wait for it to finish, then try again.";
}

std::string check_destination(const Context& context) {
    const fs::path& destination = context.destination;
    std::error_code ec;
    const fs::file_status status = fs::status(destination, ec);
    // A destination that does not exist yet holds nothing the install could displace.
    if (ec || !fs::exists(status)) return {};
    if (!fs::is_directory(status))
        return "The destination " + updater::path_to_utf8(destination) +
               " is not a folder, so nothing was moved.\n\n"
               "Choose an empty folder or the Quarrion asset folder as the destination.";
    // Without a manifest there is no list to compare the entries with.
    if (context.manifest == nullptr || is_own_asset_place(context)) return {};
    const std::optional<fs::path> unlisted =
        assets::first_unlisted_entry(destination, *context.manifest);
    if (!unlisted) return {};
    return "The destination folder " + updater::path_to_utf8(destination) + " holds " +
           updater::path_to_utf8(*unlisted) +
           ", which is not one of the game files, so nothing was moved.\n\n"
           "Choose an empty folder or the Quarrion asset folder as the destination.";
}

// Needs a context with a manifest, which is dereferenced at once. A null state is allowed and
// means that no progress is reported.
int import_folder(const fs::path& folder, const Context& context, bool download_offered,
                  ProgressState* state, std::string& message) {
    const assets::AssetManifest& manifest = *context.manifest;
    std::string error;
    // Searched before the lock is taken, so a folder without the game files fails without a cache
    // folder being created.
    const std::optional<fs::path> source = assets::find_asset_source(folder, manifest, error);
    if (!source) {
        message = assets::explain_asset_install_error(error, download_offered);
        return 1;
    }
    // Held to the end of the function, so it covers the runtime import as well as the tree.
    const InstallLock lock(context);
    if (lock.held_elsewhere()) {
        message = lock.busy_message();
        return 1;
    }
    // Installing a folder into itself only verifies it: nothing there is
    // moved, so what else it holds is safe.
    if (!same_place(*source, context.destination)) {
        if (std::string refused = check_destination(context); !refused.empty()) {
            message = std::move(refused);
            return 1;
        }
    }
    const auto progress = [state](const assets::AssetInstallProgress& report) {
        if (state == nullptr) return;
        const std::lock_guard lock(state->mutex);
        state->title = "Importing the game files";
        state->detail = std::to_string(report.files_done) + " of " +
                        std::to_string(report.files_total) + " files verified and copied";
        // The bar follows bytes while the text counts files: 750 of 1000 bytes gives 0.75. A total
        // of zero counts as complete, which avoids dividing by zero.
        state->fraction = report.bytes_total == 0 ? 1.0
                                                  : static_cast<double>(report.bytes_done) /
                                                        static_cast<double>(report.bytes_total);
    };
    const assets::AssetInstallResult installed =
        assets::install_asset_tree_atomic(*source, context.destination, manifest, progress);
    if (!installed.ok) {
        message = assets::explain_asset_install_error(installed.error, download_offered);
        return 1;
    }
    // This goes to the program directory, not the destination. A failure here returns 1 although
    // the asset tree is already in place.
    const assets::NativeSteamRuntimeImport runtime =
        assets::import_native_steam_runtime(*source, context.program_directory);
    if (!runtime.error.empty()) {
        message = assets::explain_asset_install_error(runtime.error, download_offered);
        return 1;
    }
    message.clear();
    return 0;
}

}  // namespace quarrion::installer
