/*
 * Exercises the updater's file-moving apply step against real directory trees in temporary
 * folders, comparing whole-tree snapshots before and after. Many tests start from an installation
 * that went from 0.9 to 1.0 through a real apply, so a rollback set already exists when the 1.1
 * apply runs. Faults are injected through FileOperations, whose rename, write_file and status
 * hooks count calls, return errors or throw. After a fault the tests check the installed tree, the
 * journal state, the interrupted components and the earlier rollback set together, because
 * recovery depends on these agreeing. The last tests cover parking files in the trash and
 * detecting the retail assets folder.
 */
#include "updater/apply/staged_apply.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/support/permissions.h"
#include "tests/support/temp_dir.h"
#include "tests/updater/apply/tree_fixture.h"
#include "updater/apply/rollback.h"
#include "updater/apply/staged_apply_steps.h"

namespace quarrion::updater {
namespace {

namespace fs = std::filesystem;
using quarrion::testing::read_file;
using quarrion::testing::TempDir;
using testing::make_tree;
using testing::snapshot;
using testing::Tree;

// Reads the journal of the component's current rollback set from disk, so a test sees what a later
// launch would see. Text that is not JSON makes parse throw, which fails the test instead of
// yielding an empty journal.
nlohmann::json journal_of(const UpdateLayout& layout, std::string_view component) {
    const std::string text = read_file(apply_steps::journal_file(layout.rollback_dir(component)));
    return nlohmann::json::parse(text);
}

// The conversion throws if the value is not an array of strings, so a journal list of the wrong
// shape cannot pass as an empty one.
std::vector<std::string> strings(const nlohmann::json& array) {
    return array.get<std::vector<std::string>>();
}

// Three versions of one component: 0.9 and 1.0 are installed in turn, so 1.0
// has a rollback set; the apply of 1.1 is the one under test.
const Tree v09 = {{"a.txt", "a 0.9"},
                  {"b/c.txt", "c 0.9"},
                  {"gone.txt", "gone 0.9"},
                  {"m/keep.txt", "keep 0.9"},
                  {"m/stale.txt", "stale"}};
// gone.txt and m/stale.txt keep their 0.9 contents because the 1.0 package neither carries nor
// removes them. They are what the 1.1 apply has to remove.
const Tree v10 = {{"a.txt", "a 1.0"},
                  {"b/c.txt", "c 1.0"},
                  {"gone.txt", "gone 0.9"},
                  {"m/keep.txt", "keep 1.0"},
                  {"m/stale.txt", "stale"}};
// Leaves out gone.txt, which the remove list drops, and m/stale.txt, which goes because m is
// mirrored. That gives one removal by each route.
const Tree staged11 = {
    {"a.txt", "a 1.1"}, {"b/c.txt", "c 1.1"}, {"b/new.txt", "new 1.1"}, {"m/keep.txt", "keep 1.1"}};
// The installed result equals the staged tree only because each 1.0 file missing from the package
// is removed. An extra file in v10 outside m and the remove list would break this equality.
const Tree v11 = staged11;
// Upper bound of the fault loops. A replaced file such as a.txt costs one move out to the rollback
// set and one move in from the staged tree, so 3 * 2 + 1 + 2 = 9. Any change to the trees above
// must be carried over here, or the loops skip steps or ask for a fault that never fires.
constexpr int moves_of_v11 = 9;  // three replaced (2 each), one added, two removed

// Options for the standard client update. The mirror and remove entries account for the two
// removals of the 1.1 apply, and callers that want a plain install clear them.
ApplyOptions options_for(std::string from, std::string to) {
    ApplyOptions options;
    options.component = "client";
    options.mirror_directories = {"m"};
    options.remove = {"gone.txt"};
    options.from = std::move(from);
    options.to = std::move(to);
    options.session = "run-1";
    return options;
}

// An installation at 1.0 with the rollback set of the 0.9 -> 1.0 apply, and
// the staged 1.1 tree beside it.
struct Installation {
    // Must stay the first member: members are initialised in declaration order, and both layout
    // and staged take their paths from it.
    TempDir dir;
    UpdateLayout layout{dir / "install"};
    fs::path staged = dir / "staged";

    // Uses EXPECT rather than ASSERT, because the fatal macros return from the function and cannot
    // be used in a constructor. A failed setup is therefore reported, but the test body still
    // runs.
    Installation() {
        make_tree(layout.install_dir, v09);
        const Tree staged10 = {
            {"a.txt", "a 1.0"}, {"b/c.txt", "c 1.0"}, {"m/keep.txt", "keep 1.0"}};
        make_tree(dir / "staged10", staged10);
        ApplyOptions options = options_for("0.9", "1.0");
        // With the standard remove and mirror lists, this first apply would already delete
        // gone.txt and m/stale.txt. The 1.1 apply would then have nothing to remove and would make
        // 7 moves instead of 9.
        options.remove.clear();
        options.mirror_directories.clear();
        const ApplyResult r = apply_staged_tree(layout, dir / "staged10", options);
        EXPECT_TRUE(r.ok) << r.message;
        EXPECT_EQ(snapshot(layout.install_dir), v10);
        make_tree(staged, staged11);
    }

