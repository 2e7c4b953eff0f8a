// cmake/relative_build_paths.sh in front of ccache, as the build runs it: a
// precompiled header and an object that uses it, compiled in clones in
// folders of their own with a compiler cache of the test's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/source_tree.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using quarrion::testing::ProcessOptions;
using quarrion::testing::ProcessResult;
using quarrion::testing::read_file;
using quarrion::testing::run_process;
using quarrion::testing::source_dir;
using quarrion::testing::TempDir;
using quarrion::testing::write_file;

// What ccache counted since its statistics were last zeroed.
struct CacheCounts {
    int direct_hits = 0;
    int preprocessed_hits = 0;
    int misses = 0;
    int preprocessor_errors = 0;
};

std::string describe(const CacheCounts& counts) {
    return "direct hits " + std::to_string(counts.direct_hits) + ", preprocessed hits " +
           std::to_string(counts.preprocessed_hits) + ", misses " + std::to_string(counts.misses) +
           ", preprocessor errors " + std::to_string(counts.preprocessor_errors);
}

std::string result_text(const ProcessResult& result) {
    return "exit " + std::to_string(result.exit_status) + "\n" + result.out + result.err;
}

// The folders and the cache one test's clones share.
class CompilerCache {
public:
    fs::path folder(std::string_view name) const { return temp / std::string(name); }

    ProcessOptions options(const fs::path& working_dir) const {
        ProcessOptions options;
        options.working_dir = working_dir;
        options.set_env["CCACHE_DIR"] = (temp / "cache").string();
        // The settings come from the clone's own scripts/ccache_env.sh, not
        // from the build that runs the test.
        options.unset_env = {"CCACHE_BASEDIR",    "CCACHE_NOHASHDIR", "CCACHE_SLOPPINESS",
                             "CCACHE_PCH_EXTSUM", "CCACHE_DISABLE",   "CCACHE_RECACHE",
                             "CCACHE_NODIRECT",   "CCACHE_READONLY",  "CCACHE_DEPEND"};
        return options;
    }

    void zero() const {
        ProcessResult result = run_process(QUARRION_TEST_CCACHE, {"--zero-stats"}, options({}));
        ASSERT_EQ(result.exit_status, 0) << result_text(result);
    }

    CacheCounts counts() const {
        ProcessResult result = run_process(QUARRION_TEST_CCACHE, {"--print-stats"}, options({}));
        EXPECT_EQ(result.exit_status, 0) << result_text(result);
        const std::map<std::string_view, int CacheCounts::*> fields = {
            {"direct_cache_hit", &CacheCounts::direct_hits},
            {"preprocessed_cache_hit", &CacheCounts::preprocessed_hits},
            {"cache_miss", &CacheCounts::misses},
            {"preprocessor_error", &CacheCounts::preprocessor_errors}};
        CacheCounts counts;
        std::string_view rest = result.out;
        while (!rest.empty()) {
            std::string_view line = rest.substr(0, rest.find('\n'));
            rest.remove_prefix(std::min(rest.size(), line.size() + 1));
            std::size_t tab = line.find('\t');
            if (tab == std::string_view::npos) continue;
            auto field = fields.find(line.substr(0, tab));
            if (field == fields.end()) continue;
            std::string_view value = line.substr(tab + 1);
            std::from_chars(value.data(), value.data() + value.size(), counts.*(field->second));
        }
        return counts;
    }

private:
    TempDir temp;
};

// A folder laid out as a clone: the launcher and the cache settings copied
// from the checkout, a source with a header of its own, and a build folder
// with the precompiled header's files as CMake writes them.
class Clone {
public:
    Clone(const CompilerCache& cache, std::string_view name, std::string_view precompiled,
          std::string_view value)
        : cache(cache), root(cache.folder(name)) {
        for (const char* script : {"cmake/relative_build_paths.sh", "scripts/ccache_env.sh"}) {
            fs::create_directories((root / script).parent_path());
            fs::copy_file(source_dir() / script, root / script);
        }
        write_file(root / "counted.h",
                   "inline int counted() { return " + std::string(value) + "; }\n");
        write_file(root / "counted.cpp",
                   "#include \"counted.h\"\n"
                   "int total() { return static_cast<int>(std::vector<int>{1, 2}.size()) + "
                   "counted(); }\n");
        make_build_folder(precompiled);
    }

    const fs::path& path() const { return root; }
    fs::path build() const { return root / "build"; }

    void remove_build_folder(std::string_view precompiled) const {
        fs::remove_all(build());
        make_build_folder(precompiled);
    }

    // Compiles the precompiled header and then the object, as Ninja does,
    // after the build scripts' scripts/ccache_env.sh or straight from Ninja.
    void compile(bool settings_sourced = true) const {
        const std::string header = (build() / "cmake_pch.hxx").string();
        std::vector<std::string> header_args = flags();
        header_args.insert(
            header_args.end(),
            {"-Xclang", "-emit-pch", "-Xclang", "-include", "-Xclang", header, "-x", "c++-header",
             "-MD", "-MT", "cmake_pch.hxx.pch", "-MF", "cmake_pch.hxx.pch.d", "-o",
             "cmake_pch.hxx.pch", "-c", (build() / "cmake_pch.hxx.cxx").string()});
        ASSERT_NO_FATAL_FAILURE(run(header_args, settings_sourced));
        std::vector<std::string> object_args = flags();
        object_args.insert(
            object_args.end(),
            {"-Xclang", "-include-pch", "-Xclang", (build() / "cmake_pch.hxx.pch").string(),
             "-Xclang", "-include", "-Xclang", header, "-MD", "-MT", "counted.o", "-MF",
             "counted.o.d", "-o", "counted.o", "-c", (root / "counted.cpp").string()});
        ASSERT_NO_FATAL_FAILURE(run(object_args, settings_sourced));
        EXPECT_GT(fs::file_size(build() / "counted.o"), 0u);
    }

private:
    void make_build_folder(std::string_view precompiled) const {
        write_file(build() / "cmake_pch.hxx", precompiled);
        write_file(build() / "cmake_pch.hxx.cxx", "/* generated */\n");
    }

