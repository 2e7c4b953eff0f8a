/*
 * Checks path conversion, whole-file reads, atomic replacement and numbered backups on real files
 * in temporary folders. The tests compare file content, permission bits and exact error text, and
 * after a write they look for temporaries left beside the target. Races and interrupted writes are
 * tried with real processes. The creation mask and the working folder belong to the whole process,
 * so the scoped helpers change them for one block and restore them on leaving it.
 */
#include "updater/file_util.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/killed_writer.h"
#include "tests/support/permissions.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using quarrion::testing::atomic_write_temporaries;
using quarrion::testing::ObeyPermissionBits;
using quarrion::testing::read_file;
using quarrion::testing::TempDir;
using quarrion::testing::write_file;
namespace updater = quarrion::updater;

namespace {

// Uses lstat, so a link is reported itself and not followed. The mask removes the file type and
// keeps the permission, set-id and sticky bits. If the call fails the test is marked failed and
// the result is 0.
mode_t mode_of(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// Sets the creation mask for one test and puts the old one back.
class ScopedUmask {
public:
    // umask returns the previous mask as it sets the new one, so one call both changes and saves
    // it.
    explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(old_); }

private:
    mode_t old_;
};

// Runs one test in another working folder and returns to the old one.
class ScopedWorkingFolder {
public:
    // The old folder is saved in the initialiser, before the body switches to the new one.
    explicit ScopedWorkingFolder(const fs::path& folder) : old_(fs::current_path()) {
        fs::current_path(folder);
    }
    ~ScopedWorkingFolder() { fs::current_path(old_); }

private:
    fs::path old_;
};

// The fixed sibling name the writer once shared between all its writes.
std::string temporary_of(const fs::path& target) {
    return target.native() + ".quarrion-tmp";
}

}  // namespace