    // The set of the 0.9 -> 1.0 apply is the component's current set.
    void expect_previous_set() const {
        // Checks three things at once: the set is found in its normal place, it describes the 0.9
        // to 1.0 step as applied, and nothing is left in the aside folder. The ASSERT below leaves
        // only this helper, so a calling test goes on after a failure here.
        const std::optional<RollbackInfo> info = read_rollback_info(layout, "client");
        ASSERT_TRUE(info);
        EXPECT_TRUE(info->applied);
        EXPECT_EQ(info->from, "0.9");
        EXPECT_EQ(info->to, "1.0");
        EXPECT_FALSE(fs::exists(layout.previous_rollback_dir("client")));
    }
};

// Recognises the renames that move an old rollback set to or from its aside folder, as opposed to
// moves of single files. Both ends are tested because the set travels in both directions: aside
// before an apply and back after a failed one.
bool aside_rename(const UpdateLayout& layout, const fs::path& from, const fs::path& to) {
    const std::string aside = path_to_utf8(layout.root() / "rollback-previous");
    // rfind with position 0 can only match at the start, so this is a prefix test that does not
    // search the rest of the path.
    return path_to_utf8(from).rfind(aside, 0) == 0 || path_to_utf8(to).rfind(aside, 0) == 0;
}

// Fails the n-th file move (1-based); with all_after also every later one,
// so the undo cannot complete either.
FileOperations failing_move(const UpdateLayout& layout, int n, bool all_after, int& count) {
    FileOperations ops;
    // The hook holds references to the layout and the counter, so both must outlive the returned
    // operations. The counter belongs to the caller, which can read the number of moves
    // afterwards.
    ops.rename = [&layout, n, all_after, &count](const fs::path& from, const fs::path& to) {
        std::error_code error;
        // Moves of the rollback set pass through uncounted. This keeps n equal to the position
        // among the file moves, and it lets the earlier set return to its place even when every
        // later file move is made to fail.
        if (aside_rename(layout, from, to)) {
            fs::rename(from, to, error);
            return error;
        }
        ++count;
        // With n = 3 and all_after false, moves 1 and 2 succeed, 3 fails, and the undo's moves 4
        // and 5 succeed. With all_after true, 4 and 5 fail as well. With n = 0 and all_after false
        // nothing fails, since count is at least 1 here, and the hook merely counts.
        if (count == n || (all_after && count > n))
            return std::make_error_code(std::errc::read_only_file_system);
        fs::rename(from, to, error);
        return error;
    };
    return ops;
}

TEST(StagedApply, InstallsAndJournals) {
    Installation inst;
    int moves = 0;
    const ApplyResult r = apply_staged_tree(inst.layout, inst.staged, options_for("1.0", "1.1"),
                                            failing_move(inst.layout, 0, false, moves));
    ASSERT_TRUE(r.ok) << r.message;
    // Ties the constant to the real number of renames. If the apply ever makes more or fewer
    // moves, this fails first and shows that the loops up to moves_of_v11 no longer fit.
    EXPECT_EQ(moves, moves_of_v11);  // the fault tables below cover every move
    EXPECT_EQ(r.message, "");
    EXPECT_EQ(r.replaced, 3u);
    EXPECT_EQ(r.added, 1u);
    EXPECT_EQ(r.removed, 2u);
    EXPECT_EQ(r.kept, 0u);
    EXPECT_EQ(snapshot(inst.layout.install_dir), v11);
    // Once the new set is complete, the older one is dropped: a component keeps a single step
    // back, here from 1.1 to 1.0.
    EXPECT_FALSE(fs::exists(inst.layout.previous_rollback_dir("client")));

    const fs::path set = inst.layout.rollback_dir("client");
    const nlohmann::json journal = journal_of(inst.layout, "client");
    EXPECT_EQ(journal["state"], "applied");
    EXPECT_EQ(journal["from"], "1.0");
    EXPECT_EQ(journal["to"], "1.1");
    EXPECT_EQ(strings(journal["added"]), std::vector<std::string>{"b/new.txt"});
    EXPECT_EQ(strings(journal["removed"]), (std::vector<std::string>{"gone.txt", "m/stale.txt"}));
    // The replaced list is sorted before comparing, so the test does not depend on the order in
    // which the package was walked. The removed list above is compared as written, so its order is
    // part of what is checked.
    std::vector<std::string> replaced = strings(journal["replaced"]);
    std::sort(replaced.begin(), replaced.end());
    EXPECT_EQ(replaced, (std::vector<std::string>{"a.txt", "b/c.txt", "m/keep.txt"}));
    // The saved files are exactly the replaced and removed ones, with 1.0's bytes.
    const Tree saved = snapshot(set / "files", false);
    Tree expected_saved = v10;
    expected_saved.erase("b/new.txt");
    EXPECT_EQ(saved, expected_saved);
}

// Pins the journal byte for byte: one-space indent, keys in alphabetical order, non-ASCII text
// left as raw UTF-8. Changing the layout or a key breaks this test even if the parsed content
// stays the same.
TEST(StagedApply, ExactJournalText) {
    TempDir dir;
    const UpdateLayout layout{dir / "install"};
    make_tree(layout.install_dir,
              {{"game/r.txt", "old"}, {"game/x.txt", "x"}, {"game/y.txt", "y"}});
    make_tree(dir / "staged", {{"r.txt", "new"}});
    ApplyOptions options;
    options.component = "client";
    // The trailing backslash is deliberate input. The journal keeps the target as it was given,
    // while the listed paths use the cleaned form, as in game/r.txt.
    options.target = "game\\";
    // Given in reverse order and relative to the target. The journal lists them sorted and with
    // the target in front, as game/x.txt and then game/y.txt.
    options.remove = {"y.txt", "x.txt"};
    options.from = "1.0";
    options.to = "2.0 \xC3\xA9";
    options.session = "s";
    FileOperations ops;
    std::vector<std::string> written;
    // Records each text and still writes it, so the apply behaves normally while the test keeps
    // the first version, which the second overwrites on disk.
    ops.write_file = [&](const fs::path& target, std::string_view content, std::string& error) {
        written.emplace_back(content);
        return write_file_atomic(target, content, error);
    };
    const ApplyResult r = apply_staged_tree(layout, dir / "staged", options, ops);
    ASSERT_TRUE(r.ok) << r.message;
    const std::string expected =
        "{\n"
        " \"added\": [],\n"
        " \"component\": \"client\",\n"
        " \"from\": \"1.0\",\n"
        " \"removed\": [\n  \"game/x.txt\",\n  \"game/y.txt\"\n ],\n"
        " \"replaced\": [\n  \"game/r.txt\"\n ],\n"
        " \"schema\": 2,\n"
        " \"session\": \"s\",\n"
        " \"state\": \"applied\",\n"
        " \"target\": \"game\\\\\",\n"
        " \"to\": \"2.0 \xC3\xA9\"\n"
        "}";
    EXPECT_EQ(read_file(apply_steps::journal_file(layout.rollback_dir("client"))), expected);
    // The journal is written twice: as applying before the files move, and as applied at the end.
    // A process that stops in between leaves the first version behind, which is how an unfinished
    // apply is recognised.
    ASSERT_EQ(written.size(), 2u);
    std::string applying = expected;
    // The 9 is the length of the word applied with its two quotes. The quotes make sure that only
    // the state value is matched, so the two versions may differ in nothing else.
    applying.replace(applying.find("\"applied\""), 9, "\"applying\"");
    EXPECT_EQ(written[0], applying);
}

// Every single failed move leaves the installation at 1.0 byte for byte,
// and the 0.9 -> 1.0 rollback set in place.
TEST(StagedApply, FailedMoveAtEachStepRestoresOldTree) {
    for (int n = 1; n <= moves_of_v11; ++n) {
        // A fresh installation for each n, because a round ends with a rollback to 0.9 and uses up
        // the rollback set.
        Installation inst;
        int count = 0;
        const ApplyResult r = apply_staged_tree(inst.layout, inst.staged, options_for("1.0", "1.1"),
                                                failing_move(inst.layout, n, false, count));
        EXPECT_FALSE(r.ok) << n;
        EXPECT_EQ(r.message.rfind("cannot move ", 0), 0u) << r.message;
        EXPECT_NE(r.message.find(std::error_code(EROFS, std::generic_category()).message()),
                  std::string::npos);
        // The counters report what is in place after the call, not what was tried. A fault at move
        // 9 comes after eight successful moves, yet the undo brings the totals to zero.
        EXPECT_EQ(r.replaced + r.added + r.removed, 0u);
        EXPECT_EQ(snapshot(inst.layout.install_dir), v10) << "fault at move " << n;
        // Staged files are moved, not copied, so the undo must also carry those already installed
        // back to the staged tree. Otherwise the same package could not be applied again.
        EXPECT_EQ(snapshot(inst.staged, false), staged11) << "fault at move " << n;
        inst.expect_previous_set();
        // A completed undo leaves no applying journal behind, so the next launch has nothing to
        // repair.
        EXPECT_TRUE(interrupted_components(inst.layout).empty());
        // A failed apply can still be rolled back one version.
        const ApplyResult back = rollback_last_update(inst.layout, "client");
        EXPECT_TRUE(back.ok) << back.message;
        EXPECT_EQ(snapshot(inst.layout.install_dir), v09) << "fault at move " << n;
    }
}

// When the undo fails too, the journal says "applying", and the next
// launch's rollback brings back 1.0 and then the 0.9 -> 1.0 set.
TEST(StagedApply, FailedUndoIsInterruptedAndRollbackReplays) {
    for (int n = 1; n <= moves_of_v11; ++n) {
        Installation inst;
        int count = 0;
        const ApplyResult r = apply_staged_tree(inst.layout, inst.staged, options_for("1.0", "1.1"),
                                                failing_move(inst.layout, n, true, count));
        EXPECT_FALSE(r.ok);
        const std::string suffix =
            " (restoring the previous files also failed; the next launch retries)";
        // At n = 1 the first move fails with nothing moved yet, so the undo has no work that could
        // fail. From n = 2 on at least one file has moved and its way back is blocked, which
        // leaves the component interrupted.
        if (n > 1) {
            ASSERT_GE(r.message.size(), suffix.size());
            EXPECT_EQ(r.message.substr(r.message.size() - suffix.size()), suffix) << r.message;
            EXPECT_EQ(journal_of(inst.layout, "client")["state"], "applying");
            EXPECT_EQ(interrupted_components(inst.layout), std::vector<std::string>{"client"});
        } else {
            // Nothing had moved, so there was nothing to undo.
            EXPECT_EQ(r.message.find(suffix), std::string::npos);
        }
        if (n > 1) {
            // This call gets no FileOperations, so its moves are not subject to the injected
            // fault. It stands for a later launch on a disk that works again.
            const ApplyResult back = rollback_last_update(inst.layout, "client");
            EXPECT_TRUE(back.ok) << back.message;
            EXPECT_EQ(snapshot(inst.layout.install_dir), v10) << "fault from move " << n;
        }
        inst.expect_previous_set();
    }
}

// A type of its own that derives from no standard exception, so handlers for std::exception do not
// catch it. It unwinds out of the apply without an error code, and the undo for failed moves does
// not run.
struct Crash {};

// A process that dies part-way leaves an "applying" journal; the rollback
// restores 1.0 exactly and makes the 0.9 -> 1.0 set current again.
TEST(StagedApply, CrashAtEachMoveIsRecoverable) {
    // Rounds 1 to 9 stop at a file move. In round 10 the count never reaches n, so all nine moves
    // succeed and only the second journal write throws.
    for (int n = 1; n <= moves_of_v11 + 1; ++n) {
        Installation inst;
        int count = 0;
        int writes = 0;
        FileOperations ops;
        ops.rename = [&](const fs::path& from, const fs::path& to) {
            std::error_code error;
            // The short circuit matters: renames of the rollback set must not advance the count.
            // The throw comes before fs::rename, so round n leaves exactly n - 1 moves done.
            if (!aside_rename(inst.layout, from, to) && ++count == n) throw Crash{};
            fs::rename(from, to, error);
            return error;
        };
        if (n == moves_of_v11 + 1) {
            // Dies while writing the final journal.
            ops.write_file = [&writes](const fs::path& target, std::string_view content,
                                       std::string& error) {
                if (++writes == 2) throw Crash{};
                return write_file_atomic(target, content, error);
            };
        }
        EXPECT_THROW(apply_staged_tree(inst.layout, inst.staged, options_for("1.0", "1.1"), ops),
                     Crash);
        // This holds even for n = 1, where no file has moved, because the applying journal is
        // already on disk before the first move. A move that fails with an error code at the same
        // point leaves no interrupted component.
        EXPECT_EQ(interrupted_components(inst.layout), std::vector<std::string>{"client"}) << n;
        const ApplyResult back = rollback_last_update(inst.layout, "client");
        EXPECT_TRUE(back.ok) << back.message;
        EXPECT_EQ(snapshot(inst.layout.install_dir), v10) << "crash at move " << n;
        inst.expect_previous_set();
    }
}

TEST(StagedApply, ReadOnlyFolderRestoresOldTree) {
    // Declared before the installation so that it is destroyed after it and covers the whole test.
    // A process running as root normally ignores permission bits, and the move below would then
    // succeed.
    const quarrion::testing::ObeyPermissionBits as_any_user;
    Installation inst;
    const fs::path folder = inst.layout.install_dir / "b";
    // Without the write bit, entries of b can still be listed and read but not renamed in or out.
    // Planning therefore gets through, and the failure comes at a move of b/c.txt or b/new.txt.
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    const ApplyResult r = apply_staged_tree(inst.layout, inst.staged, options_for("1.0", "1.1"));
    // The permissions go back before any check, so a failed expectation cannot leave a locked
    // folder behind for the snapshot or the clean-up.
    fs::permissions(folder, fs::perms::owner_all);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message.rfind("cannot move ", 0), 0u) << r.message;
    EXPECT_EQ(snapshot(inst.layout.install_dir), v10);
    inst.expect_previous_set();
}

TEST(StagedApply, JournalWriteFailures) {
    // The number picks which of the two journal writes fails: 1 is the applying journal, before
    // any move, and 2 is the applied journal, after all of them.
    for (const int failing_write : {1, 2}) {
        Installation inst;
        FileOperations ops;
        int writes = 0;
        ops.write_file = [&](const fs::path& target, std::string_view content, std::string& error) {
            if (++writes == failing_write) {
                error = "cannot write " + path_to_utf8(target);
                return false;
            }
            return write_file_atomic(target, content, error);
        };
        const ApplyResult r =
            apply_staged_tree(inst.layout, inst.staged, options_for("1.0", "1.1"), ops);
        EXPECT_FALSE(r.ok);
        const std::string journal =
            path_to_utf8(apply_steps::journal_file(inst.layout.rollback_dir("client")));
        // Only the start of the message is compared here, since the second case adds a note about
        // the installed update, which is checked in full below.
        EXPECT_EQ(r.message.rfind("cannot write " + journal, 0), 0u) << r.message;
        if (failing_write == 1) {
            // The first journal: nothing moved, the previous set is back.
            EXPECT_EQ(snapshot(inst.layout.install_dir), v10);
            inst.expect_previous_set();
        } else {
            // The last journal: 1.1 is in place, but the apply is reported as
            // failed and the component as interrupted, which agree.
            EXPECT_EQ(r.message, "cannot write " + journal +
                                     " (the update is installed but stays marked as interrupted)");
            EXPECT_EQ(snapshot(inst.layout.install_dir), v11);
            EXPECT_EQ(journal_of(inst.layout, "client")["state"], "applying");
            EXPECT_EQ(interrupted_components(inst.layout), std::vector<std::string>{"client"});
            // The stale applying journal still lists all the moves, so the rollback can return
            // from a complete 1.1 to 1.0, after which the 0.9 set is current again.
            const ApplyResult back = rollback_last_update(inst.layout, "client");
            EXPECT_TRUE(back.ok) << back.message;
            EXPECT_EQ(snapshot(inst.layout.install_dir), v10);
            inst.expect_previous_set();
        }
    }
}

TEST(StagedApply, PreviousSetThatCannotMoveAsideStopsTheApply) {
    Installation inst;
    FileOperations ops;
    ops.rename = [&](const fs::path& from, const fs::path& to) {
        std::error_code error;
        // Only the set's own rename fails, and file moves would work. An unchanged install tree
        // therefore shows that the apply stopped before its first move, not that a move was
        // refused.
        if (aside_rename(inst.layout, from, to)) return std::make_error_code(std::errc::io_error);
        fs::rename(from, to, error);
        return error;
    };
    const ApplyResult r =
        apply_staged_tree(inst.layout, inst.staged, options_for("1.0", "1.1"), ops);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message.rfind("cannot keep the previous rollback set: cannot move ", 0), 0u)
        << r.message;
    EXPECT_EQ(snapshot(inst.layout.install_dir), v10);
    EXPECT_EQ(snapshot(inst.staged, false), staged11);
    inst.expect_previous_set();
}