    std::vector<std::string> flags() const {
        return {"-I" + root.string(),
                "-gline-tables-only",
                "-Wall",
                "-std=c++20",
                "-Winvalid-pch",
                "-Xclang",
                "-fno-pch-timestamp",
                "-Xclang",
                "-fmodules-embed-all-files"};
    }

    // The launcher in the build folder, with the clone's cache settings
    // sourced first or not.
    void run(const std::vector<std::string>& compile_args, bool settings_sourced) const {
        fs::path program = root / "cmake/relative_build_paths.sh";
        std::vector<std::string> args = {QUARRION_TEST_CCACHE, QUARRION_TEST_CXX_COMPILER};
        args.insert(args.end(), compile_args.begin(), compile_args.end());
        if (settings_sourced) {
            args.insert(
                args.begin(),
                {"-c", "root=\"$1\"; shift; source \"$root/scripts/ccache_env.sh\" && exec \"$@\"",
                 "bash", root.string(), program.string()});
            program = "/bin/bash";
        }
        ProcessResult result = run_process(program, args, cache.options(build()));
        ASSERT_EQ(result.exit_status, 0) << result_text(result);
    }

    const CompilerCache& cache;
    fs::path root;
};

constexpr std::string_view vector_only = "#include <vector>\n";

// A rebuild in the same folder after its build folder is removed hits the
// header and the object, whether the build sourced the cache settings (the
// scripts) or not (Ninja run by hand, which the launcher mends).
TEST(RelativeBuildPaths, SameFolderAfterItsBuildFolderIsRemovedHitsBoth) {
    for (const bool settings_sourced : {true, false}) {
        SCOPED_TRACE(settings_sourced ? "settings sourced" : "settings not sourced");
        CompilerCache cache;
        Clone clone(cache, "first", vector_only, "3");
        ASSERT_NO_FATAL_FAILURE(clone.compile(settings_sourced));
        clone.remove_build_folder(vector_only);
        ASSERT_NO_FATAL_FAILURE(cache.zero());
        ASSERT_NO_FATAL_FAILURE(clone.compile(settings_sourced));
        CacheCounts counts = cache.counts();
        EXPECT_EQ(counts.direct_hits, 2) << describe(counts);
        EXPECT_EQ(counts.misses, 0) << describe(counts);
    }
}

TEST(RelativeBuildPaths, ChangedHeaderListMissesForTheHeaderAndTheObject) {
    CompilerCache cache;
    Clone first(cache, "first", vector_only, "3");
    ASSERT_NO_FATAL_FAILURE(first.compile());
    Clone second(cache, "second", "#include <vector>\n#include <map>\n", "3");
    ASSERT_NO_FATAL_FAILURE(cache.zero());
    ASSERT_NO_FATAL_FAILURE(second.compile());
    CacheCounts counts = cache.counts();
    EXPECT_EQ(counts.misses, 2) << describe(counts);
    EXPECT_EQ(counts.direct_hits + counts.preprocessed_hits, 0) << describe(counts);
}

// A clone in another folder, made after the first clone was built and
// deleted: the precompiled header is compiled there, for it names its
// folder, and the object is taken from the cache or, when its own source
// changed, compiled and stored, so that the next build there hits it.
struct OtherFolderCase {
    const char* name;
    const char* value;  // of the object's own header; "3" is the first clone's
    int object_hits;
};

void PrintTo(const OtherFolderCase& value, std::ostream* out) {
    *out << value.name;
}

class RelativeBuildPathsOtherFolder : public ::testing::TestWithParam<OtherFolderCase> {};

TEST_P(RelativeBuildPathsOtherFolder, CompilesTheHeaderAndCachesTheObject) {
    CompilerCache cache;
    std::string first_digest;
    {
        Clone first(cache, "first", vector_only, "3");
        ASSERT_NO_FATAL_FAILURE(first.compile());
        first_digest = read_file(first.build() / "cmake_pch.hxx.pch.sum");
        fs::remove_all(first.path());
    }
    // Not the first clone's folder name with another letter: a path of
    // another length.
    Clone second(cache, "second-clone", vector_only, GetParam().value);
    ASSERT_NO_FATAL_FAILURE(cache.zero());
    ASSERT_NO_FATAL_FAILURE(second.compile());
    CacheCounts counts = cache.counts();
    EXPECT_EQ(counts.direct_hits, GetParam().object_hits) << describe(counts);
    EXPECT_EQ(counts.misses, 2 - GetParam().object_hits) << describe(counts);
    EXPECT_EQ(counts.preprocessor_errors, 0) << describe(counts);
    EXPECT_FALSE(first_digest.empty());
    EXPECT_EQ(read_file(second.build() / "cmake_pch.hxx.pch.sum"), first_digest);

    second.remove_build_folder(vector_only);
    ASSERT_NO_FATAL_FAILURE(cache.zero());
    ASSERT_NO_FATAL_FAILURE(second.compile());
    counts = cache.counts();
    EXPECT_EQ(counts.direct_hits, 2) << describe(counts);
    EXPECT_EQ(counts.misses, 0) << describe(counts);
}

INSTANTIATE_TEST_SUITE_P(Cases, RelativeBuildPathsOtherFolder,
                         ::testing::Values(OtherFolderCase{"SameSources", "3", 1},
                                           OtherFolderCase{"ChangedSource", "4", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
