#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "updater/installation/updater_state.h"
#include "updater/manifests/update_manifest.h"

namespace quarrion::updater {

enum class HostingState : std::uint32_t { ready = 0, not_installed = 1, update_required = 2 };

// Whether this installation can host a local match, and if not, why.
struct HostingStatus {
    HostingState state = HostingState::ready;
    std::string installed_server;  // empty when no server is installed
    std::string available_server;  // the manifest's server release; empty without one
    std::uint64_t download_size = 0;
    bool update_available = false;  // a suitable server release that would change things
    std::string reason;             // empty when ready
};

// "ready", "not_installed", "update_required"; "unknown" for other values.
std::string_view to_string(HostingState state);

// Pure: reads no file. manifest may be null when none is at hand.
HostingStatus hosting_status(const UpdateManifest* manifest, const InstalledVersions& installed,
                             std::optional<std::uint32_t> client_protocol,
                             std::optional<std::uint32_t> server_protocol);

// The complete text of update/hosting.json (schema 1). An installed version
// read from disk may not be valid UTF-8: then nothing is returned and error
// says so.
std::optional<std::string> hosting_status_json(const HostingStatus& status, std::string& error);

}  // namespace quarrion::updater
