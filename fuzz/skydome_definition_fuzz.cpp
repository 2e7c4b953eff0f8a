// Feeds arbitrary text to the lenient skydome definition reader.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "world/lighting/skydome_files.h"

// Parses the input and, for an accepted definition, looks up every layer at one fixed point,
// discarding the result; a refused text ends the run normally.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto definition = quarrion::world::parse_dome_definition_text(text);
    if (!definition) return 0;
    // An accepted definition holds 1 to 64 layers.
    if (definition->render_list.empty() || definition->render_list.size() > 64) std::abort();
    for (const auto& layer : definition->render_list)
        (void)quarrion::world::lookup(definition->rotation, layer, {0, 0, 0});
    return 0;
}
