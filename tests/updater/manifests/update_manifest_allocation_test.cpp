// A release manifest that cannot be read for lack of memory is a refusal
// like any other. This suite replaces the global operator new to fail one
// large allocation, so it is its own executable.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "tests/support/replaced_operator_new.h"
#include "updater/manifests/update_manifest.h"

namespace {

// While set, the next allocation of at least this many bytes fails and the
// failure is disarmed. Small allocations always succeed, so the destructors
// that run while the failure unwinds can still allocate.
constexpr std::size_t failing_size = 4096;
std::atomic<bool> fail_next_large{false};

}  // namespace

void quarrion::testing::note_allocation(std::size_t size) {
    if (size >= failing_size && fail_next_large.exchange(false)) throw std::bad_alloc();
}

namespace quarrion::updater {
namespace {

// The channel name is long enough that reading it needs a large allocation.
std::string manifest_text() {
    return R"({"schema": 2, "product": "Quarrion", "channel": ")" +
           std::string(3 * failing_size, 'c') + R"(",
  "components": {"client": {"version": "1.4.0", "package": "pkg.zip",
    "urls": ["https://a.example/pkg.zip"], "size": 1234,
    "sha256": "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"}}})";
}

TEST(UpdateManifestAllocation, AFailedAllocationIsAnErrorNotAnException) {
    const std::string text = manifest_text();
    std::string error;
    std::optional<UpdateManifest> manifest;
    bool threw = false;
    fail_next_large.store(true);
    try {
        manifest = parse_update_manifest(text, error);
    } catch (...) {
        threw = true;
    }
    const bool failed = !fail_next_large.exchange(false);
    ASSERT_TRUE(failed);  // the parse did reach the failing allocation
    EXPECT_FALSE(threw);
    EXPECT_FALSE(manifest);
    EXPECT_EQ(error, "update manifest reading failed: std::bad_alloc");

    error.clear();
    EXPECT_TRUE(parse_update_manifest(text, error)) << error;  // the text itself is sound
}

}  // namespace
}  // namespace quarrion::updater