TEST(FileUtilPaths, GenericUtf8JoinsElementsWithSingleSeparators) {
    struct Case {
        const char* path;
        const char* expected;
    };
    // Runs of separators collapse to one, also at the start: "///a" becomes "/a". The root and the
    // empty path come back as they are.
    const Case cases[] = {
        {"/", "/"},       {"", ""},
        {"a//b", "a/b"},  {"/a/b", "/a/b"},
        {"a/b/", "a/b/"},  // the trailing empty element stays
        {"///a", "/a"},   {"a///b//c", "a/b/c"},
        {"name", "name"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(updater::generic_utf8(fs::path(c.path)), c.expected) << c.path;
}

TEST(FileUtilPaths, ConversionsCopyBytesUnchanged) {
    // Besides plain ASCII the texts hold a UTF-8 letter, bytes that are not valid UTF-8, and a
    // doubled separator. The conversions must keep all of them, where generic_utf8 would reduce
    // "a//b/" to "a/b/".
    const std::string texts[] = {"plain/path", "caf\xc3\xa9/x", "bad\xff\xfe/utf8", "", "a//b/"};
    for (const std::string& text : texts) {
        const fs::path path = updater::path_from_utf8(text);
        EXPECT_EQ(path.native(), text);
        EXPECT_EQ(updater::path_to_utf8(path), text);
    }
}

TEST(FileUtilRead, ReturnsEveryByteUnchanged) {
    TempDir temp;
    // The explicit length of 8 keeps the bytes after the NUL. The CR LF pairs show that reading as
    // text does not translate line ends.
    const std::string contents[] = {std::string(), std::string("a\0b\r\nc\r\n", 8),
                                    std::string("\xff\xfe not utf-8"), std::string(100'000, 'x')};
    for (const std::string& content : contents) {
        const fs::path file = temp.write("file.bin", content);
        std::string error = "kept";
        const std::optional<std::string> text = updater::read_text_file(file, error);
        ASSERT_TRUE(text.has_value());
        EXPECT_EQ(*text, content);
        const std::optional<std::vector<std::uint8_t>> bytes =
            updater::read_binary_file(file, error);
        ASSERT_TRUE(bytes.has_value());
        EXPECT_EQ(std::string(bytes->begin(), bytes->end()), content);
        EXPECT_EQ(error, "kept");  // success leaves the caller's text alone
    }
}

TEST(FileUtilRead, ReportsFilesThatCannotBeRead) {
    TempDir temp;
    const fs::path missing = temp / "missing.json";
    const fs::path folder = temp.make_dir("folder");
    struct Case {
        fs::path path;
        std::string expected;
    };
    // The two messages tell the stages apart: a missing file fails to open, while a folder opens
    // and fails on reading.
    const Case cases[] = {
        {missing, "cannot open " + missing.native()},
        {folder, "cannot read " + folder.native()},  // opens, but reads fail
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(updater::read_text_file(c.path, error).has_value());
        EXPECT_EQ(error, c.expected);
        error.clear();
        EXPECT_FALSE(updater::read_binary_file(c.path, error).has_value());
        EXPECT_EQ(error, c.expected);
    }
}

TEST(FileUtilAtomicWrite, WritesContentAndLeavesNoTemporary) {
    TempDir temp;
    struct Case {
        fs::path target;
        std::string content;
    };
    // Covers a target whose parent folders do not exist, empty content, and bytes including NUL
    // that must not end the text early.
    const Case cases[] = {
        {temp / "state.json", "{\"a\":1}"},
        {temp / "deep" / "er" / "state.json", "creates missing parents"},
        {temp / "empty.json", ""},
        {temp / "binary.bin", std::string("\0\r\n\xff", 4)},
    };
    for (const Case& c : cases) {
        std::string error;
        ASSERT_TRUE(updater::write_file_atomic(c.target, c.content, error)) << error;
        EXPECT_TRUE(error.empty());
        EXPECT_EQ(read_file(c.target), c.content);
        EXPECT_TRUE(atomic_write_temporaries(c.target).empty());
    }
}

TEST(FileUtilAtomicWrite, BareFileNameWritesInTheWorkingFolder) {
    TempDir temp;
    // Declared after temp and so destroyed before it, which means the process has left the folder
    // by the time temp goes away.
    ScopedWorkingFolder in_temp(temp.path());
    std::string error;
    // A bare name has an empty parent path, so the writer must neither try to create that parent
    // nor lose its way to the folder for the temporary.
    ASSERT_TRUE(updater::write_file_atomic("state.json", "bare", error)) << error;
    EXPECT_EQ(read_file(temp / "state.json"), "bare");
    EXPECT_TRUE(atomic_write_temporaries(temp / "state.json").empty());
}

// A leftover of an interrupted write is another writer's for all this one
// knows: it is neither reused nor removed, and does not stand in the way.
TEST(FileUtilAtomicWrite, LeftoverTemporariesNeitherBlockNorTakeTheWrite) {
    TempDir temp;
    const fs::path target = temp.write("state.json", "old");
    // Longer than the new content, so reusing such a file without cutting it would leave a visible
    // tail behind "new".
    const std::string stale = "stale content from an interrupted write, longer";
    // One leftover has the fixed name and the other a name with a suffix.
    temp.write("state.json.quarrion-tmp", stale);
    temp.write("state.json.quarrion-tmp-AAAAAA", stale);
    std::string error;
    ASSERT_TRUE(updater::write_file_atomic(target, "new", error)) << error;
    EXPECT_EQ(read_file(target), "new");
    EXPECT_EQ(read_file(temporary_of(target)), stale);
    // The listing covers names with a suffix, so it shows the planted one and nothing added by
    // this write. The fixed name is not in it and is checked on its own above.
    EXPECT_EQ(atomic_write_temporaries(target),
              std::vector<std::string>{"state.json.quarrion-tmp-AAAAAA"});
}

// Two processes replace one target at once, many times over: every write
// succeeds, the target ends as one writer's complete bytes, and no temporary
// is left behind.
TEST(FileUtilAtomicWrite, TwoProcessesWritingOneTargetNeverCross) {
    TempDir temp;
    const fs::path target = temp / "state.json";
    constexpr int writes_per_process = 150;
    // The contents differ in letter and in length, so a mix of both, or a cut version of either,
    // equals neither.
    const std::string contents[] = {std::string(64 * 1024, 'a'), std::string(48 * 1024, 'b')};
    // The pipe is a starting gate: nothing is ever written to it, and a read on it returns once
    // its last write end is closed.
    int gate[2];
    ASSERT_EQ(::pipe(gate), 0);
    pid_t writers[2] = {-1, -1};
    for (int w = 0; w < 2; ++w) {
        writers[w] = ::fork();
        ASSERT_GE(writers[w], 0);
        // The child gives up its own copy of the write end first. If it kept that copy, the gate
        // could not open when the parent closes its own.
        if (writers[w] == 0) {
            // The child: wait until the gate opens, then race the other one.
            ::close(gate[1]);
            char ignored;
            // End of file returns 0 and leaves the loop; a signal in between makes the read start
            // again.
            while (::read(gate[0], &ignored, 1) < 0 && errno == EINTR) {
            }
            // A failed expectation in a child would not reach the parent's test result, so
            // failures are counted and passed on through the exit status. _exit also skips
            // destructors, so a child does not run the cleanup of the folder that the parent still
            // uses.
            int failures = 0;
            for (int i = 0; i < writes_per_process; ++i) {
                std::string error;
                if (!updater::write_file_atomic(target, contents[w], error)) ++failures;
            }
            ::_exit(failures == 0 ? 0 : 1);
        }
    }
    ::close(gate[0]);
    ::close(gate[1]);  // opens the gate for both at once
    for (const pid_t writer : writers) {
        int status = 0;
        ASSERT_EQ(::waitpid(writer, &status, 0), writer);
        // The exit status has a meaning only if the process ended by itself and was not killed by
        // a signal.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "a write of one writer failed";
    }
    const std::string final_content = read_file(target);
    // Which process replaced the file last is open, so either content is right, but it must be
    // complete.
    EXPECT_TRUE(final_content == contents[0] || final_content == contents[1])
        << final_content.size() << " bytes";
    EXPECT_TRUE(atomic_write_temporaries(target).empty());
    EXPECT_FALSE(fs::exists(temporary_of(target)));
}

TEST(FileUtilAtomicWrite, AWriterKilledMidWriteLeavesTheOldOrTheNewFileWhole) {
    // The writer is killed while its first temporary fills (the target is
    // the old file, or the new one when the replace came first), and while
    // it writes again after one replace (the new file, whole).
    const std::string old_content(256 * 1024, 'o');
    // Old and new content differ in letter and length, so a partly written file can match neither.
    const std::string new_content(8 * 1024 * 1024, 'n');
    TempDir temp;
    const fs::path target = temp / "state.json";
    // The first lambda puts the old file in place and the second makes the replacing write that
    // gets interrupted. Its result is ignored, since it may be killed before returning.
    for (const quarrion::testing::KilledWrite& killed : quarrion::testing::kill_replacing_writer(
             target, "state.json.quarrion-tmp-", [&] { write_file(target, old_content); },
             [&] {
                 std::string error;
                 updater::write_file_atomic(target, new_content, error);
             })) {
        SCOPED_TRACE(killed.when);
        ASSERT_EQ(killed.error, "");
        // Once a replace has completed, the old content must not come back, so here the new one
        // alone is accepted.
        if (killed.only_new) {
            EXPECT_EQ(killed.left, new_content) << killed.left.size() << " bytes";
        }
        EXPECT_TRUE(killed.left == old_content || killed.left == new_content)
            << killed.left.size() << " bytes";
    }
}

TEST(FileUtilAtomicWrite, NeverWritesThroughAPlantedLink) {
    TempDir temp;
    const fs::path victim = temp.write("victim.txt", "precious");
    const fs::path target = temp / "state.json";
    // The link stands at the fixed temporary name beside the target. Opening that name for writing
    // would overwrite the victim through it.
    fs::create_symlink(victim, temporary_of(target));
    // A dangling link as well: following it would create a file elsewhere.
    const fs::path second_target = temp / "other.json";
    fs::create_symlink(temp / "created-elsewhere", temporary_of(second_target));

    std::string error;
    ASSERT_TRUE(updater::write_file_atomic(target, "content", error)) << error;
    ASSERT_TRUE(updater::write_file_atomic(second_target, "content", error)) << error;
    EXPECT_EQ(read_file(victim), "precious");
    EXPECT_FALSE(fs::exists(temp / "created-elsewhere"));
    EXPECT_EQ(read_file(target), "content");
    // Renaming the planted link onto the target would have made the target a link, so it has to be
    // a file of its own.
    EXPECT_FALSE(fs::is_symlink(target));
    EXPECT_TRUE(atomic_write_temporaries(target).empty());
}

TEST(FileUtilAtomicWrite, PermissionsOfTheTarget) {
    TempDir temp;
    ScopedUmask mask(022);
    struct Case {
        const char* name;
        std::optional<mode_t> existing_mode;  // absent: no target yet
        bool owner_only;
        mode_t expected;
    };
    // An existing target passes its mode on to the new file, unless owner_only is set, which gives
    // 0600 even over 0644. Keeping 0666 under mask 022 needs an explicit mode change, because
    // creating a file with that mode would leave 0644.
    const Case cases[] = {
        {"new-default", std::nullopt, false, 0644},  // 0666 less the mask
        {"kept-0640", 0640, false, 0640},           {"kept-0755", 0755, false, 0755},
        {"kept-0666", 0666, false, 0666},  // kept even beyond the mask
        {"new-private", std::nullopt, true, 0600},  {"narrowed-private", 0644, true, 0600},
    };
    for (const Case& c : cases) {
        const fs::path target = temp / c.name;
        if (c.existing_mode) {
            write_file(target, "old");
            // Set with chmod, because the creation mask would have cut the mode of a newly created
            // file.
            ASSERT_EQ(::chmod(target.c_str(), *c.existing_mode), 0);
        }
        std::string error;
        ASSERT_TRUE(updater::write_file_atomic(target, "new", error,
                                               updater::AtomicWriteOptions{c.owner_only}))
            << error;
        EXPECT_EQ(mode_of(target), c.expected) << c.name;
        EXPECT_EQ(read_file(target), "new");
    }
}

// The temporary is owner-only while it fills; a new target still ends with
// what the creation mask leaves of 0666, whatever the mask is.
TEST(FileUtilAtomicWrite, NewTargetFollowsTheCreationMask) {
    TempDir temp;
    struct Case {
        mode_t mask;
        mode_t expected;
    };
    // The expected mode is 0666 with the mask bits cleared: 027 takes write from the group and
    // everything from others, which leaves 0640.
    const Case cases[] = {{022, 0644}, {027, 0640}, {002, 0664}, {077, 0600}, {0, 0666}};
    for (const Case& c : cases) {
        const ScopedUmask mask(c.mask);
        // The mask is printed in decimal here, so 022 gives the file "new-18"; the names still
        // differ from case to case.
        const fs::path target = temp / ("new-" + std::to_string(c.mask));
        std::string error;
        ASSERT_TRUE(updater::write_file_atomic(target, "new", error)) << error;
        EXPECT_EQ(mode_of(target), c.expected) << std::oct << c.mask;
    }
}

TEST(FileUtilAtomicWrite, FolderTargetCannotBeReplaced) {
    TempDir temp;
    const fs::path target = temp.make_dir("state.json");
    temp.write("state.json/inside", "kept");
    std::string error;
    EXPECT_FALSE(updater::write_file_atomic(target, "content", error));
    // The reason after the colon is the system's own text, so the test fixes the start of the
    // message and then checks that something follows it.
    EXPECT_TRUE(error.starts_with("cannot replace " + target.native() + ": ")) << error;
    EXPECT_GT(error.size(), ("cannot replace " + target.native() + ": ").size());
    EXPECT_EQ(read_file(target / "inside"), "kept");
    // The failure comes at the replace, when the temporary already exists, so the writer has to
    // remove it on this path too.
    EXPECT_TRUE(atomic_write_temporaries(target).empty());
}

TEST(FileUtilAtomicWrite, UncreatableTemporaryIsReported) {
    TempDir temp;
    temp.write("blocker", "a file where a folder should be");
    // The parent of this target is a regular file, so nothing can be created beneath it.
    const fs::path target = temp / "blocker" / "state.json";
    std::string error;
    EXPECT_FALSE(updater::write_file_atomic(target, "content", error));
    EXPECT_EQ(error,
              "cannot create a temporary file beside " + target.native() + ": Not a directory");
    EXPECT_EQ(read_file(temp / "blocker"), "a file where a folder should be");
}

TEST(FileUtilAtomicWrite, ReadOnlyFolderKeepsTheTarget) {
    // Permission bits do not hold back root, so in a run as root the mode 0555 below would not
    // stop the write by itself.
    const ObeyPermissionBits as_any_user;
    TempDir temp;
    const fs::path folder = temp.make_dir("locked");
    const fs::path target = temp.write("locked/state.json", "old");
    // Creating or renaming a file needs write permission on its folder, not on the file, so this
    // stops the write at its first step. The mode is put back at the end, because without it the
    // file inside could not be removed.
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    std::string error;
    EXPECT_FALSE(updater::write_file_atomic(target, "new", error));
    EXPECT_EQ(error,
              "cannot create a temporary file beside " + target.native() + ": Permission denied");
    EXPECT_EQ(read_file(target), "old");
    EXPECT_TRUE(atomic_write_temporaries(target).empty());
    ::chmod(folder.c_str(), 0755);
}

TEST(FileUtilBackup, NamesFollowStemTagNumberExtension) {
    TempDir temp;
    const fs::path backups = temp / "backups";
    struct Case {
        const char* file;
        const char* tag;
        std::vector<std::string> expected;  // names of successive backups
    };
    // The cases share one backup folder, and the last shows that numbers are counted per tag:
    // "notes-new.txt" gets none although three "old" backups exist. The tag goes before the last
    // extension alone, so "archive.tar.gz" becomes "archive.tar-old.gz".
    const Case cases[] = {
        {"notes.txt", "old", {"notes-old.txt", "notes-old-1.txt", "notes-old-2.txt"}},
        {"archive.tar.gz", "old", {"archive.tar-old.gz"}},
        {".config", "old", {".config-old", ".config-old-1"}},  // a leading dot is no extension
        {"plain", "2024 09", {"plain-2024 09", "plain-2024 09-1"}},
        {"notes.txt", "new", {"notes-new.txt"}},  // another tag starts again at no number
    };
    for (const Case& c : cases) {
        const fs::path file = temp.write(c.file, std::string("content of ") + c.file);
        for (const std::string& name : c.expected) {
            std::string error;
            // The source does not change between the rounds, yet each call makes another copy
            // under the next free name.
            const std::optional<fs::path> copy = updater::backup_file(file, backups, c.tag, error);
            ASSERT_TRUE(copy.has_value()) << error;
            EXPECT_EQ(*copy, backups / name);
            EXPECT_EQ(read_file(*copy), std::string("content of ") + c.file);
        }
    }
}

TEST(FileUtilBackup, KeepsPermissionBitsOfTheSource) {
    TempDir temp;
    const fs::path file = temp.write("script.sh", "#!/bin/sh\n");
    // 0750 is not a mode that a plain newly created file would get, so finding it on the copy
    // shows that it came from the source.
    ASSERT_EQ(::chmod(file.c_str(), 0750), 0);
    std::string error;
    const std::optional<fs::path> copy = updater::backup_file(file, temp / "b", "old", error);
    ASSERT_TRUE(copy.has_value()) << error;
    EXPECT_EQ(mode_of(*copy), 0750);
}

TEST(FileUtilBackup, ThousandNamesAreTheLimitAndGapsAreFilled) {
    TempDir temp;
    const fs::path file = temp.write("notes.txt", "x");
    const fs::path backups = temp.make_dir("backups");
    // The name without a number plus the numbers 1 to 999 make 1000 names, all taken before the
    // first call.
    write_file(backups / "notes-old.txt", "");
    for (int n = 1; n <= 999; ++n)
        write_file(backups / ("notes-old-" + std::to_string(n) + ".txt"), "");

    std::string error;
    EXPECT_FALSE(updater::backup_file(file, backups, "old", error).has_value());
    EXPECT_EQ(error, "too many backups of " + file.native());

    // Freeing a number in the middle shows that the search takes a free name wherever it lies, and
    // does not just count on from the highest.
    fs::remove(backups / "notes-old-500.txt");
    error.clear();
    const std::optional<fs::path> copy = updater::backup_file(file, backups, "old", error);
    ASSERT_TRUE(copy.has_value()) << error;
    EXPECT_EQ(*copy, backups / "notes-old-500.txt");
}

TEST(FileUtilBackup, FailuresLeaveNoBackupBehind) {
    TempDir temp;
    const fs::path missing = temp / "missing.txt";
    const fs::path folder = temp.make_dir("a-folder");
    struct Case {
        fs::path source;
        const char* reason;
    };
    // /proc/self/mem opens as a regular file and fails on the first read, so
    // the copy is created and then fails part way.
    const Case cases[] = {
        {missing, "No such file or directory"},
        {folder, "Is a directory"},
        {"/proc/self/mem", "Input/output error"},
    };
    for (const Case& c : cases) {
        const fs::path backups = temp / "backups";
        std::string error;
        EXPECT_FALSE(updater::backup_file(c.source, backups, "old", error).has_value());
        EXPECT_EQ(error, "cannot back up " + c.source.native() + ": " + c.reason);
        // is_empty throws if the folder does not exist, so this also requires that backup_file
        // created it before failing. The folder is shared by the cases, so a partial copy left by
        // one would fail the later ones too.
        EXPECT_TRUE(fs::is_empty(backups)) << c.source;
    }
}

TEST(FileUtilBackup, UncreatableBackupFolderIsReported) {
    TempDir temp;
    const fs::path file = temp.write("notes.txt", "x");
    temp.write("blocker", "");
    // The parent is a regular file, so the folder cannot be created and the copy is never begun.
    const fs::path backups = temp / "blocker" / "backups";
    std::string error;
    EXPECT_FALSE(updater::backup_file(file, backups, "old", error).has_value());
    // Only the start of the message is fixed, since the reason after it is left open here.
    EXPECT_TRUE(error.starts_with("cannot create backup folder " + backups.native() + ": "))
        << error;
    EXPECT_EQ(read_file(file), "x");
}
