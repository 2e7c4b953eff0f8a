/*
 * Installs a staged component tree over an existing installation by renaming files, in a way that
 * can be undone. Planner first works out the additions, replacements and removals without changing
 * anything. apply_staged_tree then sets the previous rollback set aside, writes a journal marked
 * "applying" and carries out the plan, moving each old file into the new set before its successor
 * goes in. On success the journal is rewritten as "applied" and the older set is dropped; on
 * failure the finished steps are undone in reverse. The apply_steps helpers are shared with the
 * rollback, which relies on the same set layout.
 */
#include "updater/apply/staged_apply.h"

#include <optional>
#include <set>
#include <utility>

#include "updater/apply/staged_apply_steps.h"
#include "updater/engine_json.h"
#include "updater/file_util.h"
#include "updater/installation/update_path_rules.h"

namespace quarrion::updater {

namespace fs = std::filesystem;

namespace apply_steps {

fs::path journal_file(const fs::path& set) {
    return set / "journal.json";
}

// Copies live under their own "files" folder, so an installed file named journal.json cannot
// collide with the set's journal. The install-relative path is kept below it: "bin/a.dll" is saved
// as files/bin/a.dll.
fs::path backup_of(const fs::path& set, std::string_view path) {
    return set / "files" / path_from_utf8(path);
}

fs::file_status status_of(const fs::path& path, std::error_code& error,
                          const FileOperations& operations) {
    if (operations.status) return operations.status(path, error);
    return fs::symlink_status(path, error);
}

bool move_file(const fs::path& from, const fs::path& to, std::string& message,
               const FileOperations& operations) {
    // An error here is dropped because the rename that follows then fails and reports the problem.
    std::error_code ignored;
    fs::create_directories(to.parent_path(), ignored);
    std::error_code error;
    if (operations.rename) {
        error = operations.rename(from, to);
    } else {
        // Replaces an existing file at the destination. On POSIX systems a rename cannot cross
        // file systems, so the install folder, set, staged tree and trash have to share one.
        fs::rename(from, to, error);
    }
    if (!error) return true;
    message =
        "cannot move " + path_to_utf8(from) + " to " + path_to_utf8(to) + ": " + error.message();
    return false;
}

// Gets whatever is at path out of the way and counts an absent path as success. It deletes where
// it can and otherwise renames into the trash, since Windows often lets a running program's file
// be renamed though not deleted.
bool park(const UpdateLayout& layout, const fs::path& path, std::string& message,
          const FileOperations& operations) {
    std::error_code error;
    const fs::file_status status = status_of(path, error, operations);
    if (status.type() == fs::file_type::not_found || status.type() == fs::file_type::none)
        return true;
    if (fs::remove(path, error)) return true;
    const fs::path trash = layout.trash_dir();
    const std::string name = path_to_utf8(path.filename());
    // Takes the first free number: with 0-a.dll already in the trash, a.dll becomes 1-a.dll. A
    // failed move is returned at once instead of trying the next number.
    for (int i = 0; i < 10000; ++i) {
        const fs::path parked = trash / path_from_utf8(std::to_string(i) + "-" + name);
        std::error_code probe;
        if (fs::symlink_status(parked, probe).type() != fs::file_type::not_found) continue;
        return move_file(path, parked, message, operations);
    }
    message = "cannot park " + path_to_utf8(path);
    return false;
}

// Appends the files below folder, as paths relative to it. Results gather in found first, so a
// failure leaves the caller's list untouched.
bool list_files(const fs::path& folder, std::vector<std::string>& files, std::string& message) {
    const auto enumerate_failure = [&](const std::error_code& error) {
        message = "cannot enumerate " + path_to_utf8(folder) + ": " + error.message();
        return false;
    };
    std::error_code error;
    fs::recursive_directory_iterator it(folder, fs::directory_options::none, error);
    if (error) return enumerate_failure(error);
    std::vector<std::string> found;
    for (; it != fs::recursive_directory_iterator(); it.increment(error)) {
        if (error) return enumerate_failure(error);
        std::error_code kind_error;
        // Follows links, so a link to a regular file is listed as a file, while a dangling link
        // ends the listing as unsupported.
        const fs::file_status status = fs::status(it->path(), kind_error);
        if (fs::is_directory(status)) {
            // Links to folders are not entered: the iterator does not follow them.
            continue;
        }
        if (!fs::is_regular_file(status)) {
            message = "unsupported file type in package: " + path_to_utf8(it->path());
            return false;
        }
        found.push_back(generic_utf8(it->path().lexically_relative(folder)));
    }
    // A failed increment turns the iterator into the end iterator, which leaves the loop before
    // the check inside it; this one catches that case.
    if (error) return enumerate_failure(error);
    files.insert(files.end(), found.begin(), found.end());
    return true;
}

}  // namespace apply_steps

namespace {

using json = nlohmann::json;

enum class Kind { replaced, added, removed };

// One planned step. The planner fixes the paths; state advances during the apply and tells the
// undo which moves to take back.
struct Operation {
    Kind kind = Kind::added;
    std::string path;         // install-relative
    std::string staged_path;  // component-relative; empty for removed
    int state = 0;            // 0 nothing done; 1 installed file in the set; 2 done
};

constexpr std::string_view undo_failed_suffix =
    " (restoring the previous files also failed; the next launch retries)";

// Builds the journal from the plan alone, without progress for each file; the rollback later tells
// from the saved copies how far the apply got.
std::optional<std::string> journal_text(const ApplyOptions& options,
                                        const std::vector<Operation>& plan, std::string_view state,
                                        std::string& error) {
    json replaced = json::array();
    json added = json::array();
    json removed = json::array();
    for (const Operation& op : plan) {
        json& list = op.kind == Kind::replaced ? replaced
                     : op.kind == Kind::added  ? added
                                               : removed;
        list.push_back(op.path);
    }
    json journal = json::object();
    journal["added"] = std::move(added);
    journal["component"] = options.component;
    journal["from"] = options.from;
    journal["removed"] = std::move(removed);
    journal["replaced"] = std::move(replaced);
    journal["schema"] = 2;
    journal["session"] = options.session;
    journal["state"] = std::string(state);
    journal["target"] = options.target;
    journal["to"] = options.to;
    return engine_json::dump(journal, 1, "the update journal", error);
}

bool write_journal(const fs::path& set, const std::string& text, std::string& message,
                   const FileOperations& operations) {
    std::error_code ignored;
    fs::create_directories(set, ignored);
    const fs::path file = apply_steps::journal_file(set);
    if (operations.write_file) return operations.write_file(file, text, message);
    return write_file_atomic(file, text, message);
}

// The planning half of the apply: reads the staged tree and the installation,
// changes nothing.
struct Planner {
    const UpdateLayout& layout;
    const fs::path& staged;
    const ApplyOptions& options;
    const FileOperations& operations;
    std::string target;  // T
    std::vector<std::string> other_folders;
    std::set<std::string> staged_lower;
    std::vector<Operation> plan;
    std::uint64_t kept = 0;

