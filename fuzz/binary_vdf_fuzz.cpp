// Feeds arbitrary bytes to the binary VDF reader and the shortcut operations:
// an accepted document must serialise back to the same bytes, and every
// document the shortcut editors return must be accepted again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "updater/steam/binary_vdf.h"
#include "updater/steam/steam_library.h"

// Runs the same bytes through the reader, then through lookup, removal and insertion, and aborts
// on the first broken promise, which the fuzzer reports as a crash. The reader's verdict in nodes
// is the yardstick for the removal, while the insertion is judged only by the document it returns.
// Refused input still goes through the editors.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quarrion::updater;
    const std::vector<std::uint8_t> bytes(data, data + size);
    std::string error;
    const auto nodes = parse_binary_vdf(bytes, error);
    if (!nodes) {
        if (error.empty()) std::abort();
    } else if (serialize_binary_vdf(*nodes) != bytes) {
        std::abort();
    }

    // Little-endian, so 01 00 00 80 gives 0x80000001; widening first keeps the shift by 24 out of
    // signed int.
    const std::uint32_t probe_id = size >= 4 ? static_cast<std::uint32_t>(data[0]) |
                                                   static_cast<std::uint32_t>(data[1]) << 8 |
                                                   static_cast<std::uint32_t>(data[2]) << 16 |
                                                   static_cast<std::uint32_t>(data[3]) << 24
                                             : 0x80000000u;
    (void)has_shortcut(bytes, probe_id);

    bool removed = false;
    const auto after_remove = remove_shortcut(bytes, probe_id, removed, error);
    // Empty input is exempt: there the reader and the removal may disagree.
    if (after_remove.has_value() != nodes.has_value() && !bytes.empty()) std::abort();
    if (after_remove && removed && !parse_binary_vdf(*after_remove, error)) std::abort();

    std::uint32_t id = 0;
    const SteamShortcut shortcut{"Fuzz", "/opt/fuzz/run", "/opt/fuzz", "/opt/fuzz/icon.png", ""};
    const auto after_upsert = upsert_shortcut(bytes, shortcut, id, error);
    // The id to look up is the one the upsert itself reported.
    if (after_upsert &&
        (!parse_binary_vdf(*after_upsert, error) || !has_shortcut(*after_upsert, id)))
        std::abort();
    return 0;
}
