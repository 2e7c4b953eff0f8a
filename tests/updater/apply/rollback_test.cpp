/*
 * Checks how the last update of a component is undone from its rollback set, a folder with a
 * journal.json and the saved copies under files. Each test lays out an install tree, the copies
 * and a journal by hand, calls rollback_last_update and compares counts, message and the resulting
 * tree. A set is used up by a rollback that succeeds and stays in place after one that fails, so
 * that it can be run again. The last tests cover listing the sets and reading the facts in a
 * journal.
 */
#include "updater/apply/rollback.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"
#include "tests/updater/apply/tree_fixture.h"

namespace quarrion::updater {
namespace {

namespace fs = std::filesystem;
using quarrion::testing::read_file;
using quarrion::testing::TempDir;
using testing::make_tree;
using testing::snapshot;
using testing::Tree;

// The three writers only touch the rollback set of the given component; the install tree is made
// by each test itself.
struct RollbackFixture {
    TempDir dir;
    UpdateLayout layout{dir / "install"};

    fs::path set(std::string_view component = "client") const {
        return layout.rollback_dir(component);
    }
    void journal(std::string_view text, std::string_view component = "client") const {
        quarrion::testing::write_file(set(component) / "journal.json", text);
    }
    void saved(const Tree& files, std::string_view component = "client") const {
        make_tree(set(component) / "files", files);
    }
};

TEST(Rollback, NoPreviousVersion) {
    // A journal that cannot be parsed is treated like a missing set: same message, nothing
    // counted.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"no set", std::nullopt},
        {"not JSON", "{\"replaced\":"},
        {"empty file", ""},
    };
    for (const auto& [what, text] : cases) {
        RollbackFixture f;
        if (text) f.journal(*text);
        const ApplyResult r = rollback_last_update(f.layout, "client");
        EXPECT_FALSE(r.ok) << what;
        EXPECT_EQ(r.message, "there is no previous client version to roll back to") << what;
        // The counts are unsigned, so a sum of 0 means that each of them is 0.
        EXPECT_EQ(r.replaced + r.added + r.removed + r.kept, 0u);
        if (text) {
            // The unreadable set is left on disk, not cleaned up.
            EXPECT_TRUE(fs::exists(f.set())) << what;
        }
    }
}

TEST(Rollback, ValidatesTheComponentName) {
    for (const char* name : {"", "..", "a/b", "a.b", "x:y", "a\\b"}) {
        RollbackFixture f;
        // A journal is planted outside the rollback sets that lists keep.txt as added. If one of
        // the bad names led to it, the rollback would delete that file, which the check below
        // would show.
        quarrion::testing::write_file(f.layout.root() / "journal.json",
                                      R"({"added":["keep.txt"]})");
        make_tree(f.layout.install_dir, {{"keep.txt", "k"}});
        const ApplyResult r = rollback_last_update(f.layout, name);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.message, std::string("invalid component name: ") + name);
        EXPECT_EQ(read_file(f.layout.install_dir / "keep.txt"), "k");
        EXPECT_FALSE(read_rollback_info(f.layout, name)) << name;
    }
}

TEST(Rollback, TopLevelArrayHasEmptyLists) {
    RollbackFixture f;
    // This parses as JSON but has no lists, so unlike broken text it is a rollback with nothing to
    // do: it succeeds and uses up the set.
    f.journal("[1,2]");
    const ApplyResult r = rollback_last_update(f.layout, "client");
    EXPECT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.replaced + r.added + r.removed, 0u);
    EXPECT_FALSE(fs::exists(f.set()));
}

TEST(Rollback, RestoresEachList) {
    RollbackFixture f;
    make_tree(f.layout.install_dir,
              {{"a/b.txt", "new b"}, {"added.txt", "added"}, {"back.txt", "exists again"}});
    f.saved({{"a/b.txt", "old b"}, {"gone.txt", "old gone"}, {"back.txt", "old back"}});
    // Each list has one entry that works and one that has nothing to act on. missing-copy.txt has
    // no saved copy, vanished.txt is already gone and back.txt is in the install again. These are
    // passed over without being counted and without making the rollback fail.
    f.journal(R"({"state":"applied","replaced":["a/b.txt","missing-copy.txt"],
                 "added":["added.txt","vanished.txt"],"removed":["gone.txt","back.txt"]})");
    const ApplyResult r = rollback_last_update(f.layout, "client");
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.message, "");
    EXPECT_EQ(r.replaced, 1u);
    EXPECT_EQ(r.added, 1u);
    EXPECT_EQ(r.removed, 1u);  // back.txt exists again and keeps its content
    EXPECT_EQ(r.kept, 0u);
    EXPECT_EQ(snapshot(f.layout.install_dir, false),
              (Tree{{"a/b.txt", "old b"}, {"gone.txt", "old gone"}, {"back.txt", "exists again"}}));
    // The whole folder goes, including the copy of back.txt that was not used.
    EXPECT_FALSE(fs::exists(f.set()));
    EXPECT_FALSE(rollback_last_update(f.layout, "client").ok);  // the set is consumed
}

