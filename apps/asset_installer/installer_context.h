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
    std::filesystem::path destination;
    std::filesystem::path program_directory;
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
// wording of the advice.
int import_folder(const std::filesystem::path& folder, const Context& context,
                  bool download_offered, ProgressState* state, std::string& message);

// Refuses a destination that is a non-empty folder holding none of the
// manifest's files (a home folder typed by mistake), or that is not a folder
// at all: the atomic install would move everything in it aside. Empty when
// the destination may be used, else the user-facing message.
std::string check_destination(const std::filesystem::path& destination,
                              const assets::AssetManifest& manifest);

}  // namespace quarrion::installer
