#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "tests/support/source_tree.h"
#include "tests/support/temp_dir.h"
#include "updater/codecs/inflate.h"
#include "updater/codecs/zip_archive.h"

namespace quarrion::updater {
namespace {

namespace fs = std::filesystem;

// Inputs the fuzzers once failed on, kept under fuzz/regressions/<fuzzer>/ and
// replayed here with the fuzzers' own framing. A missing folder is no failure.
std::vector<fs::path> regression_inputs(const char* fuzzer) {
    std::vector<fs::path> inputs;
    std::error_code ec;
    const fs::path folder = quarrion::testing::source_dir() / "fuzz" / "regressions" / fuzzer;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_regular_file()) inputs.push_back(it->path());
    }
    return inputs;
}

std::string file_bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(UpdaterFuzzRegressions, Inflate) {
    for (const fs::path& input : regression_inputs("inflate_fuzz")) {
        const std::string data = file_bytes(input);
        if (data.size() < 4) continue;
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.data());
        const std::uint64_t declared = (std::uint64_t{bytes[0]} | (std::uint64_t{bytes[1]} << 8) |
                                        (std::uint64_t{bytes[2]} << 16)) &
                                       0xFFFFF;
        std::vector<std::uint8_t> output;
        std::string error;
        const bool ok = inflate_raw({bytes + 4, data.size() - 4}, output, declared, error);
        EXPECT_TRUE(ok ? output.size() == declared : !error.empty()) << input;
    }
}

TEST(UpdaterFuzzRegressions, Zip) {
    for (const fs::path& input : regression_inputs("zip_fuzz")) {
        testing::TempDir dir;
        const fs::path archive = dir.write("input.zip", file_bytes(input));
        std::string error;
        if (!extract_zip_archive(archive, dir / "out", error)) {
            EXPECT_FALSE(error.empty()) << input;
        }
    }
}

// Readers that take a second or more for an input at their size caps: the
// caps are regressions, run once a fuzzing run, and the seeds the fuzzer
// mutates stay small enough for it to explore in its seconds.
TEST(UpdaterFuzzRegressions, SlowReadersKeepTheirCapsOutOfTheSeeds) {
    constexpr std::uintmax_t small_seed_bytes = 64 * 1024;
    for (const char* fuzzer : {"binary_vdf_fuzz", "input_script_fuzz", "localization_catalog_fuzz",
                               "hosted_result_queue_fuzz", "ugc_project_scan_fuzz"}) {
        const fs::path seeds = quarrion::testing::source_dir() / "fuzz" / "seeds" / fuzzer;
        for (const auto& seed : fs::directory_iterator(seeds))
            EXPECT_LE(fs::file_size(seed.path()), small_seed_bytes) << seed.path();
        bool cap_kept = false;
        for (const fs::path& input : regression_inputs(fuzzer))
            cap_kept = cap_kept || input.filename().string().starts_with("cap-");
        EXPECT_TRUE(cap_kept) << fuzzer;
    }
}

}  // namespace
}  // namespace quarrion::updater
