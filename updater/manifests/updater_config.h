#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "updater/update_engine_settings.h"

namespace quarrion::updater {

// The contents of "updater.json". A record built by the reader always holds
// acceptable addresses (or empty ones), a valid channel and a valid repository.
struct UpdaterConfig {
    bool enabled = true;
    std::string manifest_url;  // empty: the channel's default address
    std::string channel{update_engine_settings::default_channel};
    std::uint32_t check_timeout_ms = update_engine_settings::default_check_timeout_ms;
    std::uint64_t large_update_bytes = update_engine_settings::default_large_update_bytes;
    std::uint32_t max_deferrals = update_engine_settings::default_max_deferrals;
    bool github_fallback = false;
    std::string repository{update_engine_settings::default_repository};  // owner/name
    bool include_prereleases = false;
    std::string api_url;  // empty: built from repository
};

// Never fails: a refused value keeps its default and leaves a warning in
// error; a syntax or type error gives all defaults and "updater.json: ...".
// error is untouched when there is nothing to report.
UpdaterConfig parse_updater_config(std::string_view text, std::string& error);
// Defaults when the file cannot be read; messages are dropped.
UpdaterConfig load_updater_config(const std::filesystem::path& file);

bool valid_channel(std::string_view text);
bool valid_repository(std::string_view text);

std::string manifest_endpoint(const UpdaterConfig& config);
std::string release_endpoint(const UpdaterConfig& config);

}  // namespace quarrion::updater
