#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "updater/installation/update_layout.h"

namespace quarrion::updater {

// What the engine remembers between update runs, in update/state.json.
struct UpdaterState {
    // Component name to a version that was rolled back and is not offered again.
    std::map<std::string, std::string> skipped_versions;
    // Deferral key ("component@version") to how often that update was put off.
    std::map<std::string, std::uint32_t> deferrals;
};

// Component name to installed version text, one version per component.
using InstalledVersions = std::map<std::string, std::string>;

// Reading is lenient: a missing or malformed file gives an empty or partial
// result and nothing is reported. Writers replace the whole file atomically
// and refuse text that is not valid UTF-8 with a message.
UpdaterState load_updater_state(const UpdateLayout& layout);
bool save_updater_state(const UpdateLayout& layout, const UpdaterState& state, std::string& error);

// From quarrion-version.json in the folder.
std::optional<std::string> read_installed_version(const std::filesystem::path& folder);
std::optional<std::uint32_t> read_client_protocol(const std::filesystem::path& folder);

// installed.json, then quarrion-version.json, then server/VERSION merged.
InstalledVersions read_installed_versions(const std::filesystem::path& install_dir);
// The component's version text; empty when it is not installed.
std::string installed_version_of(const InstalledVersions& installed, std::string_view component);
bool record_installed_version(const UpdateLayout& layout, std::string_view component,
                              std::string_view version, std::string& error);

}  // namespace quarrion::updater