TEST(Rollback, SkipsUnsafeEntriesAndReadsListForms) {
    RollbackFixture f;
    // The updater's own folder is off limits in either spelling of its name, while updates/x
    // merely begins with the same letters and is an ordinary file.
    make_tree(f.layout.install_dir, {{"update/journal.json", "engine"},
                                     {"Update/x", "engine"},
                                     {"updates/x", "new"},
                                     {"t1", "new"},
                                     {"t2", "new"},
                                     {"t3", "new"}});
    // Entries that must not be restored have copies as well, with different content. Without them
    // a file could stay unchanged just because there was nothing to move.
    f.saved({{"updates/x", "old"},
             {"t1", "old"},
             {"t2", "old"},
             {"t3", "old"},
             {"update/journal.json", "bad"},
             {"Update/x", "bad"},
             {"a/b", "restored"}});
    // Object lists give their values in key order; a non-text ends a list.
    f.journal(
        R"({"replaced":["/abs","C:/x","a//b","a/","./a","a/../b","update/journal.json","Update/x",
                              "updates/x","t1",7,"t2"],
                 "removed":{"z":"t3","a":"a/b"},
                 "added":null})");
    // Refused entries do not fail the rollback, and a null list counts as empty. In the removed
    // object the key a comes before z, so a/b is handled first although t3 is written first.
    const ApplyResult r = rollback_last_update(f.layout, "client");
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.replaced, 2u);  // updates/x and t1; t2 comes after the number
    EXPECT_EQ(r.removed, 1u);   // a/b; t3 exists in the install, so its copy stays unused
    const Tree tree = snapshot(f.layout.install_dir, false);
    EXPECT_EQ(tree.at("updates/x"), "old");
    EXPECT_EQ(tree.at("t1"), "old");
    EXPECT_EQ(tree.at("t2"), "new");
    EXPECT_EQ(tree.at("t3"), "new");
    EXPECT_EQ(tree.at("a/b"), "restored");
    EXPECT_EQ(tree.at("update/journal.json"), "engine");
    EXPECT_EQ(tree.at("Update/x"), "engine");
}

TEST(Rollback, FailuresAreCountedAndTheSetStays) {
    // One failure and three, because the message changes only when there is more than one.
    for (const int failures : {1, 3}) {
        RollbackFixture f;
        // A file where a folder must be: moving the copy below it fails for
        // real, whoever runs the test.
        make_tree(f.layout.install_dir, {{"blocker", "file"}, {"fine.txt", "new"}});
        Tree copies = {{"fine.txt", "old"}};
        // fine.txt comes first in the list and is restored although the later entries fail.
        std::string list = "\"fine.txt\"";
        for (int i = 0; i < failures; ++i) {
            const std::string entry = "blocker/f" + std::to_string(i);
            copies[entry] = "old";
            list += ",\"" + entry + "\"";
        }
        f.saved(copies);
        f.journal("{\"replaced\":[" + list + "]}");
        const ApplyResult r = rollback_last_update(f.layout, "client");
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.replaced, 1u);
        // Finding the text at position 0 means the message starts with it; the first entry that
        // failed is the one named.
        EXPECT_EQ(
            r.message.rfind(
                "cannot move " + path_to_utf8(f.set() / "files" / "blocker" / "f0") + " to ", 0),
            0u)
            << r.message;
        // Three failures are reported as the first one and two more; a single failure has no such
        // ending.
        const std::string suffix = " (and 2 more)";
        const bool has_suffix = r.message.size() > suffix.size() &&
                                r.message.substr(r.message.size() - suffix.size()) == suffix;
        EXPECT_EQ(has_suffix, failures == 3) << r.message;
        EXPECT_EQ(read_file(f.layout.install_dir / "fine.txt"), "old");
        EXPECT_TRUE(fs::exists(f.set() / "journal.json"));
        // Running it again retries only what is left.
        fs::remove(f.layout.install_dir / "blocker");
        const ApplyResult again = rollback_last_update(f.layout, "client");
        EXPECT_TRUE(again.ok) << again.message;
        // The copy of fine.txt was moved out in the first run, so it is not counted again. With
        // the blocker gone, only the entries that failed before are restored.
        EXPECT_EQ(again.replaced, static_cast<std::uint64_t>(failures));
    }
}

