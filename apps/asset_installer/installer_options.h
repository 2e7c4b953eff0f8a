#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarrion::installer {

// The parsed command line, in the order the usage text names the options.
struct InstallerOptions {
    std::optional<std::filesystem::path> source;
    std::filesystem::path manifest;  // default: program folder / "asset-manifest.json"
    std::optional<std::filesystem::path> destination;
    std::optional<std::filesystem::path> report;
    std::optional<std::string> manifest_url;
    bool download = false;
    bool choose_folder = false;
    bool help = false;
};

struct InstallerOptionsParse {
    std::optional<InstallerOptions> options;  // present exactly on success
    std::string error;                        // the one message otherwise
};

// arguments exclude the program name. Values are taken as they are, even
// when they begin with a dash.
InstallerOptionsParse parse_installer_options(const std::vector<std::string>& arguments,
                                              const std::filesystem::path& program_directory);

// The fourteen-line usage text.
std::string installer_usage();

// Writes text as the whole report file (binary, truncating, parents created);
// every failure is ignored. Does nothing without a path.
void write_report(const std::optional<std::filesystem::path>& report, std::string_view text);

std::string path_to_utf8(const std::filesystem::path& path);
std::filesystem::path path_from_utf8(std::string_view text);

}  // namespace quarrion::installer
