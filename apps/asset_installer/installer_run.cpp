/*
 * Carries the program from its arguments to its exit status. run_installer starts SDL, parses the
 * options and hands them to run_parsed, which loads the manifest, builds the Context and picks a
 * headless import, a headless download or the window. The manifest has to be loaded first, because
 * the Context points into it. Once the options are parsed, failures handled here go to standard
 * error and to the report file if one was named.
 */
#include "apps/asset_installer/installer_run.h"

#include <SDL.h>

#include <iostream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "apps/asset_installer/download_run.h"
#include "apps/asset_installer/first_run_flow.h"
#include "apps/asset_installer/folder_picker.h"
#include "apps/asset_installer/installer_context.h"
#include "apps/asset_installer/installer_options.h"
#include "apps/asset_installer/installer_settings.h"
#include "apps/asset_installer/message_box.h"
#include "assets/asset_destinations.h"
#include "assets/asset_manifest.h"
#include "assets/installer_launch.h"

namespace quarrion::installer {

namespace fs = std::filesystem;
namespace settings = installer_settings;

namespace {

// Copies the text, because a later SDL call may overwrite the buffer SDL returns.
std::string sdl_error() {
    const char* text = SDL_GetError();
    return text != nullptr ? text : "";
}

// Prints the message with the program's prefix.
void print_error(const std::string& message) {
    std::cerr << settings::program_name << ": " << message << '\n';
}

// Passes no ProgressState, so the import reports only its outcome. On failure, standard error and
// the report carry the same explanation; on success the report is the single word "ok".
int run_headless_import(const fs::path& source, const Context& context,
                        const std::optional<fs::path>& report) {
    std::string message;
    if (import_folder(source, context, false, nullptr, message) == 0) {
        write_report(report, "ok");
        return 0;
    }
    print_error(message);
    write_report(report, message);
    return 1;
}

// Video starts here and not in run_installer, so a headless run does not fail for want of a
// display. It is not stopped here on any path: SDL_Quit in run_installer does that.
int run_window(const InstallerOptions& options, const Context& context) {
    if (init_installer_video() != 0) {
        const std::string message = "video initialization failed: " + sdl_error();
        print_error(message);
        write_report(options.report, message);
        return 1;
    }
    SDL_Window* window = SDL_CreateWindow("Quarrion asset installer", SDL_WINDOWPOS_UNDEFINED,
                                          SDL_WINDOWPOS_UNDEFINED, settings::window_width,
                                          settings::window_height, 0);
    if (window == nullptr) {
        const std::string message = "could not create installer window: " + sdl_error();
        print_error(message);
        write_report(options.report, message);
        return 1;
    }
    // Either flow returns the exit status, which is passed on unchanged once the window is gone.
    const int status = options.choose_folder
                           ? run_folder_picker_loop(window, context, options.report)
                           : run_choice_flow(window, context,
                                             release_manifest_address(options.manifest_url,
                                                                      context.program_directory),
                                             options.report);
    SDL_DestroyWindow(window);
    return status;
}

int run_parsed(const InstallerOptions& options) {
    // Without --source or --download someone is expected at the screen, so a manifest failure is
    // also shown in a box.
    const bool interactive = !options.source && !options.download;
    const assets::AssetManifestLoadResult loaded = assets::load_asset_manifest(options.manifest);
    if (!loaded.manifest) {
        const std::string message = assets::explain_asset_install_error(loaded.error, false);
        print_error(message);
        write_report(options.report, message);
        // No window exists yet, so null is passed and the box brings its own hidden parent and
        // starts video for itself.
        if (interactive)
            show_simple_message_box(SDL_MESSAGEBOX_ERROR, "Quarrion asset installer",
                                    message.c_str(), nullptr);
        return 1;
    }

    Context context;
    // Points into the local load result, which must outlive the chosen mode. It does, since each
    // mode finishes before this function returns.
    context.manifest = &*loaded.manifest;
    context.program_directory = executable_directory();
    // The command line comes first, then the place choose_asset_destination picks, then the
    // packaged location. The error text is dropped because there is a fallback.
    if (options.destination) {
        context.destination = *options.destination;
    } else {
        std::string ignored;
        if (std::optional<fs::path> chosen =
                assets::choose_asset_destination(context.program_directory, ignored))
            context.destination = *chosen;
        else
            context.destination = assets::asset_root_locations(context.program_directory).packaged;
    }
    // Before anything looks at it: "dst/" and "dst/." name dst itself, not a
    // folder inside it to stage beside.
    context.destination = normalised_destination(context.destination);

    // The parser refuses --source together with --download, so the order of these tests decides
    // nothing. --choose-folder matters only when neither is given.
    if (options.source) return run_headless_import(*options.source, context, options.report);
    if (options.download)
        return run_headless_download(
            context, release_manifest_address(options.manifest_url, context.program_directory),
            options.report);
    return run_window(options, context);
}

}  // namespace

fs::path executable_directory() {
    // SDL allocates this string and the caller must release it with SDL_free, so the text is
    // copied first. A null or empty answer falls through to the current folder, and if that cannot
    // be read the result is an empty path.
    if (char* base = SDL_GetBasePath()) {
        const std::string text = base;
        SDL_free(base);
        if (!text.empty()) return path_from_utf8(text);
    }
    std::error_code ec;
    return fs::current_path(ec);
}

int run_installer(int argc, char** argv) {
    // Zero starts no subsystem, so this works without a display.
    if (SDL_Init(0) != 0) {
        print_error("SDL initialization failed: " + sdl_error());
        return 1;
    }
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.emplace_back(argv[i]);
    // The program folder is needed already here, for the default manifest path.
    const InstallerOptionsParse parsed = parse_installer_options(arguments, executable_directory());
    int status = 0;
    if (!parsed.options) {
        std::cerr << settings::program_name << ": " << parsed.error << "\n\n" << installer_usage();
        status = 1;
    } else if (parsed.options->help) {
        std::cout << installer_usage() << std::flush;
        status = 0;
    } else {
        status = run_parsed(*parsed.options);
    }
    // The three branches set status instead of returning, so that each of them reaches SDL_Quit.
    SDL_Quit();
    return status;
}

}  // namespace quarrion::installer
