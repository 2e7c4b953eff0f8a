// Feeds bytes as the collection service's answers to the client's readers: a
// snapshot, the crates of a crate page, the receipts of an opening page and
// an opening's receipt checked against the snapshot. Each reads or throws
// its sentence; none crashes or reads past its limits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <nlohmann/json.hpp>

#include "core/json_nesting.h"
#include "frontend/inventory/inventory_receipt.h"
#include "frontend/inventory/inventory_snapshot.h"

namespace {

using namespace quarrion::frontend;

template <typename Read>
void guarded(Read read) {
    try {
        read();
    } catch (const std::exception&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // The service answers are refused past the nesting limit before parsing.
    if (quarrion::core::json_nesting_fault(text)) return 0;
    const nlohmann::json answer = nlohmann::json::parse(text, nullptr, false, false);
    if (answer.is_discarded()) return 0;
    InventoryData before;
    guarded([&] {
        before = parse_inventory_snapshot(answer);
        if (before.crate_page_cursors.empty() || before.history_page_cursors.empty()) std::abort();
    });
    if (!answer.is_object()) return 0;
    if (const auto crates = answer.find("crates"); crates != answer.end() && crates->is_array())
        for (const nlohmann::json& item : *crates)
            guarded([&] { (void)inventory_fields::crate(item); });
    if (const auto openings = answer.find("openings");
        openings != answer.end() && openings->is_array())
        for (const nlohmann::json& receipt : *openings)
            guarded([&] { (void)inventory_fields::opening(receipt); });
    if (const auto receipt = answer.find("receipt"); receipt != answer.end()) {
        const CrateReceiptTags tags{"quarrion-roll-v1", "quarrion-draw-v1"};
        guarded([&] { (void)verify_inventory_receipt(*receipt, before, tags); });
    }
    return 0;
}
