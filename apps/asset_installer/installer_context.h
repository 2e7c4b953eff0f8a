#pragma once
#include <atomic>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "assets/asset_manifest.h"

namespace quarrion::installer {

// What every task of a run works with; built once after the manifest is
// loaded and then only read.
struct Context {
    const assets::AssetManifest* manifest = nullptr;  // not owned; lives until the run ends
    std::filesystem::path destination;                // as normalised_destination gives it
    std::filesystem::path program_directory;
};

// The destination made absolute and lexically normal, without a trailing
// separator: "dst/", "dst/." and "x/../dst" all name the folder dst itself.
// An empty path stays empty. Path arithmetic only; never throws.
std::filesystem::path normalised_destination(const std::filesystem::path& destination);

// The destination's parent joined with ".retail-download": where a download
// keeps its partial files, beside (never inside) the tree an install
// replaces.
std::filesystem::path download_cache(const Context& context);

// An exclusive flock on the download cache folder, which it creates, held
// while the object lives: every import and download of one destination takes
// it, so no two runs write one partial file or remove each other's staging
// folders. When the object goes, the folder is removed if it is empty. The
// folder may be removed while locked (a finished download empties the
// cache); the lock goes with the descriptor.
class InstallLock {
public:
    explicit InstallLock(const Context& context);
    ~InstallLock();
    InstallLock(const InstallLock&) = delete;
    InstallLock& operator=(const InstallLock&) = delete;

    // Another run holds the lock. A folder that cannot be opened is not
    // reported here: the run then fails on the folder itself.
    bool held_elsewhere() const { return busy; }
    // The user-facing message for a lock held elsewhere.
    std::string busy_message() const;

private:
    std::filesystem::path folder;
    int descriptor = -1;
    bool busy = false;
};

// Shared by a task on the worker thread and the progress window on the main
// thread. title, detail and fraction are guarded by mutex and always written
// together; the flags are atomic; cancellable changes only while no worker
// runs.
struct ProgressState {
    std::mutex mutex;
    std::string title;       // first line; also the window title
    std::string detail;      // second line
    double fraction = -1.0;  // 0 to 1; negative: unknown share
    std::atomic<bool> cancel_requested{false};
    std::atomic<bool> finished{false};
    bool cancellable = false;
};

void set_progress(ProgressState& state, std::string title, std::string detail, double fraction);

// 0 when the folder was installed (message emptied), 1 otherwise with the
// user-facing explanation in message. download_offered only changes the
// wording of the advice. Holds the InstallLock of the context while it
// checks the destination and installs.
int import_folder(const std::filesystem::path& folder, const Context& context,
                  bool download_offered, ProgressState* state, std::string& message);

// The atomic install moves everything at the destination aside and deletes
// it, so a destination is refused when it is not a folder, or when it holds
// an entry that no manifest path names (a home folder typed by mistake, a
// game folder with saves in it); the message names that entry. The project's
// own asset places (asset_root_locations of the program directory) are never
// refused for what they hold. Empty when the destination may be used, else
// the user-facing message.
std::string check_destination(const Context& context);

}  // namespace quarrion::installer