// A process that died after moving the previous set aside but before writing
// the new journal leaves only the set aside; the next apply keeps it as the
// way back instead of clearing it.
TEST(StagedApply, SetLeftAsideByACrashIsKept) {
    Installation inst;
    const fs::path aside = inst.layout.previous_rollback_dir("client");
    // fs::rename does not create missing folders, so the parent of the aside folder has to exist
    // first.
    fs::create_directories(aside.parent_path());
    fs::rename(inst.layout.rollback_dir("client"), aside);
    ASSERT_FALSE(read_rollback_info(inst.layout, "client"));

    int count = 0;
    // The second move fails, so one file has already moved and the undo really runs. Afterwards
    // the set that was found aside must be back in the normal place.
    const ApplyResult failed =
        apply_staged_tree(inst.layout, inst.staged, options_for("1.0", "1.1"),
                          failing_move(inst.layout, 2, false, count));
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(snapshot(inst.layout.install_dir), v10);
    inst.expect_previous_set();

    // The failed apply put the set back, so it is moved aside once more to check the successful
    // path. There the new set takes over and the aside copy is removed.
    fs::create_directories(aside.parent_path());
    fs::rename(inst.layout.rollback_dir("client"), aside);
    const ApplyResult applied =
        apply_staged_tree(inst.layout, inst.staged, options_for("1.0", "1.1"));
    EXPECT_TRUE(applied.ok) << applied.message;
    EXPECT_EQ(snapshot(inst.layout.install_dir), v11);
    EXPECT_FALSE(fs::exists(aside));
    EXPECT_EQ(read_rollback_info(inst.layout, "client")->to, "1.1");
}

