#pragma once
// Whether this installation can host a match at all: from whether the caller
// found the server bundle, the updater's verdict in update/hosting.json under
// the install folder, and whether the launcher that fetches a server is
// there. Keeps no state; every check reads the file afresh.
#include <cstdint>
#include <filesystem>
#include <string>

namespace quarrion::platform {

struct HostingStatusFile {
    std::string state;  // "ready", "not_installed", "update_required", "unknown" or empty
    std::string reason;
    std::string available_server;
    std::uint64_t download_size = 0;
    bool update_available = false;
};

enum class HostingGateDecision : std::uint8_t {
    allowed = 0,
    download_needed = 1,
    blocked = 2,
    no_compatible_server = 3,
    bundle_missing = 4,
};

struct HostingGateResult {
    bool allowed = false;
    std::string message;  // empty exactly when allowed
};

// The status file of the install folder; the empty record for a missing,
// unreadable, malformed or oversized (above 64 KiB) file. Never fails.
HostingStatusFile read_hosting_status(const std::filesystem::path& install_folder);

// Pure: the first of allowed (bundle present and no update required),
// blocked, bundle_missing (no launcher), download_needed,
// no_compatible_server that applies.
HostingGateDecision decide_hosting_gate(bool bundle_present, const HostingStatusFile& status,
                                        bool launcher_present, bool blocked);

// The decision for this installation, with one sentence for the player when
// hosting is refused.
HostingGateResult check_hosting_gate(const std::filesystem::path& install_folder,
                                     bool bundle_present);

}  // namespace quarrion::platform
