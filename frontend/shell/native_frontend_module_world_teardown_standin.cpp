// Stand-in for the world's tear-down until the world glue brings its own:
// the session, the replica, the bootstrap (off the main thread) and the map
// go; the live match ends, and its connection unless it is kept.
#include "frontend/shell/native_frontend_module_impl.h"
#include "world/map/vxl_map.h"
#include "world/session/tutorial_world_bootstrap.h"
#include "world/session/tutorial_world_session.h"

namespace quarrion::frontend {

void NativeFrontendModule::Impl::teardown_world(bool keep_steam_tunnel, bool keep_connection) {
    LiveMatchState& live = live_match;
    world.reset();
    live.terrain_replica.reset();
    retire_world_bootstrap();
    map.reset();
    if (world_renderer.is_initialized()) world_renderer.clear_chunks();
    live.live_match_active = false;
    live.world_map_waiting = false;
    live.local_player_spawned = false;
    live.awaiting_spawn = false;
    live.remesh_queue.clear();
    live.remesh_queued = {};
    live.live_map_loading = false;
    live.terrain_catchup_queue.clear();
    live.terrain_catchup_active = false;
    live.terrain_catchup_read_index = 0;
    if (keep_connection) return;
    retire_match_connection(keep_steam_tunnel);
    live.active_request.reset();
    live.match_player_name.clear();
    live.map_generation = 0;
    live.map_transition_pending = false;
    live.map_transition_attempts = 0;
}

}  // namespace quarrion::frontend