TEST(StagedApply, UnreadableStatusFailsThePlan) {
    Installation inst;
    FileOperations ops;
    const fs::path blocked = inst.layout.install_dir / "a.txt";
    // Reports an error for one installed file and real results for the rest. An unreadable status
    // must not be taken for a missing file: a.txt would then count as added and its old contents
    // would not be saved.
    ops.status = [&](const fs::path& path, std::error_code& error) {
        if (path == blocked) {
            error = std::make_error_code(std::errc::permission_denied);
            return fs::file_status(fs::file_type::none);
        }
        return fs::status(path, error);
    };
    const ApplyResult r =
        apply_staged_tree(inst.layout, inst.staged, options_for("1.0", "1.1"), ops);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "cannot read the status of " + path_to_utf8(blocked) + ": " +
                             std::make_error_code(std::errc::permission_denied).message());
    EXPECT_EQ(snapshot(inst.layout.install_dir), v10);
    inst.expect_previous_set();
}

TEST(StagedApply, ThirdOfFiveMovesFails) {
    TempDir dir;
    const UpdateLayout layout{dir / "install"};
    const Tree old = {{"r1", "o1"}, {"r2", "o2"}};
    make_tree(layout.install_dir, old);
    const Tree staged = {{"r1", "n1"}, {"r2", "n2"}, {"n3", "n3"}};
    make_tree(dir / "staged", staged);
    // Moves: r1 out, r1 in, r2 out, r2 in, n3 in. The third fails.
    int count = 0;
    ApplyOptions options;
    options.component = "client";
    // The third move is r2 going out, so r1 is already replaced when the failure comes. The undo
    // has to bring back the old r1 and return the new one to the staged tree.
    const ApplyResult r =
        apply_staged_tree(layout, dir / "staged", options, failing_move(layout, 3, false, count));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message.rfind("cannot move ", 0), 0u) << r.message;
    EXPECT_EQ(r.replaced + r.added + r.removed, 0u);
    EXPECT_EQ(snapshot(layout.install_dir), old);
    EXPECT_EQ(snapshot(dir / "staged", false), staged);
    // No earlier set existed, so a fully undone apply must leave no rollback folder. A leftover
    // one could be taken for a version to go back to.
    EXPECT_FALSE(fs::exists(layout.rollback_dir("client")));
}

