/*
 * Spreads a load over two calls: begin_load raises both busy flags, and the next pump lowers them
 * and writes the status text.
 */
#include "frontend/screens/inventory/inventory_session.h"

#include "frontend/screens/inventory/inventory_menu_model.h"

namespace quarrion::frontend {

bool InventorySession::begin_load(InventoryMenuModel& model) {
    if (loading) return false;
    loading = true;
    model.busy = true;
    return true;
}

void InventorySession::pump(InventoryMenuModel& model) {
    // Runs before the loading test, so confirmed equipment arrives even with no load in flight.
    if (confirmed_equipment) {
        model.equipped = std::move(*confirmed_equipment);
        confirmed_equipment.reset();
    }
    if (!loading) return;
    loading = false;
    model.busy = false;
    model.status_text = std::string(inventory_unavailable);
}

}  // namespace quarrion::frontend
