// Until the favourite-server store and the live match state arrive, no
// current server can be made a favourite and none has a name to show.
#include "frontend/shell/native_frontend_module_impl.h"

namespace quarrion::frontend {

std::optional<NativeFrontendModule::Impl::LiveFavourite>
NativeFrontendModule::Impl::live_favourite() const {
    return std::nullopt;
}

bool NativeFrontendModule::Impl::is_favorite_server(std::string_view) const {
    return false;
}

std::string NativeFrontendModule::Impl::live_server_name() const {
    return {};
}

void NativeFrontendModule::Impl::set_live_favourite(bool) {}

}  // namespace quarrion::frontend