// Table of inputs refused on the options and the staged path alone. The update folder is refused
// as a target whatever its case, and the row with both a bad name and a bad target fixes the
// order: the target is reported first.
TEST(StagedApply, RefusalsBeforeAnyChange) {
    struct Case {
        const char* what;
        std::string component;
        std::string target;
        bool staged_exists;
        std::string message;
    };
    const Case cases[] = {
        {"target Update", "client", "Update", true, "unsafe component target: Update"},
        {"target below update", "client", "update\\x", true, "unsafe component target: update\\x"},
        {"target with ..", "client", "a/../b", true, "unsafe component target: a/../b"},
        {"absolute target", "client", "/abs", true, "unsafe component target: /abs"},
        {"dotted name", "a.b", "", true, "invalid component name: a.b"},
        {"slash name", "a/b", "", true, "invalid component name: a/b"},
        {"empty name", "", "", true, "invalid component name: "},
        {"target checked first", "", "C:/x", true, "unsafe component target: C:/x"},
        {"staged missing", "client", "", false, "staged update is missing: "},
    };
    for (const Case& c : cases) {
        Installation inst;
        if (!c.staged_exists) fs::remove_all(inst.staged);
        ApplyOptions options = options_for("1.0", "1.1");
        options.component = c.component;
        options.target = c.target;
        const ApplyResult r = apply_staged_tree(inst.layout, inst.staged, options);
        EXPECT_FALSE(r.ok) << c.what;
        std::string expected = c.message;
        // The missing folder lies in a temporary directory whose path is known only at run time,
        // so the table holds just the fixed start of the message.
        if (!c.staged_exists) expected += path_to_utf8(inst.staged);
        EXPECT_EQ(r.message, expected) << c.what;
        EXPECT_EQ(snapshot(inst.layout.install_dir), v10) << c.what;
        // Always looks at the client set, even in rows that use another component name: a refused
        // call must not disturb it either.
        inst.expect_previous_set();
    }
}

