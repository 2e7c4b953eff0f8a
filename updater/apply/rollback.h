#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "updater/apply/file_operations.h"
#include "updater/apply/staged_apply.h"
#include "updater/installation/update_layout.h"

namespace quarrion::updater {

// The summary of one component's rollback set.
struct RollbackInfo {
    std::string component;  // the name asked for, not read from the journal
    std::string from;       // the version the apply replaced
    std::string to;         // the version the apply installed
    bool applied = false;   // the journal's "state" is exactly "applied"
    std::string session;
};

// Undoes the component's last apply from its rollback set: saved copies go
// back, added files are taken out. A complete rollback deletes the set and
// brings back the set that an unfinished apply kept aside, so the
// installation can be rolled back one version further. Counters: replaced and
// removed count restored copies, added the files taken out; kept is 0.
// Leaves installed.json and state.json alone. Never throws.
ApplyResult rollback_last_update(const UpdateLayout& layout, std::string_view component);
ApplyResult rollback_last_update(const UpdateLayout& layout, std::string_view component,
                                 const FileOperations& operations);

// Components with a rollback set holding a journal, in ascending byte order.
std::vector<std::string> rollback_components(const UpdateLayout& layout);
// Empty when the set has no readable journal or a summary key is not a text.
std::optional<RollbackInfo> read_rollback_info(const UpdateLayout& layout,
                                               std::string_view component);
// Components whose last apply did not finish (journal readable, not applied).
std::vector<std::string> interrupted_components(const UpdateLayout& layout);

}  // namespace quarrion::updater
