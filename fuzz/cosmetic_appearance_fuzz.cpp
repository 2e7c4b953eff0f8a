// Feeds bytes as one appearance frame of the live connection, after a valid
// frame for player 3: a frame is taken whole within its limits or dropped
// whole, and a dropped one leaves the earlier appearance as it was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "network/cosmetic_appearances.h"

namespace {

using quarrion::network::CosmeticAppearances;

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CosmeticAppearances appearances;
    constexpr std::string_view known = "\xF0QVC1{\"player_id\":3,\"items\":{\"hat\":\"crown\"}}";
    appearances.ingest(
        std::span(reinterpret_cast<const std::uint8_t*>(known.data()), known.size()));
    check(appearances.player_count() == 1);
    const CosmeticAppearances::Appearance before = *appearances.appearance(3);
    appearances.ingest(std::span(data, size));
    check(appearances.player_count() <= 2);
    std::size_t changed = 0;
    for (unsigned player = 0; player <= 255; ++player) {
        const CosmeticAppearances::Appearance* seen =
            appearances.appearance(static_cast<std::uint8_t>(player));
        if (seen == nullptr) continue;
        check(player <= CosmeticAppearances::max_player_id);
        check(seen->size() <= CosmeticAppearances::max_items);
        for (const auto& [slot, item] : *seen) {
            check(!slot.empty() && slot.size() <= CosmeticAppearances::max_slot_bytes);
            check(item.size() <= CosmeticAppearances::max_item_bytes);
        }
        if (player != 3 || *seen != before) ++changed;
    }
    check(changed == 0 || (size >= CosmeticAppearances::min_frame_bytes &&
                           size <= CosmeticAppearances::max_frame_bytes &&
                           data[0] == CosmeticAppearances::frame_id));
    return 0;
}
