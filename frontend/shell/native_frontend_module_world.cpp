// The client world: the session, its bootstrap and the models the effects
// use. The world glue fills this in.
#include "frontend/shell/native_frontend_module_impl.h"

namespace quarrion::frontend {

bool NativeFrontendModule::Impl::load_grave_effect_model() {
    return false;
}

bool NativeFrontendModule::Impl::has_world_session() const {
    return world != nullptr;
}

}  // namespace quarrion::frontend
