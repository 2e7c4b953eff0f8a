// Feeds arbitrary bytes as a map project's sidecar, beside a small map and
// map text, to the publisher's project reader: it reads or throws, and a read
// project keeps the archive's limits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <fstream>

#include "fuzz/scratch_folder.h"
#include "network/online/emberline_workshop_project.h"

namespace {

using namespace quarrion;

// The folder and its two fixed files are made on the first call and reused for the rest of the
// process; only the sidecar changes between inputs.
const fuzzing::ScratchFolder& project_folder() {
    static const fuzzing::ScratchFolder scratch("workshop-sidecar");
    // A static initializer runs once, which keeps these writes out of later calls. Each temporary
    // stream closes at the end of its statement, so the contents are on file before the reader
    // opens them.
    static const bool written = [] {
        std::ofstream(scratch.folder / "map.vxl", std::ios::binary) << "map bytes";
        std::ofstream(scratch.folder / "map.txt", std::ios::binary) << "name = fuzz\n";
        return true;
    }();
    (void)written;
    return scratch;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzzing::ScratchFolder& scratch = project_folder();
    // Truncation removes the tail of a longer previous input, and the temporary stream is closed
    // before the read below.
    std::ofstream(scratch.folder / "map.ugc", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    namespace limits = network::workshop_project_limits;
    // A thrown exception counts as a refusal. abort is not an exception, so a failed check still
    // ends the process.
    try {
        const network::EmberlineWorkshopProject project =
            network::read_emberline_workshop_project(scratch.folder, "map.ugc");
        // The count is tested first because files[0], expected to be the sidecar, is indexed right
        // after it.
        if (project.files.size() != 3 || project.files[0].bytes.size() != size ||
            project.description.empty() ||
            project.description.size() > limits::max_description_bytes ||
            project.author.size() > limits::max_author_bytes ||
            project.tags.size() > limits::max_tags)
            std::abort();
        for (const std::string& tag : project.tags)
            if (tag.size() > limits::max_tag_bytes) std::abort();
        for (const network::EmberlineWorkshopFile& file : project.files)
            if (file.sha256.size() != 64) std::abort();
    } catch (const std::exception&) {
    }
    return 0;
}
