/*
 * Checks two steps of fetching a package: walking a list of mirrors until one succeeds or calls a
 * halt, and comparing the resulting file with its expected size and SHA-256 digest. The walk runs
 * against a scripted callback, so no network is involved, and the file checks use a temporary
 * folder.
 */
#include "updater/manifests/mirrors.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"
#include "updater/codecs/sha256.h"

namespace quarrion::updater {
namespace {

TEST(Mirrors, Walks) {
    struct Step {
        MirrorOutcome outcome;
        std::string text;
    };
    struct Case {
        std::vector<Step> steps;
        MirrorOutcome outcome;
        std::uint64_t index;
        std::vector<std::string> errors;
        std::size_t calls;
    };
    // There is one mirror per step, named m0, m1 and so on. Only steps that move on leave an
    // error, with "failed" standing in for missing text; the texts of success and stop are not
    // listed. The index is set on success and is otherwise 0. An unknown outcome such as 7 counts
    // as next_mirror, which is also the result when the list is empty or used up.
    const Case cases[] = {
        {{}, MirrorOutcome::next_mirror, 0, {}, 0},
        {{{MirrorOutcome::next_mirror, "timeout"},
          {MirrorOutcome::next_mirror, ""},
          {MirrorOutcome::success, "dropped"}},
         MirrorOutcome::success,
         2,
         {"m0: timeout", "m1: failed"},
         3},
        {{{MirrorOutcome::stop, "cancelled"}, {MirrorOutcome::success, ""}},
         MirrorOutcome::stop,
         0,
         {},
         1},
        {{{MirrorOutcome::next_mirror, "a"},
          {MirrorOutcome::stop, "b"},
          {MirrorOutcome::success, ""}},
         MirrorOutcome::stop,
         0,
         {"m0: a"},
         2},
        {{{static_cast<MirrorOutcome>(7), "odd"}, {MirrorOutcome::next_mirror, "x"}},
         MirrorOutcome::next_mirror,
         0,
         {"m0: odd", "m1: x"},
         2},
    };
    for (const Case& c : cases) {
        std::vector<std::string> mirrors;
        for (std::size_t i = 0; i < c.steps.size(); ++i)
            mirrors.push_back(std::string("m").append(std::to_string(i)));
        std::size_t calls = 0;
        const MirrorResult result =
            try_mirrors(mirrors, [&](const std::string& url, std::string& error) {
                // The counter has not been raised yet, so it is the index of the mirror whose turn
                // it is.
                EXPECT_EQ(url, mirrors[calls]);
                // Old text must be cleared between calls, or the second mirror in the second row
                // would report "timeout" instead of "failed".
                EXPECT_TRUE(error.empty());
                const Step& step = c.steps[calls++];
                error = step.text;
                return step.outcome;
            });
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(result.mirror_index, c.index);
        EXPECT_EQ(result.errors, c.errors);
        // Shows that mirrors after a success or a stop are not tried.
        EXPECT_EQ(calls, c.calls);
    }
}

TEST(Mirrors, VerifyPackageFile) {
    testing::TempDir dir;
    const std::string content(100, 'p');
    const std::string digest = sha256_hex(content);
    std::string upper = digest;
    // Digests must match in either letter case. The inner cast is needed because toupper is
    // undefined for negative char values.
    for (char& ch : upper)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    const auto file = dir.write("pkg.zip", content);
    const auto empty = dir.write("empty.zip", "");
    const auto folder = dir.make_dir("folder");

    struct Case {
        std::filesystem::path path;
        std::uint64_t size;
        std::string sha;
        bool ok;
        std::string error;
    };
    // The mismatch text names the digest the file really has, not the expected one. A folder
    // counts as missing even when size 0 is expected, while an empty file passes with the digest
    // of no bytes.
    const Case cases[] = {
        {file, 100, digest, true, ""},
        {file, 100, upper, true, ""},
        {file, 101, digest, false, "size 100 instead of 101"},
        {file, 99, digest, false, "size 100 instead of 99"},
        {file, 100, sha256_hex("other"), false, "SHA-256 mismatch (" + digest + ")"},
        {file, 100, "not a digest", false, "SHA-256 mismatch (" + digest + ")"},
        {dir / "missing.zip", 100, digest, false, "the downloaded file is missing"},
        {folder, 0, digest, false, "the downloaded file is missing"},
        {empty, 0, sha256_hex(""), true, ""},
    };
    for (const Case& c : cases) {
        // Old text must be gone afterwards even on success, where the expected error is empty.
        std::string error = "stale text";
        EXPECT_EQ(verify_package_file(c.path, c.size, c.sha, error), c.ok) << c.path;
        EXPECT_EQ(error, c.error) << c.path;
    }
    EXPECT_EQ(testing::read_file(file), content);  // never changed
}

}  // namespace
}  // namespace quarrion::updater