    fs::path installed(std::string_view d) const { return layout.install_dir / path_from_utf8(d); }

    // Another component's folder counts only when this target is not itself inside it. With the
    // target at the install root and another component at "server", server/a.dll is foreign; with
    // the target "server/mods", server/mods/b.dll is this component's own.
    bool of_other_component(std::string_view d) const {
        for (const std::string& f : other_folders) {
            if (path_rules::within(d, f) && !path_rules::within(target, f)) return true;
        }
        return false;
    }

    // Patterns are matched against the path inside the component, not the install-relative one:
    // for the target "server", server/a.cfg is tested as a.cfg.
    bool preserved(std::string_view rel) const {
        for (const std::string& pattern : options.preserve) {
            if (glob_match(pattern, rel)) return true;
        }
        return false;
    }

    bool run(std::string& message) {
        for (const std::string& other : options.other_targets) {
            std::string f = path_rules::normalize(other);
            if (!f.empty() && f != target) other_folders.push_back(std::move(f));
        }
        std::vector<std::string> files;
        if (!apply_steps::list_files(staged, files, message)) return false;

        // The first pass checks the staged paths and fills staged_lower, which the removal rules
        // below need complete. One refused path refuses the package.
        for (const std::string& s : files) {
            const std::string d = path_rules::join(target, s);
            if (!path_rules::safe_rel(s, false) || path_rules::within(d, "update")) {
                message = "package contains an unsafe path: " + s;
                return false;
            }
            if (of_other_component(d)) {
                message = "the " + options.component +
                          " package contains files of another component: " + s;
                return false;
            }
            staged_lower.insert(path_rules::lower(d));
        }
        for (const std::string& s : files) {
            const std::string d = path_rules::join(target, s);
            const fs::path p = installed(d);
            std::error_code error;
            const fs::file_status status = apply_steps::status_of(p, error, operations);
            if (status.type() == fs::file_type::directory) {
                message = "a folder is in the way of " + d;
                return false;
            }
            // Absence is tested before the preserve patterns, so a preserved file missing from the
            // installation is still added.
            if (status.type() == fs::file_type::not_found) {
                plan.push_back({Kind::added, d, s, 0});
            } else if (status.type() == fs::file_type::none) {
                // Something may be there: replacing it blind would lose it
                // without a backup.
                message = "cannot read the status of " + path_to_utf8(p) + ": " +
                          (error ? error.message() : std::string("unknown error"));
                return false;
            } else if (preserved(s)) {
                ++kept;
            } else {
                plan.push_back({Kind::replaced, d, s, 0});
            }
        }

        // A set, so a file named by both a mirrored folder and the remove list is moved once; a
        // second move would fail and undo the apply.
        std::set<std::string> removals;
        // A mirrored folder loses the installed files that the package lacks. With data/a.pak
        // staged, and data/a.pak and data/old.pak installed, only data/old.pak is planned for
        // removal. The folder must exist on both sides, so a package without it does not empty the
        // installed one.
        for (const std::string& entry : options.mirror_directories) {
            const std::string m = path_rules::normalize(entry);
            if (!path_rules::safe_rel(m, false)) continue;
            const fs::path installed_folder = installed(path_rules::join(target, m));
            if (!is_folder(staged / path_from_utf8(m)) || !is_folder(installed_folder)) continue;
            std::vector<std::string> listed;
            if (!apply_steps::list_files(installed_folder, listed, message)) return false;
            for (const std::string& f : listed) {
                const std::string r = path_rules::join(m, f);
                const std::string d = path_rules::join(target, r);
                // Compared through path_rules::lower, so that on a file system that ignores case
                // an installed A.pak is not taken for a leftover when a.pak is staged.
                if (staged_lower.count(path_rules::lower(d)) || preserved(r) ||
                    of_other_component(d) || path_rules::within(d, "update"))
                    continue;
                removals.insert(d);
            }
        }
        for (const std::string& entry : options.remove) {
            const std::string e = path_rules::normalize(entry);
            if (!path_rules::safe_rel(e, false)) continue;
            const std::string d = path_rules::join(target, e);
            if (path_rules::within(d, "update") || of_other_component(d) ||
                staged_lower.count(path_rules::lower(d)))
                continue;
            // A name that is already gone or is not a regular file is passed over without failing
            // the plan.
            if (is_regular_file_at(installed(d))) removals.insert(d);
        }
        for (const std::string& d : removals)
            plan.push_back({Kind::removed, d, {}, 0});
        return true;
    }
};

// Keeps the component's previous rollback set aside while a new apply runs,
// and puts it back when the apply ends without installing anything.
struct PreviousSet {
    fs::path current;
    fs::path aside;
    const FileOperations& operations;
    bool moved = false;

