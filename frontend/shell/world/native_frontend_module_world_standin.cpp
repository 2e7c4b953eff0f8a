// Stand-ins for what the world glue calls of the match connection, the
// presentation and the HUD. Each does the least that keeps
// the tutorial correct and claims nothing else: no live match runs, no
// sound plays, nothing is uploaded that the world step relies on.
#include "frontend/shell/native_frontend_module_impl.h"
#include "network/protocol168/live_protocol168_connection.h"
#include "world/map/vxl_map.h"
#include "world/session/tutorial_world_session.h"

namespace quarrion::frontend {

void NativeFrontendModule::Impl::send_live_weapon_actions(const std::vector<world::WeaponAction>&) {
}

}  // namespace quarrion::frontend
