// Feeds arbitrary text to the Workshop index reader: whatever it keeps obeys
// the index's limits and names only safe files, and writing it out and
// reading it back gives the same index.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/steam/workshop_sync.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quarrion::platform;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const WorkshopIndex index = parse_workshop_index(text);
    if (index.entries.size() > workshop_limits::max_index_entries) std::abort();
    for (const auto& [id, entry] : index.entries) {
        if (id == 0 || entry.files.size() > workshop_limits::max_entry_files) std::abort();
        for (const std::string& name : entry.files)
            if (!workshop_safe_file_name(name) ||
                name.find_first_of(" \t\n\r\v\f") != std::string::npos)
                std::abort();
    }
    if (parse_workshop_index(serialize_workshop_index(index)).entries != index.entries)
        std::abort();
    return 0;
}