    // Must run before the new journal is written, since that goes to the same folder. True means
    // that current is free for the new set, not that a previous set existed.
    bool set_aside(std::string& message) {
        std::error_code error;
        const bool has_current =
            fs::symlink_status(current, error).type() != fs::file_type::not_found;
        if (!has_current && fs::is_directory(aside, error)) {
            // An apply that died before its journal was written, or a rollback
            // that could not bring the kept set back, left the set aside with
            // no current one: it is still the way back, so it stays.
            moved = true;
            return true;
        }
        // A leftover aside folder would block the move below, because a folder cannot be renamed
        // onto one with content.
        fs::remove_all(aside, error);
        if (error) {
            message = "cannot clear the previous rollback set: " + error.message();
            return false;
        }
        if (!has_current) return true;
        std::string move_message;
        if (!apply_steps::move_file(current, aside, move_message, operations)) {
            // Nothing has changed yet; going on would lose the only way back.
            message = "cannot keep the previous rollback set: " + move_message;
            return false;
        }
        moved = true;
        return true;
    }

    // The new set is dropped and the previous one returns.
    void restore() {
        std::error_code ignored;
        fs::remove_all(current, ignored);
        if (!moved) return;
        std::string scratch;
        // If this move fails, the set stays aside without a current one, the case set_aside picks
        // up on the next apply.
        if (apply_steps::move_file(aside, current, scratch, operations)) moved = false;
    }

