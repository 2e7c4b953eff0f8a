/*
 * Tests that asset reads are counted per path only while an observer is alive. Reads are reported
 * through the free function record_asset_read, which takes no observer, so a test controls what
 * gets counted purely by where it constructs and destroys its observers.
 */
#include "core/asset_reads.h"

#include <gtest/gtest.h>

#include <optional>
#include <thread>
#include <vector>

namespace quarrion::core {
namespace {

namespace fs = std::filesystem;

// The match is copied into the result, and nullopt means the path was not read during the
// observer's lifetime.
std::optional<AssetReadCount> count_of(const AssetReadObserver& observer, const fs::path& path) {
    for (const AssetReadCount& count : observer.reads())
        if (count.path == path) return count;
    return std::nullopt;
}

TEST(AssetReads, AnObserverCountsFindsAndMissesPerNormalisedPathWhileInstalled) {
    record_asset_read("/assets/before.png", false);  // nobody listens: dropped
    std::vector<AssetReadCount> seen;
    {
        const AssetReadObserver observer;
        record_asset_read("/assets/png/a.png", true);
        record_asset_read("/assets/png/./a.png", true);
        record_asset_read("/assets/kv6/../png/a.png", false);
        record_asset_read("/assets/kv6/b.kv6", false);
        // The counts are saved here because the observer ends with this scope, before the last
        // read is recorded.
        seen = observer.reads();
    }
    record_asset_read("/assets/after.png", false);
    ASSERT_EQ(seen.size(), 2U);
    // Entries come ordered by path, not by time: kv6 precedes png although it was read last.
    EXPECT_EQ(seen[0].path, fs::path("/assets/kv6/b.kv6"));
    EXPECT_EQ(seen[0].found, 0U);
    EXPECT_EQ(seen[0].missed, 1U);
    EXPECT_EQ(seen[1].path, fs::path("/assets/png/a.png"));
    EXPECT_EQ(seen[1].found, 2U);
    EXPECT_EQ(seen[1].missed, 1U);
}

TEST(AssetReads, NestedObserversEachSeeTheReadsOfTheirOwnLifetime) {
    const AssetReadObserver outer;
    record_asset_read("/a", true);
    {
        const AssetReadObserver inner;
        record_asset_read("/b", false);
        EXPECT_FALSE(count_of(inner, "/a"));
        ASSERT_TRUE(count_of(inner, "/b"));
    }
    record_asset_read("/c", false);
    EXPECT_EQ(outer.reads().size(), 3U) << "the inner one's end leaves the outer one installed";
}

TEST(AssetReads, ReadsFromManyThreadsAreAllCounted) {
    const AssetReadObserver observer;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            // Threads 1 and 3 read the shared path: 2 x 500 = 1000 reads, of which the odd i, 250
            // per thread, are misses.
            for (int i = 0; i < 500; ++i)
                record_asset_read(t % 2 ? "/shared.ogg" : "/other.ogg", i % 2 == 0);
        });
    for (std::thread& thread : threads)
        thread.join();
    const std::optional<AssetReadCount> shared = count_of(observer, "/shared.ogg");
    ASSERT_TRUE(shared);
    EXPECT_EQ(shared->found + shared->missed, 1000U);
    EXPECT_EQ(shared->missed, 500U);
}

}  // namespace
}  // namespace quarrion::core
