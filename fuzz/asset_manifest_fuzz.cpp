// Feeds arbitrary bytes to the asset manifest reader through a real file and
// checks what an accepted manifest promises.
#include <stdlib.h>
#include <unistd.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <system_error>

#include "assets/asset_manifest.h"
#include "fuzz/scratch_folder.h"

namespace {

// The static folder is created on the first call and reused, so every input overwrites the same
// file.
std::filesystem::path manifest_file() {
    static const quarrion::fuzzing::ScratchFolder scratch("asset-manifest-fuzz");
    return scratch.folder / "asset-manifest.json";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::filesystem::path file = manifest_file();
    {
        // The inner block closes the stream, which flushes the bytes before the loader opens the
        // file.
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const quarrion::assets::AssetManifestLoadResult loaded =
        quarrion::assets::load_asset_manifest(file);
    // Exactly one of manifest and error must be present: a manifest with an error text, or
    // neither, aborts. A rejected input is a normal outcome and ends the run below.
    if (loaded.manifest.has_value() != loaded.error.empty()) std::abort();
    if (!loaded.manifest) return 0;

    std::uint64_t total = 0;
    std::set<std::string> seen;
    for (const quarrion::assets::AssetManifestEntry& entry : loaded.manifest->files) {
        const std::string& text = entry.path.native();
        if (text.empty() || text.front() == '/' || text.find('\\') != std::string::npos)
            std::abort();
        // Iterating a path yields an empty last component after a trailing slash, so "a/" aborts
        // as well as "a/../b".
        for (const auto& component : entry.path)
            if (component.empty() || component == "." || component == "..") std::abort();
        // Paths must differ by more than letter case: "A.png" and "a.png" give the same key and
        // abort.
        std::string key = text;
        for (char& c : key)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (!seen.insert(key).second) std::abort();
        // A SHA-256 digest has 32 bytes, hence 64 hex digits, and only lower case is accepted.
        if (entry.sha256.size() != 64) std::abort();
        for (const char c : entry.sha256)
            if (!std::isxdigit(static_cast<unsigned char>(c)) ||
                std::isupper(static_cast<unsigned char>(c)))
                std::abort();
        total += entry.size;
    }
    if (total != loaded.manifest->total_bytes) std::abort();
    if (loaded.manifest->files.size() > 100'000) std::abort();
    return 0;
}
