// Feeds arbitrary bytes to the UI layout store through a real file; an
// accepted layout must survive its own save and load unchanged in count.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>

#include "frontend/layout/ui_layout_store.h"
#include "fuzz/scratch_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const quarrion::fuzzing::ScratchFolder scratch("ui-layout-fuzz");
    const auto file = scratch.folder / "ui-layout.json";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    quarrion::frontend::UiLayoutStore store(file);
    if (!store.load()) {
        if (store.last_error().empty()) std::abort();
        return 0;
    }
    if (store.override_count() > 8192) std::abort();
    const std::size_t count = store.override_count();
    if (!store.save()) std::abort();
    quarrion::frontend::UiLayoutStore again(file);
    if (!again.load() || again.override_count() != count) std::abort();
    return 0;
}
