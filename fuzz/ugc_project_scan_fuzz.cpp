// Feeds bytes as a map project's sidecar, beside its map and map text, to the
// repository's scan of the maps folder: the scan lists the project within its
// limits or skips it with a warning, and never throws.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>

#include "frontend/ugc/ugc_project_repository.h"
#include "fuzz/scratch_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace limits = quarrion::frontend::ugc_project_limits;
    static const quarrion::fuzzing::ScratchFolder scratch("ugc-projects");
    static const bool written = [] {
        std::ofstream(scratch.folder / "map.vxl", std::ios::binary) << "map bytes";
        std::ofstream(scratch.folder / "map.txt", std::ios::binary) << "name = fuzz\n";
        return true;
    }();
    (void)written;
    {
        std::ofstream out(scratch.folder / "map.ugc", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const quarrion::frontend::UgcProjectScan scan =
        quarrion::frontend::scan_ugc_projects(scratch.folder);
    if (scan.maps.size() > 1) std::abort();
    for (const quarrion::frontend::UgcLocalMapRecord& map : scan.maps) {
        if (map.sidecar_name != "map.ugc") std::abort();
        if (map.title.size() > limits::max_title_bytes ||
            map.author.size() > limits::max_author_bytes ||
            map.baseplate.size() > limits::max_baseplate_bytes)
            std::abort();
        if (map.prefab_set && *map.prefab_set > limits::max_prefab_set) std::abort();
    }
    return 0;
}
