// Fuzzes the ZIP reader: each input is written as an archive and extracted
// into a scratch folder that is emptied again after the run.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "updater/codecs/zip_archive.h"

namespace {

struct Scratch {
    std::filesystem::path root;
    Scratch() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "quarrion-zip-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        root = pattern;
    }
    ~Scratch() {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // One scratch folder per fuzzing process, removed at exit.
    static const Scratch scratch;
    const std::filesystem::path archive = scratch.root / "input.zip";
    const std::filesystem::path destination = scratch.root / "out";
    {
        std::ofstream out(archive, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    std::string error;
    const bool ok = quarrion::updater::extract_zip_archive(
        archive, destination, error,
        [](std::uint64_t done, std::uint64_t total) { return done <= total; });
    if (!ok && error.empty()) std::abort();
    std::error_code ec;
    std::filesystem::remove_all(destination, ec);
    return 0;
}
