/*
 * Runs the asset installer as a child process and turns its exit status into an outcome with an
 * error text; separately, it adds advice for the player to such a text. run_asset_installer blocks
 * the calling thread until the child ends. explain_asset_install_error starts nothing: it looks
 * for fixed phrases in the message, so the wording of messages elsewhere in the asset code decides
 * which advice appears.
 */
#include "assets/installer_launch.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <system_error>
#include <vector>

#include "assets/asset_paths.h"

// POSIX leaves the declaration of this variable to the program. Passing it to posix_spawn gives
// the child this process's environment.
extern char** environ;

namespace quarrion::assets {

namespace fs = std::filesystem;

namespace {

// Exit statuses of the installer program, in wait-status form with the
// core-dump bit masked out.
constexpr int wait_status_mask = 0xFF7F;
constexpr int wait_status_exit_0 = 0x000;
// The exit code sits in the second byte of the wait status, so code 2 reads as 0x200.
constexpr int wait_status_exit_2 = 0x200;

// The leading space separates this from the advice it is appended to.
constexpr std::string_view download_hint = " Or choose \"Download game assets\" instead.";
constexpr std::string_view advice_legacy_macos =
    "Copy a Windows installation of Harrowdeep to this computer and select that folder.";
constexpr std::string_view advice_no_game_files =
    "Harrowdeep on Steam is a Windows game: install it with Steam Play (Proton) or in a "
    "CrossOver/Wine bottle, or copy the Windows game folder to this computer, then select the "
    "folder that contains zhq.exe.";
constexpr std::string_view advice_changed_files =
    "Some original game files are missing or changed (for example by a mod). In Steam, "
    "right-click Harrowdeep > Properties > Installed Files > \"Verify integrity of game files\", "
    "then try again.";
constexpr std::string_view advice_changed_while_copying =
    "A game file changed while it was being copied, or it was modified. In Steam, right-click "
    "Harrowdeep > Properties > Installed Files > \"Verify integrity of game files\", then try "
    "again.";
constexpr std::string_view advice_cannot_write =
    "Quarrion could not write its copy of the game files. Close Quarrion if it is running, make "
    "sure the drive has about 1 GB free and that the Quarrion folder is not read-only, then try "
    "again.";
constexpr std::string_view advice_own_folder =
    "Install Quarrion into its own folder (for example <Harrowdeep>\\Quarrion).";
constexpr std::string_view advice_damaged =
    "The Quarrion installation is damaged. Reinstall Quarrion.";

// The match is exact, letter case included, so rewording a message can change or drop its advice.
bool contains(std::string_view text, std::string_view phrase) {
    return text.find(phrase) != std::string_view::npos;
}

bool contains_any(std::string_view text, std::initializer_list<std::string_view> phrases) {
    for (const std::string_view phrase : phrases)
        if (contains(text, phrase)) return true;
    return false;
}

// The advice and whether the download hint may follow it; empty when none.
std::pair<std::string_view, bool> choose_advice(std::string_view text) {
    // The first match wins, so the order matters. A text with both "is not a matching Harrowdeep"
    // and "wrong SHA-256" must meet the source-folder case first, or it would get the advice about
    // a change during copying.
    if (contains(text, "legacy macOS")) return {advice_legacy_macos, true};
    if (contains(text, "no Harrowdeep game files were found")) return {advice_no_game_files, true};
    if (contains(text, "is not a matching Harrowdeep")) {
        // A fault named in a file points to a game folder with altered contents; without one, the
        // folder is treated as not holding the game.
        if (contains_any(text, {"missing", "wrong size", "wrong SHA-256"}))
            return {advice_changed_files, true};
        return {advice_no_game_files, true};
    }
    if (contains_any(text, {"does not match the required retail version", "wrong SHA-256"}))
        return {advice_changed_while_copying, true};
    // The false here and in the cases below withholds the download hint even when the caller
    // offers a download.
    if (contains_any(text, {"cannot create", "cannot open asset copy pair", "cannot activate",
                            "cannot preserve", "failed while copying", "failed while flushing",
                            "cannot copy steam_api.dll", "is not writable"}))
        return {advice_cannot_write, false};
    if (contains(text, "destination cannot contain")) return {advice_own_folder, false};
    // The failure messages of load_asset_manifest all contain this phrase, so they arrive here
    // unless an earlier phrase also matches.
    if (contains(text, "asset manifest")) return {advice_damaged, false};
    return {{}, false};
}

}  // namespace

AssetInstallerOutcome run_asset_installer(const fs::path& installer, const fs::path& manifest,
                                          const fs::path& destination, std::string& error) {
    try {
        std::error_code ec;
        // Links are followed, so a link to a regular file passes. Whether the file can be executed
        // shows only when it is spawned.
        const fs::file_status status = fs::status(installer, ec);
        if (ec || status.type() != fs::file_type::regular) {
            error = "packaged asset installer is missing: " + detail::path_text(installer);
            return AssetInstallerOutcome::failed;
        }
        // Each argument reaches the child as its own string with no shell between, so spaces in
        // paths need no quoting. argv points into these strings, so they must stay unchanged and
        // alive until the spawn returns.
        std::vector<std::string> arguments = {installer.native(), "--manifest", manifest.native(),
                                              "--destination", destination.native()};
        std::vector<char*> argv;
        argv.reserve(arguments.size() + 1);
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        // posix_spawn finds the end of the list by this null pointer, which is the extra slot
        // reserved above.
        argv.push_back(nullptr);

        pid_t child = 0;
        // posix_spawn returns the error number instead of setting errno, so the message is built
        // from the return value.
        const int spawn_error =
            ::posix_spawn(&child, installer.c_str(), nullptr, nullptr, argv.data(), environ);
        if (spawn_error != 0) {
            error =
                std::string("could not launch the asset installer: ") + std::strerror(spawn_error);
            return AssetInstallerOutcome::failed;
        }
        int wait_status = 0;
        // A signal handled here can interrupt the wait while the child still runs. Without the
        // retry, that would be reported as a failure and the child would not be reaped.
        while (::waitpid(child, &wait_status, 0) < 0) {
            if (errno == EINTR) continue;
            error = "could not wait for the asset installer";
            return AssetInstallerOutcome::failed;
        }
        switch (wait_status & wait_status_mask) {
            case wait_status_exit_0:
                error.clear();
                return AssetInstallerOutcome::completed;
            case wait_status_exit_2:
                error = "asset import was cancelled";
                return AssetInstallerOutcome::cancelled;
            // Other exit codes and death by signal both land here: code 1 gives 0x100, and signal
            // 9 gives 0x009.
            default:
                error = "asset installer terminated unsuccessfully";
                return AssetInstallerOutcome::failed;
        }
    } catch (const std::exception& e) {
        error = std::string("asset installer launch failed: ") + e.what();
        return AssetInstallerOutcome::failed;
    } catch (...) {
        error = "asset installer launch failed with an unknown exception";
        return AssetInstallerOutcome::failed;
    }
}

// The message stays first and unchanged, with any advice after a blank line. For "asset manifest
// file count is inconsistent" the result adds the reinstall advice and no download hint, even if
// offer_download is true.
std::string explain_asset_install_error(std::string_view text, bool offer_download) {
    const auto [advice, may_offer_download] = choose_advice(text);
    std::string result(text);
    if (advice.empty()) return result;
    result += "\n\n";
    result += advice;
    if (offer_download && may_offer_download) result += download_hint;
    return result;
}

}  // namespace quarrion::assets
