/*
 * Puts an installation back to the state before a component's last apply, and lists the components
 * that have a rollback set or an interrupted apply. The rollback takes its paths from the set's
 * journal but decides each step by what is on disk, so the same code serves finished and
 * interrupted applies and a second attempt after a partial rollback. The set is deleted only once
 * no step has failed. The listing functions build on each other: rollback_components finds the
 * sets, read_rollback_info summarises one, and interrupted_components combines the two.
 */
#include "updater/apply/rollback.h"

#include <algorithm>

#include "updater/apply/staged_apply_steps.h"
#include "updater/engine_json.h"
#include "updater/file_util.h"
#include "updater/installation/update_path_rules.h"

namespace quarrion::updater {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

// A journal list: an array's elements, an object's values by key, nothing for
// null, else the single value; read up to the first element that is not a
// text. Unsafe entries and entries inside "update" are dropped.
std::vector<std::string> journal_list(const json& journal, const char* key) {
    std::vector<std::string> out;
    if (!journal.is_object()) return out;
    const auto member = journal.find(key);
    if (member == journal.end() || member->is_null()) return out;
    std::vector<const json*> values;
    if (member->is_array() || member->is_object()) {
        for (const json& v : *member)
            values.push_back(&v);
    } else {
        values.push_back(&*member);
    }
    for (const json* v : values) {
        if (!v->is_string()) break;
        std::string entry = v->get<std::string>();
        // The journal is a file on disk, so its paths are checked again before they are joined to
        // the install folder.
        if (!path_rules::safe_rel(entry, false) || path_rules::within(entry, "update")) continue;
        out.push_back(std::move(entry));
    }
    return out;
}

// A dangling link counts as present, because status_of does not follow a final link.
bool present(const fs::path& path, const FileOperations& operations) {
    std::error_code error;
    const fs::file_type type = apply_steps::status_of(path, error, operations).type();
    return type != fs::file_type::not_found && type != fs::file_type::none;
}

}  // namespace

ApplyResult rollback_last_update(const UpdateLayout& layout, std::string_view component) {
    return rollback_last_update(layout, component, FileOperations{});
}

ApplyResult rollback_last_update(const UpdateLayout& layout, std::string_view component,
                                 const FileOperations& operations) {
    ApplyResult result;
    try {
        // The name becomes part of the set's path, so it is checked before that path is built.
        if (!path_rules::valid_component_name(component)) {
            result.message = "invalid component name: " + std::string(component);
            return result;
        }
        const fs::path set = layout.rollback_dir(component);
        const std::optional<json> journal = engine_json::read_json(apply_steps::journal_file(set));
        if (!journal) {
            result.message =
                "there is no previous " + std::string(component) + " version to roll back to";
            return result;
        }
        const auto target_of = [&](const std::string& entry) {
            return layout.install_dir / path_from_utf8(entry);
        };
        // Failures are gathered instead of ending the run, so one locked file does not keep the
        // others from being restored.
        std::vector<std::string> failures;
        std::string message;
        for (const std::string& entry : journal_list(*journal, "replaced")) {
            const fs::path copy = apply_steps::backup_of(set, entry);
            // No copy means that the apply never reached this file or that an earlier rollback
            // already put it back. An apply stopped between saving a.dll and installing the new
            // one leaves a copy but no target; park accepts the missing target and the copy moves
            // back.
            if (!present(copy, operations)) continue;
            const fs::path target = target_of(entry);
            // If parking fails, the copy is not moved and stays in the set for another attempt.
            if (apply_steps::park(layout, target, message, operations) &&
                apply_steps::move_file(copy, target, message, operations)) {
                ++result.replaced;
            } else {
                failures.push_back(message);
            }
        }
        for (const std::string& entry : journal_list(*journal, "added")) {
            const fs::path target = target_of(entry);
            if (!present(target, operations)) continue;
            if (apply_steps::park(layout, target, message, operations)) {
                ++result.added;
            } else {
                failures.push_back(message);
            }
        }
        for (const std::string& entry : journal_list(*journal, "removed")) {
            const fs::path copy = apply_steps::backup_of(set, entry);
            const fs::path target = target_of(entry);
            // The saved file returns only to a free place: a file that has since appeared under
            // that name is left alone and not counted.
            if (!present(copy, operations) || present(target, operations)) continue;
            if (apply_steps::move_file(copy, target, message, operations)) {
                ++result.removed;
            } else {
                failures.push_back(message);
            }
        }
        // The set stays on disk after a failure so that the rollback can be run again; the
        // presence checks then skip the steps already done. Three failures read as the first
        // message plus "(and 2 more)".
        if (!failures.empty()) {
            result.message = failures.front();
            if (failures.size() > 1)
                result.message += " (and " + std::to_string(failures.size() - 1) + " more)";
            return result;
        }
        std::error_code ignored;
        fs::remove_all(set, ignored);
        // An apply that did not finish kept the set before it aside; with
        // that apply undone, the set is current again.
        const fs::path aside = layout.previous_rollback_dir(component);
        // The set has to be gone before this move, since a folder cannot be renamed onto one that
        // still has content. A failed move does not change the result.
        if (fs::is_directory(aside, ignored)) {
            std::string scratch;
            apply_steps::move_file(aside, set, scratch, operations);
        }
        result.ok = true;
        return result;
    } catch (const std::exception& e) {
        // Starts from a fresh result, so counters from a half-done run are not reported.
        result = ApplyResult{};
        result.message = "cannot roll back " + std::string(component) + ": " + e.what();
        return result;
    }
}

