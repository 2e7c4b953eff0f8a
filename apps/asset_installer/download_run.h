#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "apps/asset_installer/installer_context.h"
#include "apps/asset_installer/retail_download.h"
#include "apps/asset_installer/retail_transport.h"

// What the window's download action and the headless download share.
namespace quarrion::installer {

// The --manifest-url text when given, else the program folder's default.
std::string release_manifest_address(const std::optional<std::string>& manifest_url,
                                     const std::filesystem::path& program_directory);

// "%.1f MB" of bytes / 1048576.
std::string megabytes(std::uint64_t bytes);

// Turns download stages into window texts under the state's lock (when a
// state is given) and answers the opposite of the cancel query.
assets::RetailStageCallback window_stage_callback(ProgressState* state,
                                                  std::function<bool()> cancel_query);

// Prints "download N%" to out at every further ten percent of the transfer.
// Always goes on: the headless download is not stopped through it.
assets::RetailStageCallback console_stage_callback(std::ostream& out);

// Builds the request from the release and the context, holds the context's
// InstallLock for the run, checks the destination and runs the download. The
// transport defaults to libcurl with the download connect time-out.
assets::RetailInstallResult download_assets(const updater::ComponentRelease& release,
                                            const Context& context, ProgressState* state,
                                            const std::function<bool()>& cancel_query);
assets::RetailInstallResult download_assets(const updater::ComponentRelease& release,
                                            const Context& context,
                                            const assets::RetailTransport& transport,
                                            const assets::RetailStageCallback& stage_callback);

// The --download mode: exit status 0, 1 or 2.
int run_headless_download(const Context& context, const std::string& manifest_address,
                          const std::optional<std::filesystem::path>& report);

}  // namespace quarrion::installer
