// The map editor's UGC loadout screen, which takes the class cards' place in
// a map editing match, until that screen is built: it is never shown.
#include <string>

#include "core/diagnostic.h"
#include "frontend/shell/native_frontend_module_impl.h"

namespace quarrion::frontend {

bool NativeFrontendModule::Impl::configure_ugc_loadout(std::uint8_t team, bool /*as_host*/) {
    core::diagnostic("join", "the UGC loadout of team " + std::to_string(team) +
                                 " cannot be shown; the class selection stands in for it");
    return false;
}

}  // namespace quarrion::frontend
