/*
 * Decides from version texts, protocol numbers and an optional manifest whether the installed
 * server fits the installed client, then turns the answer into JSON. The caller's protocol numbers
 * come first, and the manifest only fills gaps for versions that match it exactly. The reason text
 * drives the state: once a server is installed, an empty reason means ready.
 */
#include "updater/launch/hosting_status.h"

#include "updater/engine_json.h"
#include "updater/versions/semantic_version.h"
#include "updater/versions/version_constraint.h"

namespace quarrion::updater {
namespace {

constexpr int hosting_schema = 1;

}  // namespace

std::string_view to_string(HostingState state) {
    switch (state) {
        case HostingState::ready:
            return "ready";
        case HostingState::not_installed:
            return "not_installed";
        case HostingState::update_required:
            return "update_required";
    }
    return "unknown";
}

HostingStatus hosting_status(const UpdateManifest* manifest, const InstalledVersions& installed,
                             std::optional<std::uint32_t> client_protocol,
                             std::optional<std::uint32_t> server_protocol) {
    const std::string s = installed_version_of(installed, component_server);
    const std::string c = installed_version_of(installed, component_client);
    const ComponentRelease* r = manifest ? manifest->component(component_server) : nullptr;
    const ComponentRelease* k = manifest ? manifest->component(component_client) : nullptr;

    std::string constraint;
    std::optional<std::uint32_t> client = client_protocol;
    std::optional<std::uint32_t> server = server_protocol;
    // Manifest protocols are 32-bit signed in the record; they compare as
    // 32-bit values.
    if (k && !c.empty() && k->version == c) {
        if (!client && k->protocol) client = static_cast<std::uint32_t>(*k->protocol);
        constraint = k->hosting_server;
    }
    if (!server && r && !s.empty() && r->version == s && r->protocol)
        server = static_cast<std::uint32_t>(*r->protocol);

    HostingStatus status;
    status.installed_server = s;
    if (r) {
        status.available_server = r->version;
        status.download_size = r->size;
    }
    const auto suitable = [&](const ComponentRelease& x) {
        // An unknown protocol on either side does not rule a release out. A protocol of -1 in the
        // manifest compares as 4294967295.
        if (client && x.protocol && *client != static_cast<std::uint32_t>(*x.protocol))
            return false;
        return constraint.empty() || satisfies_constraint(x.version, constraint);
    };

    if (s.empty()) {
        status.state = HostingState::not_installed;
        status.reason = "the Quarrion server for hosting is not installed";
        // With no server installed, a suitable release counts as an update whatever its version.
        status.update_available = r && suitable(*r);
        return status;
    }
    // A protocol conflict is reported before a constraint conflict, and only one reason is given.
    // If either protocol is unknown, the constraint alone decides.
    if (client && server && *client != *server) {
        status.reason = "the installed server " + s + " speaks protocol " +
                        std::to_string(*server) + ", this client " + std::to_string(*client);
    } else if (!constraint.empty() && !satisfies_constraint(s, constraint)) {
        status.reason = "hosting needs server " + constraint + " (installed " + s + ")";
    }
    status.state = status.reason.empty() ? HostingState::ready : HostingState::update_required;
    // This is independent of the state: a ready server can have an update, and update_required can
    // come with no update when the manifest's release is not newer or does not suit this client.
    status.update_available = r && is_newer_version(r->version, s) && suitable(*r);
    return status;
}

std::optional<std::string> hosting_status_json(const HostingStatus& status, std::string& error) {
    nlohmann::json object = nlohmann::json::object();
    object["available_server"] = status.available_server;
    object["download_size"] = status.download_size;
    object["installed_server"] = status.installed_server;
    object["reason"] = status.reason;
    object["schema"] = hosting_schema;
    object["state"] = std::string(to_string(status.state));
    object["update_available"] = status.update_available;
    return engine_json::dump(object, 2, "the hosting status", error);
}

}  // namespace quarrion::updater