// Table of packages refused once their contents are compared with the installation. Names are
// matched without regard to case: Update/state.json counts as the update folder, and Server/x as
// belonging to the target server/.
TEST(StagedApply, PlanningRefusals) {
    struct Case {
        const char* what;
        Tree staged;
        std::string target;
        std::vector<std::string> other_targets;
        Tree extra_installed;
        std::string message;
    };
    const Case cases[] = {
        {"colon in a staged name",
         {{"a:b", "x"}},
         "",
         {},
         {},
         "package contains an unsafe path: a:b"},
        {"staged update folder",
         {{"Update/state.json", "x"}},
         "",
         {},
         {},
         "package contains an unsafe path: Update/state.json"},
        {"other component's folder",
         {{"Server/x", "x"}},
         "",
         {"server/"},
         {},
         "the client package contains files of another component: Server/x"},
        {"folder in the way",
         {{"b/x.txt", "x"}, {"dir", "x"}},
         "",
         {},
         {{"dir/f", "f"}},
         "a folder is in the way of dir"},
        {"folder in the way below the target",
         {{"dir", "x"}},
         "game",
         {},
         {{"game/dir/f", "f"}},
         "a folder is in the way of game/dir"},
    };
    for (const Case& c : cases) {
        Installation inst;
        make_tree(inst.layout.install_dir, c.extra_installed);
        // Taken after the extra files are added, because in the rows with a folder in the way the
        // starting tree is larger than 1.0.
        const Tree before = snapshot(inst.layout.install_dir);
        fs::remove_all(inst.staged);
        make_tree(inst.staged, c.staged);
        ApplyOptions options = options_for("1.0", "1.1");
        options.target = c.target;
        options.other_targets = c.other_targets;
        const ApplyResult r = apply_staged_tree(inst.layout, inst.staged, options);
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_EQ(r.message, c.message) << c.what;
        EXPECT_EQ(snapshot(inst.layout.install_dir), before) << c.what;
        inst.expect_previous_set();
    }
}

TEST(StagedApply, OwnTargetInsideAnotherTargetIsAllowed) {
    TempDir dir;
    const UpdateLayout layout{dir / "install"};
    make_tree(dir / "staged", {{"x.txt", "x"}});
    ApplyOptions options;
    options.component = "retail_assets";
    options.target = "assets/original";
    // The list holds a parent folder, the component's own target and an empty target. None of them
    // may claim assets/original/x.txt, or the component would be refused its own files.
    options.other_targets = {"assets", "assets/original", ""};
    const ApplyResult r = apply_staged_tree(layout, dir / "staged", options);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(snapshot(layout.install_dir), (Tree{{"assets/original/x.txt", "x"}}));
}

TEST(StagedApply, PreserveMirrorAndRemoveRules) {
    // One apply that combines the rules for keeping, mirroring and removing, so that their
    // overlaps are tested too. Each installed file stands for one rule, and the full snapshot
    // below shows which files survive.
    TempDir dir;
    const UpdateLayout layout{dir / "install"};
    make_tree(layout.install_dir, {
                                      {"cfg/user.cfg", "mine"},
                                      {"cfg/fresh.json", "old json"},
                                      {"data/Same.txt", "case twin"},
                                      {"data/old.txt", "old"},
                                      {"data/saves/s1.sav", "save"},
                                      {"data/srv/own.txt", "server file"},
                                      {"untouched/x.txt", "x"},
                                      {"untouched/y.txt", "y"},
                                      {"list/regular.txt", "r"},
                                      {"list/folder/f", "f"},
                                      {"list/Twin.txt", "twin"},
                                      {"update/notes.txt", "engine"},
                                  });
    make_tree(dir / "staged", {
                                  {"cfg/user.cfg", "default"},
                                  {"cfg/new.cfg", "new default"},
                                  {"data/same.txt", "new same"},
                                  {"data/add.txt", "add"},
                                  {"list/twin.txt", "staged twin"},
                              });
    fs::create_directories(dir / "staged" / "untouched");  // carried but empty: mirror empties it
    ApplyOptions options;
    options.component = "client";
    options.other_targets = {"data/srv"};
    // A pattern protects installed files in two ways. cfg/user.cfg is not overwritten by the
    // packaged default, and data/saves/s1.sav is not deleted although data is mirrored and the
    // package does not carry it.
    options.preserve = {"cfg/*.cfg", "**/*.sav"};
    // Only data and untouched take effect. A mirrored folder missing from the package is left
    // alone, a path leading out of the tree is ignored, and so is the updater's own folder.
    options.mirror_directories = {"data\\", "notcarried", "untouched", "../x", "update"};
    // Only list/regular.txt is removed, and it counts once although it is listed twice. Folders,
    // missing files, absolute paths, the update folder and another component's files are passed
    // over without failing the apply.
    options.remove = {"list/regular.txt", "list/folder",   "list/missing.txt", "/abs",
                      "update/notes.txt", "list/TWIN.txt", "data/srv/own.txt", "list/regular.txt"};
    const ApplyResult r = apply_staged_tree(layout, dir / "staged", options);
    ASSERT_TRUE(r.ok) << r.message;
    // Counts packaged files held back in favour of an installed copy. The save file also survives
    // but is not counted, as the package has no version of it.
    EXPECT_EQ(r.kept, 1u);  // cfg/user.cfg keeps the user's copy
    EXPECT_EQ(r.added,
              4u);  // cfg/new.cfg (pattern but nothing installed), data/same.txt, add, list/twin
    EXPECT_EQ(r.replaced,
              0u);  // data/Same.txt differs in case: a different file on this file system
    EXPECT_EQ(r.removed, 4u);  // data/old.txt, untouched/x.txt, untouched/y.txt, list/regular.txt
    // The second argument false makes the snapshot include the update folder, so the saved copies
    // of the four removed files are checked along with the installation. The journal entry is read
    // from disk for the comparison; its lists are checked separately below.
    EXPECT_EQ(snapshot(layout.install_dir, false),
              (Tree{
                  {"cfg/user.cfg", "mine"},
                  {"cfg/fresh.json", "old json"},
                  {"cfg/new.cfg", "new default"},
                  {"data/Same.txt", "case twin"},
                  {"data/same.txt", "new same"},
                  {"data/add.txt", "add"},
                  {"data/saves/s1.sav", "save"},
                  {"data/srv/own.txt", "server file"},
                  {"list/folder/f", "f"},
                  {"list/Twin.txt", "twin"},
                  {"list/twin.txt", "staged twin"},
                  {"update/notes.txt", "engine"},
                  {"update/rollback/client/files/data/old.txt", "old"},
                  {"update/rollback/client/files/list/regular.txt", "r"},
                  {"update/rollback/client/files/untouched/x.txt", "x"},
                  {"update/rollback/client/files/untouched/y.txt", "y"},
                  {"update/rollback/client/journal.json",
                   read_file(layout.rollback_dir("client") / "journal.json")},
              }));
    // Each installed file was moved out of the staged tree, so only the default that was held back
    // remains there.
    EXPECT_EQ(snapshot(dir / "staged", false), (Tree{{"cfg/user.cfg", "default"}}));
    const nlohmann::json journal = journal_of(layout, "client");
    EXPECT_EQ(strings(journal["removed"]),
              (std::vector<std::string>{"data/old.txt", "list/regular.txt", "untouched/x.txt",
                                        "untouched/y.txt"}));
    EXPECT_TRUE(strings(journal["replaced"]).empty());
}

