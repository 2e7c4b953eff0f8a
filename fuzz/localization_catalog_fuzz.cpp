// Feeds arbitrary bytes to the localisation catalogue as a single file and as
// a folder's language file, and checks what an accepted load promises.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "core/utf8.h"
#include "frontend/localization/localization_catalog.h"
#include "fuzz/scratch_folder.h"

namespace {

using quarrion::frontend::LocalizationCatalog;

// Takes the result of load() beside the catalogue it ran on. A refused load is held to one
// promise, that it left an error, and its contents are not looked at.
void check(const LocalizationCatalog& catalog, bool loaded) {
    if (!loaded) {
        if (catalog.last_error().empty()) std::abort();
        return;
    }
    if (catalog.languages().size() > 64) std::abort();
    for (const auto& language : catalog.languages()) {
        if (!quarrion::frontend::is_locale_code(language.code)) std::abort();
        if (catalog.find_language(language.code) == nullptr) std::abort();
        if (language.native_name.size() > 96 || language.font_asset.size() > 256) std::abort();
    }
    // An accepted catalogue may hold no languages, so the active locale has to resolve only when
    // there is at least one.
    if (!catalog.languages().empty() && !catalog.find_language(catalog.active_locale()))
        std::abort();
    // A missing key is allowed. A text that is found must come back from the prefix function at
    // full length; the limit is its own size, so the limit itself cuts nothing.
    const auto text = catalog.lookup("QUIT");
    if (text && quarrion::core::utf8_code_point_prefix(*text, text->size()).size() != text->size())
        std::abort();
}

void write(const std::filesystem::path& file, const std::uint8_t* data, std::size_t size) {
    // Runs reuse the same paths, so old contents must go: 10 bytes written over 50 would otherwise
    // leave 40 stale ones. The stream closes on return, before load() reads the file.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const quarrion::fuzzing::ScratchFolder scratch("localization-fuzz");
    const auto single = scratch.folder / "localization.json";
    const auto folder = scratch.folder / "localization";
    std::filesystem::create_directories(folder);
    write(single, data, size);
    write(folder / "xx.json", data, size);

    LocalizationCatalog file_catalog(single);
    check(file_catalog, file_catalog.load());
    LocalizationCatalog folder_catalog(folder);
    check(folder_catalog, folder_catalog.load());
    return 0;
}
