// The live map's environment: the server's terrain lighting and fog from its
// state, the skydome it names, and its ground colour table on the live map.
#include "frontend/shell/live_match/live_match_room_impl.h"
#include "render/world/world_renderer.h"
#include "world/map/vxl_map.h"
#include "world/session/tutorial_world_session.h"

namespace quarrion::frontend {

namespace {

std::array<float, 3> unit_color(const std::array<std::uint8_t, 3>& rgb) {
    return {rgb[0] / 255.0f, rgb[1] / 255.0f, rgb[2] / 255.0f};
}

std::array<float, 3> narrowed(const std::array<double, 3>& v) {
    return {static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])};
}

}  // namespace

void LiveMatchRoomImpl::apply_retail_state_lighting() {
    const network::Protocol168StateInfo& state = services_.live_match.state_info;
    render::RetailTerrainLighting lighting;
    lighting.light0_color = unit_color(state.lighting_color_1);
    lighting.light0_direction = narrowed(state.lighting_vector_1);
    lighting.light1_color = unit_color(state.lighting_color_2);
    lighting.light1_direction = narrowed(state.lighting_vector_2);
    lighting.ambient_color = unit_color(state.lighting_color_3);
    lighting.ambient_w = static_cast<float>(state.lighting_scalar_1);
    services_.world_renderer.set_retail_lighting(lighting);
}

bool LiveMatchRoomImpl::apply_live_map_environment(const std::string& name) {
    // The server's state names no environment of its own in this protocol,
    // so the skydome is the named one or none.
    apply_retail_state_lighting();
    services_.world_renderer.set_retail_fog_color(services_.live_match.state_info.fog_color);
    services_.world_renderer.set_fog_color(services_.live_match.state_info.fog_color);
    return !name.empty() && services_.world_renderer.set_skydome(name);
}

void LiveMatchRoomImpl::apply_ground_color_table() {
    const std::shared_ptr<world::VxlMap>& target =
        services_.client_world ? services_.client_world->map() : services_.map;
    if (!target) return;
    target->set_ground_colors(services_.live_match.ground_color_table);
}

}  // namespace quarrion::frontend