std::vector<std::string> rollback_components(const UpdateLayout& layout) {
    std::vector<std::string> names;
    try {
        std::error_code error;
        const fs::path root = layout.rollback_root();
        fs::directory_iterator it(root, error);
        if (error) return names;
        for (; it != fs::directory_iterator(); it.increment(error)) {
            if (error) break;
            std::error_code kind_error;
            if (!fs::is_directory(it->path(), kind_error)) continue;
            std::string name = path_to_utf8(it->path().filename());
            if (path_rules::valid_component_name(name)) names.push_back(std::move(name));
        }
        std::sort(names.begin(), names.end());
        std::erase_if(names, [&](const std::string& name) {
            std::error_code kind_error;
            return !fs::is_regular_file(apply_steps::journal_file(layout.rollback_dir(name)),
                                        kind_error);
        });
    } catch (const std::exception&) {
        // Allocation only; listing problems end the list quietly.
    }
    return names;
}

std::optional<RollbackInfo> read_rollback_info(const UpdateLayout& layout,
                                               std::string_view component) {
    try {
        if (!path_rules::valid_component_name(component)) return std::nullopt;
        const std::optional<json> journal =
            engine_json::read_json(apply_steps::journal_file(layout.rollback_dir(component)));
        if (!journal || !journal->is_object()) return std::nullopt;
        RollbackInfo info;
        info.component = std::string(component);
        std::string state;
        const std::pair<const char*, std::string*> texts[] = {
            {"from", &info.from}, {"to", &info.to}, {"state", &state}, {"session", &info.session}};
        for (const auto& [key, out] : texts) {
            const auto member = journal->find(key);
            // A missing key is accepted and leaves its text empty, so a journal without "state"
            // counts as not applied.
            if (member == journal->end()) continue;
            if (!member->is_string()) return std::nullopt;
            *out = member->get<std::string>();
        }
        info.applied = state == "applied";
        return info;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::vector<std::string> interrupted_components(const UpdateLayout& layout) {
    std::vector<std::string> names;
    for (std::string& name : rollback_components(layout)) {
        const std::optional<RollbackInfo> info = read_rollback_info(layout, name);
        // A set whose journal cannot be read is left out here, though rollback_components lists
        // it.
        if (info && !info->applied) names.push_back(std::move(name));
    }
    return names;
}

}  // namespace quarrion::updater
