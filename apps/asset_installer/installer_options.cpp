/*
 * Turns the command line into InstallerOptions or one error message, supplies the usage text, and
 * writes the result of a run to a report file. Parsing reads the arguments from left to right,
 * stops at the first bad one and touches no files. Paths pass through as UTF-8 bytes in both
 * directions.
 */
#include "apps/asset_installer/installer_options.h"

#include <fstream>
#include <system_error>

#include "apps/asset_installer/retail_offer.h"

namespace quarrion::installer {

namespace fs = std::filesystem;

InstallerOptionsParse parse_installer_options(const std::vector<std::string>& arguments,
                                              const fs::path& program_directory) {
    InstallerOptions options;
    // Set before the loop so that --manifest can replace it.
    options.manifest = program_directory / "asset-manifest.json";
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Help does not end the parsing, so a bad argument after it still yields an error instead
        // of the usage text.
        if (argument == "-h" || argument == "--help") {
            options.help = true;
            continue;
        }
        if (argument == "--download") {
            options.download = true;
            continue;
        }
        if (argument == "--choose-folder") {
            options.choose_folder = true;
            continue;
        }
        const bool path_option = argument == "--source" || argument == "--manifest" ||
                                 argument == "--destination" || argument == "--report";
        // Tested before the value is looked for, so an unknown last argument is called unknown and
        // not reported as lacking a value.
        if (!path_option && argument != "--manifest-url")
            return {std::nullopt, "unknown argument: " + argument};
        if (i + 1 >= arguments.size()) return {std::nullopt, "missing value after " + argument};
        // Moving the index on consumes the value: in "--source --download" the second word is the
        // folder name and no download is requested. When an option is repeated, the last value
        // wins.
        const std::string& value = arguments[++i];
        if (argument == "--source")
            options.source = path_from_utf8(value);
        else if (argument == "--manifest")
            options.manifest = path_from_utf8(value);
        else if (argument == "--destination")
            options.destination = path_from_utf8(value);
        else if (argument == "--report")
            options.report = path_from_utf8(value);
        else
            options.manifest_url = value;
    }
    // Checked after the loop, so the order of the two options makes no difference.
    if (options.source && options.download)
        return {std::nullopt, "--source and --download cannot be combined"};
    return {std::move(options), {}};
}

std::string installer_usage() {
    return "QuarrionAssetInstaller\n"
           "\n"
           "Interactive: QuarrionAssetInstaller [--choose-folder]\n"
           "Automation:  QuarrionAssetInstaller --source <Zhq directory> [options]\n"
           "             QuarrionAssetInstaller --download [--manifest-url <url>] [options]\n"
           "\n"
           "Options: --manifest <asset-manifest.json> --destination <directory> --report <file>\n"
           "\n"
           "--download fetches the release manifest (default: updater.json, else\n" +
           assets::built_in_release_manifest_url() +
           "), downloads its retail_assets\n"
           "package, verifies and extracts it, then imports it like --source.\n"
           "--choose-folder skips the choice screen and opens the folder picker.\n"
           "--report writes the result (\"ok\", or why it failed and what to do\n"
           "about it) to <file> as UTF-8, for the launcher to show.\n";
}

void write_report(const std::optional<fs::path>& report, std::string_view text) {
    if (!report) return;
    // A bare file name has no parent to create. If creating the folders fails, the open below
    // fails too and the report is dropped.
    if (report->has_parent_path()) {
        std::error_code ec;
        fs::create_directories(report->parent_path(), ec);
    }
    std::ofstream out(*report, std::ios::binary | std::ios::trunc);
    if (!out) return;
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

std::string path_to_utf8(const fs::path& path) {
    // No conversion takes place: the native string is already a std::string of bytes where paths
    // use char, as on Linux.
    return path.native();
}

fs::path path_from_utf8(std::string_view text) {
    return fs::path(std::string(text));
}

}  // namespace quarrion::installer
