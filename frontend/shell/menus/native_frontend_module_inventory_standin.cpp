// The inventory service's dispatch, the document-based inventory screen and
// the in-match presentation's model caches as the inventory pump calls them,
// until they arrive.
#include "frontend/shell/native_frontend_module_impl.h"

namespace quarrion::frontend {

void NativeFrontendModule::Impl::dispatch_inventory_action(InventoryAction action) {
    if (action != InventoryAction::load || inventory_fixture) return;
    if (!inventory_session) inventory_session = std::make_unique<InventorySession>();
    inventory_session->begin_load(inventory_menu);
}

void NativeFrontendModule::Impl::consume_inventory_view() {}

// The view model, class arms, tools, scripted weapon and remote player and
// entity models are built again from cosmetic_models_revision once they
// exist.
void NativeFrontendModule::Impl::drop_cosmetic_models() {}

}  // namespace quarrion::frontend
