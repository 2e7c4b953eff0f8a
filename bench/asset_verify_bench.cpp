// Throughput of the retail-asset verification, next to sha256sum on the same
// files in the same run, and the time of a quick verification of a manifest
// at the entry limit. Generates its trees in the system's temporary folder and
// removes them afterwards. Arguments are ignored (scripts/bench.sh passes its
// own to every program).
#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "assets/asset_install.h"
#include "assets/asset_manifest.h"

namespace fs = std::filesystem;
using quarrion::assets::AssetManifest;
using quarrion::assets::AssetVerificationDepth;
using quarrion::assets::AssetVerificationResult;
using quarrion::assets::verify_asset_tree;

namespace {

// Each file gets a 1000th of the tree by integer division, so the tree comes to 1,073,741,000
// bytes, 824 short of 1 GiB.
constexpr std::size_t full_file_count = 1'000;
constexpr std::uint64_t full_tree_bytes = 1ull << 30;  // 1 GiB in all
constexpr std::size_t quick_entry_count = 100'000;
constexpr int repetitions = 3;

// Owns one scratch folder for the length of a scope. The destructor also runs while an exception
// unwinds to main, so a failed check leaves through the same cleanup.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "asset-verify-bench-XXXXXX").native();
        // mkdtemp writes the chosen name over the six X's in place, so the string must be writable
        // and holds the real path afterwards.
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot create a temporary folder");
        path = pattern;
    }
    ~TempFolder() {
        // With an error code, remove_all reports a failed removal here instead of throwing, and an
        // exception leaving a destructor would end the program.
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    fs::path path;
};

std::string relative_name(std::size_t index, std::size_t per_folder) {
    std::string name = "d";
    name += std::to_string(index / per_folder);
    name += "/f";
    name += std::to_string(index);
    name += ".bin";
    return name;
}

// Pseudo-random bytes, so nothing downstream can shortcut on repeated data.
void write_random_file(const fs::path& file, std::uint64_t size, std::uint64_t seed) {
    // Rounded up to whole words: 1,073,741 bytes take 134,218 words, and the write below leaves
    // off the last 3 bytes.
    std::vector<std::uint64_t> words((size + 7) / 8);
    // Xorshift never leaves a state of zero, so the + 1 gives file 0, whose seed is 0, a state of
    // 1 to start from.
    std::uint64_t state = seed * 0x9E3779B97F4A7C15ull + 1;
    for (std::uint64_t& word : words) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        word = state;
    }
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(words.data()), static_cast<std::streamsize>(size));
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs sha256sum over every file of the tree and returns path -> digest.
std::map<std::string, std::string> run_sha256sum(const fs::path& root) {
    // Changing into the root first makes the printed paths relative, so they equal the names
    // relative_name builds and can be looked up by them.
    const std::string command = "cd '" + root.native() + "' && sha256sum d*/f*.bin";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) throw std::runtime_error("cannot run sha256sum");
    std::map<std::string, std::string> digests;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        std::string text(line);
        // A line is 64 hex digits, two separator characters and the path, so the path starts at 66
        // and a line shorter than 67 holds none.
        if (text.size() < 67) continue;
        while (!text.empty() && text.back() == '\n')
            text.pop_back();
        digests[text.substr(66)] = text.substr(0, 64);
    }
    // pclose waits for the command to end and returns its status, so a file that sha256sum could
    // not read stops the benchmark.
    if (::pclose(pipe) != 0) throw std::runtime_error("sha256sum failed");
    return digests;
}

void full_verification() {
    TempFolder temp;
    const fs::path root = temp.path / "tree";
    const std::uint64_t file_bytes = full_tree_bytes / full_file_count;
    for (std::size_t i = 0; i < full_file_count; ++i) {
        const fs::path file = root / relative_name(i, 100);
        fs::create_directories(file.parent_path());
        write_random_file(file, file_bytes, i);
    }
    // The first sha256sum run warms the page cache and supplies the digests.
    const std::map<std::string, std::string> digests = run_sha256sum(root);
    AssetManifest manifest;
    for (std::size_t i = 0; i < full_file_count; ++i) {
        const std::string name = relative_name(i, 100);
        // at() throws for a file that sha256sum did not list, so no entry enters the manifest with
        // an empty digest.
        manifest.files.push_back({name, file_bytes, digests.at(name)});
        manifest.total_bytes += file_bytes;
    }

    double best_verify = 1e9;
    double best_sha256sum = 1e9;
    // The two programs take turns within each repetition, so a change in the machine's load is
    // likely to touch both. Each keeps its fastest run.
    for (int run = 0; run < repetitions; ++run) {
        auto start = std::chrono::steady_clock::now();
        const AssetVerificationResult result =
            verify_asset_tree(root, manifest, AssetVerificationDepth::full);
        best_verify = std::min(best_verify, seconds_since(start));
        if (!result.ok) throw std::runtime_error("full verification failed: " + result.error);
        start = std::chrono::steady_clock::now();
        // The digests are dropped here. The time includes starting the shell and reading the
        // output through the pipe.
        run_sha256sum(root);
        best_sha256sum = std::min(best_sha256sum, seconds_since(start));
    }
    const double megabytes = static_cast<double>(manifest.total_bytes) / 1e6;
    std::printf("full verification, %zu files / %.0f MB: %.3f s, %.0f MB/s\n", full_file_count,
                megabytes, best_verify, megabytes / best_verify);
    std::printf("sha256sum on the same files:          %.3f s, %.0f MB/s\n", best_sha256sum,
                megabytes / best_sha256sum);
    // Both sides cover the same bytes, so the throughput ratio is the times' ratio turned over:
    // 0.5 s for sha256sum against 0.4 s gives 125%.
    std::printf("full verification / sha256sum throughput: %.0f%%\n",
                100.0 * best_sha256sum / best_verify);
}

// One-byte files keep the content negligible, so the figure shows the cost per entry.
void quick_verification() {
    TempFolder temp;
    const fs::path root = temp.path / "tree";
    AssetManifest manifest;
    const std::string digest(64, '0');  // quick verification never reads it
    for (std::size_t i = 0; i < quick_entry_count; ++i) {
        const std::string name = relative_name(i, 1'000);
        const fs::path file = root / name;
        // A folder begins at every 1000th index, 100 in all, and must exist before the stream
        // opens its first file, since a stream creates no folders.
        if (i % 1'000 == 0) fs::create_directories(file.parent_path());
        // The temporary stream closes at the end of the statement, so the 100,000 files never pile
        // up as open descriptors.
        std::ofstream(file, std::ios::binary) << 'x';
        manifest.files.push_back({name, 1, digest});
        manifest.total_bytes += 1;
    }
    double best = 1e9;
    for (int run = 0; run < repetitions; ++run) {
        const auto start = std::chrono::steady_clock::now();
        const AssetVerificationResult result =
            verify_asset_tree(root, manifest, AssetVerificationDepth::quick);
        best = std::min(best, seconds_since(start));
        if (!result.ok) throw std::runtime_error("quick verification failed: " + result.error);
    }
    std::printf("quick verification, %zu entries: %.3f s\n", quick_entry_count, best);
}

}  // namespace

int main() {
    // Catching here makes the exception unwind the stack, so the TempFolder destructors run before
    // the program reports and returns 1.
    try {
        full_verification();
        quick_verification();
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "asset_verify_bench: " << e.what() << '\n';
        return 1;
    }
}
