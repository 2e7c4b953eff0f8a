// No cosmetic model is verified in this build, so there is nothing to
// preview.
#include <stdexcept>

#include "frontend/screens/inventory/inventory_preview.h"

namespace quarrion::frontend {

std::vector<std::uint8_t> build_inventory_preview(const InventoryCosmetic&,
                                                  const std::filesystem::path&, bool, double,
                                                  double) {
    throw std::runtime_error("Preview requires the original verified game asset.");
}

}  // namespace quarrion::frontend
