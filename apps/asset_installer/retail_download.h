#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "apps/asset_installer/retail_transport.h"
#include "assets/asset_manifest.h"
#include "updater/manifests/update_manifest.h"

// The whole game-file download task: package into the cache (reused, resumed
// or fetched from the mirrors), unpacked, checked against the asset manifest
// and installed atomically. Runs start to end on the calling thread.
namespace quarrion::assets {

struct RetailInstallRequest {
    updater::ComponentRelease release;        // the offer's "retail_assets" component
    const AssetManifest* manifest = nullptr;  // not owned; outlives the call
    std::filesystem::path destination;        // where the verified tree goes
    std::filesystem::path cache_directory;    // created when missing
    std::filesystem::path program_directory;  // empty: no program folder step
};

enum class RetailStage : std::uint8_t { download = 0, check = 1, unpack = 2, install = 3 };

// (stage, done, total); false asks the task to stop. Honoured during the
// transfer, at the check, after each unpacked file and at the first install
// report; the install itself runs to its end once begun.
using RetailStageCallback =
    std::function<bool(RetailStage stage, std::uint64_t done, std::uint64_t total)>;

enum class RetailInstallOutcome : std::uint8_t { completed = 0, cancelled = 1, failed = 2 };

struct RetailInstallResult {
    RetailInstallOutcome outcome = RetailInstallOutcome::failed;
    std::string message;  // the user text; empty on success
};

// Never throws: an escaping exception becomes a failed result.
RetailInstallResult download_and_install_retail_assets(const RetailInstallRequest& request,
                                                       const RetailTransport& transport,
                                                       const RetailStageCallback& stage_callback);

}  // namespace quarrion::assets