    // Called only after the "applied" journal is written; until then the older set is still needed
    // for a return.
    void discard() {
        std::error_code ignored;
        fs::remove_all(aside, ignored);
        fs::remove(aside.parent_path(), ignored);  // only when empty
    }
};

}  // namespace

ApplyResult apply_staged_tree(const UpdateLayout& layout, const fs::path& staged,
                              const ApplyOptions& options) {
    return apply_staged_tree(layout, staged, options, FileOperations{});
}

ApplyResult apply_staged_tree(const UpdateLayout& layout, const fs::path& staged,
                              const ApplyOptions& options, const FileOperations& operations) {
    ApplyResult result;
    try {
        const std::string target = path_rules::normalize(options.target);
        if (!path_rules::safe_rel(target, true) ||
            (!target.empty() && path_rules::within(target, "update"))) {
            result.message = "unsafe component target: " + options.target;
            return result;
        }
        if (!path_rules::valid_component_name(options.component)) {
            result.message = "invalid component name: " + options.component;
            return result;
        }
        if (!is_folder(staged)) {
            result.message = "staged update is missing: " + path_to_utf8(staged);
            return result;
        }

        Planner planner{layout, staged, options, operations, target, {}, {}, {}, 0};
        const bool planned = planner.run(result.message);
        result.kept = planner.kept;
        if (!planned) return result;
        std::vector<Operation>& plan = planner.plan;

        // Both journal texts are made before anything changes, so text that
        // cannot be written as JSON stops the apply with the tree untouched.
        const std::optional<std::string> applying =
            journal_text(options, plan, "applying", result.message);
        if (!applying) return result;
        const std::optional<std::string> applied =
            journal_text(options, plan, "applied", result.message);
        if (!applied) return result;

        const fs::path set = layout.rollback_dir(options.component);
        PreviousSet previous{set, layout.previous_rollback_dir(options.component), operations};
        if (!previous.set_aside(result.message)) return result;

        // The journal goes to disk before the first installed file moves, so an apply that is cut
        // short leaves a list the rollback can work from.
        if (!write_journal(set, *applying, result.message, operations)) {
            previous.restore();
            return result;
        }

        const auto installed = [&](const std::string& d) {
            return layout.install_dir / path_from_utf8(d);
        };
        bool failed = false;
        // Stops at the first failure. state is raised only after a move has succeeded, so it
        // records what has to be undone: a replaced file goes from 0 to 1 when the old one is in
        // the set, then to 2 when the new one is in place; a removed one is done after its only
        // move.
        for (Operation& op : plan) {
            const fs::path p = installed(op.path);
            const fs::path b = apply_steps::backup_of(set, op.path);
            if (op.kind != Kind::added) {
                if (!apply_steps::move_file(p, b, result.message, operations)) {
                    failed = true;
                    break;
                }
                op.state = 1;
                if (op.kind == Kind::removed) {
                    op.state = 2;
                    ++result.removed;
                    continue;
                }
            }
            if (!apply_steps::move_file(staged / path_from_utf8(op.staged_path), p, result.message,
                                        operations)) {
                failed = true;
                break;
            }
            op.state = 2;
            ++(op.kind == Kind::replaced ? result.replaced : result.added);
        }

        if (!failed) {
            std::string journal_error;
            if (!write_journal(set, *applied, journal_error, operations)) {
                // The files are in place but the journal still says
                // "applying": report it as such, so the caller's view and
                // interrupted_components agree and a rollback can undo it.
                result.message =
                    journal_error + " (the update is installed but stays marked as interrupted)";
                return result;
            }
            previous.discard();
            result.ok = true;
            return result;
        }

        bool complete = true;
        std::string scratch;
        // For a plan of replaced a, added b and removed c where b fails, c and b are at state 0
        // and left alone, while a is at 2: its new file returns to the staged tree and the old one
        // comes back from the set. A failed move does not stop the remaining ones.
        for (auto it = plan.rbegin(); it != plan.rend(); ++it) {
            Operation& op = *it;
            const fs::path p = installed(op.path);
            const fs::path q = staged / path_from_utf8(op.staged_path);
            const fs::path b = apply_steps::backup_of(set, op.path);
            if (op.kind == Kind::added && op.state == 2) {
                complete &= apply_steps::move_file(p, q, scratch, operations);
            } else if (op.kind == Kind::replaced && op.state == 2) {
                // The new file must leave p before the copy moves in, or the rename would
                // overwrite it and the staged tree would lose it.
                complete &= apply_steps::move_file(p, q, scratch, operations);
                complete &= apply_steps::move_file(b, p, scratch, operations);
            } else if (op.kind == Kind::replaced && op.state == 1) {
                complete &= apply_steps::move_file(b, p, scratch, operations);
            } else if (op.kind == Kind::removed && op.state != 0) {
                complete &= apply_steps::move_file(b, p, scratch, operations);
            }
            op.state = 0;
        }
        // An incomplete undo keeps the new set and its "applying" journal, as the copies not yet
        // restored are in it; interrupted_components then lists the component.
        if (complete) {
            previous.restore();
        } else {
            result.message += undo_failed_suffix;
        }
        // kept is left as counted, since it describes the plan and not a change.
        result.replaced = 0;
        result.added = 0;
        result.removed = 0;
        return result;
    } catch (const std::exception& e) {
        // Only allocation failures reach here: every file-system call above
        // takes an error code.
        result = ApplyResult{};
        result.message = std::string("cannot apply the staged update: ") + e.what();
        return result;
    }
}

// Failed deletions are ignored; what could not be deleted stays for a later call.
void empty_trash(const UpdateLayout& layout) {
    std::error_code ignored;
    fs::remove_all(layout.trash_dir(), ignored);
}

// True when assets/original holds at least one entry of whatever kind; a missing, empty or
// unreadable folder gives false.
bool retail_assets_present(const fs::path& install_dir) {
    const fs::path folder = install_dir / "assets" / "original";
    if (!is_folder(folder)) return false;
    std::error_code error;
    fs::directory_iterator it(folder, error);
    return !error && it != fs::directory_iterator();
}

}  // namespace quarrion::updater
