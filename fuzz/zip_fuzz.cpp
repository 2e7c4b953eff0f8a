// Fuzzes the ZIP reader: each input is written as an archive and extracted
// into a scratch folder that is emptied again after the run.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "fuzz/scratch_folder.h"
#include "updater/codecs/zip_archive.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const quarrion::fuzzing::ScratchFolder scratch("quarrion-zip-fuzz");
    const std::filesystem::path archive = scratch.folder / "input.zip";
    const std::filesystem::path destination = scratch.folder / "out";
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
