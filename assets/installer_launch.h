#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace quarrion::assets {

enum class AssetInstallerOutcome : std::uint8_t { completed = 0, cancelled = 1, failed = 2 };

// Starts the installer program with "--manifest <manifest> --destination
// <destination>" (no shell, no PATH search; it inherits the environment,
// standard streams and working folder) and blocks until it ends: exit 0 is
// completed, exit 2 cancelled, anything else failed. error is cleared on
// completion and holds one sentence otherwise. Never throws.
AssetInstallerOutcome run_asset_installer(const std::filesystem::path& installer,
                                          const std::filesystem::path& manifest,
                                          const std::filesystem::path& destination,
                                          std::string& error);

// The error text followed by a blank line and advice for the player, chosen
// by phrases in the text; unchanged when no phrase is known. With
// offer_download, the advice for missing or changed game files ends with the
// hint to download the assets instead.
std::string explain_asset_install_error(std::string_view text, bool offer_download);

}  // namespace quarrion::assets