TEST(StagedApply, EmptyStagedTreeWithRemoveList) {
    TempDir dir;
    const UpdateLayout layout{dir / "install"};
    make_tree(layout.install_dir, {{"a", "1"}, {"b", "2"}});
    // An existing but empty staged folder is a valid package that only removes files. A missing
    // folder is refused instead, as the table of refusals shows.
    fs::create_directories(dir / "staged");
    ApplyOptions options;
    options.component = "server";
    options.remove = {"b"};
    const ApplyResult r = apply_staged_tree(layout, dir / "staged", options);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.removed, 1u);
    EXPECT_EQ(snapshot(layout.install_dir), (Tree{{"a", "1"}}));
    const nlohmann::json journal = journal_of(layout, "server");
    EXPECT_TRUE(journal["added"].empty());
    EXPECT_TRUE(journal["replaced"].empty());
    EXPECT_EQ(strings(journal["removed"]), std::vector<std::string>{"b"});
}

TEST(StagedApply, InvalidUtf8IsRefusedBeforeAnyMove) {
    Installation inst;
    // The byte 0xFF never occurs in valid UTF-8, so this file name cannot be stored in the
    // journal. An apply that could not record the name could not undo its move later, hence the
    // refusal up front.
    quarrion::testing::write_file(inst.staged / "bad\xFF.txt", "x");
    const ApplyResult r = apply_staged_tree(inst.layout, inst.staged, options_for("1.0", "1.1"));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "cannot write the update journal: it holds text that is not valid UTF-8");
    EXPECT_EQ(snapshot(inst.layout.install_dir), v10);
    inst.expect_previous_set();

    // A fresh installation, because the first one still holds the file with the bad name and would
    // be refused for that reason alone.
    Installation second;
    ApplyOptions options = options_for("1.0", "1.1");
    // A lone lead byte with no continuation byte after it. Text from the options goes into the
    // journal too, so it is held to the same rule as file names.
    options.session = "\xC3";
    EXPECT_FALSE(apply_staged_tree(second.layout, second.staged, options).ok);
    EXPECT_EQ(snapshot(second.layout.install_dir), v10);
}

TEST(StagedApply, LinksInTheStagedTree) {
    TempDir dir;
    const UpdateLayout layout{dir / "install"};
    make_tree(dir / "staged", {{"real/f.txt", "f"}});
    // A link to a folder inside the package is skipped: it is neither followed, which would
    // install f.txt twice, nor installed as a link.
    fs::create_directory_symlink(dir / "staged" / "real", dir / "staged" / "linked");
    ApplyOptions options;
    options.component = "client";
    const ApplyResult ok = apply_staged_tree(layout, dir / "staged", options);
    ASSERT_TRUE(ok.ok) << ok.message;
    EXPECT_EQ(snapshot(layout.install_dir),
              (Tree{{"real/f.txt", "f"}}));  // the link was not entered

    make_tree(dir / "staged2", {{"g.txt", "g"}});
    // A dangling link is neither a regular file nor a folder once resolved, so it fails the whole
    // package instead of being skipped.
    fs::create_symlink(dir / "nowhere", dir / "staged2" / "broken");
    const ApplyResult bad = apply_staged_tree(layout, dir / "staged2", options);
    EXPECT_FALSE(bad.ok);
    EXPECT_EQ(bad.message,
              "unsupported file type in package: " + path_to_utf8(dir / "staged2" / "broken"));
    EXPECT_EQ(snapshot(layout.install_dir), (Tree{{"real/f.txt", "f"}}));
    EXPECT_TRUE(read_rollback_info(layout, "client"));  // the previous set survives
}

