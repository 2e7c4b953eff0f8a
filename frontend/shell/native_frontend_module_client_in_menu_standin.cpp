// Stand-in: tells the live server whether the local player is in a menu.
#include <array>

#include "frontend/shell/native_frontend_module_impl.h"

namespace quarrion::frontend {

void NativeFrontendModule::Impl::send_client_in_menu(bool in_menu) {
    if (!connection) return;
    const std::array<std::uint8_t, 2> bytes{110, static_cast<std::uint8_t>(in_menu ? 1 : 0)};
    if (!live_packet_sink()(bytes)) status_message = "failed to queue ClientInMenu(110)";
}

}  // namespace quarrion::frontend