TEST(Rollback, InjectedMoveFailure) {
    RollbackFixture f;
    make_tree(f.layout.install_dir, {{"a", "new"}});
    f.saved({{"a", "old"}, {"b", "old b"}});
    f.journal(R"({"replaced":["a"],"removed":["b"]})");
    FileOperations ops;
    // Replaces the real move with one that fails each time, so neither file can be restored,
    // whatever the disk allows.
    ops.rename = [](const fs::path&, const fs::path&) {
        return std::make_error_code(std::errc::read_only_file_system);
    };
    const ApplyResult r = rollback_last_update(f.layout, "client", ops);
    EXPECT_FALSE(r.ok);
    // The two failures come from different lists, replaced and removed, yet share one message. The
    // ending is 13 characters long.
    EXPECT_EQ(r.message.substr(r.message.size() - 13), " (and 1 more)");
    EXPECT_EQ(r.replaced + r.removed, 0u);
    EXPECT_TRUE(fs::exists(f.set()));
}

TEST(RollbackComponents, ListingAndInterrupted) {
    RollbackFixture f;
    // client and Client are meant as two separate sets, which needs a file system that tells upper
    // and lower case apart.
    f.journal(R"({"state":"applied"})", "server");
    f.journal(R"({"state":"applying"})", "client");
    f.journal(R"({"from":"1"})", "Client");  // no state: interrupted
    f.journal("not json", "broken");
    f.journal(R"({"state":"applying","from":7})", "numeric");
    f.journal(R"({"state":"Applied"})", "capital");
    fs::create_directories(f.set("nojournal"));
    fs::create_directories(f.set("dirjournal") / "journal.json");
    quarrion::testing::write_file(f.layout.rollback_root() / "plainfile", "x");
    fs::create_directory_symlink(f.set("server"), f.layout.rollback_root() / "linked");
    f.journal("{}", "bad.name");
    // A set is listed when its name is valid and its journal.json is a file, whether or not the
    // text can be read, so broken and numeric are in. A link to a folder counts as a folder. The
    // names are sorted by byte value, which puts the capital C first.
    EXPECT_EQ(rollback_components(f.layout),
              (std::vector<std::string>{"Client", "broken", "capital", "client", "linked",
                                        "numeric", "server"}));
    // This list does need a readable journal, so broken and numeric drop out. What is left counts
    // as interrupted unless the state is exactly applied; Applied with a capital does not pass.
    EXPECT_EQ(interrupted_components(f.layout),
              (std::vector<std::string>{"Client", "capital", "client"}));

    TempDir empty;
    // A folder with no rollback sets in it gives an empty list.
    EXPECT_TRUE(rollback_components(UpdateLayout{empty.path()}).empty());
}

TEST(RollbackInfo, Reading) {
    RollbackFixture f;
    f.journal(R"({"component":"other","from":"1.0","to":"1.1","state":"applied","session":"s"})");
    const std::optional<RollbackInfo> info = read_rollback_info(f.layout, "client");
    ASSERT_TRUE(info);
    // The name comes from the caller, not from the journal, which says other.
    EXPECT_EQ(info->component, "client");
    EXPECT_EQ(info->from, "1.0");
    EXPECT_EQ(info->to, "1.1");
    EXPECT_TRUE(info->applied);
    EXPECT_EQ(info->session, "s");

    // Absent fields are fine, but a field that is present with something other than text makes the
    // journal unreadable. So does a top-level array, which rollback_last_update accepts as a set
    // with empty lists.
    const std::pair<const char*, bool> cases[] = {
        {R"({})", true},
        {R"({"state":"Applied"})", true},
        {R"({"session":null})", false},
        {R"({"to":1})", false},
        {R"([])", false},
        {"{", false},
    };
    for (const auto& [text, readable] : cases) {
        f.journal(text);
        const std::optional<RollbackInfo> read = read_rollback_info(f.layout, "client");
        EXPECT_EQ(read.has_value(), readable) << text;
        if (read) {
            // Both readable rows lack the exact state applied: one has no state and the other is
            // spelled with a capital.
            EXPECT_FALSE(read->applied) << text;
        }
    }
    EXPECT_FALSE(read_rollback_info(f.layout, "server"));
}

}  // namespace
}  // namespace quarrion::updater
