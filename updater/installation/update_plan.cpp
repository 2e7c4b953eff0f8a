/*
 * Decides which components of a manifest to update and how urgently, from the installed versions
 * and the stored skips and deferrals. plan_updates serves the regular check and plan_install an
 * explicit list of names; both copy the release into each entry, so a plan does not depend on the
 * manifest afterwards. The resulting urgency then steers without_declined and blocks_play.
 */
#include "updater/installation/update_plan.h"

#include <algorithm>
#include <string_view>

#include "updater/versions/semantic_version.h"

namespace quarrion::updater {
namespace {

bool newer_than_installed(const ComponentRelease& release, std::string_view installed) {
    if (installed.empty()) return true;
    // An installation whose version cannot be read is always offered the release.
    if (!parse_version(installed)) return true;
    return is_newer_version(release.version, installed);
}

}  // namespace

UpdatePlan plan_updates(const UpdateManifest& manifest, const InstalledVersions& installed,
                        const UpdaterState& state, const PlanPolicy& policy) {
    UpdatePlan plan;
    for (const ComponentRelease& release : manifest.components) {
        const std::string v = installed_version_of(installed, release.name);
        if (v.empty()) {
            plan.notes.push_back(release.name + " is not installed; offered, not forced");
            continue;
        }
        if (!newer_than_installed(release, v)) continue;
        // Either flag makes the update required, and a required release is planned even if this
        // same version was rolled back before.
        const bool required = manifest.required || release.required;
        if (!required) {
            const auto skipped = state.skipped_versions.find(release.name);
            // Only the exact version is held back, so a later release of the component is offered
            // again.
            if (skipped != state.skipped_versions.end() && skipped->second == release.version) {
                plan.notes.push_back(release.name + " " + release.version +
                                     " was rolled back before; not reinstalling");
                continue;
            }
        }
        const bool large = release.size > policy.large_update_bytes;
        const auto counted = state.deferrals.find(deferral_key(release));
        const std::uint32_t deferrals = counted == state.deferrals.end() ? 0 : counted->second;
        UpdateUrgency urgency = UpdateUrgency::optional;
        if (required) {
            urgency = UpdateUrgency::required;
        } else if (large) {
            // With max_deferrals at 3, counts 0, 1 and 2 stay deferrable and 3 becomes required; a
            // limit of 0 makes a large update required at once. Small updates stay optional
            // whatever their count.
            urgency = deferrals < policy.max_deferrals ? UpdateUrgency::deferrable
                                                       : UpdateUrgency::required;
        }
        plan.updates.push_back(PlannedUpdate{release, v, urgency, large, deferrals});
    }
    return plan;
}

// Follows the order of names and passes over names the manifest lacks. Skipped versions are not
// consulted, so a release that was rolled back can be installed this way, and entries stay
// optional whatever the manifest requires or the package size.
std::vector<PlannedUpdate> plan_install(const UpdateManifest& manifest,
                                        const InstalledVersions& installed,
                                        const std::vector<std::string>& names) {
    std::vector<PlannedUpdate> plan;
    for (const std::string& name : names) {
        const ComponentRelease* release = manifest.component(name);
        if (release == nullptr) continue;
        const std::string v = installed_version_of(installed, name);
        if (!v.empty() && !newer_than_installed(*release, v)) continue;
        plan.push_back(PlannedUpdate{*release, v, UpdateUrgency::optional, false, 0});
    }
    return plan;
}

std::vector<PlannedUpdate> without_declined(std::vector<PlannedUpdate> plan,
                                            const std::vector<std::string>& declined) {
    std::erase_if(plan, [&](const PlannedUpdate& update) {
        // Checked before the name, so declining has no effect on a required update, including a
        // large one whose deferrals ran out.
        if (update.urgency == UpdateUrgency::required) return false;
        return std::find(declined.begin(), declined.end(), update.release.name) != declined.end();
    });
    return plan;
}

bool blocks_play(const PlannedUpdate& update) {
    return update.urgency == UpdateUrgency::required && update.release.name != component_server;
}

std::string deferral_key(const ComponentRelease& release) {
    return release.name + "@" + release.version;
}

}  // namespace quarrion::updater
