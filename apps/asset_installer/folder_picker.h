#pragma once
#include <atomic>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "apps/asset_installer/installer_context.h"

struct SDL_Window;

namespace quarrion::installer {

// Shared by the waiting caller and the dialog's thread.
struct FolderDialogState {
    std::atomic<bool> done{false};
    std::mutex mutex;  // guards the three fields below
    std::optional<std::filesystem::path> chosen;
    std::string error;
    bool cancelled = false;
};

// Stores the dialog's answer: no list is a failure (error_text, or the
// generic sentence when empty), a list whose first entry is absent a cancel,
// otherwise the first entry. Sets done last, with release ordering.
void folder_dialog_callback(FolderDialogState& state,
                            const std::optional<std::vector<std::optional<std::string>>>& paths,
                            const std::string& error_text);

// The dialog programs tried in order, with their arguments, for a starting
// folder (may be absent).
std::vector<std::vector<std::string>> folder_dialog_commands(
    const std::optional<std::filesystem::path>& start);

// Opens the system folder dialog (zenity, else kdialog, started without a
// shell on a thread of its own) and waits for it while taking the window's
// events. A quit request ends the dialog program and returns as cancelled.
std::optional<std::filesystem::path> choose_source_folder(SDL_Window* window, bool& cancelled,
                                                          std::string& error);

// The --choose-folder mode: exit status 0, 1 or 2.
int run_folder_picker_loop(SDL_Window* window, const Context& context,
                           const std::optional<std::filesystem::path>& report);

}  // namespace quarrion::installer