// An installed link, dangling or not, is an entry of its own: replacing it
// keeps it in the rollback set, and both a failed apply and a rollback bring
// it back as the same link.
TEST(StagedApply, InstalledLinksAreBackedUpAndRestored) {
    // Targets are relative to the folder that holds the link. The first leads nowhere, so a check
    // that follows links would take the entry for missing; the second leads to a real file that
    // must not be changed through it.
    const std::pair<const char*, const char*> links[] = {{"dangling", "nowhere"},
                                                         {"pointer", "a.txt"}};
    const auto expect_links = [&](const UpdateLayout& layout, const std::string& when) {
        for (const auto& [name, target] : links) {
            const fs::path link = layout.install_dir / name;
            // symlink_status looks at the link itself. Following it would report the dangling one
            // as not found and the other as a regular file.
            EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link))) << name << " " << when;
            std::error_code error;
            EXPECT_EQ(fs::read_symlink(link, error), fs::path(target)) << name << " " << when;
        }
        // Shows that replacing pointer swapped the link and did not write the new contents into
        // the file behind it.
        EXPECT_EQ(read_file(layout.install_dir / "a.txt"), "a") << when;
    };
    for (const bool fail_last_move : {false, true}) {
        TempDir dir;
        const UpdateLayout layout{dir / "install"};
        make_tree(layout.install_dir, {{"a.txt", "a"}});
        for (const auto& [name, target] : links)
            fs::create_symlink(target, layout.install_dir / name);
        make_tree(dir / "staged", {{"dangling", "new d"}, {"pointer", "new p"}});
        ApplyOptions options;
        options.component = "client";
        int count = 0;
        // Two replaced links make four moves, so a fault at the fourth hits the last one. By then
        // one link is fully replaced and the other has been moved out, and the undo has to handle
        // both states.
        const FileOperations ops =
            fail_last_move ? failing_move(layout, 4, false, count) : FileOperations{};
        const ApplyResult applied = apply_staged_tree(layout, dir / "staged", options, ops);
        if (fail_last_move) {
            EXPECT_FALSE(applied.ok);
            expect_links(layout, "after a failed apply");
            continue;
        }
        ASSERT_TRUE(applied.ok) << applied.message;
        EXPECT_EQ(applied.replaced, 2u);
        EXPECT_EQ(applied.added, 0u);
        EXPECT_EQ(snapshot(layout.install_dir),
                  (Tree{{"a.txt", "a"}, {"dangling", "new d"}, {"pointer", "new p"}}));
        const ApplyResult back = rollback_last_update(layout, "client");
        EXPECT_TRUE(back.ok) << back.message;
        expect_links(layout, "after the rollback");
    }
}

TEST(Park, MissingFileAndTrash) {
    TempDir dir;
    const UpdateLayout layout{dir / "install"};
    std::string message = "untouched";
    // Parking something that does not exist counts as success and leaves the message alone, so
    // callers need no check of their own beforehand.
    EXPECT_TRUE(apply_steps::park(layout, layout.install_dir / "missing", message, {}));
    EXPECT_EQ(message, "untouched");
    make_tree(layout.install_dir, {{"plain", "p"}, {"full/a", "a"}, {"other/full/b", "b"}});
    EXPECT_TRUE(apply_steps::park(layout, layout.install_dir / "plain", message, {}));
    EXPECT_FALSE(fs::exists(layout.install_dir / "plain"));
    EXPECT_TRUE(apply_steps::park(layout, layout.install_dir / "full", message, {}));
    EXPECT_TRUE(apply_steps::park(layout, layout.install_dir / "other" / "full", message, {}));
    // Two parked folders with the same last name get different numbers, 0-full and 1-full, so the
    // second does not collide with the first. Only the last part of the path goes into the trash
    // name.
    EXPECT_EQ(read_file(layout.trash_dir() / "0-full" / "a"), "a");
    EXPECT_EQ(read_file(layout.trash_dir() / "1-full" / "b"), "b");
    empty_trash(layout);
    EXPECT_FALSE(fs::exists(layout.trash_dir()));
    empty_trash(layout);  // nothing to remove is fine
}

// The folder counts as present only if it is a real folder with at least one entry. A regular file
// at that path does not count, while a sub-folder does even when it is empty itself.
TEST(RetailAssetsPresent, Table) {
    struct Case {
        const char* what;
        Tree files;
        bool make_empty_folder;
        bool present;
    };
    const Case cases[] = {
        {"missing", {}, false, false},
        {"a file", {{"assets/original", "x"}}, false, false},
        {"empty folder", {}, true, false},
        {"one file", {{"assets/original/a.kv6", "x"}}, false, true},
        {"one sub-folder", {}, false, true},
    };
    for (const Case& c : cases) {
        TempDir dir;
        make_tree(dir.path(), c.files);
        if (c.make_empty_folder) fs::create_directories(dir / "assets/original");
        // The table has no column for this case, so the row is picked by its label. Renaming the
        // label would leave the folder out and make the row fail.
        if (std::string(c.what) == "one sub-folder")
            fs::create_directories(dir / "assets/original/sub");
        EXPECT_EQ(retail_assets_present(dir.path()), c.present) << c.what;
    }
}

}  // namespace
}  // namespace quarrion::updater
